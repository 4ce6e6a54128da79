#pragma once

// The loopback HTTP/1.1 listener of the local API. Socket I/O runs on a
// thread of its own; every request goes to the application thread twice:
// first its header alone (so a stranger is turned away before we buffer his
// body), then, once admitted, the whole request.
//
// Connections share a bounded number of slots fairly. A connection that has
// no slot waits, accepted but unread, for a bounded time instead of being
// reset. One that has sent its request moves ahead of silent ones and may
// take the slot of a connection that sends nothing; connections that never
// sent an admitted request share a smaller part of the slots, and each must
// send its request head within a short time. A connection whose whole
// request head has come goes ahead of those still sending theirs, and while
// it waits a head may take far less time: a stranger's slow head gives its
// slot up to it (slow clients cannot crowd out a real one). While others wait, an idle
// keep-alive connection gives its slot up after a few seconds, and a busy
// one is closed after its turn, once its answer is out.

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
  // Connections served at once, and of them those that have not yet sent a
  // request the application admitted.
  int connections = 256;
  int unauthenticated = 32;
  // Connections accepted that wait for a slot; beyond them new ones stay in
  // the system's accept queue.
  int waiting = 256;
  // How long a connection may take for its first request head ...
  std::chrono::milliseconds head{10'000};
  // ... and how long while one that has sent its whole head waits for a slot.
  std::chrono::milliseconds fullHead{1'000};
  // How long a keep-alive connection may stay idle, and reading a body or
  // writing an answer may take.
  std::chrono::milliseconds idle{60'000};
  // While others wait: a connection that has sent nothing for this long
  // gives its slot to one that has sent its request ...
  std::chrono::milliseconds silent{1'000};
  // ... an idle keep-alive connection after this long ...
  std::chrono::milliseconds yield{2'000};
  // ... and a busy keep-alive connection is closed after its answer once it
  // has held its slot for this long.
  std::chrono::milliseconds turn{5'000};
  // A connection that found no slot in this time is answered 503 (when it
  // has sent its request) or closed.
  std::chrono::milliseconds queue{10'000};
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

// One whole request from the bytes as a connection reads them, within the
// limits; none for bytes that are no complete request. For the fuzz target.
std::optional<HttpRequest> _readRequest(std::string_view bytes, const HttpLimits& limits = {});

}  // namespace korvane::api
