// Records carried in parts: the check of a JSON text in pieces, the parts
// endpoints straight on the service, and pull pages bounded by their size,
// on SQLite and on PostgreSQL.

#include <gtest/gtest.h>

#include <QUrl>
#include <sstream>

#include "core/src/base/json_bounded.h"
#include "core/src/files/extras.h"
#include "core/src/sync/record_parts.h"
#include "core/src/sync/sync_json.h"
#include "server/src/cli.h"
#include "server/src/record_parts.h"
#include "server/tests/support/live_server.h"

namespace korvane::server {
namespace {

// What the check says of a text fed in pieces of `step` bytes: "sealed",
// "plain" or the fault.
std::string checked(const std::string& text, std::size_t step) {
  JsonTextCheck check;
  try {
    for (std::size_t at = 0; at < text.size(); at += step)
      check.add(std::string_view(text).substr(at, step));
    check.finish();
  } catch (const PartRefused& e) {
    return e.what();
  }
  return check.sealed() ? "sealed" : "plain";
}

// The same as the devices read it: an object within the bound, and sealed
// as the server reads an envelope.
std::string asDevicesRead(const std::string& text) {
  const std::optional<Json> j = parseAnswerJson(text);
  if (!j) return "refused";
  if (!j->is_object()) return "no object";
  auto mark = j->find("_e2e");
  return mark != j->end() && mark->is_number_integer() && mark->get<std::int64_t>() >= 1 ? "sealed"
                                                                                         : "plain";
}

// 2^1024 - 2^970, where a double's range ends: from here on a number reads
// as infinity.
const std::string kBeyondDouble =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775"
    "8720709633028641669288791094655554785194040263065748867150582068190890200070838367627385484581"
    "7711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699"
    "508093042880177904174497792";

TEST(JsonTextCheck, TakesWhatTheDevicesReadAndTellsSealedFromPlain) {
  const std::string deep = std::string(64, '[');
  const std::vector<std::string> texts{
      R"({"_e2e":2,"c":"abc","v":"x"})",
      R"({"c":"abc","_e2e":1})",
      R"({"_e2e":2,"_e2e":null})",
      R"({"_e2e":null,"_e2e":3})",
      R"({"_e2e":1.0})",
      R"({"_e2e":"2"})",
      R"({"_e2e":0})",
      R"({"_e2e":-4})",
      R"({"_e2e":18446744073709551615})",
      R"({"\u005fe2e":2})",
      R"({"_e2e ":2})",
      R"({"a":{"_e2e":2}})",
      R"( { "data" : "QUJD\/+=" , "n" : [ 1, -2.5e+3, true, false, null, {} ] } )",
      "{\"name\":\"Kühlhaus \xE2\x82\xAC \xF0\x9F\x8F\x97\",\"e\":\"\\uD83C\\uDFD7\\n\"}",
      "{\"a\":" + deep.substr(1) + std::string(63, ']') + "}",
      R"({"a":1.7976931348623157e308,"b":-1.7976931348623158e308,"c":1e-400,"d":"1e400"})",
      R"({"a":0e99999999999999999999,"b":1e-99999999999999999999,"c":0.00000001e316})",
      "{\"a\":" + kBeyondDouble.substr(0, 308) + "1}",
      "{\"a\":0." + std::string(1000, '0') + "1e1309}",
      // Refused, each in its own way.
      R"({"a":1e400})",
      R"({"_e2e":1,"a":-1e400})",
      R"({"a":1.7976931348623159e308})",
      R"({"a":1e99999999999999999999})",
      R"({"a":0.0001e313})",
      R"({"a":[)" + kBeyondDouble + "]}",
      "{\"a\":" + kBeyondDouble.substr(0, 1) + "." + kBeyondDouble.substr(1) + "e308}",
      "{\"a\":1" + std::string(400, '0') + ".5}",
      "{\"a\":0." + std::string(1000, '0') + "1e1310}",
      std::string("{}\0{}", 5),
      std::string("{\"_e2e\":1}\0", 11),
      "\xEF\xBB\xBF{}",
      "{\"a\":" + deep + std::string(64, ']') + "}",
      R"([{"_e2e":2}])",
      R"("text")",
      R"({"a":1}x)",
      R"({"a":01})",
      R"({"a":1.})",
      R"({"a":1e})",
      R"({"a":-})",
      R"({"a":tru})",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({a:1})",
      R"({"a":[1,]})",
      R"({"a":"\uD800"})",
      R"({"a":"\uDC00"})",
      R"({"a":"\uD800\u0041"})",
      R"({"a":"\x"})",
      "{\"a\":\"\x01\"}",
      "{\"a\":\"\xC0\xAF\"}",
      "{\"a\":\"\xED\xA0\x80\"}",
      "{\"a\":\"\xF4\x90\x80\x80\"}",
      "{\"a\":\"\xE2\x82\"}",
      R"({"a":"open)",
      R"({"a":)",
      "",
  };
  for (const std::string& text : texts) {
    const std::string want = asDevicesRead(text);
    for (std::size_t step : {text.size() + 1, std::size_t{1}, std::size_t{3}}) {
      const std::string got = checked(text, std::max<std::size_t>(step, 1));
      if (want == "sealed" || want == "plain")
        EXPECT_EQ(got, want) << text << " in pieces of " << step;
      else
        EXPECT_TRUE(got.starts_with("kein gültiges JSON-Objekt (")) << text << ": " << got;
    }
  }
}

struct Parts {
  std::string engine;
  std::filesystem::path path = testing::freshDb();
  std::string spec;
  std::unique_ptr<Db> db;
  std::int64_t clock = 1'750'000'000;
  std::unique_ptr<Service> service;
  std::map<std::string, std::string> tokens;

