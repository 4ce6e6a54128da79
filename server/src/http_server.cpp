#include "server/src/http_server.h"

#include <malloc.h>
#include <sys/resource.h>

#include <array>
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
#include <optional>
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

// Between requests, and for the body of a request with a valid token.
constexpr auto kIdle = std::chrono::seconds(120);
// How long a body may wait for its place in the memory budget: less than the
// 20 s a device waits for a small request's answer.
constexpr auto kBudgetWait = std::chrono::seconds(10);
// What may wait for the budget at once, in budgets: a few large pushes in a
// row, not a queue no client waits out.
constexpr std::size_t kWaitingBudgets = 3;
// How long the bytes of a body left unread are taken in and dropped after
// the answer, so that the client reads the answer before the line closes.
constexpr auto kLinger = std::chrono::seconds(5);

std::string errorBody(const std::string& message) { return Json{{"error", message}}.dump(); }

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

// The memory of the bodies in flight, on the line's thread but for a claim.
// A body that does not fit waits, in the order of arrival, until the bodies
// before it are done, for kBudgetWait at most and while no more than
// kWaitingBudgets budgets' worth waits.
class Budget {
 public:
  explicit Budget(std::size_t total) : total_(std::max<std::size_t>(total, 1)) {}
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;

  // A body larger than the whole budget takes all of it: it waits until it
  // is alone.
  std::size_t costOf(std::size_t bodyBytes) const {
    return bodyBytes > total_ / kMemoryPerBodyByte ? total_ : bodyBytes * kMemoryPerBodyByte;
  }
  // True once `cost` is held; false when it did not come in time.
  asio::awaitable<bool> reserve(std::size_t cost) {
    if (take(cost, false)) co_return true;
    if (queued_ + cost > kWaitingBudgets * total_) co_return false;
    asio::steady_timer timer(co_await asio::this_coro::executor, kBudgetWait);
    Place place(*this, cost, timer);
    co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (place.granted) co_return true;
    place.leave();
    grant();  // one behind that waited for this one's place may fit now
    co_return false;
  }
  void release(std::size_t cost) {
    {
      std::lock_guard lock(mutex_);
      used_ -= cost;
    }
    grant();
  }
  // More for a request at work that holds `holding`, from its worker: at
  // once, ahead of the bodies that wait, or none. It never waits: the
  // request may hold what those it would wait for need. Beyond the rest of
  // the budget it takes that rest: it is taken only when the request is
  // alone.
  std::optional<std::size_t> claim(std::size_t cost, std::size_t holding) {
    cost = std::min(cost, total_ - std::min(holding, total_));
    if (!take(cost, true)) return std::nullopt;
    return cost;
  }
  // The line has stopped: the connections' frames go without granting.
  void close() { closed_ = true; }

 private:
  struct Place {
    Budget& budget;
    std::size_t cost;
    asio::steady_timer& timer;
    bool granted = false;
    bool queued = true;
    std::list<Place*>::iterator at;
    Place(Budget& b, std::size_t c, asio::steady_timer& t) : budget(b), cost(c), timer(t) {
      at = budget.waiting_.insert(budget.waiting_.end(), this);
      budget.queued_ += cost;
    }
    ~Place() { leave(); }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    void leave() {
      if (!queued) return;
      queued = false;
      budget.waiting_.erase(at);
      budget.queued_ -= cost;
    }
  };
  bool take(std::size_t cost, bool ahead) {
    std::lock_guard lock(mutex_);
    if ((!ahead && !waiting_.empty()) || used_ + cost > total_) return false;
    used_ += cost;
    return true;
  }
  void grant() {
    if (closed_) return;
    std::lock_guard lock(mutex_);
    while (!waiting_.empty() && used_ + waiting_.front()->cost <= total_) {
      Place* next = waiting_.front();
      next->leave();
      next->granted = true;
      used_ += next->cost;
      next->timer.cancel();
    }
  }

  std::size_t total_;
  std::mutex mutex_;  // over `used_`, which a claim takes from a worker
  std::size_t used_ = 0;
  std::size_t queued_ = 0;
  std::list<Place*> waiting_{};
  bool closed_ = false;
};

// The cost a request holds of the budget, given back when it is done.
class Held {
 public:
  explicit Held(Budget& budget) : budget_(budget) {}
  ~Held() { release(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  void hold(std::size_t cost) { cost_ = cost; }
  // From the request's worker, while the line waits for it.
  bool claim(std::size_t cost) {
    const std::optional<std::size_t> more = budget_.claim(cost, cost_);
    if (more) cost_ += *more;
    return more.has_value();
  }
  void release() {
    if (cost_) budget_.release(std::exchange(cost_, 0));
  }

 private:
  Budget& budget_;
  std::size_t cost_ = 0;
};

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
  // Without a valid token, longest first: in the TLS handshake, waiting for
  // a request's header, or bringing the body of a request without a token.
  std::list<Connection*> unvouched{};
  Budget budget;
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
    // From now on among the first to go when the line is full; a
    // connection already there keeps its place.
    void waiting() {
      if (!listed_) at_ = line_.unvouched.insert(line_.unvouched.end(), this);
      listed_ = true;
    }
    void busy() {
      if (listed_) line_.unvouched.erase(at_);
      listed_ = false;
    }
    bool dropped() const { return dropped_; }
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
    bool listed_ = false;
    bool dropped_ = false;
  };

  Impl(Service& s, ListenOptions o)
      : service(s), options(std::move(o)), budget(options.memoryBudget) {}

