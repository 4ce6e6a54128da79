#pragma once

// The HTTPS exchange of the sync clients: QtNetwork awaited with QCoro, TLS
// verified against the system's authorities, no redirects followed, the
// request's time-out, answers cut off beyond kMaxAnswerBytes.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <memory>

#include "core/src/sync/sync.h"
#include "data/src/store.h"

class QNetworkAccessManager;

namespace korvane {

class QtHttpExchange : public HttpExchange {
 public:
  QtHttpExchange();
  ~QtHttpExchange() override;

  // Trusts these authorities besides the system's; for tests with a server
  // certificate of their own only.
  void trustForTests(const QList<QSslCertificate>& authorities) { extra_ = authorities; }

  QCoro::Task<HttpAnswer> send(HttpRequest request) override;

 private:
  std::unique_ptr<QNetworkAccessManager> manager_;
  QList<QSslCertificate> extra_;
};

// Plain sync clients over one shared QtHttpExchange.
SyncApiFactory httpSyncApiFactory();

}  // namespace korvane
