#pragma once

// The one place where every bank response of a PIN/TAN dialog is read
// before its content is used: keeps the parameter data it brings, shows the
// bank's notices, turns its errors into FinTS errors (login refusals judged
// by the login guard), notices changed login data (3072), and answers a TAN
// demand through the user prompts or by waiting for the app approval.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fints/src/session/suspension.h"
#include "fints/src/tan/tan_types.h"
#include "fints/src/util/client_types.h"
#include "fints/src/v3/message.h"

namespace korvane::fints {

class FinTs3Dialog;
class FinTs3Protocol;
class LoginGuard;
class UserPrompts;
struct SessionState;

// The last order the bank refused because it wanted a TAN.
struct WantOfTan {
  std::exception_ptr error;
  std::string transactionCode;
};

class ResponseHandler {
 public:
  using Send = std::function<QCoro::Task<IncomingMessage3>()>;
  // Where in the dialog a TAN demand arose, or none where it cannot be held.
  using StepFactory = std::function<std::optional<SuspendedStep>(const IncomingMessage3&)>;
  // Called once before a TAN demand is answered; may fail to refuse it.
  using AdmitApproval = std::function<void()>;

  ResponseHandler(FinTs3Protocol& protocol, SessionState& state, UserPrompts& prompts,
                  LoginGuard& guard, std::function<bool()> suspendable);

  // Sends the dialog's first message and settles the answer as a login.
  QCoro::Task<IncomingMessage3> startDialog(FinTs3Dialog& dialog, Send send, StepFactory step = {});
  // The login with `start`, then the next message with `then`, settled as
  // an order; both responses, login first.
  QCoro::Task<std::vector<IncomingMessage3>> startDialogWith(FinTs3Dialog& dialog, Send start,
                                                             Send then, bool mediumLeftOut,
                                                             StepFactory step = {});
  // Settles the response to an order.
  QCoro::Task<IncomingMessage3> complete(FinTs3Dialog& dialog, IncomingMessage3 response,
                                         AdmitApproval admitApproval = {}, StepFactory point = {});
  void showBankMessages(const IncomingMessage3& response);

  // Overwritten by each order error; responses without error leave it.
  const std::optional<WantOfTan>& lastWantOfTan() const { return lastWantOfTan_; }

 private:
  QCoro::Task<IncomingMessage3> start(FinTs3Dialog& dialog, Send send, StepFactory step,
                                      bool mediumLeftOut);
  QCoro::Task<IncomingMessage3> settle(FinTs3Dialog& dialog, IncomingMessage3 response,
                                       RequestKind kind, StepFactory step,
                                       AdmitApproval admitApproval, bool mediumLeftOut);
  void receive(FinTs3Dialog& dialog, const IncomingMessage3& response, RequestKind kind,
               bool keepParameters, bool mediumLeftOut);
  void readNotices(const IncomingMessage3& response);
  QCoro::Task<IncomingMessage3> approve(FinTs3Dialog& dialog, Approval approval, RequestKind kind);
  QCoro::Task<IncomingMessage3> enterTan(FinTs3Dialog& dialog, Approval approval,
                                         bool keepParameters);
  QCoro::Task<IncomingMessage3> awaitAppApproval(FinTs3Dialog& dialog, Approval approval,
                                                 bool keepParameters);
  Approval askable(FinTs3Dialog& dialog, Approval approval,
                   const std::optional<SuspendedStep>& step) const;
  QCoro::Task<void> retireOldLoginData(FinTs3Dialog& dialog, const IncomingMessage3& response,
                                       RequestKind kind);
  QCoro::Task<void> retireLoginData(FinTs3Dialog& dialog, FeedbackList feedback);

  FinTs3Protocol& protocol_;
  SessionState& state_;
  UserPrompts& prompts_;
  LoginGuard& guard_;
  std::function<bool()> suspendable_;
  std::optional<WantOfTan> lastWantOfTan_;
};

// The TAN checked against the method's length and digit rules, in the form
// the protocol sends.
std::string requireTanOf(const TanMethod& method, const std::string& tan,
                         const FinTs3Protocol& protocol);

}  // namespace korvane::fints
