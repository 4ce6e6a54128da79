#include "api/src/http_server.h"

#include <sys/socket.h>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <deque>
#include <system_error>
#include <thread>

namespace korvane::api {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// The request as the application sees it: header names in lower case.
template <class Body>
HttpRequest requestOf(const http::request_parser<Body>& parser) {
  const auto& h = parser.get();
  HttpRequest request;
  request.method = std::string(h.method_string());
  request.target = std::string(h.target());
  for (const auto& field : h) {
    std::string name(field.name_string());
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    request.headers.emplace_back(std::move(name), std::string(field.value()));
  }
  if (parser.content_length()) request.contentLength = *parser.content_length();
  request.chunked = parser.chunked();
  return request;
}

}  // namespace

std::optional<HttpRequest> _readRequest(std::string_view bytes, const HttpLimits& limits) {
  http::request_parser<http::string_body> parser;
  parser.header_limit(limits.header);
  parser.body_limit(limits.body);
  parser.eager(true);
  beast::error_code ec;
  const std::size_t used = parser.put(asio::buffer(bytes.data(), bytes.size()), ec);
  if (!ec && !parser.is_done() && used == bytes.size()) parser.put_eof(ec);
  if (ec || !parser.is_done()) return std::nullopt;
  HttpRequest request = requestOf(parser);
  request.body = std::move(parser.get().body());
  return request;
}

const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return &value;
  return nullptr;
}

namespace {
class Session;
constexpr auto kTick = std::chrono::milliseconds(100);
}  // namespace

// What the I/O thread, the sessions and the jobs queued on the application
// thread share. `stopped` is read and written on the application thread
// only; everything below `thread` on the I/O thread only (or after it ended).
struct HttpServer::Core : std::enable_shared_from_this<HttpServer::Core> {
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer tick{io};
  QPointer<QObject> context;
  Admit admit;
  Handle handle;
  HttpResponse tooLarge;
  HttpLimits limits;
  bool stopped = false;
  std::thread thread;

  std::vector<std::weak_ptr<Session>> sessions;
  // Accepted, without a slot, oldest first.
  std::deque<std::shared_ptr<Session>> waiting;
  int active = 0;     // sessions holding a slot
  int strangers = 0;  // of them, those no request of which was admitted yet
  bool accepting = false;

  void pump();
  void acceptNext();
  void startTicking();
  bool readyWaiter() const;
  // Gives a slot to `next`, freeing one of a silent connection when needed.
  bool makeRoomFor(const Session& next);
  void unqueue(const Session* s);
};

