// Whole client calls over loopback HTTPS against the scenario bank: first
// use and a second client from the saved text, statements over many pages,
// TAN demands, refused logins, re-entrant calls and closing.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "core/tests/support/run_tool.h"
#include "fints/src/core/errors.h"
#include "fints/src/session/dialog_runner.h"
#include "fints/src/util/bank_dates.h"
#include "fints/src/v3/client.h"
#include "fints/tests/support/qt_loop.h"
#include "fints/tests/support/scenario_bank.h"
#include "fints/tests/support/scripted_prompts.h"
#include "fints/tests/support/segment_texts.h"

namespace korvane::fints {
namespace {

using testing::await;
using testing::kScenarioPin;
using testing::kScenarioTan;
using testing::ScenarioBank;
using testing::ScenarioRequest;
using testing::ScriptedPrompts;
using testing::ScriptedTan;

// The bank code, user and product are the same for every client in this file and only the URL
// comes from the bank, so a text saved by one client can be handed to the next one of the same
// test.
FinTsConfig config(const ScenarioBank& bank) {
  return FinTsConfig(
      {.url = bank.url(), .bankCode = "12030000", .userId = "kunde1", .productId = "KORVANETEST"});
}

// The surroundings of one client: a virtual clock, prompts that answer from a script, and the time
// limit. The clock is declared before the prompts because they are built from its timers. The bank
// is held by reference, and the client gets the callbacks and timers of this object, so the tests
// declare the bank first, then the Session, then the client, which is therefore destroyed first.
struct Session {
  ScenarioBank& bank;
  testing::VirtualTimers clock;
  ScriptedPrompts prompts{clock.timers()};
  // Read when client() builds the environment, so a test that wants another limit must set it
  // before that call.
  std::chrono::milliseconds timeout = std::chrono::seconds(30);

  explicit Session(ScenarioBank& b) : bank(b) {}
  // Every challenge the dialogs showed goes to the challenges file.
  ~Session() { prompts.writeChallenges(); }

  // Builds a new client on each call. Without a saved text it is a first use. pinEnteredNow stands
  // for a user who has just typed the PIN again, which lifts a remembered PIN refusal but not one
  // for changed login data. The PIN handed over is kScenarioPin in every case, so a test of a
  // wrong PIN changes the bank's PIN instead.
  std::unique_ptr<FinTs3Client> client(std::optional<std::string> saved = std::nullopt,
                                       bool pinEnteredNow = false) {
    const PromptCallbacks c = prompts.callbacks();
    FinTsClientOptions options{.tanMethodSelector = c.tanMethodSelector,
                               .tanMediumSelector = c.tanMediumSelector,
                               .tanCallback = c.tanCallback,
                               .bankMessageCallback = c.bankMessageCallback,
                               .savedState = std::move(saved),
                               .pinEnteredNow = pinEnteredNow};
    ProtocolEnvironment env;
    env.transport.tls = bank.clientTls();
    env.transport.timeout = timeout;
    return std::make_unique<FinTs3Client>(config(bank), std::move(options), kScenarioPin, env,
                                          clock.timers());
  }
};

// Every saved text is scanned for the PIN, the TAN and the challenges.
void writeState(const std::string& name, const std::string& text) {
  // An ofstream does not create missing directories and would fail silently, so they are made
  // first. The stream is a temporary and is closed at the end of its statement.
  std::filesystem::create_directories(testing::testOut() / "session");
  std::ofstream(testing::testOut() / "session" / ("state-" + name + ".json")) << text;
  // The checks look at the text in memory, not at the file, and do not stop at the first hit: each
  // secret found is reported with the name of the state.
  for (const std::string& secret :
       {kScenarioPin, kScenarioTan, std::string("Bitte TAN eingeben"), testing::kScenarioFlicker})
    EXPECT_EQ(text.find(secret), std::string::npos) << name << ": " << secret;
}

// A first client's saved text: parameter data, system id and method known.
std::string firstUse(ScenarioBank& bank, const std::string& method = "942") {
  // These requests stay in the bank's log. Tests that call this helper and then count messages
  // take the log's length afterwards and count from there, and they set rules and TAN demands
  // after it so that the first use runs undisturbed.
  Session s(bank);
  s.prompts.methodChoice = method;
  auto client = s.client();
  await(client->getAccounts());
  await(client->close());
  // Read after close, so that whatever the end of the dialog changed is part of the text.
  return client->state();
}

// Counts segments, not messages, from position `from` of the bank's log. A test takes `from` as
// the log's size at some moment and so leaves out what came before it.
int countSince(const ScenarioBank& bank, std::size_t from, const std::string& type) {
  int n = 0;
  for (std::size_t i = from; i < bank.received().size(); ++i) {
    const auto types = bank.received()[i].types();
    n += static_cast<int>(std::count(types.begin(), types.end(), type));
  }
  return n;
}

// Anonymous dialogs carry an HKIDN as well, so the segment alone does not tell a login apart.
bool signedLogin(const ScenarioRequest& r) { return r.has("HKIDN") && !r.anonymous; }

// The next signed login is refused (9050, 9800) with `onSegment` on that segment.
void refuseNextLogin(ScenarioBank& bank, const std::string& onSegment, int segment) {
  // The rule runs long after this function has returned, so the segment type and number are
  // captured by value and only the bank, which outlives its rules, by reference. The rule serves
  // one request, so the repeated login gets the bank's normal answer. `segment` is the number
  // inside the login message that the feedback refers to, for example 5 for its HKTAN.
  bank.rule("refused login", signedLogin, [&bank, onSegment, segment](const ScenarioRequest& r) {
    return bank.reply(
        r, ScenarioBank::feedback("9050::Teilweise fehlerhaft+9800::Dialog abgebrochen", onSegment,
                                  segment));
  });
}

// Runs a call that must fail with E and returns a copy of the exception, so that a test can look
// at its fields. E is named by the caller and T follows from the task. An exception of another
// type passes through and fails the test.
template <typename E, typename T>
E failureOf(QCoro::Task<T>&& task) {
  try {
    await(std::move(task));
  } catch (const E& e) {
    return e;
  }
  // Reached when the call succeeded. It stands behind the try block, so the handler above cannot
  // take it for the expected failure.
  throw std::logic_error("the call did not fail as expected");
}

const LocalDateTime kFrom(Date{2026, 1, 1});

TEST(FintsDialogsLoopback, FirstUseThenASecondClientFromTheSavedText) {
  ScenarioBank bank;
  Session s(bank);
  s.prompts.methodChoice = "942";
  auto client = s.client();
  const std::vector<Account> accounts = await(client->getAccounts());
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].iban, "DE02120300000001234567");
  EXPECT_TRUE(accounts[0].bic);  // from HKSPA
  EXPECT_EQ(s.prompts.methodLists.size(), 1u);
  EXPECT_GE(bank.count("HKSYN"), 1);
  EXPECT_EQ(bank.count("HKSPA"), 1);
  // HKVVB is sent in anonymous and in signed dialogs, so what remains after taking off the logins
  // is the number of anonymous ones.
  const int anonymous = bank.count("HKVVB") - bank.logins();
  EXPECT_GE(anonymous, 1);
  await(client->close());
  const std::string saved = client->state();
  writeState("first-use", saved);
  bank.writeWire("dialogs-first-use");

