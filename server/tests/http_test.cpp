// What only the line can do wrong: bodies over the limit, requests that are
// no HTTP; the server answers in German and keeps serving.

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "server/tests/support/live_server.h"

namespace korvane::server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Sends raw bytes and reads until the server closes or answers in full.
std::string exchange(std::uint16_t port, const std::string& bytes) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  asio::write(socket, asio::buffer(bytes));
  std::string answer;
  boost::system::error_code ec;
  asio::read(socket, asio::dynamic_buffer(answer), ec);
  return answer;
}

TEST(ServerHttp, OversizedAndBrokenRequestsAreAnsweredAndTheServerGoesOn) {
  auto db = openSqlite(testing::freshDb().string());
  migrate(*db);
  testing::addFirmUsers(*db);
  Service service(*db, SecretBox{});
  HttpServer http(service, ListenOptions{.port = 0, .bodyLimit = 1024});
  http.start();
  const std::string big = "POST /api/v1/changes HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n" +
                          std::string(5000, 'x');
  const std::string tooLarge = exchange(http.port(), big);
  EXPECT_TRUE(tooLarge.starts_with("HTTP/1.1 413")) << tooLarge;
  EXPECT_NE(tooLarge.find("Anfrage zu groß"), std::string::npos) << tooLarge;
  const std::string garbage = exchange(http.port(), "HALLO WELT\r\n\r\n");
  EXPECT_TRUE(garbage.starts_with("HTTP/1.1 400")) << garbage;
  EXPECT_NE(garbage.find("Ungültige HTTP-Anfrage."), std::string::npos) << garbage;
  const std::string body = R"({"email":"kim@example.de","password":"geheim"})";
  const std::string login = exchange(
      http.port(), "POST /api/v1/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_TRUE(login.starts_with("HTTP/1.1 200")) << login;
  EXPECT_NE(login.find("\"token\""), std::string::npos);
  http.stop();
}

}  // namespace
}  // namespace korvane::server
