#pragma once

// Bytes over korvane-sync's plain line as no client would send them, for the
// line's tests and the fuzz target of whole requests.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdint>
#include <string>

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

}  // namespace korvane::testing