namespace {

using Core = HttpServer::Core;

// Runs `work` on the application thread unless the server stopped by then.
template <class Work>
void onAppThread(const std::shared_ptr<Core>& core, std::shared_ptr<Session> session, Work work) {
  struct Job {
    std::shared_ptr<Core> core;
    std::shared_ptr<Session> session;
  };
  auto job = std::make_shared<Job>(Job{core, std::move(session)});
  QObject* context = core->context.data();
  if (!context) return;
  QMetaObject::invokeMethod(
      context,
      [job, work]() mutable {
        if (job->core->stopped) return;
        work(job->core, job->session);
      },
      Qt::QueuedConnection);
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  enum class Phase { waiting, head, busy, closing };

  Session(Core& core, std::shared_ptr<Core> shared, tcp::socket socket)
      : core_(core), weakCore_(shared), stream_(std::move(socket)), queuedAt_(Clock::now()) {}

  Phase phase() const { return phase_; }
  bool ready() const { return ready_; }
  bool headComplete() const { return headComplete_; }
  bool known() const { return known_; }
  bool holdsSlot() const { return slot_; }
  Clock::time_point queuedAt() const { return queuedAt_; }

  // Waits for a slot without reading; notes when the client has sent something.
  void enqueue() {
    stream_.socket().async_wait(tcp::socket::wait_read,
                                [self = shared_from_this()](beast::error_code ec) {
                                  if (self->phase_ != Phase::waiting) return;
                                  beast::error_code ignored;
                                  // Readable with nothing to read: the client gave up.
                                  if (ec || self->stream_.socket().available(ignored) == 0) {
                                    self->core_.unqueue(self.get());
                                    self->drop();
                                    return;
                                  }
                                  self->ready_ = true;
                                  self->peekHead();
                                  self->core_.pump();
                                });
  }

  // While it waits: whether what it sent holds a whole request head, read
  // without taking it from the socket (again only when more has come).
  void peekHead() {
    if (phase_ != Phase::waiting || headComplete_) return;
    beast::error_code ec;
    const std::size_t available = stream_.socket().available(ec);
    if (ec || available == 0 || available == peeked_) return;
    ready_ = true;
    peeked_ = available;
    std::string bytes(std::min<std::size_t>(available, core_.limits.header + 4), '\0');
    const ssize_t got = ::recv(stream_.socket().native_handle(), bytes.data(), bytes.size(),
                               MSG_PEEK | MSG_DONTWAIT);
    if (got <= 0) return;
    bytes.resize(static_cast<std::size_t>(got));
    // Too long a head counts as whole too: the 413 is its answer.
    headComplete_ = bytes.find("\r\n\r\n") != std::string::npos ||
                    bytes.size() > core_.limits.header;
  }

  void promote() {
    slot_ = true;
    ++core_.active;
    if (!known_) ++core_.strangers;
    slotSince_ = Clock::now();
    readHeader();
  }

  // How long it has sent nothing while waiting for a request head; none when
  // it is busy or part of a head has come.
  std::optional<Clock::duration> silence() {
    if (phase_ != Phase::head || buffer_.size() > 0) return std::nullopt;
    beast::error_code ec;
    if (stream_.socket().available(ec) > 0 || ec) return std::nullopt;
    return Clock::now() - headSince_;
  }

  // How long a stranger has been sending its first request head; none for
  // one that is busy, silent (see silence) or known.
  std::optional<Clock::duration> slowHead() {
    if (phase_ != Phase::head || known_ || served_) return std::nullopt;
    if (buffer_.size() == 0) {
      beast::error_code ec;
      if (stream_.socket().available(ec) == 0 || ec) return std::nullopt;
    }
    return Clock::now() - headSince_;
  }

  // No slot left: answered when it has sent its request, else closed.
  void turnAway() {
    if (!ready_) return drop();
    HttpResponse busy{
        .status = 503,
        .body =
            "{\"fehler\": \"Die Schnittstelle ist ausgelastet; bitte gleich noch einmal "
            "versuchen.\"}",
        .headers = {{"Retry-After", "1"}}};
    phase_ = Phase::busy;
    send(busy, false);
  }

  void drop() {
    release();
    phase_ = Phase::closing;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

 private:
  void release() {
    if (!slot_) return;
    slot_ = false;
    --core_.active;
    if (!known_) --core_.strangers;
    // Not from inside the scheduler: the slot goes to a waiter at the next step.
    asio::post(core_.io, [weak = weakCore_] {
      if (auto core = weak.lock()) core->pump();
    });
  }

  void readHeader() {
    phase_ = Phase::head;
    headSince_ = Clock::now();
    header_.emplace();
    header_->header_limit(core_.limits.header);
    // The declared length is judged after the token, not by the parser.
    header_->body_limit(boost::none);
    body_.reset();
    stream_.expires_after(served_ ? core_.limits.idle : core_.limits.head);
    http::async_read_header(
        stream_, buffer_, *header_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (phase_ == Phase::closing) return;
    if (ec == http::error::header_limit) return send(core_.tooLarge, false);
    if (ec) return drop();
    phase_ = Phase::busy;
    stream_.expires_never();
    request_ = requestOf(*header_);
    keepAlive_ = header_->keep_alive();
    auto core = weakCore_.lock();
    if (!core) return drop();
    onAppThread(
        core, shared_from_this(),
        [request = request_](const std::shared_ptr<Core>& c, const std::shared_ptr<Session>& s) {
          std::optional<HttpResponse> refusal;
          try {
            refusal = c->admit(request);
          } catch (...) {
            refusal = HttpResponse{.status = 500, .body = "{\"fehler\": \"Interner Fehler\"}"};
          }
          asio::post(c->io, [s, refusal = std::move(refusal)]() mutable {
            s->onAdmitted(std::move(refusal));
          });
        });
  }

  void onAdmitted(std::optional<HttpResponse> refusal) {
    if (phase_ == Phase::closing) return;
    if (!refusal && !known_) {
      // From now on it counts among the connections of known clients.
      known_ = true;
      if (slot_) --core_.strangers;
    }
    const bool hasBody = request_.chunked || request_.contentLength.value_or(0) > 0;
    // An unread body would be taken for the next request; a stranger turned
    // away gives its slot back at once.
    if (refusal) return send(*refusal, keepAlive_ && !hasBody && known_);
    if (!hasBody) return handle();
    if (request_.contentLength && *request_.contentLength > core_.limits.body)
      return send(core_.tooLarge, false);
    body_.emplace(std::move(*header_));
    body_->body_limit(core_.limits.body);
    stream_.expires_after(core_.limits.idle);
    http::async_read(
        stream_, buffer_, *body_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
    if (phase_ == Phase::closing) return;
    if (ec == http::error::body_limit) return send(core_.tooLarge, false);
    if (ec) return drop();
    stream_.expires_never();
    request_.body = std::move(body_->get().body());
    body_.reset();
    handle();
  }

  void handle() {
    auto core = weakCore_.lock();
    if (!core) return drop();
    onAppThread(
        core, shared_from_this(),
        [request = std::make_shared<HttpRequest>(std::move(request_))](
            const std::shared_ptr<Core>& c, const std::shared_ptr<Session>& s) {
          std::weak_ptr<Core> weak = c;
          HttpServer::Respond respond = [weak, s](HttpResponse response) {
            auto core = weak.lock();
            if (!core || core->stopped) return;
            asio::post(core->io,
                       [s, response = std::move(response)] { s->send(response, s->keepAlive_); });
          };
          try {
            c->handle(std::move(*request), respond);
          } catch (...) {
            respond(HttpResponse{.status = 500, .body = "{\"fehler\": \"Interner Fehler\"}"});
          }
        });
  }

  void send(const HttpResponse& r, bool keepAlive) {
    if (phase_ == Phase::closing) return;
    // Its turn is over while others wait for a slot: this answer is its last.
    if (keepAlive && slot_ && core_.active >= core_.limits.connections && core_.readyWaiter() &&
        Clock::now() - slotSince_ >= core_.limits.turn)
      keepAlive = false;
    auto response = std::make_shared<http::response<http::string_body>>();
    response->version(11);
    response->result(static_cast<unsigned>(r.status));
    response->set(http::field::content_type, r.contentType);
    for (const auto& [name, value] : r.headers) response->set(name, value);
    response->body() = r.body;
    response->keep_alive(keepAlive);
    response->prepare_payload();
    stream_.expires_after(core_.limits.idle);
    http::async_write(
        stream_, *response,
        [self = shared_from_this(), response, keepAlive](beast::error_code ec, std::size_t) {
          if (self->phase_ == Phase::closing) return;
          if (ec) return self->drop();
          if (!keepAlive) return self->linger();
          self->served_ = true;
          self->readHeader();
        });
  }

  // Closing with unread bytes would reset the connection and could take the
  // answer with it: stop sending, read what still comes for a while, then
  // close. The slot is free at once.
  void linger() {
    release();
    phase_ = Phase::closing;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(5));
    drain();
  }
  void drain() {
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) {
                                beast::error_code ignored;
                                self->stream_.socket().close(ignored);
                                return;
                              }
                              self->drain();
                            });
  }

