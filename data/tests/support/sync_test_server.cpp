/*
 * Runs an HTTPS server on one background thread and makes the self-signed certificates it can
 * serve. The constructor binds the port, queues the accept coroutine and starts the thread; each
 * connection then gets its own serve coroutine, which reads requests in a loop. Every request goes
 * through replyTo, which takes any planned trouble and lets the shared rules compute an answer,
 * and serve then sends that answer whole, spoils it or withholds it. The test's thread and the
 * server's thread share the rules, the planned troubles and the connection count, all guarded by
 * the owner's mutex.
 */
#include "data/tests/support/sync_test_server.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <chrono>
#include <stdexcept>
#include <thread>

// g++ 12 takes the coroutine frames' sized delete of Asio for a mismatch.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace korvane::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

template <class T, void (*Free)(T*)>
struct Freed {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freed<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Freed<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Freed<BIO, BIO_free_all>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freed<X509_EXTENSION, X509_EXTENSION_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("Testzertifikat: ") + what);
}

// The certificate stands as both issuer and subject in the context because it signs itself.
// X509_add_ext stores a copy, so ext still frees its own object.
void addExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  Extension ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  check(ext && X509_add_ext(cert, ext.get(), -1) == 1, "Erweiterung");
}

std::string pemOf(const std::function<int(BIO*)>& write) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(bio && write(bio.get()) == 1, "PEM");
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, which has no terminating zero. The text must be
  // copied by length before bio is freed on return.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

bool isAddress(const std::string& host) {
  return std::all_of(host.begin(), host.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
  });
}

}  // namespace

TestCertificate makeTestCertificate(const CertificateSpec& spec) {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "Schlüssel");
  Cert cert(X509_new());
  check(cert != nullptr, "X509");
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  std::uint64_t serial = 0;
  check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1, "Zufall");
  // The shift clears the top bit, so the serial number fits eight bytes in DER without a leading
  // zero byte.
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1);
  constexpr long day = 24 * 60 * 60;
  // Both limits are offsets from now: -1 starts the validity 86400 seconds ago, and a validToDays
  // of -1 yields a certificate that expired yesterday.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), spec.validFromDays * day);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), spec.validToDays * day);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(spec.host.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key.get());
  // Its own authority: the test trusts exactly this certificate.
  addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  addExtension(cert.get(), NID_subject_alt_name,
               (isAddress(spec.host) ? "IP:" : "DNS:") + spec.host);
  // Signing comes last because the signature covers all fields and extensions set above. X509_sign
  // returns the signature's length, hence the test for more than 0.
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "Signatur");
  return TestCertificate{
      pemOf([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); }), pemOf([&](BIO* b) {
        return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
      })};
}

struct SyncTestServer::Impl {
  // Declared before the context so that streams left in unfinished sessions
  // are gone before it.
  asio::ssl::context tls{asio::ssl::context::tls_server};
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;

  SyncTestServer* owner = nullptr;

