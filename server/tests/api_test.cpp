// The endpoints as the client calls them, straight on the service, on
// SQLite and on PostgreSQL.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <thread>

#include "core/src/sales/books.h"
#include "server/src/cli.h"
#include "server/src/push_reader.h"
#include "server/tests/support/live_server.h"

namespace korvane::server {
namespace {

struct Api {
  std::string engine;
  std::filesystem::path path = testing::freshDb();
  std::string spec;
  std::unique_ptr<Db> db;
  std::int64_t clock = 1'750'000'000;
  std::unique_ptr<Service> service;

  explicit Api(const std::string& engine, SecretBox box = {})
      : engine(engine), spec(testing::freshSpec(engine, path)), db(openDb(spec)) {
    migrate(*db);
    testing::addFirmUsers(*db);
    ServiceOptions o;
    o.now = [this] { return clock; };
    service = std::make_unique<Service>(*db, std::move(box), o);
  }
  Response call(const std::string& method, const std::string& target, const Json& body = nullptr,
                const std::string& token = "", const std::string& peer = "10.0.0.1") {
    return service->handle(Request{method, target, token.empty() ? "" : "Bearer " + token,
                                   body.is_null() ? "" : body.dump(), peer});
  }
  Response raw(const std::string& target, const std::string& body, const std::string& token) {
    return service->handle(Request{"POST", target, "Bearer " + token, body, "10.0.0.1"});
  }
  std::string login(const std::string& email, const std::string& password = "geheim",
                    std::optional<std::string> code = std::nullopt) {
    Json body{{"email", email}, {"password", password}};
    if (code) body["code"] = *code;
    Response r = call("POST", "/api/v1/login", body);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? Json::parse(r.body)["token"].get<std::string>() : "";
  }
  std::int64_t last() {
    std::int64_t n = 0;
    db->transaction(false, [&](Tx& tx) { n = lastSeq(tx); });
    return n;
  }
};

Json change(const std::string& entity, const std::string& id, Json data,
            const std::string& once = "") {
  Json c{{"entity", entity}, {"id", id}, {"data", std::move(data)}};
  if (!once.empty()) c["idempotencyKey"] = once;
  return c;
}

Json pushBody(const std::string& device, std::int64_t base, Json changes) {
  return Json{{"device", device}, {"baseSeq", base}, {"changes", std::move(changes)}};
}

std::string errorOf(const Response& r) { return Json::parse(r.body).value("error", ""); }

// The owner sets up the encryption: from this push on the server is sealed.
void sealServer(Api& api, const std::string& ownerToken) {
  Response r = api.call(
      "POST", "/api/v1/changes",
      pushBody("A", api.last(),
               Json::array({change("settings", "e2e", {{"keyId", "k1"}, {"check", "x"}})})),
      ownerToken);
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_EQ(Json::parse(r.body)["accepted"], 1) << r.body;
}

// The owner stores the firm's settings that finalising needs.
void keepFirm(Api& api, const std::string& ownerToken) {
  Response r = api.call(
      "POST", "/api/v1/changes",
      pushBody("A", api.last(),
               Json::array({change("settings", "company", testing::readyFirm().toJson())})),
      ownerToken);
  ASSERT_EQ(r.status, 200) << r.body;
}

// A document's readable members as its envelope carries them, over sealed content.
Json envelopeOf(const Json& doc) {
  Json e{{"_e2e", 2}};
  for (const char* k : {"id", "type", "number", "date", "finalizedAt", "cancelsId", "sourceDocId",
                        "status", "cancelledById"})
    e[k] = doc.contains(k) ? doc[k] : Json();
  e["c"] = "versiegelt";
  e["m"] = "versiegelt";
  return e;
}

// A finalised document as it looks sealed: its readable members over
// content that is none.
Json looksSealed(const Json& doc) {
  return Json{{"_e2e", 1},
              {"c", "opaque"},
              {"id", doc["id"]},
              {"type", doc["type"]},
              {"number", doc["number"]},
              {"date", doc["date"]},
              {"finalizedAt", doc["finalizedAt"]},
              {"status", doc["status"]}};
}

// Appends a version to the log as a server before these rules took it.
void storeAsBefore(Api& api, const std::string& id, const Json& data) {
  api.db->transaction(true, [&](Tx& tx) {
    tx.exec(
        "INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES "
        "(?, 'documents', ?, ?, 'X', 'kim@example.de', 'x')",
        {lastSeq(tx) + 1, id, data.dump()});
  });
}

// The latest version of a record in the log; null when deleted or missing.
Json storedVersion(Api& api, const std::string& entity, const std::string& id) {
  Json out;
  api.db->transaction(false, [&](Tx& tx) {
    auto r =
        tx.row("SELECT data FROM changes WHERE entity = ? AND rid = ? ORDER BY seq DESC LIMIT 1",
               {entity, id});
    if (r && !isNull((*r)[0])) out = Json::parse(asText((*r)[0]));
  });
  return out;
}

class ServerApi : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { KORVANE_REQUIRE_ENGINE(GetParam()); }
};

TEST_P(ServerApi, LoginTokensAndTheirEnd) {
  Api api(GetParam());
  Response wrong =
      api.call("POST", "/api/v1/login", {{"email", "chefin@example.de"}, {"password", "falsch"}});
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(errorOf(wrong), "Anmeldung fehlgeschlagen: E-Mail-Adresse oder Kennwort falsch.");
  const std::string owner = api.login(" Chefin@Example.de ");
  const std::string kim = api.login("kim@example.de");
  Response me = api.call("GET", "/api/v1/me", nullptr, owner);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(Json::parse(me.body)["user"]["role"], "owner");
  EXPECT_EQ(api.call("GET", "/api/v1/me", nullptr, owner + "x").status, 401);
  EXPECT_EQ(api.call("GET", "/api/v1/me").status, 401);
  // Locking Kim out ends Kim's session at once.
  Json kimUser = Json::parse(api.call("GET", "/api/v1/me", nullptr, kim).body)["user"];
  kimUser["active"] = false;
  ASSERT_EQ(api.call("POST", "/api/v1/users", kimUser, owner).status, 200);
  EXPECT_EQ(api.call("GET", "/api/v1/me", nullptr, kim).status, 401);
  EXPECT_EQ(api.call("POST", "/api/v1/login", {{"email", "kim@example.de"}, {"password", "geheim"}})
                .status,
            403);
  // A token unused for longer than its lifetime is gone; one in use lives on.
  api.clock += 80 * 86400;
  EXPECT_EQ(api.call("GET", "/api/v1/me", nullptr, owner).status, 200);
  api.clock += 80 * 86400;
  EXPECT_EQ(api.call("GET", "/api/v1/me", nullptr, owner).status, 200);
  api.clock += 91 * 86400;
  EXPECT_EQ(api.call("GET", "/api/v1/me", nullptr, owner).status, 401);
}

TEST_P(ServerApi, FailedLoginsSlowTheAccountAndTheAddress) {
  Api api(GetParam());
  const Json bad{{"email", "chefin@example.de"}, {"password", "falsch"}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(api.call("POST", "/api/v1/login", bad).status, 401);
  // Now even the right password waits, from another address too.
  Json good{{"email", "chefin@example.de"}, {"password", "geheim"}};
  Response slowed = api.call("POST", "/api/v1/login", good, "", "10.0.0.2");
  EXPECT_EQ(slowed.status, 429);
  EXPECT_EQ(errorOf(slowed),
            "Zu viele fehlgeschlagene Anmeldungen. Bitte in 1 Sekunde erneut versuchen.");
  // The first address is slowed for other accounts as well.
  EXPECT_EQ(api.call("POST", "/api/v1/login", {{"email", "kim@example.de"}, {"password", "geheim"}})
                .status,
            429);
  api.clock += 2;
  EXPECT_EQ(api.call("POST", "/api/v1/login", good, "", "10.0.0.2").status, 200);
  // One more failure from the first address doubles its wait.
  EXPECT_EQ(api.call("POST", "/api/v1/login", bad).status, 401);
  EXPECT_EQ(errorOf(api.call("POST", "/api/v1/login", good)),
            "Zu viele fehlgeschlagene Anmeldungen. Bitte in 2 Sekunden erneut versuchen.");
}

TEST_P(ServerApi, OwnGoodLoginsDoNotClearTheAddressesFailures) {
  Api api(GetParam());
  // Guessing at 40 accounts from one address, with a good login of the
  // guesser's own account after every four.
  const Json own{{"email", "kim@example.de"}, {"password", "geheim"}};
  int slowed = 0, firstSlowed = 0;
  for (int i = 1; i <= 40; ++i) {
    const Json guess{{"email", "konto" + std::to_string(i) + "@example.de"},
                     {"password", "falsch"}};
    const int status = api.call("POST", "/api/v1/login", guess, "", "10.0.0.9").status;
    if (status == 429 && !firstSlowed) firstSlowed = i;
    slowed += status == 429;
    if (i % 4 == 0) api.call("POST", "/api/v1/login", own, "", "10.0.0.9");
  }
  EXPECT_EQ(firstSlowed, 6);
  EXPECT_GT(slowed, 30);
  // The account's own count is cleared by its good login.
  const Json kimWrong{{"email", "kim@example.de"}, {"password", "falsch"}};
  for (int i = 0; i < 4; ++i) api.call("POST", "/api/v1/login", kimWrong, "", "10.0.1.1");
  EXPECT_EQ(api.call("POST", "/api/v1/login", own, "", "10.0.1.2").status, 200);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(api.call("POST", "/api/v1/login", kimWrong, "", "10.0.1.3").status, 401);
}

TEST_P(ServerApi, SecondFactorSetUpConfirmedAndAskedAtLogin) {
  const auto keyFile = testing::serverOut("totp.key");
  std::filesystem::remove(keyFile);
  Api api(GetParam(), SecretBox::fromKeyFile(keyFile.string()));
  const std::string token = api.login("chefin@example.de");
  Response setup = api.call("POST", "/api/v1/me/totp", Json::object(), token);
  ASSERT_EQ(setup.status, 200) << setup.body;
  const std::string uri = Json::parse(setup.body)["otpauth"];
  ASSERT_TRUE(uri.starts_with("otpauth://totp/Korvane:chefin@example.de?secret=")) << uri;
  const std::string b32 =
      uri.substr(uri.find("secret=") + 7, uri.find('&') - uri.find("secret=") - 7);
  const std::string secret = *unbase32(b32);
  const std::int64_t step = api.clock / 30;
  EXPECT_EQ(api.call("POST", "/api/v1/me/totp", {{"code", "000000"}}, token).status, 400);
  Response confirmed =
      api.call("POST", "/api/v1/me/totp", {{"code", totpCode(secret, step)}}, token);
  ASSERT_EQ(confirmed.status, 200) << confirmed.body;
  EXPECT_EQ(Json::parse(confirmed.body)["user"]["totp"], true);
  // Sealed under the server key, not readable in the file.
  std::string stored;
  api.db->transaction(false,
                      [&](Tx& tx) { stored = *tx.text("SELECT totp FROM users WHERE id = 'u1'"); });
  EXPECT_TRUE(stored.starts_with("gcm:")) << stored;
  if (api.engine == "sqlite") {
    EXPECT_EQ(testing::fileBytes(api.path).find(secret), std::string::npos);
  }

  Response noCode =
      api.call("POST", "/api/v1/login", {{"email", "chefin@example.de"}, {"password", "geheim"}});
  EXPECT_EQ(noCode.status, 401);
  EXPECT_EQ(errorOf(noCode), "Bitte den Bestätigungscode aus der Authenticator-App angeben.");
  api.clock += 30;
  const std::string code = totpCode(secret, step + 1);
  EXPECT_FALSE(api.login("chefin@example.de", "geheim", code).empty());
  // The same code counts once.
  EXPECT_EQ(api.call("POST", "/api/v1/login",
                     {{"email", "chefin@example.de"}, {"password", "geheim"}, {"code", code}})
                .status,
            401);
}

TEST_P(ServerApi, OnlyTheOwnerManagesUsers) {
  Api api(GetParam());
  const std::string owner = api.login("chefin@example.de"), kim = api.login("kim@example.de");
  EXPECT_EQ(api.call("GET", "/api/v1/users", nullptr, kim).status, 403);
  Response list = api.call("GET", "/api/v1/users", nullptr, owner);
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(Json::parse(list.body)["users"].size(), 3u);
  struct Case {
    Json body;
    int status;
    std::string error;
  } cases[] = {
      {{{"email", "neu@example.de"}, {"role", "staff"}, {"password", "kurz"}},
       400,
       "Kennwort zu kurz, mindestens 10 Zeichen"},
      {{{"email", "neu@example.de"}, {"role", "staff"}},
       400,
       "Kennwort zu kurz, mindestens 10 Zeichen"},
      {{{"email", "KIM@example.de"}, {"role", "staff"}, {"password", "langesKennwort"}},
       409,
       "E-Mail-Adresse bereits vergeben"},
      {{{"email", "neu@example.de"}, {"role", "chef"}, {"password", "langesKennwort"}},
       400,
       "Unbekannte Rolle: chef"},
      {{{"id", "u1"}, {"email", "chefin@example.de"}, {"role", "staff"}},
       409,
       "Der letzte aktive Inhaber kann weder gesperrt noch herabgestuft werden."},
  };
  for (const Case& c : cases) {
    Response r = api.call("POST", "/api/v1/users", c.body, owner);
    EXPECT_EQ(r.status, c.status) << c.body.dump();
    EXPECT_EQ(errorOf(r), c.error);
  }
  Response made = api.call("POST", "/api/v1/users",
                           {{"email", "neu@example.de"},
                            {"name", "Neu"},
                            {"role", "accounting"},
                            {"password", "langesKennwort"}},
                           owner);
  ASSERT_EQ(made.status, 200) << made.body;
  EXPECT_EQ(Json::parse(made.body)["user"]["role"], "accounting");
  EXPECT_FALSE(api.login("neu@example.de", "langesKennwort").empty());
}

TEST_P(ServerApi, BadRequestsAreRefusedAndStoreNothing) {
  Api api(GetParam());
  const std::string token = api.login("chefin@example.de");
  const Json ok = change("contacts", "c1", {{"name", "A"}});
  struct Case {
    std::string method, target, body;
    int status;
  } cases[] = {
      {"POST", "/api/v1/changes", "{nicht json", 400},
      {"POST", "/api/v1/changes", "[1,2]", 400},
      {"POST", "/api/v1/changes", pushBody("", 0, Json::array({ok})).dump(), 400},
      {"POST", "/api/v1/changes", Json{{"device", "d"}, {"changes", Json::array({ok})}}.dump(),
       400},
      {"POST", "/api/v1/changes", pushBody("d", -1, Json::array({ok})).dump(), 400},
      // One bad change among good ones: none is stored.
      {"POST", "/api/v1/changes",
       pushBody("d", 0, Json::array({ok, change("", "x", nullptr)})).dump(), 400},
      {"POST", "/api/v1/changes",
       pushBody("d", 0, Json::array({ok, change("contacts", "x", "text")})).dump(), 400},
      {"POST", "/api/v1/changes", pushBody("d", 0, Json::array({ok, 5})).dump(), 400},
      {"POST", "/api/v1/changes",
       pushBody("d", 0, Json::array({ok, change("contacts", std::string(600, 'x'), nullptr)}))
           .dump(),
       400},
      {"POST", "/api/v1/changes", pushBody("d", 0, Json(std::vector<Json>(20001, ok))).dump(), 413},
      {"GET", "/api/v1/changes?since=abc", "", 400},
      {"GET", "/api/v1/changes?since=-1", "", 400},
      {"GET", "/api/v1/changes?since=1x", "", 400},
      {"GET", "/api/v1/changes?since=99999999999999999999999", "", 400},
      {"POST", "/api/v1/finalize", Json{{"device", "d"}}.dump(), 400},
      {"POST", "/api/v1/finalize",
       Json{{"device", "d"}, {"doc", {{"id", "x"}, {"_e2e", 2}, {"type", "rechnung"}}}}.dump(),
       400},
      {"POST", "/api/v1/cancel", Json{{"device", "d"}, {"id", "fehlt"}}.dump(), 404},
      {"GET", "/api/v1/unbekannt", "", 404},
      {"DELETE", "/api/v1/changes", "", 405},
      {"GET", "/andere/api", "", 404},
  };
  for (const Case& c : cases) {
    Response r =
        api.service->handle(Request{c.method, c.target, "Bearer " + token, c.body, "10.0.0.1"});
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << " " << c.body.substr(0, 120);
    EXPECT_FALSE(errorOf(r).empty()) << r.body;
  }
  EXPECT_EQ(api.last(), 0);
}

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

std::string pushOf(const std::string& data) {
  return R"({"device":"d","baseSeq":0,"changes":[{"entity":"contacts","id":"c1","data":)" + data +
         "}]}";
}

// 150,000 nested lists (300 KB): every reader stops at the 65th level, before
// it builds any of it, with or without a login, and the server serves on.
TEST_P(ServerApi, DeeplyNestedJsonIsRefusedBeforeItIsRead) {
  Api api(GetParam());
  const std::string token = api.login("chefin@example.de");
  const std::string deep = nested(150'000);
  struct Case {
    std::string target, body, token;
  } cases[] = {
      {"/api/v1/login", R"({"email":)" + deep + R"(,"password":"x"})", ""},
      {"/api/v1/users", R"({"email":)" + deep + "}", token},
      {"/api/v1/finalize", R"({"device":"d","doc":)" + deep + "}", token},
      {"/api/v1/changes", pushOf(R"({"x":)" + deep + R"(,"y":1})"), token},
      {"/api/v1/changes", R"({"device":"d","baseSeq":0,"changes":)" + deep + "}", token},
      {"/api/v1/changes", R"({"device":)" + deep + "}", token},
      // 65 levels in all: root, list, change, data and 61 inside.
      {"/api/v1/changes", pushOf(R"({"x":)" + nested(61) + "}"), token},
  };
  for (const Case& c : cases) {
    Response r = api.raw(c.target, c.body, c.token);
    EXPECT_EQ(r.status, 400) << c.target << " " << c.body.substr(0, 80);
    EXPECT_TRUE(errorOf(r).ends_with("JSON tiefer als 64 Ebenen verschachtelt.")) << r.body;
  }
  Response fits = api.raw("/api/v1/changes", pushOf(R"({"x":)" + nested(60) + "}"), token);
  EXPECT_EQ(fits.status, 200) << fits.body;
  EXPECT_EQ(api.last(), 1);
  api.login("kim@example.de");
}

// A push is judged whole before anything is stored: one record too deep or
// too large refuses it, naming the change; a record an earlier server took
// in spite of its depth does not stop the pushes after it.
TEST_P(ServerApi, APushWithOneUnfitRecordStoresNothingAndAnOldDeepRecordStopsNoPush) {
  Api api(GetParam());
  const std::string kim = api.login("kim@example.de");
  const Json good = change("contacts", "c1", {{"name", "A"}});
  auto pushWith = [&](const std::string& second) {
    return api.raw("/api/v1/changes",
                   R"({"device":"d","baseSeq":0,"changes":[)" + good.dump() +
                       R"(,{"entity":"settings","id":"e2e","data":)" + second + "}]}",
                   kim);
  };
  Response deep = pushWith(R"({"x":)" + nested(150'000) + R"(,"y":1})");
  EXPECT_EQ(deep.status, 400);
  EXPECT_EQ(errorOf(deep), "Änderung 2: JSON tiefer als 64 Ebenen verschachtelt.");
  Response large = pushWith(R"({"x":")" + std::string(kMaxRecordBytes, 'x') + R"("})");
  EXPECT_EQ(large.status, 413);
  EXPECT_EQ(errorOf(large), "Änderung 2: Datensatz größer als 48 MB.");
  EXPECT_EQ(api.last(), 0);
  // As a server before these bounds stored it.
  api.db->transaction(true, [&](Tx& tx) {
    tx.exec(
        "INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES "
        "(1, 'settings', 'e2e', ?, 'A', 'kim@example.de', 'x')",
        {R"({"x":)" + nested(150'000) + R"(,"y":1})"});
  });
  const Json sealed = change("contacts", "c2", {{"_e2e", 1}, {"c", "…"}});
  Response after =
      api.call("POST", "/api/v1/changes", pushBody("d", 1, Json::array({sealed})), kim);
  EXPECT_EQ(after.status, 200) << after.body;
  EXPECT_EQ(api.last(), 2);
  Response pulled = api.call("GET", "/api/v1/changes?since=0", nullptr, kim);
  EXPECT_EQ(pulled.status, 200);
}

TEST_P(ServerApi, PushKeepsOrderNotesConflictsAndAnswersRepeatsAsTheFirstTime) {
  Api api(GetParam());
  const std::string owner = api.login("chefin@example.de"), stb = api.login("stb@example.de");
  auto push = [&](const std::string& token, const std::string& device, std::int64_t base,
                  Json list) {
    Response r =
        api.call("POST", "/api/v1/changes", pushBody(device, base, std::move(list)), token);
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body);
  };
  Json a = push(owner, "A", 0, Json::array({change("contacts", "c1", {{"city", "Köln"}}, "k1")}));
  EXPECT_EQ(a["accepted"], 1);
  // B had not seen A's change: stored, and named a conflict.
  Json b = push(owner, "B", 0, Json::array({change("contacts", "c1", {{"city", "Bonn"}}, "k2")}));
  EXPECT_EQ(b["accepted"], 1);
  EXPECT_EQ(b["conflicts"], Json::array({"contacts/c1: auch auf einem anderen Gerät geändert"}));
  // The answer was lost; the same request again stores nothing new.
  EXPECT_EQ(push(owner, "B", 0, Json::array({change("contacts", "c1", {{"city", "Bonn"}}, "k2")})),
            b);
  EXPECT_EQ(api.last(), 2);
  // A device from another log or server.
  Response ahead = api.call("POST", "/api/v1/changes", pushBody("A", 7, Json::array()), owner);
  EXPECT_EQ(ahead.status, 409);
  EXPECT_NE(errorOf(ahead).find("Ist es derselbe Server?"), std::string::npos);
  // The tax advisor only reads.
  Json refused = push(stb, "S", 2, Json::array({change("contacts", "c2", {{"x", 1}})}));
  EXPECT_EQ(refused["accepted"], 0);
  EXPECT_EQ(refused["rejected"][0],
            "contacts/c2: keine Berechtigung (Rolle Steuerberater (nur lesen))");
  // Once the log is sealed, plain records are refused; envelopes, deletions and key shares pass.
  Json sealed = push(owner, "A", 2,
                     Json::array({change("settings", "e2e", {{"enabled", true}}),
                                  change("contacts", "c3", {{"name", "klar"}}),
                                  change("contacts", "c4", {{"_e2e", 2}, {"c", "…"}}),
                                  change("contacts", "c1", nullptr),
                                  change("keyshares", "123", {{"sealed", "…"}})}));
  EXPECT_EQ(sealed["accepted"], 4);
  EXPECT_EQ(sealed["rejected"], Json::array({"contacts/c3: unverschlüsselt abgelehnt"}));
}

// A push larger than one statement holds: conflicts, repeats inside the
// push and of the whole push, and the records come back as they were sent.
TEST_P(ServerApi, ALargePushIsJudgedAsAWholeAndComesBackUnchanged) {
  Api api(GetParam());
  const std::string token = api.login("chefin@example.de");
  auto push = [&](const std::string& device, std::int64_t base, const Json& list) {
    Response r = api.call("POST", "/api/v1/changes", pushBody(device, base, list), token);
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body);
  };
  push("A", 0,
       Json::array({change("contacts", "c5", {{"city", "Köln"}}),
                    change("contacts", "c200", {{"city", "Bonn"}})}));
  Json list = Json::array();
  for (int i = 0; i < 300; ++i)
    list.push_back(change("contacts", "c" + std::to_string(i),
                          {{"name", "Müller \"" + std::to_string(i) + "\" \u00e9\n"},
                           {"lines", Json::array({{{"n", i}, {"x", nullptr}}, 1.5, true})}},
                          "k" + std::to_string(i)));
  list.push_back(list[7]);  // sent twice in one push
  const Json first = push("B", 0, list);
  EXPECT_EQ(first["accepted"], 301);
  EXPECT_EQ(first["conflicts"],
            Json::array({"contacts/c5: auch auf einem anderen Gerät geändert",
                         "contacts/c200: auch auf einem anderen Gerät geändert"}));
  EXPECT_EQ(api.last(), 302);
  EXPECT_EQ(push("B", 0, list), first);
  EXPECT_EQ(api.last(), 302);
  std::vector<Json> back;
  for (std::int64_t since = 2;;) {
    Json page = Json::parse(
        api.call("GET", "/api/v1/changes?since=" + std::to_string(since), nullptr, token).body);
    for (Json& c : page["changes"]) back.push_back(std::move(c));
    since = page["last"];
    if (!page["more"].get<bool>()) break;
  }
  ASSERT_EQ(back.size(), 300u);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(back[i]["seq"], i + 3);
    EXPECT_EQ(back[i]["device"], "B");
    EXPECT_EQ(back[i]["data"], list[i]["data"]) << i;
  }
}

// The server reads a record's seal mark as a device reads the record: at
// its top, the last of repeated keys, and stores the text as it came.
TEST_P(ServerApi, ASealedLogJudgesEachRecordByItsOwnTopMark) {
  Api api(GetParam());
  const std::string token = api.login("chefin@example.de");
  ASSERT_EQ(
      api.call("POST", "/api/v1/changes",
               pushBody("A", 0, Json::array({change("settings", "e2e", {{"on", true}})})), token)
          .status,
      200);
  const struct {
    const char* data;
    bool sealed;
  } cases[] = {
      {R"({"_e2e": 1, "c": "x"})", true},
      {R"( { "c" : [ { } , 1.5e3 ] , "_e2e" : 2 } )", true},
      {R"({"c": {"_e2e": 1}})", false},
      {R"({"_e2e": 1, "_e2e": "x"})", false},
      {R"({"_e2e": "x", "_e2e": 3})", true},
      {R"({"_e2e": "1"})", false},
      {R"({"_e2e": 0})", false},
      {R"({"_e2e": {"v": 1}})", false},
  };
  std::string list;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    list += std::string(i ? "," : "") + R"({"entity":"contacts","id":"c)" + std::to_string(i) +
            R"(","data":)" + cases[i].data + "}";
  // Sent twice: the body's last list counts; in it, a record's last data.
  const std::string body =
      R"({"device":"A","baseSeq":1,"changes":[{"entity":"x","id":"y","data":{}}],)"
      R"("changes":[)" +
      list +
      R"(,{"entity":"contacts","id":"twice","data":{"_e2e":1},"data":{"p":1}}],)"
      R"("other":[{"entity":"contacts","id":"c0","data":{"q":1}}]})";
  Response r = api.raw("/api/v1/changes", body, token);
  ASSERT_EQ(r.status, 200) << r.body;
  Json expected = Json::array();
  for (std::size_t i = 0; i < std::size(cases); ++i)
    if (!cases[i].sealed)
      expected.push_back("contacts/c" + std::to_string(i) + ": unverschlüsselt abgelehnt");
  expected.push_back("contacts/twice: unverschlüsselt abgelehnt");
  EXPECT_EQ(Json::parse(r.body)["rejected"], expected);
  Json page = Json::parse(api.call("GET", "/api/v1/changes?since=1", nullptr, token).body);
  std::vector<Json> stored;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    if (cases[i].sealed) stored.push_back(Json::parse(cases[i].data));
  ASSERT_EQ(page["changes"].size(), stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(page["changes"][i]["data"], stored[i]);
  EXPECT_EQ(api.call("GET", "/api/v1/changes?since=1", nullptr, token).status, 200);
  // Broken inside a record: refused whole.
  for (const char* broken :
       {R"({"_e2e":1,"c":[1,}})", "{\"_e2e\":1,\"c\":\"\xff\"}", R"({"_e2e":1)"}) {
    Response b =
        api.raw("/api/v1/changes",
                R"({"device":"A","baseSeq":1,"changes":[{"entity":"contacts","id":"z","data":)" +
                    std::string(broken) + "}]}",
                token);
    EXPECT_EQ(b.status, 400) << broken;
  }
  EXPECT_EQ(api.last(), 1 + static_cast<std::int64_t>(stored.size()));
}

// A push names the log its device knows: one from another log (an archive
// or a restore began a new one) is refused and stores nothing.
TEST_P(ServerApi, APushFromAnotherLogIsRefused) {
  Api api(GetParam());
  const std::string token = api.login("kim@example.de");
  Json body = pushBody("A", 0, Json::array({change("contacts", "c1", {{"n", 1}})}));
  body["logId"] = "log-anderer";
  EXPECT_EQ(api.call("POST", "/api/v1/changes", body, token).status, 409);
  EXPECT_EQ(api.last(), 0);
  body["logId"] =
      Json::parse(api.call("GET", "/api/v1/changes?since=0", nullptr, token).body)["logId"];
  EXPECT_EQ(api.call("POST", "/api/v1/changes", body, token).status, 200);
  EXPECT_EQ(api.last(), 1);
}

TEST_P(ServerApi, PullGivesPagesOfFiftyAndTheLastNumber) {
  Api api(GetParam());
  const std::string token = api.login("kim@example.de");
  Json list = Json::array();
  for (int i = 0; i < 120; ++i)
    list.push_back(change("contacts", "c" + std::to_string(i), {{"n", i}}));
  ASSERT_EQ(api.call("POST", "/api/v1/changes", pushBody("A", 0, list), token).status, 200);
  std::int64_t since = 0;
  std::vector<std::size_t> sizes;
  for (;;) {
    Json page = Json::parse(
        api.call("GET", "/api/v1/changes?since=" + std::to_string(since), nullptr, token).body);
    EXPECT_EQ(page["role"], "staff");
    EXPECT_TRUE(page["logId"].get<std::string>().starts_with("log-"));
    sizes.push_back(page["changes"].size());
    if (!page["changes"].empty()) {
      EXPECT_EQ(page["changes"][0]["seq"], since + 1);
    }
    since = page["last"];
    if (!page["more"].get<bool>()) break;
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 20}));
  EXPECT_EQ(since, 120);
  Json beyond = Json::parse(
      api.call("GET", "/api/v1/changes?since=4611686018427387904", nullptr, token).body);
  EXPECT_TRUE(beyond["changes"].empty());
  EXPECT_EQ(beyond["last"], 120);
}

TEST(ServerSqlite, ALockedDatabaseAnswers503AndTheServerResumes) {
  Api api("sqlite");
  const std::string token = api.login("chefin@example.de");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(api.path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const Json body = pushBody("A", 0, Json::array({change("contacts", "c1", {{"n", 1}})}));
  Response locked = api.call("POST", "/api/v1/changes", body, token);
  EXPECT_EQ(locked.status, 503);
  EXPECT_EQ(errorOf(locked),
            "Die Datenbank ist gerade gesperrt. Bitte gleich noch einmal versuchen.");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(api.last(), 0);
  EXPECT_EQ(api.call("POST", "/api/v1/changes", body, token).status, 200);
  EXPECT_EQ(api.last(), 1);
}

TEST_P(ServerApi, ConcurrentFinalisationsGetEveryNumberOnce) {
  Api api(GetParam());
  const std::string token = api.login("chefin@example.de");
  sealServer(api, token);
  constexpr int kDevices = 8, kEach = 25;
  std::vector<std::vector<std::string>> numbers(kDevices);
  std::vector<std::thread> devices;
  for (int d = 0; d < kDevices; ++d)
    devices.emplace_back([&, d] {
      for (int i = 0; i < kEach; ++i) {
        const std::string id = "doc-" + std::to_string(d) + "-" + std::to_string(i);
        const Json doc{{"_e2e", 2},         {"id", id},
                       {"type", "invoice"}, {"date", "2025-05-10"},
                       {"number", nullptr}, {"finalizedAt", nullptr},
                       {"status", "draft"}};
        const Json body{
            {"device", "D" + std::to_string(d)}, {"doc", doc}, {"idempotencyKey", "f-" + id}};
        Response r = api.call("POST", "/api/v1/finalize", body, token);
        if (r.status != 200) {
          numbers[d].push_back("Fehler " + r.body);
          continue;
        }
        numbers[d].push_back(Json::parse(r.body)["changes"][0]["data"]["number"]);
      }
    });
  for (auto& t : devices) t.join();
  std::set<std::string> all;
  Json out = Json::object();
  for (int d = 0; d < kDevices; ++d) {
    out["D" + std::to_string(d)] = numbers[d];
    all.insert(numbers[d].begin(), numbers[d].end());
  }
  std::ofstream(
      testing::serverOut(api.engine == "sqlite" ? "numbers.json" : "numbers-postgresql.json"))
      << out.dump(2) << "\n";
  std::set<std::string> want;
  for (int n = 1000; n < 1000 + kDevices * kEach; ++n) want.insert("RE-25-" + std::to_string(n));
  EXPECT_EQ(all, want);
  // A finalisation sent again after a lost answer keeps its number.
  const Json again{
      {"device", "D0"},
      {"doc", {{"_e2e", 2}, {"id", "doc-0-0"}, {"type", "invoice"}, {"date", "2025-05-10"}}},
      {"idempotencyKey", "f-doc-0-0"}};
  EXPECT_EQ(
      Json::parse(
          api.call("POST", "/api/v1/finalize", again, token).body)["changes"][0]["data"]["number"],
      numbers[0][0]);
  // Staff may not finalise.
  const std::string kim = api.login("kim@example.de");
  EXPECT_EQ(api.call("POST", "/api/v1/finalize", again, kim).status, 403);
}

// What a device finalises on its own, finalising through the server takes
// too, and what the one refuses the other refuses with the same words: a
// price of five places (an article imported at 0,01234 €, a unit price of a
// bill of quantities) is finalised as it stands, a figure beyond what a
// document can carry is refused by both.
TEST_P(ServerApi, WhatADeviceFinalisesTheServerFinalises) {
  Api api(GetParam());
  const std::string token = api.login("chefin@example.de");
  keepFirm(api, token);
  auto invoice = [](const std::string& id, const std::string& member, const std::string& value) {
    Json doc = testing::draftInvoice().toJson();
    doc["id"] = id;
    if (member == "discountPercent")
      doc["discountPercent"] = value;
    else if (!member.empty())
      doc["lines"][0][member] = value;
    return doc;
  };
  // What the device's own finalising says; empty when it finalises.
  auto onTheDevice = [](const Json& doc) {
    Books books(testing::readyFirm());
    SalesDoc d = SalesDoc::fromJson(doc);
    try {
      books.finalize(d);
      return std::string();
    } catch (const StateError& e) {
      return std::string(e.what());
    }
  };
  const struct {
    const char* member;
    const char* value;
    const char* refusal;  // empty: finalised
  } cases[] = {
      {"price", "0.01234", ""},
      {"price", "12.345678", ""},
      {"quantity", "0.00001", ""},
      {"quantity", "1e400", "Position 1: Menge ist zu groß (höchstens 1.000.000.000)"},
      {"price", "-1e12", "Position 1: Einzelpreis ist zu groß (höchstens 100.000.000.000)"},
      {"discountPercent", "5000", "Gesamtrabatt ist zu groß (höchstens 1.000)"},
      {"price", "99999999999",
       "Position 1: Menge × Einzelpreis ist zu groß (höchstens 100.000.000.000)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "d" + std::to_string(++n);
    const Json doc = invoice(id, c.member, c.value);
    EXPECT_EQ(onTheDevice(doc), c.refusal) << c.value;
    Response r = api.call("POST", "/api/v1/finalize", Json{{"device", "A"}, {"doc", doc}}, token);
    EXPECT_EQ(r.status, *c.refusal ? 409 : 200) << c.value << " " << r.body;
    if (*c.refusal) {
      EXPECT_EQ(errorOf(r), c.refusal);
      EXPECT_TRUE(storedVersion(api, "documents", id).is_null()) << c.value;
      continue;
    }
    // The figure as it was entered, in the version every device receives.
    const Json stored = storedVersion(api, "documents", id);
    EXPECT_TRUE(stored["number"].is_string()) << stored.dump();
    if (c.member == std::string("price") || c.member == std::string("quantity")) {
      EXPECT_EQ(stored["lines"][0][c.member], c.value);
    }
  }
  // A cancellation sent along is held to the same bounds.
  Json storno = invoice("storno", "price", "1e400");
  storno["type"] = "cancellation";
  storno["cancelsId"] = "d1";
  Response cancelled = api.call("POST", "/api/v1/cancel",
                                Json{{"device", "A"}, {"id", "d1"}, {"storno", storno}}, token);
  EXPECT_EQ(cancelled.status, 409) << cancelled.body;
  EXPECT_EQ(errorOf(cancelled), onTheDevice(storno));
  Response plain = api.call("POST", "/api/v1/cancel", Json{{"device", "A"}, {"id", "d1"}}, token);
  ASSERT_EQ(plain.status, 200) << plain.body;
  const Json made = Json::parse(plain.body)["changes"][0]["data"];
  EXPECT_TRUE(made["number"].get<std::string>().starts_with("ST-"));
  EXPECT_EQ(made["lines"][0]["price"], "0.01234");
}

// Every change a role attempts through a plain push, with the server's
// answer: a row of testout/server/roles.json each.
struct RoleRows {
  explicit RoleRows(Api& a) : api(a) {}
  Api& api;
  Json rows = Json::array();
  std::map<std::string, std::string> tokens;
  std::string device = "D";

  // The reason of the refusal; empty when the change was stored.
  std::string attempt(const std::string& email, const std::string& entity, const std::string& id,
                      const Json& data, const std::string& tried) {
    if (!tokens.contains(email)) tokens[email] = api.login(email);
    Response r = api.call("POST", "/api/v1/changes",
                          pushBody(device, api.last(), Json::array({change(entity, id, data)})),
                          tokens[email]);
    EXPECT_EQ(r.status, 200) << r.body;
    const Json answer = Json::parse(r.body);
    std::string reason;
    if (!answer["rejected"].empty()) {
      reason = answer["rejected"][0].get<std::string>();
      EXPECT_TRUE(reason.starts_with(entity + "/" + id + ": ")) << reason;
      reason = reason.substr(entity.size() + id.size() + 3);
    } else {
      EXPECT_EQ(answer["accepted"], 1) << r.body;
    }
    Json me = Json::parse(api.call("GET", "/api/v1/me", nullptr, tokens[email]).body)["user"];
    rows.push_back({{"engine", api.engine},
                    {"role", me["role"]},
                    {"entity", entity + "/" + id},
                    {"tried", tried},
                    {"refused", !reason.empty()},
                    {"reason", reason}});
    return reason;
  }
};

// A finalised document as the server numbers it: `number`, or through the server.
Json finalised(Api& api, const std::string& token, const std::string& id, bool sealed) {
  Json doc = sealed ? Json{{"_e2e", 2},         {"id", id},
                           {"type", "invoice"}, {"date", "2025-05-10"},
                           {"number", nullptr}, {"finalizedAt", nullptr},
                           {"status", "draft"}, {"c", "versiegelt"},
                           {"m", "versiegelt"}}
                    : testing::draftInvoice().toJson();
  doc["id"] = id;
  Response r = api.call("POST", "/api/v1/finalize", Json{{"device", "D"}, {"doc", doc}}, token);
  EXPECT_EQ(r.status, 200) << r.body;
  return Json::parse(r.body)["changes"][0]["data"];
}

TEST_P(ServerApi, EachRoleWritesOnlyWhatItMayOnADevice) {
  const std::string owner = "chefin@example.de", staff = "kim@example.de",
                    books = "buch@example.de";
  Json rows = Json::array();
  for (bool sealed : {false, true}) {
    Api api(GetParam());
    RoleRows try_(api);
    const std::string ownerToken = api.login(owner);
    ASSERT_EQ(api.call("POST", "/api/v1/users",
                       {{"email", books}, {"role", "accounting"}, {"password", "geheim-geheim"}},
                       ownerToken)
                  .status,
              200);
    try_.tokens[books] = api.login(books, "geheim-geheim");
    const std::pair<std::string, std::string> roles[] = {
        {staff, "Mitarbeiter"}, {books, "Buchhaltung"}, {owner, "Inhaber"}};
    // Finalised plainly, one for each role: before the encryption on a
    // sealed server.
    std::map<std::string, Json> plainBefore;
    if (sealed) {
      keepFirm(api, ownerToken);
      for (const auto& [who, role] : roles)
        plainBefore[who] = finalised(api, ownerToken, "alt-" + role, false);
      ASSERT_EQ(try_.attempt(owner, "settings", "e2e", {{"keyId", "k1"}, {"check", "x"}},
                             "Verschlüsselung einrichten"),
                "");
    }
    auto seal = [&](Json data) {
      if (sealed) data = Json{{"_e2e", 2}, {"c", data.dump()}};
      return data;
    };
    Json company = testing::readyFirm().toJson();
    if (sealed)
      company = Json{{"_e2e", 2},
                     {"c", "versiegelt"},
                     {"numberFormats", Json::object()},
                     {"nextNumbers", Json::object()}};
    ASSERT_EQ(try_.attempt(owner, "settings", "company", company, "Firmeneinstellungen anlegen"),
              "");
    const Json invoice = finalised(api, ownerToken, "re1", sealed);
    const std::string number = invoice["number"];

    // The firm's settings and their counters.
    Json moved = company;
    moved["nextNumbers"]["invoice"] = 5000;
    EXPECT_EQ(try_.attempt(staff, "settings", "company", moved, "Rechnungszähler auf 5000"),
              "keine Berechtigung: Firmeneinstellungen ändern (Rolle Mitarbeiter)");
    moved["nextNumbers"]["invoice"] = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(try_.attempt(staff, "settings", "company", moved, "Rechnungszähler auf 2^63−1"),
              "keine Berechtigung: Firmeneinstellungen ändern (Rolle Mitarbeiter)");
    EXPECT_EQ(try_.attempt(staff, "settings", "mail", seal({{"host", "smtp.example.de"}}),
                           "Mail-Einstellungen ändern"),
              "keine Berechtigung: Firmeneinstellungen ändern (Rolle Mitarbeiter)");
    // The encryption record and the key shares.
    for (const std::string& who : {staff, books})
      EXPECT_EQ(try_.attempt(who, "settings", "e2e", {{"keyId", "fremd"}},
                             "Verschlüsselungseintrag ersetzen"),
                "keine Berechtigung: Verschlüsselung einrichten (Rolle " +
                    std::string(who == staff ? "Mitarbeiter" : "Buchhaltung") + ")");
    EXPECT_EQ(try_.attempt(staff, "keyshares", "k-fremd", {{"share", "x"}}, "Schlüssel freigeben"),
              "keine Berechtigung: Firmeneinstellungen ändern (Rolle Mitarbeiter)");
    EXPECT_EQ(try_.attempt(books, "keyshares", "k-buch", {{"share", "x"}}, "Schlüssel freigeben"),
              "");
    // The books and the staff records.
    for (auto [entity, id] : {std::pair{"expenses", "e1"}, std::pair{"bank", "b1"},
                              std::pair{"files", "expense-e1"}, std::pair{"bookings", "m1"}})
      EXPECT_EQ(try_.attempt(staff, entity, id, seal({{"betrag", "10"}}), "Finanzdaten schreiben"),
                "keine Berechtigung: Ausgaben, Bank, Kasse bearbeiten (Rolle Mitarbeiter)");
    EXPECT_EQ(try_.attempt(staff, "employees", "m1", seal({{"name", "X"}}), "Mitarbeiter anlegen"),
              "keine Berechtigung: Mitarbeiter, Zeiten und Löhne bearbeiten (Rolle Mitarbeiter)");

    // Finalised documents, for every role.
    const std::string gobdDelete =
        "abgeschlossene Belege können nicht gelöscht werden (GoBD). Bitte stornieren.";
    for (const std::string& who : {staff, owner})
      EXPECT_EQ(try_.attempt(who, "documents", "re1", nullptr, "abgeschlossene Rechnung löschen"),
                gobdDelete);
    Json renumbered = invoice;
    renumbered["number"] = "RE-25-5000";
    EXPECT_EQ(try_.attempt(owner, "documents", "re1", renumbered, "Nummer ändern"),
              "die Nummer " + number + " eines abgeschlossenen Belegs bleibt (GoBD).");
    Json reopened = invoice;
    reopened["finalizedAt"] = nullptr;
    reopened["number"] = nullptr;
    EXPECT_EQ(try_.attempt(staff, "documents", "re1", reopened, "wieder zum Entwurf machen"),
              "die Nummer " + number + " eines abgeschlossenen Belegs bleibt (GoBD).");
    Json twice = invoice;
    twice["id"] = "re2";
    EXPECT_EQ(try_.attempt(staff, "documents", "re2", twice, "zweiter Beleg mit vergebener Nummer"),
              "keine Berechtigung: Belege abschließen und stornieren (Rolle Mitarbeiter)");
    EXPECT_EQ(try_.attempt(owner, "documents", "re2", twice, "zweiter Beleg mit vergebener Nummer"),
              "Die Belegnummer " + number + " ist schon vergeben.");
    Json cancelled = invoice;
    cancelled["status"] = "cancelled";
    cancelled["cancelledById"] = "st1";
    EXPECT_EQ(try_.attempt(staff, "documents", "re1", cancelled, "als storniert markieren"),
              "keine Berechtigung: Belege abschließen und stornieren (Rolle Mitarbeiter)");
    // A finalised document's content, whatever form a push takes, for every
    // role: plain over plain, sealed over plain, plain over sealed, sealed
    // over sealed with other readable members.
    const std::string gobdFixed =
        "Abgeschlossene Belege können nicht geändert werden (GoBD). Bitte stornieren.";
    const std::string sealedRefused =
        "versiegelt abgelehnt (auf diesem Server ist keine Ende-zu-Ende-Verschlüsselung "
        "eingerichtet)";
    auto rewrite = [](Json doc) {
      doc["lines"][0]["price"] = "1";
      doc["lines"][0]["name"] = "Geschenk";
      doc["buyerName"] = "Andere GmbH";
      return doc;
    };
    if (!sealed) {
      // As an earlier server took a sealed version over it.
      const Json before = finalised(api, ownerToken, "re4", false);
      storeAsBefore(api, "re4", looksSealed(before));
      for (const auto& [who, role] : roles) {
        EXPECT_EQ(try_.attempt(who, "documents", "re1", rewrite(invoice),
                               "Positionen und Empfänger ändern"),
                  gobdFixed);
        EXPECT_EQ(try_.attempt(who, "documents", "re1", envelopeOf(invoice),
                               "versiegelt über die unverschlüsselte Rechnung"),
                  sealedRefused);
        EXPECT_EQ(try_.attempt(who, "documents", "re4", rewrite(before),
                               "unverschlüsselt über die versiegelte Rechnung"),
                  gobdFixed);
      }
    } else {
      for (const auto& [who, role] : roles) {
        Json redated = invoice;
        redated["date"] = "2025-06-01";
        EXPECT_EQ(try_.attempt(who, "documents", "re1", redated, "Belegdatum ändern"), gobdFixed);
        EXPECT_EQ(try_.attempt(who, "documents", "re1", rewrite(testing::draftInvoice().toJson()),
                               "unverschlüsselt über die versiegelte Rechnung"),
                  "unverschlüsselt abgelehnt");
        // The plain one from before the encryption, sealed anew as the
        // owner's device does after setting it up: judged by what stays readable.
        const Json& old = plainBefore[who];
        const std::string id = "alt-" + role;
        Json moved = envelopeOf(old);
        moved["date"] = "2025-06-01";
        EXPECT_EQ(try_.attempt(who, "documents", id, moved, "versiegelt mit anderem Belegdatum"),
                  gobdFixed);
        EXPECT_EQ(try_.attempt(who, "documents", id, envelopeOf(old),
                               "versiegelt über die unverschlüsselte Rechnung von vorher"),
                  "");
        EXPECT_EQ(try_.attempt(who, "documents", id, rewrite(old),
                               "wieder unverschlüsselt, mit anderem Inhalt"),
                  "unverschlüsselt abgelehnt");
      }
    }

    // What staff may do on a device goes through.
    Json paid = invoice;
    if (sealed)
      paid["m"] = "versiegelt, mit Zahlung";
    else
      paid["payments"] =
          Json::array({Payment{.date = LocalDateTime::now(), .amount = 20}.toJson()});
    EXPECT_EQ(try_.attempt(staff, "documents", "re1", paid, "Zahlung erfassen"), "");
    Json draft = sealed ? Json{{"_e2e", 2},
                               {"id", "e1"},
                               {"type", "invoice"},
                               {"number", nullptr},
                               {"finalizedAt", nullptr},
                               {"status", "draft"},
                               {"c", "versiegelt"}}
                        : testing::draftInvoice().toJson();
    draft["id"] = "e1";
    EXPECT_EQ(try_.attempt(staff, "documents", "e1", draft, "Entwurf anlegen"), "");
    EXPECT_EQ(try_.attempt(staff, "documents", "e1", nullptr, "Entwurf löschen"), "");
    for (auto [entity, id] :
         {std::pair{"contacts", "k1"}, std::pair{"articles", "a1"}, std::pair{"projects", "p1"},
          std::pair{"files", "att-1"}, std::pair{"files", "gaeb-p1"},
          std::pair{"files", "mail-re1-1"}, std::pair{"tasks", "t1"}, std::pair{"recurring", "w1"}})
      EXPECT_EQ(try_.attempt(staff, entity, id, seal({{"name", "x"}}), "anlegen"), "");
    // The counter stayed where the owner's finalising left it.
    const std::size_t numbered = 1 + plainBefore.size() + (sealed ? 0 : 1);
    EXPECT_EQ(finalised(api, ownerToken, "re3", sealed)["number"],
              "RE-25-" + std::to_string(1000 + numbered));
    // The owner keeps the firm's own, up to a counter that still gives a number.
    EXPECT_EQ(try_.attempt(owner, "settings", "company", moved, "Rechnungszähler auf 2^63−1"),
              "Nummernkreis „Rechnung, Abschlags- und Schlussrechnung“: nächste Nummer zu groß");
    moved["nextNumbers"]["invoice"] = 9000;
    EXPECT_EQ(try_.attempt(owner, "settings", "company", moved, "Rechnungszähler weiterstellen"),
              "");
    for (Json& r : try_.rows) {
      r["sealed"] = sealed;
      rows.push_back(r);
    }
    // Nothing refused reached the log.
    const std::string log = [&] {
      std::string all;
      api.db->transaction(false, [&](Tx& tx) {
        for (const Row& r : tx.rows("SELECT entity, rid, data FROM changes ORDER BY seq"))
          all += asText(r[0]) + "/" + asText(r[1]) + " " + (isNull(r[2]) ? "null" : asText(r[2])) +
                 "\n";
      });
      return all;
    }();
    EXPECT_EQ(log.find("fremd"), std::string::npos);
    EXPECT_EQ(log.find("Geschenk"), std::string::npos);
    EXPECT_EQ(log.find("Andere GmbH"), std::string::npos);
    EXPECT_EQ(log.find("RE-25-5000"), std::string::npos);
    EXPECT_EQ(log.find("documents/re2"), std::string::npos);
  }
  std::ofstream(testing::serverOut(GetParam() == "sqlite" ? "roles.json" : "roles-postgresql.json"))
      << rows.dump(2) << "\n";
}

// A member of staff tries to replace a finalised invoice on a plain server
// in two pushes: first a sealed-looking version with its readable members,
// then the plain one with other content. Neither is stored: the log keeps
// the invoice as finalised, and the owner cancels that one.
TEST_P(ServerApi, AFinalisedInvoiceKeepsItsContentOverPushesOfAnotherForm) {
  Api api(GetParam());
  const std::string owner = api.login("chefin@example.de"), kim = api.login("kim@example.de");
  keepFirm(api, owner);
  const Json invoice = finalised(api, owner, "re1", false);
  auto push = [&](const Json& data) {
    Response r =
        api.call("POST", "/api/v1/changes",
                 pushBody("K", api.last(), Json::array({change("documents", "re1", data)})), kim);
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body);
  };
  Json first = push(looksSealed(invoice));
  EXPECT_EQ(first["accepted"], 0);
  EXPECT_EQ(first["rejected"],
            Json::array({"documents/re1: versiegelt abgelehnt (auf diesem Server ist keine "
                         "Ende-zu-Ende-Verschlüsselung eingerichtet)"}));
  Json other = invoice;
  other["lines"][0]["price"] = "1";
  other["lines"][0]["name"] = "Geschenk";
  other["buyerName"] = "Andere GmbH";
  Json second = push(other);
  EXPECT_EQ(second["accepted"], 0);
  EXPECT_EQ(second["rejected"],
            Json::array({"documents/re1: Abgeschlossene Belege können nicht geändert werden "
                         "(GoBD). Bitte stornieren."}));
  EXPECT_EQ(storedVersion(api, "documents", "re1"), invoice);

  Response cancelled =
      api.call("POST", "/api/v1/cancel", Json{{"device", "A"}, {"id", "re1"}}, owner);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  const Json storno = Json::parse(cancelled.body)["changes"][0]["data"];
  EXPECT_EQ(storno["buyerName"], "Bau GmbH");
  EXPECT_EQ(storno["lines"][0]["name"], "Fliesen legen");
  EXPECT_EQ(storno["lines"][0]["price"], "50");
  EXPECT_EQ(storedVersion(api, "documents", "re1")["status"], "cancelled");
  // The cancellation stands: opened again or linked elsewhere by a push it
  // is refused for every role, while a note may still change.
  const Json wasCancelled = storedVersion(api, "documents", "re1");
  auto pushBy = [&](const std::string& token, const Json& data) {
    Response r =
        api.call("POST", "/api/v1/changes",
                 pushBody("B", api.last(), Json::array({change("documents", "re1", data)})), token);
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body);
  };
  for (const std::string& token : {owner, kim})
    for (const auto& [member, value] : std::vector<std::pair<std::string, Json>>{
             {"status", "partiallyPaid"}, {"cancelledById", nullptr}, {"cancelledById", "st9"}}) {
      Json opened = wasCancelled;
      opened[member] = value;
      if (member == "status") opened["cancelledById"] = nullptr;
      EXPECT_EQ(pushBy(token, opened)["rejected"],
                Json::array({"documents/re1: Ein stornierter Beleg bleibt storniert (GoBD), mit "
                             "seiner Stornorechnung."}))
          << member << " " << value;
    }
  EXPECT_EQ(storedVersion(api, "documents", "re1"), wasCancelled);
  Json noted = wasCancelled;
  noted["internalNote"] = "Kunde informiert";
  EXPECT_EQ(pushBy(owner, noted)["accepted"], 1);
  EXPECT_EQ(
      errorOf(api.call("POST", "/api/v1/cancel", Json{{"device", "A"}, {"id", "re1"}}, owner)),
      "Beleg ist bereits storniert.");

  // Where an earlier server took the sealed version, the plain one still
  // does not replace it, and the cancel says why it cannot be done here.
  const Json later = finalised(api, owner, "re2", false);
  storeAsBefore(api, "re2", looksSealed(later));
  Json rewritten = later;
  rewritten["buyerName"] = "Andere GmbH";
  Response r = api.call(
      "POST", "/api/v1/changes",
      pushBody("K", api.last(), Json::array({change("documents", "re2", rewritten)})), kim);
  EXPECT_EQ(Json::parse(r.body)["rejected"],
            Json::array({"documents/re2: Abgeschlossene Belege können nicht geändert werden "
                         "(GoBD). Bitte stornieren."}));
  EXPECT_EQ(storedVersion(api, "documents", "re2"), looksSealed(later));
  Response refused =
      api.call("POST", "/api/v1/cancel", Json{{"device", "A"}, {"id", "re2"}}, owner);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(errorOf(refused),
            "documents/re2: nur versiegelt gespeichert, auf diesem Server ist aber keine "
            "Ende-zu-Ende-Verschlüsselung eingerichtet");
}

// What the server knows of a finalised document outlives an archive:
// nothing finalised before it is rewritten, deleted or finalised again
// after it, plain or sealed, while what may change still does; a second
// archive keeps the latest version, and a backup from before the archive,
// restored, holds them as its log does.
TEST_P(ServerApi, WhatWasFinalisedOutlivesAnArchive) {
  constexpr const char* kFixed =
      "Abgeschlossene Belege können nicht geändert werden (GoBD). Bitte stornieren.";
  for (bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "versiegelt" : "unversiegelt");
    Api api(GetParam());
    const std::string owner = api.login("chefin@example.de");
    ASSERT_EQ(api.call("POST", "/api/v1/users",
                       {{"email", "buch@example.de"},
                        {"role", "accounting"},
                        {"password", "geheim-geheim"}},
                       owner)
                  .status,
              200);
    const std::string books = api.login("buch@example.de", "geheim-geheim");
    keepFirm(api, owner);
    if (sealed) sealServer(api, owner);
    const Json kept = finalised(api, owner, "re1", sealed);
    std::set<std::string> given{kept["number"].get<std::string>()};
    auto archive = [&] { api.db->transaction(true, [](Tx& tx) { archiveLog(tx); }); };
    auto refusal = [&](const Json& data) {
      Response r = api.call(
          "POST", "/api/v1/changes",
          pushBody("B", api.last(), Json::array({change("documents", "re1", data)})), books);
      EXPECT_EQ(r.status, 200) << r.body;
      const Json answer = Json::parse(r.body);
      return answer["rejected"].empty() ? std::string()
                                        : answer["rejected"][0].get<std::string>().substr(15);
    };
    auto again = [&](const std::string& id, Json draft) {
      draft["number"] = nullptr;
      draft["finalizedAt"] = nullptr;
      draft["status"] = "draft";
      draft["payments"] = Json::array();
      return api.call("POST", "/api/v1/finalize",
                      Json{{"device", "B"}, {"doc", draft}, {"idempotencyKey", "neu/" + id}},
                      books);
    };
    const std::string keepsNumber = "die Nummer " + kept["number"].get<std::string>() +
                                    " eines abgeschlossenen Belegs bleibt (GoBD).";
    // Each way of changing what stays, with the reason it is refused.
    auto refusedAll = [&] {
      Json other = kept;
      if (sealed) {
        other["date"] = "2025-06-01";
      } else {
        other["lines"][0]["price"] = "1";
        other["buyerName"] = "Andere GmbH";
      }
      EXPECT_EQ(refusal(other), kFixed);
      Json renumbered = kept;
      renumbered["number"] = "RE-25-9999";
      EXPECT_EQ(refusal(renumbered), keepsNumber);
      Json draft = kept;
      draft["number"] = nullptr;
      draft["finalizedAt"] = nullptr;
      EXPECT_EQ(refusal(draft), keepsNumber);
      EXPECT_EQ(refusal(nullptr),
                "abgeschlossene Belege können nicht gelöscht werden (GoBD). Bitte stornieren.");
      const Response r = again("re1", kept);
      EXPECT_EQ(r.status, 409) << r.body;
      EXPECT_EQ(errorOf(r), "Der Beleg ist schon abgeschlossen.");
    };
    Json changed = kept;
    if (sealed)
      changed["status"] = "paid";
    else
      changed["payments"] =
          Json::array({Payment{.date = LocalDateTime::now(), .amount = 20}.toJson()});
    // A cancelled one: finalised again neither, nor cancelled twice.
    std::optional<Json> cancelled;
    if (!sealed) {
      cancelled = finalised(api, owner, "re2", false);
      given.insert((*cancelled)["number"].get<std::string>());
      Response r = api.call("POST", "/api/v1/cancel", Json{{"device", "A"}, {"id", "re2"}}, owner);
      ASSERT_EQ(r.status, 200) << r.body;
      given.insert(Json::parse(r.body)["changes"][0]["data"]["number"].get<std::string>());
    }
    const auto backup = testing::serverOut(std::string("vor-dem-archiv-") + (sealed ? "s-" : "") +
                                           GetParam() + ".backup");
    std::filesystem::remove(backup);
    api.db->backup(backup.string());

    archive();
    refusedAll();
    if (cancelled) {
      const Response r = again("re2", *cancelled);
      EXPECT_EQ(r.status, 409) << r.body;
      EXPECT_EQ(errorOf(r), "Der Beleg ist schon abgeschlossen.");
      const Response x =
          api.call("POST", "/api/v1/cancel",
                   Json{{"device", "B"}, {"id", "re2"}, {"idempotencyKey", "neu"}}, books);
      EXPECT_EQ(x.status, 409) << x.body;
      EXPECT_EQ(errorOf(x), "Beleg ist bereits storniert.");
    }
    EXPECT_EQ(refusal(changed), "");
    archive();
    refusedAll();
    EXPECT_EQ(refusal(changed), "");
    if (!sealed) {
      // Cancelled from what the second archive kept: with its payment.
      Response r = api.call("POST", "/api/v1/cancel", Json{{"device", "B"}, {"id", "re1"}}, books);
      ASSERT_EQ(r.status, 200) << r.body;
      EXPECT_EQ(storedVersion(api, "documents", "re1")["payments"].size(), 1u);
      given.insert(Json::parse(r.body)["changes"][0]["data"]["number"].get<std::string>());
    }
    const std::string next = finalised(api, owner, "re3", sealed)["number"].get<std::string>();
    EXPECT_FALSE(given.contains(next)) << next;
    given.insert(next);

    // Restored, the backup from before the archives holds them in its log.
    api.service.reset();
    api.db.reset();
    std::istringstream in;
    std::ostringstream out, err;
    ASSERT_EQ(runCli({"admin", "--db", api.spec, "restore", backup.string()}, in, out, err), 0)
        << err.str();
    EXPECT_NE(out.str().find("seit der Sicherung vergeben hat, bleib"), std::string::npos)
        << out.str();
    api.db = openDb(api.spec);
    ServiceOptions o;
    o.now = [&api] { return api.clock; };
    api.service = std::make_unique<Service>(*api.db, SecretBox{}, o);
    refusedAll();
    EXPECT_FALSE(given.contains(finalised(api, owner, "re4", sealed)["number"].get<std::string>()));
    if (!sealed) {
      // The owner seals the server after an archive: the sealed version of
      // what it kept is taken with the same readable members only.
      archive();
      sealServer(api, owner);
      Json renumbered = envelopeOf(kept);
      renumbered["number"] = "RE-25-9999";
      EXPECT_EQ(refusal(renumbered), keepsNumber);
      EXPECT_EQ(refusal(envelopeOf(kept)), "");
    }
  }
}

