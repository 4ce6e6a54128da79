#include <gtest/gtest.h>

#include <fstream>

#include "core/src/base/errors.h"
#include "core/src/model/cashbook.h"
#include "core/tests/support/json_keys.h"
#include "core/tests/support/messages.h"
#include "core/tests/support/printers.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

using testing::keysOf;

LocalDateTime at(int month, int day, int hour = 9) {
  return LocalDateTime(Date{2025, month, day}, hour);
}

CashEntry fullEntry() {
  return CashEntry{.id = "e2",
                   .number = 2,
                   .date = LocalDateTime(Date{2025, 3, 4}, 15, 30, 12, 250'000),
                   .amount = "-23.80"_d,
                   .kind = CashKind::expense,
                   .text = "Schrauben",
                   .receiptNumber = "B-17",
                   .docId = "d1",
                   .expenseId = "x1",
                   .taxRate = "19"_d,
                   .category = ExpenseCategory::material,
                   .reversesId = "e0",
                   .reversedById = "e3",
                   .createdAt = at(3, 4, 16)};
}

TEST(CashEntryTest, JsonRoundTrip) {
  CashEntry full = fullEntry();
  Json j = full.toJson();
  EXPECT_EQ(keysOf(j),
            (std::vector<std::string>{"id", "number", "date", "amount", "kind", "text",
                                      "receiptNumber", "docId", "expenseId", "taxRate", "category",
                                      "reversesId", "reversedById", "createdAt"}));
  EXPECT_EQ(j["date"], "2025-03-04T15:30:12.250");
  EXPECT_EQ(j["amount"], "-23.8");
  EXPECT_EQ(j["kind"], "expense");
  EXPECT_EQ(j["taxRate"], "19");
  EXPECT_EQ(j["category"], "material");
  EXPECT_EQ(CashEntry::fromJson(Json::parse(j.dump())), full);

  CashEntry plain{.id = "e1",
                  .number = 1,
                  .date = at(3, 1),
                  .amount = "50"_d,
                  .kind = CashKind::privateIn,
                  .createdAt = at(3, 1)};
  Json k = plain.toJson();
  EXPECT_EQ(k.size(), 14u);
  for (const char* key :
       {"docId", "expenseId", "taxRate", "category", "reversesId", "reversedById"})
    EXPECT_TRUE(k[key].is_null()) << key;
  EXPECT_EQ(CashEntry::fromJson(k), plain);
}

TEST(CashEntryTest, ReadingDefaultsAndRefusals) {
  Json minimal = {
      {"id", "e1"}, {"number", 1}, {"date", "2025-03-01"}, {"kind", "income"}, {"taxRate", 7}};
  LocalDateTime before = LocalDateTime::now();
  CashEntry e = CashEntry::fromJson(minimal);
  EXPECT_EQ(e.amount, "0"_d);
  EXPECT_EQ(e.date, at(3, 1, 0));
  EXPECT_EQ(e.text, "");
  EXPECT_EQ(e.receiptNumber, "");
  EXPECT_EQ(e.taxRate, "7"_d);  // a JSON number is read as well
  EXPECT_FALSE(e.category);
  EXPECT_FALSE(e.docId);
  EXPECT_FALSE(before > e.createdAt);

  auto with = [&](const char* key, Json value) {
    Json j = minimal;
    if (value.is_discarded())
      j.erase(key);
    else
      j[key] = std::move(value);
    return j;
  };
  const Json gone = Json::value_t::discarded;
  const std::pair<const char*, Json> bad[] = {
      {"id", gone},    {"id", 5},        {"number", gone},   {"number", "1"},
      {"number", 1.5}, {"date", gone},   {"date", 20250301}, {"date", "1.3.2025"},
      {"kind", gone},  {"kind", "gift"}, {"amount", "zehn"}, {"category", "luxury"},
  };
  for (const auto& [key, value] : bad) {
    SCOPED_TRACE(std::string(key) + " = " + value.dump());
    EXPECT_ANY_THROW(CashEntry::fromJson(with(key, value)));
  }
}

TEST(CashEntryTest, NetOfTheTaxRate) {
  struct Case {
    const char* amount;
    std::optional<Decimal> rate;
    const char* net;
  };
  const Case cases[] = {
      {"119", "19"_d, "100"},
      {"-119", "19"_d, "-100"},
      {"119", std::nullopt, "119"},
      {"107", "0"_d, "107"},
      {"100", "7"_d, "93.46"},
      {"-0.01", "19"_d, "-0.01"},
      // 1.07 / 1.19 = 0.8991596638..., cut after ten places, then to cents.
      {"1.07", "19"_d, "0.90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    CashEntry e{.amount = Decimal::parse(c.amount), .taxRate = c.rate};
    EXPECT_EQ(e.net(), Decimal::parse(c.net));
  }
}

TEST(CashKindTest, LabelsSignsAndManualKinds) {
  EXPECT_EQ(label(CashKind::income), "Sonstige Einnahme (Barverkauf)");
  EXPECT_EQ(label(CashKind::transitOut), "Geldtransit: zur Bank");
  EXPECT_EQ(name(CashKind::privateOut), "privateOut");
  EXPECT_EQ(cashKindFromName("difference"), CashKind::difference);
  std::vector<int> signs;
  for (const auto& k : kCashKinds) signs.push_back(sign(k.value));
  EXPECT_EQ(signs, (std::vector<int>{1, -1, 1, -1, 1, -1, 1, -1, 0, 0}));
  ASSERT_EQ(kManualCashKinds.size(), 8u);
  EXPECT_EQ(kManualCashKinds.front(), CashKind::sale);
  EXPECT_EQ(kManualCashKinds.back(), CashKind::transitOut);
}

TEST(CashBookTest, JsonRoundTripAndDefaults) {
  CashEntry first{.id = "e1",
                  .number = 1,
                  .date = at(3, 1),
                  .amount = "200"_d,
                  .kind = CashKind::transitIn,
                  .text = "Von der Bank",
                  .createdAt = at(3, 1)};
  CashBook book("150.50"_d, at(2, 28, 0),
                {.id = "k1",
                 .name = "Baustellenkasse",
                 .entries = {first, fullEntry()},
                 .createdAt = at(2, 28)});
  Json j = book.toJson();
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"id", "name", "openingDate", "openingBalance",
                                                 "entries", "createdAt"}));
  EXPECT_EQ(j["openingBalance"], "150.5");
  ASSERT_EQ(j["entries"].size(), 2u);
  EXPECT_EQ(j["entries"][1]["id"], "e2");
  EXPECT_EQ(CashBook::fromJson(Json::parse(j.dump())), book);

  CashBook plain = CashBook::fromJson({{"id", "k2"}, {"openingDate", "2025-01-01T00:00:00.000"}});
  EXPECT_EQ(plain.name, "Kasse");
  EXPECT_EQ(plain.openingBalance, "0"_d);
  EXPECT_TRUE(plain.entries.empty());

  CashBook fresh("0"_d, at(1, 1));
  EXPECT_EQ(fresh.name, "Kasse");
  EXPECT_EQ(fresh.id.size(), 19u);
  EXPECT_NE(fresh.id, CashBook("0"_d, at(1, 1)).id);
}

