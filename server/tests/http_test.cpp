// What only the line can do wrong: bodies over the limit, requests that are
// no HTTP, strangers' bodies, connections that hold the line; the server
// answers in German and keeps serving.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <set>
#include <thread>

#include "core/tests/support/draft_invoice.h"
#include "server/tests/support/live_server.h"
#include "server/tests/support/raw_line.h"
#include "server/tests/support/server_process.h"

namespace korvane::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr auto kDeadline = std::chrono::seconds(30);

std::string exchange(std::uint16_t port, const std::string& bytes) {
  return testing::rawExchange(port, bytes, kDeadline);
}

std::string header(const std::string& target, const std::string& token, std::size_t length) {
  return "POST " + target + " HTTP/1.1\r\nHost: x\r\n" +
         (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") +
         "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

std::string tokenOf(Service& service) {
  Response r =
      service.handle(Request{"POST", "/api/v1/login", "",
                             R"({"email":"chefin@example.de","password":"geheim"})", "1.2.3.4"});
  return Json::parse(r.body).value("token", "");
}

// Until the condition holds or the deadline passes; whether it held.
template <class Condition>
bool waitFor(Condition condition, std::chrono::seconds deadline = kDeadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string headerClosing(const std::string& target, const std::string& token, std::size_t length) {
  std::string h = header(target, token, length);
  return h.insert(h.size() - 2, "Connection: close\r\n");
}

// The answer's JSON body, null where there is none.
Json bodyOf(const std::string& answer) {
  const auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? Json() : Json::parse(answer.substr(at + 4), nullptr, false);
}

TEST(ServerHttp, OversizedAndBrokenRequestsAreAnsweredAndTheServerGoesOn) {
  auto db = openSqlite(testing::freshDb().string());
  migrate(*db);
  testing::addFirmUsers(*db);
  Service service(*db, SecretBox{});
  HttpServer http(service, ListenOptions{.port = 0, .bodyLimit = 1024});
  http.start();
  const std::string big =
      header("/api/v1/changes", tokenOf(service), 5000) + std::string(5000, 'x');
  const std::string tooLarge = exchange(http.port(), big);
  EXPECT_TRUE(tooLarge.starts_with("HTTP/1.1 413")) << tooLarge;
  EXPECT_NE(tooLarge.find("Anfrage zu groß (höchstens 1 KB)."), std::string::npos) << tooLarge;
  const std::string garbage = exchange(http.port(), "HALLO WELT\r\n\r\n");
  EXPECT_TRUE(garbage.starts_with("HTTP/1.1 400")) << garbage;
  EXPECT_NE(garbage.find("Ungültige HTTP-Anfrage."), std::string::npos) << garbage;
  const std::string body = R"({"email":"kim@example.de","password":"geheim"})";
  const std::string login =
      exchange(http.port(),
               "POST /api/v1/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_TRUE(login.starts_with("HTTP/1.1 200")) << login;
  EXPECT_NE(login.find("\"token\""), std::string::npos);
  http.stop();
}

// Without a valid token a body may hold a login's few hundred bytes: a larger
// one is refused from the headers, before it is sent (the bodies here never
// follow); after the login each request keeps its own limit.
TEST(ServerHttp, ARequestIsJudgedByItsHeadersBeforeItsBodyIsRead) {
  auto db = openSqlite(testing::freshDb().string());
  migrate(*db);
  testing::addFirmUsers(*db);
  Service service(*db, SecretBox{});
  HttpServer http(service, ListenOptions{.port = 0});
  http.start();
  const std::string token = tokenOf(service);
  const std::string stranger = "Nicht angemeldet oder Anmeldung abgelaufen.";
  struct Case {
    std::string target, token;
    std::size_t length;
    std::string status, error;
  } cases[] = {
      {"/api/v1/changes", "", 65'000'000, "401", stranger},
      {"/api/v1/users", "falsch", 1'000'000, "401", stranger},
      {"/api/v1/login", "", 17'000, "413", "Anfrage zu groß (höchstens 16 KB)."},
      {"/api/v1/users", token, 9'000'000, "413", "Anfrage zu groß (höchstens 8 MB)."},
      {"/api/v1/changes", token, 70'000'000, "413", "Anfrage zu groß (höchstens 64 MB)."},
  };
  for (const Case& c : cases) {
    const std::string answer = exchange(http.port(), header(c.target, c.token, c.length));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + c.status)) << c.target << "\n" << answer;
    EXPECT_NE(answer.find(c.error), std::string::npos) << c.target << "\n" << answer;
  }
  // In chunks, without a length: refused once past the limit.
  std::string chunked =
      "POST /api/v1/changes HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 8; ++i) chunked += "1000\r\n" + std::string(4096, '[') + "\r\n";
  const std::string answer = exchange(http.port(), chunked);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 401")) << answer;
  // Four bodies of 62 MB at once, without a login: none is read, and the
  // server serves on.
  std::string lists = "[";
  while (lists.size() < 62'000'000) lists += "[],";
  lists += "[]]";
  std::vector<std::thread> four;
  for (const char* target : {"/api/v1/login", "/api/v1/changes", "/api/v1/me", "/api/v1/login"})
    four.emplace_back([&, target] {
      const std::string a = exchange(http.port(), header(target, "", lists.size()) + lists);
      EXPECT_TRUE(a.starts_with("HTTP/1.1 4")) << target << "\n" << a.substr(0, 200);
    });
  for (std::thread& t : four) t.join();
  EXPECT_FALSE(tokenOf(service).empty());
  const std::string body = R"({"email":"chefin@example.de","password":"geheim"})";
  const std::string login =
      exchange(http.port(),
               "POST /api/v1/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
               "Content-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_TRUE(login.starts_with("HTTP/1.1 200")) << login;
}

// A stranger's body comes as promptly as its header or the line closes; a
// signed-in device's body may take its time.
TEST(ServerHttp, AStrangersBodyComesPromptlyASignedInOneMayTakeItsTime) {
  auto db = openSqlite(testing::freshDb().string());
  migrate(*db);
  testing::addFirmUsers(*db);
  Service service(*db, SecretBox{});
  HttpServer http(service, ListenOptions{.port = 0, .prompt = std::chrono::seconds(1)});
  http.start();
  const std::string token = tokenOf(service);
  const std::string push = testing::pushOfSize("langsam", 200'000);
  testing::LineConnection owner(http.port());
  ASSERT_TRUE(
      owner.send(headerClosing("/api/v1/changes", token, push.size()) + push.substr(0, 100'000)));
  for (const char* target : {"/api/v1/login", "/api/v1/me/totp", "/api/v1/changes"}) {
    testing::LineConnection stranger(http.port());
    ASSERT_TRUE(stranger.send(header(target, "", 16'000) + "{\"email\":"));
    bool closed = false;
    const std::string answer = stranger.answer(&closed);
    EXPECT_TRUE(closed) << target;
    EXPECT_EQ(answer, "") << target;
  }
  ASSERT_TRUE(owner.send(push.substr(100'000)));
  const std::string answer = owner.answer();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer.substr(0, 300);
  EXPECT_EQ(bodyOf(answer).value("accepted", -1), 1) << answer.substr(0, 300);
}

// A login over TLS, as a device sends it: the answer's status line, or what
// came until the deadline.
std::string tlsLogin(std::uint16_t port, const std::string& password) {
  asio::io_context io;
  asio::ssl::context context(asio::ssl::context::tls_client);
  asio::ssl::stream<tcp::socket> stream(io, context);
  const std::string body = R"({"email":"chefin@firma.de","password":")" + password + R"("})";
  const std::string request =
      "POST /api/v1/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  std::string answer;
  stream.lowest_layer().async_connect(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), [&](boost::system::error_code ec) {
        if (ec) return;
        stream.async_handshake(asio::ssl::stream_base::client, [&](boost::system::error_code ec) {
          if (ec) return;
          asio::async_write(stream, asio::buffer(request), [&](boost::system::error_code ec, auto) {
            if (!ec) asio::async_read(stream, asio::dynamic_buffer(answer), [](auto, auto) {});
          });
        });
      });
  io.run_for(kDeadline);
  return answer;
}

std::size_t openDescriptors(pid_t pid) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    ++n;
  return n;
}

// korvane-sync over TLS as the administrator starts it, with the owner
// chefin@firma.de, a soft limit of 64 and a hard one of 160 descriptors
// (128 connections), its files in testout/server/`name`.
std::unique_ptr<testing::ServerProcess> limitedServer(const std::string& name) {
  const auto dir = testing::serverOut(name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string db = "sqlite:" + (dir / "sync.db").string();
  const std::string owner = "printf 'neuesKennwort1\\n' | " KORVANE_SYNC_BINARY " admin --db " +
                            db + " create-owner chefin@firma.de >/dev/null 2>&1";
  EXPECT_EQ(std::system(owner.c_str()), 0);
  const testing::TestCertificate certificate = testing::makeTestCertificate();
  std::ofstream(dir / "cert.pem") << certificate.certPem;
  std::ofstream(dir / "key.pem") << certificate.keyPem;
  return std::make_unique<testing::ServerProcess>(
      std::vector<std::string>{"serve", "--db", db, "--listen", "127.0.0.1:0", "--cert",
                               (dir / "cert.pem").string(), "--key", (dir / "key.pem").string()},
      64, 160);
}

// 300 connections that never send a byte against a server started with a
// soft limit of 64 and a hard one of 160 descriptors: it takes the 160, keeps
// its connections below them and drops the longest waiting for a real
// client, whose login is answered.
TEST(ServerHttp, SlowConnectionsBeyondTheDescriptorLimitLeaveRoomForARealClient) {
  const auto server = limitedServer("slow-connections");
  const std::uint16_t port = server->port();
  ASSERT_NE(port, 0) << server->said();
  asio::io_context io;
  std::vector<tcp::socket> slow;
  for (int i = 0; i < 300; ++i) {
    slow.emplace_back(io);
    slow.back().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  const std::string answer = tlsLogin(port, "neuesKennwort1");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
  EXPECT_NE(answer.find("\"token\""), std::string::npos);
  EXPECT_LE(openDescriptors(server->pid()), 160u);
  std::ifstream limits("/proc/" + std::to_string(server->pid()) + "/limits");
  const std::string text((std::istreambuf_iterator<char>(limits)), {});
  EXPECT_NE(text.find("Max open files            160                  160"), std::string::npos)
      << text;
}

// The attack of slow bodies, scaled to a server started with a soft limit of
// 64 and a hard one of 160 descriptors (128 connections): the owner's large
// push is under way, 200 strangers each send a login's header announcing
// 16,000 bytes and then one. The strangers go, the longest waiting first,
// for the newcomers; a real login is answered during the attack and the push
// completes.
TEST(ServerHttp, SlowBodiesOfStrangersGiveWayToARealLoginAndAPushGoesOn) {
  const auto server = limitedServer("slow-bodies");
  const std::uint16_t port = server->port();
  ASSERT_NE(port, 0) << server->said();
  const std::string token = bodyOf(tlsLogin(port, "neuesKennwort1")).value("token", "");
  ASSERT_FALSE(token.empty());

  const std::string push = testing::pushOfSize("gross", 4'000'000);
  testing::LineConnection pushing(port, true);
  ASSERT_TRUE(pushing.open());
  ASSERT_TRUE(pushing.send(headerClosing("/api/v1/changes", token, push.size()) +
                           push.substr(0, 2'000'000)));
  ASSERT_TRUE(testing::readsBody(port, pushing.localPort()));

  std::vector<std::unique_ptr<testing::LineConnection>> strangers;
  int sent = 0;
  for (int i = 0; i < 200; ++i) {
    strangers.push_back(std::make_unique<testing::LineConnection>(port, true));
    sent += strangers.back()->open() &&
            strangers.back()->send(header("/api/v1/login", "", 16'000) + "{");
  }
  EXPECT_GT(sent, 128);
  const std::string login = tlsLogin(port, "neuesKennwort1");
  EXPECT_TRUE(login.starts_with("HTTP/1.1 200")) << login;
  EXPECT_NE(login.find("\"token\""), std::string::npos);
  EXPECT_LE(openDescriptors(server->pid()), 160u);

  ASSERT_TRUE(pushing.send(push.substr(2'000'000)));
  const std::string answer = pushing.answer();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer.substr(0, 300);
  EXPECT_EQ(bodyOf(answer).value("accepted", -1), 1) << answer.substr(0, 300);
}

// A server whose bodies after the login share a budget of 4 MB.
class ServerHttpBudget : public ::testing::TestWithParam<std::string> {
 protected:
  static constexpr std::size_t kBudget = 4u << 20;
  void SetUp() override {
    KORVANE_REQUIRE_ENGINE(GetParam());
    db = openDb(testing::freshSpec(GetParam(), testing::freshDb()));
    migrate(*db);
    testing::addFirmUsers(*db);
    service = std::make_unique<Service>(*db, SecretBox{});
    http =
        std::make_unique<HttpServer>(*service, ListenOptions{.port = 0, .memoryBudget = kBudget});
    http->start();
    token = tokenOf(*service);
  }
  void TearDown() override {
    http.reset();
    service.reset();
  }
  std::unique_ptr<Db> db;
  std::unique_ptr<Service> service;
  std::unique_ptr<HttpServer> http;
  std::string token;
};

// Bodies after the login share one memory budget, here of 4 MB, which a push
// of a megabyte fills: while one is read, three wait for their turn and a
// fifth is told to come back later, in German; each waiting one is stored
// once the one before it is done.
TEST_P(ServerHttpBudget, LargePushesShareOneMemoryBudget) {
  const std::size_t size = kBudget / kMemoryPerBodyByte + 1000;
  const std::string first = testing::pushOfSize("p0", size);
  testing::LineConnection holding(http->port());
  ASSERT_TRUE(
      holding.send(headerClosing("/api/v1/changes", token, size) + first.substr(0, size / 2)));
  ASSERT_TRUE(testing::readsBody(http->port(), holding.localPort()));

  std::vector<std::unique_ptr<testing::LineConnection>> more;
  for (int i = 1; i <= 4; ++i) {
    more.push_back(std::make_unique<testing::LineConnection>(http->port()));
    ASSERT_TRUE(more.back()->send(headerClosing("/api/v1/changes", token, size) +
                                  testing::pushOfSize("p" + std::to_string(i), size)));
  }
  // The one refused answers at once; the waiting ones only after the first.
  std::vector<std::string> answers(more.size());
  std::atomic<std::size_t> refused = more.size();
  std::vector<std::thread> reading;
  for (std::size_t i = 0; i < more.size(); ++i)
    reading.emplace_back([&, i] {
      answers[i] = more[i]->answer();
      std::size_t none = more.size();
      refused.compare_exchange_strong(none, i);
    });
  EXPECT_TRUE(waitFor([&] { return refused < more.size(); }));
  EXPECT_TRUE(holding.send(first.substr(size / 2)));
  const std::string held = holding.answer();
  EXPECT_TRUE(held.starts_with("HTTP/1.1 200")) << held.substr(0, 300);
  for (std::thread& t : reading) t.join();

  for (std::size_t i = 0; i < answers.size(); ++i) {
    const std::string& a = answers[i];
    if (i == refused) {
      EXPECT_TRUE(a.starts_with("HTTP/1.1 503")) << a.substr(0, 300);
      EXPECT_NE(a.find("\r\nRetry-After: 30\r\n"), std::string::npos) << a.substr(0, 300);
      EXPECT_EQ(bodyOf(a).value("error", ""),
                "Der Server ist ausgelastet (zu viele große Anfragen zugleich). Bitte in 30 "
                "Sekunden erneut versuchen.");
    } else {
      EXPECT_TRUE(a.starts_with("HTTP/1.1 200")) << a.substr(0, 300);
      EXPECT_EQ(bodyOf(a).value("accepted", -1), 1) << a.substr(0, 300);
    }
  }
  std::set<std::string> stored;
  db->transaction(false, [&](Tx& tx) {
    for (const Row& r : tx.rows("SELECT rid, data FROM changes WHERE entity = 'contacts'"))
      if (Json::parse(asText(r[1])).value("notes", "").size() + 1000 > size)
        stored.insert(asText(r[0]));
  });
  std::set<std::string> sentOnes{"p0"};
  for (std::size_t i = 0; i < more.size(); ++i)
    if (i != refused) sentOnes.insert("p" + std::to_string(i + 1));
  EXPECT_EQ(stored, sentOnes);
}

// A push reads the stored versions of the documents it names beside its own
// body, and takes room for those beyond its own size from the same budget:
// while another large push holds most of it, deleting a draft of a
// tender's many long positions is refused in German, with the draft kept,
// rather than let in beyond the budget; once that push is done, the same
// deletion is stored.
TEST_P(ServerHttpBudget, APushTakesRoomForTheStoredVersionsItReads) {
  SalesDoc draft = testing::draftInvoice();
  draft.id = "re1";
  for (int i = 0; i < 60; ++i) {
    DocLine line = draft.lines[0];
    line.id = "l" + std::to_string(i);
    line.description = std::string(5000, 'b');
    draft.lines.push_back(std::move(line));
  }
  auto push = [&](const Json& data) {
    return Json{
        {"device", "B"},
        {"baseSeq", 0},
        {"changes", Json::array({{{"entity", "documents"}, {"id", "re1"}, {"data", data}}})}}
        .dump();
  };
  const std::string stored = push(draft.toJson());
  ASSERT_EQ(
      service->handle(Request{"POST", "/api/v1/changes", "Bearer " + token, stored, "1.2.3.4"})
          .status,
      200);
  auto latest = [&] {
    Json data;
    db->transaction(false, [&](Tx& tx) {
      auto r = tx.row("SELECT data FROM changes WHERE rid = 're1' ORDER BY seq DESC LIMIT 1");
      data = isNull((*r)[0]) ? Json() : Json::parse(asText((*r)[0]));
    });
    return data;
  };
  const std::string deletion = push(nullptr);

  // Room for both bodies, none for the stored draft beside them.
  const std::size_t other = kBudget / kMemoryPerBodyByte - deletion.size() - 1000;
  ASSERT_GT(stored.size() * kMemoryPerHeldByte, kBudget - other * kMemoryPerBodyByte);
  const std::string first = testing::pushOfSize("p0", other);
  testing::LineConnection holding(http->port());
  ASSERT_TRUE(
      holding.send(headerClosing("/api/v1/changes", token, other) + first.substr(0, other / 2)));
  ASSERT_TRUE(testing::readsBody(http->port(), holding.localPort()));
  const std::string refused =
      exchange(http->port(), headerClosing("/api/v1/changes", token, deletion.size()) + deletion);
  EXPECT_TRUE(refused.starts_with("HTTP/1.1 503")) << refused.substr(0, 300);
  EXPECT_NE(refused.find("\r\nRetry-After: 30\r\n"), std::string::npos) << refused.substr(0, 300);
  EXPECT_EQ(bodyOf(refused).value("error", ""),
            "Der Server ist ausgelastet (zu viele große Anfragen zugleich). Bitte in 30 "
            "Sekunden erneut versuchen.");
  EXPECT_EQ(latest(), draft.toJson());

  EXPECT_TRUE(holding.send(first.substr(other / 2)));
  const std::string held = holding.answer();
  EXPECT_TRUE(held.starts_with("HTTP/1.1 200")) << held.substr(0, 300);
  const std::string taken =
      exchange(http->port(), headerClosing("/api/v1/changes", token, deletion.size()) + deletion);
  EXPECT_TRUE(taken.starts_with("HTTP/1.1 200")) << taken.substr(0, 300);
  EXPECT_EQ(bodyOf(taken).value("accepted", -1), 1) << bodyOf(taken).dump();
  EXPECT_TRUE(latest().is_null());
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerHttpBudget, KORVANE_ENGINES, testing::engineName);

// One request over the plain line, the connection closed after it: the
// answer's status and body; status 0 when none came within the deadline.
std::pair<int, Json> plainCall(std::uint16_t port, const std::string& target,
                               const std::string& token, const Json& request) {
  const std::string text = request.dump();
  const std::string answer =
      testing::rawExchange(port, headerClosing(target, token, text.size()) + text, kDeadline);
  const Json body = bodyOf(answer);
  if (!answer.starts_with("HTTP/1.1 ")) return {0, Json::object()};
  return {std::stoi(answer.substr(9, 3)), body.is_object() ? body : Json::object()};
}

std::string plainLogin(std::uint16_t port, const std::string& email) {
  return plainCall(port, "/api/v1/login", "", {{"email", email}, {"password", "geheim"}})
      .second.value("token", "");
}

// korvane-sync in a process of its own, as the service runs it, over the
// firm's database of the engine (see live_server.h); plain HTTP on loopback.
class ServerProgram : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    KORVANE_REQUIRE_ENGINE(GetParam());
    spec = testing::freshSpec(GetParam(), path);
    db = openDb(spec);
    migrate(*db);
    testing::addFirmUsers(*db);
  }
  std::unique_ptr<testing::ServerProcess> serve() {
    return std::make_unique<testing::ServerProcess>(
        std::vector<std::string>{"serve", "--db", spec, "--listen", "127.0.0.1:0"});
  }
  std::filesystem::path path = testing::freshDb();
  std::string spec;
  std::unique_ptr<Db> db;
};

// An invoice format without the running number, as a server took it before
// it checked formats: the first invoice gets its text, the second is refused
// at once instead of searching for ever inside the write transaction, other
// logins' pushes are answered, and SIGTERM ends the server.
TEST_P(ServerProgram, AFormatWithoutNumberHoldsNobodyAndTheServerStops) {
  CompanySettings firm = testing::readyFirm();
  firm.numberFormats["invoice"] = "RE-fix";
  db->transaction(true, [&](Tx& tx) {
    tx.exec(
        "INSERT INTO changes(seq, entity, rid, data, device, usr, at) VALUES "
        "(1, 'settings', 'company', ?, 'A', 'chefin@example.de', 'x')",
        {firm.toJson().dump()});
  });
  const auto server = serve();
  const std::uint16_t port = server->port();
  ASSERT_NE(port, 0) << server->said();
  const std::string owner = plainLogin(port, "chefin@example.de");
  const std::string kim = plainLogin(port, "kim@example.de");
  ASSERT_FALSE(owner.empty());
  ASSERT_FALSE(kim.empty());
  auto finalise = [&](const std::string& id) {
    Json doc = testing::draftInvoice().toJson();
    doc["id"] = id;
    return plainCall(port, "/api/v1/finalize", owner, {{"device", "A"}, {"doc", doc}});
  };
  const auto [firstStatus, first] = finalise("r1");
  ASSERT_EQ(firstStatus, 200) << first.dump();
  EXPECT_EQ(first["changes"][0]["data"]["number"], "RE-fix");
  const auto [secondStatus, second] = finalise("r2");
  EXPECT_EQ(secondStatus, 409) << second.dump();
  EXPECT_EQ(second.value("error", ""),
            "Der Nummernkreis „Rechnung, Abschlags- und Schlussrechnung“ gibt keine neue "
            "Belegnummer: sein Format „RE-fix“ enthält keine fortlaufende Nummer (%NUMBER), und "
            "RE-fix ist schon vergeben. Bitte das Format in den Einstellungen unter "
            "Nummernkreise ändern.");
  const auto [pushStatus, pushed] =
      plainCall(port, "/api/v1/changes", kim, Json::parse(testing::pushOfSize("k1", 0)));
  EXPECT_EQ(pushStatus, 200) << pushed.dump();
  EXPECT_EQ(pushed.value("accepted", -1), 1) << pushed.dump();
  const std::optional<int> ended = server->stop(kDeadline);
  ASSERT_TRUE(ended) << server->said();
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << server->said();
  EXPECT_NE(server->said().find("korvane-sync beendet."), std::string::npos) << server->said();
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerProgram, KORVANE_ENGINES, testing::engineName);

// A push waits in its transaction for a table another program of the
// firm's database holds (PostgreSQL waits up to 30 s for it): SIGTERM ends
// the server within seconds all the same, and nothing of the push is stored.
TEST(ServerProgramPostgres, SigtermEndsTheServerWhileARequestWaitsForTheDatabase) {
  KORVANE_REQUIRE_ENGINE(std::string("postgresql"));
  const std::string spec = testing::freshSpec("postgresql", testing::freshDb());
  {
    auto db = openDb(spec);
    migrate(*db);
    testing::addFirmUsers(*db);
  }
  testing::ServerProcess server({"serve", "--db", spec, "--listen", "127.0.0.1:0"});
  const std::uint16_t port = server.port();
  ASSERT_NE(port, 0) << server.said();
  const std::string owner = plainLogin(port, "chefin@example.de");
  ASSERT_FALSE(owner.empty());

  PGconn* holder = PQconnectdb(spec.c_str());
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK) << PQerrorMessage(holder);
  auto sql = [](PGconn* c, const std::string& statement) {
    PGresult* r = PQexec(c, statement.c_str());
    std::string value = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0
                            ? PQgetvalue(r, 0, 0)
                            : PQresultErrorMessage(r);
    PQclear(r);
    return value;
  };
  sql(holder, "BEGIN");
  sql(holder, "LOCK TABLE changes IN ACCESS EXCLUSIVE MODE");
  std::thread pushing([&] {
    plainCall(port, "/api/v1/changes", owner, Json::parse(testing::pushOfSize("k1", 0)));
  });
  PGconn* watcher = PQconnectdb(spec.c_str());
  EXPECT_TRUE(waitFor([&] {
    return sql(watcher,
               "SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = 'korvane-sync' "
               "AND wait_event_type = 'Lock'") != "0";
  }));
  const std::optional<int> ended = server.stop(std::chrono::seconds(15));
  sql(holder, "ROLLBACK");
  pushing.join();
  ASSERT_TRUE(ended) << "still running 15 s after SIGTERM\n" << server.said();
  EXPECT_NE(server.said().find("korvane-sync beendet (eine Anfrage war nach 5 Sekunden noch "
                               "nicht fertig und wurde abgebrochen)."),
            std::string::npos)
      << server.said();
  EXPECT_EQ(sql(watcher, "SELECT COUNT(*) FROM changes"), "0");
  PQfinish(watcher);
  PQfinish(holder);
}

}  // namespace
}  // namespace korvane::server
