#pragma once

// The line to the devices: HTTP/1.1 over TLS with the given certificate and
// key, or plain HTTP (for the loopback address behind a reverse proxy).
// A request is judged by its headers first: without a valid token its body
// may hold only a login's few hundred bytes and must come as promptly as the
// headers, and bodies over their limit are refused before or while they are
// read. The open connections stay below the process's descriptor limit; when
// the line is full, a connection without a valid token goes first, the one
// that has waited longest for it first: waiting for a header, or bringing a
// stranger's body. Bodies after the login share one memory budget: what does
// not fit waits briefly for its place or is refused with 503 and Retry-After.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "server/src/service.h"

namespace korvane::server {

// What a request's body costs while it is read, parsed and stored, per byte
// of the body, as measured: the text, the row handed to the database and its
// record there, and the reader's buffers for a text of many megabytes.
inline constexpr std::size_t kMemoryPerBodyByte = 4;

struct ListenOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 8443;  // 0: any free port
  std::string certFile{};     // both empty: plain HTTP
  std::string keyFile{};
  std::size_t bodyLimit = 64u << 20;      // a push
  std::size_t requestLimit = 8u << 20;    // any other request after the login
  std::size_t strangerLimit = 16u << 10;  // the login and requests without a valid token
  std::size_t maxConnections = 0;         // 0: the descriptor limit less a reserve
  // Shared by the bodies in flight (kMemoryPerBodyByte each byte) beyond a
  // stranger's few kilobytes.
  std::size_t memoryBudget = 256u << 20;
  // A new connection's TLS handshake and first header, and the body of a
  // request without a valid token from the end of its header.
  std::chrono::milliseconds prompt = std::chrono::seconds(20);
  int threads = 4;
  // Behind a reverse proxy: the client's address from X-Forwarded-For.
  bool trustProxy = false;
};

class HttpServer {
 public:
  HttpServer(Service& service, ListenOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const;
  // Serves on its own threads until stop() or destruction.
  void start();
  void stop();
  // Blocks until stop() (from a signal handler's thread or another one).
  void wait();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::server
