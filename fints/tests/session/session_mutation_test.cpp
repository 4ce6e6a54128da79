// Random damage to what comes from outside, within a bounded time and from
// a fixed seed (tools/fuzz-fints-session.sh runs it longer): mutated bank
// answers served to whole dialogs, mutated saved session texts, random
// challenge texts.

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "fints/src/core/errors.h"
#include "fints/src/session/login_guard.h"
#include "fints/src/session/response_handling.h"
#include "fints/src/session/session_state.h"
#include "fints/src/session/user_prompts.h"
#include "fints/src/tan/flicker_code.h"
#include "fints/src/v3/client.h"
#include "fints/src/v3/dialog.h"
#include "fints/src/v3/protocol.h"
#include "fints/src/v3/segments.h"
#include "fints/tests/support/mutation.h"
#include "fints/tests/support/scenario_bank.h"
#include "fints/tests/support/scripted_prompts.h"

namespace korvane::fints {
namespace {

using testing::ScenarioBank;
using testing::ScenarioRequest;
using testing::ScriptedPrompts;
using testing::VirtualTimers;
using Clock = std::chrono::steady_clock;

// Asked only between rounds, so a round that has begun runs to its end and a test may take
// somewhat longer than its budget.
bool withinBudget(Clock::time_point start, double seconds) {
  return std::chrono::duration<double>(Clock::now() - start).count() < seconds;
}

FinTsConfig config(const ScenarioBank& bank) {
  return FinTsConfig(
      {.url = bank.url(), .bankCode = "12030000", .userId = "kunde1", .productId = "KORVANETEST"});
}

// One client's session objects; each dialog runs login, a guarded order and
// three statement pages, then ends.
struct Session {
  // The handler is built from the protocol, its guard, the state and the prompts, so all of these
  // must exist before it and live as long as it does.
  explicit Session(ScenarioBank& bank) : bank(bank) {
    ProtocolEnvironment env;
    env.transport.tls = bank.clientTls();
    env.transport.timeout = std::chrono::seconds(30);
    protocol = std::make_unique<FinTs3Protocol>(config(bank), testing::kScenarioPin, env);
    handler = std::make_unique<ResponseHandler>(*protocol, state, prompts, protocol->guard(),
                                                [] { return true; });
  }

  // Walks one dialog in the order a client would: bank parameters, login, SEPA account list, then
  // statement pages. Every answer passes through the handler, which may have to settle a TAN
  // before the answer is complete. Any exception leaves the coroutine at once, so dialog->end() is
  // reached only after a run without errors.
  QCoro::Task<std::size_t> dialogRun() {
    // The TAN methods are read from the bank parameters just below, so these are fetched first
    // unless an earlier run on this session already left them.
    if (!protocol->bpdRef()) co_await protocol->fetchBankParametersAnonymously();
    TanMethod method = TanMethod::oneStep();
    // If the bank parameters do not list 942, the one-step method stays in use.
    for (const auto& m : protocol->bpd().tanMethods())
      if (m.securityFunction == "942") method = m;
    auto dialog = protocol->newDialog(method);
    co_await handler->startDialog(*dialog, [&] { return dialog->start(); });
    IncomingMessage3 sepa = co_await dialog->send(Segments::sepaAccounts(3, std::nullopt));
    co_await handler->complete(*dialog, std::move(sepa));
    // Damaged or missing user parameters may leave no account; an empty one then stands in, so
    // that the run goes on instead of calling front() on an empty list.
    const Account account = protocol->upd() && !protocol->upd()->accounts().empty()
                                ? protocol->upd()->accounts().front()
                                : Account{};
    auto query = protocol->transactions(account, Date{2026, 3, 1},
                                        LocalDateTime(Date{2026, 3, 31}, 12, 0, 0, 0, true));
    std::vector<IncomingMessage3> pages;
    std::optional<std::string> continuation;
    do {
      IncomingMessage3 page = co_await dialog->send(query.segmentFor(continuation));
      pages.push_back(co_await handler->complete(*dialog, std::move(page)));
      // The continuation is taken from the completed page, not from the first answer, since that
      // one may only have asked for a TAN.
      const auto next = continuations(pages.back().feedback());
      continuation = next.empty() ? std::nullopt : std::optional<std::string>(next[0]);
    } while (continuation && pages.size() < 10);
    // The pages are read together, as one statement, after the last of them has arrived. The limit
    // of ten in the loop ends it even if an answer keeps naming a continuation.
    const std::size_t count = query.read(pages).size();
    co_await dialog->end();
    co_return count;
  }

