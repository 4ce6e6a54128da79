/*
 * Runs the caller's requests to the bank one at a time and shuts the client down in order. A
 * request passes from serialized through the executor to runCall, which marks it as the running
 * call, and on to checkedCall, which does the work between two checks for closing. The token set
 * by runCall is also what the wrapped callbacks publish, so that serialized can recognise a call
 * made from inside one of them. close() shuts the prompts at once but queues the rest behind the
 * calls already waiting.
 */
#include "fints/src/session/pin_tan_client.h"

#include "fints/src/util/bank_dates.h"

namespace korvane::fints {
namespace {

// The call context: C++ has no task-local values, so the client sets the
// running call's token around every invocation of one of the caller's
// callbacks; a call made from there sees it.
thread_local const void* tlsCallContext = nullptr;

// Restores the previous token rather than null, so nested scopes, such as a callback of one client
// that leads into a callback of another, unwind correctly. Copying is barred because a second
// destructor would restore a stale token.
class ContextScope {
 public:
  explicit ContextScope(const void* token) : previous_(std::exchange(tlsCallContext, token)) {}
  ~ContextScope() { tlsCallContext = previous_; }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  const void* previous_;
};

}  // namespace

const void* currentCallContext() { return tlsCallContext; }

// Runs while the client is still being constructed, so the lambdas capture only the pointer and
// read callToken_ when they are invoked. A callback the caller left out stays empty instead of
// being wrapped, so a test for its presence still works.
PromptCallbacks PinTanClient::callbacksOf(const FinTsClientOptions& options) {
  PromptCallbacks callbacks;
  // Each callback runs with the running call's token as its context.
  if (options.tanMethodSelector)
    callbacks.tanMethodSelector = [this, f = options.tanMethodSelector](std::vector<TanMethod> v) {
      ContextScope scope(callToken_.get());
      return f(std::move(v));
    };
  if (options.tanMediumSelector)
    callbacks.tanMediumSelector = [this, f = options.tanMediumSelector](std::vector<TanMedium> v) {
      ContextScope scope(callToken_.get());
      return f(std::move(v));
    };
  if (options.tanCallback)
    callbacks.tanCallback = [this, f = options.tanCallback](TanChallenge challenge) {
      ContextScope scope(callToken_.get());
      return f(std::move(challenge));
    };
  if (options.bankMessageCallback)
    callbacks.bankMessageCallback = [this, f = options.bankMessageCallback](const BankMessage& m) {
      ContextScope scope(callToken_.get());
      f(m);
    };
  return callbacks;
}

PinTanClient::PinTanClient(FinTsClientOptions options, const ProtocolFactory& factory,
                           TimerStart timers)
    : prompts_(callbacksOf(options), std::move(timers)),
      protocol_(factory(nullptr)),
      state_(restoreSession(options.savedState, *protocol_, options.pinEnteredNow)),
      handler_(*protocol_, state_, prompts_, protocol_->guard(), [this] { return suspendable(); }),
      tans_(*protocol_, state_,
            TanChoosers{
                [this](std::vector<TanMethod> m) { return prompts_.chooseMethod(std::move(m)); },
                [this](std::vector<TanMedium> m) { return prompts_.chooseMedium(std::move(m)); }}),
      setup_(*protocol_, handler_, tans_, protocol_->guard()),
      dialogs_(*protocol_, setup_, handler_),
      sepa_(*protocol_, state_, dialogs_, protocol_->guard()) {}

PinTanClient::~PinTanClient() = default;

// Without a running call there is nothing to carry over. Otherwise the answer also depends on the
// accounts already looked up, if there are some.
bool PinTanClient::suspendable() const {
  if (!currentCall_) return false;
  std::optional<std::vector<Account>> held;
  if (sepa_.heldLookup()) held = sepa_.heldLookup()->accounts;
  return carriesCall(*currentCall_, held);
}

template <typename T>
QCoro::Task<T> PinTanClient::serialized(std::function<QCoro::Task<T>()> work, CallRecord record) {
  const void* context = currentCallContext();
  // The null test matters: an idle client has a null token, which would equal the null context of
  // an ordinary call. Tokens are compared by identity, so a call from another client's callback
  // passes.
  if (context != nullptr && context == callToken_.get())
    throw StateError("The FinTS client was called from inside one of its callbacks");
  // Moves its captures out when it runs, so it can be run only once.
  auto task = [this, work = std::move(work), record = std::move(record)]() mutable {
    return runCall<T>(std::move(work), std::move(record));
  };
  co_return co_await executor_.run(std::move(task));
}

template <typename T>
QCoro::Task<T> PinTanClient::runCall(std::function<QCoro::Task<T>()> work, CallRecord record) {
  callToken_ = std::make_shared<int>(0);
  currentCall_ = std::move(record);
  // Clears the marks on every way out, exceptions included, so that a later call is not mistaken
  // for one from inside this call.
  struct Clear {
    PinTanClient& client;
    ~Clear() {
      client.callToken_.reset();
      client.currentCall_.reset();
    }
  } clear{*this};
  auto call = [this, work = std::move(work)] { return checkedCall<T>(work); };
  co_return co_await protocol_->guard().runCall<T>(std::move(call));
}

template <typename T>
QCoro::Task<T> PinTanClient::checkedCall(std::function<QCoro::Task<T>()> work) {
  // A call queued before close() may get its turn only after the prompts were closed; it stops
  // here, before its work starts.
  prompts_.checkOpen();
  // No call here is ever set aside, so the suspension boundary passes
  // results and errors through.
  T result = co_await prompts_.reportingCallbackErrors<T>(std::move(work));
  // A call that completes once closing has begun yields no result.
  prompts_.checkOpen();
  co_return result;
}

QCoro::Task<std::vector<Account>> PinTanClient::getAccounts() {
  return serialized<std::vector<Account>>([this] { return sepa_.completedAccounts(); },
                                          PlainCall{});
}

QCoro::Task<std::vector<Transaction>> PinTanClient::getTransactions(Account account,
                                                                    LocalDateTime from) {
  // The time of day is dropped before the record is made, so the record and the work describe the
  // same request.
  TransactionsCall call{std::move(account), LocalDateTime(calendarDay(from))};
  return serialized<std::vector<Transaction>>([this, call] { return transactions(call); }, call);
}

QCoro::Task<std::vector<Transaction>> PinTanClient::transactions(TransactionsCall call) {
  const Account completed = co_await sepa_.complete(call.account);
  const Date from = call.from.date();
  // Captures the completed account by value, since the query may run it after this statement.
  DialogRunner::QueryMaker<std::vector<Transaction>> maker = [this, completed,
                                                              from](const LocalDateTime& now) {
    // The cap uses the time handed to the maker, not the time of the request, which may have
    // waited in the queue past midnight.
    return protocol_->transactions(completed, *notAfterToday(from, now), now);
  };
  co_return co_await dialogs_.query<std::vector<Transaction>>(std::move(maker));
}

// Bypasses the executor, so it answers without waiting for a running call.
std::string PinTanClient::state() { return saveSession(*protocol_, state_); }

QCoro::Task<void> PinTanClient::closeTask(std::shared_ptr<Closing> closing) {
  try {
    co_await dialogs_.end();
  } catch (...) {
    // Kept for close() to rethrow, so that a failed dialog end does not prevent the steps below.
    closing->failure = std::current_exception();
  }
  protocol_->guard().close();
  protocol_->close();
  // Must come last: it releases the waiting close() calls, which then read the failure.
  closing->done.open();
}

QCoro::Task<void> PinTanClient::close() {
  // Only the first call starts the closing; later ones wait on the same object and get the same
  // outcome.
  if (!closing_) {
    closing_ = std::make_shared<Closing>();
    prompts_.close();
    protocol_->beginClose();
    // Runs behind the running call and every call queued before.
    executor_.run([this, closing = closing_] { return closeTask(closing); });
  }
  // The local copy keeps the gate and the failure alive across the wait.
  const std::shared_ptr<Closing> closing = closing_;
  co_await closing->done.wait();
  if (closing->failure) std::rethrow_exception(closing->failure);
}

}  // namespace korvane::fints
