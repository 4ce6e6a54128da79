#pragma once

// The one object through which a bank connector reaches a bank over FinTS
// with PIN/TAN: lists the accounts, fetches an account's transactions,
// hands out the saved session text and closes. Calls run one after another;
// a call made from inside one of the client's own callbacks during a call
// is refused at once, since it would wait for itself.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fints/src/session/dialog_runner.h"
#include "fints/src/session/pin_tan_client_options.h"
#include "fints/src/session/response_handling.h"
#include "fints/src/session/sepa_accounts.h"
#include "fints/src/session/session_setup.h"
#include "fints/src/session/session_state.h"
#include "fints/src/session/suspension.h"
#include "fints/src/session/user_prompts.h"
#include "fints/src/tan/tan_selection.h"
#include "fints/src/util/client_types.h"
#include "fints/src/util/serial.h"
#include "fints/src/v3/protocol.h"

namespace korvane::fints {

class PinTanClient {
 public:
  // Builds the protocol object from the log sink; the client passes none.
  using ProtocolFactory = std::function<std::unique_ptr<FinTs3Protocol>(MessageLogSink)>;

  // Sends nothing to the bank.
  PinTanClient(FinTsClientOptions options, const ProtocolFactory& factory,
               TimerStart timers = qtTimers());
  virtual ~PinTanClient();
  PinTanClient(const PinTanClient&) = delete;
  PinTanClient& operator=(const PinTanClient&) = delete;

  // The accounts of the user parameter data, completed with IBAN and BIC.
  QCoro::Task<std::vector<Account>> getAccounts();
  // From the local day of `from` (today where it lies ahead), sorted by date.
  QCoro::Task<std::vector<Transaction>> getTransactions(Account account, LocalDateTime from);
  // The saved session text; never the PIN. Also after close.
  std::string state();
  // Closes the prompts at once, then, behind every queued call, ends the
  // dialog, forgets the PIN and closes the connection. Every later call
  // gives the same result.
  QCoro::Task<void> close();

  FinTs3Protocol& protocol() { return *protocol_; }
  const SessionState& sessionState() const { return state_; }

 private:
  struct Closing {
    Gate done;
    std::exception_ptr failure;
  };

  template <typename T>
  QCoro::Task<T> serialized(std::function<QCoro::Task<T>()> work, CallRecord record);
  template <typename T>
  QCoro::Task<T> runCall(std::function<QCoro::Task<T>()> work, CallRecord record);
  template <typename T>
  QCoro::Task<T> checkedCall(std::function<QCoro::Task<T>()> work);
  QCoro::Task<std::vector<Transaction>> transactions(TransactionsCall call);
  QCoro::Task<void> closeTask(std::shared_ptr<Closing> closing);
  bool suspendable() const;
  PromptCallbacks callbacksOf(const FinTsClientOptions& options);

  SerialExecutor executor_;
  UserPrompts prompts_;
  std::unique_ptr<FinTs3Protocol> protocol_;
  SessionState state_;
  ResponseHandler handler_;
  TanSelection tans_;
  SessionSetup setup_;
  DialogRunner dialogs_;
  SepaAccounts sepa_;
  std::shared_ptr<Closing> closing_;
  std::optional<CallRecord> currentCall_;
  std::shared_ptr<int> callToken_;  // an identity, made afresh for each call
};

// The token of the call whose callback runs right now, or null.
const void* currentCallContext();

}  // namespace korvane::fints
