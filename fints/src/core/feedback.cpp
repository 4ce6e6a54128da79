/*
 * Sorts a bank's return values by fixed code sets: some functions answer yes or no for a whole
 * list, others pick entries or parameters out of it, and the rest judge a single entry. Nothing is
 * kept between calls, and an empty list gives false or an empty result. The 3040 entries are split
 * by their first parameter: one with text goes to continuations, a missing or empty one to
 * moreDataUnsent.
 */
#include "fints/src/core/feedback.h"

#include <algorithm>

#include "core/src/base/regex.h"
#include "core/src/base/text_case.h"

namespace korvane::fints {

namespace {

bool oneOf(std::string_view code, std::initializer_list<std::string_view> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Drops empty values and repeats while keeping the order of first sight: A, B, "", A becomes A, B.
void addDistinct(std::vector<std::string>& out, const std::string& value) {
  if (!value.empty() && std::find(out.begin(), out.end(), value) == out.end()) out.push_back(value);
}

}  // namespace

bool has(const FeedbackList& feedback, std::string_view code) {
  return std::any_of(feedback.begin(), feedback.end(),
                     [code](const FinTsFeedback& f) { return f.code == code; });
}

bool hasErrors(const FeedbackList& feedback) {
  return std::any_of(feedback.begin(), feedback.end(),
                     [](const FinTsFeedback& f) { return f.isError(); });
}

bool endsDialog(const FeedbackList& feedback) {
  return std::any_of(feedback.begin(), feedback.end(), [](const FinTsFeedback& f) {
    return oneOf(f.code, {"9800", "9075", "9077", "9078", "9361"});
  });
}

FeedbackList moreDataUnsent(const FeedbackList& feedback) {
  FeedbackList out;
  for (const auto& f : feedback) {
    if (f.code == "3040" && (f.parameters.empty() || f.parameters[0].empty())) out.push_back(f);
  }
  return out;
}

std::vector<std::string> continuations(const FeedbackList& feedback) {
  std::vector<std::string> out;
  for (const auto& f : feedback) {
    if (f.code == "3040" && !f.parameters.empty()) addDistinct(out, f.parameters[0]);
  }
  return out;
}

std::vector<std::string> allowedTanMethods(const FeedbackList& feedback) {
  std::vector<std::string> out;
  for (const auto& f : feedback) {
    if (f.code != "3920") continue;
    for (const auto& p : f.parameters) addDistinct(out, p);
  }
  return out;
}

FeedbackList userWarnings(const FeedbackList& feedback) {
  FeedbackList out;
  for (const auto& f : feedback) {
    // Each code listed here is withheld from the user, so a code added to the list disappears from
    // the result without any other sign.
    if (f.isWarning() && !oneOf(f.code, {"3040", "3060", "3072", "3931", "3938", "3076", "3920",
                                         "3955", "3956", "3957"}))
      out.push_back(f);
  }
  return out;
}

bool locksAccess(const FinTsFeedback& feedback) {
  return feedback.code == "3931" || feedback.code == "3938";
}

bool demandsTan(const FinTsFeedback& feedback) {
  if (feedback.code == "9075" || feedback.code == "9370") return true;
  if (feedback.code != "9210") return false;
  // Built once, on the first 9210, and then reused. The \s+ also matches a line break or several
  // blanks between the two words.
  static const Regex inconsistentTwoStepTan("zwei-schritt-tan\\s+inkonsistent", Regex::kIgnoreCase);
  return inconsistentTwoStepTan.search(feedback.text).has_value();
}

bool isPinError(const FinTsFeedback& feedback) {
  // Must come before the error test: 3931 and 3938 start with 3, so isError() would turn them
  // away.
  if (locksAccess(feedback)) return true;
  if (!feedback.isError()) return false;
  // The parts searched for below must be written in lower case, because they are compared with the
  // lowered text.
  const std::string text = lowerText(feedback.text);
  const auto contains = [&text](std::string_view part) {
    return text.find(part) != std::string::npos;
  };
  // For 9340 and 9910 the code alone does not decide; certain words in the bank's text rule a PIN
  // error out.
  if (feedback.code == "9340") return !contains("profil");
  if (feedback.code == "9910") return !contains("tan-reihe") && !contains("chipkarte");
  return oneOf(feedback.code, {"9930", "9931", "9942"});
}

}  // namespace korvane::fints