  // The first client's HKSYN and HKSPA lie before this position, and the loop below must not count
  // them.
  const int before = static_cast<int>(bank.received().size());
  // No method choice is scripted here: the second client has to take the method from the saved
  // text, and the empty prompt lists below prove that it did not ask.
  Session again(bank);
  auto second = again.client(saved);
  const auto listed = await(second->getAccounts());
  EXPECT_EQ(listed, accounts);
  await(second->close());
  EXPECT_TRUE(again.prompts.methodLists.empty());
  EXPECT_TRUE(again.prompts.mediumLists.empty());
  int syncs = 0, spas = 0;
  for (std::size_t i = before; i < bank.received().size(); ++i) {
    const auto types = bank.received()[i].types();
    syncs += std::count(types.begin(), types.end(), "HKSYN");
    spas += std::count(types.begin(), types.end(), "HKSPA");
  }
  EXPECT_EQ(syncs, 0);
  EXPECT_EQ(spas, 0);  // the SEPA data came from the saved text
}

// The TAN medium named in each signed login with a TAN request ("" for none).
std::vector<std::string> loginMedia(const ScenarioBank& bank) {
  // Keeps the order of the log, so the result shows how the client went from one medium to the
  // next.
  std::vector<std::string> out;
  for (const auto& r : bank.received()) {
    const Segment* hkidn = r.message.find("HKIDN");
    const Segment* hktan = r.message.find("HKTAN");
    // 9999999999 is the user id of anonymous dialogs, and process 4 in the first HKTAN element is
    // the one sent along with a login. A missing element 11 becomes an empty entry instead of
    // being skipped, so a login without a medium stays visible in the list.
    if (hkidn && hktan && hkidn->text(2) != "9999999999" && hktan->text(1) == "4")
      out.push_back(hktan->text(11).value_or(""));
  }
  return out;
}

