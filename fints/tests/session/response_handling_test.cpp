/*
 * Runs the ResponseHandler against a scenario bank and scripted user answers, with timers on a
 * virtual clock. A test sets the bank's behaviour and the user's answers first, then calls login,
 * which opens a dialog through the handler, and order, which sends a segment and lets the handler
 * complete the response. What happened is read back from the messages the bank received, the
 * challenges the user was shown, the session state and the login guard. Expected failures are
 * compared as text.
 */
#include "fints/src/session/response_handling.h"

#include <gtest/gtest.h>

#include "fints/src/core/errors.h"
#include "fints/src/session/login_guard.h"
#include "fints/src/session/session_state.h"
#include "fints/src/session/user_prompts.h"
#include "fints/src/v3/dialog.h"
#include "fints/src/v3/protocol.h"
#include "fints/src/v3/segments.h"
#include "fints/tests/support/scenario_bank.h"
#include "fints/tests/support/scripted_prompts.h"

namespace korvane::fints {
namespace {

using testing::ChallengeKind;
using testing::kScenarioTan;
using testing::ScenarioBank;
using testing::ScenarioRequest;
using testing::ScriptedPrompts;
using testing::VirtualTimers;

// One client's worth of session objects around the scenario bank.
struct Handling {
  // The order of the members matters: they are built from top to bottom and destroyed in reverse.
  // The user needs the clock, the prompts need both, and the handler and the dialog are built on
  // the protocol, so they go before it.
  ScenarioBank bank;
  VirtualTimers clock;
  ScriptedPrompts user{clock.timers()};
  UserPrompts prompts{user.callbacks(), clock.timers()};
  std::unique_ptr<FinTs3Protocol> protocol;
  SessionState state;
  // Read through a lambda when the handler asks, so a test can still change it after open.
  bool suspendable = true;
  std::unique_ptr<ResponseHandler> handler;
  std::unique_ptr<FinTs3Dialog> dialog;
  int stepsMade = 0;
  std::size_t firstOwn = 0;  // the messages before were the anonymous parameter fetch

  // Every challenge the dialog showed goes to the challenges file.
  ~Handling() { user.writeChallenges(); }

  // Messages with that segment since the parameter fetch.
  int sent(const std::string& type) const {
    // Counts messages, not segments: a message holding the type twice adds 1.
    int n = 0;
    for (std::size_t i = firstOwn; i < bank.received().size(); ++i)
      n += bank.received()[i].message.find(type) != nullptr;
    return n;
  }

  // Builds the protocol and the handler, then fetches the bank parameters, which method()
  // searches. firstOwn is taken after that fetch, so sent() leaves its messages out. The lambda
  // given to the handler captures this, so the object must stay where it is.
  FinTs3Protocol& open() {
    ProtocolEnvironment env;
    env.transport.tls = bank.clientTls();
    env.transport.timeout = std::chrono::seconds(30);
    protocol = std::make_unique<FinTs3Protocol>(FinTsConfig({.url = bank.url(),
                                                             .bankCode = "12030000",
                                                             .userId = "kunde1",
                                                             .productId = "KORVANETEST"}),
                                                testing::kScenarioPin, env);
    handler = std::make_unique<ResponseHandler>(*protocol, state, prompts, protocol->guard(),
                                                [this] { return suspendable; });
    clock.run(protocol->fetchBankParametersAnonymously());
    firstOwn = bank.received().size();
    return *protocol;
  }

  // Needs open() first, since the methods come from the fetched parameters.
  TanMethod method(const std::string& code) const {
    for (const auto& m : protocol->bpd().tanMethods())
      if (m.securityFunction == code) return m;
    throw std::logic_error("no method " + code);
  }

  // The handler calls the factory when a demand comes up, so stepsMade tells how often a step was
  // asked for.
  ResponseHandler::StepFactory steps() {
    return [this](const IncomingMessage3&) -> std::optional<SuspendedStep> {
      ++stepsMade;
      return LoginStep{};
    };
  }

  // A dialog opened through the handler.
  IncomingMessage3 login(const std::string& code = "942") {
    // Opens the protocol if the test has not done so. A test calls open itself when it needs the
    // protocol or the bank's rules in place before the login.
    if (!protocol) open();
    dialog = protocol->newDialog(method(code));
    return clock.run(handler->startDialog(
        *dialog, [this] { return dialog->start(); }, steps()));
  }

