#include "api/src/http_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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

}  // namespace
}  // namespace korvane::testing
