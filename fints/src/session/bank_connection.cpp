/*
 * Posts messages to one bank server and, once closing begins, limits how long requests may still
 * run. Every request registers an abort signal in the batch that is current when it starts.
 * abortRequestsAfter() puts a new batch in place, so requests running at that moment and requests
 * posted later get separate grace times. The count of requests in flight spans both batches and
 * decides when the second grace time starts.
 */
#include "fints/src/session/bank_connection.h"

#include "fints/src/core/errors.h"
#include "fints/src/util/secret.h"

namespace korvane::fints {

// The set is emptied before the signals fire, because a request that ends in response erases its
// own signal from `pending`, which would otherwise disturb this loop. `aborted` is set first, so a
// post() made meanwhile is refused.
void BankConnection::Requests::abort() {
  aborted = true;
  for (const auto& signal : std::exchange(pending, {})) signal->fire();
}

BankConnection::BankConnection(std::string url, MessageLogSink logSink,
                               HttpTransportOptions transport, std::chrono::milliseconds grace)
    : url_(std::move(url)),
      logSink_(std::move(logSink)),
      transport_(std::move(transport)),
      grace_(grace),
      requests_(std::make_shared<Requests>()) {}

BankConnection::~BankConnection() { close(); }

void BankConnection::log(MessageDirection direction,
                         const std::function<std::string()>& textMaker) const {
  if (logSink_) logSink_(direction, textMaker());
}

QCoro::Task<std::string> BankConnection::post(std::string body) {
  if (requests_->aborted) {
    cleanse(body);
    throw FinTsTransportException("Request aborted");
  }
  auto signal = std::make_shared<AbortSignal>();
  // Keeps the batch this request joined: requests_ may point to another one by the time the
  // request ends, and the signal must be erased from its own batch.
  const auto joined = requests_;
  joined->pending.insert(signal);
  ++inFlight_;
  struct Done {
    BankConnection* self;
    std::shared_ptr<Requests> joined;
    std::shared_ptr<AbortSignal> signal;
    ~Done() {
      joined->pending.erase(signal);
      if (--self->inFlight_ == 0 && self->startLaterRequests_) {
        // Called through a copy, because the callback clears startLaterRequests_ and would
        // otherwise destroy itself while running.
        auto start = self->startLaterRequests_;
        start();
      }
    }
  } done{this, joined, signal};
  try {
    co_return co_await transport_.post(url_, std::move(body), signal);
  } catch (const FinTsTransportException&) {
    throw;
  } catch (...) {
    throw FinTsTransportException(failureMessage(std::current_exception()));
  }
}

void BankConnection::startTimer(std::function<void()> action) {
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(action));
  timer->start(grace_);
  timers_.push_back(std::move(timer));
}

void BankConnection::abortRequestsAfter() {
  const auto old = std::exchange(requests_, std::make_shared<Requests>());
  const auto fresh = requests_;
  if (inFlight_ > 0) {
    // The later batch gets its grace time when the old one is aborted or when nothing is in flight
    // any more, whichever comes first. With 5 seconds, a request that hangs is aborted at 5 and
    // later ones at 10; if the last request ends at 2, the later batch is aborted at 7. Clearing
    // the callback first keeps the second timer from being started twice.
    startLaterRequests_ = [this, fresh] {
      startLaterRequests_ = nullptr;
      startTimer([fresh] { fresh->abort(); });
    };
    startTimer([this, old] {
      old->abort();
      if (startLaterRequests_) {
        auto start = startLaterRequests_;
        start();
      }
    });
  } else {
    startLaterRequests_ = nullptr;
    startTimer([fresh] { fresh->abort(); });
  }
}

void BankConnection::close() {
  for (auto& t : timers_) t->stop();
  startLaterRequests_ = nullptr;
  transport_.close();
}

}  // namespace korvane::fints
