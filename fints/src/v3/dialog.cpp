#include "fints/src/v3/dialog.h"

#include <algorithm>

#include "fints/src/core/errors.h"
#include "fints/src/util/bank_dates.h"
#include "fints/src/util/secret.h"
#include "fints/src/v3/protocol.h"
#include "fints/src/v3/segments.h"

namespace korvane::fints {

TanResponse TanResponse::parse(const Segment& s) {
  TanResponse r;
  r.process = s.text(1);
  r.taskReference = s.verbatim(3);
  r.challenge = s.text(4);
  if (const auto hhd = s.binary(5); hhd && !hhd->empty()) r.challengeHhdUc = std::string(*hhd);
  const auto date = s.text(6, 0), time = s.text(6, 1);
  if (date) {
    r.validUntil = parseFintsDateTime(std::string_view(*date),
                                      time ? std::optional<std::string_view>(*time) : std::nullopt);
  }
  r.mediumName = s.text(7);
  return r;
}

int hktanVersion(const Bpd3* bpd, const TanMethod& method) {
  if (bpd == nullptr) return 6;
  return bpd->tanVersion(method).value_or(6);
}

FinTs3Dialog::FinTs3Dialog(FinTs3Protocol& protocol, TanMethod method,
                           std::optional<std::string> tanMedium, bool anonymous)
    : PinTanDialog(std::move(method), std::move(tanMedium), [&protocol] { return protocol.now(); }),
      protocol_(protocol),
      anonymous_(anonymous),
      systemId_(anonymous ? "0" : protocol.systemId().value_or("0")) {}

const Bpd3* FinTs3Dialog::bankParameters() const { return protocol_.bpdRef().get(); }
bool FinTs3Dialog::closing() const { return protocol_.closing(); }

std::optional<std::string> FinTs3Dialog::assignedId() const {
  if (dialogId_ == "0") return std::nullopt;
  return dialogId_;
}

int FinTs3Dialog::tanVersion() const { return hktanVersion(bankParameters(), tanMethod()); }

SegmentSpec FinTs3Dialog::tanRequest(const std::string& type) const {
  std::optional<SpecValue> medium;
  if (tanMethod().mediumRequirement != TanMediumRequirement::notAllowed && tanMedium())
    medium = protocol_.tanMediumToSend(*tanMedium());
  return Segments::tanProcess4(type, tanVersion(), medium);
}

QCoro::Task<IncomingMessage3> FinTs3Dialog::start(bool synchronize) {
  if (synchronize) systemId_ = "0";
  auto segments = protocol_.initSegments(systemId_);
  if (isTwoStep()) segments.push_back(tanRequest("HKIDN"));
  if (synchronize) segments.push_back(SegmentSpec{"HKSYN", 3, {0}});
  co_return co_await sendSegments(std::move(segments));
}

QCoro::Task<IncomingMessage3> FinTs3Dialog::startFor(SegmentSpec order) {
  auto segments = protocol_.initSegments(systemId_);
  if (isTwoStep()) segments.push_back(tanRequest(order.type));
  co_return co_await sendSegments(std::move(segments));
}

QCoro::Task<IncomingMessage3> FinTs3Dialog::sendOrder(SegmentSpec order) {
  std::vector<SegmentSpec> segments{std::move(order)};
  co_return co_await sendSegments(std::move(segments));
}

QCoro::Task<IncomingMessage3> FinTs3Dialog::send(SegmentSpec order) {
  const bool tanRequired = isTwoStep() && protocol_.requiresTan(order.type);
  if (isTwoStep() && !tanRequired) {
    orderWithoutTan_ = order.type;
  } else {
    orderWithoutTan_.reset();
  }
  std::vector<SegmentSpec> segments{order};
  if (tanRequired) segments.push_back(tanRequest(order.type));
  co_return co_await sendSegments(std::move(segments));
}

QCoro::Task<IncomingMessage3> FinTs3Dialog::submitTan(std::string taskReference, std::string tan) {
  std::vector<SegmentSpec> segments{Segments::tanProcess2(taskReference, tanVersion())};
  std::optional<std::string> sent(tan);
  cleanse(tan);
  co_return co_await sendSegments(std::move(segments), false, std::move(sent));
}

QCoro::Task<IncomingMessage3> FinTs3Dialog::checkStatus(std::string taskReference) {
  std::vector<SegmentSpec> segments{Segments::tanProcessStatus(taskReference, tanVersion())};
  co_return co_await sendSegments(std::move(segments));
}

QCoro::Task<IncomingMessage3> FinTs3Dialog::sendEnd() {
  std::vector<SegmentSpec> segments{Segments::dialogEnd(dialogId_)};
  co_return co_await sendSegments(std::move(segments), true);
}

QCoro::Task<IncomingMessage3> FinTs3Dialog::requestBankParameters(bool withTan) {
  auto segments = protocol_.initSegments("0", true);
  if (withTan) segments.push_back(Segments::tanProcess4("HKIDN", 6));
  co_return co_await sendSegments(std::move(segments));
}

QCoro::Task<IncomingMessage3> FinTs3Dialog::sendSegments(std::vector<SegmentSpec> segments,
                                                         bool isDialogEnd,
                                                         std::optional<std::string> tan) {
  // The TAN stays in this frame, wiped once the message went out.
  struct Wipe {
    std::optional<std::string>& tan;
    ~Wipe() {
      if (tan) cleanse(*tan);
    }
  } wipe{tan};
  auto sendStep = [this, segments = std::move(segments),
                   tan = &tan](int messageNumber) -> QCoro::Task<std::string> {
    if (messageNumber == 1 && !anonymous_) {
      const auto hktan = std::find_if(segments.begin(), segments.end(),
                                      [](const SegmentSpec& s) { return s.type == "HKTAN"; });
      tanSegmentNumber_.reset();
      if (hktan != segments.end())
        tanSegmentNumber_ = static_cast<int>(hktan - segments.begin()) + 3;
    }
    std::optional<Signing> signing;
    if (!anonymous_) signing = Signing{tanMethod().securityFunction, systemId_};
    co_return co_await protocol_.post(dialogId_, messageNumber, segments, signing, *tan);
  };
  co_return co_await transmit(std::move(sendStep), isDialogEnd);
}

std::optional<Approval> FinTs3Dialog::approvalIn(const IncomingMessage3& message) {
  auto hitan = tanResponse(message, "4");
  if (!hitan || hitan->isDummy()) return std::nullopt;
  if (has(message.feedback(), "3955") && tanVersion() < 7)
    throw FinTsProtocolException("The bank asks for an app approval, which needs HKTAN version 7");
  const std::string reference = *hitan->taskReference;
  return approvalOf(
      message, [this, reference] { return checkStatus(reference); }, hitan->challengeHhdUc,
      hitan->challenge, reference,
      [this, reference](std::string tan) {
        auto sent = submitTan(reference, tan);
        cleanse(tan);
        return sent;
      },
      hitan->mediumName, hitan->validUntil);
}

std::optional<std::string> FinTs3Dialog::instructionsIn(const IncomingMessage3& message) const {
  const auto hitan = tanResponse(message, "S");
  return hitan ? hitan->challenge : std::nullopt;
}

LoginGuard* FinTs3Dialog::loginGuard() { return anonymous_ ? nullptr : &protocol_.guard(); }

bool FinTs3Dialog::readDialogData(const IncomingMessage3& message, int messageNumber) {
  const auto id = assignedId();
  const bool aborts = message.aborts(messageNumber, id);
  const bool answers = message.answers(messageNumber, id);
  if (!aborts && !answers)
    throw FinTsProtocolException("The answer belongs to another message than the one sent");
  if (!id) dialogId_ = message.dialogId().value_or("0");
  if (aborts) discard();
  return answers;
}

std::optional<std::string> FinTs3Dialog::orderRefusedForWantOfTan(
    const IncomingMessage3& message) const {
  if (!orderWithoutTan_) return std::nullopt;
  const FeedbackList onOrder = message.feedbackOn(3);
  const FeedbackList& global = message.globalFeedback();
  const bool error = hasErrors(global) || hasErrors(onOrder);
  const bool success = std::any_of(onOrder.begin(), onOrder.end(),
                                   [](const FinTsFeedback& f) { return f.isSuccess(); });
  const bool demanded = std::any_of(global.begin(), global.end(), demandsTan) ||
                        std::any_of(onOrder.begin(), onOrder.end(), demandsTan);
  if (error && !success && demanded) return orderWithoutTan_;
  return std::nullopt;
}

bool FinTs3Dialog::refusesOnlyTanRequest(const IncomingMessage3& message) const {
  if (!tanSegmentNumber_) return false;
  const auto errorsOf = [](const FeedbackList& list) {
    FeedbackList out;
    for (const auto& f : list) {
      if (f.isError()) out.push_back(f);
    }
    return out;
  };
  const FeedbackList onTan = errorsOf(message.feedbackOn(*tanSegmentNumber_));
  const FeedbackList global = errorsOf(message.globalFeedback());
  if (onTan.empty()) return false;
  if (!std::all_of(onTan.begin(), onTan.end(),
                   [](const FinTsFeedback& f) { return f.code == "9010" || f.code == "9050"; }))
    return false;
  if (!std::all_of(global.begin(), global.end(),
                   [](const FinTsFeedback& f) { return f.code == "9050" || f.code == "9800"; }))
    return false;
  return errorsOf(message.feedback()).size() == onTan.size() + global.size();
}

std::optional<TanResponse> FinTs3Dialog::tanResponse(const IncomingMessage3& message,
                                                     const std::string& process) {
  for (const auto* s : message.findAll("HITAN")) {
    TanResponse r = TanResponse::parse(*s);
    if (r.process == process) return r;
  }
  return std::nullopt;
}

}  // namespace korvane::fints