  // Needs a login first. No step factory is passed to complete, so a TAN demanded here cannot be
  // suspended.
  IncomingMessage3 order(SegmentSpec segment) {
    IncomingMessage3 response = clock.run(dialog->send(std::move(segment)));
    return clock.run(handler->complete(*dialog, std::move(response)));
  }

  // Returns the text of the exception. A call that succeeds gives "no error", which then fails the
  // comparison and shows what was missing.
  template <typename F>
  std::string failure(F f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
};

SegmentSpec sepaOrder() { return Segments::sepaAccounts(3, std::nullopt); }

TEST(FintsResponseHandlingLoopback, AllowedMethodsAreKeptAcrossResponsesWithout3920) {
  Handling h;
  const IncomingMessage3 opened = h.login();
  EXPECT_EQ(h.state.allowedMethods, (std::vector<std::string>{"942", "946"}));
  EXPECT_NE(h.protocol->upd(), nullptr);  // a login's parameter data are kept
  EXPECT_NE(h.order(sepaOrder()).find("HISPA"), nullptr);
  // The answer to the order names no methods, and the list from the login must survive it.
  EXPECT_EQ(h.state.allowedMethods, (std::vector<std::string>{"942", "946"}));
  EXPECT_TRUE(h.user.challenges.empty());
  EXPECT_EQ(h.stepsMade, 0);  // no demand, no step
}

TEST(FintsResponseHandlingLoopback, ChangedLoginDataEndTheDialogAndStandAsRefusal) {
  const std::string kChanged =
      "FinTsLoginDataChangedException: The bank has changed the login data";
  for (const bool withError : {false, true}) {
    SCOPED_TRACE(withError ? "with an error" : "without error");
    Handling h;
    h.open();
    // Replaces the bank's answer to the login message, the one that carries HKIDN. Set after open,
    // so the anonymous fetch has already passed. The umlaut is written as its ISO 8859-1 byte.
    h.bank.rule("3072", ScenarioBank::at("HKIDN"), [&](const ScenarioRequest& r) {
      return h.bank.reply(
          r, withError ? ScenarioBank::feedback("9050::Teilweise fehlerhaft",
                                                "9010::Abgelehnt+3072::Zugangsdaten ge\xE4ndert")
                       : ScenarioBank::feedback("0010::Nachricht entgegengenommen",
                                                "3072::Zugangsdaten ge\xE4ndert"));
    });
    EXPECT_EQ(h.failure([&] { h.login(); }), kChanged);
    EXPECT_EQ(h.sent("HKEND"), withError ? 0 : 1);  // a refused login is only discarded
    EXPECT_TRUE(h.dialog->hasEnded());
    EXPECT_EQ(h.failure([&] { h.protocol->guard().check(); }), kChanged);
  }
}

TEST(FintsResponseHandlingLoopback, AnOrdersTanIsAskedAndSentTrimmed) {
  Handling h;
  h.bank.tanFor = {"HKSPA"};
  h.bank.challenge = ChallengeKind::combinedText;
  // The blanks and the tab around the digits must be gone when the TAN is sent; the last check
  // looks at the message the bank got.
  h.user.tans.push_back({.answer = EnteredTan{"  48291573\t"}});
  h.login();
  const IncomingMessage3 answer = h.order(sepaOrder());
  EXPECT_NE(answer.find("HISPA"), nullptr);
  EXPECT_NE(answer.find("HITAN"), nullptr);  // the demand and its answer combined
  ASSERT_EQ(h.user.challenges.size(), 1u);
  const TanChallenge& shown = h.user.challenges[0];
  EXPECT_EQ(shown.plainMessage(), "Bitte TAN eingeben");
  EXPECT_TRUE(shown.flickerCode.has_value());
  EXPECT_FALSE(shown.suspendable);  // an order without step factory
  // The signature's third element holds the PIN and then the TAN, so index 1 is the TAN.
  EXPECT_EQ(h.bank.received().back().message.find("HNSHA")->texts(3).at(1), kScenarioTan);
}

TEST(FintsResponseHandlingLoopback, ChallengesOfEveryFormReachThePrompts) {
  struct Case {
    const char* name;
    ChallengeKind kind;
    bool flicker, image;
  };
  const Case cases[] = {{"text", ChallengeKind::text, false, false},
                        {"flicker", ChallengeKind::flicker, true, false},
                        {"image", ChallengeKind::image, false, true},
                        {"combined text", ChallengeKind::combinedText, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Handling h;
    h.bank.tanFor = {"HKSPA"};
    h.bank.challenge = c.kind;
    h.user.tans.push_back({.answer = EnteredTan{kScenarioTan}});
    // The pure flicker form is asked for with method 912; the others use 942.
    h.login(c.kind == ChallengeKind::flicker ? "912" : "942");
    EXPECT_NE(h.order(sepaOrder()).find("HISPA"), nullptr);
    ASSERT_EQ(h.user.challenges.size(), 1u);
    const TanChallenge& shown = h.user.challenges[0];
    EXPECT_EQ(shown.flickerCode.has_value(), c.flicker);
    EXPECT_EQ(shown.image.has_value(), c.image);
    EXPECT_EQ(shown.plainMessage(), "Bitte TAN eingeben");
    if (c.flicker) {
      EXPECT_EQ(shown.flickerCode->payload(), "0D850120452019980412345678");
    }
    // Writes the challenges under the name of the case, before the destructor does its own
    // writing.
    h.user.writeChallenges(c.name);
  }
}

TEST(FintsResponseHandlingLoopback, RefusedTansAndAnswers) {
  struct Case {
    const char* name;
    std::string method;
    TanAnswer answer;
    bool demandAgain;
    std::string error;
    int dialogEnds;
  };
  // A TAN that breaks the method's rules is caught before sending: seven digits exceed the six
  // that 944 takes, and a letter is no digit for 942. The dialog is then ended with HKEND. A blank
  // entry is trimmed to nothing and counts as cancelled, and in the remaining cases no HKEND is
  // sent.
  const Case cases[] = {
      {"too long", "944", EnteredTan{"1234567"}, false,
       "FinTsTanException: The TAN method SMS-TAN takes TANs of at most 6 characters", 1},
      {"not digits", "942", EnteredTan{"4829157a"}, false,
       "FinTsTanException: The TAN method mobile TAN takes the digits 0 to 9 only", 1},
      {"blank", "942", EnteredTan{"   "}, false,
       "FinTsTanCancelledException: TAN-Eingabe abgebrochen", 0},
      {"cancelled", "942", CancelledTan{}, false,
       "FinTsTanCancelledException: TAN-Eingabe abgebrochen", 0},
      {"app report", "942", ReportedApproval{}, false,
       "Invalid argument (tanCallback): Answered a TAN challenge with an approval in the banking "
       "app",
       0},
      {"asked again", "942", EnteredTan{kScenarioTan}, true,
       "FinTsProtocolException: The bank asks for another approval in answer to the approval", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Handling h;
    h.bank.tanFor = {"HKSPA"};
    h.bank.demandAgainAfterTan = c.demandAgain;
    h.user.tans.push_back({.answer = c.answer});
    h.login(c.method);
    EXPECT_EQ(h.failure([&] { h.order(sepaOrder()); }), c.error);
    EXPECT_EQ(h.sent("HKEND"), c.dialogEnds);
    // Login and order account for two HKTAN messages. A third appears when the TAN really goes
    // out, which happens in the last case alone; the others fail on the client's side.
    EXPECT_EQ(h.sent("HKTAN") - 2, c.demandAgain ? 1 : 0);  // login and order carry one
  }
}

TEST(FintsResponseHandlingLoopback, AnOrderRefusedForWantOfTanIsNoted) {
  Handling h;
  h.bank.tanFor = {"HKSPA"};
  // The bank still demands a TAN for HKSPA while its parameters deny it, so the order is refused
  // with 9075.
  h.bank.declaredTan = std::set<std::string>{};  // the parameters say it needs none
  h.login();
  const std::string error = h.failure([&] { h.order(sepaOrder()); });
  EXPECT_EQ(error,
            "FinTsDialogAbortedException: 9050: Teilweise fehlerhaft; 9075: Starke "
            "Kundenauthentifizierung notwendig");
  ASSERT_TRUE(h.handler->lastWantOfTan().has_value());
  // The handler notes which transaction was refused, so that a caller can tell it from other
  // aborted orders.
  EXPECT_EQ(h.handler->lastWantOfTan()->transactionCode, "HKSPA");
  // A response without error leaves it.
  h.bank.tanFor.clear();
  h.order(sepaOrder());
  EXPECT_TRUE(h.handler->lastWantOfTan().has_value());
}

TEST(FintsResponseHandlingLoopback, AWrongPinIsARefusalAndTheDialogIsDiscarded) {
  Handling h;
  // Differs from the PIN the client was opened with, so the bank refuses the login.
  h.bank.pin = "anders12";
  EXPECT_EQ(h.failure([&] { h.login(); }),
            "FinTsPinException: 9050: Teilweise fehlerhaft; "
            "9800: Dialog abgebrochen; 9340: PIN falsch");
  EXPECT_TRUE(h.dialog->hasEnded());
  EXPECT_EQ(h.sent("HKEND"), 0);
  EXPECT_TRUE(h.protocol->guard().hasRefusal());
}

TEST(FintsResponseHandlingLoopback, ALoginApprovalIsSuspendableOnlyWithAStep) {
  for (const bool suspendable : {true, false}) {
    Handling h;
    h.suspendable = suspendable;
    h.bank.tanFor = {"HKIDN"};
    h.user.tans.push_back({.answer = EnteredTan{kScenarioTan}});
    h.login();
    // The step is made in both rounds; what changes with the flag is whether the challenge is
    // offered as suspendable.
    EXPECT_EQ(h.stepsMade, 1);
    ASSERT_EQ(h.user.challenges.size(), 1u);
    EXPECT_EQ(h.user.challenges[0].suspendable, suspendable);
  }

  // Two messages at the start: the second one's demand gets no step.
  Handling h;
  // The demand comes with the order, the second message, and not with the login.
  h.bank.tanFor = {"HKSPA"};
  h.user.tans.push_back({.answer = EnteredTan{kScenarioTan}});
  h.open();
  h.dialog = h.protocol->newDialog(h.method("942"));
  const auto responses = h.clock.run(h.handler->startDialogWith(
      *h.dialog, [&] { return h.dialog->start(); }, [&] { return h.dialog->send(sepaOrder()); },
      false, h.steps()));
  ASSERT_EQ(responses.size(), 2u);
  // The responses stand in the order of sending: the login's user parameters first, then the
  // accounts.
  EXPECT_NE(responses[0].find("HIUPD"), nullptr);
  EXPECT_NE(responses[1].find("HISPA"), nullptr);
  EXPECT_EQ(h.stepsMade, 0);
  EXPECT_FALSE(h.user.challenges.at(0).suspendable);
}

TEST(FintsResponseHandlingLoopback, AnAppApprovalIsPolledUntilGiven) {
  Handling h;
  h.bank.tanFor = {"HKSPA"};
  h.bank.challenge = ChallengeKind::decoupled;
  // Two status requests are answered as pending and the third brings the result, which gives the
  // three requests counted below.
  h.bank.pendingPolls = 2;
  h.bank.newInstruction = "Noch nicht freigegeben";
  // The user never answers either prompt, so the approval has to come from polling. Two entries
  // are needed because the changed instruction is shown as a second challenge.
  h.user.tans.push_back({.never = true});
  h.user.tans.push_back({.never = true});
  h.login("946");
  const IncomingMessage3 answer = h.order(sepaOrder());
  EXPECT_NE(answer.find("HISPA"), nullptr);
  ASSERT_EQ(h.user.challenges.size(), 2u);
  EXPECT_TRUE(h.user.challenges[0].decoupled);
  EXPECT_EQ(h.user.challenges[1].plainMessage(), "Noch nicht freigegeben");
  // Both prompts are closed by the client, not by an answer.
  EXPECT_EQ(h.user.endings, (std::vector<std::string>{"resolved", "resolved"}));
  EXPECT_EQ(h.sent("HKTAN"), 2 + 3);  // login, order, three status requests
  // The waits between requests add up to six seconds on the virtual clock, so the test does not
  // spend them.
  EXPECT_EQ(h.clock.now(), std::chrono::seconds(6));
  h.user.writeChallenges("app approval");
}

TEST(FintsResponseHandlingLoopback, ABankMessageReachesTheCallback) {
  Handling h;
  h.open();
  // The rule answers the order as usual and appends a HIKIM segment with a subject and a text.
  h.bank.rule("notice", ScenarioBank::at("HKSPA"), [&](const ScenarioRequest& r) {
    // A hex escape runs on as long as hex digits follow; here the h after FC ends it, so the
    // literal needs no split.
    return h.bank.reply(
        r, ScenarioBank::feedback("0010::Nachricht entgegengenommen", "0020::Ausgef\xFChrt") +
               "HIKIM:4:2+Wartung+Am Sonntag ist das Banking nicht erreichbar'");
  });
  h.login();
  h.order(sepaOrder());
  ASSERT_EQ(h.user.bankMessages.size(), 1u);
  EXPECT_EQ(h.user.bankMessages[0].subject, "Wartung");
}

}  // namespace
}  // namespace korvane::fints
