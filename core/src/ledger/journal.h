#pragma once

// The journal of committed bookings ("festgeschrieben"): the bookings of a
// closed stretch of days, numbered on from the batch before, frozen into a
// batch and sealed with a SHA-256 hash over its content and the hash of the
// batch before, so that the stored batches form a chain.
//
// Stored batches are read through `verifyJournal`, which never fails: a map
// it cannot read becomes a problem text, never an exception.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/json.h"
#include "core/src/ledger/datev_booking.h"

namespace korvane {

// One committed booking; the fields mean those of DatevBooking.
struct JournalEntry {
  std::int64_t nr = 0;
  Date date{};
  std::string account{};
  std::string counter{};
  Decimal amount{};
  bool debit = true;
  std::string document{};
  std::string text{};
  std::optional<std::string> kost{};
  std::optional<std::string> kost2{};
  std::optional<Decimal> tax{};
  std::optional<std::string> taxAccount{};
  bool taxOnCounter = false;
  std::optional<Decimal> rcTax{};

  static JournalEntry of(const DatevBooking& booking, std::int64_t nr);
  // "nr" must be a whole number and "date" a date text; the rest falls back
  // to its default when missing.
  static JournalEntry fromJson(const Json& map);
  // Optional keys only when set, "taxOnCounter" only when true.
  Json toJson() const;
  // The booking the ledger expands (no document link, no BU key).
  DatevBooking booking() const;

  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

struct JournalBatch {
  Date from{};
  Date to{};
  std::int64_t firstNumber = 1;
  std::vector<JournalEntry> entries{};
  LocalDateTime createdAt = LocalDateTime::nowUtc();
  std::string user{};
  std::string chart{};
  std::string previousHash{};  // empty for the first batch
  std::string hash{};          // 64 lowercase hex digits

  // "from", "to" and "createdAt" must be date texts and "firstNumber" a
  // whole number; the texts fall back to empty.
  static JournalBatch fromJson(const Json& map);
  // Keys in the stored order; "createdAt" in UTC with milliseconds and "Z".
  Json toJson() const;
  // The hashed text: the content of toJson without "hash", keys sorted by
  // UTF-16 code units, no whitespace (jsonEncodeSorted).
  std::string canonicalContent() const;
  // SHA-256 of the canonical content as 64 lowercase hex digits.
  std::string computeHash() const;

  std::string id() const;
  Decimal total() const;
  std::int64_t lastNumber() const {
    return firstNumber + static_cast<std::int64_t>(entries.size()) - 1;
  }

  friend bool operator==(const JournalBatch&, const JournalBatch&) = default;
};

// What the stored batches say.
struct JournalCheck {
  std::vector<JournalBatch> batches{};  // every readable batch, by end date
  // The first `ledgerRun` batches are the run the ledger takes: each begins
  // the day after the one before. A batch that overlaps or leaves a gap ends
  // it; the days after the run come from the records.
  std::size_t ledgerRun = 0;
  std::vector<std::string> problems{};

  std::span<const JournalBatch> ledgerBatches() const {
    return std::span<const JournalBatch>(batches).first(ledgerRun);
  }
  // Entries of all readable batches.
  std::int64_t entries() const;
  // The last day the ledger takes from batches, none without a batch.
  std::optional<Date> until() const;
};

// "j-" and the date as eight digits.
std::string journalBatchId(const Date& to);

// The next batch over the bookings of `from` to `to`, numbered on from
// `previous`. StateError "Zeitraum endet vor dem Beginn" and "Der Stapel muss
// am <Tag> beginnen." when the days do not follow on.
JournalBatch buildJournalBatch(const std::vector<DatevBooking>& bookings, const std::string& chart,
                               const Date& from, const JournalBatch* previous, const Date& to,
                               const std::string& user,
                               const LocalDateTime& createdAt = LocalDateTime::nowUtc());

// The first rule the stored map `batch` breaks after the stored map
// `previous` (none for the first batch), as a German message, or none.
std::optional<std::string> journalAppendViolation(const Json* previous, const Json& batch);
// The map with the greatest "to" text, the first of equals; none for none.
const Json* lastJournalBatch(const std::vector<Json>& maps);
// Every stored map in order of its "to", each checked against the readable
// one before it. Never throws.
JournalCheck verifyJournal(const std::vector<Json>& maps);

// Every entry of the batches as CSV lines ending in CR LF, the header first.
std::string journalCsv(std::span<const JournalBatch> batches);

}  // namespace korvane