  Core& core_;
  std::weak_ptr<Core> weakCore_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> header_;
  std::optional<http::request_parser<http::string_body>> body_;
  HttpRequest request_;
  bool keepAlive_ = true;
  Phase phase_ = Phase::waiting;
  bool slot_ = false;
  bool known_ = false;   // a request of it was admitted
  bool ready_ = false;   // it sent something while it waited
  bool headComplete_ = false;  // ... and that holds its whole request head
  std::size_t peeked_ = 0;     // the bytes waiting when it was last looked at
  bool served_ = false;  // answered once: the next head may take the idle time
  Clock::time_point queuedAt_, slotSince_, headSince_;
  std::array<char, 64 * 1024> scratch_{};
};

}  // namespace

bool Core::readyWaiter() const {
  return std::any_of(waiting.begin(), waiting.end(), [](const auto& s) { return s->ready(); });
}

void Core::unqueue(const Session* s) {
  std::erase_if(waiting, [s](const std::shared_ptr<Session>& w) { return w.get() == s; });
}

bool Core::makeRoomFor(const Session& next) {
  const bool strangerFull = !next.known() && strangers >= limits.unauthenticated;
  if (active < limits.connections && !strangerFull) return true;
  if (!next.ready()) return false;
  // The one that has sent nothing for longest, among those that may go; for
  // a whole request head also a stranger whose head has taken too long.
  std::shared_ptr<Session> quietest, slowest;
  Clock::duration quiet{}, slow{};
  for (const auto& weak : sessions) {
    auto s = weak.lock();
    if (!s || !s->holdsSlot()) continue;
    if (strangerFull && s->known()) continue;
    if (const auto q = s->silence(); q && *q >= (s->known() ? limits.yield : limits.silent)) {
      if (!quietest || *q > quiet) quietest = s, quiet = *q;
    } else if (next.headComplete()) {
      if (const auto h = s->slowHead(); h && *h >= limits.fullHead && (!slowest || *h > slow))
        slowest = s, slow = *h;
    }
  }
  const std::shared_ptr<Session> victim = quietest ? quietest : slowest;
  if (!victim) return false;
  victim->drop();
  return true;
}