TEST(FintsDialogsLoopback, FirstUseWithAMethodThatNeedsAMediumLooksItUp) {
  struct Case {
    const char* name;
    bool emptyMediumRejected;
    std::vector<std::string> media;  // named in the logins, in order
  };
  // In the first case the client logs in without a medium, looks the media up with HKTAB, lets the
  // user pick Tablet and logs in again with it. In the second the bank refuses the empty name, so
  // one more login with noref comes between. HKTAB is still sent once, as the refused login never
  // gets that far.
  const Case cases[] = {
      {"lookup without a medium", false, {"", "Tablet"}},
      // The empty medium refused: the lookup is repeated once, with the placeholder.
      {"empty medium refused", true, {"", "noref", "Tablet"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScenarioBank bank;
    bank.allowedMethods = {"942", "944", "946"};
    bank.media = {"Handy", "Tablet"};
    bank.emptyMediumRejected = c.emptyMediumRejected;
    Session s(bank);
    s.prompts.methodChoice = "944";
    s.prompts.mediumChoice = "Tablet";
    auto client = s.client();
    ASSERT_EQ(await(client->getAccounts()).size(), 1u);
    // Stops the test here if the prompt did not come exactly once, since the next line reads its
    // first entry.
    ASSERT_EQ(s.prompts.mediumLists.size(), 1u);
    EXPECT_EQ(s.prompts.mediumLists[0].size(), 2u);
    EXPECT_EQ(bank.count("HKTAB"), 1);
    EXPECT_EQ(bank.count("HKSYN"), 1);  // with the one-step method: no medium known yet
    EXPECT_EQ(loginMedia(bank), c.media);
    await(client->close());
    const std::string saved = client->state();
    writeState(std::string("medium-") + (c.emptyMediumRejected ? "placeholder" : "lookup"), saved);
    const Json session = Json::parse(saved)["session"];
    EXPECT_EQ(session["tanMethod"], "944");
    EXPECT_EQ(session["tanMedium"], "Tablet");

    // The next client logs in with the saved medium, asking and looking up nothing.
    const std::size_t before = bank.received().size();
    Session again(bank);
    auto second = again.client(saved);
    EXPECT_EQ(await(second->getAccounts()).size(), 1u);
    await(second->close());
    EXPECT_TRUE(again.prompts.mediumLists.empty());
    EXPECT_EQ(countSince(bank, before, "HKTAB"), 0);
    // The log still holds the first client's logins, so only the last entry is sure to belong to
    // the second client.
    EXPECT_EQ(loginMedia(bank).back(), "Tablet");
  }
}

// Counts and sums the :61: lines of the pages by the SWIFT layout (value
// date, optional entry date, mark C, D, RC or RD, optional funds code,
// amount with a decimal comma) and compares them with "count" and "sum".
constexpr const char* kTouchdownCheck = R"PY(
import json, re, sys
from decimal import Decimal
t = json.load(open(sys.argv[1], encoding="utf-8"))
assert isinstance(t["pages"], list) and all(isinstance(p, str) for p in t["pages"]), t["pages"]
line = re.compile(r"^:61:\d{6}(?:\d{4})?(RC|RD|C|D)[A-Z]?(\d{1,12},\d{0,2})N", re.M)
count, total = 0, Decimal(0)
for page in t["pages"]:
    assert page.startswith(":20:") and page.rstrip().endswith("-"), page[:40]
    for mark, amount in line.findall(page):
        value = Decimal(amount.replace(",", "."))
        total += value if mark in ("C", "RD") else -value
        count += 1
assert count == t["count"], (count, t["count"])
assert re.fullmatch(r"-?\d+\.\d\d", t["sum"]), t["sum"]
assert total == Decimal(t["sum"]), (total, t["sum"])
print(len(t["pages"]), count)
)PY";

TEST(FintsDialogsLoopback, TransactionsOverTwentyPagesAndAnIncompleteLastPage) {
  // Both formats must give the same result from the same bookings. Only the request segment and
  // the parser behind it differ.
  for (const bool camt : {false, true}) {
    SCOPED_TRACE(camt ? "camt.052" : "MT940");
    ScenarioBank bank;
    bank.camt = camt;
    bank.bookings = 400;
    bank.pages = 20;
    Session s(bank);
    s.prompts.methodChoice = "942";
    auto client = s.client();
    const auto accounts = await(client->getAccounts());
    const auto transactions = await(client->getTransactions(accounts.at(0), kFrom));
    // The number alone would not notice one page lost and another read twice, so the sum is
    // compared with the bank's own total as well.
    ASSERT_EQ(transactions.size(), 400u);
    Amount total(0, 2, "EUR");
    for (const auto& t : transactions) total = total + t.amount;
    EXPECT_EQ(total, Amount(bank.bookedCents(), 2, "EUR"));
    // One request per page: none is left out and none is asked for a second time.
    EXPECT_EQ(bank.count(camt ? "HKCAZ" : "HKKAZ"), 20);
    for (std::size_t i = 1; i < transactions.size(); ++i) {
      // The booking date is optional and the value date stands in for it. Equal days are allowed,
      // so the check demands a rising order across the page borders but no order within a day.
      const auto date = [](const Transaction& t) { return t.bookingDate.value_or(t.valueDate); };
      EXPECT_LE(date(transactions[i - 1]), date(transactions[i]));
    }
    // The script reads :61: lines, which exist in MT940 only, so the camt run skips it.
    if (!camt) {
      // The pages the bank sent beside what the client made of them, read
      // again by Python's own reading of the :61: lines.
      Json pages = Json::array();
      for (int page = 0; page < bank.pages; ++page) pages.push_back(bank.mt940Page(page));
      const auto file = testing::testOut() / "session" / "touchdown.json";
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file) << Json{{"pages", pages},
                                  {"count", transactions.size()},
                                  {"sum", total.toDecimalString()}}
                                 .dump(2);
      // With -c the file becomes sys.argv[1] of the script. Error output is joined to the normal
      // output, so a failed assertion of the script shows up in the message of the check below.
      const auto check =
          korvane::testing::runTool(korvane::testing::debianPython() + " -c " +
                                    korvane::testing::shellQuote(kTouchdownCheck) + " " +
                                    korvane::testing::shellQuote(file.string()) + " 2>&1");
      EXPECT_EQ(check.exitCode, 0) << check.output;
      // The script prints the number of pages and then the number of :61: lines it found.
      EXPECT_EQ(check.output, "20 400\n");
    }

    // The last page announces more but names no point to continue at.
    bank.rule(
        "3040 without a point",
        [](const ScenarioRequest& r) { return r.has("HKKAZ") || r.has("HKCAZ"); },
        [&bank](const ScenarioRequest& r) {
          // The page travels as binary data: its length between two @ signs, then the bytes. The
          // length is therefore taken from the page itself; a page of 1200 bytes starts with
          // @1200@. The colons of the camt descriptor are escaped with a question mark, as they
          // would otherwise separate elements.
          return bank.reply(
              r, ScenarioBank::feedback("3060::Teilweise liegen Warnungen vor",
                                        "3040::Weitere Daten folgen") +
                     (r.has("HKKAZ") ? "HIKAZ:4:7:3+@" + std::to_string(bank.mt940Page(1).size()) +
                                           "@" + bank.mt940Page(1) + "'"
                                     : "HICAZ:4:1:3+DE02120300000001234567:"
                                       "BYLADEM1001:1234567::280:12030000+"
                                       "urn?:iso?:std?:iso?:20022?:tech?:xsd?:"
                                       "camt.052.001.02+@" +
                                           std::to_string(bank.camtPage(1).size()) + "@" +
                                           bank.camtPage(1) + "'"));
        });
    // The rule answers the first request of this new query, so the client holds one page when it
    // learns that more data exist. It must neither pass this page off as the whole result nor
    // throw it away: the exception carries it.
    const auto incomplete = failureOf<FinTsIncompleteResultException<std::vector<Transaction>>>(
        client->getTransactions(accounts.at(0), kFrom));
    EXPECT_EQ(incomplete.message(), "The bank has more data, but names no position to continue at");
    ASSERT_TRUE(incomplete.partialResult());
    EXPECT_FALSE(incomplete.partialResult()->empty());  // the one page it sent
    // The 3040 is the entry that explains the failure. It comes first although the answer also
    // carries a 3060.
    EXPECT_EQ(incomplete.feedback().at(0).code, "3040");
    await(client->close());
    writeState(camt ? "camt" : "mt940", client->state());
  }
}

