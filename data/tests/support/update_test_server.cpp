/*
 * Serves files from a map over plain HTTP or TLS on a background thread, and builds the signed
 * feeds that describe them. Each accepted connection carries one request: fileFor logs it and
 * copies the matching entry, and serve writes the header and body by hand so that the entry's
 * flags can drop the length, stall or cut the body short. Both kinds of line share the same serve
 * template; TLS only adds a handshake before it. The file map and the request log are shared with
 * the test's thread under one mutex.
 */
#include "data/tests/support/update_test_server.h"

#include <QByteArray>
#include <QUrl>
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
#include <thread>

#include "core/src/base/json.h"
#include "core/src/sync/crypto.h"
#include "data/src/updater.h"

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

// Two lower-case digits per byte, high half first: 0xAF becomes "af".
std::string hexOf(const Bytes& b) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t c : b) {
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
  return out;
}

}  // namespace

// Fixed bytes instead of random ones, so the key pair and every signature are the same in each
// run. Ed25519 takes a seed of exactly 32 bytes.
Bytes testReleaseSeed() {
  Bytes seed(32);
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(0x40 + i);
  return seed;
}

Bytes testReleaseKey() { return ed25519PublicKey(testReleaseSeed()); }

// The signature covers the text byte for byte; a feed parsed and written out again with other
// spacing would no longer match it.
std::string signFeed(const std::string& feed) {
  return base64Encode(ed25519Sign(testReleaseSeed(), bytesOf(feed)));
}

// Hash and size both come from `bytes`, so the feed matches a package put with the same bytes. To
// get a mismatch, a test serves other bytes under that name. notesJson must be valid JSON text.
std::string feedFor(const std::string& version, const std::string& datei, const std::string& bytes,
                    const std::string& notesJson) {
  Json feed = Json::object();
  feed["pakete"][std::string(plattformKey())] = {{"version", version},
                                                 {"datei", datei},
                                                 {"sha256", hexOf(sha256(bytesOf(bytes)))},
                                                 {"groesse", bytes.size()}};
  feed["versionen"] = Json::parse(notesJson);
  return feed.dump(2);
}

struct UpdateTestServer::Impl {
  // Declared before the context so that streams left in stalled answers go first.
  asio::ssl::context tls{asio::ssl::context::tls_server};
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::thread thread;
  UpdateTestServer* owner = nullptr;

