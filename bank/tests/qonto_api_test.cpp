// The REST client against a loopback server of our own: headers, pages,
// mapping, refusals and the credential entries.

#include "bank/src/qonto_api.h"

#include <gtest/gtest.h>

#include "bank/src/connector.h"
#include "bank/src/connector_io.h"
#include "core/src/base/errors.h"
#include "fints/tests/support/loopback_bank.h"
#include "fints/tests/support/qt_loop.h"

namespace korvane {
namespace {

using fints::testing::await;
using fints::testing::HttpAnswer;
using fints::testing::LoopbackBank;

const std::string kSecret = "qk-test-geheim-5521";

// Connects a client to a local server and a memory store through static hooks, so only one Api may
// live at a time. The server calls answer for each request; tests set it before the first call and
// may replace it between calls.
struct Api {
  std::function<HttpAnswer(const std::string&)> answer;
  LoopbackBank server{[this](const std::string& path, const std::string&) { return answer(path); }};
  MemoryCredentialStore store;
  QontoClient client;

  Api() {
    connector::setSecrets(&store);
    QontoClient::_setTestAccess(server.url("/v2"), server.clientTls());
    // The hooks come first: the client gets its address and certificate from the test access, and
    // its key goes into the memory store.
    client = QontoClient::forConnection("q1");
    // The blanks are on purpose; the header check expects them to be gone.
    client.setKey(" firma-1234 ", " " + kSecret + " ");
  }
  ~Api() {
    QontoClient::_setTestAccess(std::nullopt, std::nullopt);
    connector::setSecrets(nullptr);
  }
  // Takes any std::exception, so the tests compare the text of a failure and not its type.
  template <typename T>
  std::string failureOf(QCoro::Task<T>&& task) {
    try {
      await(std::move(task));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "passed";
  }
};

// The status stays at its default, which the client takes as success.
HttpAnswer json(const std::string& body) { return {.body = body}; }

TEST(QontoClient, AccountsWithHeadersNamesAndBalances) {
  Api api;
  api.answer = [](const std::string&) {
    return json(R"({"organization":{"bank_accounts":[
      {"id":"acc-1","name":"Haupt","iban":"FR76 3000 1","balance_cents":12345},
      {"id":7,"balance_cents":-5}, 3]}})");
  };
  const auto accounts = await(api.client.accounts());
  // Three entries are sent, but the bare 3 is no object and is skipped.
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0].balance, "123.45");
  // A missing name becomes "Konto", and the numeric id 7 becomes text.
  EXPECT_EQ(accounts[1].name, "Konto");
  EXPECT_EQ(accounts[1].id, "7");
  // -5 cents: the euro part is 0, so the sign must not be derived from it.
  EXPECT_EQ(accounts[1].balance, "-0.05");
  const auto& r = api.server.requests().at(0);
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/v2/organization");
  // The header is login and secret with a colon between them, with no scheme word in front.
  EXPECT_EQ(r.headers.at("authorization"), "firma-1234:" + kSecret);
  EXPECT_EQ(r.headers.at("accept"), "application/json");
}

TEST(QontoClient, PagesAreReadAndTheAccountIdIsEncoded) {
  Api api;
  std::vector<std::string> paths;
  api.answer = [&](const std::string& path) {
    paths.push_back(path);
    // The page is counted from the requests so far, so t3 as third id shows that the client asked
    // three times and kept the order.
    const int page = static_cast<int>(paths.size());
    return json(
        R"({"transactions":[{"id":"t)" + std::to_string(page) +
        R"(","status":"completed","amount_cents":100,"side":"credit","settled_at":"2026-03-01T10:00:00.000Z"}],"meta":{"total_pages":3}})");
  };
  // The id contains & and =. Sent as it is, it would add a current_page parameter of its own to
  // the query.
  const auto list =
      await(api.client.transactionsOf("a&current_page=9", "DE02", LocalDateTime(Date{2026, 1, 1})));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].id, "qonto-t3");
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_TRUE(
      paths[0].starts_with("/v2/transactions?bank_account_id=a%26current_page%3D9&status[]="))
      << paths[0];
  EXPECT_NE(paths[2].find("current_page=3"), std::string::npos);
  // Checks only the century, because the date is sent in UTC: local midnight on 1 January 2026 is
  // still 31 December 2025 where the clock is ahead of it.
  EXPECT_NE(paths[0].find("settled_at_from=20"), std::string::npos);
  EXPECT_NE(paths[0].find("Z"), std::string::npos);

  // The earlier requests are removed so that the count below covers this fetch alone.
  paths.clear();
  api.answer = [&](const std::string& path) {
    paths.push_back(path);
    return json(R"({"transactions":[]})");
  };
  EXPECT_TRUE(
      await(api.client.transactionsOf("a", "DE02", LocalDateTime(Date{2026, 1, 1}))).empty());
  EXPECT_EQ(paths.size(), 1u);  // no "meta": one page
}

