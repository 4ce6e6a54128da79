#pragma once

// The coded return values of a bank response (HIRMG, HIRMS) and the fixed
// code sets by which the client classifies them.

#include <optional>
#include <string>
#include <vector>

namespace korvane::fints {

struct FinTsFeedback {
  std::string code;  // four digits, e.g. "3040"
  std::optional<std::string> reference{};
  std::string text{};
  std::vector<std::string> parameters{};

  bool isError() const { return code.starts_with('9'); }
  bool isWarning() const { return code.starts_with('3'); }
  bool isSuccess() const { return code.starts_with('0'); }
  std::string debugText() const { return "FinTsFeedback(" + code + ")"; }

  friend bool operator==(const FinTsFeedback&, const FinTsFeedback&) = default;
};

using FeedbackList = std::vector<FinTsFeedback>;

bool has(const FeedbackList& feedback, std::string_view code);
bool hasErrors(const FeedbackList& feedback);
// 9800, 9075, 9077, 9078 or 9361.
bool endsDialog(const FeedbackList& feedback);
// The 3040 entries without a continuation point.
FeedbackList moreDataUnsent(const FeedbackList& feedback);
// The distinct continuation points of the 3040 entries, first seen first.
std::vector<std::string> continuations(const FeedbackList& feedback);
// The distinct method codes of all 3920 entries, first seen first.
std::vector<std::string> allowedTanMethods(const FeedbackList& feedback);
// Warnings meant for the user: the 3xxx codes the client does not handle itself.
FeedbackList userWarnings(const FeedbackList& feedback);

// 3931 or 3938.
bool locksAccess(const FinTsFeedback& feedback);
// 9075, 9370, or 9210 about an inconsistent two-step TAN.
bool demandsTan(const FinTsFeedback& feedback);
bool isPinError(const FinTsFeedback& feedback);

}  // namespace korvane::fints
