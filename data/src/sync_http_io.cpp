#include "data/src/sync_http_io.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QUrl>
#include <algorithm>
#include <initializer_list>

namespace korvane {

namespace {

// Qt's texts are English; the user reads why the line failed in German.
// One certificate can fail several checks: the most telling one is named.
std::string certificateProblem(const QList<QSslError>& errors) {
  auto any = [&](std::initializer_list<QSslError::SslError> kinds) {
    for (const QSslError& e : errors)
      if (std::find(kinds.begin(), kinds.end(), e.error()) != kinds.end()) return true;
    return false;
  };
  if (any({QSslError::CertificateExpired})) return "Zertifikat des Servers abgelaufen";
  if (any({QSslError::CertificateNotYetValid})) return "Zertifikat des Servers noch nicht gültig";
  if (any({QSslError::CertificateRevoked})) return "Zertifikat des Servers widerrufen";
  if (any({QSslError::HostNameMismatch})) return "Zertifikat gilt nicht für diese Adresse";
  if (any({QSslError::SelfSignedCertificate, QSslError::SelfSignedCertificateInChain,
           QSslError::UnableToGetLocalIssuerCertificate, QSslError::UnableToGetIssuerCertificate,
           QSslError::UnableToVerifyFirstCertificate, QSslError::CertificateUntrusted,
           QSslError::CertificateRejected}))
    return "Zertifikat des Servers nicht vertrauenswürdig";
  return "Zertifikat des Servers ungültig";
}

std::string transportProblem(QNetworkReply::NetworkError error, const QList<QSslError>& tls) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
      return "Verbindung abgelehnt";
    case QNetworkReply::RemoteHostClosedError:
      return "Verbindung vom Server unterbrochen";
    case QNetworkReply::HostNotFoundError:
      return "Server nicht gefunden";
    case QNetworkReply::SslHandshakeFailedError:
      return "TLS-Prüfung fehlgeschlagen: " + certificateProblem(tls);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
      return "Netzwerk nicht verfügbar";
    default:
      break;
  }
  if (error >= QNetworkReply::ProxyConnectionRefusedError &&
      error < QNetworkReply::ContentAccessDenied)
    return "Fehler des Proxy-Servers";
  return "Netzwerkfehler " + std::to_string(static_cast<int>(error));
}

}  // namespace

QtHttpExchange::QtHttpExchange() : manager_(std::make_unique<QNetworkAccessManager>()) {
  manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QtHttpExchange::~QtHttpExchange() = default;

QCoro::Task<HttpAnswer> QtHttpExchange::send(HttpRequest request) {
  QNetworkRequest r(QUrl(QString::fromStdString(request.url), QUrl::StrictMode));
  // A redirect answers as it is: its status confirms nothing.
  r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  r.setTransferTimeout(static_cast<int>(request.timeout.count() * 1000));
  for (const auto& [name, value] : request.headers)
    r.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  if (!extra_.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(extra_);
    r.setSslConfiguration(tls);
  }
  QByteArray sent;
  if (request.method != "GET") {
    sent = QByteArray::fromStdString(request.body);
    // A push's text goes on in Qt's copy alone while the answer is awaited.
    std::string().swap(request.body);
  }
  QNetworkReply* raw = request.method == "GET" ? manager_->get(r) : manager_->post(r, sent);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
      raw, [](QNetworkReply* p) { p->deleteLater(); });
  bool tooLarge = false;
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                   [raw, &tooLarge](qint64 received, qint64) {
                     if (received > static_cast<qint64>(kMaxAnswerBytes) && !tooLarge) {
                       tooLarge = true;
                       raw->abort();
                     }
                   });
  QList<QSslError> tlsErrors;
  QObject::connect(raw, &QNetworkReply::sslErrors, raw,
                   [&tlsErrors](const QList<QSslError>& errors) { tlsErrors += errors; });
  co_await raw;
  if (tooLarge) throw HttpTooLarge("Antwort zu groß");
  const QNetworkReply::NetworkError error = raw->error();
  if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
    throw HttpTimeout("keine Antwort");
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Closed under a body before any answer: the server may have refused it
  // unread for its size (its refusal is not read while the body goes).
  if (error == QNetworkReply::RemoteHostClosedError && !status.isValid() && !sent.isEmpty())
    throw HttpCut(transportProblem(error, tlsErrors));
  // Errors below the HTTP ones are the line's: an answer cut off after its
  // header is no answer, whatever its status said.
  if (!status.isValid() ||
      (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied))
    throw std::runtime_error(transportProblem(error, tlsErrors));
  HttpAnswer answer;
  answer.status = status.toInt();
  // Only as seconds: the date form is one no sync server sends.
  const QByteArray retry = raw->rawHeader("Retry-After").trimmed();
  bool seconds = false;
  const qint64 after = retry.toLongLong(&seconds);
  if (seconds && after >= 0) answer.retryAfter = std::chrono::seconds(after);
  const QByteArray body = raw->readAll();
  if (static_cast<std::size_t>(body.size()) > kMaxAnswerBytes)
    throw HttpTooLarge("Antwort zu groß");
  answer.body = body.toStdString();
  co_return answer;
}

SyncApiFactory httpSyncApiFactory() {
  auto exchange = std::make_shared<QtHttpExchange>();
  return [exchange](const std::string& url, std::optional<std::string> token) {
    return std::make_unique<SyncApi>(url, std::move(token), exchange);
  };
}

}  // namespace korvane