TEST(QontoClient, RefusalsAndBadAnswers) {
  Api api;
  struct Case {
    HttpAnswer answer;
    std::string message;
  } cases[] = {
      {{.status = 401, .reason = "Unauthorized"},
       "Die Bank lehnt den Schlüssel ab (401). Kennung und Geheimschlüssel prüfen."},
      {{.status = 500, .reason = "Error"}, "Die Bank antwortet mit 500."},
      {json("[1]"), "Die Antwort der Bank ist kein JSON-Objekt."},
      {json("{"), "Die Antwort der Bank ist kein lesbares JSON."},
      {json(R"({"organization":[]})"), "Die Antwort der Bank nennt keine Organisation."},
  };
  for (const auto& c : cases) {
    // The lambda refers to the current case and is replaced in the next round, so it never
    // outlives it.
    api.answer = [&](const std::string&) { return c.answer; };
    EXPECT_EQ(api.failureOf(api.client.accounts()), c.message);
  }
  api.client.setKey("login", std::nullopt);
  // Taken before the call, to prove that a client without a key fails without sending anything.
  const std::size_t before = api.server.requests().size();
  EXPECT_EQ(api.failureOf(api.client.accounts()), "Kein API-Schlüssel hinterlegt.");
  EXPECT_EQ(api.server.requests().size(), before);
  EXPECT_TRUE(api.store.entries.empty());  // a missing part deletes both
}

// A server that takes the request and never answers does not hold the fetch.
TEST(QontoClient, SilentServerAndOversizedAnswer) {
  Api api;
  // Only the second limit is cut, to 300 ms; the server takes the request and then hangs.
  QontoClient::_setTimeouts(std::chrono::seconds(20), std::chrono::milliseconds(300));
  api.answer = [](const std::string&) { return HttpAnswer{.hang = true}; };
  EXPECT_EQ(api.failureOf(api.client.accounts()), "Bank nicht erreichbar (Zeitüberschreitung).");
  // The limits are static and outlast this Api, so the short one must not stay for later tests.
  QontoClient::_setTimeouts(std::chrono::seconds(20), std::chrono::seconds(90));
  api.answer = [](const std::string&) {
    // One byte above the limit. Blanks alone are no valid JSON either, so the message also shows
    // that the size is checked before the text is parsed.
    return HttpAnswer{.body = std::string(QontoClient::kMaxBody + 1, ' ')};
  };
  EXPECT_EQ(api.failureOf(api.client.accounts()),
            "Die Antwort der Bank ist zu groß (mehr als 16 MiB).");
}

TEST(QontoClient, MapperCases) {
  const auto map = [](const std::string& text) {
    return QontoMapper::fromJson(Json::parse(text), "DE02");
  };
  // A pending booking gives no record, even with a settlement date.
  EXPECT_FALSE(map(R"({"status":"pending","amount_cents":5,"settled_at":"2026-01-01T00:00:00Z"})"));
  // Every fallback at once: no settled_at, so emitted_at counts; a blank clean name, so the
  // trimmed label is taken. Reference and note are joined by a slash, and "debit" turns 1999 cents
  // into -19.99.
  const auto debit = map(R"({"id":"x","status":"completed","amount_cents":1999,"side":"debit",
    "emitted_at":"2026-03-01T10:00:00Z","clean_counterparty_name":"  ","label":" Bäcker ",
    "reference":"RE-7","note":"Brot","transfer":{"counterparty_account_number":"DE02 1203"}})");
  ASSERT_TRUE(debit);
  EXPECT_EQ(debit->amount, Decimal::parse("-19.99"));
  EXPECT_EQ(debit->counterparty, "Bäcker");
  EXPECT_EQ(debit->purpose, "RE-7 / Brot");
  EXPECT_EQ(debit->counterpartyIban, "DE021203");
  EXPECT_EQ(debit->id, "qonto-x");
  EXPECT_EQ(debit->accountIban, "DE02");
  // Other field names: transaction_id for the id and a decimal amount for the cents. 0.005 is
  // rounded up to 0.01, a missing side leaves the amount positive, and a reference without a note
  // gets no slash.
  const auto half = map(R"({"transaction_id":"y","status":"completed","amount":0.005,
    "settled_at":"2026-03-01T10:00:00Z","reference":"nur"})");
  EXPECT_EQ(half->amount, Decimal::parse("0.01"));
  EXPECT_EQ(half->purpose, "nur");
  EXPECT_EQ(half->counterparty, "");
  EXPECT_EQ(half->id, "qonto-y");
  // Just after midnight UTC is the same local day here (UTC+1 or +2).
  const auto late = map(R"({"id":"z","status":"completed","amount_cents":1,
    "settled_at":"2026-03-01T23:30:00Z"})");
  // The expected day uses the same local conversion, so the test holds in any time zone. At UTC+1
  // it is 2 March, 00:30.
  EXPECT_EQ(late->date.date(), LocalDateTime::parse("2026-03-01T23:30:00Z").toLocal().date());
  // With neither a settlement nor an emission date the booking is refused, not given a made-up
  // day.
  EXPECT_THROW(map(R"({"id":"z","status":"completed","amount_cents":1})"), FormatError);
}

