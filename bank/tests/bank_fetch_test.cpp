/*
 * Runs fetchBanks against scripted banks and checks what it returns, what it asked of each bank
 * and what it leaves in the store. The fixture replaces the global openBankConnector with one that
 * hands out fake connectors, chosen by connection id. A fake connector reads its answers from a
 * FakeBank record and notes its calls there, so the record can still be read once the connector is
 * gone. The fixture puts the opener back after each test.
 */
#include "bank/src/bank_fetch.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "data/tests/store_fixture.h"
#include "fints/tests/support/qt_loop.h"

namespace korvane {
namespace {

using fints::testing::await;

// What the fake bank of each connection gives: transactions, a warning, a failure.
struct FakeBank {
  std::vector<BankTransaction> transactions;
  std::optional<std::string> warning;
  std::optional<std::string> failure;
  // One entry per transactions call, in order: at(0) is the start date of the first fetch, at(1)
  // that of the second.
  std::vector<LocalDateTime> asked{};
  int opened = 0, closed = 0;
};

class FakeConnector : public BankConnector {
 public:
  // Counting in the constructor lets a test prove that no connector was even built.
  explicit FakeConnector(FakeBank& bank) : bank_(bank) { ++bank_.opened; }
  QCoro::Task<std::vector<BankAccountInfo>> accounts() override { co_return {}; }
  QCoro::Task<std::vector<BankTransaction>> transactions(LocalDateTime since) override {
    bank_.asked.push_back(since);
    // The start date is noted first, so a failing call is recorded too. Thrown inside a coroutine,
    // the error reaches the caller when it awaits the task.
    if (bank_.failure) throw StateError(*bank_.failure);
    co_return std::vector<BankTransaction>(bank_.transactions);  // a copy: QCoro moves lvalues
  }
  QCoro::Task<void> close() override {
    ++bank_.closed;
    co_return;
  }
  std::optional<std::string> warning() const override { return bank_.warning; }

 private:
  // Points into the map of the fixture; std::map keeps its elements in place when others are
  // added, so the reference stays valid.
  FakeBank& bank_;
};

struct NoPrompts : BankPrompts {
  QCoro::Task<std::optional<std::string>> pin(BankConnection&) override { co_return std::nullopt; }
  QCoro::Task<std::optional<std::string>> tan(const BankConnection&, TanRequest) override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<int>> choose(std::string, std::vector<std::string>) override {
    co_return std::nullopt;
  }
  QCoro::Task<void> notice(std::string) override { co_return; }
};

// Date and account are fixed, so two bookings differ only in id, amount and purpose.
BankTransaction booking(const std::string& id, const char* amount, const std::string& purpose) {
  BankTransaction t;
  t.id = id;
  t.date = LocalDateTime(Date{2026, 3, 2});
  t.amount = Decimal::parse(amount);
  t.purpose = purpose;
  t.accountIban = "DE02120300000001234567";
  return t;
}

class BankFetch : public testing::StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    saved_ = openBankConnector;
    openBankConnector = [this](const BankConnection& c, BankPrompts&) {
      // An id without a configured bank gets an empty record here: no bookings, no warning, no
      // failure.
      return std::make_unique<FakeConnector>(banks_[c.id]);
    };
  }
  void TearDown() override {
    // The replacement captures this fixture, so it must not stay in the global after the test.
    openBankConnector = saved_;
    StoreFixture::TearDown();
  }
  BankConnection& add(const std::string& id, const std::string& name) {
    BankConnection c;
    c.id = id;
    c.name = name;
    store_->ui.bankConnections.push_back(c);
    // Use the reference at once; a later add may move the elements.
    return store_->ui.bankConnections.back();
  }
  // Catches StateError only, so an exception of another type escapes and fails the test. "passed"
  // means that nothing was thrown.
  std::string failureOf(std::optional<std::string> only = std::nullopt) {
    try {
      await(fetchBanks(*store_, prompts_, only));
    } catch (const StateError& e) {
      return e.what();
    }
    return "passed";
  }

  BankConnectorOpener saved_;
  std::map<std::string, FakeBank> banks_;
  NoPrompts prompts_;
};

