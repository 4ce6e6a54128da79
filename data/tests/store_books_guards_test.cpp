// What the repository refuses of an asset under the period lock (only a
// change of a locked month's depreciation) and of an account's automatic
// VAT rate (a negative one).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/tests/support/messages.h"
#include "data/tests/store_fixture.h"

namespace korvane {
namespace {

using testing::day;
using testing::messageOf;

class StoreBooksGuards : public testing::StoreFixture {};

// Twelve months, March 2025 to February 2026, are locked, each with 1.500 / 36 = 41.67 € of
// depreciation. A change is refused if it would alter one of them.
TEST_F(StoreBooksGuards, AnAssetUnderTheLockChangesOnlyWhereNoLockedMonthMoves) {
  // Bought 15.03.2025 for 1.500 € over 36 months, locked up to 28.02.2026.
  FixedAsset laptop{.number = "1000",
                    .name = "Laptop",
                    .acquired = day("2025-03-15"),
                    .cost = Decimal(1500),
                    .account = "0490"};
  store_->saveAsset(laptop);
  store_->lockUntil(day("2026-02-28"));
  // Only the start of the message, which goes on with a date; the checks therefore compare it as a
  // prefix.
  const std::string lock =
      "Der Zeitraum bis 28.02.2026 ist festgeschrieben (GoBD). Eine Anlage mit Datum ";
  struct Case {
    const char* what;
    std::function<void(FixedAsset&)> change;
    bool refused;
  };
  // Depreciation counts whole months, so buying on 01.03. instead of 15.03.2025 moves nothing,
  // while 15.04. would take March away. A cost of 1.200 € would make each locked month 33.33 €,
  // and 60 months would make it 25.00 €. A disposal on 01.03.2026, the first open day, is still
  // accepted.
  const Case cases[] = {
      {"Abgang nach der Festschreibung", [](FixedAsset& a) { a.disposed = day("2026-06-30"); },
       false},
      {"Abgang am 01.03.2026", [](FixedAsset& a) { a.disposed = day("2026-03-01"); }, false},
      {"Bezeichnung", [](FixedAsset& a) { a.name = "Laptop (Büro)"; }, false},
      {"Notiz", [](FixedAsset& a) { a.note = "Seriennummer 4711"; }, false},
      {"Bestandskonto", [](FixedAsset& a) { a.account = "0480"; }, false},
      {"Kosten", [](FixedAsset& a) { a.cost = Decimal(1200); }, true},
      {"Anschaffung im selben Monat", [](FixedAsset& a) { a.acquired = day("2025-03-01"); }, false},
      {"Anschaffung einen Monat später", [](FixedAsset& a) { a.acquired = day("2025-04-15"); },
       true},
      {"Nutzungsdauer", [](FixedAsset& a) { a.usefulLifeMonths = 60; }, true},
      {"Methode", [](FixedAsset& a) { a.method = DepreciationMethod::none; }, true},
      {"Abgang in gesperrter Zeit", [](FixedAsset& a) { a.disposed = day("2026-01-31"); }, true},
  };
  for (const Case& c : cases) {
    // Edited as a copy, so that after a refusal the stored asset can be compared with its earlier
    // state.
    FixedAsset copy = *store_->assets.find(laptop.id);
    const FixedAsset before = copy;
    c.change(copy);
    const std::string message = messageOf([&] { store_->saveAsset(copy); });
    if (c.refused) {
      EXPECT_EQ(message.rfind(lock, 0), 0u) << c.what << ": " << message;
      EXPECT_EQ(*store_->assets.find(laptop.id), before) << c.what;
    } else {
      EXPECT_EQ(message, "(kein Fehler)") << c.what;
      // Back to the original for the next case.
      FixedAsset again = before;
      // Going back is itself a save under the lock. It passes because an accepted change differs
      // from the original in no locked month.
      store_->saveAsset(again);
    }
  }
  // A new asset with depreciation in locked months is refused, one without is not.
  FixedAsset late{.number = "1001",
                  .name = "Drucker",
                  .acquired = day("2026-01-10"),
                  .cost = Decimal(300),
                  .method = DepreciationMethod::gwg};
  EXPECT_EQ(messageOf([&] { store_->saveAsset(late); }).rfind(lock, 0), 0u);
  // The same asset, now bought in the first open month, has no depreciation before the lock ends.
  late.acquired = day("2026-03-02");
  EXPECT_EQ(messageOf([&] { store_->saveAsset(late); }), "(kein Fehler)");
}

TEST_F(StoreBooksGuards, AnAccountsAutomaticRateIsNeverNegative) {
  LedgerAccount a{.number = "8401",
                  .name = "Erlöse Sonder",
                  .kind = AccountKind::revenue,
                  .vatRate = Decimal(-19)};
  EXPECT_EQ(messageOf([&] { store_->saveLedgerAccount(a); }), "Steuersatz ungültig.");
  // The refused account must not have reached the chart in memory either.
  EXPECT_EQ(store_->accountChart()["8401"], nullptr);
  // Zero is the lowest rate accepted, so the check refuses only what lies below it.
  a.vatRate = Decimal(0);
  EXPECT_EQ(messageOf([&] { store_->saveLedgerAccount(a); }), "(kein Fehler)");
  ASSERT_NE(store_->accountChart()["8401"], nullptr);
}

}  // namespace
}  // namespace korvane