// A number beyond what its field allows was undefined behaviour (a negated
// INT64_MIN, float-to-integer casts of 1e300); now the fetch fails in German,
// naming the field, and nothing of the answer is taken.
TEST(QontoClient, NumbersOutOfRangeAreRefusedNamingTheField) {
  Api api;
  // Both texts stop in the middle of the JSON; each case adds its number and the closing brackets.
  const std::string kAccounts = R"({"organization":{"bank_accounts":[{"id":"a","balance_cents":)";
  const std::string kTx =
      R"({"transactions":[{"id":"t","status":"completed","settled_at":"2026-03-01T10:00:00Z",)";
  // accounts selects the call to make; message holds just the quoted field name, and the sentence
  // around it is added in the loop.
  const struct {
    bool accounts;
    std::string body;
    std::string message;
  } cases[] = {
      {true, kAccounts + "-9223372036854775808}]}}", "„balance_cents“"},
      {true, kAccounts + "1e300}]}}", "„balance_cents“"},
      {true, kAccounts + "18446744073709551615}]}}", "„balance_cents“"},
      {false, kTx + R"("amount_cents":1}],"meta":{"total_pages":1e300}})", "„meta.total_pages“"},
      {false, kTx + R"("amount_cents":-9223372036854775808}]})", "„amount_cents“"},
      {false, kTx + R"("amount":1e300}]})", "„amount“"},
      {false, kTx + R"("amount":-1e300}]})", "„amount“"},
  };
  for (const auto& c : cases) {
    api.answer = [&](const std::string&) { return json(c.body); };
    const std::string failure =
        c.accounts ? api.failureOf(api.client.accounts())
                   : api.failureOf(api.client.transactionsOf("a", "DE02",
                                                             LocalDateTime(Date{2026, 1, 1})));
    EXPECT_EQ(failure,
              "Die Bank liefert für " + c.message + " eine Zahl außerhalb des Wertebereichs.")
        << c.body;
  }
  // At the bounds: 10^11 euros, a float page count.
  api.answer = [&](const std::string&) { return json(kAccounts + "-10000000000000}]}}"); };
  // -10,000,000,000,000 cents divided by 100 are -100,000,000,000 euros: large, but still
  // accepted.
  EXPECT_EQ(await(api.client.accounts()).at(0).balance, "-100000000000.00");
  // Goes straight to the mapper with the first transaction, so the bound is checked there without
  // a request.
  const auto t = QontoMapper::fromJson(Json::parse(kTx + R"("amount":-100000000000}]})")["transactions"][0], "DE02");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->amount.toString(), "-100000000000");
}

TEST(QontoClient, ApiConnectorFiltersByIban) {
  Api api;
  api.answer = [](const std::string& path) {
    // Only the account list has no query, so the comparison can be exact; any other path is a
    // request for transactions.
    if (path == "/v2/organization")
      return json(R"({"organization":{"bank_accounts":[
        {"id":"a","name":"Eins","iban":"DE02 1203","balance_cents":100},
        {"id":"b","name":"Zwei","iban":"DE99","balance_cents":0}]}})");
    // The account id is read from the query: account a gets booking 1, any other booking 2.
    return json(
        R"({"transactions":[{"id":")" +
        std::string(path.find("=a&") != std::string::npos ? "1" : "2") +
        R"(","status":"completed","amount_cents":100,"settled_at":"2026-03-01T10:00:00Z"}]})");
  };
  BankConnection c;
  // The id under which Api stored the key; with another one the connector would find none.
  c.id = "q1";
  c.kind = "qonto";
  // Written without the space that the bank sends, so the filter has to compare regardless of
  // blanks.
  c.ibans = {"DE021203"};
  // Declines every prompt, so the fetch succeeds only if it does not depend on one.
  struct None : BankPrompts {
    QCoro::Task<std::optional<std::string>> pin(BankConnection&) override {
      co_return std::nullopt;
    }
    QCoro::Task<std::optional<std::string>> tan(const BankConnection&, TanRequest) override {
      co_return std::nullopt;
    }
    QCoro::Task<std::optional<int>> choose(std::string, std::vector<std::string>) override {
      co_return std::nullopt;
    }
    QCoro::Task<void> notice(std::string) override { co_return; }
  } prompts;
  auto conn = connector::open(c, prompts);
  const auto accounts = await(conn->accounts());
  // The list shows both accounts; the filter applies to transactions only, so a user can still
  // pick others.
  ASSERT_EQ(accounts.size(), 2u);
  // The client gives the bare number, and the connector adds the currency.
  EXPECT_EQ(accounts[0].balance, "1.00 EUR");
  const auto fetched = await(conn->transactions(LocalDateTime(Date{2026, 1, 1})));
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].id, "qonto-1");
  // The booking keeps the IBAN as the bank writes it, not as the filter does.
  EXPECT_EQ(fetched[0].accountIban, "DE02 1203");
  await(conn->close());
}

}  // namespace
}  // namespace korvane
