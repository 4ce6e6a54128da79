#pragma once

// An update source for the tests: an HTTP server on 127.0.0.1 at a free port
// (or HTTPS with a test certificate), on a thread of its own, serving the
// files it is given: the feed signed with the tests' release key, packages
// (also generated block by block, so that a large one is never held in
// memory), error statuses, answers without a length and answers that stall.
// It logs every request with its path and headers.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/base/base64.h"
#include "data/tests/support/sync_test_server.h"

namespace korvane::testing {

// The tests' release key pair: the build trusts its public half only in tests.
Bytes testReleaseSeed();
Bytes testReleaseKey();
// The Base64 Ed25519 signature of a feed by the tests' key.
std::string signFeed(const std::string& feed);

class UpdateTestServer {
 public:
  struct File {
    int status = 200;
    std::string body{};
    // A body made block by block: `size` bytes, `generate(offset, n)` each.
    std::uint64_t size = 0;
    std::function<std::string(std::uint64_t offset, std::size_t n)> generate{};
    bool noLength = false;  // no Content-Length; the line closes after the body
    bool stall = false;     // the header and half the body, then silence
    bool cutShort = false;  // the header promises the whole body, half comes, then the line closes
    std::string contentType = "application/octet-stream";
  };
  struct Request {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
  };

  // Plain HTTP unless a certificate is given.
  explicit UpdateTestServer(std::optional<TestCertificate> tls = std::nullopt);
  ~UpdateTestServer();
  UpdateTestServer(const UpdateTestServer&) = delete;
  UpdateTestServer& operator=(const UpdateTestServer&) = delete;

  // "http://127.0.0.1:<port>" (or https), without a trailing "/".
  std::string url() const;
  // The source the tests configure: url() + "/korvane/download".
  std::string source() const { return url() + "/korvane/download"; }

  // Serves `file` at the path ("/korvane/download/update.json"); anything
  // not put answers 404.
  void put(const std::string& path, File file);
  // The feed and its signature by the tests' key under source().
  void putFeed(const std::string& feed);
  void putPackage(const std::string& name, const std::string& bytes);

  std::vector<Request> requests();

 private:
  struct Impl;
  std::mutex mutex_;
  std::map<std::string, File> files_;
  std::vector<Request> requests_;
  std::uint16_t port_ = 0;
  bool tls_ = false;
  std::unique_ptr<Impl> impl_;
};

// The feed text of one package for this platform with release notes.
std::string feedFor(const std::string& version, const std::string& datei, const std::string& bytes,
                    const std::string& notesJson = "[]");

}  // namespace korvane::testing