TEST(FintsDialogsLoopback, WrongPinIsNotSentTwiceAndAFreshPinLogsIn) {
  ScenarioBank bank;
  bank.pin = "anders12";
  Session s(bank);
  s.prompts.methodChoice = "942";
  auto client = s.client();
  EXPECT_THROW(await(client->getAccounts()), FinTsPinException);
  const int logins = bank.logins();
  // The log's length is the proof used below: if it does not grow, no message of any kind reached
  // the bank.
  const std::size_t sent = bank.received().size();
  // The second call fails with the same type of exception, this time from the remembered refusal
  // and not from an answer of the bank. Repeated wrong PINs could lock the user's access.
  EXPECT_THROW(await(client->getAccounts()), FinTsPinException);
  EXPECT_EQ(bank.received().size(), sent);  // nothing sent
  await(client->close());
  const std::string saved = client->state();
  writeState("wrong-pin", saved);
  // Searches the written form of the whole entry, so the check does not depend on where inside the
  // refusal the code is kept. The quotes keep it from matching part of a longer number.
  EXPECT_NE(Json::parse(saved)["loginGuard"]["refusal"].dump().find("\"9340\""), std::string::npos);
  EXPECT_EQ(logins, 1);

  // A later client without a new PIN keeps the refusal and sends nothing.
  Session later(bank);
  auto stale = later.client(saved);
  EXPECT_THROW(await(stale->getAccounts()), FinTsPinException);
  EXPECT_EQ(bank.received().size(), sent);
  await(stale->close());

  // The user typed the PIN anew (now the right one).
  bank.pin = kScenarioPin;
  Session fresh(bank);
  fresh.prompts.methodChoice = "942";
  // The saved text still holds the refusal. The flag for a newly typed PIN is what lets this
  // client log in, and the login that succeeds then clears the entry, as the last check shows.
  auto again = fresh.client(saved, true);
  EXPECT_EQ(await(again->getAccounts()).size(), 1u);
  await(again->close());
  EXPECT_TRUE(Json::parse(again->state())["loginGuard"]["refusal"].is_null());
}

TEST(FintsDialogsLoopback, ReentrantCallsCloseTwiceAndCallsBehindClose) {
  ScenarioBank bank;
  // Makes the first getAccounts open a TAN prompt, which gives the scripted answer below a moment
  // to call the client from inside a callback.
  bank.tanFor = {"HKSPA"};
  Session s(bank);
  s.prompts.methodChoice = "942";
  auto client = s.client();
  std::optional<std::string> reentrant;
  // The step in `during` runs while the prompt is open. It catches the error itself, because an
  // exception leaving it would disturb the outer call, which has to go on to its normal result.
  s.prompts.tans.push_back(
      ScriptedTan{.answer = EnteredTan{kScenarioTan}, .during = [&]() -> QCoro::Task<void> {
                    try {
                      co_await client->getAccounts();
                    } catch (const StateError& e) {
                      reentrant = e.what();
                    }
                  }});
  EXPECT_EQ(await(client->getAccounts()).size(), 1u);  // the outer call goes on
  EXPECT_EQ(reentrant, "The FinTS client was called from inside one of its callbacks");
  // The inner call was turned away before it could open a prompt of its own.
  EXPECT_EQ(s.prompts.challenges.size(), 1u);

  // Two calls in a row run one after the other, the first failing.
  auto first = client->getTransactions(Account{.accountNumber = "999", .bankCode = "1"}, kFrom);
  // QCoro tasks start when they are called, so this call reaches the client before the first one
  // is awaited. The failure of the first must not keep the second from running.
  auto second = client->getAccounts();
  EXPECT_THROW(await(std::move(first)), FinTsUnsupportedException);
  EXPECT_EQ(await(std::move(second)).size(), 1u);

  // A call queued behind a running one when close comes fails and sends nothing.
  const int ends = bank.count("HKEND");
  auto running = client->getAccounts();
  auto queued = client->getAccounts();
  // Close arrives with one call under way and one waiting. Both fail with a StateError, and the
  // second close finishes as well without ending the dialog a second time.
  auto closing = client->close();
  auto closingAgain = client->close();
  EXPECT_THROW(await(std::move(queued)), StateError);
  EXPECT_THROW(await(std::move(running)), StateError);  // completed after close began
  await(std::move(closing));
  await(std::move(closingAgain));
  EXPECT_EQ(bank.count("HKEND"), ends + 1);  // one dialog end
  // After close, calls fail with a message of their own, which is checked here and not just the
  // type.
  try {
    await(client->getAccounts());
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "The FinTS client is closed");
  }
  writeState("closed", client->state());
}

TEST(FintsDialogsLoopback, TanGuardedFetchWithFlickerCodeAndPageApprovals) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank);
  bank.tanFor = {"HKKAZ"};
  bank.challenge = testing::ChallengeKind::flicker;
  bank.bookings = 50;
  bank.pages = 5;
  Session s(bank);
  // The leading space is there for the check further down that the client trims the TAN before
  // sending it.
  for (int i = 0; i < 5; ++i) s.prompts.tans.push_back({.answer = EnteredTan{" " + kScenarioTan}});
  auto client = s.client(saved);
  const auto account = await(client->getAccounts()).at(0);
  // Pages 2 to 4 are approved; the fifth page would be a fourth further approval.
  try {
    await(client->getTransactions(account, kFrom));
    ADD_FAILURE();
  } catch (const FinTsProtocolException& e) {
    EXPECT_EQ(e.message(),
              "The bank asks for an approval of more than 3 further pages of one query; ask for a "
              "shorter period");
  }
  // The first page needs one approval and pages 2 to 4 need the three further ones allowed, so 1 +
  // 3 = 4 prompts were shown. For page 5 the client gives up without asking the user.
  ASSERT_EQ(s.prompts.challenges.size(), 4u);
  const TanChallenge& first = s.prompts.challenges[0];
  ASSERT_TRUE(first.flickerCode);
  EXPECT_EQ(first.flickerCode->version(), HhdVersion::hhd14);
  // An approval in mid-query within the bounds of a held call is marked so.
  EXPECT_TRUE(first.suspendable);
  // The request for page 5 did go out: the client learns that it needs an approval from the bank's
  // answer.
  EXPECT_EQ(bank.count("HKKAZ"), 5);
  // The TAN went out trimmed, in the HNSHA of each submission.
  int submitted = 0;
  for (const auto& r : bank.received())
    if (const Segment* hktan = r.message.find("HKTAN"); hktan && hktan->text(1) == "2") {
      // The third element of HNSHA holds the PIN and then the TAN, hence index 1.
      EXPECT_EQ(r.message.find("HNSHA")->texts(3).at(1), kScenarioTan);
      ++submitted;
    }
  EXPECT_EQ(submitted, 4);

  // Four pages need three further approvals only.
  bank.pages = 4;
  for (int i = 0; i < 4; ++i) s.prompts.tans.push_back({.answer = EnteredTan{kScenarioTan}});
  // With one page less the limit of three is just kept, and the whole result comes back.
  EXPECT_EQ(await(client->getTransactions(account, kFrom)).size(), 50u);
  await(client->close());
  writeState("tan-pages", client->state());
}

