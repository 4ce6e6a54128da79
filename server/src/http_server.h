#pragma once

// The line to the devices: HTTP/1.1 over TLS with the given certificate and
// key, or plain HTTP (for the loopback address behind a reverse proxy).
// A request is judged by its headers first: without a valid token its body
// may hold only a login's few hundred bytes, and bodies over their limit are
// refused before or while they are read. The open connections stay below
// the process's descriptor limit; when the line is full, the one that has
// waited longest for a request's header goes first.

#include <cstdint>
#include <memory>
#include <string>

#include "server/src/service.h"

namespace korvane::server {

struct ListenOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 8443;  // 0: any free port
  std::string certFile{};     // both empty: plain HTTP
  std::string keyFile{};
  std::size_t bodyLimit = 64u << 20;      // a push
  std::size_t requestLimit = 8u << 20;    // any other request after the login
  std::size_t strangerLimit = 16u << 10;  // the login and requests without a valid token
  std::size_t maxConnections = 0;         // 0: the descriptor limit less a reserve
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