TEST(CashBookTest, RefusesNegativeOpeningAndBrokenRecords) {
  try {
    CashBook("-0.01"_d, at(1, 1));
    FAIL() << "negative opening accepted";
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(), "Anfangsbestand darf nicht negativ sein.");
  }
  const Json base = {{"id", "k1"}, {"openingDate", "2025-01-01"}, {"openingBalance", "10"}};
  EXPECT_THROW(
      CashBook::fromJson({{"id", "k1"}, {"openingDate", "2025-01-01"}, {"openingBalance", "-5"}}),
      ArgumentError);
  const std::pair<const char*, Json> bad[] = {
      {"id", nullptr},          {"id", 7},
      {"openingDate", nullptr}, {"openingDate", "morgen"},
      {"openingBalance", "x"},  {"entries", Json::array({1})},
      {"entries", "keine"},     {"entries", Json::array({Json::object({{"id", "e1"}})})},
  };
  for (const auto& [key, value] : bad) {
    SCOPED_TRACE(std::string(key) + " = " + value.dump());
    Json j = base;
    j[key] = value;
    EXPECT_ANY_THROW(CashBook::fromJson(j));
  }
}

// ---- the rules of the till ----

// A till opened on 1 March with 100.00.
CashBook till() { return CashBook("100"_d, at(3, 1, 8), {.id = "till"}); }

