#include "server/src/http_server.h"

#include <malloc.h>
#include <sys/resource.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

// g++ 12 takes the coroutine frames' sized delete of Asio for a mismatch.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace korvane::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Between requests, and for a request's body.
constexpr auto kIdle = std::chrono::seconds(120);
// A new connection's TLS handshake and first header: a client that is still
// sending them by then is slow on purpose or gone.
constexpr auto kFirstHeader = std::chrono::seconds(20);

std::string errorBody(const std::string& message) {
  return Json{{"error", message}}.dump();
}

std::string sizeText(std::size_t n) {
  return n >= (1u << 20) ? std::to_string(n >> 20) + " MB" : std::to_string(n >> 10) + " KB";
}

// Descriptors beside the connections: the listener, the database's files or
// sockets, the certificate and key read again, a backup's file.
std::size_t connectionBound(std::size_t configured) {
  if (configured) return configured;
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 1u << 16;
  const auto n = static_cast<std::size_t>(r.rlim_cur);
  const std::size_t reserve = std::max<std::size_t>(32, n / 8);
  return n > reserve + 8 ? n - reserve : 8;
}

bool gone(const boost::system::error_code& ec) {
  return ec == http::error::end_of_stream || ec == asio::error::eof ||
         ec == beast::error::timeout || ec == asio::error::connection_reset ||
         ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor;
}

}  // namespace

struct HttpServer::Impl {
  Service& service;
  ListenOptions options;
  std::unique_ptr<asio::ssl::context> tls;
  // The open connections, kept on the line's thread only; before the line,
  // which ends the connections still open when it goes.
  class Connection;
  std::size_t maxOpen = 0;
  std::size_t open = 0;
  std::list<Connection*> idle{};  // waiting for a request's header, longest first
  // The line runs on one thread and the database work on the workers: a
  // request's TLS records, handed from thread to thread, waited on each
  // wake-up more than they took to decrypt.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::thread line;
  std::unique_ptr<asio::thread_pool> workers;
  std::mutex mutex;
  std::condition_variable stopped;
  bool done = false;

  class Connection {
   public:
    Connection(Impl& line, beast::tcp_stream& stream) : line_(line), stream_(stream) {
      ++line_.open;
    }
    ~Connection() {
      busy();
      if (!dropped_) --line_.open;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    void waiting() {
      if (!idle_) at_ = line_.idle.insert(line_.idle.end(), this);
      idle_ = true;
    }
    void busy() {
      if (idle_) line_.idle.erase(at_);
      idle_ = false;
    }
    // Its descriptor is free at once; its reading ends as aborted.
    void drop() {
      busy();
      dropped_ = true;
      --line_.open;
      stream_.close();
    }

   private:
    Impl& line_;
    beast::tcp_stream& stream_;
    std::list<Connection*>::iterator at_{};
    bool idle_ = false;
    bool dropped_ = false;
  };

  Impl(Service& s, ListenOptions o) : service(s), options(std::move(o)) {}

  bool dropLongestIdle() {
    if (idle.empty()) return false;
    idle.front()->drop();
    return true;
  }