  explicit Parts(const std::string& engine)
      : engine(engine), spec(testing::freshSpec(engine, path)), db(openDb(spec)) {
    migrate(*db);
    testing::addFirmUsers(*db);
    ServiceOptions o;
    o.now = [this] { return clock; };
    service = std::make_unique<Service>(*db, SecretBox{}, o);
    for (const char* email : {"chefin@example.de", "kim@example.de", "stb@example.de"}) {
      Response r =
          call("POST", "/api/v1/login", "", Json{{"email", email}, {"password", "geheim"}}.dump());
      tokens[email] = Json::parse(r.body)["token"].get<std::string>();
    }
  }
  Response call(const std::string& method, const std::string& target, const std::string& who,
                const std::string& body = "") {
    return service->handle(
        Request{method, target, who.empty() ? "" : "Bearer " + tokens[who], body, "10.0.0.1"});
  }
  // Sends `text` as the record entity/id in parts of `budget`; the last answer.
  Response upload(const std::string& who, const std::string& upload, const std::string& entity,
                  const std::string& id, const std::string& text, std::size_t budget = 64,
                  std::optional<std::string> sha = std::nullopt, bool swapped = false) {
    const std::vector<std::size_t> ends = partEnds(text, budget);
    Response last;
    std::size_t from = 0;
    for (std::size_t n = 0; n < ends.size(); from = ends[n++]) {
      // Swapped: the first two parts each in the other's place.
      const std::size_t place = swapped && n < 2 ? 1 - n : n;
      last = call(
          "POST",
          "/api/v1/parts?upload=" + upload + "&device=d1&entity=" + entity +
              "&id=" + QUrl::toPercentEncoding(QString::fromStdString(id)).toStdString() +
              "&count=" + std::to_string(ends.size()) + "&bytes=" + std::to_string(text.size()) +
              "&sha256=" + sha.value_or(fileSha256Hex(text)) + "&part=" + std::to_string(place),
          who, text.substr(from, ends[n] - from));
      if (last.status != 200) break;
    }
    return last;
  }
  Response push(const std::string& who, Json changes) {
    return call("POST", "/api/v1/changes", who,
                Json{{"device", "d1"}, {"baseSeq", 0}, {"changes", std::move(changes)}}.dump());
  }
  Json pull(const std::string& who, std::int64_t since = 0) {
    Response r = call("GET", "/api/v1/changes?since=" + std::to_string(since), who);
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body);
  }
};

std::string errorOf(const Response& r) { return Json::parse(r.body).value("error", ""); }

// A files record of some hundred bytes, in parts of 64.
std::string receiptText(const std::string& marker) {
  Json j{{"name", "quittung.pdf"}, {"data", std::string(300, 'Q') + marker}};
  return j.dump();
}

