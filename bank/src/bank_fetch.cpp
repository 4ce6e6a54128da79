/*
 * Fetches the chosen connections one after another and imports their transactions into the store.
 * For each it opens a connector, awaits the transactions, imports them, closes the connector and
 * adds a result; a failure while fetching or importing becomes that connection's error text and
 * the loop goes on. Outcomes are written into the stored connections, which are saved once after
 * the loop. A process-wide flag refuses a second fetch while one is suspended.
 */
#include "bank/src/bank_fetch.h"

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "data/src/credential_store.h"
#include "data/src/store.h"

namespace korvane {
namespace {

bool g_running = false;

std::int64_t matchedCount(Store& store) {
  std::int64_t n = 0;
  for (const auto& t : store.bankTx) n += t.isMatched() ? 1 : 0;
  return n;
}

// Steps back 604,800 seconds, seven days, from the last fetch, so successive fetches overlap:
// after one on 15 March at 10:00 the next asks from 8 March at 10:00. A connection without a
// stored date starts on 1 January of this year.
LocalDateTime startOf(const BankConnection& c) {
  if (!c.lastFetch.empty()) {
    try {
      const LocalDateTime last = LocalDateTime::parse(c.lastFetch);
      return LocalDateTime::fromEpochMicros(last.toEpochMicros() - 604'800LL * 1'000'000);
    } catch (const std::exception&) {
      // An unreadable date fetches the year.
    }
  }
  return LocalDateTime(Date{Date::today().year, 1, 1});
}

std::string messageOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "Unbekannter Fehler";
  }
}

}  // namespace

bool bankFetchRunning() { return g_running; }

void saveBankConnections(Store& store) {
  try {
    store.saveUi();
  } catch (const KeyringUnavailable&) {
  }
}

std::string BankFetchResult::summary() const {
  if (fehler) return connection.label() + ": " + *fehler;
  std::string out = connection.label() + ": " + counted(gelesen, "Umsatz", "Umsätze") +
                    " gelesen, " + std::to_string(neu) + " neu";
  if (perRegel >= 1) out += ", " + std::to_string(perRegel) + " automatisch zugeordnet";
  return out;
}

Json BankFetchResult::toJson() const {
  Json j = Json::object();
  j["id"] = connection.id;
  j["name"] = connection.label();
  j["gelesen"] = gelesen;
  j["neu"] = neu;
  j["perRegel"] = perRegel;
  if (fehler) j["fehler"] = *fehler;
  return j;
}

QCoro::Task<std::vector<BankFetchResult>> fetchBanks(Store& store, BankPrompts& prompts,
                                                     std::optional<std::string> onlyId,
                                                     std::optional<LocalDateTime> since) {
  if (g_running) throw StateError("Es läuft bereits ein Bankabruf.");
  g_running = true;
  // Clears the flag on every way out, the throws below included; otherwise one failed call would
  // block fetching until a restart.
  struct Clear {
    ~Clear() { g_running = false; }
  } clear;

  // These point into the stored list, so outcomes land there directly; the list must not be
  // rebuilt while a fetch is suspended.
  std::vector<BankConnection*> taken;
  for (auto& c : store.ui.bankConnections)
    if (!onlyId || c.id == *onlyId) taken.push_back(&c);
  if (taken.empty()) {
    if (!onlyId)
      throw StateError("Keine Bankverbindung eingerichtet (Einstellungen > Bankverbindungen).");
    throw StateError("Bankverbindung " + *onlyId + " nicht gefunden.");
  }
  std::vector<BankFetchResult> results;
  for (BankConnection* c : taken) {
    // Noted before the bank is asked, so bookings made during the fetch fall after the stored
    // date.
    const LocalDateTime started = LocalDateTime::now();
    // A caller without the right to write finance data starts no bank login.
    if (!store.can(Permission::financeWrite)) {
      std::string message;
      try {
        store._require(Permission::financeWrite);
      } catch (const StateError& e) {
        message = e.what();
      }
      c->lastError = message;
      results.push_back({.connection = c->copy(), .fehler = message});
      continue;
    }
    // The user's savePin choice in a PIN prompt is saved with the list.
    SavePinKeeper asking(prompts, *c);
    std::unique_ptr<BankConnector> connector = openBankConnector(*c, asking);
    // A catch block cannot co_await, so the exception is carried out of it and the connector is
    // closed on success and failure alike.
    std::exception_ptr failure;
    BankFetchResult result{.connection = c->copy()};
    try {
      const auto fetched = co_await connector->transactions(since ? *since : startOf(*c));
      // The import may match transactions itself: 12 matched before and 15 after give a perRegel
      // of 3.
      const std::int64_t before = matchedCount(store);
      result.neu = store.importBank(fetched);
      result.perRegel = matchedCount(store) - before;
      result.gelesen = static_cast<std::int64_t>(fetched.size());
      const auto warning = connector->warning();
      c->lastResult =
          std::to_string(result.gelesen) + " gelesen, " + std::to_string(result.neu) + " neu";
      c->lastError = warning.value_or("");
      // After a partial delivery the old date stays, and the next fetch starts from it again.
      if (!warning) c->lastFetch = started.toIso();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      const std::string message = messageOf(failure);
      c->lastError = message;
      result = {.connection = c->copy(), .fehler = message};
    }
    co_await connector->close();
    result.connection = c->copy();
    results.push_back(std::move(result));
  }
  saveBankConnections(store);
  co_return results;
}

}  // namespace korvane
