#include "server/src/http_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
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

constexpr auto kIdle = std::chrono::seconds(120);

std::string errorBody(const std::string& message) {
  return Json{{"error", message}}.dump();
}

}  // namespace

struct HttpServer::Impl {
  Service& service;
  ListenOptions options;
  std::unique_ptr<asio::ssl::context> tls;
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

  Impl(Service& s, ListenOptions o) : service(s), options(std::move(o)) {}

  asio::awaitable<void> accept() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec == asio::error::operation_aborted) co_return;
      if (ec) continue;  // out of descriptors and the like: the next one may do
      // Answers go out at once, not after the client's delayed acknowledgement.
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      if (tls)
        asio::co_spawn(io, serveTls(std::move(socket)), asio::detached);
      else
        asio::co_spawn(io, serve(beast::tcp_stream(std::move(socket))), asio::detached);
    }
  }

  asio::awaitable<void> serveTls(tcp::socket socket) {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *tls);
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(30));
    auto [shake] = co_await stream.async_handshake(asio::ssl::stream_base::server,
                                                   asio::as_tuple(asio::use_awaitable));
    if (shake) co_return;
    co_await serve(std::move(stream));
  }

  asio::awaitable<Response> handle(Request request) { co_return service.handle(request); }

  std::string peerOf(const tcp::socket& socket, const http::request<http::string_body>& req) {
    boost::system::error_code ec;
    std::string peer = socket.remote_endpoint(ec).address().to_string();
    if (options.trustProxy) {
      auto it = req.find("X-Forwarded-For");
      if (it != req.end()) {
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
  asio::awaitable<void> serve(Stream stream) {
    beast::flat_buffer buffer;
    auto& socket = beast::get_lowest_layer(stream).socket();
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(16 * 1024);
      parser.body_limit(options.bodyLimit);
      beast::get_lowest_layer(stream).expires_after(kIdle);
      auto [read, n] =
          co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
      (void)n;
      http::response<http::string_body> res;
      res.version(11);
      bool keep = false;
      if (read == http::error::body_limit) {
        res.result(http::status::payload_too_large);
        res.body() = errorBody("Anfrage zu groß (höchstens " +
                               std::to_string(options.bodyLimit >> 20) + " MB).");
      } else if (read == http::error::header_limit) {
        res.result(http::status::request_header_fields_too_large);
        res.body() = errorBody("Kopfzeilen der Anfrage zu groß.");
      } else if (read == http::error::end_of_stream || read == asio::error::eof ||
                 read == beast::error::timeout || read == asio::error::connection_reset ||
                 read == asio::error::operation_aborted) {
        co_return;
      } else if (read) {
        res.result(http::status::bad_request);
        res.body() = errorBody("Ungültige HTTP-Anfrage.");
      } else {
        auto& req = parser.get();
        Request request;
        request.method = std::string(req.method_string());
        request.target = std::string(req.target());
        if (auto it = req.find(http::field::authorization); it != req.end())
          request.authorization = std::string(it->value());
        request.body = std::move(req.body());  // up to a push's megabytes, not copied
        request.peer = peerOf(socket, req);
        // On a worker: the database work blocks it, the line serves meanwhile.
        Response answer =
            co_await asio::co_spawn(*workers, handle(std::move(request)), asio::use_awaitable);
        res.result(static_cast<http::status>(answer.status));
        res.body() = std::move(answer.body);
        keep = req.keep_alive();
      }
      res.set(http::field::content_type, "application/json; charset=utf-8");
      res.set(http::field::cache_control, "no-store");
      res.keep_alive(keep);
      res.prepare_payload();
      beast::get_lowest_layer(stream).expires_after(kIdle);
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