  bool dropLongestUnvouched() {
    if (unvouched.empty()) return false;
    unvouched.front()->drop();
    return true;
  }

  asio::awaitable<void> accept() {
    asio::steady_timer pause(io);
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec == asio::error::operation_aborted) co_return;
      if (ec) {
        // Out of descriptors in spite of the bound (the database took
        // more): one connection without a token goes, or the line waits a
        // moment instead of trying again at once.
        if (!dropLongestUnvouched()) {
          pause.expires_after(std::chrono::milliseconds(50));
          co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
        }
        continue;
      }
      boost::system::error_code ignored;
      // Every place holds a signed-in request at work: the newcomer is
      // turned away rather than one of them cut off.
      if (open >= maxOpen && !dropLongestUnvouched()) {
        socket.close(ignored);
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
    connection.waiting();
    stream.expires_after(options.prompt);
    co_await serve(stream, connection);
  }

  asio::awaitable<void> serveTls(tcp::socket socket) {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *tls);
    Connection connection(*this, beast::get_lowest_layer(stream));
    connection.waiting();
    // The handshake and the first header together.
    beast::get_lowest_layer(stream).expires_after(options.prompt);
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

  // After an answer given before the body it announced was read: the client
  // may still be sending it, and closing now would reset the line before
  // the answer is read. Its bytes are taken in and dropped for a moment.
  asio::awaitable<void> linger(beast::tcp_stream& lowest, Connection& connection) {
    boost::system::error_code ignored;
    lowest.socket().shutdown(tcp::socket::shutdown_send, ignored);
    connection.waiting();
    lowest.expires_after(kLinger);
    std::array<char, 16384> sink;
    for (;;) {
      auto [ec, n] =
          co_await lowest.async_read_some(asio::buffer(sink), asio::as_tuple(asio::use_awaitable));
      (void)n;
      if (ec) break;
    }
  }

  // The first header's deadline is the caller's: it counts from the
  // connection's start, the TLS handshake included.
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
      if (!first) lowest.expires_after(kIdle);
      // Without a valid token until its header shows one.
      connection.waiting();
      auto [read, n] = co_await http::async_read_header(stream, buffer, head,
                                                        asio::as_tuple(asio::use_awaitable));
      (void)n;
      http::response<http::string_body> res;
      res.version(11);
      bool keep = false;
      // Answered before the body the header announced was read.
      bool unread = false;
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
        // Checking a token takes the database: meanwhile the connection
        // still counts as one without.
        Service::Admission admission =
            co_await asio::co_spawn(*workers, admit(request), asio::use_awaitable);
        if (connection.dropped()) break;
        if (admission.user) connection.busy();
        unread = !head.is_done();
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
        // In chunks, without a length: as much as the limit allows.
        const std::size_t announced = head.content_length().value_or(unread ? limit : 0);
        const bool over = head.content_length() && *head.content_length() > limit;
        // A stranger's few kilobytes need no place in the budget.
        const std::size_t cost = announced > strangerLimit ? budget.costOf(announced) : 0;
        Held held(budget);
        bool placed = true;
        if (!admission.refusal && !over && cost) placed = co_await budget.reserve(cost);
        if (admission.refusal) {
          res.result(static_cast<http::status>(admission.refusal->status));
          res.body() = std::move(admission.refusal->body);
        } else if (over) {
          tooLarge();
        } else if (!placed) {
          refuse(http::status::service_unavailable, kBusyMessage);
          res.set(http::field::retry_after, std::to_string(kRetryAfterSeconds));
        } else {
          held.hold(cost);
          http::request_parser<http::string_body> parser(std::move(head));
          parser.body_limit(limit);
          // A stranger's few kilobytes come as promptly as the header did.
          lowest.expires_after(admission.user ? std::chrono::milliseconds(kIdle) : options.prompt);
          auto [body, m] = co_await http::async_read(stream, buffer, parser,
                                                     asio::as_tuple(asio::use_awaitable));
          (void)m;
          connection.busy();
          unread = !parser.is_done();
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
            // A stranger's few kilobytes need no place in the budget.
            request.claim = [&held, small = strangerLimit](std::size_t bytes) {
              return bytes <= small || held.claim(bytes);
            };
            // On a worker: the database work blocks it, the line serves meanwhile.
            Response answer =
                co_await asio::co_spawn(*workers, handle(std::move(request)), asio::use_awaitable);
            held.release();
            res.result(static_cast<http::status>(answer.status));
            res.body() = std::move(answer.body);
            if (answer.retryAfter)
              res.set(http::field::retry_after, std::to_string(answer.retryAfter));
            keep = req.keep_alive();
          }
        }
      }
      connection.busy();
      res.set(http::field::content_type, "application/json; charset=utf-8");
      res.set(http::field::cache_control, "no-store");
      res.keep_alive(keep);
      res.prepare_payload();
      lowest.expires_after(kIdle);
      auto [wrote, m] =
          co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
      (void)m;
      if (!wrote && !keep && unread) co_await linger(lowest, connection);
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
    throw std::runtime_error(
        "Zertifikat und Schlüssel gehören zusammen: beide angeben oder keins.");
  if (!o.certFile.empty()) {
    impl_->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    impl_->tls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                            asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                            asio::ssl::context::no_tlsv1_1);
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
  // Blocks of a megabyte and more come from the system and go back to it
  // when freed. Otherwise the threshold grows with the blocks freed, and the
  // reader's buffers for a long text stay in the heap of the worker that
  // freed them, one such heap per worker: four large pushes one after the
  // other left the server half as big again as one.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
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
  impl_->budget.close();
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