CashEntry& book(CashBook& b, CashKind kind, const char* amount, LocalDateTime date,
                const char* text = "Buchung") {
  return b.add(
      b.draft({.amount = Decimal::parse(amount), .date = date, .kind = kind, .text = text}));
}

using testing::messageOf;

TEST(CashBookRules, EmptyBookAndBalances) {
  CashBook b = till();
  EXPECT_EQ(b.nextNumber(), 1);
  EXPECT_EQ(b.balance(), "100"_d);
  EXPECT_EQ(b.balanceAt(at(1, 1)), "100"_d);
  EXPECT_TRUE(b.journal().empty());
  EXPECT_EQ(b.csv(),
            "Nr;Datum;Beleg;Art;Text;Einnahme;Ausgabe;USt-Satz;Bestand;Storniert durch\n"
            ";01.03.2025;;Anfangsbestand;Eröffnung;;;;100,00;\n");

  book(b, CashKind::income, "50", at(3, 10, 18));
  book(b, CashKind::privateOut, "-30", at(3, 5));
  EXPECT_EQ(b.nextNumber(), 3);
  EXPECT_EQ(b.balance(), "120"_d);
  EXPECT_EQ(b.balanceAt(at(3, 10, 0)), "120"_d);  // the whole day counts
  EXPECT_EQ(b.balanceAt(at(3, 9, 23)), "70"_d);
  auto j = b.journal();
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0].first.number, 2);  // by day, then number
  EXPECT_EQ(j[0].second, "70"_d);
  EXPECT_EQ(j[1].second, "120"_d);
  EXPECT_EQ(b.entries[0].number, 1);  // the book's own list keeps its order
}

TEST(CashBookRules, DraftKeepsOnlyWhatTheKindBooks) {
  CashBook b = till();
  const CashDraft all{.amount = "119"_d,
                      .category = ExpenseCategory::office,
                      .date = at(3, 2),
                      .docId = "d1",
                      .expenseId = "x1",
                      .kind = CashKind::income,
                      .receiptNumber = "Q-1",
                      .taxRate = "19"_d,
                      .text = "Verkauf"};
  CashEntry income = b.draft(all);
  EXPECT_EQ(income.number, 1);
  EXPECT_EQ(income.taxRate, "19"_d);
  EXPECT_FALSE(income.category);
  // An income naming an invoice would book cash revenue and a payment of the invoice.
  EXPECT_FALSE(income.docId);
  EXPECT_FALSE(income.expenseId);
  EXPECT_EQ(income.receiptNumber, "Q-1");
  CashDraft x = all;
  x.kind = CashKind::expense;
  CashEntry expense = b.draft(x);
  EXPECT_EQ(expense.category, ExpenseCategory::office);
  EXPECT_EQ(expense.taxRate, "19"_d);
  EXPECT_FALSE(expense.expenseId);
  x.kind = CashKind::sale;
  CashEntry sale = b.draft(x);
  EXPECT_EQ(sale.docId, "d1");
  EXPECT_FALSE(sale.expenseId);
  EXPECT_FALSE(sale.taxRate);
  EXPECT_FALSE(sale.category);
  x.kind = CashKind::purchase;
  CashEntry purchase = b.draft(x);
  EXPECT_FALSE(purchase.docId);
  EXPECT_EQ(purchase.expenseId, "x1");
  EXPECT_NE(purchase.id, sale.id);
}