class RecordParts : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { KORVANE_REQUIRE_ENGINE(GetParam()); }
};

// The owner's device sends a receipt in parts and names it in its push;
// another device finds the record's parts in its pull page and fetches them.
TEST_P(RecordParts, ARecordGoesUpInPartsAndComesDownWhole) {
  Parts api(GetParam());
  const std::string text = receiptText("€ende");
  Response done = api.upload("chefin@example.de", "up1", "files", "expense-1", text);
  ASSERT_EQ(done.status, 200) << done.body;
  EXPECT_EQ(Json::parse(done.body)["complete"], true);
  Response held = api.call("GET", "/api/v1/parts?upload=up1", "chefin@example.de");
  EXPECT_EQ(Json::parse(held.body)["complete"], true);
  // Before the push names it, the upload is the sender's alone.
  EXPECT_EQ(api.call("GET", "/api/v1/parts?upload=up1&part=0", "kim@example.de").status, 404);

  Response pushed = api.push(
      "chefin@example.de",
      Json::array({{{"entity", "files"}, {"id", "expense-1"}, {"upload", "up1"}},
                   {{"entity", "contacts"}, {"id", "k1"}, {"data", {{"name", "Kunde"}}}}}));
  ASSERT_EQ(pushed.status, 200) << pushed.body;
  EXPECT_EQ(Json::parse(pushed.body)["accepted"], 2);

  const Json page = api.pull("stb@example.de");
  const Json& first = page["changes"][0];
  EXPECT_EQ(first["entity"], "files");
  EXPECT_FALSE(first["data"].is_object());  // a device that knows no parts sets it aside
  const Json& parts = first["parts"];
  EXPECT_EQ(parts["upload"], "up1");
  EXPECT_EQ(parts["bytes"], text.size());
  EXPECT_EQ(parts["sha256"], fileSha256Hex(text));
  std::string whole;
  for (std::int64_t n = 0; n < parts["count"].get<std::int64_t>(); ++n) {
    Response part =
        api.call("GET", "/api/v1/parts?upload=up1&part=" + std::to_string(n), "stb@example.de");
    ASSERT_EQ(part.status, 200) << part.body;
    whole += part.body;
  }
  EXPECT_EQ(whole, text);
  EXPECT_EQ(page["changes"][1]["data"]["name"], "Kunde");
}

