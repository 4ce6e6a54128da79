// What a device does with what the server will not take as sent and with
// records the server holds in parts: a push too large goes change by
// change and the one too large is set aside, named; a server that takes no
// parts gets a large record inline; parts that do not add up are set aside.

#include <gtest/gtest.h>

#include <QUrl>
#include <functional>
#include <map>

#include "core/src/base/base64.h"
#include "core/src/files/extras.h"
#include "core/tests/support/draft_invoice.h"
#include "data/src/store.h"
#include "data/tests/support/memory_sync_server.h"
#include "data/tests/support/sync_device.h"

namespace korvane {
namespace {

using testing::Device;
using testing::MemorySyncServer;

// A line with korvane-sync's body limit set low by its administrator.
class NarrowLine : public HttpExchange {
 public:
  NarrowLine(std::shared_ptr<MemorySyncServer> server, std::size_t limit)
      : server_(std::move(server)), limit_(limit) {}
  QCoro::Task<HttpAnswer> send(HttpRequest request) override {
    if (request.method == "POST" && request.url.ends_with("/api/v1/changes") &&
        request.body.size() > limit_)
      co_return HttpAnswer{413, R"x({"error":"Anfrage zu groß (höchstens 1 MB)"})x"};
    co_return co_await server_->send(std::move(request));
  }

 private:
  std::shared_ptr<MemorySyncServer> server_;
  std::size_t limit_;
};

// korvane-sync's parts before the server in memory: an upload is checked
// whole at its last part, by size and SHA-256, and dropped where it does not
// add up; a push that names an upload hands its record on inline. `damage`
// changes a part on its way up: its place, its text. `refusal` refuses the
// whole as the server refuses a record itself; `forget` loses an upload
// once it is whole, so that the push names parts the server no longer has.
class PartsLine : public HttpExchange {
 public:
  std::function<void(std::int64_t& part, std::string& text)> damage;
  std::optional<std::string> refusal;
  bool forget = false;
  std::size_t wholeChecks = 0;

  explicit PartsLine(std::shared_ptr<MemorySyncServer> server) : server_(std::move(server)) {}

  QCoro::Task<HttpAnswer> send(HttpRequest request) override {
    const std::string path = request.url.substr(request.url.find("/api/v1"));
    if (path.starts_with("/api/v1/parts?") && request.method == "POST") co_return part(request);
    if (path.starts_with("/api/v1/parts?")) {
      const Upload& u = uploads_[query(path, "upload")];
      Json held = Json::array();
      for (const auto& [n, text] : u.parts) held.push_back(n);
      co_return HttpAnswer{200, Json{{"parts", held}, {"complete", u.whole}}.dump()};
    }
    if (path == "/api/v1/changes" && request.method == "POST") {
      Json body = Json::parse(request.body);
      Json changes = Json::array();
      Json lost = Json::array();
      for (Json c : body["changes"]) {
        if (c.contains("upload")) {
          auto it = uploads_.find(c["upload"].get<std::string>());
          if (it == uploads_.end() || !it->second.whole) {
            lost.push_back(c["entity"].get<std::string>() + "/" + c["id"].get<std::string>() +
                           ": die Teile des Datensatzes fehlen auf dem Server");
            continue;
          }
          c["data"] = Json::parse(it->second.text());
          c.erase("upload");
        }
        changes.push_back(std::move(c));
      }
      body["changes"] = std::move(changes);
      request.body = body.dump();
      HttpAnswer answer = co_await server_->send(std::move(request));
      Json result = Json::parse(answer.body);
      for (const Json& l : lost) result["rejected"].push_back(l);
      answer.body = result.dump();
      co_return answer;
    }
    co_return co_await server_->send(std::move(request));
  }

