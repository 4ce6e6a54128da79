#include "core/src/sync/sync.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "core/tests/support/run_task.h"
#include "core/tests/support/scripted_exchange.h"

namespace korvane {
namespace {

using testing::runTask;
using testing::ScriptedExchange;

struct Fixture {
  std::shared_ptr<ScriptedExchange> http = std::make_shared<ScriptedExchange>();
  SyncApi api{"https://sync.example/", std::string("tok"), http};
};

template <class F>
std::pair<std::string, int> failure(F&& f) {
  try {
    f();
  } catch (const SyncException& e) {
    return {e.what(), e.status()};
  }
  return {"", -1};
}

Json userJson(const char* role) {
  return Json{{"id", "u1"}, {"email", "kim@example.de"}, {"role", role}};
}

// ---- Records ----

TEST(SyncRecords, ChangeDefaultsAndDeletion) {
  SyncChange c =
      SyncChange::fromJson(Json{{"entity", "contacts"}, {"id", "c1"}, {"data", nullptr}});
  EXPECT_EQ(c.seq, 0);
  EXPECT_EQ(c.device, "");
  EXPECT_EQ(c.user, "");
  EXPECT_TRUE(c.isDeletion());
  EXPECT_TRUE(c.at.isUtc());
  EXPECT_LT(std::abs(c.at.toEpochMicros() - LocalDateTime::nowUtc().toEpochMicros()), 60'000'000);
  EXPECT_EQ(c.key(), "contacts/c1");

  Json j = c.toJson();
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"seq", "entity", "id", "data", "device", "user", "at"}));
  EXPECT_TRUE(j["data"].is_null());
  EXPECT_TRUE(j["at"].get<std::string>().ends_with("Z"));
  SyncChange back = SyncChange::fromJson(j);
  EXPECT_TRUE(back.isDeletion());
  EXPECT_EQ(back.at, c.at);

  EXPECT_THROW(SyncChange::fromJson(Json{{"entity", "x"}}), TypeError);
  EXPECT_THROW(SyncChange::fromJson(Json{{"entity", "x"}, {"id", "1"}, {"data", 3}}), TypeError);
}

TEST(SyncRecords, UserDefaultsAndUnknownRoleIsReadOnly) {
  SyncUser u = SyncUser::fromJson(Json{{"id", "u1"}});
  EXPECT_TRUE(u.active);
  EXPECT_FALSE(u.totp);
  // The safe reading of a role this version does not know: no writing right.
  EXPECT_EQ(u.role, Role::taxAdvisor);
  EXPECT_EQ(SyncUser::fromJson(userJson("superuser")).role, Role::taxAdvisor);
  EXPECT_EQ(SyncUser::fromJson(userJson("accounting")).role, Role::accounting);
  EXPECT_EQ(
      SyncUser::fromJson(userJson("staff")).toJson().dump(),
      R"({"id":"u1","email":"kim@example.de","name":"","role":"staff","active":true,"totp":false})");
}

TEST(SyncRecords, SessionKeepsTheTokenOutOfItsRecord) {
  SyncSession s = SyncSession::fromJson(
      Json{{"serverUrl", "https://s"}, {"token", "geheim"}, {"user", userJson("owner")}});
  EXPECT_EQ(s.token, "geheim");
  EXPECT_EQ(s.deviceId.size(), 19u);
  EXPECT_EQ(s.lastSeq, 0);
  EXPECT_FALSE(s.lastSync);
  Json j = s.toJson();
  EXPECT_FALSE(j.contains("token"));
  EXPECT_FALSE(j.contains("logId"));
  s.logId = "log-2";
  s.lastSync = LocalDateTime::nowUtc();
  SyncSession back = SyncSession::fromJson(s.toJson());
  EXPECT_EQ(back.deviceId, s.deviceId);
  EXPECT_EQ(back.logId, "log-2");
  EXPECT_EQ(back.lastSync, s.lastSync);
  EXPECT_EQ(back.token, "");
  EXPECT_THROW(SyncSession::fromJson(Json{{"serverUrl", "https://s"}}), TypeError);
}

// ---- Addresses ----

