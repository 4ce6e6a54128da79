// The scenario bank itself, driven through the message layer: what the
// dialog tests rely on it answering.

#include "fints/tests/support/scenario_bank.h"

#include <gtest/gtest.h>

#include "fints/src/core/errors.h"
#include "fints/src/v3/dialog.h"
#include "fints/src/v3/protocol.h"
#include "fints/src/v3/segments.h"
#include "fints/tests/support/qt_loop.h"

namespace korvane::fints {
namespace {

using testing::await;
using testing::ScenarioBank;
using testing::ScenarioRequest;

// TLS settings and network both come from the bank object, so a protocol built from this
// environment talks to that one instance. Call it anew for each bank.
ProtocolEnvironment environment(const ScenarioBank& bank) {
  ProtocolEnvironment env;
  env.transport.tls = bank.clientTls();
  env.transport.client = bank.network();
  env.transport.timeout = std::chrono::seconds(30);
  return env;
}

FinTsConfig config(const ScenarioBank& bank) {
  return FinTsConfig(
      {.url = bank.url(), .bankCode = "12030000", .userId = "kunde1", .productId = "KORVANETEST"});
}

template <typename Result>
Result runPages(FinTs3Dialog& dialog, const Query<Result>& query, int* count = nullptr) {
  std::vector<IncomingMessage3> pages;
  std::optional<std::string> continuation;
  do {
    pages.push_back(await(dialog.send(query.segmentFor(continuation))));
    const auto next = continuations(pages.back().feedback());
    continuation = next.empty() ? std::nullopt : std::optional<std::string>(next[0]);
  } while (continuation);
  if (count) *count = static_cast<int>(pages.size());
  return query.read(pages);
}

// Five pages of 250 bookings read back through the protocol's query.
void checkStatements(ScenarioBank& bank, bool camt);

TEST(FintsScenarioBankLoopback, GeneratedStatementPagesReadBackInFull) {
  // Each format gets a fresh bank, since checkStatements expects exact request counts that a
  // shared bank would add up across both rounds.
  for (const bool camt : {false, true}) {
    SCOPED_TRACE(camt ? "camt.052" : "MT940");
    ScenarioBank bank;
    bank.camt = camt;
    bank.bookings = 250;
    bank.pages = 5;
    checkStatements(bank, camt);
  }
}

TEST(FintsScenarioBank, TheSamePagesInProcess) {
  testing::qtApp();
  ScenarioBank bank(ScenarioBank::Transport::inProcess);
  bank.camt = true;
  bank.bookings = 250;
  bank.pages = 5;
  checkStatements(bank, true);
}

void checkStatements(ScenarioBank& bank, bool camt) {
  {
    FinTs3Protocol protocol(config(bank), testing::kScenarioPin, environment(bank));
    auto dialog = protocol.newDialog(TanMethod::oneStep());
    // The start reply must be handed over before systemId() and upd() are read below; at(0) throws
    // if the bank reported no account.
    protocol.keepParameterData(await(dialog->start(true)));
    EXPECT_EQ(protocol.systemId(), "SYS1");
    const Account account = protocol.upd()->accounts().at(0);
    const LocalDateTime now(Date{2026, 3, 31}, 12, 0, 0, 0, true);
    int pages = 0;
    const auto transactions =
        runPages(*dialog, protocol.transactions(account, Date{2026, 3, 1}, now), &pages);
    EXPECT_EQ(pages, 5);
    // 250 is the total over the five pages, not the number on each. A failed ASSERT leaves only
    // this function, so the loop in the calling test still goes on to the next format.
    ASSERT_EQ(transactions.size(), 250u);
    // Summed in cents (scale 2) and compared with the bank's own total, so a page with altered
    // amounts fails even when the number of bookings is right.
    Amount total(0, 2, "EUR");
    for (const auto& t : transactions) total = total + t.amount;
    EXPECT_EQ(total, Amount(bank.bookedCents(), 2, "EUR"));
    await(dialog->end());
    // One request per page, in the segment that belongs to the format; a repeated or skipped page
    // would change the 5.
    EXPECT_EQ(bank.count(camt ? "HKCAZ" : "HKKAZ"), 5);
    EXPECT_EQ(bank.count("HKEND"), 1);
  }
}

TEST(FintsScenarioBankLoopback, DemandsATanAndServesTheOrderOnTheRightOne) {
  ScenarioBank bank;
  bank.tanFor = {"HKSPA"};
  bank.challenge = testing::ChallengeKind::flicker;
  FinTs3Protocol protocol(config(bank), testing::kScenarioPin, environment(bank));
  TanMethod method{.securityFunction = "912", .name = "chipTAN optisch"};
  auto dialog = protocol.newDialog(method);
  protocol.keepParameterData(await(dialog->start()));
  const IncomingMessage3 demand = await(dialog->send(Segments::sepaAccounts(3, std::nullopt)));
  EXPECT_TRUE(has(demand.feedback(), "0030"));
  // The task reference in this reply ties both submitTan calls below to the pending order.
  const auto hitan = FinTs3Dialog::tanResponse(demand, "4");
  ASSERT_TRUE(hitan && hitan->challengeHhdUc);
  EXPECT_EQ(*hitan->challengeHhdUc, testing::kScenarioFlicker);
  // A wrong TAN is answered with 9941 but leaves the task open: the same reference is used again
  // and then yields the accounts.
  const IncomingMessage3 wrong = await(dialog->submitTan(*hitan->taskReference, "11111111"));
  EXPECT_TRUE(has(wrong.feedback(), "9941"));
  const IncomingMessage3 answer =
      await(dialog->submitTan(*hitan->taskReference, testing::kScenarioTan));
  EXPECT_NE(answer.find("HISPA"), nullptr);
  EXPECT_EQ(bank.received().back().message.find("HNSHA")->texts(3).at(1), testing::kScenarioTan);
  // Submitting a TAN does not send the order again, so two submissions still leave one HKSPA.
  EXPECT_EQ(bank.count("HKSPA"), 1);

  // Without HKTAN the same order is refused for want of a TAN (a new
  // protocol: the guard counts the raw logins above as unread).
  FinTs3Protocol second(config(bank), testing::kScenarioPin, environment(bank));
  auto oneStep = second.newDialog(TanMethod::oneStep());
  second.keepParameterData(await(oneStep->start()));
  const IncomingMessage3 refused = await(oneStep->sendOrder(Segments::sepaAccounts(3, {})));
  EXPECT_TRUE(has(refused.feedback(), "9075"));
}

TEST(FintsScenarioBankLoopback, RulesReplaceAnswersAndAWrongPinIsRefused) {
  ScenarioBank bank;
  bank.pin = "anders12";
  bank.rule("lost", ScenarioBank::at("HKEND"),
            [](const ScenarioRequest&) { return ScenarioBank::dropped(); });
  FinTs3Protocol protocol(config(bank), testing::kScenarioPin, environment(bank));
  auto dialog = protocol.newDialog(TanMethod::oneStep());
  const IncomingMessage3 answer = await(dialog->start());
  // The refused login comes back as an ordinary answer with code 9340, not as an exception.
  EXPECT_TRUE(has(answer.feedback(), "9340"));
  EXPECT_EQ(bank.logins(), 1);
  // The rule waits for HKEND, and a dialog that was refused at the start sends none, so it stays
  // unused.
  EXPECT_EQ(bank.rules[0].used, 0);
}

}  // namespace
}  // namespace korvane::fints
