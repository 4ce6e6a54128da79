/*
 * Carries out the steps that lead to a login dialog and decides, after a failed login, whether
 * another try is worthwhile. The steps build on each other: bank parameters, system id, TAN
 * method, then its medium, with the results kept in the shared protocol and TAN selection objects.
 * remedied() wraps a login given by the caller and has remedy() change that shared state before
 * the login runs again. The dialogs for synchronization and media lookup run through
 * endingAfter(), so they are ended on failure too.
 */
#include "fints/src/session/session_setup.h"

#include <algorithm>

#include "fints/src/session/response_handling.h"
#include "fints/src/session/suspension.h"
#include "fints/src/v3/protocol.h"

namespace korvane::fints {
// Finds the type by rethrowing, as an exception_ptr cannot be inspected directly. Null is answered
// first because rethrowing a null pointer is undefined.
bool isBankError(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const FinTsBankException&) {
    return true;
  } catch (...) {
    return false;
  }
}

QCoro::Task<void> SessionSetup::loadParameters() {
  guard_.check();  // a standing refusal: nothing is sent
  // Bank errors in this fetch are swallowed, so the synchronization may run without bank
  // parameters.
  if (!protocol_.bpdRef()) co_await fetchBankParametersAnonymously();
  co_await synchronizeIfDue();
}

QCoro::Task<std::optional<std::vector<TanMedium>>> SessionSetup::prepare() {
  co_await loadParameters();
  co_await tans_.ensureMethodChosen();
  if (!tans_.mediumToLookUp()) co_return std::nullopt;
  auto media = co_await lookUpTanMedia();
  co_await tans_.chooseMedium(media);
  co_return media;
}

QCoro::Task<std::unique_ptr<FinTs3Dialog>> SessionSetup::newDialog() {
  co_await prepare();
  co_return tans_.newDialog();
}

QCoro::Task<void> SessionSetup::synchronizeIfDue() {
  if (protocol_.systemId()) co_return;
  std::unique_ptr<FinTs3Dialog> dialog = tans_.synchronizationDialog();
  FinTs3Dialog* d = dialog.get();
  // Captures a raw pointer because std::function needs a copyable callable, which a captured
  // unique_ptr would prevent. The dialog itself stays in this coroutine's frame until
  // endingAfter() is done.
  std::function<QCoro::Task<IncomingMessage3>()> body = [this, d] {
    return handler_.startDialog(
        *d, [d] { return d->start(true); },
        [](const IncomingMessage3&) -> std::optional<SuspendedStep> {
          return SynchronizationStep{};
        });
  };
  co_await endingAfter<IncomingMessage3>(*d, std::move(body));
  if (!protocol_.systemId())
    throw FinTsProtocolException("The bank did not complete the synchronization");
}

QCoro::Task<std::vector<TanMedium>> SessionSetup::lookUpIn(FinTs3Dialog& dialog,
                                                           bool mediumLeftOut) {
  // Dereferenced below without a test: lookUpTanMedia() has already made sure that there is a
  // query.
  auto query = protocol_.tanMedia();
  const SegmentSpec segment = query->segmentFor(std::nullopt);
  FinTs3Dialog* d = &dialog;
  ResponseHandler::Send start = [d, segment] { return d->startFor(segment); };
  ResponseHandler::Send then = [d, segment] { return d->sendOrder(segment); };
  ResponseHandler::StepFactory step = [](const IncomingMessage3&) -> std::optional<SuspendedStep> {
    return MediaLookupStep{};
  };
  const std::vector<IncomingMessage3> responses = co_await handler_.startDialogWith(
      dialog, std::move(start), std::move(then), mediumLeftOut, std::move(step));
  co_return parseBankData([&] { return query->read(responses); });
}

QCoro::Task<std::optional<std::vector<TanMedium>>> SessionSetup::lookUpTanMedia() {
  if (!protocol_.tanMedia()) co_return std::nullopt;
  TanSelection::LookupDialog lookup = tans_.lookupDialog();
  FinTs3Dialog* d = lookup.dialog.get();
  const bool mediumLeftOut = lookup.mediumLeftOut;
  // The dialog is ended inside the lookup, so it is over by the time the guard gets the result or
  // the error.
  auto lookUp = [this, d, mediumLeftOut] {
    return endingAfter<std::vector<TanMedium>>(
        *d, [this, d, mediumLeftOut] { return lookUpIn(*d, mediumLeftOut); });
  };
  co_return co_await guard_.tryLookUp<std::vector<TanMedium>>(std::move(lookUp));
}