 private:
  struct Upload {
    std::map<std::int64_t, std::string> parts{};
    bool whole = false;
    std::string text() const {
      std::string all;
      for (const auto& [n, piece] : parts) all += piece;
      return all;
    }
  };
  static std::string query(const std::string& path, const std::string& key) {
    const std::size_t at = path.find(key + "=");
    const std::size_t from = at + key.size() + 1;
    return QUrl::fromPercentEncoding(
               QByteArray::fromStdString(path.substr(from, path.find('&', from) - from)))
        .toStdString();
  }
  HttpAnswer part(const HttpRequest& request) {
    const std::string path = request.url.substr(request.url.find("/api/v1"));
    const std::string id = query(path, "upload");
    const std::string key = query(path, "entity") + "/" + query(path, "id");
    std::int64_t n = std::stoll(query(path, "part"));
    std::string text = request.body;
    if (damage) damage(n, text);
    Upload& u = uploads_[id];
    u.parts[n] = text;
    if (static_cast<std::int64_t>(u.parts.size()) < std::stoll(query(path, "count")))
      return HttpAnswer{200, R"({"complete":false})"};
    ++wholeChecks;
    std::optional<std::string> why = refusal;
    const std::string all = u.text();
    if (all.size() < std::stoull(query(path, "bytes")))
      why = "die Teile sind kleiner als angegeben";
    else if (fileSha256Hex(all) != query(path, "sha256"))
      why = "die Prüfsumme stimmt nicht";
    if (why) {
      uploads_.erase(id);
      return HttpAnswer{
          400, Json{{"error", key + ": Die Teile ergeben keinen Datensatz: " + *why + "."}}.dump()};
    }
    u.whole = true;
    if (forget) uploads_.erase(id);
    return HttpAnswer{200, R"({"complete":true})"};
  }

