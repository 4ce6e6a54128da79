// What only PostgreSQL can do: go away while a request is in its middle.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <thread>
#include <vector>

#include "server/tests/support/live_server.h"

namespace korvane::server {
namespace {

Json contact(const std::string& id, const std::string& once = "") {
  Json c{{"entity", "contacts"}, {"id", id}, {"data", {{"name", id}}}};
  if (!once.empty()) c["idempotencyKey"] = once;
  return c;
}

// The firm's service on a database of its own in `pg`.
struct Firm {
  std::unique_ptr<Db> db;
  std::unique_ptr<Service> service;
  explicit Firm(testing::ScratchPostgres& pg) : db(openDb(pg.freshDatabase("korvane"))) {
    migrate(*db);
    testing::addFirmUsers(*db);
    service = std::make_unique<Service>(*db, SecretBox{});
  }
  Response call(const std::string& method, const std::string& target, const Json& body,
                const std::string& token) {
    return service->handle(Request{method, target, token.empty() ? "" : "Bearer " + token,
                                   body.is_null() ? "" : body.dump(), "10.0.0.1"});
  }
};

TEST(ServerPostgres, GoneMidRequestAnswers503StoresNothingAndResumes) {
  KORVANE_REQUIRE_ENGINE(std::string("postgresql"));
  // Its own, as this test stops it; durable, as after a failing machine.
  testing::ScratchPostgres pg(true);
  Firm firm(pg);
  auto call = [&](const std::string& method, const std::string& target, const Json& body,
                  const std::string& token) { return firm.call(method, target, body, token); };
  Response login = call("POST", "/api/v1/login",
                        Json{{"email", "chefin@example.de"}, {"password", "geheim"}}, "");
  ASSERT_EQ(login.status, 200) << login.body;
  const std::string token = Json::parse(login.body)["token"];
  // Two changes are written when the third waits for a table another
  // session holds; then the database goes away.
  PGconn* holder = PQconnectdb(pg.conninfo("korvane").c_str());
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
  PQclear(PQexec(holder, "BEGIN"));
  PGresult* locked = PQexec(holder, "LOCK TABLE outcomes IN ACCESS EXCLUSIVE MODE");
  ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQresultErrorMessage(locked);
  PQclear(locked);
  const Json body{{"device", "A"},
                  {"baseSeq", 0},
                  {"changes", Json::array({contact("c1"), contact("c2"), contact("c3", "k3")})}};
  Response midway;
  std::thread device([&] { midway = call("POST", "/api/v1/changes", body, token); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (pg.exec("korvane", "SELECT count(*) FROM pg_locks WHERE NOT granted") == "0" &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pg.stop();
  device.join();
  PQfinish(holder);
  const std::string gone =
      "Die Datenbank ist nicht erreichbar (PostgreSQL). Bitte gleich noch einmal versuchen.";
  EXPECT_EQ(midway.status, 503) << midway.body;
  EXPECT_EQ(Json::parse(midway.body)["error"], gone);
  // While it is away, every request is told so and the server stays.
  Response away = call("GET", "/api/v1/me", nullptr, token);
  EXPECT_EQ(away.status, 503);
  EXPECT_EQ(Json::parse(away.body)["error"], gone);

  pg.start();
  EXPECT_EQ(pg.exec("korvane", "SELECT count(*) FROM changes"), "0");  // nothing half written
  Response again = call("POST", "/api/v1/changes", body, token);
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(Json::parse(again.body)["accepted"], 3);
  EXPECT_EQ(
      pg.exec("korvane", "SELECT string_agg(rid || '@' || seq, ' ' ORDER BY seq) FROM changes"),
      "c1@1 c2@2 c3@3");
}

TEST(ServerPostgres, RestartedDatabaseIsReconnectedOnTheFirstRequest) {
  KORVANE_REQUIRE_ENGINE(std::string("postgresql"));
  // Its own and durable, as this test restarts it.
  testing::ScratchPostgres pg(true);
  Firm firm(pg);
  auto call = [&](const std::string& method, const std::string& target, const Json& body,
                  const std::string& token) { return firm.call(method, target, body, token); };
  const Json owner{{"email", "chefin@example.de"}, {"password", "geheim"}};
  auto login = [&] {
    Response r = call("POST", "/api/v1/login", owner, "");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? Json::parse(r.body)["token"].get<std::string>() : std::string();
  };
  const std::string token = login();
  // Several connections wait in the pool when the database restarts.
  std::vector<std::thread> busy;
  for (int i = 0; i < 4; ++i)
    busy.emplace_back([&] { EXPECT_EQ(call("GET", "/api/v1/me", nullptr, token).status, 200); });
  for (auto& t : busy) t.join();
  int n = 0;
  for (const std::string mode : {"fast", "immediate"}) {
    pg.stop(mode);
    pg.start();
    // An idle server's first login, then a push and a pull.
    EXPECT_FALSE(login().empty()) << mode;
    const Json body{{"device", "A"},
                    {"baseSeq", n},
                    {"changes", Json::array({contact("c" + std::to_string(++n))})}};
    Response pushed = call("POST", "/api/v1/changes", body, token);
    EXPECT_EQ(pushed.status, 200) << mode << " " << pushed.body;
    EXPECT_EQ(call("GET", "/api/v1/changes?since=0", nullptr, token).status, 200) << mode;
  }
  EXPECT_EQ(pg.exec("korvane", "SELECT count(*) FROM changes"), "2");
}

}  // namespace
}  // namespace korvane::server
