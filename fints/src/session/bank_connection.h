#pragma once

// The client's line to one bank server: posts messages over the transport,
// tracks the requests in flight so that closing can abort them after a
// grace time, and hands messages to an optional log.

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fints/src/core/http_transport.h"

namespace korvane::fints {

enum class MessageDirection { outgoing, incoming };
using MessageLogSink = std::function<void(MessageDirection, const std::string&)>;

class BankConnection {
 public:
  BankConnection(std::string url, MessageLogSink logSink = nullptr,
                 HttpTransportOptions transport = {},
                 std::chrono::milliseconds grace = std::chrono::seconds(5));
  ~BankConnection();

  // The answer in transport form; `body` is overwritten once handed over.
  QCoro::Task<std::string> post(std::string body);
  // Hands a message to the sink; `textMaker` runs only when there is one.
  void log(MessageDirection direction, const std::function<std::string()>& textMaker) const;
  bool logs() const { return static_cast<bool>(logSink_); }
  bool requestsAborted() const { return requests_->aborted; }
  // Starts the grace time of closing.
  void abortRequestsAfter();
  void close();

 private:
  struct Requests {
    std::set<std::shared_ptr<AbortSignal>> pending;
    bool aborted = false;
    void abort();
  };
  void startTimer(std::function<void()> action);

  std::string url_;
  MessageLogSink logSink_;
  HttpTransport transport_;
  std::chrono::milliseconds grace_;
  std::shared_ptr<Requests> requests_;
  int inFlight_ = 0;
  std::function<void()> startLaterRequests_;
  std::vector<std::unique_ptr<QTimer>> timers_;
};

}  // namespace korvane::fints
