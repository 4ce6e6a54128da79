#pragma once

// Keeps at most one open dialog for a client and runs queries through it:
// logs in where none is open, follows the bank's continuation points page
// by page within fixed bounds, counts the approvals asked for further pages,
// runs a query once more when the bank refused it for want of a TAN, and
// reports a result the bank left incomplete.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fints/src/core/errors.h"
#include "fints/src/session/query.h"
#include "fints/src/session/response_handling.h"
#include "fints/src/session/session_setup.h"
#include "fints/src/session/suspension.h"
#include "fints/src/v3/protocol.h"

namespace korvane::fints {

// The bank announced more data (3040) but named no point to continue at.
class FinTsIncompleteResultError : public FinTsProtocolException {
 public:
  explicit FinTsIncompleteResultError(FeedbackList feedback)
      : FinTsProtocolException("The bank has more data, but names no position to continue at",
                               "FinTsIncompleteResultException"),
        feedback_(std::move(feedback)) {}
  // The entries that announced more data.
  const FeedbackList& feedback() const { return feedback_; }

 private:
  FeedbackList feedback_;
};

// The same, with what the pages received gave.
template <typename Result>
class FinTsIncompleteResultException : public FinTsIncompleteResultError {
 public:
  FinTsIncompleteResultException(FeedbackList feedback, std::optional<Result> partialResult)
      : FinTsIncompleteResultError(std::move(feedback)), partialResult_(std::move(partialResult)) {}
  const std::optional<Result>& partialResult() const { return partialResult_; }

 private:
  std::optional<Result> partialResult_;
};

// The answers to one query and the bounds they must keep.
class QueryPages {
 public:
  static constexpr std::size_t kMaxWeight = 134'217'728;  // 128 MiB
  static constexpr std::size_t kMaxPages = 1000;

  // Whether another page follows, at `continuation()`.
  bool add(IncomingMessage3 page);
  const std::vector<IncomingMessage3>& pages() const { return pages_; }
  std::vector<IncomingMessage3>& pages() { return pages_; }
  const std::optional<std::string>& continuation() const { return continuation_; }

 private:
  std::vector<IncomingMessage3> pages_;
  std::set<std::string> seen_;
  std::size_t weight_ = 0;
  std::optional<std::string> continuation_;
};

class DialogRunner {
 public:
  template <typename Result>
  using QueryMaker = std::function<Query<Result>(const LocalDateTime& now)>;
  static constexpr int kMaxPageApprovals = 3;

  DialogRunner(FinTs3Protocol& protocol, SessionSetup& setup, ResponseHandler& handler)
      : protocol_(protocol), setup_(setup), handler_(handler) {}

  // The open dialog, after a login where none is active.
  QCoro::Task<FinTs3Dialog*> open();
  template <typename Result>
  QCoro::Task<Result> query(QueryMaker<Result> maker) {
    return run<Result>(std::move(maker), false);
  }
  // Ends the open dialog, if any.
  QCoro::Task<void> end();
  FinTs3Dialog* current() const { return current_.get(); }

 private:
  QCoro::Task<std::unique_ptr<FinTs3Dialog>> login();
  QCoro::Task<std::vector<IncomingMessage3>> fetchPages(
      FinTs3Dialog& dialog, std::function<SegmentSpec(const std::optional<std::string>&)> build);

  template <typename Result>
  QCoro::Task<Result> run(QueryMaker<Result> maker, bool retried);

  FinTs3Protocol& protocol_;
  SessionSetup& setup_;
  ResponseHandler& handler_;
  std::unique_ptr<FinTs3Dialog> current_;
};

template <typename Result>
QCoro::Task<Result> DialogRunner::run(QueryMaker<Result> maker, bool retried) {
  FinTs3Dialog* dialog = co_await open();
  // Made after the login, so the query sees the parameter data it brought.
  const Query<Result> query = maker(protocol_.now());
  std::vector<IncomingMessage3> pages;
  std::exception_ptr failure;
  try {
    pages = co_await fetchPages(*dialog, query.segmentFor);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const auto& wanted = handler_.lastWantOfTan();
    if (retried || !isBankError(failure) || !wanted || wanted->error != failure)
      std::rethrow_exception(failure);
    protocol_.rememberTanDemanded(wanted->transactionCode);
    co_await end();
    co_return co_await run<Result>(std::move(maker), true);
  }
  const FeedbackList unsent = moreDataUnsent(pages.back().feedback());
  Result result = parseBankData([&] { return query.read(pages); });
  if (!unsent.empty()) throw FinTsIncompleteResultException<Result>(unsent, std::move(result));
  co_return result;
}

}  // namespace korvane::fints
