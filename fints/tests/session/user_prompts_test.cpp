/*
 * Checks how UserPrompts puts questions to the application's callbacks: choosing a TAN method or
 * medium, asking for a TAN, pausing, and passing on bank messages. Each test builds a UserPrompts,
 * mostly over a ScriptedPrompts that plays the user and records what it was asked. Coroutines run
 * to their end through testing::await or, where time matters, through a VirtualTimers clock whose
 * reading the test then compares. Errors are compared by their exact text, so rewording one in the
 * code under test breaks these tests.
 */
#include "fints/src/session/user_prompts.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "fints/tests/support/qt_loop.h"
#include "fints/tests/support/scripted_prompts.h"

namespace korvane::fints {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedPrompts;
using testing::ScriptedTan;
using testing::VirtualTimers;

TanMethod method(std::string code, std::string name) {
  return {.securityFunction = std::move(code), .name = std::move(name)};
}

// Gives the error's text, or "no error" when f returns normally, so a missing throw shows up as a
// plain string mismatch. Only std::exception is caught here; anything else goes on to GoogleTest.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(FintsUserPrompts, ChoosesAMethodOnlyAmongThoseOffered) {
  const std::vector<TanMethod> two{method("942", "mobileTAN"), method("944", "SecureGo")};
  struct Case {
    std::vector<TanMethod> offered;
    std::optional<std::string> pick;
    std::string expected;  // code, or the error
    std::size_t asked;
  };
  const Case cases[] = {
      {{method("942", "mobileTAN")}, "944", "942", 0},  // one method: nobody asked
      {two, std::nullopt, "942", 1},                    // no pick: the first
      {two, "944", "944", 1},
      {two, "900",
       "Invalid argument (tanMethodSelector): Returned a TAN method the bank did not offer", 1},
  };
  for (const auto& c : cases) {
    ScriptedPrompts script;
    script.methodChoice = c.pick;
    UserPrompts prompts(script.callbacks());
    // Holds either the chosen code or the error text, so one expected column serves both outcomes.
    std::string got;
    try {
      got = testing::await(prompts.chooseMethod(c.offered)).securityFunction;
    } catch (const std::exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.expected);
    // The count shows whether the selector ran at all: in the first case the scripted "944" is
    // never consulted, because a single method needs no choice.
    EXPECT_EQ(script.methodLists.size(), c.asked);
  }
}

// The selector may return an object of its own making. It serves only to find the listed entry,
// and the caller gets that entry with the bank's data.
TEST(FintsUserPrompts, ASelectorsCopyIsReplacedByTheListedObject) {
  PromptCallbacks callbacks;
  callbacks.tanMethodSelector =
      [](std::vector<TanMethod>) -> QCoro::Task<std::optional<TanMethod>> {
    co_return method("944", "renamed by the caller");
  };
  callbacks.tanMediumSelector =
      [](std::vector<TanMedium>) -> QCoro::Task<std::optional<TanMedium>> {
    // Differs from the listed "Handy" in its class and has no phone number, yet still matches: a
    // medium is found by its name.
    co_return TanMedium{.mediumClass = "X", .name = "Handy"};
  };
  UserPrompts prompts(callbacks);
  EXPECT_EQ(
      testing::await(prompts.chooseMethod({method("942", "a"), method("944", "SecureGo")})).name,
      "SecureGo");
  const std::vector<TanMedium> media{{.mediumClass = "M", .name = "Tablet"},
                                     {.mediumClass = "M", .name = "Handy", .maskedPhone = "*12"}};
  EXPECT_EQ(testing::await(prompts.chooseMedium(media)).maskedPhone, "*12");
  // The selector still answers "Handy", but this list holds only "Tablet" and "Uhr", so nothing
  // matches.
  EXPECT_EQ(errorOf([&] {
              testing::await(prompts.chooseMedium({media[0], {.mediumClass = "M", .name = "Uhr"}}));
            }),
            "Invalid argument (tanMediumSelector): Returned a TAN medium the bank did not list");
}

TEST(FintsUserPrompts, CloseFailsTheOpenPromptAtOnceAndLaterAnswersAreIgnored) {
  VirtualTimers clock;
  ScriptedPrompts script(clock.timers());
  // With never set the scripted answer is held back until release(), which keeps the prompt open
  // for close() to end.
  script.tans.push_back({.answer = EnteredTan{"48291573"}, .never = true});
  UserPrompts prompts(script.callbacks());
  auto challenge = TanChallenge::create(std::nullopt, false, "TAN eingeben", method("942", "m"));

  std::optional<std::string> outcome;
  auto asking = [&]() -> QCoro::Task<void> {
    try {
      co_await prompts.askTan(challenge);
      outcome = "answered";
    } catch (const StateError& e) {
      outcome = e.what();
    }
  }();
  VirtualTimers::drain();
  EXPECT_EQ(prompts.openPromptCount(), 1u);
  prompts.close();
  VirtualTimers::drain();
  EXPECT_EQ(outcome, "The FinTS client is closed");
  EXPECT_EQ(prompts.openPromptCount(), 0u);
  script.release();  // the user's answer comes after all
  VirtualTimers::drain();
  // The released TAN must neither replace the recorded error nor finish the prompt a second time.
  EXPECT_EQ(outcome, "The FinTS client is closed");

  // Closed for good: no callback is asked any more.
  EXPECT_EQ(errorOf([&] { testing::await(prompts.askTan(challenge)); }),
            "The FinTS client is closed");
  // A pause asks no callback, yet it is refused as well: close() covers waits and questions alike.
  EXPECT_EQ(errorOf([&] { testing::await(prompts.pause(1s)); }), "The FinTS client is closed");
  EXPECT_EQ(script.challenges.size(), 1u);
}

