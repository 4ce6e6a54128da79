// The FinTS connector against the scenario bank: secrets in a memory store,
// prompts answered by a script, every failure worded in German.

#include "bank/src/connector_io.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "core/src/base/errors.h"
#include "fints/src/core/config.h"
#include "fints/src/core/errors.h"
#include "fints/src/core/http_transport.h"
#include "fints/tests/support/loopback_bank.h"
#include "fints/tests/support/qt_loop.h"
#include "fints/tests/support/scenario_bank.h"

namespace korvane {
namespace {

using fints::testing::await;
using fints::testing::kScenarioPin;
using fints::testing::kScenarioTan;
using fints::testing::refusingUrl;
using fints::testing::ScenarioBank;

// Plays the user. Answers are taken from the queues in order, and an empty queue answers nullopt,
// so a prompt the test did not expect acts as a cancel instead of blocking. Each call is also
// recorded for the checks afterwards.
struct Script : BankPrompts {
  std::deque<std::optional<std::string>> pins;
  std::deque<std::optional<std::string>> tans;
  // Index given to every choose call; unlike the queues it is not used up.
  std::optional<int> choice = 0;
  int pinAsked = 0, tanAsked = 0;
  std::vector<std::string> titles;
  std::vector<TanRequest> requests;
  std::vector<std::string> notices;

  QCoro::Task<std::optional<std::string>> pin(BankConnection&) override {
    // Counted before the queue is looked at, so prompts left without an answer count as well.
    ++pinAsked;
    if (pins.empty()) co_return std::nullopt;
    // Copied out first, because pop_front destroys the element that front refers to.
    auto p = pins.front();
    pins.pop_front();
    co_return p;
  }
  QCoro::Task<std::optional<std::string>> tan(const BankConnection&, TanRequest r) override {
    ++tanAsked;
    requests.push_back(r);
    if (tans.empty()) co_return std::nullopt;
    auto t = tans.front();
    tans.pop_front();
    co_return t;
  }
  QCoro::Task<std::optional<int>> choose(std::string title, std::vector<std::string>) override {
    titles.push_back(title);
    co_return choice;
  }
  QCoro::Task<void> notice(std::string text) override {
    notices.push_back(text);
    co_return;
  }
};

// Sets up a bank, a store and a scripted user, and hooks store and environment into the connector
// module. Those hooks are global, so only one Fixture may live at a time: a second would replace
// them, and the first to go would clear them for both.
struct Fixture {
  ScenarioBank bank;
  MemoryCredentialStore store;
  Script prompts;
  BankConnection connection;
  // When false, the bank's certificate is not made known to the client, and the TLS handshake has
  // to fail.
  bool trustBank = true;
  std::chrono::milliseconds timeout = std::chrono::seconds(30);