TEST(SyncUrl, WhereHttpIsAllowed) {
  const std::string https = "Adresse muss mit https:// beginnen.";
  const std::string plain =
      "Unverschlüsselte Verbindung (http://) ist nur im eigenen Netz erlaubt. Bitte eine "
      "https-Adresse verwenden.";
  struct Case {
    const char* address;
    std::optional<std::string> problem;
  } cases[] = {
      {"https://sync.example.de", std::nullopt},
      {"  https://sync.example.de/  ", std::nullopt},
      {"http://192.168.2.10:8080", std::nullopt},
      {"http://10.0.0.5", std::nullopt},
      {"http://172.31.0.1", std::nullopt},
      {"http://100.64.1.1", std::nullopt},
      {"http://169.254.3.4", std::nullopt},
      {"http://nas:8443", std::nullopt},
      {"http://localhost", std::nullopt},
      {"http://server.lan", std::nullopt},
      {"http://box.home.arpa", std::nullopt},
      {"http://sync.internal", std::nullopt},
      {"http://[::1]:8080", std::nullopt},
      {"http://[fe80::1]", std::nullopt},
      {"http://[fd12:3456::7]", std::nullopt},
      {"http://172.32.0.1", plain},
      {"http://8.8.8.8", plain},
      {"http://sync.example.de", plain},
      {"http://fritz.box", plain},
      {"http://[2001:db8::1]", plain},
      {"http://[::ffff:8.8.8.8]", plain},
      // The integer form of a public address is read as that address.
      {"http://134744072", plain},
      {"ftp://sync.example.de", https},
      {"sync.example.de", https},
      {"https://", https},
      {"", https},
  };
  for (const Case& c : cases) EXPECT_EQ(syncUrlProblem(c.address), c.problem) << c.address;
}

// ---- The client ----

TEST(SyncApi, RequestsCarryAddressHeadersAndBodies) {
  Fixture f;
  f.http->answer(Json{{"token", "t2"}, {"user", userJson("owner")}});
  SyncSession s = runTask(f.api.login("kim@example.de", "pw", std::nullopt));
  EXPECT_EQ(s.serverUrl, "https://sync.example");
  EXPECT_EQ(s.token, "t2");
  EXPECT_EQ(s.user.role, Role::owner);
  EXPECT_EQ(s.deviceId.size(), 19u);
  const HttpRequest& r = f.http->requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "https://sync.example/api/v1/login");
  EXPECT_EQ(r.timeout, std::chrono::seconds(20));
  EXPECT_FALSE(f.http->body(0).contains("code"));
  EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>{"content-type",
                                                               "application/json; charset=utf-8"}));
  EXPECT_EQ(r.headers[1], (std::pair<std::string, std::string>{"authorization", "Bearer tok"}));

  f.http->answer(Json{{"user", userJson("staff")}});
  runTask(f.api.saveUser({.email = "neu@example.de", .name = "Neu", .role = Role::staff}));
  EXPECT_EQ(f.http->body(1).dump(),
            R"({"email":"neu@example.de","name":"Neu","role":"staff","active":true})");

  f.http->answer(200, "");
  runTask(f.api.totpConfirm("123456"));
  EXPECT_EQ(f.http->body(2), (Json{{"code", "123456"}}));

  f.http->answer(Json{{"changes", Json::array()}});
  runTask(f.api.cancelRaw("dev", "inv-1", std::nullopt, std::nullopt));
  EXPECT_EQ(f.http->body(3).dump(), R"({"device":"dev","id":"inv-1"})");

  f.http->answer(Json{{"user", userJson("owner")}});
  runTask(f.api.me());
  EXPECT_EQ(f.http->requests[4].method, "GET");
  EXPECT_EQ(f.http->requests[4].body, "");
}

TEST(SyncApi, PushAnswerDefaultsAndTimeOut) {
  Fixture f;
  f.http->answer(200, "{}");
  PushResult r = runTask(f.api.push("dev", 7, {SyncChange{.entity = "contacts", .id = "c1"}}));
  EXPECT_EQ(r.accepted, 0);
  EXPECT_TRUE(r.rejected.empty());
  EXPECT_TRUE(r.conflicts.empty());
  EXPECT_EQ(f.http->requests[0].timeout, std::chrono::seconds(300));
  Json body = f.http->body(0);
  EXPECT_EQ(body["device"], "dev");
  EXPECT_EQ(body["baseSeq"], 7);
  EXPECT_EQ(body["changes"][0]["entity"], "contacts");
  EXPECT_FALSE(body["changes"][0].contains("idempotencyKey"));
}

TEST(SyncApi, RetriesCarryTheSameIdempotencyKeys) {
  Fixture f;
  SyncChange c{.entity = "contacts", .id = "c1", .data = Json{{"name", "Kunde"}}};
  c.version = SyncVersion{3, "dev"};
  for (int attempt = 0; attempt < 2; ++attempt) {
    f.http->answer(Json{{"accepted", 1}});
    runTask(f.api.push("dev", 0, {c}));
  }
  EXPECT_EQ(f.http->body(0)["changes"][0]["idempotencyKey"], "contacts/c1@3.dev");
  EXPECT_EQ(f.http->body(1)["changes"][0]["idempotencyKey"], "contacts/c1@3.dev");
  // A finalisation and a cancellation are named by their document.
  SalesDoc d;
  d.id = "inv-1";
  f.http->answer(Json{{"changes", Json::array()}});
  runTask(f.api.finalize("dev", d, CompanySettings{}));
  EXPECT_EQ(f.http->body(2)["idempotencyKey"], "finalize/inv-1");
  f.http->answer(Json{{"changes", Json::array()}});
  runTask(f.api.cancel("dev", "inv-1", CompanySettings{}, d));
  EXPECT_EQ(f.http->body(3)["idempotencyKey"], "cancel/inv-1");
}

