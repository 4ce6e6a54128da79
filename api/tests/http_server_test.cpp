#include "api/src/http_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "api/test_server/slow_heads.h"
#include "api/tests/api_fixture.h"

namespace korvane::testing {
namespace {

using ApiHttpServer = ApiFixture;

TEST_F(ApiHttpServer, ServesManyRequestsOnOneConnection) {
  const int port = serve();
  whileServing([&] {
    TestClient client(port);
    for (int i = 0; i < 1000; ++i) {
      auto r = client.send("GET", "/api/v1/status", kToken);
      if (r.result_int() != 200) {
        ADD_FAILURE() << "request " << i << ": " << r.result_int();
        break;
      }
    }
  });
}

TEST_F(ApiHttpServer, StrangersAreRefusedBeforeTheirBodyIsRead) {
  const int port = serve();
  whileServing([&] {
    TestClient client(port);
    // A declared body that never comes: the refusal does not wait for it.
    auto r =
        client.raw("POST /api/v1/kontakte HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                   "\r\nContent-Length: 1000000\r\n\r\n");
    EXPECT_TRUE(r && r->result_int() == 401);
    EXPECT_TRUE(client.closed());
  });
}

TEST_F(ApiHttpServer, OversizedHeadersAndDeclaredBodiesGet413) {
  const int port = serve();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::string auth = std::string("Authorization: Bearer ") + kToken + "\r\n";
  whileServing([&] {
    {
      TestClient client(port);
      auto r = client.raw("GET /api/v1/status HTTP/1.1\r\n" + host + auth +
                          "X-Pad: " + std::string(9000, 'a') + "\r\n\r\n");
      ASSERT_TRUE(r);
      EXPECT_EQ(r->result_int(), 413);
      EXPECT_EQ(Json::parse(r->body())["fehler"], "Anfrage zu groß");
      EXPECT_TRUE(client.closed());
    }
    {
      TestClient client(port);
      auto r = client.raw("POST /api/v1/kontakte HTTP/1.1\r\n" + host + auth +
                          "Content-Length: 67108865\r\n\r\n");
      ASSERT_TRUE(r);
      EXPECT_EQ(r->result_int(), 413);
    }
  });
}

TEST_F(ApiHttpServer, BrokenHttpClosesTheConnectionAndTheServerServesOn) {
  const int port = serve();
  whileServing([&] {
    for (const std::string& junk :
         {std::string("GARBAGE\r\n\r\n"), std::string("GET / HTTP/9.9\r\n\r\n"),
          std::string("POST /api/v1/kontakte HTTP/1.1\r\nContent-Length: x\r\n\r\n"),
          std::string("\x16\x03\x01\x02\x00", 5)}) {
      TestClient client(port);
      auto r = client.raw(junk);
      EXPECT_FALSE(r && r->result_int() == 200);
    }
    TestClient client(port);
    EXPECT_EQ(client.send("GET", "/api/v1/status", kToken).result_int(), 200);
  });
}

TEST_F(ApiHttpServer, ListensOnTheLoopbackOnly) {
  const int port = serve();
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", port);
  auto listening = [&](const char* file) {
    std::ifstream in(file);
    std::string line;
    std::vector<std::string> local;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, address, remote, state;
      fields >> slot >> address >> remote >> state;
      if (state == "0A" && address.ends_with(std::string(":") + hex)) local.push_back(address);
    }
    return local;
  };
  EXPECT_EQ(listening("/proc/net/tcp"), std::vector<std::string>{std::string("0100007F:") + hex});
  EXPECT_TRUE(listening("/proc/net/tcp6").empty());
}

TEST_F(ApiHttpServer, StopDropsOpenConnections) {
  const int port = serve();
  whileServing([&] {
    TestClient client(port);
    EXPECT_EQ(client.send("GET", "/api/v1/status", kToken).result_int(), 200);
  });
  auto client = std::make_unique<TestClient>(port);
  api_->stop();
  EXPECT_TRUE(client->closed());
}

// ---- slots under pressure ----

namespace {

using tcp = boost::asio::ip::tcp;

// A connection that only connects: it sends nothing, as an attacker's does.
struct IdleConnection {
  boost::asio::io_context io;
  tcp::socket socket{io};
  explicit IdleConnection(int port) {
    socket.connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)});
    socket.non_blocking(true);
  }
  // Still open from the server's side (nothing to read, no end of stream).
  bool open() {
    char byte;
    boost::system::error_code ec;
    socket.read_some(boost::asio::buffer(&byte, 1), ec);
    return ec == boost::asio::error::would_block;
  }
};

// The server alone, with small limits and a handler that answers at once.
struct SmallServer {
  QObject context;
  std::unique_ptr<api::HttpServer> server;
  explicit SmallServer(api::HttpLimits limits) {
    qtApp();
    server = std::make_unique<api::HttpServer>(
        0, &context,
        [](const api::HttpRequest& r) -> std::optional<api::HttpResponse> {
          const std::string* token = r.header("authorization");
          if (token && *token == "Bearer x") return std::nullopt;
          return api::HttpResponse{.status = 401, .body = "{}"};
        },
        [](api::HttpRequest, const api::HttpServer::Respond& respond) {
          respond(api::HttpResponse{.body = "{}"});
        },
        api::HttpResponse{.status = 413, .body = "{}"}, limits);
  }
  int port() const { return server->port(); }
};

}  // namespace