// Each upload is judged by the role at its first part, and whole once its
// last part is in; a push takes only the sender's own finished upload of
// that very record.
TEST_P(RecordParts, UploadsAreCheckedByRoleAndWhole) {
  Parts api(GetParam());
  const std::string text = receiptText("x");
  struct Case {
    std::string who, entity, id, sha;
    int status;
    std::string error;
  };
  const std::vector<Case> cases{
      {"kim@example.de", "files", "expense-1", "", 403,
       "files/expense-1: keine Berechtigung: Ausgaben, Bank, Kasse bearbeiten (Rolle Mitarbeiter)"},
      {"stb@example.de", "files", "att-1", "", 403,
       "files/att-1: keine Berechtigung (Rolle Steuerberater (nur lesen))"},
      {"chefin@example.de", "documents", "d1", "", 400,
       "documents/d1: Datensätze dieser Art nimmt der Server nur als Ganzes an."},
      {"chefin@example.de", "files", "att-2", std::string(64, 'a'), 400,
       "files/att-2: Die Teile ergeben keinen Datensatz: die Prüfsumme stimmt nicht."},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string upload = "bad" + std::to_string(++n);
    Response r = api.upload(c.who, upload, c.entity, c.id, text, 64,
                            c.sha.empty() ? std::nullopt : std::optional(c.sha));
    EXPECT_EQ(r.status, c.status) << c.id << ": " << r.body;
    EXPECT_EQ(errorOf(r), c.error);
    // Nothing of it is kept.
    EXPECT_EQ(Json::parse(api.call("GET", "/api/v1/parts?upload=" + upload, c.who).body)["parts"],
              Json::array());
  }
  EXPECT_EQ(errorOf(api.upload("chefin@example.de", "up9", "files", "att-3", "[1,2]", 64)),
            "files/att-3: Die Teile ergeben keinen Datensatz: kein gültiges JSON-Objekt (kein "
            "Objekt, Byte 0).");
  // Parts swapped on the way read as no JSON either: the SHA-256 is told
  // first, so that the device sends them again.
  EXPECT_EQ(errorOf(api.upload("chefin@example.de", "up10", "files", "att-9", text, 64,
                               std::nullopt, true)),
            "files/att-9: Die Teile ergeben keinen Datensatz: die Prüfsumme stimmt nicht.");
  // A part that is no text, and one beyond the largest record.
  EXPECT_EQ(api.call("POST",
                     "/api/v1/parts?upload=u&device=d&entity=files&id=att-4&count=1&bytes=3&"
                     "sha256=" +
                         std::string(64, 'a') + "&part=0",
                     "chefin@example.de", "a\xC3")
                .status,
            400);
  Response huge = api.call("POST",
                           "/api/v1/parts?upload=u&device=d&entity=files&id=att-4&count=1&bytes=" +
                               std::to_string(kMaxPartedBytes + 1) +
                               "&sha256=" + std::string(64, 'a') + "&part=0",
                           "chefin@example.de", "{}");
  EXPECT_EQ(huge.status, 413);
  EXPECT_EQ(errorOf(huge), "files/att-4: Datensatz größer als 256 MB.");

  // Kim's upload of an attachment, named by the owner, or for another record.
  ASSERT_EQ(api.upload("kim@example.de", "kims", "files", "att-5", text).status, 200);
  ASSERT_EQ(api.upload("chefin@example.de", "half", "files", "att-6", text).status, 200);
  Response pushed =
      api.push("chefin@example.de",
               Json::array({{{"entity", "files"}, {"id", "att-5"}, {"upload", "kims"}},
                            {{"entity", "files"}, {"id", "att-7"}, {"upload", "half"}},
                            {{"entity", "files"}, {"id", "att-8"}, {"upload", "gibtsnicht"}}}));
  ASSERT_EQ(pushed.status, 200) << pushed.body;
  const Json answer = Json::parse(pushed.body);
  EXPECT_EQ(answer["accepted"], 0);
  EXPECT_EQ(answer["rejected"],
            Json::array({"files/att-5: die Teile des Datensatzes fehlen auf dem Server",
                         "files/att-7: die Teile des Datensatzes fehlen auf dem Server",
                         "files/att-8: die Teile des Datensatzes fehlen auf dem Server"}));
  Response both = api.push(
      "chefin@example.de",
      Json::array(
          {{{"entity", "files"}, {"id", "att-6"}, {"upload", "half"}, {"data", {{"name", "x"}}}}}));
  EXPECT_EQ(both.status, 400);
  EXPECT_EQ(errorOf(both), "Änderung 1: \"upload\" ist ungültig.");
}

// Once the firm seals, a plain record in parts is refused as any plain one.
TEST_P(RecordParts, ASealedServerRefusesAPlainRecordInParts) {
  Parts api(GetParam());
  ASSERT_EQ(
      api.push("chefin@example.de", Json::array({{{"entity", "settings"},
                                                  {"id", "e2e"},
                                                  {"data", {{"enabled", true}, {"keyId", "k"}}}}}))
          .status,
      200);
  ASSERT_EQ(api.upload("chefin@example.de", "plain", "files", "att-1", receiptText("p")).status,
            200);
  const std::string sealed = Json{{"_e2e", 2}, {"c", std::string(200, 'S')}}.dump();
  ASSERT_EQ(api.upload("chefin@example.de", "sealed", "files", "att-2", sealed).status, 200);
  Response pushed =
      api.push("chefin@example.de",
               Json::array({{{"entity", "files"}, {"id", "att-1"}, {"upload", "plain"}},
                            {{"entity", "files"}, {"id", "att-2"}, {"upload", "sealed"}}}));
  const Json answer = Json::parse(pushed.body);
  EXPECT_EQ(answer["accepted"], 1);
  EXPECT_EQ(answer["rejected"], Json::array({"files/att-1: unverschlüsselt abgelehnt"}));
}