TEST(SyncApi, PullFollowsPagesAndStopsWithoutProgress) {
  Fixture f;
  auto change = [](int seq) {
    return Json{{"seq", seq},
                {"entity", "contacts"},
                {"id", "c" + std::to_string(seq)},
                {"data", Json{{"n", seq}}}};
  };
  f.http->answer(Json{{"logId", "L1"},
                      {"role", "owner"},
                      {"changes", {change(1), change(2)}},
                      {"last", 2},
                      {"more", true}});
  f.http->answer(Json{{"changes", {change(3)}}, {"last", 3}, {"more", true}});
  // No progress: the loop ends although "more" is still true.
  f.http->answer(Json{{"changes", Json::array()}, {"last", 3}, {"more", true}});
  PullResult r = runTask(f.api.pull(0));
  ASSERT_EQ(r.changes.size(), 3u);
  EXPECT_EQ(r.changes[2].seq, 3);
  EXPECT_EQ(r.last, 3);
  EXPECT_EQ(f.api.logId(), "L1");
  EXPECT_EQ(f.api.role(), "owner");
  ASSERT_EQ(f.http->requests.size(), 3u);
  EXPECT_EQ(f.http->requests[1].url, "https://sync.example/api/v1/changes?since=2");
  EXPECT_EQ(f.http->requests[2].url, "https://sync.example/api/v1/changes?since=3");
}

