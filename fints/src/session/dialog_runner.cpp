/*
 * Opens and ends the client's dialog and collects the pages of a query over it. fetchPages() sends
 * a segment, lets the response handler complete the answer, and gives the page to QueryPages,
 * whose continuation point goes into the next segment until a page names none. Failures are
 * carried out of the catch blocks as exception pointers, since C++ allows no co_await inside a
 * handler.
 */
#include "fints/src/session/dialog_runner.h"

namespace korvane::fints {

// The page is stored and weighed before the bounds are checked, so a total of exactly kMaxWeight
// still passes.
bool QueryPages::add(IncomingMessage3 page) {
  weight_ += page.weight();
  const std::vector<std::string> points = continuations(page.feedback());
  pages_.push_back(std::move(page));
  if (weight_ > kMaxWeight)
    throw FinTsProtocolException(
        "The bank sends more than 128 MiB for one query; ask for a shorter period");
  if (points.size() > 1)
    throw FinTsProtocolException("The bank names several positions to continue at");
  continuation_ = points.empty() ? std::nullopt : std::optional<std::string>(points.front());
  if (!continuation_) return false;
  // A point seen before would send the query round in a circle. The 1000th page is accepted if it
  // is the last one, but refused if it names a further point.
  if (seen_.contains(*continuation_) || pages_.size() >= kMaxPages)
    throw FinTsProtocolException("The bank does not stop sending pages");
  seen_.insert(*continuation_);
  return true;
}

QCoro::Task<FinTs3Dialog*> DialogRunner::open() {
  if (current_ && current_->isActive()) co_return current_.get();
  // An inactive dialog needs no dialog end.
  current_.reset();
  // current_ is already empty here and is set after a successful login, so a failed one leaves no
  // dialog behind.
  SessionSetup::Login attempt = [this] { return login(); };
  current_ = co_await setup_.remedied(std::move(attempt));
  co_return current_.get();
}

QCoro::Task<std::unique_ptr<FinTs3Dialog>> DialogRunner::login() {
  std::unique_ptr<FinTs3Dialog> dialog = co_await setup_.newDialog();
  FinTs3Dialog* d = dialog.get();
  std::exception_ptr failure;
  try {
    ResponseHandler::Send send = [d] { return d->start(); };
    ResponseHandler::StepFactory step =
        [](const IncomingMessage3&) -> std::optional<SuspendedStep> { return LoginStep{}; };
    co_await handler_.startDialog(*d, std::move(send), std::move(step));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The dialog is ended even though its login failed; it has not reached current_ yet, so end()
    // could not do it later.
    co_await dialog->end();
    std::rethrow_exception(failure);
  }
  co_return dialog;
}

QCoro::Task<void> DialogRunner::end() {
  // Moved out before the wait, so current() gives null while the dialog is being ended, and also
  // if ending it throws.
  std::unique_ptr<FinTs3Dialog> dialog = std::move(current_);
  if (dialog) co_await dialog->end();
}

QCoro::Task<std::vector<IncomingMessage3>> DialogRunner::fetchPages(
    FinTs3Dialog& dialog, std::function<SegmentSpec(const std::optional<std::string>&)> build) {
  QueryPages pages;
  int approvals = 0;
  for (;;) {
    // Empty for the first page, which tells `build` to start at the beginning and leaves `admit`
    // unset below.
    const std::optional<std::string> continuation = pages.continuation();
    const SegmentSpec segment = build(continuation);
    std::optional<IncomingMessage3> page;
    std::exception_ptr failure;
    try {
      IncomingMessage3 answer = co_await dialog.send(segment);
      std::function<void()> admit;
      // Approvals asked for the first page are not counted.
      if (continuation) {
        // The check comes before the increment: the counter passes at 0, 1 and 2, and the fourth
        // approval finds 3 and throws. The counter lives outside the loop and so covers all pages
        // of the query.
        admit = [&approvals] {
          if (approvals >= kMaxPageApprovals)
            throw FinTsProtocolException(
                "The bank asks for an approval of more than 3 further pages of one query; ask "
                "for a shorter period");
          ++approvals;
        };
      }
      // Named, not temporaries of the co_await: g++ 12 frees those twice.
      ResponseHandler::StepFactory step =
          [&pages, orderBytes = FinTs3Protocol::orderBytes(segment)](const IncomingMessage3& a) {
            return orderStep(orderBytes, pages.pages(), a, FinTs3Protocol::rawOf);
          };
      page =
          co_await handler_.complete(dialog, std::move(answer), std::move(admit), std::move(step));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // A bank error leaves the dialog as the response handling left it.
      if (!isBankError(failure)) co_await end();
      std::rethrow_exception(failure);
    }
    if (!pages.add(std::move(*page))) break;
  }
  co_return std::move(pages.pages());
}

}  // namespace korvane::fints