// 300 connections trickling request heads hold every slot for strangers and
// fill the waiting room; a client with a complete request goes ahead of them
// (its answer within 2 s is measured in bench/api_bench.cpp).
TEST(ApiHttpFairness, SlowHeadsDoNotCrowdOutACompleteRequest) {
  SmallServer s(api::HttpLimits{});
  whileServing([&] {
    SlowHeads slow(s.port(), 300);
    ASSERT_TRUE(slow.waitRounds(3));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(statusOfOneRequest(s.port()), 200) << "Anfrage " << i;
  });
}

// 33 connections that send nothing, reopened when closed, hold the slots for
// strangers; a real client is still served, by taking the slot of one that
// has been silent, long before any of them reaches the deadline of its head.
TEST_F(ApiHttpServer, IdleConnectionsDoNotLockOutARealClient) {
  const int port = serve();
  std::vector<std::unique_ptr<IdleConnection>> idle;
  for (int i = 0; i < 33; ++i) idle.push_back(std::make_unique<IdleConnection>(port));
  whileServing([&] {
    // Long enough for every one of them to count as silent.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const auto start = std::chrono::steady_clock::now();
    TestClient client(port);
    EXPECT_EQ(client.send("GET", "/api/v1/status", kToken).result_int(), 200);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("Antwort trotz 33 stummer Verbindungen nach %lld ms\n",
                static_cast<long long>(ms.count()));
    // Served by the fair sharing, not by the head deadline: hardly any of the
    // silent ones was closed (only the one whose slot it took).
    int open = 0;
    for (auto& c : idle) open += c->open() ? 1 : 0;
    EXPECT_GE(open, 31);
  });
}

// Three times more keep-alive clients than slots, each asking as fast as it
// can: every one is answered, none is reset.
TEST(ApiHttpFairness, MoreKeepAliveClientsThanSlotsAreAllServed) {
  SmallServer s(api::HttpLimits{.connections = 4,
                                .unauthenticated = 2,
                                .waiting = 64,
                                // A client's next request can lag behind its
                                // answer on a loaded machine: well beyond that.
                                .silent = std::chrono::milliseconds(300),
                                .yield = std::chrono::milliseconds(100),
                                .turn = std::chrono::milliseconds(150),
                                .queue = std::chrono::milliseconds(20'000)});
  constexpr int kClients = 12;
  std::vector<int> answers(kClients, 0), failures(kClients, 0);
  whileServing([&] {
    std::vector<std::thread> clients;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back([&, i] {
        std::optional<TestClient> c;
        bool reused = false;
        while (std::chrono::steady_clock::now() < until || answers[i] == 0) {
          try {
            if (!c) c.emplace(s.port());
            Response r = c->send("GET", "/", "x");
            if (r.result_int() == 200) ++answers[i];
            reused = r.keep_alive();
            if (!reused) c.reset();
          } catch (const std::exception&) {
            // A kept connection the server closed as silent just as the next
            // request went out is retried, as every HTTP client does; a new
            // one must be answered.
            if (!reused) ++failures[i];
            reused = false;
            c.reset();
          }
        }
      });
    for (auto& t : clients) t.join();
  });
  for (int i = 0; i < kClients; ++i) {
    EXPECT_GT(answers[i], 0) << "client " << i;
    EXPECT_EQ(failures[i], 0) << "client " << i;
  }
}

// A connection without a slot waits instead of being reset; when none comes
// in time it is answered 503 with a hint when to come back.
TEST(ApiHttpFairness, AConnectionThatFindsNoSlotIsAnsweredNotReset) {
  SmallServer s(api::HttpLimits{.connections = 1,
                                .unauthenticated = 1,
                                .yield = std::chrono::hours(1),
                                .queue = std::chrono::milliseconds(300)});
  whileServing([&] {
    TestClient holder(s.port());
    ASSERT_EQ(holder.send("GET", "/", "x").result_int(), 200);  // keeps the one slot, idle
    TestClient late(s.port());
    Response r = late.send("GET", "/", "x");
    EXPECT_EQ(r.result_int(), 503);
    EXPECT_EQ(r[boost::beast::http::field::retry_after], "1");
    EXPECT_FALSE(r.keep_alive());
    EXPECT_EQ(holder.send("GET", "/", "x").result_int(), 200);
  });
}

// A connection must send its request head in time; then it is closed, not reset.
TEST(ApiHttpFairness, ASilentConnectionIsClosedAfterTheHeadTime) {
  SmallServer s(api::HttpLimits{.head = std::chrono::milliseconds(200)});
  whileServing([&] {
    TestClient silent(s.port());
    EXPECT_TRUE(silent.closed());
  });
}

}  // namespace
}  // namespace korvane::testing