TEST_F(BankFetch, TwoConnectionsTheFirstFailing) {
  add("a", "Alt");
  add("b", "Giro");
  banks_["a"].failure = "Bank nicht erreichbar (Zeitüberschreitung).";
  banks_["b"].transactions = {booking("fints-1", "1190.00", "RE-1"),
                              booking("fints-2", "-7.50", "Kontoführung")};
  const auto results = await(fetchBanks(*store_, prompts_));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].summary(), "Alt: Bank nicht erreichbar (Zeitüberschreitung).");
  EXPECT_EQ(results[1].summary(), "Giro: 2 Umsätze gelesen, 2 neu");
  EXPECT_EQ(results[1].toJson().dump(),
            R"({"id":"b","name":"Giro","gelesen":2,"neu":2,"perRegel":0})");
  EXPECT_EQ(results[0].toJson()["fehler"], "Bank nicht erreichbar (Zeitüberschreitung).");
  EXPECT_EQ(banks_["a"].closed, 1);
  EXPECT_EQ(banks_["b"].closed, 1);
  // First fetch: from January 1 of this year.
  EXPECT_EQ(banks_["b"].asked.at(0), LocalDateTime(Date{Date::today().year, 1, 1}));
  reopen();
  const auto& stored = store_->ui.bankConnections;
  EXPECT_EQ(stored[0].lastError, "Bank nicht erreichbar (Zeitüberschreitung).");
  // A failed connection keeps its error text but gets no fetch time.
  EXPECT_TRUE(stored[0].lastFetch.empty());
  EXPECT_EQ(stored[1].lastResult, "2 gelesen, 2 neu");
  EXPECT_FALSE(stored[1].lastFetch.empty());
  EXPECT_EQ(store_->bankTx.size(), 2u);
}

TEST_F(BankFetch, RepeatedFetchStartsAWeekBeforeAndFindsNothingNew) {
  add("b", "Giro");
  banks_["b"].transactions = {booking("fints-1", "12.00", "x")};
  await(fetchBanks(*store_, prompts_));
  // Read before the second fetch, which may write a new time.
  const LocalDateTime last = LocalDateTime::parse(store_->ui.bankConnections[0].lastFetch);
  const auto again = await(fetchBanks(*store_, prompts_));
  // The same booking is delivered again: it counts as read, but not as new.
  EXPECT_EQ(again[0].summary(), "Giro: 1 Umsatz gelesen, 0 neu");
  EXPECT_EQ(store_->ui.bankConnections[0].lastResult, "1 gelesen, 0 neu");
  // 604,800 seconds are seven days; times 1,000,000 this gives microseconds, so the start must
  // match exactly.
  EXPECT_EQ(banks_["b"].asked.at(1).toEpochMicros(), last.toEpochMicros() - 604'800LL * 1'000'000);
}

TEST_F(BankFetch, PartialDeliveryKeepsTheStartDate) {
  add("b", "Giro").lastFetch = "2026-03-10T08:00:00";
  banks_["b"].transactions = {booking("fints-1", "12.00", "x")};
  banks_["b"].warning =
      "Die Bank hat nur einen Teil der Umsätze geliefert (1 gelesen). Bitte erneut abrufen.";
  const auto results = await(fetchBanks(*store_, prompts_));
  EXPECT_FALSE(results[0].fehler);
  // The old time has to stay, or the next fetch could start after bookings the bank still owes.
  EXPECT_EQ(store_->ui.bankConnections[0].lastFetch, "2026-03-10T08:00:00");
  EXPECT_EQ(store_->ui.bankConnections[0].lastError, *banks_["b"].warning);
}

TEST_F(BankFetch, RefusalsAndTheGuard) {
  EXPECT_EQ(failureOf(), "Keine Bankverbindung eingerichtet (Einstellungen > Bankverbindungen).");
  add("b", "Giro");
  EXPECT_EQ(failureOf("zz"), "Bankverbindung zz nicht gefunden.");
  // A refusal that throws must also release the running flag, or later fetches would stay blocked.
  EXPECT_FALSE(bankFetchRunning());  // the next fetch can run
  store_->ui.bankConnections[0].kind = "telex";
  // The fake opener ignores the kind, so only the real one can refuse it.
  openBankConnector = saved_;
  EXPECT_EQ(failureOf(), "Unbekannte Art der Bankverbindung: telex");  // with the real opener
  EXPECT_FALSE(bankFetchRunning());
}

TEST_F(BankFetch, WithoutTheFinanceRightNoBankIsContacted) {
  signInAs(Role::taxAdvisor);
  add("b", "Giro");
  banks_["b"].transactions = {booking("fints-1", "12.00", "x")};
  const auto results = await(fetchBanks(*store_, prompts_));
  ASSERT_EQ(results.size(), 1u);
  // The missing right comes back as a result of the connection, not as an exception.
  ASSERT_TRUE(results[0].fehler);
  EXPECT_TRUE(results[0].fehler->starts_with("Keine Berechtigung: ")) << *results[0].fehler;
  EXPECT_EQ(banks_["b"].opened, 0);
  EXPECT_TRUE(store_->bankTx.empty());
}

}  // namespace
}  // namespace korvane