  Fixture() {
    connector::setSecrets(&store);
    // The lambda reads trustBank and timeout when it is called, not now. Tests can therefore set
    // them after construction, as long as they do so before the connector asks for its
    // environment.
    connector::setFintsEnvironment([this] {
      fints::ProtocolEnvironment env;
      if (trustBank) env.transport.tls = bank.clientTls();
      env.transport.timeout = timeout;
      return env;
    });
    connection.id = "bank1";
    // The space is deliberate input: the tests that log in only pass if the connector copes with
    // it.
    connection.bankCode = "1203 0000";
    connection.url = bank.url();
    connection.userId = "kunde1";
    connection.productId = "KORVANETEST";
  }
  ~Fixture() {
    // The destructor body runs before the members are destroyed, so the module never holds a
    // pointer to a dead store.
    connector::setSecrets(nullptr);
    connector::setFintsEnvironment(nullptr);
  }
  // A missing entry and an empty one both give "". Where the difference matters, the tests read
  // the store directly.
  std::string entry(const std::string& name) {
    return store.read(connector::_k(connection.id, name)).value_or("");
  }
  // Only StateError is caught. A raw FinTS exception that the connector failed to translate would
  // escape and fail the test, so each use also checks the translation.
  template <typename T>
  std::string failureOf(QCoro::Task<T>&& task) {
    try {
      await(std::move(task));
    } catch (const StateError& e) {
      return e.what();
    }
    return "passed";
  }
};

const LocalDateTime kFrom(Date{2026, 1, 1});

// The first case has a plain http address too, yet expects the message about the product number:
// that check comes first. The third shows that https alone is not enough when the address carries
// a user name and password.
TEST(BankConnectorFints, RefusedBeforeAnyContact) {
  struct Case {
    std::string productId, url, message;
  } cases[] = {
      {" ", "http://x", "FinTS-Produktregistrierungsnummer fehlt."},
      {"P", "http://127.0.0.1/fints", "Die FinTS-Adresse muss mit https:// beginnen."},
      {"P", "https://user:pw@127.0.0.1/", "Die FinTS-Adresse muss mit https:// beginnen."},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.connection.productId = c.productId;
    f.connection.url = c.url;
    // Opening succeeds even with bad settings; the refusal comes with the first operation.
    auto conn = connector::open(f.connection, f.prompts);
    EXPECT_TRUE(f.failureOf(conn->accounts()).starts_with(c.message)) << c.url;
    // Closing must work although no login ever took place.
    await(conn->close());
    EXPECT_EQ(f.prompts.pinAsked, 0);
    EXPECT_TRUE(f.bank.received().empty());
    EXPECT_TRUE(f.store.entries.empty());
  }
}

TEST(BankConnectorFints, CancelledPinPromptEndsWithoutContactAndCloseWritesNothing) {
  Fixture f;
  // An empty PIN rather than nullopt: it has to count as a cancelled prompt as well.
  f.prompts.pins = {std::string()};
  auto conn = connector::open(f.connection, f.prompts);
  EXPECT_EQ(f.failureOf(conn->transactions(kFrom)), "Abruf abgebrochen.");
  await(conn->close());
  EXPECT_TRUE(f.store.entries.empty());
  EXPECT_TRUE(f.bank.received().empty());
}

TEST(BankConnectorFints, AccountsThenTransactionsWithATanAndTheSavedState) {
  Fixture f;
  f.bank.bookings = 4;
  // Only the statement request HKKAZ needs a TAN, so listing the accounts must pass without one.
  // That is why a single TAN answer is enough here and just one request is expected below.
  f.bank.tanFor = {"HKKAZ"};
  f.prompts.pins = {kScenarioPin};
  f.prompts.tans = {kScenarioTan};
  f.prompts.choice = 0;
  {
    // The connector lives in its own block, so it is gone before the store is examined.
    auto conn = connector::open(f.connection, f.prompts);
    const auto accounts = await(conn->accounts());
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].iban, "DE02120300000001234567");
    EXPECT_EQ(accounts[0].owner, "Erika Muster");
    // \xC2\xB7 is the middle dot in UTF-8; it separates account name, IBAN and owner.
    EXPECT_EQ(accounts[0].label(),
              "Girokonto \xC2\xB7 DE02120300000001234567 \xC2\xB7 Erika Muster");
    const auto fetched = await(conn->transactions(kFrom));
    EXPECT_EQ(fetched.size(), 4u);
    for (const auto& t : fetched) EXPECT_EQ(t.accountIban, "DE02120300000001234567");
    await(conn->close());
    EXPECT_FALSE(conn->warning());
  }
  EXPECT_EQ(f.prompts.pinAsked, 1);  // one login for both operations
  EXPECT_EQ(f.prompts.titles, std::vector<std::string>{"TAN-Verfahren wählen"});
  ASSERT_EQ(f.prompts.requests.size(), 1u);
  EXPECT_FALSE(f.prompts.requests[0].decoupled);
  EXPECT_EQ(f.prompts.requests[0].challenge, "Bitte TAN eingeben");
  EXPECT_FALSE(f.entry("state").empty());
  EXPECT_FALSE(f.entry("tanmethod").empty());
  EXPECT_FALSE(f.store.read(connector::_k("bank1", "pin")));  // savePin off
  // Looks through every entry, whatever its name, because the saved state could carry PIN or TAN
  // by accident.
  for (const auto& [name, value] : f.store.entries) {
    EXPECT_EQ(value.find(kScenarioPin), std::string::npos) << name;
    EXPECT_EQ(value.find(kScenarioTan), std::string::npos) << name;
  }