// The README's list of what may change on a finalised document is what the
// server takes: a change of each member it names, and of no other.
TEST_P(ServerApi, TheReadmeNamesWhatMayChangeOnAFinalisedDocument) {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/server/README.md");
  const std::string readme((std::istreambuf_iterator<char>(in)), {});
  const auto from = readme.find("ändern lassen sich nur ");
  ASSERT_NE(from, std::string::npos);
  const std::string named = readme.substr(from, readme.find('.', from) - from);
  Api api(GetParam());
  const std::string owner = api.login("chefin@example.de");
  keepFirm(api, owner);
  const LocalDateTime now = LocalDateTime::now();
  const struct {
    const char* member;
    Json value;
    const char* name;  // empty: a member that stays
  } cases[] = {
      {"payments", Json::array({Payment{.date = now, .amount = 20}.toJson()}), "Zahlungen"},
      {"reminders", Json::array({ReminderEntry{.level = 1, .date = now}.toJson()}), "Mahnungen"},
      {"status", "paid", "Status"},
      {"sentAt", now.toIso(), "Versand"},
      {"internalNote", "Rückruf vereinbart", "Notizen"},
      {"revenueAccount", "8400", "Erlöskonto"},
      {"costCenter", "K-100", "Kostenstelle"},
      {"cancelledById", "storno-1", "Verweis auf die Stornorechnung"},
      {"buyerName", "Andere GmbH", ""},
      {"dueDate", "2031-01-31T00:00:00.000", ""},
      {"lines", Json::array(), ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "m" + std::to_string(++n);
    Json doc = finalised(api, owner, id, false);
    doc[c.member] = c.value;
    Response r =
        api.call("POST", "/api/v1/changes",
                 pushBody("A", api.last(), Json::array({change("documents", id, doc)})), owner);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(Json::parse(r.body)["accepted"], *c.name ? 1 : 0) << c.member << " " << r.body;
    if (*c.name) {
      EXPECT_NE(named.find(c.name), std::string::npos) << named;
    }
  }
}

// The accountant books a payment on a finalised tender invoice of
// megabytes: it is stored with the payment as sent, while a change deep in
// one of its long texts is still refused.
TEST_P(ServerApi, APaymentOnALargeFinalisedInvoiceIsStoredAndItsContentStays) {
  Api api(GetParam());
  const std::string owner = api.login("chefin@example.de");
  ASSERT_EQ(
      api.call(
             "POST", "/api/v1/users",
             {{"email", "buch@example.de"}, {"role", "accounting"}, {"password", "geheim-geheim"}},
             owner)
          .status,
      200);
  const std::string books = api.login("buch@example.de", "geheim-geheim");
  keepFirm(api, owner);
  SalesDoc draft = testing::draftInvoice();
  draft.id = "re-lv";
  for (int i = 0; i < 400; ++i) {
    DocLine line = draft.lines[0];
    line.id = "l" + std::to_string(i);
    line.description = std::string(5000, static_cast<char>('a' + i % 26));
    draft.lines.push_back(std::move(line));
  }
  Response made =
      api.call("POST", "/api/v1/finalize", Json{{"device", "A"}, {"doc", draft.toJson()}}, owner);
  ASSERT_EQ(made.status, 200) << made.body.substr(0, 300);
  const Json invoice = Json::parse(made.body)["changes"][0]["data"];
  ASSERT_GT(invoice.dump().size(), 2'000'000u);
  auto push = [&](const Json& doc) {
    Response r = api.call(
        "POST", "/api/v1/changes",
        pushBody("B", api.last(), Json::array({change("documents", "re-lv", doc)})), books);
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body);
  };
  Json paid = invoice;
  paid["payments"] = Json::array(
      {Payment{.id = "p1", .date = LocalDateTime(Date::parse("2025-06-02")), .amount = 120}
           .toJson()});
  paid["status"] = "partiallyPaid";
  EXPECT_EQ(push(paid)["accepted"], 1);
  const Json stored = storedVersion(api, "documents", "re-lv");
  EXPECT_EQ(stored, paid);
  EXPECT_EQ(stored["payments"][0]["amount"], "120");

  Json rewritten = paid;
  std::string text = rewritten["lines"][300]["description"];
  text.back() = '!';
  rewritten["lines"][300]["description"] = text;
  const Json refused = push(rewritten);
  EXPECT_EQ(refused["accepted"], 0);
  EXPECT_EQ(refused["rejected"],
            Json::array({"documents/re-lv: Abgeschlossene Belege können nicht geändert werden "
                         "(GoBD). Bitte stornieren."}));
  EXPECT_EQ(storedVersion(api, "documents", "re-lv"), paid);
}