TEST(SyncApi, APullThatLeavesChangesOutIsRefused) {
  auto page = [](std::vector<std::int64_t> seqs, std::int64_t last, int unnumbered = 0) {
    PullPage p;
    for (std::int64_t seq : seqs) p.changes.push_back(SyncChange{.entity = "contacts", .seq = seq});
    for (int i = 0; i < unnumbered; ++i) p.setAside.push_back(SetAside{.name = "Änderung"});
    p.last = last;
    return p;
  };
  struct Case {
    const char* what;
    PullPage page;
    std::optional<std::string> gap;
  };
  const std::vector<Case> cases = {
      {"whole", page({4, 5, 6}, 6), std::nullopt},
      {"nothing new", page({}, 3), std::nullopt},
      {"a since beyond the log", page({}, 1), std::nullopt},
      {"an unreadable change in its place", page({4, 6}, 6, 1), std::nullopt},
      {"gap before the first", page({5, 6}, 6), "nach Nr. 3 folgt Nr. 5"},
      {"gap between two", page({4, 6}, 6), "nach Nr. 4 folgt Nr. 6"},
      {"raised last", page({4}, 9), "Stand 9, die Änderungen reichen nur bis Nr. 4"},
      {"nothing, but a later last", page({}, 5), "Stand 5, die Änderungen reichen nur bis Nr. 3"},
      {"a change before the position", page({3, 4}, 4), "Nr. 3 liegt vor dem Stand 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(pageGap(3, c.page), c.gap) << c.what;

  Fixture f;
  f.http->answer(Json{{"changes", {Json{{"seq", 2}, {"entity", "contacts"}, {"id", "c2"}}}},
                      {"last", 7}});
  try {
    runTask(f.api.pull(0));
    ADD_FAILURE() << "no gap";
  } catch (const SyncGap& e) {
    EXPECT_STREQ(e.what(),
                 "Der Server hat Änderungen ausgelassen (nach Nr. 0 folgt Nr. 2). Es wird neu "
                 "abgeglichen.");
  }
}

TEST(SyncRecords, AVersionReadsItsCountWhereItIsWellFormed) {
  const SyncVersion counted = SyncVersion::fromJson(Json{{"n", 3}, {"d", "A"}, {"t", 7}, {"l", "L"}});
  EXPECT_EQ(counted.taken, 7);
  EXPECT_EQ(counted.log, "L");
  EXPECT_EQ(SyncVersion::fromJson(counted.toJson()).taken, 7);
  // Older devices sealed none; a wrong type counts as none.
  EXPECT_EQ(SyncVersion::fromJson(Json{{"n", 3}, {"d", "A"}}).taken, std::nullopt);
  EXPECT_EQ(SyncVersion::fromJson(Json{{"n", 3}, {"d", "A"}, {"t", "7"}}).taken, std::nullopt);
  EXPECT_EQ((SyncVersion{3, "A"}.toJson()), (Json{{"n", 3}, {"d", "A"}}));
  // The count is no part of the version's order.
  EXPECT_EQ(counted, (SyncVersion{3, "A"}));
}

TEST(SyncApi, FailuresBecomeGermanSyncErrors) {
  struct Case {
    const char* name;
    std::function<void(ScriptedExchange&)> script;
    std::string message;
    int status;
  } cases[] = {
      {"time-out", [](auto& h) { h.failWith([] { throw HttpTimeout("zu spät"); }); },
       "Server nicht erreichbar (keine Antwort nach 300 s)", 0},
      {"no connection",
       [](auto& h) { h.failWith([] { throw std::runtime_error("Connection refused"); }); },
       "Server nicht erreichbar (Connection refused)", 0},
      {"too large", [](auto& h) { h.failWith([] { throw HttpTooLarge("64 MiB"); }); },
       "Antwort des Servers zu groß", 0},
      {"html", [](auto& h) { h.answer(200, "<html>Wartung</html>"); },
       "Server nicht erreichbar (Antwort 200 ohne Daten)", 0},
      {"array", [](auto& h) { h.answer(200, "[1,2]"); },
       "Server nicht erreichbar (Antwort 200 ohne Daten)", 0},
      {"too deep", [](auto& h) { h.answer(200, std::string(300, '[') + std::string(300, ']')); },
       "Server nicht erreichbar (Antwort 200 ohne Daten)", 0},
      {"empty 503", [](auto& h) { h.answer(503, ""); }, "Server nicht erreichbar (Antwort 503)", 0},
      {"503 with text", [](auto& h) { h.answer(503, R"({"error":"Wartung bis 14 Uhr"})"); },
       "Wartung bis 14 Uhr", 503},
      {"401", [](auto& h) { h.answer(401, R"({"error":"Token abgelaufen"})"); }, "Token abgelaufen",
       401},
      {"404 without text", [](auto& h) { h.answer(404, "{}"); }, "Fehler 404", 404},
      {"blank text", [](auto& h) { h.answer(503, R"({"error":" "})"); },
       "Server nicht erreichbar (Antwort 503)", 0},
      {"last missing", [](auto& h) { h.answer(200, R"({"changes":[]})"); },
       "Unerwartete Antwort des Servers: \"last\" fehlt", 0},
      {"3xx", [](auto& h) { h.answer(302, ""); }, "Unerwartete Antwort des Servers: \"last\" fehlt",
       0},
      {"last a text", [](auto& h) { h.answer(200, R"({"last":"7"})"); },
       "Unerwartete Antwort des Servers: \"last\" ist keine ganze Zahl", 0},
      {"changes no list", [](auto& h) { h.answer(200, R"({"changes":{},"last":1})"); },
       "Unerwartete Antwort des Servers: \"changes\" ist keine Liste", 0},
      {"more a text", [](auto& h) { h.answer(200, R"({"last":1,"more":"ja"})"); },
       "Unerwartete Antwort des Servers: Feld \"more\" ist kein Wahrheitswert", 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.script(*f.http);
    EXPECT_EQ(failure([&] { runTask(f.api.pull(0)); }), std::make_pair(c.message, c.status))
        << c.name;
  }
  Fixture f;
  // A single change that does not read is set aside; the rest comes.
  f.http->answer(
      200, R"({"changes":[{"entity":"contacts"},{"seq":2,"entity":"contacts","id":"c2","data":7},)"
           R"({"seq":3,"entity":"contacts","id":"c3","data":{}}],"last":3})");
  PullResult r = runTask(f.api.pull(0));
  ASSERT_EQ(r.changes.size(), 1u);
  EXPECT_EQ(r.changes[0].id, "c3");
  ASSERT_EQ(r.setAside.size(), 2u);
  EXPECT_EQ(r.setAside[0].name, "Änderung 1");
  EXPECT_EQ(r.setAside[0].reason, "Änderung des Servers unlesbar (Pflichtfeld \"id\" fehlt)");
  EXPECT_EQ(r.setAside[1].name, "contacts/c2");
  EXPECT_EQ(r.setAside[1].seq, 2);
  EXPECT_EQ(r.last, 3);

  f.http->answer(200, R"({"user":"kim"})");
  EXPECT_EQ(failure([&] { runTask(f.api.me()); }).first,
            "Unerwartete Antwort des Servers: \"user\" ist kein Objekt");
  f.http->answer(200, R"({"accepted":"3"})");
  EXPECT_EQ(failure([&] { runTask(f.api.push("d", 0, {})); }).first,
            "Unerwartete Antwort des Servers: Feld \"accepted\" ist keine ganze Zahl");
}

}  // namespace
}  // namespace korvane
