/*
 * Moves the company's period lock forward and refuses dates that PeriodLock::check rejects. Manual
 * and automatic locking meet in _movePeriodLock, which stores the setting with its log entry;
 * ensureJournal has to follow. The synced variant adds a sync before and after that step when a
 * session exists.
 */
#include "core/src/ledger/period_lock.h"
#include "data/src/store.h"

namespace korvane {

void Store::_requireOpen(const LocalDateTime& date, std::string_view subject) const {
  if (auto message = PeriodLock::check(company(), date, subject)) throw StateError(*message);
}

void Store::lockUntil(const LocalDateTime& date, bool autoLock) {
  _movePeriodLock(date, autoLock);
  // The lock stays when committing fails; the caller hears why.
  ensureJournal();
}

QCoro::Task<void> Store::lockUntilSynced(LocalDateTime date, bool autoLock) {
  _movePeriodLock(date, autoLock);
  if (session) co_await sync();
  ensureJournal();
  if (session) co_await sync();
}

void Store::_movePeriodLock(const LocalDateTime& date, bool autoLock) {
  _require(Permission::settingsWrite);
  _requireCompanyReadable();
  LocalDateTime day(date.date());
  auto previous = company().lockedUntil;
  // Only the calendar day counts: with a lock at 31 March, 1 April passes, but 31 March throws
  // again at whatever time.
  if (previous && LocalDateTime::compare(day, LocalDateTime(previous->date())) <= 0)
    throw StateError("Festschreibung kann nur vorwärts verschoben werden (bisher bis " +
                     _dmy(*previous) + ").");
  CompanySettings next = company();
  next.lockedUntil = day;
  std::string detail = "bis " + _dmy(day);
  if (previous) detail += " (vorher bis " + _dmy(*previous) + ")";
  _write([&](Client t) {
    _put("settings", "company", next.toJson(), t);
    _log("company", "company", autoLock ? "automatisch festgeschrieben" : "festgeschrieben", detail,
         t);
  });
  // Memory follows the write, so a throwing write leaves the old lock in force. books_ holds its
  // own copy, which must change too.
  company_ = std::move(next);
  if (books_) books_->company = CompanySettings(*company_);
  _notify();
}

std::optional<Date> Store::applyAutoLock(const LocalDateTime& now) {
  if (!can(Permission::settingsWrite)) return std::nullopt;
  auto target = PeriodLock::autoTarget(company(), now);
  if (!target) return std::nullopt;
  lockUntil(LocalDateTime(*target), true);
  return target;
}

}  // namespace korvane
