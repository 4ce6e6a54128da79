#pragma once

// The TAN methods and media as the bank describes them, the challenges the
// user is shown when the bank demands a TAN or an app approval, and the
// answers of the caller's TAN callback.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <qcoro/qcorotask.h>

#include "core/src/base/base64.h"
#include "core/src/base/dates.h"
#include "fints/src/tan/flicker_code.h"
#include "fints/src/util/client_types.h"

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

std::string debugText(HhdVersion version);

// The image of a challenge (a photo or matrix code), its bytes alone; the
// screens decode it.
struct TanImage {
  Bytes bytes;

  // From HHD_UC data: two bytes of length and a media type of an image
  // format, two bytes of length and the image. None for anything else.
  static std::optional<TanImage> tryParse(std::string_view data);
  friend bool operator==(const TanImage&, const TanImage&) = default;
};

class Gate;

struct TanChallenge {
  TanMethod method;
  std::optional<std::string> taskReference{};
  std::optional<std::string> message{};
  std::optional<std::string> challengeHhdUc{};  // bytes
  std::optional<FlickerCode> flickerCode{};
  std::optional<TanImage> image{};
  bool decoupled = false;
  std::optional<LocalDateTime> validUntil{};
  std::optional<std::string> mediumName{};
  int attempt = 1;
  // Opens once the client needs no answer to this challenge any more.
  std::shared_ptr<Gate> resolved{};
  bool suspendable = false;

  static TanChallenge create(std::optional<std::string> challengeHhdUc, bool decoupled,
                             std::optional<std::string> message, TanMethod method,
                             std::optional<std::string> taskReference = std::nullopt,
                             std::optional<std::string> mediumName = std::nullopt,
                             std::optional<LocalDateTime> validUntil = std::nullopt);

  // The challenge text to show: the instruction of a combined text, and for
  // methods with structured challenges the formatting tags turned into line
  // breaks and entity references into characters.
  std::optional<std::string> plainMessage() const;

  TanChallenge nextAttempt(std::optional<std::string> nextMessage) const;
  TanChallenge suspendableCopy() const;
  TanChallenge withResolved(std::shared_ptr<Gate> signal) const;
};

// None for a missing, empty or "nochallenge" text.
std::optional<std::string> challengeText(std::optional<std::string_view> text);

struct CancelledTan {};
struct ReportedApproval {};
using TanAnswer = std::variant<EnteredTan, CancelledTan, ReportedApproval>;

class IncomingMessage3;

// A TAN demand and the operations that answer it.
struct Approval {
  TanChallenge challenge;
  std::function<QCoro::Task<IncomingMessage3>(std::string tan)> submitTan{};
  std::function<QCoro::Task<IncomingMessage3>()> checkStatus{};
  // The bank asked (3957) that the user reports the approval before the
  // client asks for its status.
  bool confirmationAsked = false;
  // The challenge text of a later response, by the rule of challengeText.
  std::function<std::optional<std::string>(const IncomingMessage3&)> instructions{};
};

}  // namespace korvane::fints
