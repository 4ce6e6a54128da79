#include "api/src/http_server.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <system_error>
#include <thread>

namespace korvane::api {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return &value;
  return nullptr;
}

namespace {
class Session;
}

// What the I/O thread, the sessions and the jobs queued on the application
// thread share. `stopped` is read and written on the application thread only.
struct HttpServer::Core {
  // Sessions count themselves down on whichever thread drops them last.
  std::atomic<int> open = 0;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  QPointer<QObject> context;
  Admit admit;
  Handle handle;
  HttpResponse tooLarge;
  HttpLimits limits;
  bool stopped = false;
  // I/O thread only (or after it ended).
  std::vector<std::weak_ptr<Session>> sessions;
  std::thread thread;
};

namespace {

using Core = HttpServer::Core;

// Runs `work` on the application thread unless the server stopped by then.
// The session goes before the core, whose I/O context it needs.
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
  Session(Core& core, std::shared_ptr<Core> shared, tcp::socket socket)
      : core_(core), weakCore_(shared), stream_(std::move(socket)) {}
  ~Session() { --core_.open; }

  void start() { readHeader(); }
  void drop() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

 private:
  void readHeader() {
    header_.emplace();
    header_->header_limit(core_.limits.header);
    // The declared length is judged after the token, not by the parser.
    header_->body_limit(boost::none);
    body_.reset();
    stream_.expires_after(core_.limits.idle);
    http::async_read_header(
        stream_, buffer_, *header_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (ec == http::error::header_limit) return send(core_.tooLarge, false);
    if (ec) return drop();
    stream_.expires_never();
    const auto& h = header_->get();
    request_ = HttpRequest{};
    request_.method = std::string(h.method_string());
    request_.target = std::string(h.target());
    for (const auto& field : h) {
      std::string name(field.name_string());
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      request_.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    if (header_->content_length()) request_.contentLength = *header_->content_length();
    request_.chunked = header_->chunked();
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
    const bool hasBody = request_.chunked || request_.contentLength.value_or(0) > 0;
    // An unread body would be taken for the next request.
    if (refusal) return send(*refusal, keepAlive_ && !hasBody);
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
          if (ec) return self->drop();
          if (!keepAlive) return self->linger();
          self->readHeader();
        });
  }

  // Closing with unread bytes would reset the connection and could take the
  // answer with it: stop sending, read what still comes for a while, then close.
  void linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(5));
    drain();
  }
  void drain() {
    stream_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->drop();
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
  std::array<char, 64 * 1024> scratch_{};
};

void accept(const std::shared_ptr<Core>& core) {
  core->acceptor.async_accept([weak = std::weak_ptr<Core>(core)](beast::error_code ec,
                                                                 tcp::socket socket) {
    auto core = weak.lock();
    if (!core || !core->acceptor.is_open()) return;
    if (!ec) {
      if (core->open >= core->limits.connections) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        ++core->open;
        auto session = std::make_shared<Session>(*core, core, std::move(socket));
        std::erase_if(core->sessions, [](const std::weak_ptr<Session>& s) { return s.expired(); });
        core->sessions.push_back(session);
        session->start();
      }
    }
    accept(core);
  });
}

}  // namespace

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
  accept(core_);
  core_->thread = std::thread([core = core_.get()] { core->io.run(); });
}

HttpServer::~HttpServer() {
  core_->stopped = true;
  core_->io.stop();
  core_->thread.join();
  // The thread is gone: its objects can be touched from here.
  beast::error_code ignored;
  core_->acceptor.close(ignored);
  for (const auto& weak : core_->sessions)
    if (auto s = weak.lock()) s->drop();
}

}  // namespace korvane::api