TEST(FintsDialogsLoopback, RefusedForWantOfTanIsRetriedOnceWithATan) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank);
  bank.tanFor = {"HKKAZ"};
  bank.declaredTan = std::set<std::string>{};  // the parameter data ask for none
  bank.bookings = 5;
  Session s(bank);
  s.prompts.tans.push_back({.answer = EnteredTan{kScenarioTan}});
  auto client = s.client(saved);
  const auto account = await(client->getAccounts()).at(0);
  const std::size_t before = bank.received().size();
  EXPECT_EQ(await(client->getTransactions(account, kFrom)).size(), 5u);
  // The first HKKAZ goes out without a TAN request because the parameter data name no need for
  // one. The bank refuses it, and the client repeats it once with HKTAN.
  EXPECT_EQ(countSince(bank, before, "HKKAZ"), 2);  // refused, then with HKTAN
  EXPECT_EQ(s.prompts.challenges.size(), 1u);
  await(client->close());
  // What the client learned is saved, so that it need not run into the same refusal again. The
  // search expects the list to hold HKKAZ and nothing else.
  EXPECT_NE(client->state().find("\"tanDemandedFor\":[\"HKKAZ\"]"), std::string::npos);
}

TEST(FintsDialogsLoopback, RejectedSystemIdIsReplacedByANewSynchronization) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank);
  // The text is ISO 8859-1, so the umlaut is the single byte FC. The escape ends by itself before
  // the l, which is not a hexadecimal digit.
  refuseNextLogin(bank, "9391::Kundensystem-ID ung\xFCltig", 4);
  Session s(bank);
  auto client = s.client(saved);
  const std::size_t before = bank.received().size();
  EXPECT_EQ(await(client->getAccounts()).size(), 1u);
  EXPECT_EQ(countSince(bank, before, "HKSYN"), 1);
  // firstUse adds no rules, so index 0 is the refusal set above. One use means that the repeated
  // login was not refused again.
  EXPECT_EQ(bank.rules[0].used, 1);
  await(client->close());
}

TEST(FintsDialogsLoopback, TwoLostLoginsAndTheThirdIsRefusedWithoutSending) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank);
  // The 0 at the end keeps the rule in force for further requests. Without it the second login
  // would be answered and the count of lost logins would not reach 2.
  bank.rule(
      "lost", signedLogin, [](const ScenarioRequest&) { return ScenarioBank::dropped(); }, 0);
  Session s(bank);
  auto client = s.client(saved);
  EXPECT_THROW(await(client->getAccounts()), FinTsTransportException);
  EXPECT_THROW(await(client->getAccounts()), FinTsTransportException);
  const std::size_t sent = bank.received().size();
  try {
    await(client->getAccounts());
    ADD_FAILURE();
  } catch (const FinTsLoginRefusedException& e) {
    EXPECT_TRUE(e.message().starts_with("The last 2 logins got no answer"));
  }
  // A dropped message still enters the bank's log, so an unchanged length shows that the third
  // login was not even tried.
  EXPECT_EQ(bank.received().size(), sent);
  await(client->close());
  // The third call adds nothing to the count, since it sent no login.
  EXPECT_EQ(Json::parse(client->state())["loginGuard"]["unreadLogins"], 2);
}

TEST(FintsDialogsLoopback, ChangedLoginDataStandsAsRefusal) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank);
  bank.rule("3072", signedLogin, [&bank](const ScenarioRequest& r) {
    // Codes beginning with 3 are warnings and the message itself is accepted, yet the client must
    // treat this one as a refusal: the login data it holds are no longer the right ones.
    return bank.reply(r, ScenarioBank::feedback("0010::Nachricht entgegengenommen",
                                                "3072::Zugangsdaten ge\xE4ndert", 4));
  });
  Session s(bank);
  auto client = s.client(saved, true);
  EXPECT_THROW(await(client->getAccounts()), FinTsLoginDataChangedException);
  const std::size_t sent = bank.received().size();
  EXPECT_THROW(await(client->getAccounts()), FinTsLoginDataChangedException);
  EXPECT_EQ(bank.received().size(), sent);
  await(client->close());
  // Not lifted by a fresh PIN either.
  Session later(bank);
  // Takes the state after close and sets the flag for a new PIN, which would lift a plain PIN
  // refusal.
  auto next = later.client(client->state(), true);
  EXPECT_THROW(await(next->getAccounts()), FinTsLoginDataChangedException);
  await(next->close());
}

TEST(FintsDialogsLoopback, DialogAbortedBetweenPagesAndTheNextCallLogsInAgain) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank);
  bank.bookings = 30;
  bank.pages = 3;
  // The first page has no continuation point, so it is answered normally and the dialog breaks off
  // with part of the result already read.
  bank.rule(
      "9800 on page 2",
      [](const ScenarioRequest& r) { return r.has("HKKAZ") && r.continuation.has_value(); },
      [&bank](const ScenarioRequest& r) {
        return bank.reply(r, ScenarioBank::feedback("9800::Dialog abgebrochen"));
      });
  Session s(bank);
  auto client = s.client(saved);
  const auto account = await(client->getAccounts()).at(0);
  EXPECT_THROW(await(client->getTransactions(account, kFrom)), FinTsDialogAbortedException);
  const int logins = bank.logins();
  // The rule is used up by now. The result of exactly 30 shows that the new query started from the
  // first page and that nothing from the broken one was counted twice.
  EXPECT_EQ(await(client->getTransactions(account, kFrom)).size(), 30u);
  EXPECT_EQ(bank.logins(), logins + 1);
  await(client->close());
}

