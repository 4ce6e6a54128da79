#pragma once

// The sync server over real TLS: Boost.Beast on a thread of its own, on
// 127.0.0.1 at a free port, with a certificate the test makes. The rules
// (users, log, conflicts, numbering) are those of MemorySyncServer; this
// server adds what only a real line can do wrong: a connection broken in the
// middle of an answer, silence, an answer beyond the size cap.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "data/tests/support/memory_sync_server.h"

namespace korvane::testing {

// A self-signed certificate and its key, both PEM.
struct TestCertificate {
  std::string certPem;
  std::string keyPem;
};

struct CertificateSpec {
  std::string host = "127.0.0.1";  // an IP address or a DNS name, put in subjectAltName
  int validFromDays = -1;          // relative to now
  int validToDays = 30;
};

TestCertificate makeTestCertificate(const CertificateSpec& spec = {});

class SyncTestServer {
 public:
  enum class Trouble {
    brokenAnswer,  // the header and half the body, then the line breaks
    silence,       // no answer at all; the connection stays open
    oversized,     // an answer larger than kMaxAnswerBytes
  };

  explicit SyncTestServer(const TestCertificate& certificate);
  ~SyncTestServer();
  SyncTestServer(const SyncTestServer&) = delete;
  SyncTestServer& operator=(const SyncTestServer&) = delete;

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

  // The rules and the record of what reached them. Touch them between
  // requests only (the client awaits every answer), or hold lock().
  MemorySyncServer& rules() { return rules_; }
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

  // The next request starting with `request` ("METHOD path", any when
  // empty) meets this trouble instead of its answer.
  void trouble(Trouble t, std::string request = {});
  // TLS connections accepted so far (handshakes begun).
  int connections();

 private:
  struct Impl;
  struct Planned {
    Trouble trouble;
    std::string request;
  };

  std::mutex mutex_;
  MemorySyncServer rules_;
  std::deque<Planned> planned_;
  int connections_ = 0;
  std::uint16_t port_ = 0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::testing
