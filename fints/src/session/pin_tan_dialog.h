#pragma once

// The version-independent part of a dialog: numbers and transmits its
// messages, keeps track of whether it has ended (also by idling too long),
// tells its progress, and reads the approval a bank answer asks for.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "core/src/base/dates.h"
#include "fints/src/tan/tan_types.h"
#include "fints/src/v3/bpd.h"
#include "fints/src/v3/message.h"

namespace korvane::fints {

class LoginGuard;

// The idle limit from the bank's maximum time-out: 300 s without a value,
// none for a value below 1.
std::optional<std::chrono::seconds> idleLimitOf(std::optional<int> seconds);

struct DialogProgress {
  std::string dialogId;
  LocalDateTime lastAnswerAt;
  int messageNumber;
};

class PinTanDialog {
 public:
  using Clock = std::function<LocalDateTime()>;

  PinTanDialog(TanMethod tanMethod, std::optional<std::string> tanMedium, Clock clock);
  virtual ~PinTanDialog() = default;

  const TanMethod& tanMethod() const { return tanMethod_; }
  const std::optional<std::string>& tanMedium() const { return tanMedium_; }
  int messageNumber() const { return messageNumber_; }
  const std::optional<IncomingMessage3>& abortNotice() const { return abortNotice_; }
  bool isTwoStep() const { return !tanMethod_.isOneStep(); }
  bool hasEnded() const;
  void discard() { ended_ = true; }
  // Ends the dialog with the bank; a FinTS error of the dialog end is not reported.
  QCoro::Task<void> end();
  DialogProgress progress() const;

  // The approval the answer asks for (0030 or 3955 without errors), or
  // none; FinTsProtocolException where the bank sends no challenge for it.
  std::optional<Approval> approvalAskedIn(const IncomingMessage3& message);
  // The approval made of the parts of a TAN response.
  Approval approvalOf(const IncomingMessage3& message,
                      std::function<QCoro::Task<IncomingMessage3>()> checkStatus,
                      std::optional<std::string> challengeData,
                      std::optional<std::string> challengeText,
                      std::optional<std::string> taskReference,
                      std::function<QCoro::Task<IncomingMessage3>(std::string tan)> submitTan,
                      std::optional<std::string> medium, std::optional<LocalDateTime> expiresAt);

  virtual std::optional<std::string> assignedId() const = 0;
  virtual bool isActive() const { return assignedId().has_value() && !hasEnded(); }
  // The challenge of an answer (HITAN process 4), or none.
  virtual std::optional<Approval> approvalIn(const IncomingMessage3& message) = 0;
  // The challenge text of the status answer (HITAN process "S"), or none.
  virtual std::optional<std::string> instructionsIn(const IncomingMessage3& message) const = 0;
  // None for an anonymous dialog.
  virtual LoginGuard* loginGuard() = 0;

 protected:
  using Send = std::function<QCoro::Task<std::string>(int messageNumber)>;
  // One message out and its answer in, checked and read.
  QCoro::Task<IncomingMessage3> transmit(Send send, bool isDialogEnd);

  virtual const Bpd3* bankParameters() const = 0;
  virtual bool closing() const = 0;
  virtual bool readDialogData(const IncomingMessage3& message, int messageNumber) = 0;
  virtual QCoro::Task<IncomingMessage3> sendEnd() = 0;

 private:
  bool idleTooLong() const;
  // HKEND once after a failed request of an open dialog; its failure only logged.
  QCoro::Task<void> endAfterFailure();

  TanMethod tanMethod_;
  std::optional<std::string> tanMedium_;
  Clock clock_;
  int messageNumber_ = 1;
  bool ended_ = false;
  std::optional<LocalDateTime> lastAnswerAt_;
  std::optional<IncomingMessage3> abortNotice_;
};

}  // namespace korvane::fints