  ScenarioBank& bank;
  // The order of the members matters: the prompts take their timers from the clock and their
  // callbacks from user, and the handler uses state, prompts and protocol. Destruction runs the
  // other way round, so the handler goes first.
  VirtualTimers clock;
  ScriptedPrompts user{clock.timers()};
  UserPrompts prompts{user.callbacks(), clock.timers()};
  SessionState state;
  std::unique_ptr<FinTs3Protocol> protocol;
  std::unique_ptr<ResponseHandler> handler;
};

// The outcome of a dialog: its result or a FinTS error, nothing else.
std::string outcome(Session& s, std::size_t* count = nullptr) {
  try {
    // The virtual clock drives the coroutine to its end. The count is written only on success, so
    // after an error the caller still has its own starting value.
    const std::size_t n = s.clock.run(s.dialogRun());
    if (count) *count = n;
    return "ok";
  } catch (const FinTsException& e) {
    return "fints";
  } catch (const std::exception& e) {
    // An exception of any other type is turned into text instead of being passed on, so the
    // calling test can report it with its own context.
    return std::string("unexpected: ") + e.what();
  }
}

// A client's call: its result or a FinTS error, nothing else.
template <typename T>
std::string callOutcome(VirtualTimers& clock, QCoro::Task<T> call, std::size_t* count = nullptr) {
  try {
    const auto result = clock.run(std::move(call));
    if (count) *count = result.size();
    return "ok";
  } catch (const FinTsException&) {
    return "fints";
  } catch (const std::exception& e) {
    return std::string("unexpected: ") + e.what();
  }
}

// Clients come and go while one bank serves all rounds. In each round at most one answer is
// damaged, then the same client is asked again with the damage switched off, which shows whether
// the damage left anything behind in it.
TEST(FintsSessionMutationLoopback, MutatedAnswersEndInAResultOrAFinTsErrorAndTheNextCallWorks) {
  const auto budget = testing::MutationBudget::from(20261231, 6);
  std::mt19937 rng(budget.seed);
  ScenarioBank bank;
  bank.tanFor = {"HKKAZ"};
  bank.bookings = 30;
  bank.pages = 3;
  std::map<std::string, int> seen;
  const auto start = Clock::now();
  int runs = 0;
  // At least three rounds run even when the time is already used up, for instance on a slow
  // machine.
  while (withinBudget(start, budget.seconds) || runs < 3) {
    ++runs;
    VirtualTimers clock;
    ScriptedPrompts user(clock.timers());
    user.methodChoice = "942";
    // One TAN is used up per prompt, so several are queued for the calls of this round, including
    // the repeated one.
    for (int i = 0; i < 8; ++i) user.tans.push_back({.answer = EnteredTan{testing::kScenarioTan}});
    const PromptCallbacks c = user.callbacks();
    ProtocolEnvironment env;
    env.transport.tls = bank.clientTls();
    env.transport.timeout = std::chrono::seconds(30);
    FinTs3Client client(config(bank),
                        {.tanMethodSelector = c.tanMethodSelector,
                         .tanMediumSelector = c.tanMediumSelector,
                         .tanCallback = c.tanCallback,
                         .bankMessageCallback = c.bankMessageCallback},
                        testing::kScenarioPin, env, clock.timers());
    // The bank's list of requests grows over all rounds, so the target is counted from its present
    // length. With 20 requests received and a draw of 3, the request at index 23 is hit, the
    // fourth from now. If the calls make fewer requests than that, nothing is damaged.
    const std::size_t victim =
        bank.received().size() + std::uniform_int_distribution<std::size_t>(0, 11)(rng);
    bank.tamper = [&](const ScenarioRequest&, testing::HttpAnswer& a) {
      // The body is decoded first and encoded again afterwards, so the damage hits the FinTS
      // message and not merely its transport encoding.
      if (bank.received().size() - 1 == victim)
        a.body = encodeTransport(testing::mutate(decodeTransport(a.body), rng));
    };
    const Account account{.accountNumber = "1234567",
                          .bankCode = "12030000",
                          .countryCode = "280",
                          .iban = "DE02120300000001234567",
                          .bic = "BYLADEM1001"};
    const LocalDateTime from(Date{2026, 3, 1});
    // Both calls run, in this order, before the loop body sees the first outcome, so the
    // transactions are asked for even when the account list failed.
    for (const std::string& outcome : {callOutcome(clock, client.getAccounts()),
                                       callOutcome(clock, client.getTransactions(account, from))}) {
      ASSERT_FALSE(outcome.starts_with("unexpected")) << "run " << runs << ": " << outcome;
      ++seen[outcome];
    }
    // The chosen request may not have come yet and would otherwise be damaged during the next
    // call. The function also refers to locals of this round, which end with it.
    bank.tamper = nullptr;

    // The same client again: it works, unless its guard now holds a refusal.
    std::size_t count = 0;
    const std::string next = callOutcome(clock, client.getTransactions(account, from), &count);
    // A damaged answer can read like a refused login. The guard then holds back further logins,
    // and the call has to end in a FinTS error instead of a result.
    if (client.protocol().guard().hasRefusal()) {
      EXPECT_EQ(next, "fints") << "run " << runs;
    } else {
      EXPECT_EQ(next, "ok") << "run " << runs;
      if (next == "ok") {
        // All 30 bookings of the bank, spread over its three pages, must be there.
        EXPECT_EQ(count, 30u);
      }
    }
    clock.run(client.close());
  }
  // If no round ended in an error, the damage would hardly have reached the client and the test
  // would prove little.
  EXPECT_GT(seen["fints"], 0);
  RecordProperty("runs", runs);
}

// What a damage did to the saved text's form: "another owner" where the
// owner still reads as a list naming another user or bank code.
std::string damageOf(const std::string& damaged, const std::string& original) {
  // Parsing without exceptions gives a discarded value for broken text, which is checked next.
  const Json j = Json::parse(damaged, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return "unreadable text";
  const Json mine = Json::parse(original)["owner"];
  if (const auto owner = j.find("owner"); owner != j.end() && owner->is_array()) {
    if (owner->size() != mine.size()) return "another owner";
    // Entry 0 is the host and is left out, because another host still means the same user. An
    // entry that is no longer a string counts as plain damage: 12030000 turned into 1203000 is
    // another owner, but turned into null it is not.
    for (std::size_t i = 1; i < mine.size(); ++i)
      if ((*owner)[i].is_string() && (*owner)[i] != mine[i]) return "another owner";
  }
  return "damaged";
}

// Starts from a saved text that holds a refusal, damages it at random and restores it into a fresh
// protocol. The refusal may vanish only where the text now names another owner.
TEST(FintsSessionMutationLoopback, MutatedSavedTextsRestoreWithoutError) {
  const auto budget = testing::MutationBudget::from(7, 3);
  std::mt19937 rng(budget.seed);
  ScenarioBank bank;
  // The session logs in with kScenarioPin, so a bank expecting a different PIN refuses it and the
  // guard records the refusal.
  bank.pin = "anders12";
  Session refused(bank);
  ASSERT_EQ(outcome(refused), "fints");
  ASSERT_TRUE(refused.protocol->guard().hasRefusal());
  const std::string text = saveSession(*refused.protocol, refused.state);
  for (const std::string& secret : {testing::kScenarioPin, testing::kScenarioTan})
    EXPECT_EQ(text.find(secret), std::string::npos);

  const auto start = Clock::now();
  int runs = 0;
  std::map<std::string, int> lifted;
  std::map<std::string, std::string> example;
  while (withinBudget(start, budget.seconds) || runs < 100) {
    ++runs;
    std::string damaged = text;
    // One to three damages per round, each applied to the result of the one before.
    for (int i = 0, n = 1 + runs % 3; i < n; ++i) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, damaged.size() - 1)(rng);
      switch (rng() % 4) {
        case 0:
          // The literal has 25 characters, so index 25 picks its terminating NUL and a NUL byte is
          // among the replacements.
          damaged[at] = "{}[]\",:0123456789aznull-."[rng() % 26];
          break;
        case 1:
          // erase stops at the end of the text, so a length beyond it does no harm.
          damaged.erase(at, 1 + rng() % 8);
          break;
        case 2:
          damaged.insert(at, rng() % 2 ? "null" : "\"x\"");
          break;
        default:
          damaged.resize(at);
      }
      // An empty text would make size() - 1 wrap round to a huge upper bound in the next draw of a
      // position.
      if (damaged.empty()) damaged = "{";
    }
    // A new protocol has no refusal of its own, so one found below comes from the restored text.
    FinTs3Protocol protocol(config(bank), testing::kScenarioPin);
    ASSERT_NO_THROW(restoreSession(damaged, protocol)) << damaged;
    if (!protocol.guard().hasRefusal()) {
      const std::string kind = damageOf(damaged, text);
      // Counts each kind and keeps the first text of it for the failure message.
      if (!lifted[kind]++) example[kind] = damaged;
    }
  }
  RecordProperty("runs", runs);
  // A text of another owner is another user's: nothing of it is restored.
  // Any other damage leaves the refusal standing.
  for (const auto& [kind, count] : lifted) {
    RecordProperty("lifted " + kind, count);
    if (kind != "another owner") {
      ADD_FAILURE() << "refusal lifted by " << kind << ": " << count << " of " << runs
                    << ", first: " << example[kind];
    }
  }
}

TEST(FintsSessionMutation, RandomChallengeTextsNeverThrow) {
  const auto budget = testing::MutationBudget::from(1414, 2);
  std::mt19937 rng(budget.seed);
  // The draw below uses % 26, the number of entries here; both have to change together.
  static const std::string pieces[] = {"CHLGUC",
                                       "CHLGTEXT",
                                       " ",
                                       "0",
                                       "1",
                                       "9",
                                       "A",
                                       "F",
                                       "<br>",
                                       "<p>",
                                       "</li>",
                                       "&amp;",
                                       "&#x41;",
                                       "&#0;",
                                       "&uuml",
                                       "\x89PNG\r\n\x1a\n",
                                       "\xC3\xA4",
                                       "\xFF",
                                       "0248A01",
                                       "2045",
                                       "@",
                                       "'",
                                       "?",
                                       "0027",
                                       std::string(1, '\0'),
                                       testing::kScenarioFlicker};
  // A structured challenge, so the markup and entities among the pieces matter when the message is
  // turned into plain text.
  TanMethod structured{.securityFunction = "942", .name = "m", .structuredChallenge = true};
  const auto start = Clock::now();
  int runs = 0;
  while (withinBudget(start, budget.seconds) || runs < 2000) {
    ++runs;
    std::string text;
    // Every third round damages a valid flicker code, which gets further into the parser than
    // loose pieces do. The others join 0 to 23 pieces, so the empty text occurs too.
    if (runs % 3 == 0) {
      text = testing::mutate(testing::kScenarioFlicker, rng);
    } else {
      for (int i = 0, n = static_cast<int>(rng() % 24); i < n; ++i) text += pieces[rng() % 26];
    }
    // The results are ignored: a text may be rejected by each parser, but none may throw.
    ASSERT_NO_THROW({
      FlickerCode::tryParse(text);
      TanImage::tryParse(text);
      challengeInstruction(text);
      TanChallenge::create(text, false, text, structured).plainMessage();
    }) << runs;
  }
  RecordProperty("runs", runs);
}

}  // namespace
}  // namespace korvane::fints
