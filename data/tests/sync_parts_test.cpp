// What a device does with what the server will not take as sent and with
// records the server holds in parts: a push too large goes change by
// change and the one too large is set aside, named; a server that takes no
// parts gets a large record inline; parts that do not add up are set aside.

#include <gtest/gtest.h>

#include "core/src/base/base64.h"
#include "core/src/files/extras.h"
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
// its reason, and the rest of the page arrives.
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
  const std::vector<Case> cases{
      {text, text.size(), fileSha256Hex(text), ""},
      {text, text.size(), fileSha256Hex(text + " "), unusable("die Prüfsumme stimmt nicht")},
      {"", text.size(), fileSha256Hex(text), unusable("Teil 1 von 1 fehlt auf dem Server")},
      {text + "  ", text.size(), fileSha256Hex(text),
       unusable("die Teile sind größer als angegeben")},
      {text, text.size() + 1, fileSha256Hex(text),
       unusable("die Teile sind kleiner als angegeben")},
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
    } else {
      EXPECT_FALSE(stored) << c.reason;
      ASSERT_TRUE(b.store->syncError);
      EXPECT_EQ(*b.store->syncError,
                "1 Datensatz konnte nicht gelesen werden: files/att-1: " + c.reason);
    }
  }
}

}  // namespace
}  // namespace korvane
