/*
 * Sends one message as one HTTP POST and turns what goes wrong on the way into an exception.
 * HttpTransport::post normalizes the address, gives Qt a copy of the body through OneShotUpload
 * and suspends until the reply finishes. Meanwhile the reply's signals, the timer and the
 * AbortSignal only write to a shared Exchange and, if need be, abort the reply; the coroutine
 * reads that record after it resumes and throws from there. A count of running requests links post
 * to close, which takes effect once the count is zero.
 */
#include "fints/src/core/http_transport.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <qcoro/qcoronetworkreply.h>

#include "core/src/base/errors.h"
#include "fints/src/core/config.h"
#include "fints/src/core/errors.h"
#include "fints/src/util/secret.h"

namespace korvane::fints {

// The flag is set and the map emptied before the first callback runs. A callback may therefore
// call fire, subscribe or unsubscribe without disturbing the loop or being run twice.
void AbortSignal::fire() {
  if (fired_) return;
  fired_ = true;
  for (auto& [id, callback] : std::exchange(callbacks_, {})) callback();
}

// After the signal has fired, the callback runs inside this call, before the id is returned. That
// id is never stored, so unsubscribing it later does nothing.
int AbortSignal::subscribe(std::function<void()> callback) {
  const int id = next_++;
  if (fired_) {
    callback();
  } else {
    callbacks_.emplace(id, std::move(callback));
  }
  return id;
}

// Rethrows the error to select a text by its type. Handlers are tried from top to bottom, so the
// general std::exception must stay below the specific ones. The pointer must hold an exception,
// since rethrowing a null one is undefined.
std::string failureMessage(const std::exception_ptr& error) {
  const auto pick = [](const std::string& detail, const std::string& fallback) {
    return detail.empty() ? fallback : detail;
  };
  try {
    std::rethrow_exception(error);
  } catch (const FinTsException& e) {
    return pick(e.message(), e.what());
  } catch (const FinTsArgumentError& e) {
    return pick(e.message(), "Invalid argument");
  } catch (const ArgumentError& e) {
    return pick(e.what(), "Invalid argument");
  } catch (const FormatError& e) {
    return pick(e.what(), "Malformed data");
  } catch (const StateError& e) {
    return pick(e.what(), "Invalid state");
  } catch (const std::exception& e) {
    return pick(e.what(), "Unknown error");
  } catch (...) {
    return "Unknown error";
  }
}

HttpTransport::HttpTransport(HttpTransportOptions options)
    : options_(std::move(options)), direct_(std::make_unique<QNetworkAccessManager>()) {
  // A manager passed in stays the caller's property; ownClient_ is filled only when none was
  // given.
  if (options_.client == nullptr) {
    ownClient_ = std::make_unique<QNetworkAccessManager>();
    options_.client = ownClient_.get();
  }
  // Plain addresses never go through a proxy.
  direct_->setProxy(QNetworkProxy::NoProxy);
  // This also changes the policy of a manager passed in by the caller.
  for (auto* m : {options_.client, direct_.get()})
    m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

HttpTransport::~HttpTransport() = default;

void HttpTransport::close() {
  closeRequested_ = true;
  closeIfIdle();
}

// Called by close() and at the end of each request, so whichever comes last does the closing. With
// two requests running, close() only sets the flag and the second completion acts on it. The
// connection cache of a manager passed in is left alone.
void HttpTransport::closeIfIdle() {
  if (!closeRequested_ || active_ > 0) return;
  closeRequested_ = false;
  closed_ = true;
  direct_->clearConnectionCache();
  if (ownClient_) ownClient_->clearConnectionCache();
}

namespace {

QUrl withoutFragment(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment); }

// Puts an address into the form webUrl gives, so that two spellings of the same address compare
// equal. An address webUrl rejects is compared as it stands.
std::string asSent(const QUrl& reached) {
  const std::string text = reached.toString().toStdString();
  try {
    return webUrl(text);
  } catch (const ArgumentError&) {
    return text;
  }
}

// OPENSSL_cleanse is not optimized away as a plain memset may be. data() detaches a shared
// QByteArray, so the wipe reaches the real bytes only while there is a single owner; hence the
// payload is moved, not copied, into the device.
void cleanse(QByteArray& bytes) {
  if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

// The message body as a device that cannot be rewound: Qt's HTTP layer resends a
// request on a dropped connection, which for FinTS would send the same signed
// message (PIN, TAN) again. Unable to rewind, it reports the drop instead.
class OneShotUpload : public QIODevice {
 public:
  // Opened here because QNetworkAccessManager needs a device that is already open for reading.
  explicit OneShotUpload(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly); }
  ~OneShotUpload() override { wipe(); }
  void wipe() { cleanse(data_); }
  bool isSequential() const override { return true; }
  bool reset() override { return false; }
  qint64 bytesAvailable() const override {
    // The base class adds what QIODevice has already read into its own buffer but not yet passed
    // on.
    return data_.size() - offset_ + QIODevice::bytesAvailable();
  }
  bool atEnd() const override { return offset_ >= data_.size() && QIODevice::atEnd(); }

 protected:
  qint64 readData(char* out, qint64 max) override {
    const qint64 n = std::min<qint64>(max, data_.size() - offset_);
    // -1 means the data is used up, 0 that nothing was asked for while bytes remain. Ten bytes
    // read with max 4 come out as 4, 4, 2 and then -1.
    if (n <= 0) return offset_ >= data_.size() ? -1 : 0;
    std::memcpy(out, data_.constData() + offset_, static_cast<std::size_t>(n));
    offset_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 offset_ = 0;
};

// What a request ran into while its reply was still coming in.
struct Exchange {
  // The first reason found for refusing the response. It is kept apart from Qt's error, which
  // after an abort says only that the operation was cancelled.
  std::optional<std::string> failure;
  std::optional<int> statusCode;
  std::string body;
  bool timedOut = false;
  bool aborted = false;
  // Set once a status has been judged, as the headers are looked at from several places.
  bool headersSeen = false;
  std::vector<std::string> certificateErrors;
};

// What is wrong with the bank's certificate, in German: Qt's own texts are English.
std::string certificateProblem(const QSslError& error) {
  switch (error.error()) {
    case QSslError::SelfSignedCertificate:
      return "selbst signiert";
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
      return "von keiner bekannten Zertifizierungsstelle ausgestellt";
    case QSslError::CertificateExpired:
      return "abgelaufen";
    case QSslError::CertificateNotYetValid:
      return "noch nicht gültig";
    case QSslError::CertificateRevoked:
      return "widerrufen";
    case QSslError::HostNameMismatch:
      return "für einen anderen Servernamen ausgestellt";
    case QSslError::CertificateSignatureFailed:
    case QSslError::CertificateRejected:
      return "Signatur ungültig";
    default:
      return "nicht prüfbar (Fehler " + std::to_string(static_cast<int>(error.error())) + ")";
  }
}

// The third argument is true for a refused connection, an unknown host and a failed TLS handshake,
// which all happen before the message goes out. It is false for a dropped connection, because the
// bank may already have received the message.
FinTsTransportException networkFailure(QNetworkReply::NetworkError error,
                                       const std::vector<std::string>& certificateErrors) {
  using F = TransportFailure;
  switch (error) {
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::RemoteHostClosedError:
      return FinTsTransportException(kConnectionDropped, std::nullopt, false, F::dropped);
    case QNetworkReply::ConnectionRefusedError:
      return FinTsTransportException(kConnectionRefused, std::nullopt, true, F::refused);
    case QNetworkReply::HostNotFoundError:
      return FinTsTransportException("Server der FinTS-Adresse nicht gefunden", std::nullopt, true,
                                     F::hostNotFound);
    case QNetworkReply::SslHandshakeFailedError: {
      if (certificateErrors.empty())
        return FinTsTransportException(
            "TLS-Verbindungsaufbau mit der Bank fehlgeschlagen. Keine Daten gesendet.",
            std::nullopt, true, F::tlsFailed);
      std::string problems;
      for (const std::string& p : certificateErrors) {
        // Several Qt errors share one German phrase, and a single broken chain often raises more
        // than one of them; each phrase is named once.
        if (problems.find(p) != std::string::npos) continue;
        problems += (problems.empty() ? "" : ", ") + p;
      }
      return FinTsTransportException("Das Zertifikat der Bank ist nicht vertrauenswürdig: " +
                                         problems + ". Keine Daten gesendet.",
                                     std::nullopt, true, F::untrustedCertificate);
    }
    default:
      return FinTsTransportException("Netzwerkfehler im Austausch mit der Bank (Fehler " +
                                     std::to_string(static_cast<int>(error)) + ")");
  }
}

}  // namespace

// The parameters are taken by value because a coroutine outlives the call expression; references
// could dangle after the first suspension.
QCoro::Task<std::string> HttpTransport::post(std::string url, std::string body,
                                             std::shared_ptr<AbortSignal> abort) {
  std::string normalized;
  try {
    normalized = webUrl(url);
  } catch (const ArgumentError&) {
    // The body may hold a PIN or TAN, so it is overwritten on the early exits too.
    cleanse(body);
    throw FinTsTransportException(failureMessage(std::current_exception()), std::nullopt, true);
  }
  if (closed_) {
    cleanse(body);
    throw FinTsTransportException("The FinTS transport is closed", std::nullopt, true);
  }
  const QUrl address(QString::fromStdString(normalized), QUrl::StrictMode);
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
  request.setRawHeader("Cache-Control", "no-cache");
  request.setRawHeader("Pragma", "no-cache");
  request.setTransferTimeout(0);  // our own timer decides
  const bool https = address.scheme() == "https";
  if (https) {
    QSslConfiguration tls = options_.tls.value_or(QSslConfiguration::defaultConfiguration());
    // Set after the injected configuration is copied, so that configuration can bring its own
    // trust anchors but cannot lower the protocol or switch verification off.
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
  }
  QNetworkAccessManager& client = https ? *options_.client : *direct_;

  // This constructor makes a deep copy, which is why the original can be wiped straight away.
  QByteArray payload(body.data(), static_cast<qsizetype>(body.size()));
  cleanse(body);
  // With unbuffered upload from a sequential device Qt cannot work out the length itself, so it
  // must be given here, before the payload is moved away.
  request.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
  request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
  auto* upload = new OneShotUpload(std::move(payload));
  // Keeps the transport from closing until the matching decrement below. Failures in between are
  // recorded in the exchange instead of thrown, since a throw would skip the decrement.
  ++active_;
  auto exchange = std::make_shared<Exchange>();
  QNetworkReply* reply = client.post(request, upload);
  // The reply now owns the device, which therefore lives as long as Qt may read from it.
  upload->setParent(reply);
  const std::size_t cap = options_.maxResponseSize;

  // Only the first failure is kept. It is recorded before abort(), which can emit the finished
  // signal at once.
  const auto fail = [reply, exchange](std::string message, std::optional<int> status = {}) {
    if (!exchange->failure) {
      exchange->failure = std::move(message);
      exchange->statusCode = status;
    }
    reply->abort();
  };
  // Status, address and declared length are judged as soon as the headers
  // are in, so that a refused body is never read into memory.
  const auto judgeHeaders = [reply, exchange, fail, address, cap] {
    if (exchange->headersSeen) return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status the headers are not in yet; headersSeen stays false so that a later call
    // tries again.
    if (!status.isValid()) return;
    exchange->headersSeen = true;
    // A second guard besides the redirect policy. Fragments are removed because they are never
    // sent over HTTP and would make equal addresses differ.
    if (asSent(withoutFragment(reply->url())) != asSent(withoutFragment(address))) {
      fail("The HTTP client followed a redirect: the request may have gone to another address");
      return;
    }
    const int code = status.toInt();
    // Redirects end here as well: a 302 is reported as "HTTP 302 Found". Without a reason phrase,
    // trimming leaves just "HTTP 302".
    if (code < 200 || code > 299) {
      const QString reason =
          reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
      fail(QString("HTTP %1 %2").arg(code).arg(reason).trimmed().toStdString(), code);
      return;
    }
    // A missing length is no failure; the bytes are then counted as they arrive.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toULongLong() > cap)
      fail("Response larger than " + std::to_string(cap) + " bytes");
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, judgeHeaders);
  // The errors are only noted, never ignored, so the handshake still fails and networkFailure can
  // name the cause.
  QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                   [exchange](const QList<QSslError>& errors) {
                     for (const QSslError& e : errors)
                       exchange->certificateErrors.push_back(certificateProblem(e));
                   });
  QObject::connect(
      reply, &QNetworkReply::readyRead, reply, [reply, exchange, fail, cap, judgeHeaders] {
        judgeHeaders();
        if (exchange->failure) return;
        const QByteArray chunk = reply->readAll();
        // Tested before appending, so the body never exceeds the cap; reaching it exactly is
        // allowed. With the default cap of 16777216 and 16777000 bytes stored, a chunk of 216 fits
        // and one of 217 fails.
        if (exchange->body.size() + static_cast<std::size_t>(chunk.size()) > cap) {
          fail("Response larger than " + std::to_string(cap) + " bytes");
          return;
        }
        exchange->body.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
      });

  QTimer timer;
  timer.setSingleShot(true);
  // The timer is started once and never restarted by arriving data, so it limits the whole
  // exchange and not the pause between two chunks.
  QObject::connect(&timer, &QTimer::timeout, reply, [reply, exchange] {
    exchange->timedOut = true;
    reply->abort();
  });
  timer.start(options_.timeout);
  // If the signal has already fired, the callback runs right here and aborts the new reply.
  const int subscription = abort ? abort->subscribe([reply, exchange] {
    exchange->aborted = true;
    reply->abort();
  })
                                 : -1;

  // A reply aborted during subscribe has already emitted its finished signal, so there is nothing
  // left to wait for.
  if (!reply->isFinished()) co_await qCoro(reply).waitForFinished();
  timer.stop();
  // The callback holds a bare pointer to the reply and must be gone before the reply is deleted.
  if (abort) abort->unsubscribe(subscription);
  // Overwrites the message now, as the device itself is deleted only later, along with the reply.
  upload->wipe();
  // Catches a reply that finished without its headers having been judged. It must precede the
  // final read so that a refused body is not taken in.
  judgeHeaders();
  if (!exchange->failure && !exchange->timedOut && !exchange->aborted) {
    // Picks up bytes that came in after the last readyRead. The reply is finished, so there is
    // nothing to abort and the failure is simply noted.
    const QByteArray rest = reply->readAll();
    if (exchange->body.size() + static_cast<std::size_t>(rest.size()) > cap) {
      exchange->failure = "Response larger than " + std::to_string(cap) + " bytes";
    } else {
      exchange->body.append(rest.constData(), static_cast<std::size_t>(rest.size()));
    }
  }
  const QNetworkReply::NetworkError error = reply->error();
  reply->deleteLater();
  --active_;
  closeIfIdle();

  // Our own reasons come before Qt's error: each abort leaves a cancellation error behind, which
  // would otherwise surface as a general network failure.
  if (exchange->timedOut)
    throw FinTsTransportException(kRequestTimedOut, std::nullopt, false,
                                  TransportFailure::timedOut);
  if (exchange->aborted) throw FinTsTransportException("Request aborted");
  if (exchange->failure) throw FinTsTransportException(*exchange->failure, exchange->statusCode);
  if (error != QNetworkReply::NoError) throw networkFailure(error, exchange->certificateErrors);
  co_return std::move(exchange->body);
}

}  // namespace korvane::fints