TEST(FintsDialogsLoopback, TransactionsFromTheFutureOrWithATimeAskFromTheDay) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank);
  Session s(bank);
  auto client = s.client(saved);
  const auto account = await(client->getAccounts()).at(0);
  // Returns the start date of the last HKKAZ in the log. It needs at least one such request, so it
  // is called only after a fetch.
  const auto fromOf = [&bank] {
    const Segment* hkkaz = nullptr;
    for (const auto& r : bank.received())
      if (const Segment* s = r.message.find("HKKAZ")) hkkaz = s;
    return hkkaz->text(3).value_or("");
  };
  // The request carries a day and no time, so 17:45 is dropped and the whole of 3 February is
  // asked for.
  await(client->getTransactions(account, LocalDateTime(Date{2026, 2, 3}, 17, 45)));
  EXPECT_EQ(fromOf(), "20260203");
  await(client->getTransactions(account, LocalDateTime(Date{2999, 1, 1})));
  // A start in the year 2999 is brought back to today. The expected day comes from the same
  // helper, with UTC as the time given to it.
  const Date today = *notAfterToday(Date{2999, 1, 1}, LocalDateTime::nowUtc());
  EXPECT_EQ(fromOf(), formatFintsDate(LocalDateTime(today)));
  await(client->close());
}

TEST(FintsDialogsLoopback, AppApprovalIsPolledWithTheNewInstruction) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank, "946");
  bank.tanFor = {"HKKAZ"};
  bank.challenge = testing::ChallengeKind::decoupled;
  bank.pendingPolls = 2;
  bank.newInstruction = "Bitte jetzt in der App freigeben";
  bank.bookings = 3;
  Session s(bank);
  s.prompts.tans.push_back({.never = true});  // the user only watches
  s.prompts.tans.push_back({.never = true});
  s.prompts.tans.push_back({.never = true});
  auto client = s.client(saved);
  // Runs the call on the virtual clock. A plain await would hang in the pauses between the polls,
  // as nothing else moves that clock on.
  const auto account = s.clock.run(client->getAccounts()).at(0);
  EXPECT_EQ(s.clock.run(client->getTransactions(account, kFrom)).size(), 3u);
  ASSERT_GE(s.prompts.challenges.size(), 1u);
  EXPECT_TRUE(s.prompts.challenges[0].decoupled);
  int statusRequests = 0;
  for (const auto& r : bank.received())
    if (const Segment* hktan = r.message.find("HKTAN"); hktan && hktan->text(1) == "S")
      ++statusRequests;
  // Two polls are answered as still pending and the third brings the approval: 2 + 1 = 3.
  EXPECT_EQ(statusRequests, 3);
  bool instructed = false;
  // Any one of the prompts may carry the new text, so the results are joined with or.
  for (const auto& c : s.prompts.challenges) instructed |= c.message == bank.newInstruction;
  EXPECT_TRUE(instructed);
  // None of the prompts was answered by the user, so the client itself has to end each of them
  // once the approval is there.
  for (const auto& ending : s.prompts.endings) EXPECT_NE(ending, "open");
  s.clock.run(client->close());
}

TEST(FintsDialogsLoopback, CloseWhileTheTanPromptIsOpen) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank);
  bank.tanFor = {"HKKAZ"};
  bank.bookings = 3;
  Session s(bank);
  s.prompts.tans.push_back({.never = true});
  auto client = s.client(saved);
  const auto account = await(client->getAccounts()).at(0);
  // Started but not awaited: the prompt never answers, so awaiting the call here would block the
  // test before it could close the client.
  auto call = client->getTransactions(account, kFrom);
  ASSERT_TRUE(testing::spinUntil([&] { return !s.prompts.challenges.empty(); }));
  // Taken before close, because the log also holds the dialog ends of the first use.
  const int ends = bank.count("HKEND");
  auto closing = client->close();
  try {
    await(std::move(call));
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "The FinTS client is closed");
  }
  await(std::move(closing));
  EXPECT_EQ(bank.count("HKEND"), ends + 1);
  EXPECT_TRUE(client->protocol().guard().forgotten());
  // The scripted prompt is still waiting, since the client's close does not answer it. This lets
  // it finish before the session goes away.
  s.prompts.release();
  writeState("closed-in-prompt", client->state());
}

TEST(FintsDialogsLoopback, LoginRefusalReportedAtTheDialogEndIsRemembered) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank);
  // The login and the account call succeed, and the refusal arrives in the answer to the dialog
  // end. At that point no call is left that could report it, so it has to reach the saved text for
  // the next client to know of it.
  bank.rule("refused at the end", ScenarioBank::at("HKEND"), [&bank](const ScenarioRequest& r) {
    return bank.reply(
        r, ScenarioBank::feedback("9050::Teilweise fehlerhaft", "9931::Zugang gesperrt"));
  });
  Session s(bank);
  auto client = s.client(saved);
  await(client->getAccounts());
  await(client->close());
  EXPECT_NE(Json::parse(client->state())["loginGuard"]["refusal"].dump().find("9931"),
            std::string::npos);
}

TEST(FintsDialogsLoopback, RefusedTanMethodIsReplacedAndTheLoginRepeated) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank);
  // The 3920 names the methods the bank still allows. With 946 as the only one there is nothing to
  // choose, and the client takes it without a prompt, in place of the saved 942.
  refuseNextLogin(bank, "9010::Verfahren nicht zugelassen+3920::Zugelassen:946", 4);
  Session s(bank);
  auto client = s.client(saved);
  EXPECT_EQ(await(client->getAccounts()).size(), 1u);
  EXPECT_EQ(bank.rules[0].used, 1);
  await(client->close());
  EXPECT_EQ(Json::parse(client->state())["session"]["tanMethod"], "946");
}