TEST(CashBookRules, ValidationMessages) {
  CashBook b = till();
  struct {
    CashDraft draft;
    std::vector<std::string> messages;
  } cases[] = {
      {{.amount = "0"_d, .date = at(3, 2), .kind = CashKind::income, .text = "x"},
       {"Betrag darf nicht 0 sein."}},
      {{.amount = "-5"_d, .date = at(3, 2), .kind = CashKind::privateIn, .text = "x"},
       {"Privateinlage muss eine Einnahme sein."}},
      {{.amount = "5"_d, .date = at(3, 2), .kind = CashKind::transitOut, .text = "x"},
       {"Geldtransit: zur Bank muss eine Ausgabe sein."}},
      {{.amount = "5"_d, .date = at(2, 28, 23), .kind = CashKind::income, .text = "x"},
       {"Buchung liegt vor der Kasseneröffnung am 01.03.2025."}},
      {{.amount = "5"_d, .date = at(3, 1, 0), .kind = CashKind::sale, .text = " "},
       {"Bitte die Rechnung wählen.", "Buchungstext fehlt."}},
      {{.amount = "-5"_d, .date = at(3, 2), .kind = CashKind::purchase, .text = "x"},
       {"Bitte die Ausgabe wählen."}},
      {{.amount = "-100.01"_d, .date = at(3, 2), .kind = CashKind::expense, .text = "x"},
       {"Kassenbestand wäre am 02.03.2025 negativ (-0,01 €). Eine Kasse kann keinen Fehlbetrag "
        "haben, bitte Datum und Betrag prüfen."}},
      {{.amount = "-7"_d, .date = at(3, 2), .kind = CashKind::difference}, {"Buchungstext fehlt."}},
      {{.amount = "-7"_d, .date = at(3, 2), .kind = CashKind::reversal}, {}},
      {{.amount = "7"_d, .date = at(3, 2), .kind = CashKind::difference, .text = "Zählung"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.draft.amount.toString() + " " + std::string(label(c.draft.kind)));
    EXPECT_EQ(b.validate(b.draft(c.draft)), c.messages);
  }
  // A payment the final balance would bear but an earlier one would not.
  book(b, CashKind::income, "500", at(3, 20));
  CashEntry early = b.draft(
      {.amount = "-300"_d, .date = at(3, 10), .kind = CashKind::privateOut, .text = "Entnahme"});
  EXPECT_EQ(messageOf([&] { b.add(early); }),
            "Kassenbestand wäre am 10.03.2025 negativ (-200,00 €). Eine Kasse kann keinen "
            "Fehlbetrag haben, bitte Datum und Betrag prüfen.");
  EXPECT_EQ(b.entries.size(), 1u);
  CashEntry late = b.draft(
      {.amount = "-300"_d, .date = at(3, 21), .kind = CashKind::privateOut, .text = "Entnahme"});
  late.number = 5;
  EXPECT_EQ(messageOf([&] { b.add(late); }), "Buchungsnummer muss 2 sein.");
  late.number = 2;
  b.add(late);
  EXPECT_EQ(b.balance(), "300"_d);
}

TEST(CashBookRules, Warnings) {
  CashBook b = till();
  book(b, CashKind::income, "50", at(3, 10));
  const LocalDateTime now = at(3, 15, 12);
  EXPECT_EQ(
      b.warnings(b.draft({.date = at(3, 9), .kind = CashKind::income}), now),
      (std::vector<std::string>{"Nachbuchung: Es gibt bereits Buchungen nach dem 09.03.2025."}));
  EXPECT_TRUE(b.warnings(b.draft({.date = at(3, 10, 20), .kind = CashKind::income}), now).empty());
  EXPECT_EQ(b.warnings(b.draft({.date = at(3, 16), .kind = CashKind::income}), now),
            (std::vector<std::string>{"Datum liegt in der Zukunft."}));
}

TEST(CashBookReverse, OnceAndNeverIntoTheRed) {
  CashBook b = till();
  CashEntry sale = b.add(b.draft({.amount = "119"_d,
                                  .date = at(3, 4),
                                  .docId = "d1",
                                  .kind = CashKind::sale,
                                  .receiptNumber = "RE-1",
                                  .text = "Rechnung RE-1"}));
  const LocalDateTime now = at(3, 20, 9);
  CashEntry r = b.reverse(sale, now);
  EXPECT_EQ(r.number, 2);
  EXPECT_EQ(r.kind, CashKind::reversal);
  EXPECT_EQ(r.amount, "-119"_d);
  EXPECT_EQ(r.date, now);
  EXPECT_EQ(r.text, "Storno Nr. 1");
  EXPECT_EQ(r.docId, "d1");
  EXPECT_EQ(r.receiptNumber, "RE-1");
  EXPECT_EQ(r.reversesId, sale.id);
  EXPECT_EQ(b.entries[0].reversedById, r.id);
  EXPECT_EQ(messageOf([&] { b.reverse(sale, now); }), "Buchung 1 ist bereits storniert.");
  EXPECT_EQ(messageOf([&] { b.reverse(r, now); }), "Ein Storno kann nicht storniert werden.");

  // An income whose cash is spent cannot be reversed; nothing changes.
  CashEntry in = book(b, CashKind::income, "50", at(3, 21));
  book(b, CashKind::privateOut, "-140", at(3, 22));
  const CashBook before = b;
  EXPECT_EQ(messageOf([&] { b.reverse(in, at(3, 23)); }),
            "Kassenbestand wäre am 23.03.2025 negativ (-40,00 €). Eine Kasse kann keinen "
            "Fehlbetrag haben, bitte Datum und Betrag prüfen.");
  EXPECT_EQ(b, before);

  // A reversal of an entry dated in the future takes its date.
  CashEntry future = book(b, CashKind::privateIn, "10", at(4, 2));
  EXPECT_EQ(b.reverse(future, at(3, 23)).date, at(4, 2));
}

TEST(CashBookCount, DifferenceOfTheCountedCash) {
  CashBook b = till();
  book(b, CashKind::income, "20.50", at(3, 3));
  EXPECT_FALSE(b.count(at(3, 3, 19), "120.50"_d));
  std::optional<CashEntry> more = b.count(at(3, 3, 19), "1200"_d);
  ASSERT_TRUE(more);
  EXPECT_EQ(more->amount, "1079.50"_d);
  EXPECT_EQ(more->kind, CashKind::difference);
  EXPECT_EQ(more->number, 2);
  EXPECT_EQ(more->text, "Kassendifferenz laut Kassensturz (gezählt 1.200,00 €)");
  EXPECT_EQ(b.count(at(3, 2), "99"_d)->amount, "-1"_d);
  EXPECT_EQ(b.entries.size(), 1u);  // not booked
  EXPECT_THROW(b.count(at(3, 3), "-0.01"_d), ArgumentError);
}

TEST(CashBookCsv, PeriodCarriedAndCleanedFields) {
  CashBook b("100"_d, at(3, 1, 8), {.id = "till", .name = "Kasse Baustelle/Nord"});
  book(b, CashKind::income, "119", at(3, 31, 17), "Verkauf; Reste\nSchrauben");
  b.entries.back().taxRate = "19"_d;
  b.entries.back().receiptNumber = "Q;1";
  book(b, CashKind::privateOut, "-20", at(4, 1));
  CashEntry spent = book(b, CashKind::expense, "-10.70", at(4, 15), "Kaffee");
  b.entries.back().taxRate = "7"_d;
  b.reverse(spent, at(4, 16));
  const std::string april = b.csv(at(4, 1), at(5, 1));
  EXPECT_EQ(april,
            "Nr;Datum;Beleg;Art;Text;Einnahme;Ausgabe;USt-Satz;Bestand;Storniert durch\n"
            ";01.04.2025;;Anfangsbestand;Übertrag;;;;219,00;\n"
            "2;01.04.2025;;Privatentnahme;Buchung;;20,00;;199,00;\n"
            "3;15.04.2025;;Sonstige Ausgabe;Kaffee;;10,70;7 %;188,30;Nr. 4\n"
            "4;16.04.2025;;Storno;Storno Nr. 3;10,70;;7 %;199,00;\n");
  const std::string march = b.csv(std::nullopt, at(4, 1));
  EXPECT_NE(march.find("1;31.03.2025;Q,1;Sonstige Einnahme (Barverkauf);Verkauf, Reste "
                       "Schrauben;119,00;;19 %;219,00;\n"),
            std::string::npos);
  EXPECT_EQ(march.find("01.04.2025"), std::string::npos);

  // The tax consultant's program reads it as ten fields a line.
  const auto dir = testing::testOutDir("cash");
  const auto file = dir / "Kassenbuch_Kasse_Baustelle_Nord.csv";
  std::ofstream(file, std::ios::binary) << b.csv();
  const testing::ToolResult r = testing::runTool(
      testing::debianPython() +
      " -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], encoding='utf-8'), "
      "delimiter=';')); print(len(rows), set(len(x) for x in rows))\" " +
      testing::shellQuote(file.string()));
  EXPECT_EQ(r.output, "6 {10}\n");
}

}  // namespace
}  // namespace korvane