  std::shared_ptr<MemorySyncServer> server_;
  std::map<std::string, Upload> uploads_;
};

std::size_t pushes(const MemorySyncServer& server) {
  return static_cast<std::size_t>(
      std::count(server.requests.begin(), server.requests.end(), "POST /api/v1/changes"));
}

TEST(SyncParts, APushTooLargeGoesChangeByChangeAndTheOneTooLargeIsSetAside) {
  auto server = std::make_shared<MemorySyncServer>();
  testing::addFirmUsers(*server);
  Device a("a", std::make_shared<NarrowLine>(server, 1u << 20)), b("b", server);
  a.connect("chefin@example.de");
  a.addContact("Kunde Eins");
  ContactRecord large;
  large.name = "Großkunde";
  large.notes = std::string(2u << 20, 'x');
  const std::string id = a.store->saveContact(large).id;
  a.addContact("Kunde Zwei");
  const std::vector<std::string> notes = a.sync();
  EXPECT_TRUE(
      testing::has(notes, "Abgelehnt: contacts/" + id +
                              ": Anfrage zu groß (höchstens 1 MB) – Kontakt „Großkunde“ bleibt nur "
                              "auf diesem Gerät."))
      << ::testing::PrintToString(notes);
  EXPECT_EQ(a.store->syncError,
            "1 Datensatz hat der Server nicht angenommen: Kontakt „Großkunde“: Anfrage zu groß "
            "(höchstens 1 MB)");
  EXPECT_EQ(a.store->pendingChanges(), 0);
  b.connect("kim@example.de");
  EXPECT_NE(b.contactNamed("Kunde Eins"), nullptr);
  EXPECT_NE(b.contactNamed("Kunde Zwei"), nullptr);
  EXPECT_EQ(b.contactNamed("Großkunde"), nullptr);
  // Later runs send it no more, and fail on nothing.
  const std::size_t before = pushes(*server);
  for (const std::string& n : a.sync()) EXPECT_FALSE(n.starts_with("Abgelehnt")) << n;
  EXPECT_EQ(pushes(*server), before);
  EXPECT_EQ(a.store->contact(id)->notes.size(), 2u << 20);
}

// A record in parts whose parts came damaged on the way up (one cut in half,
// two swapped), or whose parts the server no longer holds when the push
// names them, is not the record's fault: the device says so, keeps it in
// its outbox and sends it again at the next run, where it arrives whole.
// Refused as a record, it is set aside and not sent again.
TEST(SyncParts, PartsDamagedOnTheWayUpGoAgainAtTheNextRun) {
  struct Case {
    std::string name;
    std::function<void(PartsLine&)> lie;
    std::string reason;  // in the note
    bool again = true;
  };
  const std::vector<Case> cases{
      {"halbiert",
       [](PartsLine& line) {
         line.damage = [](std::int64_t& n, std::string& text) {
           if (n == 1) text.resize(text.size() / 2);
         };
       },
       "Die Teile ergeben keinen Datensatz: die Teile sind kleiner als angegeben"},
      {"vertauscht",
       [](PartsLine& line) { line.damage = [](std::int64_t& n, std::string&) { n = 1 - n; }; },
       "Die Teile ergeben keinen Datensatz: die Prüfsumme stimmt nicht"},
      {"vergessen", [](PartsLine& line) { line.forget = true; },
       "die Teile des Datensatzes fehlen auf dem Server"},
      {"abgelehnt",
       [](PartsLine& line) { line.refusal = "kein gültiges JSON-Objekt (Zahl zu groß, Byte 9)"; },
       "Die Teile ergeben keinen Datensatz: kein gültiges JSON-Objekt (Zahl zu groß, Byte 9)",
       false},
  };
  for (const Case& c : cases) {
    auto server = std::make_shared<MemorySyncServer>();
    testing::addFirmUsers(*server);
    auto line = std::make_shared<PartsLine>(server);
    Device a("a-" + c.name, line), b("b-" + c.name, line);
    a.connect("chefin@example.de");
    ContactRecord large;
    large.name = "Großkunde";
    for (int i = 0; large.notes.size() < (5u << 20); ++i) large.notes += std::to_string(i) + " ";
    const std::string id = a.store->saveContact(large).id;
    a.addContact("Kunde Neu");
    c.lie(*line);
    const std::vector<std::string> notes = a.sync();
    const std::string said = c.again ? "Nicht übertragen: contacts/" + id + ": " + c.reason +
                                           " – Kontakt „Großkunde“ geht beim nächsten Abgleich "
                                           "noch einmal an den Server."
                                     : "Abgelehnt: contacts/" + id + ": " + c.reason +
                                           " – Kontakt „Großkunde“ bleibt nur auf diesem Gerät.";
    EXPECT_TRUE(testing::has(notes, said)) << c.name << ::testing::PrintToString(notes);
    EXPECT_EQ(a.store->pendingChanges(), c.again ? 1 : 0) << c.name;
    EXPECT_EQ(a.store->syncSetAside.empty(), c.again) << c.name;
    EXPECT_EQ(server->dump().find("Großkunde"), std::string::npos) << c.name;

    // The line tells the truth again.
    line->damage = {};
    line->refusal.reset();
    line->forget = false;
    line->wholeChecks = 0;
    a.open();
    for (const std::string& n : a.sync())
      EXPECT_FALSE(n.starts_with("Abgelehnt") || n.starts_with("Nicht übertragen")) << n;
    EXPECT_EQ(line->wholeChecks, c.again ? 1u : 0u) << c.name;
    EXPECT_EQ(a.store->pendingChanges(), 0) << c.name;
    EXPECT_EQ(a.store->syncError.has_value(), !c.again) << c.name;
    b.connect("kim@example.de");
    EXPECT_NE(b.contactNamed("Kunde Neu"), nullptr) << c.name;
    const ContactRecord* got = b.contactNamed("Großkunde");
    if (c.again) {
      ASSERT_NE(got, nullptr) << c.name;
      EXPECT_EQ(got->notes, large.notes);
    } else {
      EXPECT_EQ(got, nullptr) << c.name;
    }
  }
}

// A draft larger as it goes than the server takes as one record (48 MB) is
// set aside before it is sent, counted sealed where the firm seals: the
// server would cut the line under a body beyond its limit unread. The rest
// goes up, the pull goes on, and later runs do not send it.
TEST(SyncParts, ARecordLargerThanTheServerTakesIsSetAsideBeforeItGoes) {
  for (auto [sealed, megabytes] : {std::pair{false, 49}, std::pair{true, 37}}) {
    const std::string tag = sealed ? "-versiegelt" : "";
    auto server = std::make_shared<MemorySyncServer>();
    testing::addFirmUsers(*server);
    Device a("a" + tag, server), b("b" + tag, server);
    a.connect("chefin@example.de", sealed ? SyncMode::endToEnd : SyncMode::plain);
    b.connect("kim@example.de");
    if (sealed) b.store->unlockE2eWithCode(*a.store->firmRecoveryCode());
    b.addContact("Kunde von B");
    b.sync();
    SalesDoc draft = testing::draftInvoice("Großkunde AG");
    draft.internalNote = std::string(static_cast<std::size_t>(megabytes) << 20, 'n');
    a.store->saveDoc(draft);
    a.addContact("Kunde Neu");
    server->largestBody = 0;
    const std::vector<std::string> notes = a.sync();
    EXPECT_TRUE(testing::has(notes, "Abgelehnt: documents/" + draft.id +
                                        ": Datensatz größer als 48 MB – Rechnung (Entwurf) an "
                                        "Großkunde AG bleibt nur auf diesem Gerät."))
        << ::testing::PrintToString(notes);
    EXPECT_LT(server->largestBody, 1u << 20);
    EXPECT_EQ(a.store->pendingChanges(), 0);
    EXPECT_NE(a.contactNamed("Kunde von B"), nullptr);
    EXPECT_EQ(a.store->session->lastSeq, server->lastSeq());
    const std::size_t sent = pushes(*server);
    for (const std::string& n : a.sync()) EXPECT_FALSE(n.starts_with("Abgelehnt")) << n;
    EXPECT_EQ(pushes(*server), sent);
    b.sync();
    EXPECT_NE(b.contactNamed("Kunde Neu"), nullptr);
    EXPECT_EQ(b.store->doc(draft.id), nullptr);
  }
}

// A line that korvane-sync, given a body limit of 1 MB, cuts under a larger
// push before it answers, as it does to a body it will not read.
class CuttingLine : public HttpExchange {
 public:
  CuttingLine(std::shared_ptr<MemorySyncServer> server) : server_(std::move(server)) {}
  // After the cut the server is gone as well.
  bool gone = false;
  QCoro::Task<HttpAnswer> send(HttpRequest request) override {
    if (request.method == "POST" && request.url.ends_with("/api/v1/changes") &&
        request.body.size() > (1u << 20)) {
      server_->offline = gone;
      throw HttpCut("Verbindung vom Server unterbrochen");
    }
    co_return co_await server_->send(std::move(request));
  }

