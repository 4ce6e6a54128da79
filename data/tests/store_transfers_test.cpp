/*
 * Tests how a store marks expenses as prepared for bank transfer. The fixture seeds two contacts
 * and five expenses as raw records, then reopens the store so that it loads them. One test passes
 * three orders to `markTransfersPrepared`, reopens again and checks expenses, contacts, audit log
 * and `transferProposals` against the stored state. The other signs in a staff role and expects a
 * `StateError` with nothing changed.
 */
#include <gtest/gtest.h>

#include "core/src/bank/sepa_transfer.h"
#include "data/tests/store_fixture.h"

namespace korvane {
namespace {

using testing::day;

class StoreTransfers : public testing::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    ContactRecord nowak;
    nowak.id = "c-nowak";
    nowak.name = "Nowak Bau";
    nowak.iban = "DE02120300000000202051";
    ContactRecord lang;
    lang.id = "c-lang";
    lang.name = "Lang";
    lang.iban = "DE89370400440532013000";
    putRaw("contacts", nowak.id, nowak.toJson());
    putRaw("contacts", lang.id, lang.toJson());
    auto expense = [&](const char* id, const char* contact, const char* gross,
                       const char* iban = "") {
      Expense e;
      e.id = id;
      e.date = day("2025-03-01");
      e.supplierName = contact;
      e.contactId = contact;
      e.iban = iban;
      // With a tax rate of 0 the net equals the gross, so the amounts add up to the orders'
      // totals: 500 - 200 = 300 and 30 + 40 = 70.
      e.lines = {ExpenseLine{.net = Decimal::parse(gross), .taxRate = 0}};
      putRaw("expenses", e.id, e.toJson());
    };
    expense("e-invoice", "c-nowak", "500");
    expense("e-credit", "c-nowak", "-200");
    expense("e-a", "c-lang", "30", "DE02 1203 0000 0000 2020 51");
    expense("e-b", "c-lang", "40");
    expense("e-single", "c-lang", "70");
    // `putRaw` wrote the records beneath the store's own save methods; reopening loads them into
    // its collections.
    reopen();
  }
};

TEST_F(StoreTransfers, MarksEveryExpenseOfEveryOrderInOneGo) {
  int notified = 0;
  auto handle = store_->listen([&] { ++notified; });
  // The first order mixes case, spaces and an unknown expense id. The last two agree in name, IBAN
  // and amount, so only their expense ids tell them apart.
  const std::vector<TransferOrder> orders{
      {.name = "Nowak Bau GmbH",
       .iban = "de89 3704 0044 0532 0130 00",
       .bic = " cobadeff ",
       .amount = "300"_d,
       .expenseIds = {"e-invoice", "e-credit", "e-gone"},
       .parts = {{"e-invoice", "500"_d}, {"e-credit", "-200"_d}}},
      {.name = "Lang",
       .iban = "DE89370400440532013000",
       .amount = "70"_d,
       .expenseIds = {"e-a", "e-b"}},
      {.name = "Lang",
       .iban = "DE89370400440532013000",
       .amount = "70"_d,
       .expenseIds = {"e-single"}},
  };
  const LocalDateTime at(Date{2025, 3, 7}, 9, 30);
  store_->markTransfersPrepared(orders, at);
  // Three orders covering five stored expenses still give a single notification.
  EXPECT_EQ(notified, 1);

  Store& s = reopen();  // what is on disk
  const Expense* invoice = s.expenses.find("e-invoice");
  const Expense* credit = s.expenses.find("e-credit");
  // Stops the test here if a record is missing, since the next lines dereference both pointers.
  ASSERT_TRUE(invoice && credit);
  EXPECT_EQ(invoice->transferPreparedAt, at);
  EXPECT_EQ(invoice->transferPart, "500"_d);
  EXPECT_EQ(credit->transferPart, "-200"_d);
  ASSERT_TRUE(invoice->transferId);
  EXPECT_EQ(invoice->transferId, credit->transferId);
  EXPECT_EQ(invoice->iban, "DE89370400440532013000");
  // The order's " cobadeff " is stored trimmed and in capitals.
  EXPECT_EQ(invoice->bic, "COBADEFF");
  // Two expenses without parts: neither share is known.
  EXPECT_EQ(s.expenses.find("e-a")->transferPart, "0"_d);
  EXPECT_EQ(s.expenses.find("e-a")->iban, "DE02 1203 0000 0000 2020 51");  // kept as entered
  EXPECT_EQ(s.expenses.find("e-b")->iban, "DE89370400440532013000");
  // A lone expense without parts takes the whole order amount as its share.
  EXPECT_EQ(s.expenses.find("e-single")->transferPart, "70"_d);
  EXPECT_NE(s.expenses.find("e-single")->transferId, s.expenses.find("e-a")->transferId);

  // Nowak had another account: it takes the order's; Lang's is the same.
  EXPECT_EQ(s.contacts.find("c-nowak")->iban, "DE89370400440532013000");
  EXPECT_EQ(s.contacts.find("c-nowak")->bic, "COBADEFF");
  EXPECT_TRUE(s.auditFor("c-lang").empty());
  std::vector<AuditEntry> log = s.auditFor("c-nowak");
  // Two expenses of this contact were marked, yet the account change is logged once.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].action, "Bankverbindung übernommen");
  EXPECT_EQ(log[0].detail, "DE89 3704 0044 0532 0130 00");
  log = s.auditFor("e-credit");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].entity, "expense");
  EXPECT_EQ(log[0].action, "Überweisung vorbereitet");
  // The entry names the order's total of 300, not this expense's share of -200.
  EXPECT_EQ(log[0].detail, "Nowak Bau GmbH 300,00 €, IBAN DE89 3704 0044 0532 0130 00");
  EXPECT_TRUE(s.auditFor("e-gone").empty());

  // Prepared expenses leave the proposals unless asked for.
  std::vector<Expense> all(s.expenses.begin(), s.expenses.end());
  std::vector<ContactRecord> people(s.contacts.begin(), s.contacts.end());
  EXPECT_TRUE(transferProposals(all, people, false).empty());
  // The five prepared expenses come back as four proposals.
  EXPECT_EQ(transferProposals(all, people, true).size(), 4u);
}

TEST_F(StoreTransfers, ARoleWithoutFinanceRightsChangesNothing) {
  signInAs(Role::staff);
  try {
    store_->markTransfersPrepared({{.name = "Lang",
                                    .iban = "DE89370400440532013000",
                                    .amount = "70"_d,
                                    .expenseIds = {"e-single"}}});
    // Reached only if nothing was thrown.
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(),
                 "Keine Berechtigung: Ausgaben, Bank, Kasse bearbeiten (Rolle Mitarbeiter).");
  }
  // Checks the loaded expense first, then the stored one after reopening, so a change in memory
  // alone would fail too.
  EXPECT_FALSE(store_->expenses.find("e-single")->transferPreparedAt);
  EXPECT_FALSE(reopen().expenses.find("e-single")->transferPreparedAt);
}

}  // namespace
}  // namespace korvane
