#include "fints/src/tan/tan_types.h"

#include "fints/src/util/text_encoding.h"

namespace korvane::fints {

std::string debugText(TanMediumRequirement requirement) {
  switch (requirement) {
    case TanMediumRequirement::notAllowed:
      return "TanMediumRequirement.notAllowed";
    case TanMediumRequirement::optional:
      return "TanMediumRequirement.optional";
    case TanMediumRequirement::required:
      return "TanMediumRequirement.required";
  }
  return {};
}

std::string debugText(TanMediumStatus status) {
  switch (status) {
    case TanMediumStatus::active:
      return "TanMediumStatus.active";
    case TanMediumStatus::available:
      return "TanMediumStatus.available";
    case TanMediumStatus::activeFollowUpCard:
      return "TanMediumStatus.activeFollowUpCard";
    case TanMediumStatus::availableFollowUpCard:
      return "TanMediumStatus.availableFollowUpCard";
    case TanMediumStatus::unknown:
      return "TanMediumStatus.unknown";
  }
  return {};
}

const TanMethod& TanMethod::oneStep() {
  static const TanMethod method{.securityFunction = "999", .name = "One-step (PIN only)"};
  return method;
}

std::string TanMedium::debugText() const {
  const std::string shown = cardNumber ? maskedId(*cardNumber) : mediumClass;
  return "TanMedium(" + shown + ", " + fints::debugText(status) + ")";
}

}  // namespace korvane::fints