// The owner sets up the encryption on a server that already holds plain
// records and seals them anew in the same push: the changes after the
// encryption record meet a sealed server. Before it, no sealed record is
// taken; after it, no plain one.
TEST_P(ServerApi, TheOwnerSealsAServerThatHoldsPlainRecords) {
  Api api(GetParam());
  const std::string owner = api.login("chefin@example.de"), kim = api.login("kim@example.de");
  ASSERT_EQ(
      api.call("POST", "/api/v1/changes",
               pushBody("A", 0,
                        Json::array({change("settings", "company", testing::readyFirm().toJson()),
                                     change("contacts", "k1", {{"name", "Kunde"}})})),
               owner)
          .status,
      200);
  const Json invoice = finalised(api, owner, "re1", false);
  auto push = [&](const std::string& token, Json list) {
    Response r =
        api.call("POST", "/api/v1/changes", pushBody("A", api.last(), std::move(list)), token);
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body);
  };
  const Json sealedContact{{"_e2e", 2}, {"c", "versiegelt"}};
  EXPECT_EQ(push(owner, Json::array({change("contacts", "k1", sealedContact)}))["rejected"],
            Json::array({"contacts/k1: versiegelt abgelehnt (auf diesem Server ist keine "
                         "Ende-zu-Ende-Verschlüsselung eingerichtet)"}));
  Json setUp = push(owner, Json::array({change("settings", "e2e", {{"keyId", "k1"}}),
                                        change("contacts", "k1", sealedContact),
                                        change("documents", "re1", envelopeOf(invoice))}));
  EXPECT_EQ(setUp["accepted"], 3) << setUp.dump();
  EXPECT_EQ(storedVersion(api, "documents", "re1"), envelopeOf(invoice));
  EXPECT_EQ(storedVersion(api, "contacts", "k1"), sealedContact);
  Json after = push(kim, Json::array({change("contacts", "k2", {{"name", "klar"}}),
                                      change("contacts", "k3", sealedContact)}));
  EXPECT_EQ(after["accepted"], 1);
  EXPECT_EQ(after["rejected"], Json::array({"contacts/k2: unverschlüsselt abgelehnt"}));
  Json draft = testing::draftInvoice().toJson();
  draft["id"] = "re2";
  Response plain =
      api.call("POST", "/api/v1/finalize", Json{{"device", "A"}, {"doc", draft}}, owner);
  EXPECT_EQ(plain.status, 409);
  EXPECT_EQ(errorOf(plain), "documents/re2: unverschlüsselt abgelehnt");
}

