#include "data/src/sync_http_io.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

namespace korvane {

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
  QNetworkReply* raw = request.method == "GET"
                           ? manager_->get(r)
                           : manager_->post(r, QByteArray::fromStdString(request.body));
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
  co_await raw;
  if (tooLarge) throw HttpTooLarge("Antwort zu groß");
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) {
    if (raw->error() == QNetworkReply::OperationCanceledError ||
        raw->error() == QNetworkReply::TimeoutError)
      throw HttpTimeout("keine Antwort");
    throw std::runtime_error(raw->errorString().toStdString());
  }
  HttpAnswer answer;
  answer.status = status.toInt();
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
