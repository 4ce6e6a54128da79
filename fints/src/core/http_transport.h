#pragma once

// One HTTP POST per FinTS message: no redirects, a time-out, a cap on the
// response size, and every failure a FinTsTransportException. TLS always
// checks the certificate (system CA store or the injected configuration,
// host name, TLS 1.2 or later); nothing turns that off.

#include <QNetworkAccessManager>
#include <QSslConfiguration>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace korvane::fints {

// The transport's texts of the failures users meet most.
inline constexpr const char* kRequestTimedOut =
    "Zeitüberschreitung: keine Antwort der Bank innerhalb der Zeitgrenze";
inline constexpr const char* kConnectionDropped =
    "Die Verbindung brach ab, bevor die Bank antwortete";
inline constexpr const char* kConnectionRefused =
    "Verbindung abgelehnt: unter der FinTS-Adresse nimmt kein Server Verbindungen an";

// A one-shot signal by which a caller gives up on a request.
class AbortSignal {
 public:
  bool fired() const { return fired_; }
  void fire();
  // A callback for the moment it fires; the id takes it back.
  int subscribe(std::function<void()> callback);
  void unsubscribe(int id) { callbacks_.erase(id); }

 private:
  bool fired_ = false;
  int next_ = 0;
  std::map<int, std::function<void()>> callbacks_;
};

struct HttpTransportOptions {
  std::chrono::milliseconds timeout{std::chrono::seconds(90)};
  std::size_t maxResponseSize = 16 * 1024 * 1024;
  // The manager of the surrounding context for https addresses; a new one
  // when none is given.
  QNetworkAccessManager* client = nullptr;
  // Trust anchors and the like for https; TLS 1.2 or later is always required.
  std::optional<QSslConfiguration> tls{};
};

class HttpTransport {
 public:
  explicit HttpTransport(HttpTransportOptions options = {});
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // The response body. `body` is overwritten once it has been handed over.
  QCoro::Task<std::string> post(std::string url, std::string body,
                                std::shared_ptr<AbortSignal> abort = nullptr);
  // The clients close as soon as no request is in flight.
  void close();
  int activeRequests() const { return active_; }
  bool closed() const { return closed_; }

 private:
  void closeIfIdle();

  HttpTransportOptions options_;
  std::unique_ptr<QNetworkAccessManager> ownClient_;
  std::unique_ptr<QNetworkAccessManager> direct_;
  int active_ = 0;
  bool closeRequested_ = false;
  bool closed_ = false;
};

// The readable message of any error a request raised.
std::string failureMessage(const std::exception_ptr& error);

}  // namespace korvane::fints