void Core::pump() {
  if (!acceptor.is_open()) return;
  const auto now = Clock::now();
  // Waited long enough: an answer for those that asked, the others closed.
  std::erase_if(waiting, [&](const std::shared_ptr<Session>& s) {
    if (now - s->queuedAt() < limits.queue) return false;
    s->turnAway();
    return true;
  });
  for (const auto& s : waiting) s->peekHead();
  for (;;) {
    // A whole request head first, then one that has sent something, then the oldest.
    auto next =
        std::find_if(waiting.begin(), waiting.end(), [](auto& s) { return s->headComplete(); });
    if (next == waiting.end())
      next = std::find_if(waiting.begin(), waiting.end(), [](auto& s) { return s->ready(); });
    if (next == waiting.end()) next = waiting.begin();
    if (next == waiting.end() || !makeRoomFor(**next)) break;
    auto s = *next;
    waiting.erase(next);
    s->promote();
  }
  acceptNext();
}

void Core::acceptNext() {
  if (accepting || !acceptor.is_open()) return;
  const bool full = static_cast<int>(waiting.size()) >= limits.waiting;
  // One that has sent nothing or only part of its head may make way for a
  // newcomer, which may be a client with its whole request behind them.
  const bool yielding = std::any_of(waiting.begin(), waiting.end(),
                                    [](const auto& s) { return !s->headComplete(); });
  if (full && !yielding) return;  // the system's queue holds the rest
  accepting = true;
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    accepting = false;
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    // Out of descriptors and the like: the tick tries again.
    if (ec) return;
    if (static_cast<int>(waiting.size()) >= limits.waiting) {
      // A connection that has sent nothing makes way for a new one, else the
      // oldest of those still sending their head.
      auto gives =
          std::find_if(waiting.begin(), waiting.end(), [](const auto& s) { return !s->ready(); });
      if (gives == waiting.end())
        gives = std::find_if(waiting.begin(), waiting.end(),
                             [](const auto& s) { return !s->headComplete(); });
      if (gives != waiting.end()) {
        auto s = *gives;
        waiting.erase(gives);
        s->drop();
      }
    }
    std::erase_if(sessions, [](const std::weak_ptr<Session>& s) { return s.expired(); });
    auto session = std::make_shared<Session>(*this, shared_from_this(), std::move(socket));
    sessions.push_back(session);
    waiting.push_back(session);
    // What came with the connection counts at once: the next accept must not
    // take a whole request for a silent one.
    session->peekHead();
    session->enqueue();
    pump();
  });
}

void Core::startTicking() {
  tick.expires_after(kTick);
  tick.async_wait([this](beast::error_code ec) {
    if (ec || !acceptor.is_open()) return;
    pump();
    startTicking();
  });
}

HttpServer::HttpServer(std::uint16_t port, QObject* context, Admit admit, Handle handle,
                       HttpResponse tooLarge, HttpLimits limits)
    : core_(std::make_shared<Core>()) {
  core_->context = context;
  core_->admit = std::move(admit);
  core_->handle = std::move(handle);
  core_->tooLarge = std::move(tooLarge);
  core_->limits = limits;
  // IPv4 loopback only; SO_REUSEADDR lets a restart take the port from a
  // closing socket but never shares a listening one.
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  beast::error_code ec;
  core_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) core_->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) core_->acceptor.bind(endpoint, ec);
  if (!ec) core_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::system_error(std::error_code(ec.value(), std::system_category()));
  port_ = core_->acceptor.local_endpoint().port();
  core_->acceptNext();
  core_->startTicking();
  core_->thread = std::thread([core = core_.get()] { core->io.run(); });
}

HttpServer::~HttpServer() {
  core_->stopped = true;
  core_->io.stop();
  core_->thread.join();
  // The thread is gone: its objects can be touched from here.
  beast::error_code ignored;
  core_->acceptor.close(ignored);
  core_->tick.cancel();
  for (const auto& weak : core_->sessions)
    if (auto s = weak.lock()) s->drop();
  core_->waiting.clear();
}

}  // namespace korvane::api
