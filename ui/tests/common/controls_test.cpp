#include "ui/common/controls.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string_view>
#include <vector>

#include "ui/shell/theme.h"

namespace korvane::ui {

void PrintTo(const DecimalEdit& e, std::ostream* out) {
  *out << '"' << e.text << "\" at " << e.cursor;
}

namespace {

namespace fs = std::filesystem;

TEST(DecimalField, FollowsTheValueOnlyWithoutFocus) {
  DecimalFieldModel f;
  f.setValue("1.5");
  EXPECT_EQ(f.text(), "1,50");  // first text: priceText of the value
  f.setFocused(true);
  f.edit("2,7");
  f.setValue("9");  // a rebuild while typing keeps the typed text
  EXPECT_EQ(f.text(), "2,7");
  f.setFocused(false);  // leaving the field: the value differs from the text
  EXPECT_EQ(f.text(), "9,00");
  f.setValue("9.000");  // equal to the text's value: left alone
  EXPECT_EQ(f.text(), "9,00");
  f.edit("9,0");
  f.setValue("9");
  EXPECT_EQ(f.text(), "9,0");
  f.setValue("");
  EXPECT_EQ(f.text(), "");
  f.setValue("0.125");
  EXPECT_EQ(f.text(), "0,125");
}

TEST(DecimalField, FiltersInputAndReportsParsedText) {
  DecimalFieldModel f;
  QStringList spy;
  QObject::connect(&f, &DecimalFieldModel::edited, [&](const QString& v) { spy << v; });
  EXPECT_EQ(f.edit("-1.234,5 €x"), "1.234,5");  // "-" dropped: negatives not allowed
  ASSERT_EQ(spy.size(), 1);
  EXPECT_EQ(spy.at(0), "1234.5");
  f.setProperty("negativeAllowed", true);
  EXPECT_EQ(f.edit("-3,5"), "-3,5");
  EXPECT_EQ(spy.at(1), "-3.5");
  EXPECT_EQ(f.edit("-3,5,"), "-3,5");  // a second separator: refused, the value stays
  EXPECT_EQ(spy.size(), 2);
  f.edit("");
  EXPECT_EQ(spy.at(2), "");
  EXPECT_EQ(filterDecimalInput("a1b.2,3-", false), "1.2,3");
}

// A decimal field keeps the text as typed: one ",", thousands dots only
// before it, "-" only in front, the measure's decimals.
TEST(DecimalField, KeepsOneSeparatorAndItsDecimals) {
  struct Case {
    const char* typed;
    int cursor;
    bool negative;
    int places;
    std::optional<DecimalEdit> kept;
  };
  const Case cases[] = {
      {"25,00..", 7, false, 6, std::nullopt},
      {"25,00.", 6, false, 6, std::nullopt},
      {"2.5,00", 2, false, 6, DecimalEdit{"2.5,00", 2}},  // a thousands dot: 25
      {"12.5", 3, false, 4, DecimalEdit{"12.5", 3}},
      {"12.", 3, false, 4, DecimalEdit{"12.", 3}},
      {"2.500", 5, false, 2, DecimalEdit{"2.500", 5}},  // a thousands group may follow
      {"2.5000", 6, false, 2, std::nullopt},
      {"12.3456", 7, false, 4, DecimalEdit{"12.3456", 7}},
      {"12.34567", 8, false, 4, std::nullopt},
      {"1.234.567,89", 12, false, 2, DecimalEdit{"1.234.567,89", 12}},
      {"1.234,56", 8, false, 2, DecimalEdit{"1.234,56", 8}},
      {"1,2,3", 3, false, 6, std::nullopt},
      {"1,2.3", 3, false, 6, std::nullopt},
      {"1.2.3", 3, false, 6, DecimalEdit{"1.2.3", 3}},
      {"12,345", 6, false, 2, std::nullopt},
      {"12,34", 5, false, 2, DecimalEdit{"12,34", 5}},
      {"12,34567", 8, false, 4, std::nullopt},
      {"-3,5", 4, true, 2, DecimalEdit{"-3,5", 4}},
      {"-3,5", 4, false, 2, DecimalEdit{"3,5", 3}},
      {"3-5", 2, true, 2, std::nullopt},
      {"--3", 2, true, 2, std::nullopt},
      {"a1b.2 €", 4, false, 2, DecimalEdit{"1.2", 2}},
      {"", 0, false, 2, DecimalEdit{"", 0}},
      {",", 1, false, 2, DecimalEdit{",", 1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(acceptDecimalInput(c.typed, c.cursor, c.negative, c.places), c.kept) << c.typed;

  // In the field: refused as typed, the cursor where it was; "12 €" pasted keeps its figure.
  DecimalValidator v;
  v.setProperty("measure", "amount");
  QString input = "25,00.";
  int pos = 6;
  EXPECT_EQ(v.validate(input, pos), QValidator::Invalid);
  input = "12.5";
  pos = 3;
  EXPECT_EQ(v.validate(input, pos), QValidator::Acceptable);
  EXPECT_EQ(input, "12.5");
  EXPECT_EQ(pos, 3);
  input = "12 €";
  pos = 4;
  EXPECT_EQ(v.validate(input, pos), QValidator::Acceptable);
  EXPECT_EQ(input, "12");
  EXPECT_EQ(pos, 2);
  input = "1,255";
  EXPECT_EQ(v.validate(input, pos), QValidator::Invalid);
  input = "-5";
  EXPECT_EQ(v.validate(input, pos), QValidator::Invalid);
  EXPECT_EQ(input, "-5");
}

// Typed key by key as the field takes it (its validator, then its buffer):
// the text stays as typed and is read with "," as the decimal point and the
// dots before it as thousands, or without a "," with "." as the point.
TEST(DecimalField, ReadsWhatIsTypedByTheGermanRule) {
  struct Case {
    const char* keys;
    const char* measure;
    const char* shown;
    const char* value;  // the last value reported
    const char* complaint = "";
  };
  const char* kPointIsDecimal =
      "Wert hat mehr als 2 Nachkommastellen (ohne Komma ist der Punkt das Dezimalzeichen)";
  const Case cases[] = {
      {"2.500,00", "price", "2.500,00", "2500"},
      {"2.500,00", "amount", "2.500,00", "2500"},
      {"1.234.567,89", "amount", "1.234.567,89", "1234567.89"},
      {"2.500", "", "2.500", "2.5"},
      {"1.5", "amount", "1.5", "1.5"},
      {"25,00..", "amount", "25,00", "25"},
      {"1,2,3", "amount", "1,23", "1.23"},
      {"12,34.5", "price", "12,345", "12.345"},
      {"12.3456789", "price", "12.3456", "12.3456"},
      {"1,234", "amount", "1,23", "1.23"},
      // Read with "." as the point, three decimals are too many for an amount:
      // named, and not taken until the "," comes.
      // The digits typed count, not the value's: "1.000" is no 1 €.
      {"1.234", "amount", "1.234", "1.23", kPointIsDecimal},
      {"1.000", "amount", "1.000", "1", kPointIsDecimal},
      {"2.500", "amount", "2.500", "2.5", kPointIsDecimal},
      {"2.500", "price", "2.500", "2.5"},
  };
  for (const Case& c : cases) {
    DecimalValidator validator;
    validator.setProperty("measure", c.measure);
    DecimalFieldModel field;
    field.setProperty("measure", c.measure);
    QString reported;
    QObject::connect(&field, &DecimalFieldModel::edited, [&](const QString& v) { reported = v; });
    QString text;
    for (const char key : std::string_view(c.keys)) {
      QString typed = text + key;
      int pos = static_cast<int>(typed.size());
      if (validator.validate(typed, pos) == QValidator::Invalid) continue;
      text = field.edit(typed);
    }
    EXPECT_EQ(text, QString(c.shown)) << c.keys;
    EXPECT_EQ(reported, QString(c.value)) << c.keys;
    EXPECT_EQ(field.boundError(), QString::fromUtf8(c.complaint)) << c.keys;
  }
}

// The field keeps to the bound its figure has everywhere (the local API too): a value
// beyond it is named under the field and never reaches the screen.
TEST(DecimalField, ValuesBeyondTheirMeasureAreNotTaken) {
  DecimalFieldModel f;
  QStringList spy;
  QObject::connect(&f, &DecimalFieldModel::edited, [&](const QString& v) { spy << v; });
  f.setProperty("measure", "quantity");
  f.edit("1.000.000.000,0001");
  EXPECT_TRUE(spy.isEmpty());
  EXPECT_EQ(f.boundError(), "Wert ist zu groß (höchstens 1.000.000.000)");
  f.edit("1.000.000.000,00");
  ASSERT_EQ(spy.size(), 1);
  EXPECT_EQ(spy.at(0), "1000000000");
  EXPECT_EQ(f.boundError(), "");
  f.setProperty("measure", "amount");
  EXPECT_EQ(f.edit("12,345"), "1.000.000.000,00");  // a third decimal is refused as typed
  EXPECT_EQ(spy.size(), 1);
  EXPECT_EQ(f.boundError(), "");
  f.setValue("0.1234");  // shown with more decimals than an amount has: shortened one by one
  EXPECT_EQ(f.text(), "0,1234");
  EXPECT_EQ(f.edit("0,123"), "0,123");
  EXPECT_EQ(f.boundError(), "Wert hat mehr als 2 Nachkommastellen");
  EXPECT_EQ(f.edit("0,1234"), "0,123");
  f.edit(QString(400, '9'));  // any figure: at most 10^11
  f.setProperty("measure", "");
  f.edit(QString(400, '9'));
  EXPECT_EQ(spy.size(), 1);
  EXPECT_EQ(f.boundError(), "Wert ist zu groß (höchstens 100.000.000.000)");
}

// Each decimal field of the screens says what its figure is, so that an amount keeps to
// cents and a rate to its bound: a field without a measure takes any figure, and a cash
// payment typed as "1.234" would be booked as 1,234 €.
TEST(DecimalField, EveryFieldOfTheScreensNamesItsMeasure) {
  const fs::path ui = fs::path(KORVANE_SOURCE_DIR) / "ui";
  const std::regex field(R"(\b(Saving)?DecimalField\s*\{)");
  const std::regex measure(R"((^|\n)\s*measure\s*:)");
  std::vector<std::string> unnamed;
  int seen = 0;
  for (const auto& e : fs::recursive_directory_iterator(ui)) {
    const fs::path relative = fs::relative(e.path(), ui);
    if (e.path().extension() != ".qml" || *relative.begin() == "tests" ||
        e.path().stem() == "DecimalField" || e.path().stem() == "SavingDecimalField")
      continue;
    std::ifstream in(e.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto m = std::sregex_iterator(text.begin(), text.end(), field);
         m != std::sregex_iterator(); ++m) {
      ++seen;
      // The field's own lines: its block without the blocks nested in it.
      std::string own;
      int depth = 1;
      for (std::size_t i = static_cast<std::size_t>(m->position() + m->length());
           i < text.size() && depth > 0; ++i) {
        if (text[i] == '{') ++depth;
        if (text[i] == '}') --depth;
        if (depth == 1 && text[i] != '}') own += text[i];
      }
      if (!std::regex_search(own, measure)) {
        const auto line = std::count(text.begin(), text.begin() + m->position(), '\n') + 1;
        unnamed.push_back("ui/" + relative.string() + ":" + std::to_string(line));
      }
    }
  }
  EXPECT_GT(seen, 40);
  EXPECT_TRUE(unnamed.empty()) << "ohne measure: " << ::testing::PrintToString(unnamed);
}

TEST(TextIn, FollowsTheValueOnlyWithoutFocus) {
  TextInModel t;
  t.setValue("Alt");
  EXPECT_EQ(t.text(), "Alt");
  t.setFocused(true);
  t.edit("Neu");
  t.setValue("Vom Bildschirm");
  EXPECT_EQ(t.text(), "Neu");
  t.setFocused(false);
  EXPECT_EQ(t.text(), "Vom Bildschirm");
  EXPECT_EQ(TextInModel::minLines(1), 1);
  EXPECT_EQ(TextInModel::minLines(2), 2);
  EXPECT_EQ(TextInModel::minLines(5), 2);
}

TEST(Choices, UnitsAndTaxKeys) {
  ASSERT_EQ(unitChoices().size(), 14u);
  EXPECT_EQ(unitChoices()[1].label, "Stück");
  EXPECT_EQ(unitChoices()[13].code, "KMT");
  EXPECT_EQ(unitIndexOf("MTK"), 6);
  EXPECT_EQ(unitIndexOf("XYZ"), 0);  // shown as "Stk"
  EXPECT_EQ(unitIndexOf(""), 0);
  Controls c;
  ASSERT_EQ(c.taxKeys().size(), 10);
  EXPECT_EQ(c.taxKeys()[2].toMap()["label"].toString(), "0 % Photovoltaik (§ 12 Abs. 3 UStG)");
  EXPECT_EQ(c.taxKeys()[8].toMap()["name"].toString(), "export");
  EXPECT_EQ(c.taxKeyIndex("notTaxable"), 9);
  EXPECT_EQ(c.units()[7].toMap()["label"].toString(), "m³");
}

// Dates outside the picker's range must not keep it from opening.
TEST(DatePicker, InitialDateClampedIntoRange) {
  Date today{2026, 3, 5};
  EXPECT_EQ(pickerInitialDate(std::nullopt, today), today);
  EXPECT_EQ(pickerInitialDate(Date{1975, 6, 1}, today), (Date{1975, 6, 1}));
  EXPECT_EQ(pickerInitialDate(Date{1899, 12, 31}, today), kPickerFirst);
  EXPECT_EQ(pickerInitialDate(Date{2101, 1, 1}, today), kPickerLast);
  EXPECT_EQ(pickerInitialDate(Date{2100, 6, 30}, today), (Date{2100, 6, 30}));
  EXPECT_EQ(pickerInitialDate(std::nullopt, Date{2150, 1, 1}), kPickerLast);
  Controls c;
  EXPECT_EQ(c.dateText(QDate(2026, 1, 7)), "07.01.2026");
  EXPECT_EQ(c.dateText(QDate()), "");
  EXPECT_EQ(c.initialDate(QDate(1800, 1, 1)), QDate(1900, 1, 1));
}

TEST(StatusChip, ConditionsInOrder) {
  Theme t = Kacheln::theme(false, std::nullopt);
  auto overdueDraft = statusChipStyle(DocStatus::draft, true, t);
  EXPECT_EQ(overdueDraft.text, "Überfällig");
  EXPECT_EQ(overdueDraft.background, t.scheme.errorContainer);
  struct Case {
    DocStatus status;
    const char* text;
    Argb background;
    Argb foreground;
  };
  for (const Case& c : std::vector<Case>{
           {DocStatus::draft, "Entwurf", t.scheme.surfaceContainerHighest, t.scheme.onSurface},
           {DocStatus::paid, "Bezahlt", t.status.successContainer, t.status.success},
           {DocStatus::invoiced, "Berechnet", t.status.successContainer, t.status.success},
           {DocStatus::rejected, "Abgelehnt", t.scheme.surfaceContainerHigh,
            t.scheme.onSurfaceVariant},
           {DocStatus::partiallyPaid, "Teilbezahlt", t.status.warningContainer, t.status.warning},
           {DocStatus::open, "Offen", t.scheme.primaryContainer, t.scheme.onPrimaryContainer},
       }) {
    auto s = statusChipStyle(c.status, false, t);
    EXPECT_EQ(s.text, c.text);
    EXPECT_EQ(s.background, c.background) << c.text;
    EXPECT_EQ(s.foreground, c.foreground) << c.text;
  }
}

}  // namespace
}  // namespace korvane::ui