// One reader decides the type of a document's members for every route: the
// push, finalising and cancelling refuse a member of the wrong type alike,
// in German and by the name the document editor gives it.
TEST_P(ServerApi, EveryRouteReadsADocumentsMembersAlike) {
  Api api(GetParam());
  const std::string owner = api.login("chefin@example.de"), kim = api.login("kim@example.de");
  keepFirm(api, owner);
  const struct {
    const char* path;  // a top member, or "lines/0/…", "payments"
    Json value;
    const char* text;
    bool head;  // read by the push of a draft as well
  } cases[] = {
      {"finalizedAt", Json::object(), "Abschlusszeit ist kein Datum.", true},
      {"finalizedAt", "gestern", "Abschlusszeit „gestern“ ist kein Datum.", true},
      {"status", 7, "Status ist kein Text.", true},
      {"status", "erledigt", "Status „erledigt“ ist unbekannt.", true},
      {"number", Json::array({1}), "Belegnummer ist kein Text.", true},
      {"date", "2025-13-01", "Belegdatum „2025-13-01“ ist kein Datum.", true},
      {"type", "rechnungX", "Belegart „rechnungX“ ist unbekannt.", true},
      {"lines/0/quantity", "NaN", "Position 1: Menge „NaN“ ist keine Zahl.", false},
      {"lines/0/quantity", "Infinity", "Position 1: Menge „Infinity“ ist keine Zahl.", false},
      {"lines/0/price", "1,5", "Position 1: Einzelpreis „1,5“ ist keine Zahl.", false},
      {"lines/0/optional", "ja", "Position 1: optional ist kein Wahrheitswert.", false},
      {"lines", "alle", "Positionen ist keine Liste.", false},
      {"payments", Json::array({{{"amount", "10"}}}), "Zahlung 1: Datum fehlt.", false},
      {"skontoDays", 1.5, "Skonto-Tage „1.5“ ist keine ganze Zahl.", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "b" + std::to_string(++n);
    Json bad = testing::draftInvoice().toJson();
    bad["id"] = id;
    bad[Json::json_pointer(std::string("/") + c.path)] = c.value;
    const std::string refusal = std::string("Ungültiger Beleg: ") + c.text;
    // Finalising it.
    Response f = api.call("POST", "/api/v1/finalize", Json{{"device", "A"}, {"doc", bad}}, owner);
    EXPECT_EQ(f.status, 400) << c.path;
    EXPECT_EQ(errorOf(f), refusal) << f.body;
    // Pushing it: a draft is read by its readable members, a finalised one whole.
    Response p =
        api.call("POST", "/api/v1/changes",
                 pushBody("K", api.last(), Json::array({change("documents", id, bad)})), kim);
    EXPECT_EQ(Json::parse(p.body)["rejected"],
              c.head ? Json::array({"documents/" + id + ": " + refusal}) : Json::array())
        << c.path;
    // Cancelling it, where an earlier server took it finalised.
    Json held = finalised(api, owner, "f" + id, false);
    held[Json::json_pointer(std::string("/") + c.path)] = c.value;
    storeAsBefore(api, "f" + id, held);
    Response x = api.call("POST", "/api/v1/cancel", Json{{"device", "A"}, {"id", "f" + id}}, owner);
    EXPECT_EQ(errorOf(x), refusal) << c.path;
    EXPECT_EQ(x.status, c.head ? 409 : 400) << c.path;
    // A payment on it: a finalised document is read whole.
    if (!c.head) {
      Json paid = finalised(api, owner, "p" + id, false);
      paid["payments"] =
          Json::array({Payment{.date = LocalDateTime::now(), .amount = 20}.toJson()});
      if (std::string(c.path) != "payments")
        paid[Json::json_pointer(std::string("/") + c.path)] = c.value;
      else
        paid["payments"][0]["date"] = nullptr;
      Response q = api.call(
          "POST", "/api/v1/changes",
          pushBody("K", api.last(), Json::array({change("documents", "p" + id, paid)})), kim);
      EXPECT_EQ(Json::parse(q.body)["rejected"], Json::array({"documents/p" + id + ": " + refusal}))
          << c.path;
    }
  }
  // A draft an earlier server took with a finalisation time of the wrong
  // type is no finalised document on any route: it is finalised anew.
  Json legacy = testing::draftInvoice().toJson();
  legacy["id"] = "alt";
  legacy["finalizedAt"] = Json::object();
  storeAsBefore(api, "alt", legacy);
  legacy["finalizedAt"] = nullptr;
  Response again =
      api.call("POST", "/api/v1/finalize", Json{{"device", "A"}, {"doc", legacy}}, owner);
  ASSERT_EQ(again.status, 200) << again.body;
  EXPECT_TRUE(storedVersion(api, "documents", "alt")["finalizedAt"].is_string());
}

TEST_P(ServerApi, FinalisingPassesOverNumbersTheLogsDocumentsCarry) {
  Api api(GetParam());
  const std::string token = api.login("chefin@example.de");
  auto numbered = [](const std::string& id, const std::string& number) {
    SalesDoc d = testing::draftInvoice();
    d.id = id;
    d.number = number;
    d.finalizedAt = LocalDateTime::now();
    d.status = DocStatus::open;
    return d.toJson();
  };
  ASSERT_EQ(
      api.call("POST", "/api/v1/changes",
               pushBody("A", 0,
                        Json::array({change("settings", "company", testing::readyFirm().toJson()),
                                     change("documents", "hochgeladen",
                                            numbered("hochgeladen", "RE-25-1000"))})),
               token)
          .status,
      200);
  // A log from before the server kept the numbers its documents carry.
  api.db->transaction(true, [&](Tx& tx) {
    tx.exec(
        "INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES "
        "(3, 'documents', 'alt', ?, 'A', 'x', 'x')",
        {numbered("alt", "RE-25-1001").dump()});
    tx.exec("DELETE FROM meta WHERE key = 'numbers'");
  });
  migrate(*api.db);
  const Json next = finalised(api, token, "neu", false);
  EXPECT_EQ(next["number"], "RE-25-1002");
  sealServer(api, token);
  EXPECT_EQ(finalised(api, token, "versiegelt", true)["number"], "RE-25-1003");
}

// The firm's settings go into the log only where finalising can number
// documents from them: what the settings page would not save, or what
// finalising could not read, is refused in German and the settings stored
// before stay; sealed, the number formats and counters it keeps readable
// are judged.
TEST_P(ServerApi, TheFirmsSettingsAreKeptOnlyWhereFinalisingCanNumberFromThem) {
  Api api(GetParam());
  const std::string owner = api.login("chefin@example.de");
  auto push = [&](const Json& data) {
    Response r = api.call(
        "POST", "/api/v1/changes",
        pushBody("A", api.last(), Json::array({change("settings", "company", data)})), owner);
    EXPECT_EQ(r.status, 200) << r.body;
    const Json answer = Json::parse(r.body);
    return answer["rejected"].empty() ? std::string() : answer["rejected"][0].get<std::string>();
  };
  Json good = testing::readyFirm().toJson();
  good["numberFormats"]["invoice"] = "R-%NUMBER";
  good["numberFormats"]["unbenutzt"] = "ohne Nummer";  // no range reads it
  ASSERT_EQ(push(good), "");
  const std::string range =
      "settings/company: Nummernkreis „Rechnung, Abschlags- und "
      "Schlussrechnung“: ";
  const struct {
    const char* member;
    Json value;
    std::string refusal;
  } cases[] = {
      {"invoice", "RE-fix", range + "Format braucht %NUMBER"},
      {"invoice", "", range + "Format braucht %NUMBER"},
      {"offer", "AN-%NUMBER101",
       "settings/company: Nummernkreis „Angebot“: Nummernformat: mehr als 100 Stellen"},
      {"numberFormats", "RE-%YY-%NUMBER",
       "settings/company: Firmeneinstellungen unlesbar: Feld \"numberFormats\" ist keine Map"},
      {"nextNumbers",
       {{"invoice", "1000"}},
       "settings/company: Firmeneinstellungen unlesbar: Nächste Nummer \"invoice\" ist keine "
       "ganze Zahl"},
      // Read as 64 bits, a negative counter.
      {"nextNumbers",
       {{"invoice", std::uint64_t{1} << 63}},
       "settings/company: Firmeneinstellungen unlesbar: Nächste Nummer \"invoice\" ist zu groß"},
      // The last counter: every finalisation would be refused.
      {"nextNumbers",
       {{"invoice", std::numeric_limits<std::int64_t>::max()}},
       range + "nächste Nummer zu groß"},
  };
  for (const auto& c : cases) {
    Json bad = good;
    if (c.member == std::string("numberFormats") || c.member == std::string("nextNumbers"))
      bad[c.member] = c.value;
    else
      bad["numberFormats"][c.member] = c.value;
    EXPECT_EQ(push(bad), c.refusal) << c.value.dump();
    EXPECT_EQ(storedVersion(api, "settings", "company"), good) << c.value.dump();
  }
  Json unreadable = good;
  unreadable["defaultPaymentDays"] = "vierzehn";
  EXPECT_TRUE(push(unreadable).starts_with("settings/company: Firmeneinstellungen unlesbar: "));
  EXPECT_EQ(finalised(api, owner, "r1", false)["number"], "R-1000");

  sealServer(api, owner);
  const Json envelope{{"_e2e", 1},
                      {"c", "versiegelt"},
                      {"numberFormats", {{"invoice", "RE-fix"}}},
                      {"nextNumbers", {{"invoice", 2000}}}};
  EXPECT_EQ(push(envelope), range + "Format braucht %NUMBER");
  Json sealedGood = envelope;
  sealedGood["numberFormats"]["invoice"] = "S-%NUMBER";
  Json sealedLast = sealedGood;
  sealedLast["nextNumbers"]["invoice"] = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(push(sealedLast), range + "nächste Nummer zu groß");
  EXPECT_EQ(push(sealedGood), "");
  EXPECT_EQ(finalised(api, owner, "s1", true)["number"], "S-2000");
  EXPECT_EQ(push(nullptr), "");  // a deletion: finalising takes the defaults
}

// A format without the running number that a server took before it checked
// formats: the first document gets its text, every other is refused at once
// in German, plain and sealed, instead of a search for ever.
TEST_P(ServerApi, AFormatThatGivesNoNewNumberIsRefusedAtOnce) {
  Api api(GetParam());
  const std::string owner = api.login("chefin@example.de");
  auto storeFirm = [&](const Json& data) {
    api.db->transaction(true, [&](Tx& tx) {
      tx.exec(
          "INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES "
          "(?, 'settings', 'company', ?, 'A', 'chefin@example.de', 'x')",
          {lastSeq(tx) + 1, data.dump()});
    });
  };
  Json firm = testing::readyFirm().toJson();
  firm["numberFormats"]["invoice"] = "RE-fix";
  storeFirm(firm);
  EXPECT_EQ(finalised(api, owner, "r1", false)["number"], "RE-fix");
  const std::string refusal =
      "Der Nummernkreis „Rechnung, Abschlags- und Schlussrechnung“ gibt keine neue Belegnummer: "
      "sein Format „RE-fix“ enthält keine fortlaufende Nummer (%NUMBER), und RE-fix ist schon "
      "vergeben. Bitte das Format in den Einstellungen unter Nummernkreise ändern.";
  Json draft = testing::draftInvoice().toJson();
  draft["id"] = "r2";
  Response plain =
      api.call("POST", "/api/v1/finalize", Json{{"device", "D"}, {"doc", draft}}, owner);
  EXPECT_EQ(plain.status, 409) << plain.body;
  EXPECT_EQ(errorOf(plain), refusal);
  EXPECT_TRUE(storedVersion(api, "documents", "r2").is_null());

  sealServer(api, owner);
  storeFirm(Json{{"_e2e", 1}, {"c", "versiegelt"}, {"numberFormats", {{"invoice", "RE-fix"}}}});
  const Json sealedDraft{{"_e2e", 2},         {"id", "s1"},
                         {"type", "invoice"}, {"date", "2025-05-10"},
                         {"number", nullptr}, {"finalizedAt", nullptr},
                         {"status", "draft"}, {"c", "versiegelt"},
                         {"m", "versiegelt"}};
  Response sealed =
      api.call("POST", "/api/v1/finalize", Json{{"device", "D"}, {"doc", sealedDraft}}, owner);
  EXPECT_EQ(sealed.status, 409) << sealed.body;
  EXPECT_EQ(errorOf(sealed), refusal);
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerApi, KORVANE_ENGINES, testing::engineName);

// A flood of failed logins from many addresses keeps the throttle's memory
// bounded without freeing the address that is already slowed.
TEST(ServerThrottle, AFloodOfAddressesKeepsTheSlowedOne) {
  LoginThrottle throttle;
  for (int i = 0; i < 6; ++i) throttle.failed("address:10.0.0.1", 1000);
  ASSERT_GT(throttle.wait("address:10.0.0.1", 1000), 0);
  for (int i = 0; i < 100'001; ++i) throttle.failed("address:10.1." + std::to_string(i), 1000);
  EXPECT_GT(throttle.wait("address:10.0.0.1", 1000), 0);
}

}  // namespace
}  // namespace korvane::server