 private:
  std::shared_ptr<MemorySyncServer> server_;
};

// The server cuts the line under a push it will not take for its size: a
// server that answers right after refused that push. A push of several
// records goes record by record; the one too large is set aside with its
// note, the others go up, the pull goes on. A server that is then gone was
// not reached: nothing is set aside.
TEST(SyncParts, APushTheServerCutsForItsSizeIsThatRecordsRefusal) {
  for (const bool gone : {false, true}) {
    const std::string tag = gone ? "-weg" : "";
    auto server = std::make_shared<MemorySyncServer>();
    testing::addFirmUsers(*server);
    auto line = std::make_shared<CuttingLine>(server);
    Device a("a" + tag, line), b("b" + tag, server);
    a.connect("chefin@example.de");
    b.connect("kim@example.de");
    b.addContact("Kunde von B");
    b.sync();
    SalesDoc draft = testing::draftInvoice("Großkunde AG");
    draft.internalNote = std::string(3u << 20, 'n');
    a.store->saveDoc(draft);
    a.addContact("Kunde Neu");
    line->gone = gone;
    const std::vector<std::string> notes = a.sync();
    if (gone) {
      EXPECT_EQ(a.store->syncError, "Server nicht erreichbar (Verbindung vom Server unterbrochen)");
      EXPECT_EQ(a.store->pendingChanges(), 2);
      EXPECT_TRUE(a.store->syncSetAside.empty());
      continue;
    }
    EXPECT_TRUE(testing::has(notes, "Abgelehnt: documents/" + draft.id +
                                        ": Anfrage zu groß (der Server hat die Verbindung beim "
                                        "Senden getrennt) – Rechnung (Entwurf) an Großkunde AG "
                                        "bleibt nur auf diesem Gerät."))
        << ::testing::PrintToString(notes);
    EXPECT_EQ(a.store->pendingChanges(), 0);
    EXPECT_NE(a.contactNamed("Kunde von B"), nullptr);
    EXPECT_EQ(a.store->session->lastSeq, server->lastSeq());
    b.sync();
    EXPECT_NE(b.contactNamed("Kunde Neu"), nullptr);
    EXPECT_EQ(b.store->doc(draft.id), nullptr);
  }
}

// A server from before records travelled in parts knows no parts: a record
// over a part's size goes inline, as it always did.
TEST(SyncParts, AServerWithoutPartsGetsALargeRecordInline) {
  auto server = std::make_shared<MemorySyncServer>();
  testing::addFirmUsers(*server);
  Device a("a", server), b("b", server);
  a.connect("chefin@example.de");
  ContactRecord large;
  large.name = "Großkunde";
  large.notes = std::string(5u << 20, 'y');
  a.store->saveContact(large);
  for (const std::string& n : a.sync()) EXPECT_FALSE(n.starts_with("Abgelehnt")) << n;
  EXPECT_FALSE(a.store->syncError) << *a.store->syncError;
  EXPECT_EQ(std::count_if(server->requests.begin(), server->requests.end(),
                          [](const std::string& r) { return r.starts_with("GET /api/v1/parts"); }),
            1);
  b.connect("kim@example.de");
  ASSERT_NE(b.contactNamed("Großkunde"), nullptr);
  EXPECT_EQ(b.contactNamed("Großkunde")->notes, large.notes);
}

// The device takes a record in parts only as its parts add up: to the size
// and SHA-256 the page names, and to a JSON map. Any other is set aside with
// its reason, and the rest of the page arrives. Parts that came damaged or
// not at all are fetched again at the next run, after a restart too, and
// the record arrives; parts that add up to no map are not.
TEST(SyncParts, PartsThatDoNotAddUpAreSetAside) {
  const std::string text =
      Json{{"name", "plan.pdf"}, {"data", base64Encode(std::string(600, 'p'))}}.dump();
  struct Case {
    std::string answer;  // the part's body; empty: the server has no such part
    std::size_t bytes;
    std::string sha256;
    std::string reason;  // empty: the record arrives
    std::string upload = "up1";
  };
  auto unusable = [](const std::string& why) {
    return "Datensatz in Teilen unbrauchbar (" + why + ")";
  };
  std::string changed = text;
  std::swap(changed[2], changed[3]);
  auto damaged = [&](const std::string& why) {
    return unusable(why) + ", wird beim nächsten Abgleich neu geholt";
  };
  const std::vector<Case> cases{
      {text, text.size(), fileSha256Hex(text), ""},
      {changed, text.size(), fileSha256Hex(text), damaged("die Prüfsumme stimmt nicht")},
      {"", text.size(), fileSha256Hex(text), damaged("Teil 1 von 1 fehlt auf dem Server")},
      {text + "  ", text.size(), fileSha256Hex(text),
       damaged("die Teile sind größer als angegeben")},
      {text.substr(0, 10), text.size(), fileSha256Hex(text),
       damaged("die Teile sind kleiner als angegeben")},
      {"[1,2]", 5, fileSha256Hex("[1,2]"), unusable("die Teile ergeben kein JSON-Objekt")},
      // A name that would change the address the parts are asked at.
      {text, text.size(), fileSha256Hex(text),
       "Änderung des Servers unlesbar (Angaben zu den Teilen des Datensatzes unplausibel)",
       "up1&part=7"},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto server = std::make_shared<MemorySyncServer>();
    testing::addFirmUsers(*server);
    Device b("b" + std::to_string(++n), server);
    b.connect("kim@example.de");
    server->log.push_back(Json{
        {"seq", 1},
        {"entity", "files"},
        {"id", "att-1"},
        {"data", c.upload},
        {"parts", {{"upload", c.upload}, {"count", 1}, {"bytes", c.bytes}, {"sha256", c.sha256}}},
        {"device", "x"},
        {"user", "chefin@example.de"},
        {"at", "2025-06-01T10:00:00Z"}});
    server->log.push_back(Json{{"seq", 2},
                               {"entity", "contacts"},
                               {"id", "k1"},
                               {"data", {{"id", "k1"}, {"name", "Kunde"}}},
                               {"device", "x"},
                               {"user", "chefin@example.de"},
                               {"at", "2025-06-01T10:00:00Z"}});
    server->garbage.push_back(
        c.answer.empty()
            ? MemorySyncServer::Garbage{404, R"({"error":"Teil fehlt"})",
                                        "GET /api/v1/parts?upload=up1&part=0"}
            : MemorySyncServer::Garbage{200, c.answer, "GET /api/v1/parts?upload=up1&part=0"});
    b.sync();
    EXPECT_NE(b.contactNamed("Kunde"), nullptr) << c.reason;
    EXPECT_EQ(b.store->session->lastSeq, 2);
    const std::optional<Json> stored = b.store->_read("files", "att-1");
    if (c.reason.empty()) {
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->dump(), text);
      EXPECT_FALSE(b.store->syncError) << *b.store->syncError;
      continue;
    }
    EXPECT_FALSE(stored) << c.reason;
    ASSERT_TRUE(b.store->syncError);
    EXPECT_EQ(*b.store->syncError,
              "1 Datensatz konnte nicht gelesen werden: files/att-1: " + c.reason);

    // The next run, after a restart, the parts come whole.
    b.open();
    const bool again = c.reason.ends_with("neu geholt");
    const auto fetches = [&] {
      return std::count(server->requests.begin(), server->requests.end(),
                        "GET /api/v1/parts?upload=up1&part=0");
    };
    const auto before = fetches();
    server->garbage.push_back(
        MemorySyncServer::Garbage{200, text, "GET /api/v1/parts?upload=up1&part=0"});
    b.sync();
    EXPECT_EQ(fetches(), before + (again ? 1 : 0)) << c.reason;
    EXPECT_EQ(b.store->session->lastSeq, 2);
    if (again) {
      const std::optional<Json> fetched = b.store->_read("files", "att-1");
      ASSERT_TRUE(fetched) << c.reason;
      EXPECT_EQ(fetched->dump(), text);
      EXPECT_FALSE(b.store->syncError) << *b.store->syncError;
    } else {
      server->garbage.clear();
      EXPECT_FALSE(b.store->_read("files", "att-1")) << c.reason;
      EXPECT_TRUE(b.store->syncError) << c.reason;
    }
  }
}

}  // namespace
}  // namespace korvane
