/*
 * Repeats status requests until the bank's response no longer carries 3956, and returns that
 * response. create picks between two waits: one polls on a timer while the prompt stays open, the
 * other sends a request only after the user has answered the prompt. Both go through
 * requestStatus, which counts the requests and gives up at a limit of number or time. That time is
 * elapsed_, which the waits themselves must advance.
 */
#include "fints/src/tan/app_approval.h"

#include <algorithm>

#include "core/src/base/text.h"
#include "fints/src/core/config.h"
#include "fints/src/core/errors.h"

namespace korvane::fints {

using std::chrono::milliseconds;

bool isPendingApproval(const IncomingMessage3& response) {
  return has(response.feedback(), "3956");
}

namespace {

// An entered TAN of blanks alone counts as cancelling, so for an EnteredTan exactly one of cancels
// and typedTan holds.
bool cancels(const TanAnswer& answer) {
  if (std::holds_alternative<CancelledTan>(answer)) return true;
  const auto* entered = std::get_if<EnteredTan>(&answer);
  return entered && trimBlanks(entered->tan).empty();
}

bool typedTan(const TanAnswer& answer) {
  const auto* entered = std::get_if<EnteredTan>(&answer);
  return entered && !trimBlanks(entered->tan).empty();
}

FinTsArgumentError tanForApproval() {
  return FinTsArgumentError("tanCallback", "Answered an approval in the banking app with a TAN");
}

FinTsTanCancelledException cancelled() { return FinTsTanCancelledException(kTanEntryCancelled); }

// Opens when either gate opens.
std::shared_ptr<Gate> firstOf(const std::shared_ptr<Gate>& a, const std::shared_ptr<Gate>& b) {
  if (!b) return a;
  auto either = std::make_shared<Gate>();
  // Weak, so the stop gate, which lasts for the whole wait and collects these callbacks, does not
  // keep the combined gates of finished sleeps alive.
  auto open = [weak = std::weak_ptr<Gate>(either)] {
    if (auto g = weak.lock()) g->open();
  };
  a->whenOpen(open);
  b->whenOpen(open);
  return either;
}

// Why a wait that polls while the challenge is shown must stop; shared with
// the prompts' answers, which may arrive after the wait is over.
struct Stop {
  std::shared_ptr<Gate> stopped = std::make_shared<Gate>();
  std::exception_ptr error;
  void stop(std::exception_ptr e) {
    // The first reason wins. The error is set before the gate opens, since whoever wakes up reads
    // it.
    if (stopped->isOpen()) return;
    error = std::move(e);
    stopped->open();
  }
};

// Polls while the prompt is on display. `shown_` belongs to the copy shown last and opens when
// that copy is replaced or the wait ends; `reported_` is null once a report is used or where the
// method takes none.
class PollingWhileShown final : public AppApprovalWait {
 public:
  using AppApprovalWait::AppApprovalWait;
  bool pollsWhileShown() const override { return true; }

  QCoro::Task<IncomingMessage3> run() override {
    std::exception_ptr failure;
    std::optional<IncomingMessage3> last;
    try {
      last = co_await poll(approval_.challenge, firstWait());
    } catch (...) {
      failure = std::current_exception();
    }
    // Every way out closes the prompt of the copy shown last.
    if (shown_) shown_->open();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*last);
  }

 private:
  QCoro::Task<IncomingMessage3> poll(TanChallenge challenge, milliseconds first) {
    show(challenge);
    co_await sleep(first, milliseconds(0));
    while (true) {
      // sleep merely ends early on a stop, so the reason is thrown here.
      if (stop_->error) std::rethrow_exception(stop_->error);
      IncomingMessage3 response = co_await requestStatus();
      // A final response is returned before the stop is checked again, so a cancellation made
      // during the request does not discard it.
      if (!isPendingApproval(response)) co_return response;
      if (stop_->error) std::rethrow_exception(stop_->error);
      TanChallenge next = current_.nextAttempt(
          approval_.instructions ? approval_.instructions(response) : std::nullopt);
      // A used report needs a new prompt so that the user can report again; otherwise the prompt
      // stays unless its text changed.
      if ((method().manualConfirmation && !reported_) || next.message != current_.message)
        show(next);
      co_await sleep(nextWait(), kUnshortenedPart);
    }
  }

  // Opening the old gate first makes watch ignore a late answer to the replaced copy, even a
  // cancellation.
  void show(const TanChallenge& challenge) {
    if (shown_) shown_->open();
    shown_ = std::make_shared<Gate>();
    reported_ = method().manualConfirmation ? std::make_shared<Gate>() : nullptr;
    current_ = challenge;
    // Not awaited: the answer acts only through the stop and report gates.
    watch(askTan_(challenge.withResolved(shown_)), shown_, reported_, stop_);
  }

  // Takes the gates as arguments because show replaces the members, and is static so that an
  // answer may come after the wait is gone. With a null `reported`, a report or a typed TAN has no
  // effect.
  static QCoro::Task<void> watch(QCoro::Task<TanAnswer> asking, std::shared_ptr<Gate> shown,
                                 std::shared_ptr<Gate> reported, std::shared_ptr<Stop> stop) {
    try {
      TanAnswer answer = co_await std::move(asking);
      if (shown->isOpen()) co_return;
      if (cancels(answer)) {
        stop->stop(std::make_exception_ptr(cancelled()));
      } else if (std::holds_alternative<ReportedApproval>(answer) && reported) {
        reported->open();
      } else if (typedTan(answer) && reported) {
        stop->stop(std::make_exception_ptr(tanForApproval()));
      }
    } catch (...) {
      if (!shown->isOpen()) stop->stop(std::current_exception());
    }
  }

