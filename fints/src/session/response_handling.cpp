/*
 * Takes each bank answer through the same steps: keep its data, show its messages, judge its
 * errors and obtain the approval it asks for. Dialog starts and orders meet in settle, which calls
 * receive for the first answer and approve for the approval. approve either asks for a TAN or
 * waits for the banking app, and both ways lead back to receive. The login guard sees each answer
 * that passes through receive, and its refusal takes precedence over the bank's error.
 */
#include "fints/src/session/response_handling.h"

#include "core/src/base/text.h"
#include "fints/src/core/config.h"
#include "fints/src/core/errors.h"
#include "fints/src/session/login_guard.h"
#include "fints/src/session/session_state.h"
#include "fints/src/session/user_prompts.h"
#include "fints/src/tan/app_approval.h"
#include "fints/src/util/secret.h"
#include "fints/src/util/text_encoding.h"
#include "fints/src/v3/dialog.h"
#include "fints/src/v3/protocol.h"

namespace korvane::fints {

namespace {

// Wipes a TAN however the scope ends.
struct Wiped {
  std::string text;
  ~Wiped() { cleanse(text); }
};

// Messages without raw text never match, so two empty ones do not pass for the same message.
bool sameMessage(const std::optional<IncomingMessage3>& a, const IncomingMessage3& b) {
  return a && !a->rawMessages().empty() && a->rawMessages() == b.rawMessages();
}

}  // namespace

std::string requireTanOf(const TanMethod& method, const std::string& tan,
                         const FinTs3Protocol& protocol) {
  // Counts characters rather than bytes, so a TAN of six umlauts has length 6 although it takes 12
  // bytes in UTF-8. No limit, or one below 1, accepts every length.
  if (method.maxTanLength && *method.maxTanLength > 0 &&
      codePointCount(tan) > static_cast<std::size_t>(*method.maxTanLength))
    throw FinTsTanException({}, "The TAN method " + method.name + " takes TANs of at most " +
                                    std::to_string(*method.maxTanLength) + " characters");
  // The empty TAN needs its own test because the search for a non-digit finds nothing in it.
  if (method.numericTan &&
      (tan.empty() || tan.find_first_not_of("0123456789") != std::string::npos))
    throw FinTsTanException({}, "The TAN method " + method.name + " takes the digits 0 to 9 only");
  return protocol.sendableTan(tan);
}

ResponseHandler::ResponseHandler(FinTs3Protocol& protocol, SessionState& state,
                                 UserPrompts& prompts, LoginGuard& guard,
                                 std::function<bool()> suspendable)
    : protocol_(protocol),
      state_(state),
      prompts_(prompts),
      guard_(guard),
      suspendable_(std::move(suspendable)) {}

QCoro::Task<IncomingMessage3> ResponseHandler::startDialog(FinTs3Dialog& dialog, Send send,
                                                           StepFactory step) {
  co_return co_await start(dialog, std::move(send), std::move(step), false);
}

QCoro::Task<std::vector<IncomingMessage3>> ResponseHandler::startDialogWith(
    FinTs3Dialog& dialog, Send startMessage, Send then, bool mediumLeftOut, StepFactory step) {
  std::vector<IncomingMessage3> responses;
  responses.push_back(
      co_await start(dialog, std::move(startMessage), std::move(step), mediumLeftOut));
  // Sent only once the start has been settled, approval included; a failure there throws first and
  // this message never leaves.
  IncomingMessage3 next = co_await then();
  // Settled without a step, so a challenge for this order is never made suspendable.
  responses.push_back(co_await settle(dialog, std::move(next), RequestKind::order, {}, {}, false));
  co_return responses;
}

QCoro::Task<IncomingMessage3> ResponseHandler::complete(FinTs3Dialog& dialog,
                                                        IncomingMessage3 response,
                                                        AdmitApproval admitApproval,
                                                        StepFactory point) {
  co_return co_await settle(dialog, std::move(response), RequestKind::order, std::move(point),
                            std::move(admitApproval), false);
}

QCoro::Task<IncomingMessage3> ResponseHandler::start(FinTs3Dialog& dialog, Send send,
                                                     StepFactory step, bool mediumLeftOut) {
  state_.dropSuspension();
  // co_await is not allowed inside a catch block, so the feedback is carried out of it and handled
  // below.
  std::optional<FeedbackList> changedLoginData;
  std::optional<IncomingMessage3> settled;
  try {
    IncomingMessage3 response = co_await send();
    settled = co_await settle(dialog, std::move(response), RequestKind::login, std::move(step), {},
                              mediumLeftOut);
  } catch (const FinTsLoginRefusedException&) {
    // Caught ahead of the general bank error, so a login refusal passes on unchanged even if it
    // carries 3072.
    throw;
  } catch (const FinTsBankException& e) {
    if (!has(e.feedback(), "3072")) throw;
    changedLoginData = e.feedback();
  }
  // retireLoginData always ends by throwing, so the return below is reached only with settled
  // filled.
  if (changedLoginData) co_await retireLoginData(dialog, std::move(*changedLoginData));
  co_return std::move(*settled);
}

QCoro::Task<IncomingMessage3> ResponseHandler::settle(FinTs3Dialog& dialog,
                                                      IncomingMessage3 response, RequestKind kind,
                                                      StepFactory step, AdmitApproval admitApproval,
                                                      bool mediumLeftOut) {
  // Throws if the answer holds an error, so everything below deals with an accepted message.
  receive(dialog, response, kind, kind != RequestKind::order, mediumLeftOut);
  co_await retireOldLoginData(dialog, response, kind);
  auto approval = dialog.approvalAskedIn(response);
  if (!approval) co_return response;
  // Runs only when an approval is really asked for, and before the user is troubled with it.
  if (admitApproval) admitApproval();
  std::optional<SuspendedStep> made;
  if (step) made = step(response);
  IncomingMessage3 answer =
      co_await approve(dialog, askable(dialog, std::move(*approval), made), kind);
  // The caller needs both parts: the first answer and what the bank sent after the approval.
  co_return IncomingMessage3::combine(response, answer);
}

void ResponseHandler::receive(FinTs3Dialog& dialog, const IncomingMessage3& response,
                              RequestKind kind, bool keepParameters, bool mediumLeftOut) {
  // Parameters and notices are taken before the error is judged, so even a refused message leaves
  // its data and its explanation to the user.
  if (keepParameters) protocol_.keepParameterData(response);
  readNotices(response);
  const std::exception_ptr error =
      bankExceptionIn(response.feedback(), kind == RequestKind::approval);
  // Considered for logins only; it tells the guard that the error may stem from old parameters.
  const bool outdatedParameters =
      error && kind == RequestKind::login && dialog.refusesOnlyTanRequest(response);
  // The guard is called without an error too, so it also learns of accepted requests. The answer
  // counts as unknown when it is the very message the dialog kept as its abort notice.
  const std::exception_ptr refusal =
      guard_.judge(error, kind, dialog.tanMethod(),
                   Judgement{.outdatedParameters = outdatedParameters,
                             .mediumLeftOut = mediumLeftOut,
                             .messageUnknown = sameMessage(dialog.abortNotice(), response)});
  // Marks the dialog as ended, so a later end() sends nothing.
  if (refusal) dialog.discard();
  if (!error) return;
  if (!refusal && kind == RequestKind::order) {
    const auto code = dialog.orderRefusedForWantOfTan(response);
    // Each failed order overwrites the note, so one that failed for another reason clears what an
    // earlier order left.
    lastWantOfTan_ = code ? std::optional<WantOfTan>(WantOfTan{error, *code}) : std::nullopt;
  }
  std::rethrow_exception(refusal ? refusal : error);
}

void ResponseHandler::readNotices(const IncomingMessage3& response) {
  if (auto codes = allowedTanMethods(response.feedback()); !codes.empty())
    state_.rememberAllowedMethods(std::move(codes));
  showBankMessages(response);
  for (const auto& warning : userWarnings(response.feedback())) prompts_.showWarning(warning);
}

void ResponseHandler::showBankMessages(const IncomingMessage3& response) {
  for (const auto& message : response.bankMessages()) prompts_.showBankMessage(message);
}

QCoro::Task<void> ResponseHandler::retireOldLoginData(FinTs3Dialog& dialog,
                                                      const IncomingMessage3& response,
                                                      RequestKind kind) {
  // Covers 3072 in an answer without errors; with an error, receive has already thrown and start
  // handles the code. Orders are left alone.
  if (kind != RequestKind::order && has(response.feedback(), "3072"))
    co_await retireLoginData(dialog, response.feedback());
}

QCoro::Task<void> ResponseHandler::retireLoginData(FinTs3Dialog& dialog, FeedbackList feedback) {
  // The dialog is ended before the exception leaves. end() swallows FinTS errors, so these cannot
  // hide the changed login data.
  co_await dialog.end();
  auto changed = std::make_exception_ptr(
      FinTsLoginDataChangedException(std::move(feedback), "The bank has changed the login data"));
  // Recorded with the guard as well as thrown, so the refusal outlasts this call.
  guard_.refuse(changed);
  std::rethrow_exception(changed);
}

Approval ResponseHandler::askable(FinTs3Dialog& dialog, Approval approval,
                                  const std::optional<SuspendedStep>& step) const {
  // The cheap tests come first: calling an empty std::function would throw, and progress() throws
  // for a dialog that has not started. The challenge is replaced only if all conditions hold.
  if (step && suspendable_ && suspendable_() &&
      carries(dialog.progress().dialogId, approval.challenge))
    approval.challenge = approval.challenge.suspendableCopy();
  return approval;
}

QCoro::Task<IncomingMessage3> ResponseHandler::approve(FinTs3Dialog& dialog, Approval approval,
                                                       RequestKind kind) {
  // Derived from the original request, because the answer itself is received as an approval and no
  // longer shows whether it belongs to a login or an order.
  const bool keepParameters = kind != RequestKind::order;
  std::optional<IncomingMessage3> answer;
  // Not a conditional expression: g++ 12 mishandles co_await in one.
  if (approval.challenge.decoupled) {
    answer = co_await awaitAppApproval(dialog, std::move(approval), keepParameters);
  } else {
    answer = co_await enterTan(dialog, std::move(approval), keepParameters);
  }
  co_await retireOldLoginData(dialog, *answer, kind);
  // Only one approval is handled per request; a second one is an error instead of another round of
  // questions.
  if (dialog.approvalAskedIn(*answer))
    throw FinTsProtocolException("The bank asks for another approval in answer to the approval");
  co_return std::move(*answer);
}

QCoro::Task<IncomingMessage3> ResponseHandler::enterTan(FinTs3Dialog& dialog, Approval approval,
                                                        bool keepParameters) {
  TanAnswer answer = co_await prompts_.askTan(approval.challenge);
  // Declared before the checks, so the TAN is wiped on every way out, including the exceptions
  // below.
  Wiped tan;
  if (auto* entered = std::get_if<EnteredTan>(&answer)) {
    tan.text = trimBlanks(withAsciiForms(entered->tan));
    // The answer's own copy is wiped now rather than living on until the bank has replied.
    cleanse(entered->tan);
  } else if (std::holds_alternative<ReportedApproval>(answer)) {
    throw FinTsArgumentError("tanCallback",
                             "Answered a TAN challenge with an approval in the banking app");
  }
  // Also reached when the answer holds neither of the two kinds above, since the text then stayed
  // empty.
  if (tan.text.empty()) throw FinTsTanCancelledException(kTanEntryCancelled);
  Wiped sendable;
  std::exception_ptr refused;
  try {
    sendable.text = requireTanOf(approval.challenge.method, tan.text, protocol_);
  } catch (const FinTsTanException&) {
    refused = std::current_exception();
  }
  // The TAN was not submitted, so the open dialog is ended before the error reaches the caller;
  // this waits outside the catch block because it awaits.
  if (refused) {
    co_await dialog.end();
    std::rethrow_exception(refused);
  }
  IncomingMessage3 response = co_await approval.submitTan(sendable.text);
  // An error in the answer throws here, so the caller gets only an accepted approval.
  receive(dialog, response, RequestKind::approval, keepParameters, false);
  co_return response;
}

QCoro::Task<IncomingMessage3> ResponseHandler::awaitAppApproval(FinTs3Dialog& dialog,
                                                                Approval approval,
                                                                bool keepParameters) {
  // The lambdas use this object and the dialog by reference, so both must outlive the wait; the
  // local variable holds the wait itself until run() has finished.
  auto wait = AppApprovalWait::create(
      std::move(approval), [this](TanChallenge c) { return prompts_.askTan(std::move(c)); },
      [this](std::chrono::milliseconds d, std::shared_ptr<Gate> interrupt) {
        return prompts_.pause(d, std::move(interrupt));
      },
      [this, &dialog, keepParameters](const IncomingMessage3& response) {
        // Answers handed over during the wait pass the same checks as the answer to a typed TAN,
        // so an error ends the wait by exception.
        receive(dialog, response, RequestKind::approval, keepParameters, false);
      });
  co_return co_await wait->run();
}

}  // namespace korvane::fints
