/*
 * Runs an approval wait in virtual time and checks when it asks the bank, what it shows the user
 * and how it ends. The fixture joins three scripted parties: a user who answers prompts after set
 * delays, a bank that hands out prepared status answers, and a clock that both share. The wait
 * calls back into the fixture for each status request, prompt and pause, so the recorded request
 * times and challenges show what it did. A test fills in the user's and the bank's scripts before
 * it runs the wait, because the callbacks read them while it runs.
 */
#include "fints/src/tan/app_approval.h"

#include <gtest/gtest.h>

#include "fints/src/core/errors.h"
#include "fints/src/session/user_prompts.h"
#include "fints/tests/support/fints_bank.h"
#include "fints/tests/support/scripted_prompts.h"

namespace korvane::fints {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using testing::ScriptedPrompts;
using testing::ScriptedTan;
using testing::VirtualTimers;

// A status response: "pending", "pending:<new instruction>", "done" or "refused".
IncomingMessage3 status(const std::string& kind) {
  // Each kind becomes one bank message with a single feedback code: 0010 for done, 9955 for
  // refused and 3956 for still pending.
  std::string body;
  if (kind == "done") {
    body = "HIRMG:2:2+0010::Auftrag ausgefuehrt'";
  } else if (kind == "refused") {
    body = "HIRMG:2:2+9955::Auftrag abgelehnt'";
  } else {
    body = "HIRMG:2:2+3956::Freigabe ausstehend'";
    // "pending:" has eight characters, so substr(8) keeps just the instruction. It lands in data
    // element 4 of HITAN, after S, an empty element and ref1, which is where the fixture's
    // instructions callback looks for it.
    if (kind.starts_with("pending:")) body += "HITAN:3:7:4+S++ref1+" + kind.substr(8) + "'";
  }
  return IncomingMessage3::parse(testing::bankAnswer("d1", 2, body));
}

// The bank's side of the script. askedAt gets one entry per request, so its size is also the index
// of the next answer. answers needs at least one entry before the first request.
struct Bank {
  std::vector<std::string> answers;  // in turn; the last repeats
  std::vector<milliseconds> askedAt;
};

// An app approval wait over the scripted user, the bank's answers and a virtual clock.
struct Fixture {
  // Declaration order matters here: the user is built from the clock's timers, and the prompts
  // from the user's callbacks and the same timers. One clock for both keeps answer delays and
  // polling pauses on one time line.
  VirtualTimers clock;
  ScriptedPrompts user{clock.timers()};
  UserPrompts prompts{user.callbacks(), clock.timers()};
  Bank bank;

  // The callbacks capture this fixture, so a wait must not outlive it.
  std::unique_ptr<AppApprovalWait> wait(TanMethod method, bool confirmationAsked = false) {
    Approval approval{
        .challenge =
            TanChallenge::create(std::nullopt, true, "Bitte in der App freigeben", method, "ref1"),
        .checkStatus = [this]() -> QCoro::Task<IncomingMessage3> {
          // The index is taken before the push, so the first request reads answer 0. With two
          // answers, the third request has index 2 and is held at 1, the last one.
          const std::size_t i = bank.askedAt.size();
          bank.askedAt.push_back(clock.now());
          co_return status(bank.answers[std::min(i, bank.answers.size() - 1)]);
        },
        .confirmationAsked = confirmationAsked,
        .instructions = [](const IncomingMessage3& m) -> std::optional<std::string> {
          const auto* hitan = m.find("HITAN");
          return hitan ? hitan->text(4) : std::nullopt;
        },
    };
    return AppApprovalWait::create(
        std::move(approval), [this](TanChallenge c) { return prompts.askTan(std::move(c)); },
        [this](milliseconds d, std::shared_ptr<Gate> g) { return prompts.pause(d, std::move(g)); },
        [](const IncomingMessage3& m) {
          // A bank error such as 9955 leaves the wait as an exception, while feedback 3956 passes
          // and counts as pending.
          if (auto e = bankExceptionIn(m.feedback(), true)) std::rethrow_exception(e);
        });
  }