// Apart from transport failures, FinTS errors do not reach the caller, who has to look at the bank
// parameters afterwards to learn whether the fetch brought any.
QCoro::Task<void> SessionSetup::fetchBankParametersAnonymously(bool refresh) {
  try {
    // Kept apart: g++ 12 mishandles co_await in both arms of a conditional.
    std::optional<IncomingMessage3> response;
    if (refresh) {
      response = co_await protocol_.refreshLimitsAnonymously();
    } else {
      response = co_await protocol_.fetchBankParametersAnonymously();
    }
    handler_.showBankMessages(*response);
  } catch (const FinTsTransportException&) {
    throw;
  } catch (const FinTsException&) {
    // The setup goes on with what it has.
  }
}

QCoro::Task<bool> SessionSetup::renewBankParameters() {
  switch (protocol_.bankParametersBrought()) {
    case BankParametersBrought::renewed:
      co_return true;
    case BankParametersBrought::unchanged:
      co_return false;
    case BankParametersBrought::none:
      break;
  }
  // A copy, not a reference, because the next calls may change what bpdRef() refers to.
  const auto before = protocol_.bpdRef();
  const bool reported = protocol_.expireBankParameters();
  co_await fetchBankParametersAnonymously();
  if (reported) co_return true;
  const auto& now = protocol_.bpdRef();
  if (!now) co_return false;
  // True only if the login would now run with other parameters: none before and some now gives
  // true, the same ones again give false.
  co_return !(before && before->sameAs(*now));
}

QCoro::Task<bool> SessionSetup::remedy(RefusalReason reason, TanMethod refusedMethod) {
  switch (reason) {
    case RefusalReason::emptyTanMediumRejected:
      co_return tans_.namePlaceholderInLookups();
    case RefusalReason::bankParametersOutdated:
      co_return co_await renewBankParameters();
    case RefusalReason::tanMethodNotAllowed: {
      if (!protocol_.bpdRef()) {
        co_await fetchBankParametersAnonymously();
      } else {
        const auto allowed = tans_.allowedMethods();
        const bool unlisted = std::any_of(allowed.begin(), allowed.end(), [this](const auto& c) {
          return !protocol_.bpdRef()->listsTanMethod(c);
        });
        // The result is ignored on purpose: whether the login is worth repeating depends on
        // replace() finding another method, with or without new parameters.
        if (unlisted) co_await renewBankParameters();
      }
      co_return co_await tans_.replace(std::move(refusedMethod));
    }
    case RefusalReason::systemIdRejected:
      co_return protocol_.forgetSystemId();
  }
  co_return false;
}

// The attempt may run several times, so it has to yield a new dialog on each call. The loop keeps
// no record of applied reasons; it relies on the guard's remediableReasons() to stop offering
// them.
QCoro::Task<std::unique_ptr<FinTs3Dialog>> SessionSetup::remedied(Login attempt) {
  // The attempt fails on the guard's check before anything is sent.
  if (guard_.hasRefusal()) co_return co_await attempt();
  bool limitsRefreshed = false;
  for (;;) {
    std::exception_ptr failure;
    try {
      co_return co_await attempt();
    } catch (...) {
      // Kept for use after the handler, since co_await is not allowed inside a catch block.
      failure = std::current_exception();
    }
    if (isBankError(failure)) {
      const std::optional<TanMethod> method = guard_.refusalMethod();
      if (!method) std::rethrow_exception(failure);
      std::optional<RefusalReason> applied;
      for (const RefusalReason reason : guard_.remediableReasons(failure)) {
        bool worked = false;
        std::exception_ptr remedyFailure;
        try {
          worked = co_await remedy(reason, *method);
        } catch (...) {
          remedyFailure = std::current_exception();
        }
        // The error of the remedy, not that of the login, reaches the caller here.
        if (remedyFailure) {
          guard_.pardon(failure, reason);
          std::rethrow_exception(remedyFailure);
        }
        if (worked) {
          applied = reason;
          break;
        }
        // Only outdated bank parameters let the next reason have its turn. If they prove unchanged
        // and tanMethodNotAllowed follows, the method is replaced instead; any other remedy
        // without effect ends the search.
        if (reason != RefusalReason::bankParametersOutdated) break;
      }
      if (!applied) std::rethrow_exception(failure);
      guard_.pardon(failure, *applied);
      continue;
    }
    // Comparing exception pointers asks whether this is the very error object the limits recorded,
    // not just one of the same type. Such a rejection earns one refresh of the limits and one more
    // try; the next one is passed on.
    if (limitsRefreshed || failure != protocol_.limits().rejection())
      std::rethrow_exception(failure);
    co_await fetchBankParametersAnonymously(true);
    limitsRefreshed = true;
  }
}

}  // namespace korvane::fints
