#pragma once

// Bytes over korvane-sync's plain line as no client would send them, for the
// line's tests and the fuzz target of whole requests.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace korvane::testing {

// Sends the bytes and reads, at the same time, until the server closes or
// the deadline passes. With `halfClose` the writing side is shut after the
// bytes, so that a server waiting for more answers at once.
inline std::string rawExchange(std::uint16_t port, const std::string& bytes,
                               std::chrono::milliseconds deadline, bool halfClose = false) {
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  asio::io_context io;
  tcp::socket socket(io);
  std::string answer;
  socket.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                       [&](boost::system::error_code ec) {
                         if (ec) return;
                         asio::async_write(socket, asio::buffer(bytes), [&](auto written, auto) {
                           boost::system::error_code ignored;
                           if (!written && halfClose)
                             socket.shutdown(tcp::socket::shutdown_send, ignored);
                         });
                         asio::async_read(socket, asio::dynamic_buffer(answer), [](auto, auto) {});
                       });
  io.run_for(deadline);
  return answer;
}

// A connection that sends its request in parts, as a slow client or one
// whose body is still on its way does; plain or, as a device, over TLS.
// Every step within the deadline.
class LineConnection {
 public:
  LineConnection(std::uint16_t port, bool tls = false,
                 std::chrono::milliseconds deadline = std::chrono::seconds(30))
      : tls_(tls), deadline_(deadline) {
    stream_.next_layer().async_connect(
        {boost::asio::ip::make_address("127.0.0.1"), port}, [&](boost::system::error_code ec) {
          if (ec || !tls_) {
            open_ = !ec;
            return;
          }
          stream_.async_handshake(boost::asio::ssl::stream_base::client,
                                  [&](boost::system::error_code ec) { open_ = !ec; });
        });
    run();
  }
  // Connected, and through the TLS handshake where it is one.
  bool open() const { return open_; }
  std::uint16_t localPort() const { return stream_.next_layer().local_endpoint().port(); }
  // Whether the bytes went out.
  bool send(std::string_view bytes) {
    bool sent = false;
    on([&](auto& s) {
      boost::asio::async_write(s, boost::asio::buffer(bytes.data(), bytes.size()),
                               [&](boost::system::error_code ec, auto) { sent = !ec; });
    });
    run();
    return sent;
  }
  // What the server answers until it closes the line, the deadline passes
  // or what came is `enough`; `closed` tells whether the server closed.
  std::string answer(bool* closed = nullptr,
                     const std::function<bool(std::string_view)>& enough = {}) {
    std::string answer;
    boost::system::error_code ended = boost::asio::error::would_block;
    on([&](auto& s) {
      boost::asio::async_read(
          s, boost::asio::dynamic_buffer(answer),
          [&](boost::system::error_code ec, std::size_t n) -> std::size_t {
            if (ec || (enough && enough(std::string_view(answer).substr(0, n)))) return 0;
            return 65536;
          },
          [&](boost::system::error_code ec, auto) { ended = ec; });
    });
    const bool inTime = run();
    if (closed) *closed = inTime && ended && ended != boost::asio::error::would_block;
    return answer;
  }
  // Says that no more bytes follow.
  void finish() {
    boost::system::error_code ignored;
    stream_.next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
  }

 private:
  template <class F>
  void on(F f) {
    if (tls_)
      f(stream_);
    else
      f(stream_.next_layer());
  }
  // Until what was started is done or the deadline passes; what is still
  // under way then is cancelled, the line stays open. Whether it was done.
  bool run() {
    io_.restart();
    io_.run_for(deadline_);
    if (io_.stopped()) return true;
    boost::system::error_code ignored;
    stream_.next_layer().cancel(ignored);
    io_.restart();
    io_.run();
    return false;
  }

  bool tls_;
  std::chrono::milliseconds deadline_;
  boost::asio::io_context io_;
  boost::asio::ssl::context context_{boost::asio::ssl::context::tls_client};
  boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream_{io_, context_};
  bool open_ = false;
};

// The bytes the server's side of the loopback connection from `clientPort`
// received and its program has not read yet (the kernel's receive queue);
// none when there is no such connection.
inline std::optional<std::size_t> unreadByServer(std::uint16_t serverPort,
                                                 std::uint16_t clientPort) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    // "sl local rem st tx_queue:rx_queue ...", addresses as HEXIP:HEXPORT
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues;
    fields >> slot >> local >> remote >> state >> queues;
    auto port = [](const std::string& address) {
      return static_cast<std::uint16_t>(
          std::stoul(address.substr(address.find(':') + 1), nullptr, 16));
    };
    if (local.find(':') == std::string::npos || remote.find(':') == std::string::npos) continue;
    if (port(local) == serverPort && port(remote) == clientPort)
      return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
  }
  return std::nullopt;
}

// Until the server's program has read every byte sent on the connection
// from `clientPort` (so it reads the request's body, past the judging of its
// header), or the deadline passes; whether it has.
inline bool readsBody(std::uint16_t serverPort, std::uint16_t clientPort,
                      std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (unreadByServer(serverPort, clientPort) != 0u) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A push of one contact whose notes make the body `size` bytes long.
inline std::string pushOfSize(const std::string& id, std::size_t size) {
  std::string body = R"({"device":"d-)" + id + R"(","baseSeq":0,"changes":[{"entity":"contacts",)" +
                     R"("id":")" + id + R"(","data":{"id":")" + id + R"(","name":"Kunde )" + id +
                     R"(","notes":""}}]})";
  if (size > body.size()) body.insert(body.size() - 5, size - body.size(), 'x');
  return body;
}

}  // namespace korvane::testing