TEST(FintsDialogsLoopback, ACallFromAnUnrelatedTimerWhileAPromptIsOpenIsQueued) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank);
  bank.tanFor = {"HKKAZ"};
  Session s(bank);
  s.prompts.tans.push_back({.never = true});
  auto client = s.client(saved);
  const auto account = await(client->getAccounts()).at(0);
  auto call = client->getTransactions(account, kFrom);
  ASSERT_TRUE(testing::spinUntil([&] { return !s.prompts.challenges.empty(); }));
  // The task is created inside the timer's function and has to outlive it, hence the optional out
  // here.
  std::optional<QCoro::Task<std::vector<Account>>> queued;
  // The timer fires from the event loop and not from inside the prompt. The client must tell this
  // call from a re-entrant one: it may wait, whereas a call from a callback would wait for itself
  // and is refused.
  QTimer::singleShot(0, [&] { queued.emplace(client->getAccounts()); });
  ASSERT_TRUE(testing::spinUntil([&] { return queued.has_value(); }));
  EXPECT_FALSE(queued->isReady());  // waits its turn
  s.prompts.release();              // the user gives up: CancelledTan
  EXPECT_THROW(await(std::move(call)), FinTsTanCancelledException);
  EXPECT_EQ(await(std::move(*queued)).size(), 1u);
  await(client->close());
}

TEST(FintsDialogsLoopback, RefusedSepaLookupYieldsTheAccountsAsTheyAreAndIsNotAskedAgain) {
  ScenarioBank bank;
  bank.rule("no HKSPA", ScenarioBank::at("HKSPA"), [&bank](const ScenarioRequest& r) {
    return bank.reply(
        r, ScenarioBank::feedback("9050::Teilweise fehlerhaft", "9010::Auftrag abgelehnt"));
  });
  Session s(bank);
  s.prompts.methodChoice = "942";
  auto client = s.client();
  const auto accounts = await(client->getAccounts());
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_FALSE(accounts[0].bic);
  // The second call returns the same list without asking the bank again, as the count in the next
  // check shows.
  EXPECT_EQ(await(client->getAccounts()), accounts);
  EXPECT_EQ(bank.count("HKSPA"), 1);
  await(client->close());
  // The entry stays null and not an empty list, so the saved text does not present the refusal as
  // a result.
  EXPECT_TRUE(Json::parse(client->state())["session"]["sepaAccounts"].is_null());
}

TEST(FintsDialogsLoopback, CloseWhileWaitingForTheAppApproval) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank, "946");
  bank.tanFor = {"HKKAZ"};
  bank.challenge = testing::ChallengeKind::decoupled;
  // Far more pending answers than the test lets the client ask for, so the approval cannot arrive
  // before close.
  bank.pendingPolls = 1000;
  Session s(bank);
  s.prompts.tans.push_back({.never = true});
  auto client = s.client(saved);
  const auto account = await(client->getAccounts()).at(0);
  auto call = client->getTransactions(account, kFrom);
  // The virtual pause never ends on its own here: the client waits between polls.
  ASSERT_TRUE(testing::spinUntil([&] { return s.clock.waiting() > 0; }));
  auto closing = client->close();
  EXPECT_THROW(await(std::move(call)), StateError);
  await(std::move(closing));
  EXPECT_TRUE(client->protocol().guard().forgotten());
  s.prompts.release();
}

TEST(FintsDialogsLoopback, SynchronizationWithoutASystemIdFails) {
  ScenarioBank bank;
  bank.rule("no HISYN", ScenarioBank::at("HKSYN"), [&bank](const ScenarioRequest& r) {
    // The bank reports success but sends no HISYN. The client must not take the good codes for a
    // finished synchronization, since it has no system id.
    return bank.reply(r, ScenarioBank::feedback("0010::Nachricht entgegengenommen",
                                                "0020::Auftrag ausgef\xFChrt", 4));
  });
  Session s(bank);
  s.prompts.methodChoice = "942";
  auto client = s.client();
  try {
    await(client->getAccounts());
    ADD_FAILURE();
  } catch (const FinTsProtocolException& e) {
    EXPECT_EQ(e.message(), "The bank did not complete the synchronization");
  }
  // Each synchronization opens a dialog of its own and the parameter data came from one anonymous
  // dialog. With one HKSYN that makes 2 dialog ends, although the call failed.
  EXPECT_EQ(bank.count("HKEND"), bank.count("HKSYN") + 1);  // sync dialog and anonymous one ended
  await(client->close());
}

TEST(FintsDialogsLoopback, PinBeyondStaleLimitsRefreshesThemOnceAndLogsIn) {
  ScenarioBank bank;
  // The first anonymous answer: older parameter data that allow PINs of 6 characters only.
  std::string stale = testing::parameterSegments();
  // Version 11 in place of 12 marks the data as older than the bank's own. If the pattern is not
  // found, replace throws on the position npos, so a change to the shared text cannot pass
  // unnoticed.
  stale.replace(stale.find("+12+"), 4, "+11+");
  // Lowers the longest PIN from 20 to 6 characters and keeps the shortest at 5. The rule serves
  // the first anonymous request only, so the refresh gets the true limits and the longer PIN
  // passes.
  stale.replace(stale.find("+5:20:6:"), 8, "+5:6:6:");
  bank.rule(
      "stale limits", [](const ScenarioRequest& r) { return r.anonymous; },
      [&bank, stale](const ScenarioRequest& r) {
        return bank.reply(r, ScenarioBank::feedback("0010::Nachricht entgegengenommen",
                                                    "0020::Auftrag ausgef\xFChrt") +
                                 stale);
      });
  Session s(bank);
  s.prompts.methodChoice = "942";
  auto client = s.client();
  EXPECT_EQ(await(client->getAccounts()).size(), 1u);
  int anonymous = 0;
  for (const auto& r : bank.received())
    if (const Segment* hkidn = r.message.find("HKIDN"); hkidn && hkidn->text(2) == "9999999999")
      ++anonymous;
  EXPECT_EQ(anonymous, 2);  // the fetch, then the refresh of the limits
  await(client->close());
}

