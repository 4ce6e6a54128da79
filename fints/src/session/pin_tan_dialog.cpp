#include "fints/src/session/pin_tan_dialog.h"

#include "fints/src/core/errors.h"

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
  try {
    bytes = co_await send(n);
  } catch (const FinTsTransportException&) {
    discard();
    throw;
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
  if (endsDialog(message.feedback()) || (n == 1 && message.messageRejected())) discard();
  co_return message;
}

QCoro::Task<void> PinTanDialog::end() {
  if (!isActive()) co_return;
  ended_ = true;
  try {
    co_await sendEnd();
  } catch (const FinTsException&) {
    // A dialog end the bank does not take changes nothing for us.
  }
}

}  // namespace korvane::fints
