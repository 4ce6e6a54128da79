#include "fints/src/session/pin_tan_dialog.h"

#include <QtGlobal>

#include "fints/src/core/errors.h"
#include "fints/src/core/http_transport.h"
#include "fints/src/session/login_guard.h"

namespace korvane::fints {

std::optional<std::chrono::seconds> idleLimitOf(std::optional<int> seconds) {
  if (!seconds) return std::chrono::seconds(300);
  if (*seconds < 1) return std::nullopt;
  return std::chrono::seconds(*seconds);
}

PinTanDialog::PinTanDialog(TanMethod tanMethod, std::optional<std::string> tanMedium, Clock clock)
    : tanMethod_(std::move(tanMethod)),
      tanMedium_(std::move(tanMedium)),
      clock_(std::move(clock)) {}

bool PinTanDialog::idleTooLong() const {
  if (!lastAnswerAt_) return false;
  const Bpd3* bpd = bankParameters();
  const auto limit = idleLimitOf(bpd ? bpd->bankInfo().maxTimeout : std::nullopt);
  if (!limit) return false;
  const std::int64_t idle = clock_().toEpochMicros() - lastAnswerAt_->toEpochMicros();
  return idle > std::chrono::duration_cast<std::chrono::microseconds>(*limit).count();
}

bool PinTanDialog::hasEnded() const { return ended_ || idleTooLong(); }

DialogProgress PinTanDialog::progress() const {
  const auto id = assignedId();
  if (!id || !lastAnswerAt_) throw FinTsProtocolException("The dialog has not started");
  return DialogProgress{*id, *lastAnswerAt_, messageNumber_};
}

QCoro::Task<IncomingMessage3> PinTanDialog::transmit(Send send, bool isDialogEnd) {
  if (closing() && !isDialogEnd) throw clientClosedError();
  const int n = messageNumber_;
  std::string bytes;
  std::exception_ptr failure;
  try {
    bytes = co_await send(n);
  } catch (const FinTsTransportException&) {
    failure = std::current_exception();
  }
  if (failure) {
    // Each message is its own request: the dialog the bank opened outlives the
    // failed one, so it is ended on a new request. The failed message itself
    // (PIN, TAN, order) is never sent again.
    const bool open = !isDialogEnd && isActive();
    discard();
    if (open) {
      ++messageNumber_;
      co_await endAfterFailure();
    }
    std::rethrow_exception(failure);
  }
  ++messageNumber_;
  IncomingMessage3 message =
      parseBankData([&bytes] { return IncomingMessage3::parse(std::move(bytes)); });
  const bool answers = readDialogData(message, n);
  if (answers) {
    abortNotice_.reset();
  } else {
    abortNotice_ = message;
  }
  if (!message.messageRejected()) lastAnswerAt_ = clock_();
  // A first message refused as a whole opened nothing, unless the bank named a dialog: that
  // one still ends with HKEND.
  if (endsDialog(message.feedback()) || (n == 1 && message.messageRejected() && !assignedId()))
    discard();
  co_return message;
}

QCoro::Task<void> PinTanDialog::end() {
  if (!isActive()) co_return;
  ended_ = true;
  std::optional<IncomingMessage3> answer;
  try {
    answer = co_await sendEnd();
  } catch (const FinTsException&) {
    // A dialog end the bank does not take changes nothing for us.
    co_return;
  }
  // A login refusal the bank reports only at the end is still remembered.
  LoginGuard* guard = loginGuard();
  if (const auto error = bankExceptionIn(answer->feedback()); error && guard != nullptr)
    guard->judge(error, RequestKind::order, tanMethod_);
}

QCoro::Task<void> PinTanDialog::endAfterFailure() {
  std::exception_ptr failure;
  try {
    co_await sendEnd();
  } catch (...) {
    failure = std::current_exception();
  }
  // Whatever the answer, the dialog is over for us; a failure is only noted.
  if (failure) {
    qWarning("FinTS: Dialogende (HKEND) nach einer fehlgeschlagenen Anfrage nicht bestätigt: %s",
             failureMessage(failure).c_str());
  }
}

std::optional<Approval> PinTanDialog::approvalAskedIn(const IncomingMessage3& message) {
  const FeedbackList& feedback = message.feedback();
  if (hasErrors(feedback)) return std::nullopt;
  if (!has(feedback, "0030") && !has(feedback, "3955")) return std::nullopt;
  auto approval = approvalIn(message);
  if (!approval)
    throw FinTsProtocolException("The bank asks for an approval, but sends no challenge");
  return approval;
}

Approval PinTanDialog::approvalOf(
    const IncomingMessage3& message, std::function<QCoro::Task<IncomingMessage3>()> checkStatus,
    std::optional<std::string> challengeData, std::optional<std::string> challengeText,
    std::optional<std::string> taskReference,
    std::function<QCoro::Task<IncomingMessage3>(std::string tan)> submitTan,
    std::optional<std::string> medium, std::optional<LocalDateTime> expiresAt) {
  const bool decoupled = has(message.feedback(), "3955");
  if (!medium)
    medium = tanMethod_.mediumRequirement == TanMediumRequirement::notAllowed ? std::nullopt
                                                                              : tanMedium_;
  if (medium == "noref") medium.reset();
  Approval approval{
      TanChallenge::create(std::move(challengeData), decoupled, std::move(challengeText),
                           tanMethod_, std::move(taskReference), std::move(medium), expiresAt),
      std::move(submitTan), std::move(checkStatus), has(message.feedback(), "3957"),
      [this](const IncomingMessage3& later) {
        return fints::challengeText(instructionsIn(later));
      }};
  return approval;
}

}  // namespace korvane::fints
