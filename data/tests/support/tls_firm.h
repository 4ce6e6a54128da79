#pragma once

// The TLS test server with the firm's users, and the HTTPS exchange that
// trusts its certificate.

#include <QSslCertificate>
#include <memory>

#include "core/tests/support/run_task.h"
#include "data/src/sync_http_io.h"
#include "data/tests/support/sync_device.h"
#include "data/tests/support/sync_test_server.h"

namespace korvane::testing {

inline std::shared_ptr<QtHttpExchange> trusting(const TestCertificate& authority) {
  ensureQtApp();
  auto exchange = std::make_shared<QtHttpExchange>();
  exchange->trustForTests(
      QSslCertificate::fromData(QByteArray::fromStdString(authority.certPem), QSsl::Pem));
  return exchange;
}

struct TlsFirm {
  TestCertificate certificate = makeTestCertificate();
  SyncTestServer server{certificate};
  std::shared_ptr<QtHttpExchange> https = trusting(certificate);
  TlsFirm() { addFirmUsers(server.rules()); }
};

}  // namespace korvane::testing