// An upload no push named goes after a day, or when its device sends the
// same record anew; one the log holds stays.
TEST_P(RecordParts, AbandonedUploadsAreTidied) {
  Parts api(GetParam());
  const std::string text = receiptText("t");
  auto held = [&](const std::string& upload) {
    return Json::parse(
               api.call("GET", "/api/v1/parts?upload=" + upload, "chefin@example.de").body)["parts"]
        .size();
  };
  // Cut off after its first part, then sent anew under another upload.
  const std::string part = text.substr(0, partEnds(text, 64).front());
  const std::string first = "/api/v1/parts?upload=alt&device=d1&entity=files&id=att-1&count=" +
                            std::to_string(partEnds(text, 64).size()) +
                            "&bytes=" + std::to_string(text.size()) +
                            "&sha256=" + fileSha256Hex(text) + "&part=0";
  ASSERT_EQ(api.call("POST", first, "chefin@example.de", part).status, 200);
  ASSERT_EQ(api.call("POST",
                     "/api/v1/parts?upload=other&device=d1&entity=files&id=att-2&count=9&"
                     "bytes=900&sha256=" +
                         fileSha256Hex("x") + "&part=0",
                     "chefin@example.de", "{")
                .status,
            200);
  EXPECT_EQ(held("alt"), 1u);
  ASSERT_EQ(api.upload("chefin@example.de", "neu", "files", "att-1", text).status, 200);
  EXPECT_EQ(held("alt"), 0u);
  EXPECT_EQ(held("other"), 1u);
  ASSERT_EQ(api.push("chefin@example.de",
                     Json::array({{{"entity", "files"}, {"id", "att-1"}, {"upload", "neu"}}}))
                .status,
            200);
  api.clock += 25 * 3600;
  ASSERT_EQ(api.upload("chefin@example.de", "spaet", "files", "att-3", text).status, 200);
  EXPECT_EQ(held("other"), 0u);
  EXPECT_GT(held("neu"), 0u);
}

// A part is at most 4 MB. One login's unfinished uploads announce at most
// what its largest record needs, 256 MB, each counted as at least one part;
// beyond that the next upload is refused in German until its pushes name
// them, while other logins upload on. The administrator's status shows them
// with the room their parts take.
TEST_P(RecordParts, OneLoginsUnfinishedUploadsAreBoundedAndShown) {
  Parts api(GetParam());
  auto first = [&](const std::string& who, const std::string& upload, const std::string& id,
                   std::size_t bytes, const std::string& part) {
    return api.call("POST",
                    "/api/v1/parts?upload=" + upload + "&device=d1&entity=files&id=" + id +
                        "&count=" + std::to_string(bytes / kPartBytes + 1) + "&bytes=" +
                        std::to_string(bytes) + "&sha256=" + std::string(64, 'a') + "&part=0",
                    who, part);
  };
  const std::string kim = "kim@example.de";
  const std::string full(kPartBytes, 'x');
  Response over = first(kim, "gross", "att-0", 100u << 20, full + "x");
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(errorOf(over), "files/att-0: Teil zu groß (höchstens 4 MB je Teil).");
  ASSERT_EQ(first(kim, "x", "att-x", 200u << 20, "{\"data\":\"" + full.substr(9)).status, 200);
  ASSERT_EQ(api.upload(kim, "s", "files", "att-s", receiptText("s")).status, 200);
  Response refused = first(kim, "y", "att-y", 56u << 20, "{");
  EXPECT_EQ(refused.status, 507);
  EXPECT_EQ(errorOf(refused),
            "files/att-y: Dieser Zugang hat schon unfertige Übertragungen von 204 MB auf dem "
            "Server (höchstens 256 MB zugleich). Eine Übertragung zählt nicht mehr, sobald ihr "
            "Gerät den Datensatz abgeglichen hat; abgebrochene löscht der Server nach 24 "
            "Stunden.");
  EXPECT_EQ(Json::parse(api.call("GET", "/api/v1/parts?upload=y", kim).body)["parts"],
            Json::array());
  EXPECT_EQ(first("chefin@example.de", "o", "att-o", 200u << 20, "{").status, 200);

  std::ostringstream said, errors;
  std::istringstream none;
  ASSERT_EQ(runCli({"admin", "--db", api.spec, "status"}, none, said, errors), 0) << errors.str();
  EXPECT_NE(said.str().find("Unfertige Übertragungen: 3 (4,0 MB)\n"
                            "  chefin@example.de: 1 (0,0 MB)\n"
                            "  kim@example.de: 2 (4,0 MB)\n"),
            std::string::npos)
      << said.str();

  // Named by its push, the finished one counts no more.
  ASSERT_EQ(
      api.push(kim, Json::array({{{"entity", "files"}, {"id", "att-s"}, {"upload", "s"}}})).status,
      200);
  EXPECT_EQ(first(kim, "y", "att-y", 56u << 20, "{").status, 200);
}