  // `head` cannot be shortened by a report, only the remainder can; a stop ends both. After a
  // report just `head` counts as elapsed: with 5 s in total, a head of 2 s and a report after 3 s,
  // the wait ends at 3 s and adds 2 s.
  QCoro::Task<void> sleep(milliseconds total, milliseconds head) {
    auto noted = reported_;
    if (head > milliseconds(0)) co_await pause_(head, stop_->stopped);
    co_await pause_(total - head, firstOf(stop_->stopped, noted));
    if (noted && noted->isOpen()) {
      elapsed_ += head;
      if (reported_ == noted) reported_ = nullptr;  // the report is used
    } else {
      elapsed_ += total;
    }
  }

  std::shared_ptr<Stop> stop_ = std::make_shared<Stop>();
  std::shared_ptr<Gate> shown_;
  std::shared_ptr<Gate> reported_;
  TanChallenge current_{approval_.challenge};
};

class PollingAfterReports final : public AppApprovalWait {
 public:
  using AppApprovalWait::AppApprovalWait;
  bool pollsWhileShown() const override { return false; }

  QCoro::Task<IncomingMessage3> run() override {
    TanChallenge challenge = approval_.challenge;
    co_await confirm(challenge);
    while (true) {
      IncomingMessage3 response = co_await requestStatus();
      if (!isPendingApproval(response)) co_return response;
      challenge = challenge.nextAttempt(approval_.instructions ? approval_.instructions(response)
                                                               : std::nullopt);
      co_await confirmAgain(challenge);
    }
  }

 private:
  // An answer that neither cancels nor carries a TAN counts as the user's report.
  QCoro::Task<void> confirm(TanChallenge challenge) {
    const TanAnswer answer = co_await askTan_(std::move(challenge));
    if (cancels(answer)) throw cancelled();
    if (typedTan(answer)) throw tanForApproval();
  }

  // The user's report and at least the least time between two requests.
  QCoro::Task<void> confirmAgain(TanChallenge challenge) {
    struct Both {
      Pending<bool> done;
      int left = 2;
    };
    auto both = std::make_shared<Both>();
    // Captures nothing: the task and the counter live in its own frame, so the slower task can
    // finish after the other has failed and confirmAgain has ended.
    auto track = [](QCoro::Task<void> task, std::shared_ptr<Both> b) -> QCoro::Task<void> {
      try {
        co_await std::move(task);
        if (--b->left == 0) b->done.complete(true);
      } catch (...) {
        b->done.fail(std::current_exception());
      }
    };
    QCoro::Task<void> asking = confirm(std::move(challenge));
    QCoro::Task<void> pausing = pause_(kUnshortenedPart, nullptr);
    track(std::move(asking), both);
    track(std::move(pausing), both);
    co_await both->done.result();
    // Counts the fixed part, however long the user took to report.
    elapsed_ += kUnshortenedPart;
  }
};

}  // namespace

AppApprovalWait::AppApprovalWait(Approval approval, AskTan askTan, Pause pause,
                                 OnResponse onResponse)
    : approval_(std::move(approval)),
      askTan_(std::move(askTan)),
      pause_(std::move(pause)),
      onResponse_(std::move(onResponse)) {}

std::unique_ptr<AppApprovalWait> AppApprovalWait::create(Approval approval, AskTan askTan,
                                                         Pause pause, OnResponse onResponse) {
  const TanMethod& m = approval.challenge.method;
  // A method with manual confirmation still polls on its own if it allows automated requests and
  // confirmationAsked is not set. Computed before `approval` is moved, as `m` refers into it.
  const bool afterReports =
      m.manualConfirmation && (!m.automatedStatusRequests || approval.confirmationAsked);
  if (afterReports)
    return std::unique_ptr<AppApprovalWait>(new PollingAfterReports(
        std::move(approval), std::move(askTan), std::move(pause), std::move(onResponse)));
  return std::unique_ptr<AppApprovalWait>(new PollingWhileShown(
      std::move(approval), std::move(askTan), std::move(pause), std::move(onResponse)));
}

milliseconds AppApprovalWait::clamp(milliseconds duration, milliseconds least) {
  return std::clamp(duration, least, kLongestDelay);
}

milliseconds AppApprovalWait::firstWait() const {
  const auto& d = method().firstStatusDelay;
  return clamp(d ? milliseconds(*d) : kDefaultDelay, milliseconds(0));
}

// The lower bound keeps `total - head` in sleep from going negative, however short a delay the
// method names.
milliseconds AppApprovalWait::nextWait() const {
  const auto& d = method().nextStatusDelay;
  return clamp(d ? milliseconds(*d) : kDefaultDelay, kUnshortenedPart);
}

QCoro::Task<IncomingMessage3> AppApprovalWait::requestStatus() {
  IncomingMessage3 response = co_await approval_.checkStatus();
  ++statusRequests_;
  onResponse_(response);
  // A value of 0 or less lifts the limit on the number and leaves the one on time. With 3, a third
  // response that is still pending throws, after onResponse_ has seen it; a final one is returned.
  const int most = method().maxStatusRequests.value_or(kDefaultMaxStatusRequests);
  if (isPendingApproval(response) &&
      ((most > 0 && statusRequests_ >= most) || elapsed_ >= kMostCountedTime))
    throw FinTsDecoupledTimeoutException(
        "Approval on the separate device was not completed in time");
  co_return response;
}

}  // namespace korvane::fints