  // Turns both ways of ending into text, so tables of cases can compare approvals and failures
  // alike.
  std::string run(AppApprovalWait& w) {
    try {
      clock.run(w.run());
      return "approved";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
};

// Leaves delays, request limit and confirmation flags unset unless adjust sets them, so a plain
// app() shows the defaults. An empty adjust is allowed, which lets a case table pass {}.
TanMethod app(std::function<void(TanMethod&)> adjust = {}) {
  TanMethod m{.securityFunction = "946", .name = "SecureGo"};
  if (adjust) adjust(m);
  return m;
}

const std::string kTimeout =
    "FinTsDecoupledTimeoutException: Approval on the separate device was not completed in time";

TEST(FintsAppApprovalWait, AsksEveryTwoSecondsWhereTheMethodNamesNoTimes) {
  Fixture f;
  f.user.tans.push_back({.never = true});
  f.bank.answers = {"pending", "pending", "done"};
  auto w = f.wait(app());
  EXPECT_TRUE(w->pollsWhileShown());
  EXPECT_EQ(f.run(*w), "approved");
  // Both the first delay and the later ones fall back to 2 s.
  EXPECT_EQ(f.bank.askedAt, (std::vector<milliseconds>{2s, 4s, 6s}));
  EXPECT_EQ(f.user.endings, std::vector<std::string>{"resolved"});  // closed by the client
}

TEST(FintsAppApprovalWait, WaitsAreHeldWithinTheirBounds) {
  Fixture f;
  f.user.tans.push_back({.never = true});
  f.bank.answers = {"pending", "pending", "done"};
  auto w = f.wait(app([](TanMethod& m) {
    m.firstStatusDelay = 90s;
    m.nextStatusDelay = 0s;
    m.manualConfirmation = false;
  }));
  EXPECT_EQ(f.run(*w), "approved");
  // The first delay of 90 s is cut to 60 s, and the next delay of 0 s is raised to 1 s, giving
  // requests at 60, 61 and 62 s.
  EXPECT_EQ(f.bank.askedAt, (std::vector<milliseconds>{60s, 61s, 62s}));
}

TEST(FintsAppApprovalWait, TheMostStatusRequestsEndAPendingWait) {
  struct Case {
    std::optional<int> most;
    std::vector<std::string> answers;
    std::string outcome;
    int requests;
  };
  // Without a stated limit the wait stops after 60 requests, which at 2 s apart is 120 s. A limit
  // of 0 means no limit by number, so time ends it: 600 s at 2 s each makes 300 requests.
  const Case cases[] = {
      {3, {"pending", "pending", "pending"}, kTimeout, 3},
      {3, {"pending", "pending", "done"}, "approved", 3},  // the last allowed one confirms
      {std::nullopt, {"pending"}, kTimeout, 60},
      {0, {"pending"}, kTimeout, 300},  // only the 600 counted seconds
  };
  for (const auto& c : cases) {
    Fixture f;
    f.user.tans.push_back({.never = true});
    f.bank.answers = c.answers;
    auto w = f.wait(app([&](TanMethod& m) {
      m.maxStatusRequests = c.most;
      m.manualConfirmation = false;
    }));
    EXPECT_EQ(f.run(*w), c.outcome);
    EXPECT_EQ(w->statusRequests(), c.requests);
  }
}

TEST(FintsAppApprovalWait, AReportCutsTheWaitShortButNotItsFirstSecond) {
  Fixture f;
  // The first copy is reported 5 s in, during the 10-second wait after the first request.
  f.user.tans.push_back({.answer = ReportedApproval{}, .delay = 5s});
  f.user.tans.push_back({.never = true});
  f.bank.answers = {"pending", "pending", "done"};
  auto w = f.wait(app([](TanMethod& m) { m.nextStatusDelay = 10s; }));
  EXPECT_EQ(f.run(*w), "approved");
  // The second request was due at 12 s, but the report at 5 s brings it forward. The third follows
  // a full 10 s pause, at 15 s.
  EXPECT_EQ(f.bank.askedAt, (std::vector<milliseconds>{2s, 5s, 15s}));
  // The pause cut short is counted as 1 s although the clock ran for 3 s, so elapsed() gives 13 s
  // while the clock stands at 15 s.
  EXPECT_EQ(w->elapsed(), 2s + 1s + 10s);
  // Still pending after the report: shown again with the same text.
  ASSERT_EQ(f.user.challenges.size(), 2u);
  EXPECT_EQ(f.user.challenges[1].attempt, 2);
  EXPECT_EQ(f.user.challenges[1].message, f.user.challenges[0].message);

  Fixture early;  // reported within the first second: the request waits for it
  early.user.tans.push_back({.answer = ReportedApproval{}, .delay = 2500ms});
  early.user.tans.push_back({.never = true});
  early.bank.answers = {"pending", "done"};
  auto w2 = early.wait(app([](TanMethod& m) { m.nextStatusDelay = 10s; }));
  EXPECT_EQ(early.run(*w2), "approved");
  // The report comes at 2.5 s, only half a second after the first request, so the second one is
  // held back until 3 s.
  EXPECT_EQ(early.bank.askedAt, (std::vector<milliseconds>{2s, 3s}));
}

TEST(FintsAppApprovalWait, WithoutManualConfirmationOnlyANewInstructionReshows) {
  Fixture f;
  f.user.tans.push_back({.answer = EnteredTan{"123456"}, .delay = 1s});  // ignored
  f.user.tans.push_back({.never = true});
  f.bank.answers = {"pending", "pending:Neue Anweisung", "pending:Neue Anweisung", "done"};
  auto w = f.wait(app([](TanMethod& m) { m.manualConfirmation = false; }));
  EXPECT_EQ(f.run(*w), "approved");
  // The TAN typed at 1 s neither ends the wait nor moves a request. The new instruction at 4 s
  // shows the challenge again, and the same text at 6 s does not, which leaves two challenges in
  // all.
  EXPECT_EQ(f.bank.askedAt, (std::vector<milliseconds>{2s, 4s, 6s, 8s}));
  ASSERT_EQ(f.user.challenges.size(), 2u);
  EXPECT_EQ(f.user.challenges[1].attempt, 2);
  EXPECT_EQ(f.user.challenges[1].plainMessage(), "Neue Anweisung");
}

TEST(FintsAppApprovalWait, AfterReportsNothingIsSentBeforeTheUserReports) {
  Fixture f;
  f.user.tans.push_back({.answer = ReportedApproval{}, .delay = 4s});
  f.user.tans.push_back({.answer = ReportedApproval{}});  // at once: the second still waits 1 s
  f.bank.answers = {"pending", "done"};
  auto w = f.wait(app([](TanMethod& m) { m.automatedStatusRequests = false; }));
  EXPECT_FALSE(w->pollsWhileShown());
  EXPECT_EQ(f.run(*w), "approved");
  EXPECT_EQ(f.bank.askedAt, (std::vector<milliseconds>{4s, 5s}));
  EXPECT_EQ(f.user.challenges.back().attempt, 2);
  // This kind of wait has nothing to close from outside, since the user's own answer ends the
  // prompt, so the challenge carries no gate.
  EXPECT_FALSE(f.user.challenges.back().resolved);

  Fixture asked;  // 3957 asks for the report even where the method polls on its own
  asked.user.tans.push_back({.answer = ReportedApproval{}});
  asked.bank.answers = {"done"};
  EXPECT_FALSE(asked.wait(app(), true)->pollsWhileShown());
}

TEST(FintsAppApprovalWait, TheWaysAWaitFails) {
  struct Case {
    const char* name;
    ScriptedTan user;
    std::function<void(TanMethod&)> method;
    std::vector<std::string> answers;
    std::string outcome;
    int requests;
  };
  // The first request goes out at 2 s. An answer at 1 s therefore ends the wait with no request,
  // and one at 3 s after a single request.
  const Case cases[] = {
      {"cancel in the first pause",
       {.answer = CancelledTan{}, .delay = 1s},
       {},
       {"pending"},
       "FinTsTanCancelledException: TAN-Eingabe abgebrochen",
       0},
      {"blank TAN",
       {.answer = EnteredTan{"  "}, .delay = 3s},
       {},
       {"pending"},
       "FinTsTanCancelledException: TAN-Eingabe abgebrochen",
       1},
      {"typed TAN",
       {.answer = EnteredTan{"48291573"}, .delay = 3s},
       {},
       {"pending"},
       "Invalid argument (tanCallback): Answered an approval in the banking app with a TAN",
       1},
      {"callback fails",
       {.delay = 1s, .fails = "prompt broke"},
       {},
       {"pending"},
       "prompt broke",
       0},
      {"bank refuses",
       {.never = true},
       {},
       {"pending", "refused"},
       "FinTsBankException: 9955: Auftrag abgelehnt",
       2},
      {"typed TAN after reports",
       {.answer = EnteredTan{"48291573"}},
       [](TanMethod& m) { m.automatedStatusRequests = false; },
       {"pending"},
       "Invalid argument (tanCallback): Answered an approval in the banking app with a TAN",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.user.tans.push_back(c.user);
    f.bank.answers = c.answers;
    auto w = f.wait(app(c.method));
    EXPECT_EQ(f.run(*w), c.outcome);
    EXPECT_EQ(w->statusRequests(), c.requests);
    // Where the prompt stays up during polling, a failure must open its gate too, or the user
    // would keep looking at a dead prompt.
    if (w->pollsWhileShown()) {
      EXPECT_TRUE(f.user.challenges.back().resolved->isOpen());
    }
  }
}

TEST(FintsAppApprovalWait, ClosingTheClientEndsTheWaitAtOnce) {
  Fixture f;
  f.user.tans.push_back({.never = true});
  f.bank.answers = {"pending"};
  // The timer opens this gate at 3 s, and the gate then closes the prompts. That falls between the
  // request at 2 s and the one due at 4 s, so the count stays at 1.
  auto closer = std::make_shared<Gate>();
  closer->whenOpen([&] { f.prompts.close(); });
  auto stop = f.clock.timers()(3s, closer);
  auto w = f.wait(app());
  EXPECT_EQ(f.run(*w), "The FinTS client is closed");
  EXPECT_EQ(f.clock.now(), 3s);
  EXPECT_EQ(w->statusRequests(), 1);
  EXPECT_TRUE(f.user.challenges.back().resolved->isOpen());
}

}  // namespace
}  // namespace korvane::fints