  asio::awaitable<void> accept() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      // Read without the lock: the flag is set in the constructor before the thread starts and
      // does not change afterwards.
      if (owner->tls_)
        asio::co_spawn(io, serveTls(std::move(socket)), asio::detached);
      else
        asio::co_spawn(io, serve(beast::tcp_stream(std::move(socket))), asio::detached);
    }
  }

  asio::awaitable<void> serveTls(tcp::socket socket) {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
    auto [shake] = co_await stream.async_handshake(asio::ssl::stream_base::server,
                                                   asio::as_tuple(asio::use_awaitable));
    if (shake) co_return;
    co_await serve(std::move(stream));
  }

  // Logs the request before the lookup, so paths that end in 404 appear in the log too. The target
  // is logged as sent but looked up percent-decoded: "/a%20b" finds the file put at "/a b". A
  // query is not cut off and counts as part of the path.
  File fileFor(const http::request<http::empty_body>& req) {
    Request logged{std::string(req.method_string()), std::string(req.target()), {}};
    for (const auto& field : req) {
      std::string name(field.name_string());
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      logged.headers[name] = std::string(field.value());
    }
    std::lock_guard lock(owner->mutex_);
    owner->requests_.push_back(logged);
    const std::string path =
        QUrl::fromPercentEncoding(QByteArray::fromStdString(logged.target)).toStdString();
    auto it = owner->files_.find(path);
    if (it == owner->files_.end()) return File{.status = 404, .body = "nicht gefunden"};
    // Returned as a copy, so the body is sent without the lock and a put() meanwhile changes only
    // later answers.
    return it->second;
  }

  template <class Stream>
  asio::awaitable<void> serve(Stream stream) {
    beast::flat_buffer buffer;
    http::request<http::empty_body> req;
    auto [read, n] =
        co_await http::async_read(stream, buffer, req, asio::as_tuple(asio::use_awaitable));
    (void)n;
    if (read) co_return;
    const File f = fileFor(req);
    // A generator takes precedence over body, and its length comes from size alone.
    const std::uint64_t total = f.generate ? f.size : f.body.size();
    std::string head = "HTTP/1.1 " + std::to_string(f.status) +
                       " Antwort\r\nContent-Type: " + f.contentType + "\r\nConnection: close\r\n";
    // Without a length the client can recognise the end only by the closed connection, which the
    // "Connection: close" header announces.
    if (!f.noLength) head += "Content-Length: " + std::to_string(total) + "\r\n";
    head += "\r\n";
    auto [wroteHead, h] =
        co_await asio::async_write(stream, asio::buffer(head), asio::as_tuple(asio::use_awaitable));
    (void)h;
    if (wroteHead) co_return;
    // The header above still names the full total; with either flag a body of 101 bytes stops
    // after 50.
    const std::uint64_t send = f.stall || f.cutShort ? total / 2 : total;
    constexpr std::size_t kBlock = 64 * 1024;
    // A body of 150000 bytes goes out as 65536, 65536 and 18928; an empty one skips the loop. The
    // generator is asked for one block at a time, with its offset, and must return exactly len
    // bytes because `at` advances by len.
    for (std::uint64_t at = 0; at < send;) {
      const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, send - at));
      const std::string block = f.generate ? f.generate(at, len) : f.body.substr(at, len);
      auto [ec, w] = co_await asio::async_write(stream, asio::buffer(block),
                                                asio::as_tuple(asio::use_awaitable));
      (void)w;
      if (ec) co_return;  // the client gave up
      at += len;
    }
    // Checked before the close below, so stall wins when cutShort is set as well.
    if (f.stall) {
      asio::steady_timer wait(io, std::chrono::hours(1));
      co_await wait.async_wait(asio::as_tuple(asio::use_awaitable));
      co_return;
    }
    beast::error_code ignored;
    // Ends the sending side first, so the bytes already written are followed by an orderly end of
    // the TCP stream. It acts on the lowest layer and so works alike for plain and TLS streams.
    beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_send, ignored);
    beast::get_lowest_layer(stream).socket().close(ignored);
  }
};

UpdateTestServer::UpdateTestServer(std::optional<TestCertificate> tls)
    : tls_(tls.has_value()), impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  if (tls) {
    impl_->tls.use_certificate_chain(asio::buffer(tls->certPem));
    impl_->tls.use_private_key(asio::buffer(tls->keyPem), asio::ssl::context::pem);
  }
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(at.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(at);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  // The accept loop must be queued before run() starts, or the thread would find no work and end.
  asio::co_spawn(impl_->io, impl_->accept(), asio::detached);
  impl_->thread = std::thread([io = &impl_->io] { io->run(); });
}

// Stopping abandons stalled answers instead of waiting out their hour; the join then ensures that
// no coroutine still uses the map or the log when they are destroyed.
UpdateTestServer::~UpdateTestServer() {
  impl_->io.stop();
  impl_->thread.join();
}

std::string UpdateTestServer::url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

// A second put at the same path replaces the file, which lets a test change the source while the
// server runs.
void UpdateTestServer::put(const std::string& path, File file) {
  std::lock_guard lock(mutex_);
  files_[path] = std::move(file);
}

// The signature is made from the very string that is served, so the pair always matches. For a bad
// signature, a test puts its own file at the .sig path afterwards.
void UpdateTestServer::putFeed(const std::string& feed) {
  put("/korvane/download/update.json", File{.body = feed});
  put("/korvane/download/update.json.sig", File{.body = signFeed(feed)});
}

void UpdateTestServer::putPackage(const std::string& name, const std::string& bytes) {
  put("/korvane/download/" + name, File{.body = bytes});
}

// A copy taken under the lock, so the caller can go through it while further requests arrive.
std::vector<UpdateTestServer::Request> UpdateTestServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace korvane::testing