  // The next connector asks the PIN again, but not the method.
  f.prompts.pins = {kScenarioPin};
  f.prompts.tans = {kScenarioTan};
  auto again = connector::open(f.connection, f.prompts);
  EXPECT_EQ(await(again->transactions(kFrom)).size(), 4u);
  await(again->close());
  EXPECT_EQ(f.prompts.pinAsked, 2);
  // Still the one title from the first run: the method was read from the store.
  EXPECT_EQ(f.prompts.titles.size(), 1u);
}

TEST(BankConnectorFints, SavedPinAndARefusedPinIsForgotten) {
  Fixture f;
  EXPECT_TRUE(connector::canKeepSecrets());
  f.connection.savePin = true;
  // A wrong PIN, while the connection asks to keep it.
  f.prompts.pins = {std::string("falsch12")};
  f.prompts.choice = 0;
  auto conn = connector::open(f.connection, f.prompts);
  const std::string message = f.failureOf(conn->accounts());
  EXPECT_TRUE(message.starts_with("PIN falsch oder Zugang gesperrt: ")) << message;
  EXPECT_NE(message.find("PIN falsch"), std::string::npos);  // the bank's own text
  await(conn->close());
  // If the refused PIN were kept, the next fetch would send it again without asking, and banks
  // lock an access after several wrong attempts.
  EXPECT_FALSE(connector::hasPin("bank1"));

  f.prompts.pins = {kScenarioPin};
  auto next = connector::open(f.connection, f.prompts);
  EXPECT_EQ(await(next->accounts()).size(), 1u);
  await(next->close());
  EXPECT_TRUE(connector::hasPin("bank1"));
  // No PIN is scripted any more, so a prompt would end as a cancel. The third connector can only
  // succeed with the saved PIN.
  auto third = connector::open(f.connection, f.prompts);
  EXPECT_EQ(await(third->accounts()).size(), 1u);
  await(third->close());
  // One prompt for the wrong PIN and one for the right one.
  EXPECT_EQ(f.prompts.pinAsked, 2);
}

TEST(BankConnectorFints, DroppedConnectionIsReportedInGerman) {
  Fixture f;
  f.bank.bookings = 2;
  f.prompts.pins = {kScenarioPin};
  // The rule applies to HKKAZ only, so the login goes through and the connection breaks at the
  // statement request.
  f.bank.rule("drop", ScenarioBank::at("HKKAZ"),
              [](const fints::testing::ScenarioRequest&) { return ScenarioBank::dropped(); });
  auto conn = connector::open(f.connection, f.prompts);
  EXPECT_EQ(f.failureOf(conn->transactions(kFrom)),
            "Bank nicht erreichbar: Die Verbindung brach ab, bevor die Bank antwortete. Bitte "
            "erneut abrufen.");
  await(conn->close());
  // Sent once: a dropped request is not repeated on its own.
  EXPECT_EQ(f.bank.count("HKKAZ"), 1);
  EXPECT_FALSE(f.entry("state").empty());  // kept after a failed fetch too
}

// A certificate the system does not trust, nothing listening and no answer in
// time: three failures, three German texts.
TEST(BankConnectorFints, UntrustedRefusedAndTimedOutEachSayWhatHappened) {
  std::set<std::string> seen;
  for (const std::string kind : {"untrusted", "refused", "timed out"}) {
    SCOPED_TRACE(kind);
    // A new fixture for each kind, so no rule, address or timeout carries over to the next.
    Fixture f;
    f.bank.bookings = 2;
    f.prompts.pins = {kScenarioPin};
    if (kind == "untrusted") f.trustBank = false;
    if (kind == "refused") f.connection.url = refusingUrl();
    if (kind == "timed out") {
      // Down from 30 seconds, to keep the wait for an answer that never comes short.
      f.timeout = std::chrono::seconds(3);
      f.bank.rule("late", ScenarioBank::at("HKKAZ"),
                  [](const fints::testing::ScenarioRequest&) { return ScenarioBank::noAnswer(); });
    }
    auto conn = connector::open(f.connection, f.prompts);
    const std::string message = f.failureOf(conn->transactions(kFrom));
    await(conn->close());
    // A set drops duplicates, so its size of 3 at the end proves that no two kinds share a text.
    seen.insert(message);
    if (kind == "untrusted") {
      EXPECT_TRUE(message.starts_with("Das Zertifikat der Bank ist nicht vertrauenswürdig: "))
          << message;
      EXPECT_TRUE(message.ends_with(" Keine Daten gesendet.")) << message;
      // The handshake fails before any request is sent, which is what the message promises the
      // user.
      EXPECT_TRUE(f.bank.received().empty());
    } else if (kind == "refused") {
      EXPECT_EQ(message,
                "Bank nicht erreichbar: Verbindung abgelehnt, unter der FinTS-Adresse nimmt kein "
                "Server Verbindungen an. Bitte FinTS-Adresse prüfen.");
    } else {
      EXPECT_EQ(message, "Bank nicht erreichbar (Zeitüberschreitung).");
      // The request did arrive, once; after the timeout it is not sent again.
      EXPECT_EQ(f.bank.count("HKKAZ"), 1);
    }
  }
  EXPECT_EQ(seen.size(), 3u);
}

