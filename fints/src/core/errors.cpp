/*
 * Chooses which exception a bank's feedback list amounts to and words its message. The two
 * choosers hand back an exception_ptr instead of throwing, so the caller decides when to rethrow.
 * Their tests run from the specific to the general, and the first match wins.
 */
#include "fints/src/core/errors.h"

#include <algorithm>

namespace korvane::fints {

namespace {

std::string withText(const FinTsFeedback& f) {
  std::string out = f.code + ": " + f.text;
  if (!f.parameters.empty()) {
    out += " [";
    for (std::size_t i = 0; i < f.parameters.size(); ++i) {
      if (i > 0) out += ", ";
      out += f.parameters[i];
    }
    out += "]";
  }
  return out;
}

bool anyPinError(const FeedbackList& feedback) {
  return std::any_of(feedback.begin(), feedback.end(), isPinError);
}

}  // namespace

std::string messageFromFeedback(const FeedbackList& feedback) {
  std::string out;
  for (const auto& f : feedback) {
    // Entries that are neither error nor lock are left out, so the text can be empty.
    if (!f.isError() && !locksAccess(f)) continue;
    if (!out.empty()) out += "; ";
    out += withText(f);
  }
  return out;
}

// The base is built before feedback_, so the message is made while the list is still intact; the
// move comes after.
FinTsBankException::FinTsBankException(FeedbackList feedback, std::optional<std::string> message,
                                       std::string kind)
    : FinTsException(message ? *message : messageFromFeedback(feedback), std::move(kind)),
      feedback_(std::move(feedback)) {}

// Does not return null: feedback without a known code still becomes a general refusal.
std::exception_ptr loginRefusalFor(const FeedbackList& feedback) {
  if (anyPinError(feedback)) return std::make_exception_ptr(FinTsPinException(feedback));
  if (has(feedback, "3072"))
    return std::make_exception_ptr(
        FinTsLoginDataChangedException(feedback, "The bank has changed the login data"));
  return std::make_exception_ptr(FinTsLoginRefusedException(feedback));
}

std::exception_ptr bankExceptionIn(const FeedbackList& feedback, bool completesApproval) {
  const bool relevant = std::any_of(feedback.begin(), feedback.end(), [](const FinTsFeedback& f) {
    return f.isError() || locksAccess(f);
  });
  if (!relevant) return nullptr;
  if (anyPinError(feedback)) return std::make_exception_ptr(FinTsPinException(feedback));
  // These codes mean a TAN failure only in the answer to a submission; elsewhere they fall through
  // to the tests below.
  if (completesApproval &&
      std::any_of(feedback.begin(), feedback.end(), [](const FinTsFeedback& f) {
        return f.code == "9941" || f.code == "9943" || f.code == "9951" || f.code == "9991";
      }))
    return std::make_exception_ptr(FinTsTanException(feedback));
  // Comes after the PIN and TAN tests, so a dialog ended by such a fault is reported by its cause.
  if (endsDialog(feedback)) return std::make_exception_ptr(FinTsDialogAbortedException(feedback));
  return std::make_exception_ptr(FinTsBankException(feedback));
}

}  // namespace korvane::fints
