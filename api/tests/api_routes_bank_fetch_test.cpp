// The two fetch routes over a fake bank: rights, body, answer and status.

#include <gtest/gtest.h>

#include "api/tests/api_fixture.h"
#include "bank/src/bank_fetch.h"
#include "bank/src/connector_io.h"
#include "fints/tests/support/qt_loop.h"

namespace korvane::api {
namespace {

// What one bank connection answers and what was asked of it. It is kept apart from the connector,
// so a test can still read `asked` and `opened` once the connector is gone.
struct Fake {
  std::vector<BankTransaction> transactions;
  std::optional<std::string> failure;
  std::vector<LocalDateTime> asked;
  int opened = 0;
};

class FakeConnector : public BankConnector {
 public:
  // Counts each connector made, whether or not it is then asked for transactions.
  explicit FakeConnector(Fake& f) : f_(f) { ++f_.opened; }
  QCoro::Task<std::vector<BankAccountInfo>> accounts() override { co_return {}; }
  QCoro::Task<std::vector<BankTransaction>> transactions(LocalDateTime since) override {
    // Noted before the failure is thrown, so a failing fetch also leaves its date here.
    f_.asked.push_back(since);
    if (f_.failure) throw StateError(*f_.failure);
    // Returns a copy, so the next fetch gets the same bookings again.
    co_return std::vector<BankTransaction>(f_.transactions);
  }
  QCoro::Task<void> close() override { co_return; }

 private:
  Fake& f_;
};

// Replaces the global `openBankConnector` for the length of a test, so that a fetch reaches a
// `Fake` chosen by connection id.
class ApiRoutesBankFetch : public korvane::testing::ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    saved_ = openBankConnector;
    openBankConnector = [this](const BankConnection& c, BankPrompts&) {
      // Creates the `Fake` on first use if the test has not set one up. The connector keeps a
      // reference to it, which stays valid because inserting into a `std::map` moves no element.
      return std::make_unique<FakeConnector>(fakes_[c.id]);
    };
  }
  void TearDown() override {
    // The replacement captures `this`, so it must be gone before the fixture is.
    openBankConnector = saved_;
    ApiFixture::TearDown();
  }
  void addConnection(const std::string& id, const std::string& name) {
    BankConnection c;
    c.id = id;
    c.name = name;
    store_->ui.bankConnections.push_back(c);
  }
  // Waits for the asynchronous handler to finish, so tests can use the answer like that of a plain
  // call.
  HttpResponse post(const std::string& path, const std::string& body) {
    return fints::testing::await(api_->_handleAsync(request("POST", path, body)));
  }

  BankConnectorOpener saved_;
  std::map<std::string, Fake> fakes_;
};

BankTransaction booking(const std::string& id, const char* amount) {
  BankTransaction t;
  t.id = id;
  t.date = LocalDateTime(Date{2026, 3, 2});
  t.amount = Decimal::parse(amount);
  t.purpose = "Umsatz " + id;
  return t;
}

TEST_F(ApiRoutesBankFetch, TwoConnectionsOneFailingAnswers502WithBoth) {
  addConnection("a", "Alt");
  addConnection("b", "Giro");
  fakes_["a"].failure = "Bank nicht erreichbar (Zeitüberschreitung).";
  fakes_["b"].transactions = {booking("fints-1", "12.00"), booking("fints-2", "-7.50")};
  // Both paths must give the same answer. On the second pass the same two bookings come again and
  // "gelesen" is still 2, as it counts what was read, not what was new.
  for (const char* path : {"/api/v1/bank/abrufen", "/api/v1/bank/qonto"}) {
    const auto r = post(path, R"({"ab":"2026-02-01"})");
    // One failing connection turns the whole answer into 502, although the other one was read.
    EXPECT_EQ(r.status, 502) << r.body;
    const Json j = Json::parse(r.body);
    EXPECT_EQ(j["gelesen"], 2);
    ASSERT_EQ(j["verbindungen"].size(), 2u);
    EXPECT_EQ(j["verbindungen"][0]["fehler"], "Bank nicht erreichbar (Zeitüberschreitung).");
    EXPECT_FALSE(j["verbindungen"][1].contains("fehler"));
  }
  EXPECT_EQ(fakes_["b"].asked.at(0), LocalDateTime(Date{2026, 2, 1}));

  const auto one = post("/api/v1/bank/abrufen", R"({"verbindung":"b"})");
  EXPECT_EQ(one.status, 200) << one.body;
  // Both bookings are known from the earlier fetches, so nothing is new.
  EXPECT_EQ(Json::parse(one.body)["neu"], 0);
  // Once for each path above; the fetch that names "b" leaves "a" unopened.
  EXPECT_EQ(fakes_["a"].opened, 2);
}

TEST_F(ApiRoutesBankFetch, BadBodiesAndRefusalsLeaveEverythingAlone) {
  addConnection("b", "Giro");
  store_->saveUi();
  // Taken after the connection is added, so only the refused requests could make a difference.
  const std::string before = memoryState();
  struct Case {
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {R"({"ab":"gestern"})", 400, ""},
      {R"({"verbindung":"zz"})", 409, "Bankverbindung zz nicht gefunden."},
      {"[1]", 400, ""},
  };
  for (const auto& c : cases) {
    const auto r = post("/api/v1/bank/abrufen", c.body);
    EXPECT_EQ(r.status, c.status) << c.body << ": " << r.body;
    // An empty message means that only the status is compared.
    if (!c.message.empty()) {
      EXPECT_EQ(Json::parse(r.body)["fehler"], c.message);
    }
  }
  EXPECT_EQ(memoryState(), before);
  // The body with "gestern" names no connection, so "b" stays unopened only because the date is
  // refused first.
  EXPECT_EQ(fakes_["b"].opened, 0);
}

TEST_F(ApiRoutesBankFetch, WithoutTheFinanceRightNoPromptAndNoBank) {
  signInAs(Role::taxAdvisor);
  addConnection("b", "Giro");
  const auto r = post("/api/v1/bank/abrufen", "");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(Json::parse(r.body)["fehler"], "Keine Berechtigung für Finanzen.");
  EXPECT_EQ(fakes_["b"].opened, 0);
}

TEST_F(ApiRoutesBankFetch, WithoutAScreenThePromptsRefuse) {
  openBankConnector = saved_;  // the real FinTS connector, which asks for the PIN
  BankConnection c;
  c.id = "f";
  c.url = "https://127.0.0.1:9/fints";
  c.productId = "P";
  c.bankCode = "12030000";
  c.userId = "u";
  store_->ui.bankConnections.push_back(c);
  // Holds no PIN, so the connector has to ask for one. The store is local to this test, and the
  // global pointer to it is cleared right after the request.
  MemoryCredentialStore secrets;
  connector::setSecrets(&secrets);
  const auto r = post("/api/v1/bank/abrufen", "{}");
  connector::setSecrets(nullptr);
  EXPECT_EQ(r.status, 502);
  // The refusal of the prompt arrives as the error of this one connection, under the same 502 as
  // an unreachable bank.
  EXPECT_EQ(Json::parse(r.body)["verbindungen"][0]["fehler"],
            "Korvane ist nicht im Vordergrund; PIN/TAN kann nicht abgefragt werden.");
}

}  // namespace
}  // namespace korvane::api