// A device without a keyring: the PIN typed for the run is enough, also
// where the connection asks to keep it; nothing is kept, so the next
// connector asks PIN and TAN method again.
TEST(BankConnectorFints, DeviceWithoutKeyringFetchesWithTheTypedPin) {
  Fixture f;
  f.store.unavailable = "kein Secret Service";
  // The test relies on this field switching the store off for the whole module.
  EXPECT_FALSE(connector::canKeepSecrets());
  f.bank.bookings = 2;
  f.prompts.pins = {kScenarioPin, kScenarioPin};
  // Indexes count from 0, so this takes the second method; the bank must offer at least two.
  f.prompts.choice = 1;
  for (int run = 0; run < 2; ++run) {
    // The first run does not ask to keep the PIN, the second does. Both must fetch all the same.
    f.connection.savePin = run == 1;
    auto conn = connector::open(f.connection, f.prompts);
    EXPECT_EQ(await(conn->accounts()).size(), 1u);
    EXPECT_EQ(await(conn->transactions(kFrom)).size(), 2u);
    await(conn->close());
  }
  EXPECT_EQ(f.prompts.pinAsked, 2);
  // The chosen method could not be stored either, so each run asks for it.
  EXPECT_EQ(f.prompts.titles.size(), 2u);
  EXPECT_FALSE(connector::hasPin("bank1"));
  EXPECT_TRUE(f.store.entries.empty());
  // Asked to keep the PIN, the device says in German why it cannot.
  EXPECT_THROW(connector::setPin("bank1", kScenarioPin), KeyringUnavailable);
}

// Hands exceptions straight to fintsError, without a bank, and compares whole sentences. A changed
// wording must therefore be changed here too.
TEST(BankConnectorErrors, EveryKindIsAGermanSentence) {
  using namespace fints;
  // The feedback says 9942, while some rows pass a message with another code. In the TAN row the
  // expected sentence quotes 9941, so the text comes from the exception's message and not from
  // this list.
  const FeedbackList bank{FinTsFeedback{.code = "9942", .text = "PIN gesperrt"}};
  struct Case {
    // An exception_ptr keeps the concrete type, so one table can hold them all and fintsError can
    // still tell them apart.
    std::exception_ptr error;
    std::string message;
  } cases[] = {
      {std::make_exception_ptr(FinTsDecoupledTimeoutException("x")),
       "Freigabe in der Banking-App nicht rechtzeitig erteilt."},
      {std::make_exception_ptr(FinTsTanCancelledException(kTanEntryCancelled)),
       "Freigabe abgebrochen."},
      {std::make_exception_ptr(FinTsTanException(bank, "9941: TAN falsch")),
       "TAN abgelehnt oder abgelaufen: 9941: TAN falsch"},
      {std::make_exception_ptr(FinTsPinException(bank, "9942: PIN gesperrt")),
       "PIN falsch oder Zugang gesperrt: 9942: PIN gesperrt"},
      {std::make_exception_ptr(FinTsTanSetupException("No usable TAN method")),
       "Die Bank bietet kein passendes TAN-Verfahren für diesen Zugang."},
      {std::make_exception_ptr(FinTsLoginRefusedException(bank, "9010: Gesperrt")),
       "Anmeldung abgelehnt: 9010: Gesperrt"},
      {std::make_exception_ptr(FinTsTransportException(kRequestTimedOut, std::nullopt, false,
                                                       TransportFailure::timedOut)),
       "Bank nicht erreichbar (Zeitüberschreitung)."},
      {std::make_exception_ptr(FinTsTransportException("HTTP 503", 503)),
       "Bank nicht erreichbar (FinTS-Adresse prüfen): Der Server antwortet mit HTTP-Status 503."},
      {std::make_exception_ptr(FinTsBankException(bank, "9050: Teilweise fehlerhaft")),
       "Die Bank meldet: 9050: Teilweise fehlerhaft"},
      {std::make_exception_ptr(FinTsProtocolException("Malformed bank data")),
       "Die Antwort der Bank ist nicht lesbar (FinTS-Protokollfehler). Bitte später erneut "
       "abrufen."},
      {std::make_exception_ptr(FinTsUnsupportedException("no")),
       "Die Bank bietet diesen Abruf für das Konto nicht an."},
      {std::make_exception_ptr(FinTsArgumentError("userId", "Must not be empty")),
       "Angaben unvollständig: Anmeldename fehlt."},
      {std::make_exception_ptr(
           FinTsArgumentError("bankCode", "A German bank code (BLZ) has eight digits")),
       "Angaben unvollständig: Eine deutsche Bankleitzahl hat acht Ziffern."},
      {std::make_exception_ptr(StateError("Keine Berechtigung")), "Keine Berechtigung"},
  };
  // In the last row a StateError keeps its own text, so a message already meant for the user is
  // not wrapped a second time.
  for (const auto& c : cases) EXPECT_EQ(connector::fintsError(c.error), c.message);
  // Any other network failure gets the general advice.
  EXPECT_EQ(
      connector::fintsError(std::make_exception_ptr(FinTsTransportException("Netzwerkfehler"))),
      "Bank nicht erreichbar (FinTS-Adresse prüfen). Bitte Internetverbindung prüfen und "
      "erneut abrufen.");
}

