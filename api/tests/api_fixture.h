#pragma once

// The API over the test firm: requests straight into the request frame, and
// real HTTP over 127.0.0.1 from a client thread while this thread runs the
// application's event loop.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "api/src/local_api.h"
#include "api/test_server/test_firm.h"
#include "core/tests/support/event_loop.h"
#include "core/tests/support/test_paths.h"
#include "data/src/store.h"

namespace korvane::testing {

inline QCoreApplication& qtApp() {
  static int argc = 1;
  static char name[] = "api_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// Runs `work` on a thread of its own while this one serves the event loop.
template <class Work>
auto whileServing(Work work) {
  qtApp();
  auto future = std::async(std::launch::async, std::move(work));
  while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    testing::turnLoop(1);
  return future.get();
}

namespace http = boost::beast::http;
using Response = http::response<http::string_body>;

// A blocking HTTP/1.1 client on one keep-alive connection.
class TestClient {
 public:
  explicit TestClient(int port) : port_(port), socket_(io_) {
    boost::asio::ip::tcp::endpoint to(boost::asio::ip::address_v4::loopback(),
                                      static_cast<unsigned short>(port));
    socket_.connect(to);
  }
  Response send(const std::string& method, const std::string& target, const std::string& token,
                const std::string& body = {},
                const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    http::request<http::string_body> req(http::string_to_verb(method), target, 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
    if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
    for (const auto& [k, v] : headers) req.set(k, v);
    req.body() = body;
    if (!body.empty() || method == "POST" || method == "PUT") req.prepare_payload();
    http::write(socket_, req);
    return read();
  }
  // Raw bytes on the connection, then the answer; none when it closed. The
  // sending side closes after them, so a server waiting for more gives up.
  std::optional<Response> raw(const std::string& bytes) {
    boost::beast::error_code ec;
    boost::asio::write(socket_, boost::asio::buffer(bytes), ec);
    if (ec) return std::nullopt;
    socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
    Response r;
    http::read(socket_, buffer_, r, ec);
    if (ec) return std::nullopt;
    return r;
  }
  // Whether the server closed the connection (reads until end of stream).
  bool closed() {
    boost::beast::error_code ec;
    char byte;
    socket_.read_some(boost::asio::buffer(&byte, 1), ec);
    return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
  }

 private:
  Response read() {
    Response r;
    http::response_parser<http::string_body> p;
    p.body_limit(boost::none);
    http::read(socket_, buffer_, p);
    return p.release();
  }
  int port_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

inline Json jsonOf(const std::string& body) { return Json::parse(body); }

class ApiFixture : public ::testing::Test {
 public:
  static constexpr const char* kToken = "TestToken_0123456789abcdefghijkl";

  void SetUp() override {
    qtApp();
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    dir_ = testOutDir("api") / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    path_ = dir_ / "korvane.db";
    reopen();
    TestFirm::create(*store_);
    reopen();
  }
  void TearDown() override { closeStore(); }

  void closeStore() {
    api_.reset();
    if (store_) store_->close();
    store_.reset();
    db_.reset();
  }
  Store& reopen() {
    closeStore();
    store_ = TestFirm::open(path_, db_);
    store_->ui.apiToken = kToken;
    api_ = std::make_unique<api::LocalApi>(*store_, dir_ / "info");
    return *store_;
  }
  // Signs in as a sync user of that role: the repository then refuses what
  // the role may not do.
  void signInAs(Role role) {
    textStore("settings")
        .record("sync")
        .put(mervask::DatabaseClient(*db_),
             Json{{"serverUrl", "https://sync.example"},
                  {"user", {{"email", "kim@example.de"}, {"role", std::string(name(role))}}}});
    reopen();
  }
  // Starts the server on a free port.
  int serve() {
    store_->ui.apiEnabled = true;
    store_->ui.apiPort = 0;
    api_->apply();
    EXPECT_TRUE(api_->running()) << api_->startError().value_or("");
    return api_->port().value_or(0);
  }

  // A request straight into the request frame, as the server hands it over.
  api::HttpResponse call(const std::string& method, const std::string& target,
                         const std::string& body = {},
                         std::vector<std::pair<std::string, std::string>> headers = {}) {
    return api_->_handle(request(method, target, body, std::move(headers)));
  }
  api::HttpRequest request(const std::string& method, const std::string& target,
                           const std::string& body = {},
                           std::vector<std::pair<std::string, std::string>> headers = {}) {
    api::HttpRequest r;
    r.method = method;
    r.target = target;
    r.headers = {{"host", "127.0.0.1:" + std::to_string(store_->ui.apiPort)},
                 {"authorization", std::string("Bearer ") + kToken}};
    for (auto& h : headers) {
      std::erase_if(r.headers, [&](const auto& old) { return old.first == h.first; });
      if (!h.second.empty() || h.first != "authorization") r.headers.push_back(h);
    }
    r.body = body;
    r.contentLength = body.size();
    return r;
  }
  Json callJson(const std::string& method, const std::string& target, const Json& body,
                int expectStatus) {
    auto r = call(method, target, body.is_null() ? "" : body.dump());
    EXPECT_EQ(r.status, expectStatus) << method << " " << target << ": " << r.body;
    return jsonOf(r.body);
  }

  // Everything a refused request must leave alone: the records in memory,
  // the database file and the audit log.
  std::string memoryState() {
    // By id: a reopened store lists its records in its own order.
    auto byId = [](const auto& list) {
      std::map<std::string, Json> out;
      for (const auto& r : list) out.emplace(r.id, r.toJson());
      return Json(out);
    };
    Json j;
    j["docs"] = byId(store_->docs);
    j["contacts"] = byId(store_->contacts);
    j["articles"] = byId(store_->articles);
    j["employees"] = byId(store_->employees);
    j["expenses"] = byId(store_->expenses);
    j["bank"] = byId(store_->bankTx);
    j["bookings"] = byId(store_->bookings);
    j["company"] = store_->company().toJson();
    j["ui"] = store_->ui.toJson();
    j["audit"] = store_->auditAll().size();
    return j.dump();
  }
  std::string fileState() { return fileBytes(path_); }

  std::filesystem::path dir_;
  std::filesystem::path path_;
  std::shared_ptr<mervask::MervaskDatabase> db_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<api::LocalApi> api_;
};

// Where two state texts part, with a little of each side.
inline std::string firstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::size_t from = i > 120 ? i - 120 : 0;
  return "\n  vorher:  …" + b.substr(from, 240) + "\n  nachher: …" + a.substr(from, 240);
}

// The firm is the same after a refused request: in memory, on disk and
// after opening it again.
#define EXPECT_FIRM_UNCHANGED(fixture, statement)                                           \
  do {                                                                                      \
    const std::string memoryBefore = (fixture).memoryState();                               \
    const std::string fileBefore = (fixture).fileState();                                   \
    statement;                                                                              \
    const std::string memoryAfter = (fixture).memoryState();                                \
    EXPECT_TRUE(memoryAfter == memoryBefore) << firstDifference(memoryAfter, memoryBefore); \
    EXPECT_TRUE((fixture).fileState() == fileBefore) << "Datei geändert";                   \
    (fixture).reopen();                                                                     \
    const std::string reopened = (fixture).memoryState();                                   \
    EXPECT_TRUE(reopened == memoryBefore)                                                   \
        << "nach Neuöffnen" << firstDifference(reopened, memoryBefore);                     \
  } while (0)

// A request the route must refuse with that status and text.
struct Refusal {
  std::string target;
  Json body;
  int status;
  std::string text;
  std::string method = "POST";
};

// Each refusal answers as it should and leaves the firm as it was.
inline void expectRefusals(ApiFixture& f, const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    EXPECT_FIRM_UNCHANGED(f, {
      Json r = f.callJson(c.method, c.target, c.body, c.status);
      EXPECT_EQ(r["fehler"], c.text) << c.method << " " << c.target << " " << c.body.dump();
    });
  }
}

}  // namespace korvane::testing
