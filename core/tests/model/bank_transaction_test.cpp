#include "core/src/model/bank_transaction.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

BankTransaction tx(const char* amount, std::vector<const char*> shares = {}) {
  BankTransaction t;
  t.date = LocalDateTime::parse("2025-03-01");
  t.amount = Decimal::parse(amount);
  for (const char* s : shares) {
    BankAllocation a;
    a.amount = Decimal::parse(s);
    t.allocations.push_back(a);
  }
  return t;
}

TEST(BankTransaction, FullRecordRoundTripsInKeyOrder) {
  BankTransaction t = tx("-100.50");
  t.id = "t1";
  t.counterparty = "Stadtwerke";
  t.counterpartyIban = "DE02120300000000202051";
  t.purpose = "Abschlag März";
  t.accountIban = "DE89370400440532013000";
  t.ignored = true;
  BankAllocation doc;
  doc.kind = AllocationKind::document;
  doc.amount = "-60"_d;
  doc.docId = "d1";
  BankAllocation acc;
  acc.kind = AllocationKind::account;
  acc.amount = "-40.5"_d;
  acc.expenseId = "e1";
  acc.account = "4970";
  acc.note = "Gebühr";
  t.allocations = {doc, acc};
  Json j = t.toJson();
  EXPECT_EQ(j.dump(),
            R"({"id":"t1","date":"2025-03-01T00:00:00.000","amount":"-100.5",)"
            R"("counterparty":"Stadtwerke","counterpartyIban":"DE02120300000000202051",)"
            R"("purpose":"Abschlag März","accountIban":"DE89370400440532013000","allocations":[)"
            R"({"kind":"document","amount":"-60","docId":"d1","expenseId":null,"account":"",)"
            R"("note":""},{"kind":"account","amount":"-40.5","docId":null,"expenseId":"e1",)"
            R"("account":"4970","note":"Gebühr"}],"ignored":true})");
  EXPECT_EQ(BankTransaction::fromJson(j), t);
}

TEST(BankTransaction, MinimalRecordReadsDefaults) {
  BankTransaction t = BankTransaction::fromJson(Json{{"id", "t"}, {"date", "2025-01-02"}});
  EXPECT_EQ(t.amount, Decimal());
  EXPECT_TRUE(t.allocations.empty());
  EXPECT_FALSE(t.ignored);
  EXPECT_EQ(BankTransaction::fromJson(t.toJson()), t);
  BankAllocation a = BankAllocation::fromJson(Json::object());
  EXPECT_EQ(a.kind, AllocationKind::account);
  EXPECT_EQ(a.account, "");
  EXPECT_EQ(BankAllocation::fromJson(a.toJson()), a);
}

TEST(BankTransaction, OldSingleMatchRecords) {
  Json old{{"id", "t"},
           {"date", "2025-01-02"},
           {"amount", "119.00"},
           {"matchedDocId", "d7"},
           {"matchedExpenseId", "e7"}};
  BankTransaction t = BankTransaction::fromJson(old);
  ASSERT_EQ(t.allocations.size(), 1u);
  EXPECT_EQ(t.allocations[0].kind, AllocationKind::document);
  EXPECT_EQ(t.allocations[0].amount, "119"_d);
  EXPECT_EQ(t.allocations[0].docId, "d7");
  EXPECT_TRUE(t.isMatched());
  Json back = t.toJson();
  EXPECT_FALSE(back.contains("matchedDocId"));
  EXPECT_FALSE(back.contains("matchedExpenseId"));
  EXPECT_EQ(back["allocations"].size(), 1u);

  old.erase("matchedDocId");
  t = BankTransaction::fromJson(old);
  ASSERT_EQ(t.allocations.size(), 1u);
  EXPECT_EQ(t.allocations[0].kind, AllocationKind::expense);
  EXPECT_EQ(t.allocations[0].expenseId, "e7");

  old["allocations"] = Json::array();
  EXPECT_TRUE(BankTransaction::fromJson(old).allocations.empty());
}

TEST(BankTransaction, DerivedAmounts) {
  struct Case {
    BankTransaction t;
    const char* allocated;
    const char* open;
    bool matched;
    bool partly;
  };
  BankTransaction ignored = tx("-50");
  ignored.ignored = true;
  Case cases[] = {
      {ignored, "0", "0", true, false},
      {tx("-100", {"-60"}), "-60", "-40", false, true},
      {tx("-100", {"-60", "-40"}), "-100", "0", true, false},
      {tx("100", {"60", "50"}), "110", "-10", false, true},
      {tx("100.00", {"100"}), "100", "0", true, false},
      {tx("0"), "0", "0", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t.toJson().dump());
    EXPECT_EQ(c.t.allocated(), Decimal::parse(c.allocated));
    EXPECT_EQ(c.t.openAmount(), Decimal::parse(c.open));
    EXPECT_EQ(c.t.isMatched(), c.matched);
    EXPECT_EQ(c.t.isPartlyMatched(), c.partly);
  }
}

TEST(BankTransaction, BadRecordsAreRefused) {
  Json base{{"id", "t"}, {"date", "2025-01-02"}};
  EXPECT_THROW(BankTransaction::fromJson(Json{{"date", "2025-01-02"}}), TypeError);
  EXPECT_THROW(BankTransaction::fromJson(Json{{"id", "t"}}), TypeError);
  Json j = base;
  j["date"] = "02.01.2025";
  EXPECT_THROW(BankTransaction::fromJson(j), FormatError);
  j = base;
  j["amount"] = "1,5";
  EXPECT_THROW(BankTransaction::fromJson(j), FormatError);
  j = base;
  j["allocations"] = Json::array({Json{{"kind", "gift"}}});
  EXPECT_THROW(BankTransaction::fromJson(j), ArgumentError);
  j["allocations"] = Json::array({1});
  EXPECT_THROW(BankTransaction::fromJson(j), TypeError);
  EXPECT_EQ(label(AllocationKind::transit), "Geldtransit (eigenes Konto, Kasse)");
}

}  // namespace
}  // namespace korvane