  asio::awaitable<void> accept() {
    asio::steady_timer pause(io);
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec == asio::error::operation_aborted) co_return;
      if (ec) {
        // Out of descriptors in spite of the bound (the database took
        // more): one idle connection goes, or the line waits a moment
        // instead of trying again at once.
        if (!dropLongestIdle()) {
          pause.expires_after(std::chrono::milliseconds(50));
          co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
        }
        continue;
      }
      boost::system::error_code ignored;
      if (open >= maxOpen && !dropLongestIdle()) {
        socket.close(ignored);  // every place holds a request at work
        continue;
      }
      // Answers go out at once, not after the client's delayed acknowledgement.
      socket.set_option(tcp::no_delay(true), ignored);
      if (tls)
        asio::co_spawn(io, serveTls(std::move(socket)), asio::detached);
      else
        asio::co_spawn(io, servePlain(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> servePlain(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    Connection connection(*this, stream);
    co_await serve(stream, connection);
  }

  asio::awaitable<void> serveTls(tcp::socket socket) {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *tls);
    Connection connection(*this, beast::get_lowest_layer(stream));
    connection.waiting();
    beast::get_lowest_layer(stream).expires_after(kFirstHeader);
    auto [shake] = co_await stream.async_handshake(asio::ssl::stream_base::server,
                                                   asio::as_tuple(asio::use_awaitable));
    if (shake) co_return;
    co_await serve(stream, connection);
  }

  asio::awaitable<Response> handle(Request request) {
    Response answer = service.handle(request);
    // A push of megabytes leaves its pieces in the worker's heap: given back,
    // so that the server's resident memory falls to what it holds again.
    if (request.body.size() >= (1u << 20)) {
      request = Request{};
      ::malloc_trim(0);
    }
    co_return answer;
  }
  asio::awaitable<Service::Admission> admit(Request head) { co_return service.admit(head); }

  std::string peerOf(const tcp::socket& socket, const http::fields& fields) {
    boost::system::error_code ec;
    std::string peer = socket.remote_endpoint(ec).address().to_string();
    if (options.trustProxy) {
      auto it = fields.find("X-Forwarded-For");
      if (it != fields.end()) {
        std::string list(it->value());
        const auto comma = list.rfind(',');
        std::string last = comma == std::string::npos ? list : list.substr(comma + 1);
        const auto first = last.find_first_not_of(' ');
        if (first != std::string::npos) peer = last.substr(first);
      }
    }
    return peer;
  }

  template <class Stream>
  asio::awaitable<void> serve(Stream& stream, Connection& connection) {
    beast::flat_buffer buffer;
    auto& lowest = beast::get_lowest_layer(stream);
    auto& socket = lowest.socket();
    const std::size_t requestLimit = std::min(options.requestLimit, options.bodyLimit);
    const std::size_t strangerLimit = std::min(options.strangerLimit, requestLimit);
    for (bool first = true;; first = false) {
      // The header alone first: who sends it decides how much body is read.
      http::request_parser<http::empty_body> head;
      head.header_limit(16 * 1024);
      head.body_limit(boost::none);
      lowest.expires_after(first ? kFirstHeader : kIdle);
      connection.waiting();
      auto [read, n] = co_await http::async_read_header(stream, buffer, head,
                                                        asio::as_tuple(asio::use_awaitable));
      (void)n;
      connection.busy();
      http::response<http::string_body> res;
      res.version(11);
      bool keep = false;
      auto refuse = [&](http::status status, const std::string& message) {
        res.result(status);
        res.body() = errorBody(message);
      };
      if (read == http::error::header_limit) {
        refuse(http::status::request_header_fields_too_large, "Kopfzeilen der Anfrage zu groß.");
      } else if (gone(read)) {
        break;
      } else if (read) {
        refuse(http::status::bad_request, "Ungültige HTTP-Anfrage.");
      } else {
        Request request;
        request.method = std::string(head.get().method_string());
        request.target = std::string(head.get().target());
        if (auto it = head.get().find(http::field::authorization); it != head.get().end())
          request.authorization = std::string(it->value());
        request.peer = peerOf(socket, head.get());
        const std::string path = request.target.substr(0, request.target.find('?'));
        const bool login = path == "/api/v1/login";
        const bool push = path == "/api/v1/changes" && request.method != "GET";
        Service::Admission admission =
            co_await asio::co_spawn(*workers, admit(request), asio::use_awaitable);
        const std::size_t limit = !admission.user ? strangerLimit
                                  : push          ? options.bodyLimit
                                                  : requestLimit;
        auto tooLarge = [&] {
          if (!admission.user && !login)
            refuse(http::status::unauthorized, "Nicht angemeldet oder Anmeldung abgelaufen.");
          else
            refuse(http::status::payload_too_large,
                   "Anfrage zu groß (höchstens " + sizeText(limit) + ").");
        };
        if (admission.refusal) {
          res.result(static_cast<http::status>(admission.refusal->status));
          res.body() = std::move(admission.refusal->body);
        } else if (head.content_length() && *head.content_length() > limit) {
          tooLarge();
        } else {
          http::request_parser<http::string_body> parser(std::move(head));
          parser.body_limit(limit);
          lowest.expires_after(kIdle);
          auto [body, m] = co_await http::async_read(stream, buffer, parser,
                                                     asio::as_tuple(asio::use_awaitable));
          (void)m;
          if (body == http::error::body_limit) {
            tooLarge();
          } else if (gone(body)) {
            break;
          } else if (body) {
            refuse(http::status::bad_request, "Ungültige HTTP-Anfrage.");
          } else {
            auto& req = parser.get();
            request.body = std::move(req.body());  // up to a push's megabytes, not copied
            request.user = std::move(admission.user);
            // On a worker: the database work blocks it, the line serves meanwhile.
            Response answer =
                co_await asio::co_spawn(*workers, handle(std::move(request)), asio::use_awaitable);
            res.result(static_cast<http::status>(answer.status));
            res.body() = std::move(answer.body);
            keep = req.keep_alive();
          }
        }
      }
      res.set(http::field::content_type, "application/json; charset=utf-8");
      res.set(http::field::cache_control, "no-store");
      res.keep_alive(keep);
      res.prepare_payload();
      lowest.expires_after(kIdle);
      auto [wrote, m] = co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
      (void)m;
      if (wrote || !keep) break;
    }
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
  }
};

HttpServer::HttpServer(Service& service, ListenOptions options)
    : impl_(std::make_unique<Impl>(service, std::move(options))) {
  const ListenOptions& o = impl_->options;
  if (o.certFile.empty() != o.keyFile.empty())
    throw std::runtime_error("Zertifikat und Schlüssel gehören zusammen: beide angeben oder keins.");
  if (!o.certFile.empty()) {
    impl_->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    impl_->tls->set_options(asio::ssl::context::default_workarounds |
                            asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                            asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    boost::system::error_code ec;
    impl_->tls->use_certificate_chain_file(o.certFile, ec);
    if (ec) throw std::runtime_error("Zertifikat " + o.certFile + " unlesbar: " + ec.message());
    impl_->tls->use_private_key_file(o.keyFile, asio::ssl::context::pem, ec);
    if (ec) throw std::runtime_error("Schlüssel " + o.keyFile + " unlesbar: " + ec.message());
  }
  const tcp::endpoint at(asio::ip::make_address(o.address), o.port);
  impl_->acceptor.open(at.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(at);
  impl_->acceptor.listen();
}

HttpServer::~HttpServer() { stop(); }

std::uint16_t HttpServer::port() const { return impl_->acceptor.local_endpoint().port(); }

void HttpServer::start() {
  impl_->maxOpen = connectionBound(impl_->options.maxConnections);
  impl_->workers = std::make_unique<asio::thread_pool>(std::max(1, impl_->options.threads));
  asio::co_spawn(impl_->io, impl_->accept(), asio::detached);
  impl_->line = std::thread([io = &impl_->io] { io->run(); });
}

void HttpServer::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->done) return;
    impl_->done = true;
  }
  impl_->io.stop();
  if (impl_->line.joinable()) impl_->line.join();
  if (impl_->workers) {
    impl_->workers->stop();
    impl_->workers->join();
  }
  impl_->stopped.notify_all();
}

void HttpServer::wait() {
  std::unique_lock lock(impl_->mutex);
  impl_->stopped.wait(lock, [&] { return impl_->done; });
}

}  // namespace korvane::server
