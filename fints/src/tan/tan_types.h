#pragma once

// The TAN methods and media as the bank describes them.

#include <chrono>
#include <optional>
#include <string>

namespace korvane::fints {

enum class TanMediumRequirement { notAllowed, optional, required };
enum class TanMediumStatus {
  active,
  available,
  activeFollowUpCard,
  availableFollowUpCard,
  unknown
};

std::string debugText(TanMediumRequirement requirement);
std::string debugText(TanMediumStatus status);

struct TanMethod {
  std::string securityFunction;  // "999" is the one-step method
  std::string name;
  std::optional<std::string> technicalId{};
  std::optional<std::string> dkMethod{};
  std::optional<std::string> dkVersion{};
  std::optional<int> maxTanLength{};
  bool numericTan = true;
  std::optional<std::string> returnValueText{};
  std::optional<int> maxReturnValueLength{};
  TanMediumRequirement mediumRequirement = TanMediumRequirement::notAllowed;
  std::optional<int> activeMediaCount{};
  bool structuredChallenge = false;
  std::optional<int> maxStatusRequests{};
  std::optional<std::chrono::seconds> firstStatusDelay{};
  std::optional<std::chrono::seconds> nextStatusDelay{};
  bool manualConfirmation = true;
  bool automatedStatusRequests = true;

  bool isOneStep() const { return securityFunction == "999"; }
  std::string debugText() const { return "TanMethod(" + securityFunction + ", " + name + ")"; }
  // The PIN-only procedure.
  static const TanMethod& oneStep();

  friend bool operator==(const TanMethod&, const TanMethod&) = default;
};

struct TanMedium {
  std::string mediumClass;
  TanMediumStatus status = TanMediumStatus::unknown;
  std::optional<std::string> name{};
  std::optional<std::string> securityFunction{};
  std::optional<std::string> cardNumber{};
  std::optional<std::string> maskedPhone{};

  // "TanMedium(…1234, TanMediumStatus.active)": never the full card number.
  std::string debugText() const;

  friend bool operator==(const TanMedium&, const TanMedium&) = default;
};

}  // namespace korvane::fints