  // Errors come back as values through as_tuple, so a failed accept ends the loop instead of
  // throwing. Sessions are spawned, not awaited, so a silent one does not hold up new connections.
  asio::awaitable<void> accept() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }

  // What one request gets: an answer, or trouble.
  struct Reply {
    std::optional<Trouble> trouble;
    std::optional<HttpAnswer> answer;  // none: the line breaks unanswered
    std::chrono::milliseconds delay{0};
  };

  // Holds the owner's mutex from the lock to the return, while the rules answer. It is a plain
  // function, not a coroutine, so the lock is never kept across a suspension.
  Reply replyTo(const http::request<http::string_body>& req) {
    HttpRequest request;
    request.method = std::string(req.method_string());
    request.url = owner->url() + std::string(req.target());
    for (const auto& field : req) {
      std::string name(field.name_string());
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      request.headers.emplace_back(std::move(name), std::string(field.value()));
    }
    request.body = req.body();
    const std::string line = request.method + " " + std::string(req.target());
    auto lock = owner->lock();
    Reply reply;
    reply.delay = owner->rules_.delay;
    auto& planned = owner->planned_;
    // Only the front of the queue is compared, so a planned trouble waits for its request and
    // holds back those behind it. The match is by prefix: "GET /api/v1/changes" also fits that
    // path with a query, and an empty text fits any request.
    if (!planned.empty() && line.starts_with(planned.front().request)) {
      reply.trouble = planned.front().trouble;
      planned.pop_front();
    }
    // The rules run even when trouble is planned, so a push whose answer breaks off has still
    // reached them. An exception from them leaves no answer, which serve turns into a closed
    // connection.
    try {
      reply.answer = owner->rules_.answer(request);
    } catch (const std::exception&) {
      reply.answer.reset();
    }
    return reply;
  }

  // Written by hand so that the promised length may differ from what is really sent.
  static std::string head(int status, const std::string& contentType, std::size_t length) {
    return "HTTP/1.1 " + std::to_string(status) + " Antwort\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  }

  asio::awaitable<void> serve(tcp::socket socket) {
    {
      // Counted before the handshake, so a client that refuses the certificate counts too. The
      // block releases the lock before the first co_await.
      auto lock = owner->lock();
      ++owner->connections_;
    }
    // As servers do: the last piece of a long answer goes out at once
    // instead of waiting for the client's delayed acknowledgement.
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
    auto [shake] = co_await stream.async_handshake(asio::ssl::stream_base::server,
                                                   asio::as_tuple(asio::use_awaitable));
    if (shake) co_return;
    // Lives outside the loop because a read may already take in bytes of the next request; the
    // parser, good for one message, is new each time.
    beast::flat_buffer buffer;
    for (;;) {
      // Pushes come in batches of up to 8 MB; Beast's own limit is 1 MB.
      http::request_parser<http::string_body> parser;
      parser.body_limit(kMaxAnswerBytes);
      auto [read, n] =
          co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
      (void)n;
      if (read) co_return;
      const http::request<http::string_body>& req = parser.get();
      Reply reply = replyTo(req);
      if (reply.delay.count() > 0) {
        asio::steady_timer wait(io, reply.delay);
        co_await wait.async_wait(asio::as_tuple(asio::use_awaitable));
      }
      if (reply.trouble == Trouble::silence) {
        // The waiting frame keeps the stream open while the thread serves others. Stopping the
        // io_context ends the wait early.
        asio::steady_timer wait(io, std::chrono::hours(1));
        co_await wait.async_wait(asio::as_tuple(asio::use_awaitable));
        co_return;
      }
      if (!reply.answer) co_return;  // closed without a word
      const HttpAnswer& a = *reply.answer;
      // Garbage pages of HTML come as the proxies in front of servers send them.
      const std::string type =
          a.body.starts_with('<') ? "text/html; charset=utf-8" : "application/json; charset=utf-8";
      if (reply.trouble == Trouble::brokenAnswer) {
        // The header names the full length but half the body follows: of 101 bytes, 50 are sent,
        // so the client can tell that the answer is incomplete.
        const std::string part =
            head(a.status, type, a.body.size()) + a.body.substr(0, a.body.size() / 2);
        co_await asio::async_write(stream, asio::buffer(part), asio::as_tuple(asio::use_awaitable));
        beast::get_lowest_layer(stream).socket().close();
        co_return;
      }
      if (reply.trouble == Trouble::oversized) {
        // One MiB beyond the cap, sent as the same block over and over so that the whole answer is
        // never held in memory.
        const std::size_t total = kMaxAnswerBytes + (1u << 20);
        const std::string start = head(200, type, total);
        co_await asio::async_write(stream, asio::buffer(start),
                                   asio::as_tuple(asio::use_awaitable));
        const std::string block(1u << 20, ' ');
        for (std::size_t sent = 0; sent < total; sent += block.size()) {
          auto [ec, w] = co_await asio::async_write(stream, asio::buffer(block),
                                                    asio::as_tuple(asio::use_awaitable));
          (void)w;
          if (ec) co_return;  // the client gave up, as it should
        }
        co_return;
      }
      http::response<http::string_body> res{static_cast<http::status>(a.status), req.version()};
      res.set(http::field::content_type, type);
      res.body() = a.body;
      res.keep_alive(req.keep_alive());
      // Derives Content-Length from the body, so it must come after the body is set.
      res.prepare_payload();
      auto [wrote, m] =
          co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
      (void)m;
      if (wrote || !res.keep_alive()) co_return;
    }
  }
};

SyncTestServer::SyncTestServer(const TestCertificate& certificate)
    : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  impl_->tls.use_certificate_chain(asio::buffer(certificate.certPem));
  impl_->tls.use_private_key(asio::buffer(certificate.keyPem), asio::ssl::context::pem);
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(at.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(at);
  impl_->acceptor.listen();
  // Port 0 lets the system choose, so the real number is known only after bind; url() depends on
  // it.
  port_ = impl_->acceptor.local_endpoint().port();
  // Queued before the thread starts, since run() returns at once when the context has no work. The
  // socket already listens, so clients may connect as soon as the constructor returns.
  asio::co_spawn(impl_->io, impl_->accept(), asio::detached);
  impl_->thread = std::thread([io = &impl_->io] { io->run(); });
}

// The thread must be joined before impl_ goes: destroying a joinable std::thread terminates the
// process, and its coroutines use the owner's members.
SyncTestServer::~SyncTestServer() {
  impl_->io.stop();
  impl_->thread.join();
}

void SyncTestServer::trouble(Trouble t, std::string request) {
  auto l = lock();
  planned_.push_back({t, std::move(request)});
}

// Takes the mutex itself, so a caller already holding lock() would block; read the count first,
// then lock.
int SyncTestServer::connections() {
  auto l = lock();
  return connections_;
}

}  // namespace korvane::testing