TEST(FintsDialogsLoopback, RefusalOfTheLoginTanRequestRenewsTheParameters) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank);
  // Only the login's HKTAN (segment 5) is refused: outdated parameter data.
  refuseNextLogin(bank, "9010::Verarbeitung nicht m\xF6glich", 5);
  Session s(bank);
  auto client = s.client(saved);
  const std::size_t before = bank.received().size();
  EXPECT_EQ(await(client->getAccounts()).size(), 1u);
  std::vector<std::string> versions;  // the BPD version each login reported
  bool anonymousBetween = false;
  for (std::size_t i = before; i < bank.received().size(); ++i) {
    const IncomingMessage3& m = bank.received()[i].message;
    const Segment* hkidn = m.find("HKIDN");
    // Only messages that open a dialog carry an HKIDN; the others say nothing about the order
    // looked at here.
    if (!hkidn) continue;
    if (hkidn->text(2) == "9999999999") {
      // True when a login came before this anonymous dialog. Together with the two versions
      // expected below it places the fetch after the refused login.
      anonymousBetween = !versions.empty();
    } else {
      versions.push_back(m.find("HKVVB")->text(1).value_or(""));
    }
  }
  // The first login reports version 12 from the saved text. The repeated one reports 0, which in
  // FinTS means that no parameter data are held, so the bank sends them again.
  EXPECT_EQ(versions, (std::vector<std::string>{"12", "0"}));
  EXPECT_TRUE(anonymousBetween);
  await(client->close());
}

// A first anonymous answer with a global error beside the parameters still
// opened a dialog (the bank named it): it ends with HKEND.
TEST(FintsDialogsLoopback, AnonymousAnswerWithAGlobalErrorStillEndsItsDialog) {
  ScenarioBank bank;
  bank.anonymousErrors = 1;
  Session s(bank);
  s.prompts.methodChoice = "942";
  auto client = s.client();
  EXPECT_EQ(await(client->getAccounts()).size(), 1u);
  await(client->close());
  std::vector<std::string> ended;
  for (const auto& r : bank.received())
    if (r.message.find("HKEND")) ended.push_back(r.dialogId());
  EXPECT_NE(std::find(ended.begin(), ended.end(), "ANON1"), ended.end());
  // 0 is the id used until the bank has named a dialog. An HKEND with it would leave the real
  // dialog open.
  for (const auto& id : ended) EXPECT_NE(id, "0");
}

// A dropped connection sends the message once; the user's next call starts a
// new dialog and logs in again.
TEST(FintsDialogsLoopback, DroppedStatementRequestIsReceivedOnceAndTheRetryLogsInAgain) {
  ScenarioBank bank;
  const std::string saved = firstUse(bank);
  bank.bookings = 3;
  bank.rule("drop", ScenarioBank::at("HKKAZ"),
            [](const ScenarioRequest&) { return ScenarioBank::dropped(); });
  Session s(bank);
  auto client = s.client(saved);
  const auto account = await(client->getAccounts()).at(0);
  const std::size_t before = bank.received().size();
  const int loginsBefore = bank.logins();
  // The returned exception is not needed; the helper is used for its check that the call failed
  // with this type.
  failureOf<FinTsTransportException>(client->getTransactions(account, kFrom));
  EXPECT_EQ(countSince(bank, before, "HKKAZ"), 1);
  EXPECT_EQ(await(client->getTransactions(account, kFrom)).size(), 3u);
  // The lost request and the one of the user's second call. A hidden resend would make it three.
  EXPECT_EQ(countSince(bank, before, "HKKAZ"), 2);
  EXPECT_EQ(bank.logins(), loginsBefore + 1);
  await(client->close());
}

// A request lost inside an open dialog (dropped, or not answered within the
// time limit) leaves that dialog open at the bank: it is ended once on a new
// request, and the lost message is never sent again.
TEST(FintsDialogsLoopback, LostRequestOfAnOpenDialogIsFollowedByItsDialogEnd) {
  for (const bool drop : {true, false}) {
    SCOPED_TRACE(drop ? "dropped" : "no answer in time");
    ScenarioBank bank;
    const std::string saved = firstUse(bank);
    bank.bookings = 3;
    bank.rule("lost", ScenarioBank::at("HKKAZ"), [drop](const ScenarioRequest&) {
      return drop ? ScenarioBank::dropped() : ScenarioBank::noAnswer();
    });
    Session s(bank);
    // Long enough for a handshake on a busy machine, short for the lost answer.
    if (!drop) s.timeout = std::chrono::seconds(3);
    auto client = s.client(saved);
    const auto account = await(client->getAccounts()).at(0);
    const std::size_t before = bank.received().size();
    failureOf<FinTsTransportException>(client->getTransactions(account, kFrom));
    await(client->close());
    // The ends are counted by dialog id, because other dialogs are ended in the same stretch of
    // the log and a plain count could not tell whether the lost one was among them.
    std::string lostIn;
    std::map<std::string, int> ends;
    for (std::size_t i = before; i < bank.received().size(); ++i) {
      const auto& r = bank.received()[i];
      const auto types = r.types();
      if (std::count(types.begin(), types.end(), "HKKAZ")) lostIn = r.dialogId();
      if (std::count(types.begin(), types.end(), "HKEND")) ++ends[r.dialogId()];
    }
    ASSERT_FALSE(lostIn.empty());
    // A real id shows that the request was lost inside an open dialog, which is the case tested
    // here.
    EXPECT_NE(lostIn, "0");
    // Looked at after close, so it does not matter whether the end was sent right after the
    // failure or by close itself. A second end for the same dialog would fail here.
    EXPECT_EQ(ends[lostIn], 1);
    EXPECT_EQ(countSince(bank, before, "HKKAZ"), 1);
  }
}

// The SEPA list (with the BIC) is kept through repeated calls and a restart.
TEST(SepaAccountCompletion, RepeatedCallsAndARestartKeepTheBic) {
  ScenarioBank bank;
  std::string saved;
  {
    // The inner block destroys the session and its client before the restart, so the saved text is
    // all that the second client gets from them.
    Session s(bank);
    s.prompts.methodChoice = "942";
    auto client = s.client();
    for (int i = 0; i < 3; ++i) {
      const auto accounts = await(client->getAccounts());
      ASSERT_EQ(accounts.size(), 1u);
      EXPECT_EQ(accounts[0].bic, "BYLADEM1001") << "call " << i;
    }
    await(client->close());
    saved = client->state();
  }
  Session again(bank);
  auto second = again.client(saved);
  EXPECT_EQ(await(second->getAccounts()).at(0).bic, "BYLADEM1001");
  await(second->close());
  // One lookup for four calls by two clients: the later ones were served from what was kept.
  EXPECT_EQ(bank.count("HKSPA"), 1);
}

}  // namespace
}  // namespace korvane::fints