TEST(FintsUserPrompts, AResolvedPromptIsNoLongerAbortedByClose) {
  VirtualTimers clock;
  ScriptedPrompts script(clock.timers());
  // The approval would come after 5 s, but the gate is opened long before that, so this answer is
  // never the one returned.
  script.tans.push_back({.answer = ReportedApproval{}, .delay = 5s});
  UserPrompts prompts(script.callbacks());
  auto resolved = std::make_shared<Gate>();
  auto challenge =
      TanChallenge::create(std::nullopt, true, "In der App freigeben", method("946", "App"))
          .withResolved(resolved);
  auto answer = prompts.askTan(challenge);
  resolved->open();
  VirtualTimers::drain();
  // The opened gate takes the prompt off the open list although its callback is still running, so
  // the close() below finds nothing to abort.
  EXPECT_EQ(prompts.openPromptCount(), 0u);
  prompts.close();
  // The callback's own answer ends the prompt (the script answers a resolved one with a cancel).
  EXPECT_TRUE(std::holds_alternative<CancelledTan>(clock.run(std::move(answer))));
  // Shows that the callback ended through the gate and not by its 5 s delay.
  EXPECT_EQ(script.endings, std::vector<std::string>{"resolved"});
}

TEST(FintsUserPrompts, APauseEndsEarlyOnItsInterruptAndStopsItsTimer) {
  VirtualTimers clock;
  UserPrompts prompts({}, clock.timers());
  auto interrupt = std::make_shared<Gate>();
  auto interrupter = std::make_shared<Gate>();
  // Two gates in a row: the timer opens the first at 500 ms, and that one opens the interrupt the
  // pause is watching.
  interrupter->whenOpen([interrupt] { interrupt->open(); });
  auto stopInterrupter = clock.timers()(500ms, interrupter);
  clock.run(prompts.pause(2s, interrupt));
  EXPECT_EQ(clock.now(), 500ms);
  EXPECT_EQ(clock.waiting(), 0u);  // the 2-second timer is gone
  EXPECT_EQ(prompts.openPromptCount(), 0u);

  clock.run(prompts.pause(2s));
  // The clock runs on from the first pause: 500 ms + 2 s = 2500 ms. Without an interrupt the pause
  // lasts its full time.
  EXPECT_EQ(clock.now(), 2500ms);
}

TEST(FintsUserPrompts, ClosingCutsAPauseShortWithTheClosedError) {
  VirtualTimers clock;
  UserPrompts prompts({}, clock.timers());
  auto closer = std::make_shared<Gate>();
  closer->whenOpen([&] { prompts.close(); });
  auto stop = clock.timers()(1s, closer);
  // The pause is due at 60 s, but close() runs at 1 s; the clock check below proves it did not
  // wait any longer.
  EXPECT_EQ(errorOf([&] { clock.run(prompts.pause(60s)); }), "The FinTS client is closed");
  EXPECT_EQ(clock.now(), 1s);
}

TEST(FintsUserPrompts, ABankMessageCallbackErrorReplacesTheCallsResultAfterItsWork) {
  ScriptedPrompts script;
  script.bankMessageFails = "screen gone";
  UserPrompts prompts(script.callbacks());
  bool workDone = false;
  auto call = [&]() -> QCoro::Task<int> {
    // A failing callback does not throw here. The error is kept until the call has finished, so
    // the second message and workDone are still reached.
    prompts.showBankMessage({.subject = "Hinweis", .text = "Wartung am Sonntag"});
    prompts.showBankMessage({.subject = "Zweiter", .text = "zweiter Fehler, nicht gemeldet"});
    workDone = true;
    co_return 1;
  };
  EXPECT_EQ(errorOf([&] { testing::await(prompts.reportingCallbackErrors<int>(call)); }),
            "screen gone");
  EXPECT_TRUE(workDone);
  EXPECT_EQ(script.bankMessages.size(), 2u);

  // The next call starts clean; an error of the call itself passes unchanged.
  script.bankMessageFails.reset();
  // The same call now returns its own result, so the stored error was cleared when it was
  // reported.
  EXPECT_EQ(testing::await(prompts.reportingCallbackErrors<int>(call)), 1);
  EXPECT_EQ(errorOf([&] {
              testing::await(prompts.reportingCallbackErrors<int>([&]() -> QCoro::Task<int> {
                prompts.showBankMessage({});
                throw FinTsProtocolException("bad answer");
                // Never reached, but it makes the lambda a coroutine, so the throw ends up in the
                // task instead of leaving the call directly.
                co_return 0;
              }));
            }),
            "FinTsProtocolException: bad answer");

  prompts.close();
  prompts.showBankMessage({.subject = "nach dem Schließen"});
  // Two messages from each run of call and one from the throwing lambda make 5; the one sent after
  // close() would be the sixth.
  EXPECT_EQ(script.bankMessages.size(), 5u);  // dropped after close
  prompts.showWarning({.code = "3905"});      // no effect whatever the feedback
}

TEST(FintsUserPrompts, ACallbackThatThrowsAtOnceFailsThePrompt) {
  PromptCallbacks callbacks;
  // This lambda has no co_return or co_await, so it is an ordinary function and throws before any
  // task exists.
  callbacks.tanCallback = [](TanChallenge) -> QCoro::Task<TanAnswer> {
    throw std::runtime_error("no window");
  };
  UserPrompts prompts(callbacks);
  auto challenge = TanChallenge::create(std::nullopt, false, "TAN", method("942", "m"));
  EXPECT_EQ(errorOf([&] { testing::await(prompts.askTan(challenge)); }), "no window");
  // The prompt must be taken off the open list on this path too, although there was never a task
  // to wait for.
  EXPECT_EQ(prompts.openPromptCount(), 0u);
}

}  // namespace
}  // namespace korvane::fints