// An upload's parts hold no more than it announced, however many parts it
// names: the login's bound counts what it announced. A part sent twice
// counts once. Status shows what the parts hold, also for an upload from
// before the server counted it.
TEST_P(RecordParts, AnUploadHoldsNoMoreThanItAnnounced) {
  Parts api(GetParam());
  const std::string kim = "kim@example.de";
  const std::string full(kPartBytes, 'x');
  auto part = [&](int n, const std::string& text) {
    return api.call("POST",
                    "/api/v1/parts?upload=klein&device=d1&entity=files&id=att-1&count=" +
                        std::to_string(kMaxParts) + "&bytes=" + std::to_string(kPartBytes + 2) +
                        "&sha256=" + std::string(64, 'a') + "&part=" + std::to_string(n),
                    kim, text);
  };
  ASSERT_EQ(part(0, full).status, 200);
  ASSERT_EQ(part(0, full).status, 200);
  ASSERT_EQ(part(1, "x").status, 200);
  for (int n : {2, 3}) {
    Response over = part(n, n == 2 ? "xx" : full);
    EXPECT_EQ(over.status, 400) << over.body;
    EXPECT_EQ(errorOf(over),
              "files/att-1: Die Teile ergeben keinen Datensatz: die Teile sind größer als "
              "angegeben.");
  }
  EXPECT_EQ(Json::parse(api.call("GET", "/api/v1/parts?upload=klein", kim).body)["parts"],
            Json::array({0, 1}));
  auto status = [&] {
    std::ostringstream said, errors;
    std::istringstream none;
    EXPECT_EQ(runCli({"admin", "--db", api.spec, "status"}, none, said, errors), 0) << errors.str();
    return said.str();
  };
  const std::string held = "  kim@example.de: 1 (4,0 MB)\n";
  EXPECT_NE(status().find(held), std::string::npos) << status();
  api.db->transaction(true, [](Tx& tx) { tx.exec("ALTER TABLE uploads DROP COLUMN received"); });
  migrate(*api.db);
  EXPECT_NE(status().find(held), std::string::npos) << status();
  EXPECT_EQ(part(2, "xx").status, 400);
  EXPECT_EQ(part(2, "x").status, 200);
}

// A page ends before the record that would take it past its bound, so that
// neither the server nor a device holds more than a few large records at
// once; the first record always comes, however large.
TEST_P(RecordParts, PullPagesAreBoundedBySize) {
  Parts api(GetParam());
  const std::string big(3u << 20, 'b');
  api.db->transaction(true, [&](Tx& tx) {
    for (int i = 1; i <= 12; ++i)
      tx.exec(
          "INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES (?, 'files', ?, ?, "
          "'x', 'chefin@example.de', '2025-06-01T10:00:00Z')",
          {std::int64_t{i}, "att-" + std::to_string(i),
           Json{{"data", i == 5 ? std::string(20u << 20, 'g') : big}}.dump()});
  });
  std::vector<std::int64_t> seqs;
  std::int64_t since = 0;
  for (bool more = true; more;) {
    Response r =
        api.call("GET", "/api/v1/changes?since=" + std::to_string(since), "chefin@example.de");
    ASSERT_EQ(r.status, 200);
    const Json page = Json::parse(r.body);
    EXPECT_LE(r.body.size(), kPageBytes + (21u << 20));
    EXPECT_FALSE(page["changes"].empty());
    if (page["changes"].size() > 1) {
      EXPECT_LE(r.body.size(), kPageBytes + 4096);
    }
    for (const Json& c : page["changes"]) seqs.push_back(c["seq"].get<std::int64_t>());
    more = page["more"].get<bool>();
    since = page["last"].get<std::int64_t>();
  }
  EXPECT_EQ(seqs, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordParts, KORVANE_ENGINES, testing::engineName);

}  // namespace
}  // namespace korvane::server
