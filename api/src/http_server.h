#pragma once

// The loopback HTTP/1.1 listener of the local API. Socket I/O runs on a
// thread of its own; every request goes to the application thread twice:
// first its header alone (so a stranger is turned away before we buffer his
// body), then, once admitted, the whole request.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QObject;

namespace korvane::api {

struct HttpRequest {
  std::string method{};
  std::string target{};
  // Names in lower case, in the order received.
  std::vector<std::pair<std::string, std::string>> headers{};
  std::optional<std::uint64_t> contentLength{};
  bool chunked = false;
  std::string body{};

  // The first header of that lower-case name, or null.
  const std::string* header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body{};
  std::vector<std::pair<std::string, std::string>> headers{};
};

struct HttpLimits {
  std::uint64_t body = 64ull * 1024 * 1024;
  std::uint32_t header = 8 * 1024;
  int connections = 32;
  std::chrono::seconds idle{60};
};

class HttpServer {
 public:
  // The header alone, on the application thread: a response refuses the
  // request, none lets its body be read.
  using Admit = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
  using Respond = std::function<void(HttpResponse)>;
  // The whole request, on the application thread; `respond` is called once,
  // there or later, on the application thread.
  using Handle = std::function<void(HttpRequest, Respond)>;

  // Binds 127.0.0.1 on `port` (0: any free port) and starts serving.
  // `context` lives on the application thread and outlives the server.
  // `tooLarge` answers a header or body over the limits; the connection
  // closes after it. Throws std::system_error when the port cannot be bound.
  HttpServer(std::uint16_t port, QObject* context, Admit admit, Handle handle,
             HttpResponse tooLarge, HttpLimits limits = {});
  // Drops every open connection and ends the I/O thread.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const { return port_; }

  struct Core;

 private:
  std::shared_ptr<Core> core_;
  std::uint16_t port_ = 0;
};

}  // namespace korvane::api
