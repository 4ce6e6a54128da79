// The sheets section, the invoice from sheets, the line dialog and the
// position picker, through their models.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ui/common/screen_hooks.h"
#include "ui/projects/measurement_ui.h"
#include "ui/tests/projects/project_fixture.h"

namespace korvane::ui {
namespace {

// Sets up the data through the store and reads the models without any QML. Models are expected to
// follow the store by themselves: several tests change data after the model was made and read it
// again at once.
class Sheets : public testing::ProjectScreens {
 protected:
  // The section works on the page it is given, so the page has to outlive it. The tests declare
  // the page first, which destroys the section before it.
  std::unique_ptr<SheetsSectionModel> section(ProjectPageModel* page) {
    auto m = std::make_unique<SheetsSectionModel>();
    m->setProject(page);
    return m;
  }
  // Each entry becomes "kind:value", so one comparison covers kind, order and content. A key the
  // entry lacks gives an empty value, as in "sub:" when titles are asked for.
  static std::vector<std::string> entries(const SheetsSectionModel& s, const char* key) {
    std::vector<std::string> out;
    for (const QVariant& e : s.entries()) {
      const QVariantMap m = e.toMap();
      out.push_back(m["kind"].toString().toStdString() + ":" + m[key].toString().toStdString());
    }
    return out;
  }
  // Bills the released sheets into a draft partial invoice; its id.
  std::string invoiceSheets(const std::string& projectId, const std::set<std::string>& ids) {
    Project copy = *store().project(projectId);
    return store().createSheetInvoice(copy, ids, false).id;
  }
};

TEST_F(Sheets, WithoutSheetsOnlyTheExplanation) {
  auto page = this->page(project().id);
  auto s = section(page.get());
  EXPECT_EQ(s->title(), "Aufmaßblätter");
  EXPECT_TRUE(s->chips().isEmpty());
  ASSERT_EQ(s->entries().size(), 1);
  EXPECT_TRUE(s->entries()[0].toMap()["text"].toString().startsWith("Ein Aufmaßblatt fasst"));
  EXPECT_EQ(s->invoiceLabel(), "");
  // "Neues Aufmaßblatt" is there with the sheet page, and only with it.
  EXPECT_TRUE(s->canCreate());
  // The hooks are shared by the whole process, so the old value is put back at the end. The check
  // in between is an EXPECT, which goes on after a failure and so still reaches that line.
  const auto sheetPage = screenHooks().openSheet;
  screenHooks().openSheet = nullptr;
  EXPECT_FALSE(s->canCreate());
  screenHooks().openSheet = sheetPage;
}

TEST_F(Sheets, HighestNumberFirstByTheValueOfItsDigits) {
  const std::string id = project().id;
  // Created neither in rising nor in falling order, so the order of creation cannot pass for the
  // expected one. Compared as text, AB-999 would come before AB-1000.
  for (const char* n : {"AB-998", "AB-1000", "AB-999"}) sheet(id, n, false);
  auto page = this->page(id);
  auto s = section(page.get());
  EXPECT_EQ(s->title(), "Aufmaßblätter (3)");
  EXPECT_TRUE(s->chips().isEmpty());
  EXPECT_EQ(entries(*s, "title"),
            (std::vector<std::string>{"sheet:AB-1000", "sheet:AB-999", "sheet:AB-998"}));
}

TEST_F(Sheets, TheInvoiceButtonCountsBillableSheets) {
  const std::string id = project().id;
  sheet(id, "AB-001", true);
  auto page = this->page(id);
  auto s = section(page.get());
  EXPECT_EQ(s->invoiceLabel(), "Rechnung aus 1 Blatt");
  // The same section object is read again after these two sheets: the released one raises the
  // count to 2, the draft AB-003 does not.
  sheet(id, "AB-002", true);
  sheet(id, "AB-003", false);
  EXPECT_EQ(s->invoiceLabel(), "Rechnung aus 2 Blättern");
  // The role takes the button away although billable sheets are there; an empty label stands for
  // no button.
  store().session = SyncSession{.user = {.email = "kim@example.de", .role = Role::taxAdvisor}};
  EXPECT_EQ(s->invoiceLabel(), "");
}

TEST_F(Sheets, InvoiceGroupsChipsAndFilters) {
  const std::string id = project().id;
  const std::string a = sheet(id, "AB-001", true);
  const std::string b = sheet(id, "AB-002", true);
  sheet(id, "AB-003", false);
  const std::string draftId = invoiceSheets(id, {a, b});
  auto page = this->page(id);
  auto s = section(page.get());
  const QVariantList chips = s->chips();
  ASSERT_EQ(chips.size(), 3);
  // The chips after the first are the open sheets and then one per invoice, here the single draft
  // holding AB-001 and AB-002.
  EXPECT_EQ(chips[1].toMap()["label"], "Offen (1)");
  EXPECT_EQ(chips[2].toMap()["label"], "1. AR (Entwurf)");
  // Open sheets come before the invoice groups, and within a group the highest number is first
  // again. The subheading has a text instead of a title, hence the bare "sub:".
  EXPECT_EQ(entries(*s, "title"), (std::vector<std::string>{"sub:", "sheet:AB-003",
                                                            "header:1. Abschlagsrechnung (Entwurf)",
                                                            "sheet:AB-002", "sheet:AB-001"}));
  const QVariantMap header = s->entries()[2].toMap();
  EXPECT_TRUE(header["subtitle"].toString().endsWith(" · Entwurf · 2 Aufmaßblätter"));
  EXPECT_EQ(s->entries()[0].toMap()["text"], "Offen, noch in keiner Rechnung (1)");
  // Collapsed, the group keeps its header only.
  s->toggle(QString::fromStdString(draftId));
  // Five entries less the two sheets of the group leave the subheading, AB-003 and the header.
  EXPECT_EQ(s->entries().size(), 3);
  s->setFilter(QString::fromStdString(draftId));
  // The filter shows just this invoice, and the group is still collapsed from the step before, so
  // its header is all that remains.
  EXPECT_EQ(entries(*s, "kind"), (std::vector<std::string>{"header:header"}));
  // The invoice goes: back to all, and its sheets are open again.
  store().deleteDraft(*store().doc(draftId));
  // The filter named an invoice that no longer exists. It falls back on its own, as otherwise the
  // list would be filtered by an id that matches nothing.
  EXPECT_EQ(s->filter(), "alle");
  EXPECT_TRUE(s->chips().isEmpty());
  EXPECT_EQ(s->invoiceLabel(), "Rechnung aus 2 Blättern");
}

TEST_F(Sheets, FilterOpenWhenEverySheetIsInAnInvoice) {
  const std::string id = project().id;
  const std::string a = sheet(id, "AB-001", true);
  invoiceSheets(id, {a});
  auto page = this->page(id);
  auto s = section(page.get());
  // The filter takes fixed words, "alle" and "offen", or the id of an invoice. With nothing open,
  // the section explains itself in a text entry instead of showing an empty list.
  s->setFilter("offen");
  EXPECT_EQ(entries(*s, "text"),
            (std::vector<std::string>{"text:Alle Aufmaßblätter stehen in einer Rechnung."}));
}

TEST_F(Sheets, ATileCountsLinesPhotosPlansAndGps) {
  const std::string id = project().id;
  change(id, [](Project& p) {
    MeasurementSheet empty;
    empty.number = "AB-001";
    MeasurementSheet full;
    full.number = "AB-002";
    full.title = "Keller";
    full.location = "UG";
    full.photos.push_back({.attachmentId = "f1"});
    full.plans.push_back({.attachmentId = "p1"});
    full.geo = GeoPoint{.lat = 50.9, .lon = 6.9};
    // The line is tied to its sheet by id alone. The two sheets have different ids from the moment
    // they are made, which is why the other one still counts 0 lines.
    p.measurements.push_back(measured("01.0010", 2, full.id));
    p.sheets = {empty, full};
  });
  auto page = this->page(id);
  auto s = section(page.get());
  // The sheet stored second is shown first because of its higher number. Its one line of 2 at 50 €
  // gives the 100,00 €.
  const QVariantMap full = s->entries()[0].toMap();
  EXPECT_EQ(full["title"], "AB-002 Keller");
  EXPECT_TRUE(full["subtitle"].toString().endsWith(" · UG · 1 Zeile · 1 Foto · 1 Plan · GPS"));
  EXPECT_EQ(full["amount"], "100,00 €");
  EXPECT_EQ(full["stateText"], "Entwurf");
  // Photos, plans and GPS are left out of the subtitle when there are none, while the number of
  // lines is shown even at zero.
  EXPECT_TRUE(s->entries()[1].toMap()["subtitle"].toString().endsWith(" · 0 Zeilen"));
  // The document editor's card reads the same amount through its hook.
  ASSERT_TRUE(screenHooks().sheetAmount);
  const Project& p = *store().project(id);
  EXPECT_EQ(screenHooks().sheetAmount(p, p.sheets[1]), Decimal(100));
}

// ---- the invoice from sheets ----

TEST_F(Sheets, TheDialogSumsTheChosenSheetsAndWarnsOfOnesLeftOut) {
  const std::string id = project().id;
  std::vector<std::string> ids;
  for (const char* n : {"AB-001", "AB-002", "AB-003", "AB-004"}) ids.push_back(sheet(id, n, true));
  // Four released sheets, the first one chosen beforehand, for a partial invoice. Leaving sheets
  // out brings no warning there; the same choice as a final invoice leaves 4 - 1 = 3 outside.
  SheetInvoiceDialogModel m(context.get(), id, ids, {ids[0]}, false);
  EXPECT_EQ(m.sum(), "500");  // 10 m2 at 50 €
  EXPECT_EQ(m.warning(), "");
  m.setFinal(true);
  EXPECT_EQ(m.warning(), "Achtung: 3 freigegebene Blätter bleiben außerhalb der Schlussrechnung.");
  m.toggle(QString::fromStdString(ids[1]));
  m.toggle(QString::fromStdString(ids[2]));
  EXPECT_EQ(m.warning(), "Achtung: 1 freigegebenes Blatt bleibt außerhalb der Schlussrechnung.");
  // The three chosen sheets are switched off again and the fourth was never on, so nothing is
  // chosen: no invoice can be created and the sum is a plain 0.
  for (const std::string& sheetId : {ids[0], ids[1], ids[2]})
    m.toggle(QString::fromStdString(sheetId));
  EXPECT_FALSE(m.canCreate());
  EXPECT_EQ(m.sum(), "0");
}

TEST_F(Sheets, NoDialogWithoutBillableSheetsOrAfterTheFinalInvoice) {
  const std::string id = project().id;
  sheet(id, "AB-001", false);
  // No window is needed, as the refusal comes before any dialog. The task is held in a variable
  // while the event loop runs, and the outcome shows in the notice.
  auto task = showSheetInvoiceDialog(nullptr, context.get(), id, true);
  QCoreApplication::processEvents();
  EXPECT_EQ(notices->last(), "Kein freigegebenes Aufmaßblatt ohne Rechnung.");
  change(id, [](Project& p) { p.measurements.push_back(measured("01.0020", 5)); });
  bill(id, true);
  // A released sheet without an invoice is there this time, so the refusal can only come from the
  // final invoice and not from a lack of sheets.
  sheet(id, "AB-002", true);
  auto again = showSheetInvoiceDialog(nullptr, context.get(), id);
  QCoreApplication::processEvents();
  EXPECT_EQ(notices->last(), "Das Projekt ist schon schlussgerechnet.");
}

TEST_F(Sheets, MpelFileNames) {
  Project p;
  p.number = "P-17";
  EXPECT_EQ(mpelFileName(p, "Schlussrechnung"), "MPEL_Schlussrechnung_P-17.pdf");
  EXPECT_EQ(mpelFileName(p, "2. AZ"), "MPEL_2_AZ_P-17.pdf");
  // A run of characters other than plain letters, digits and hyphens becomes one underscore. Here
  // "ß)" gives one, and the joint before the number adds the second.
  EXPECT_EQ(mpelFileName(p, "2. AZ (Stand Aufmaß)"), "MPEL_2_AZ_Stand_Aufma__P-17.pdf");
  Project unnumbered;
  unnumbered.name = "Halle Süd";
  // Without a number the project's name takes its place, and the umlaut is replaced in the same
  // way.
  EXPECT_EQ(mpelFileName(unnumbered, "1. AZ"), "MPEL_1_AZ_Halle_S_d.pdf");
}

// ---- the line dialog ----

class LineDialog : public Sheets {
 protected:
  // LV 100, 90 measured before, a draft sheet without a line of the OZ.
  std::unique_ptr<LineDialogModel> dialog(std::optional<MeasurementRecord> line = std::nullopt) {
    // The project is set up at the first call only. Later calls in a test return a fresh dialog on
    // the same sheet, with no input left over.
    if (projectId_.empty()) {
      projectId_ = project().id;
      change(projectId_, [](Project& p) { p.measurements.push_back(measured("01.0010", 90)); });
      sheetId_ = sheet(projectId_, "AB-001", false, "01.0020", 1);
    }
    // Looked up after the changes above, so that the dialog gets the project as it is stored now.
    const Project& p = *store().project(projectId_);
    return std::make_unique<LineDialogModel>(context.get(), p, *p.sheetOf(sheetId_), "01.0010",
                                             line);
  }
  // Empty until dialog() has run once; a test that needs them has to call it first.
  std::string projectId_, sheetId_;
};

TEST_F(LineDialog, DimensionsMakeTheFormula) {
  auto d = dialog();
  EXPECT_EQ(d->title(), "Aufmaßzeile · OZ 01.0010");
  EXPECT_EQ(d->acceptLabel(), "Zeile übernehmen");
  d->setDimension("count", "2");
  d->setDimension("length", "3,50");
  // The formula is rebuilt from the dimensions that are set: "3,50" loses its zero, and the
  // missing width and height add no factor. 2 × 3,5 = 7.
  EXPECT_EQ(d->inputs()["formula"], "2 * 3,5");
  EXPECT_EQ(d->suffix(), "= 7 m2");
  ASSERT_TRUE(d->accept());
  const MeasurementRecord& r = *d->record();
  EXPECT_EQ(r.quantity, Decimal(7));
  EXPECT_EQ(r.formula, "2 * 3,5");
  EXPECT_EQ(r.count, Decimal(2));
  EXPECT_EQ(r.length, Decimal::parse("3.5"));
  EXPECT_FALSE(r.width);
  EXPECT_EQ(r.sheetId, sheetId_);
}

TEST_F(LineDialog, AHandWrittenFormulaDropsTheDimensions) {
  auto d = dialog();
  d->setDimension("count", "2");
  d->setDimension("length", "3,5");
  d->setFormula("2 * 3,5 - 0,8");
  ASSERT_TRUE(d->accept());
  EXPECT_EQ(d->record()->quantity, Decimal::parse("6.2"));
  EXPECT_EQ(d->record()->formula, "2 * 3,5 - 0,8");
  // Once the formula is changed by hand to 7 - 0,8 = 6,2, the count no longer describes the line,
  // so the record must not keep it.
  EXPECT_FALSE(d->record()->count);
  auto plain = dialog();
  plain->setFormula("12,5");
  ASSERT_TRUE(plain->accept());
  // A single number is a quantity and not a calculation, so the formula stays empty.
  EXPECT_EQ(plain->record()->formula, "");
  EXPECT_EQ(plain->record()->quantity, Decimal::parse("12.5"));
}

TEST_F(LineDialog, ExcessAndTheHintAbove110Percent) {
  struct Case {
    const char* formula;
    const char* with;
    const char* over;
  };
  // Against 100 in the bill with 90 already measured, 15 makes 105 and 20 makes exactly 110: both
  // warn of the excess, but the hint on prices needs more than 110 %, as with 25. At 95 there is
  // no warning.
  const std::vector<Case> cases = {
      {"15", "mit dieser Zeile 105 m2 (105,0 %)", "LV-Menge um 5 m2 überschritten."},
      {"20", "mit dieser Zeile 110 m2 (110,0 %)", "LV-Menge um 10 m2 überschritten."},
      {"25", "mit dieser Zeile 115 m2 (115,0 %)",
       "LV-Menge um 15 m2 überschritten. Über 110 %: Preisanpassung nach § 2 Abs. 3 VOB/B prüfen."},
      {"5", "mit dieser Zeile 95 m2 (95,0 %)", ""},
  };
  for (const Case& c : cases) {
    auto d = dialog();
    d->setFormula(c.formula);
    EXPECT_TRUE(d->figures().contains(c.with)) << d->figures().toStdString();
    EXPECT_EQ(d->overText(), c.over);
  }
  auto d = dialog();
  d->setFormula("15");
  // The rest may go below zero, 100 - 105 = -5, and is shown that way. Nothing has been billed,
  // hence the 0.
  EXPECT_EQ(
      d->figures(),
      "LV 100 m2 · bisher 90 m2 · mit dieser Zeile 105 m2 (105,0 %) · Rest -5 m2 · berechnet 0 m2");
}

TEST_F(LineDialog, AChangedLineCountsOnce) {
  // Called for its setup: projectId_ and sheetId_ are filled here and used in the change below.
  auto first = dialog();
  change(projectId_,
         [&](Project& p) { p.measurements.push_back(measured("01.0010", 10, sheetId_)); });
  const MeasurementRecord line = store().project(projectId_)->measurements.back();
  auto d = dialog(line);
  EXPECT_EQ(d->title(), "Zeile ändern · OZ 01.0010");
  EXPECT_EQ(d->inputs()["formula"], "10");  // no formula: its quantity
  EXPECT_TRUE(d->manual());
  d->setFormula("12");
  // The old 10 of this line must leave the sum before the new 12 enters it: 90 + 12 = 102. Counted
  // twice, it would be 112.
  EXPECT_TRUE(d->figures().contains("mit dieser Zeile 102 m2")) << d->figures().toStdString();
}

TEST_F(LineDialog, UnreadableFormulasBlockAccepting) {
  auto d = dialog();
  // An empty text, an open bracket, a division by zero and a foreign sign are all refused alike.
  // The same dialog is used on, so a refusal does not end it.
  for (const char* f : {"", "2 * (3", "1/0", "2 € 3"}) {
    d->setFormula(f);
    EXPECT_EQ(d->suffix(), "") << f;
    EXPECT_FALSE(d->accept()) << f;
    EXPECT_EQ(notices->last(), "Rechenansatz nicht lesbar, z. B. 2 * 3,5 + 4");
  }
  // A colon divides and an x multiplies, the way such lines are written by hand: 6 : 4 = 1,5.
  d->setFormula("6 : 4");
  EXPECT_EQ(d->suffix(), "= 1,5 m2");
  d->setFormula("2 x 3");
  EXPECT_EQ(d->suffix(), "= 6 m2");
}

TEST_F(LineDialog, BelowWhatWasBilled) {
  const std::string id = project().id;
  change(id, [](Project& p) { p.measurements.push_back(measured("01.0010", 50)); });
  bill(id);
  const std::string s = sheet(id, "AB-001", false, "01.0020", 1);
  // Removes the measured 50, which was added first and so stands in front, after it has been
  // billed. The new line of 40 then stays below the 50 on the invoice.
  change(id, [](Project& p) { p.measurements.erase(p.measurements.begin()); });
  const Project& p = *store().project(id);
  LineDialogModel d(context.get(), p, *p.sheetOf(s), "01.0010", std::nullopt);
  d.setFormula("40");
  EXPECT_EQ(d.belowText(), "Aufmaß liegt unter der bereits berechneten Menge.");
}

TEST_F(LineDialog, AnOzOutsideTheBill) {
  const std::string id = project().id;
  const std::string s = sheet(id, "AB-001", false);
  const Project& p = *store().project(id);
  LineDialogModel d(context.get(), p, *p.sheetOf(s), "99.9999", std::nullopt);
  EXPECT_EQ(d.positionText(), "Position nicht im LV");
  // Without a position there is no quantity to compare with, so even 500 is no excess and no
  // percentage can be shown.
  d.setFormula("500");
  EXPECT_FALSE(d.over());
  EXPECT_FALSE(d.figures().contains("%"));
}

// ---- the position picker ----

TEST_F(Sheets, ThePickerListsFiguresAndWarnsOfExcess) {
  const std::string id = project({{.oz = "01.1.2",
                                   .shortText = "Mauerwerk",
                                   .unit = "m2",
                                   .quantity = 100,
                                   .unitPrice = 10},
                                  {.oz = "02.0010",
                                   .shortText = "Fenster 1.2 m",
                                   .unit = "St",
                                   .quantity = 5,
                                   .unitPrice = 100,
                                   .isAddendum = true,
                                   .isProvisional = true,
                                   .lumpSum = true},
                                  {.oz = "03.0010", .shortText = "Dach", .unit = "m2"}})
                             .id;
  change(id, [](Project& p) {
    p.measurements.push_back(measured("01.1.2", 120));
    p.measurements.push_back(measured("02.0010", 8));
  });
  // The 5 on the draft sheet stay out of the picker's figures, so the row for 03.0010 still shows
  // 0 measured.
  sheet(id, "AB-001", false, "03.0010", 5);  // a draft does not count
  PositionPickerModel picker(context.get(), id);
  ASSERT_EQ(picker.count(), 3);
  auto at = [&](int row, int role) { return picker.data(picker.index(row), role); };
  EXPECT_EQ(at(0, PositionPickerModel::TitleRole), "01.1.2  Mauerwerk");
  // 120 measured of 100 leaves -20, and this row carries the warning.
  EXPECT_EQ(at(0, PositionPickerModel::SubtitleRole),
            "LV 100 m2 · EP 10,00 € · aufgemessen 120 · berechnet 0 · Rest -20 m2");
  EXPECT_TRUE(at(0, PositionPickerModel::WarningRole).toBool());
  EXPECT_TRUE(at(1, PositionPickerModel::SubtitleRole)
                  .toString()
                  .endsWith("Rest -3 St · Bedarfsposition · Nachtrag · pauschal"));
  // Also over, 8 of 5, yet without a warning. The position is a change order, provisional and a
  // lump sum at once, so this case does not tell which of the marks decides.
  EXPECT_FALSE(at(1, PositionPickerModel::WarningRole).toBool());
  EXPECT_TRUE(at(2, PositionPickerModel::SubtitleRole).toString().contains("aufgemessen 0 ·"));
  picker.setSearch("1.2");
  // Both OZ and short text are searched: "01.1.2" matches by its number, "Fenster 1.2 m" by its
  // text. The next search shows that case does not matter.
  EXPECT_EQ(picker.count(), 2);
  picker.setSearch("MAUER");
  EXPECT_EQ(picker.count(), 1);
  picker.setSearch("nichts");
  EXPECT_EQ(picker.count(), 0);
  // The search is cleared first because choose() takes a row of the list as shown; with "nichts"
  // still set there would be no row 2. Choosing also closes the dialog as accepted, result 1.
  picker.setSearch("");
  picker.choose(2);
  EXPECT_EQ(picker.chosen(), "03.0010");
  EXPECT_EQ(picker.dialog()->result(), 1);
}

}  // namespace
}  // namespace korvane::ui