TEST(BankConnectorSecrets, PinKeyForgetAndLegacyMigration) {
  MemoryCredentialStore store;
  connector::setSecrets(&store);
  connector::setPin("b", "1234");
  EXPECT_TRUE(connector::hasPin("b"));
  // Setting an empty PIN deletes the entry.
  connector::setPin("b", std::string());
  EXPECT_FALSE(connector::hasPin("b"));
  connector::setApiKey("b", " login ", std::nullopt);
  // A login without its secret does not count as a key.
  EXPECT_FALSE(connector::hasApiKey("b"));
  connector::setApiKey("b", " login ", " qk-test-geheim-5521 ");
  // The entry name is built from the connection id, and the blanks around the secret are gone.
  EXPECT_EQ(store.entries.at("korvane.bank.b.secret"), "qk-test-geheim-5521");
  connector::setPin("b", "1234");
  // Written by hand, since no connector runs here. With these, forget has to clear PIN, both parts
  // of the key, dialog state and TAN method.
  store.entries["korvane.bank.b.state"] = "{}";
  store.entries["korvane.bank.b.tanmethod"] = "942";
  connector::forget("b");
  EXPECT_TRUE(store.entries.empty());

  store.entries[connector::kLegacyLogin] = "alt";
  // Half of the old pair is not migrated, and it is left where it is instead of being lost.
  EXPECT_FALSE(connector::migrateLegacy());
  EXPECT_EQ(store.entries.size(), 1u);
  store.entries[connector::kLegacySecret] = "geheim";
  const auto migrated = connector::migrateLegacy();
  ASSERT_TRUE(migrated);
  EXPECT_EQ(migrated->kind, "qonto");
  EXPECT_EQ(migrated->name, "Geschäftskonto");
  // The key now lies under the id of the new connection, and the old login entry is removed so
  // that it is not migrated twice.
  EXPECT_TRUE(connector::hasApiKey(migrated->id));
  EXPECT_FALSE(store.entries.count(connector::kLegacyLogin));
  // The store is a local variable; the module must not keep a pointer to it.
  connector::setSecrets(nullptr);
}

TEST(BankConnectorFints, UnknownKindIsRefused) {
  Script prompts;
  BankConnection c;
  c.kind = "telex";
  // Here open itself throws, not the first operation, so neither a secret store nor a bank is
  // needed.
  EXPECT_THROW(connector::open(c, prompts), StateError);
}

}  // namespace
}  // namespace korvane
