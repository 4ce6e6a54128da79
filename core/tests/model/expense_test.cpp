#include "core/src/model/expense.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

ExpenseLine line(const char* net, const char* rate = "19", bool rc = false,
                 ExpenseCategory cat = ExpenseCategory::material) {
  return {.net = Decimal::parse(net),
          .taxRate = Decimal::parse(rate),
          .category = cat,
          .reverseCharge = rc};
}

TEST(Expense, FullRecordRoundTripsInKeyOrder) {
  Expense e{.id = "e1",
            .date = LocalDateTime::parse("2025-03-01T09:30:00.000"),
            .supplierName = "Stadtwerke",
            .contactId = "c1",
            .documentNumber = "RE-77",
            .lines = {{.net = "100"_d,
                       .taxRate = "7"_d,
                       .category = ExpenseCategory::phone,
                       .reverseCharge = true,
                       .account04 = "6805",
                       .account03 = "4920",
                       .text = "Festnetz"}},
            .dueDate = LocalDateTime::parse("2025-03-15"),
            .payments = {Payment{
                .id = "p1", .date = LocalDateTime::parse("2025-03-10"), .amount = "50"_d}},
            .fileName = "beleg.pdf",
            .note = "Notiz",
            .projectId = "pr1",
            .constructionService = false,
            .iban = "DE02120300000000202051",
            .bic = "BYLADEM1001",
            .paymentReference = "Kd 4711",
            .costCenter2 = "K2",
            .transferPreparedAt = LocalDateTime::parse("2025-03-12T08:00:00.000"),
            .transferId = "tr1",
            .transferPart = "50.25"_d};
  Json j = e.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "date", "supplierName", "contactId",
                                            "documentNumber", "lines", "dueDate", "payments",
                                            "fileName", "note", "projectId", "constructionService",
                                            "iban", "bic", "paymentReference", "costCenter2",
                                            "transferPreparedAt", "transferId", "transferPart"}));
  EXPECT_EQ(j["lines"][0].dump(),
            R"({"net":"100","taxRate":"7","category":"phone","reverseCharge":true,)"
            R"("account04":"6805","account03":"4920","text":"Festnetz"})");
  EXPECT_EQ(Expense::fromJson(j), e);
}

TEST(Expense, DefaultRecordLeavesEmptyKeysOut) {
  Expense e;
  e.id = "e2";
  Json j = e.toJson();
  for (const char* absent : {"constructionService", "iban", "bic", "paymentReference",
                             "costCenter2", "transferPreparedAt", "transferId", "transferPart"})
    EXPECT_FALSE(j.contains(absent)) << absent;
  for (const char* null : {"contactId", "dueDate", "fileName", "projectId"})
    EXPECT_TRUE(j[null].is_null()) << null;
  EXPECT_EQ(Expense::fromJson(j), e);
  EXPECT_EQ(Expense::fromJson(j).iban, "");

  LocalDateTime before = LocalDateTime::now();
  EXPECT_GE(Expense::fromJson(Json{{"id", "x"}}).date, before);
  ExpenseLine read = ExpenseLine::fromJson(Json{{"net", "5"}});
  EXPECT_EQ(read.taxRate, "19"_d);
  EXPECT_EQ(read.category, ExpenseCategory::other);
  EXPECT_EQ(ExpenseLine().category, ExpenseCategory::material);
  EXPECT_EQ(ExpenseLine::fromJson(read.toJson()), read);
}

TEST(Expense, LineTaxIsRoundedPerLine) {
  struct Case {
    ExpenseLine line;
    const char* tax;
    const char* gross;
  };
  for (const Case& c :
       {Case{line("100.00"), "19", "119"}, Case{line("100.00", "19", true), "19", "100"},
        Case{line("0.02"), "0", "0.02"}, Case{line("0.05"), "0.01", "0.06"},
        Case{line("-10.00"), "-1.9", "-11.9"}, Case{line("9.35", "7"), "0.65", "10"},
        Case{line("-0.05"), "-0.01", "-0.06"}}) {
    SCOPED_TRACE(c.line.toJson().dump());
    EXPECT_EQ(c.line.tax(), Decimal::parse(c.tax));
    EXPECT_EQ(c.line.gross(), Decimal::parse(c.gross));
  }
}

TEST(Expense, TotalsAreSumsOfRoundedLines) {
  Expense e;
  EXPECT_EQ(e.net(), Decimal());
  EXPECT_EQ(e.gross(), Decimal());
  e.payments = {Payment{.date = LocalDateTime::now(), .amount = "50"_d}};
  EXPECT_EQ(e.open(), "-50"_d);

  e.lines = {line("0.02"), line("0.02"), line("0.02")};
  EXPECT_EQ(e.tax(), "0"_d);
  EXPECT_EQ(e.gross(), "0.06"_d);

  e.lines = {line("100"), line("100", "19", true)};
  e.payments.clear();
  EXPECT_EQ(e.net(), "200"_d);
  EXPECT_EQ(e.tax(), "19"_d);
  EXPECT_EQ(e.gross(), "219"_d);
  EXPECT_EQ(e.gross(), e.net() + e.tax());
  EXPECT_EQ(e.open(), "219"_d);
}

TEST(Expense, ConstructionServiceAndAccounts) {
  Expense e;
  e.lines = {line("10", "19", false, ExpenseCategory::subcontractor)};
  EXPECT_TRUE(e.isConstructionService());
  e.constructionService = false;
  EXPECT_FALSE(e.isConstructionService());
  e.lines = {line("10")};
  e.constructionService = true;
  EXPECT_TRUE(e.isConstructionService());

  ExpenseLine l = line("10", "19", false, ExpenseCategory::bank);
  EXPECT_EQ(l.account("SKR03"), "4970");
  EXPECT_EQ(l.account("SKR04"), "6855");
  EXPECT_EQ(l.account("skr04"), "4970");
  EXPECT_EQ(l.bookingText(), "Bankgebühren");
  l.account04 = "6856";
  l.text = "Kontoführung";
  EXPECT_EQ(l.account("SKR04"), "6856");
  EXPECT_EQ(l.account("SKR03"), "4970");
  EXPECT_EQ(l.bookingText(), "Kontoführung");
  EXPECT_EQ(label(ExpenseCategory::personnel), "Löhne, Gehälter, Sozialabgaben");
  EXPECT_EQ(skr04Account(ExpenseCategory::other), "6300");
}

TEST(Expense, BadRecordsAreRefused) {
  EXPECT_THROW(Expense::fromJson(Json::object()), TypeError);
  EXPECT_THROW(Expense::fromJson(Json{{"id", "e"}, {"date", "01.03.2025"}}), FormatError);
  EXPECT_THROW(Expense::fromJson(Json{{"id", "e"}, {"transferPart", "x"}}), FormatError);
  EXPECT_THROW(
      Expense::fromJson(Json{{"id", "e"}, {"lines", Json::array({Json{{"category", "food"}}})}}),
      ArgumentError);
  EXPECT_THROW(Expense::fromJson(Json{{"id", "e"}, {"lines", Json::array({7})}}), TypeError);
  EXPECT_THROW(Expense::fromJson(Json{{"id", "e"}, {"constructionService", "ja"}}), TypeError);
}

}  // namespace
}  // namespace korvane
