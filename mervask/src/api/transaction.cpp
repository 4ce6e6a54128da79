/*
 * Runs one transaction at a time: currentTxn_ holds its id, or 0 when none runs. A commit collects
 * the records the stores hold for the transaction, appends them to the file as encoded lines and
 * only then puts them into memory, so a failed append leaves the records in memory as they were.
 * Such a failure is kept in writeFailed_ and goodSize_, and the next commit with records repairs
 * the end of the file before it appends. Compaction follows a commit or the release of the last
 * hold.
 */
#include "mervask/src/api/transaction.h"

#include <cerrno>

#include "mervask/src/api/database.h"
#include "mervask/src/io/file_system.h"

namespace korvane::mervask {

// The counter test keeps an id that was never handed out from counting as completed: with the
// counter at 5 and no transaction running, 5 is completed and 6 is not.
bool MervaskTransaction::completed() const {
  return db_->currentTransactionId() != id_ && id_ <= db_->transactionCounter();
}

std::string MervaskTransaction::debugText() const {
  return "txn " + std::to_string(id_) + (completed() ? " completed" : "");
}

std::int64_t MervaskDatabase::beginTransaction() {
  if (closed_ || !opened_)
    throw DatabaseException(DatabaseException::errDatabaseClosed, "database is closed");
  if (currentTxn_ != 0) {
    throw StateError(
        "A transaction is running: inside its action, use the transaction as client, not the "
        "database");
  }
  currentTxn_ = ++txnCounter_;
  return currentTxn_;
}

void MervaskDatabase::endTransaction() {
  for (auto& s : stores_) s->txnDrop();
  changesListener_.txnClearChanges();
  currentTxn_ = 0;
}

// Id 0 belongs to the database client and passes at any time; with transaction 7 running, 7 passes
// too and 6 throws.
void MervaskDatabase::checkTransaction(std::int64_t txnId) const {
  if (txnId != 0 && txnId != currentTxn_) {
    throw StateError(
        "The transaction is no longer active. Make sure you (a)wait all pending operations in "
        "your transaction block");
  }
}

void MervaskDatabase::refuseWrites(const std::string& detail) const {
  throw DatabaseException(DatabaseException::errWriteFailed,
                          "Die Datenbankdatei ist nach einem Schreibfehler nicht mehr so, wie "
                          "Korvane sie zuletzt geschrieben hat. Bis zum Neustart sind keine "
                          "Änderungen möglich; bitte Korvane neu starten.",
                          detail + ": " + path());
}

// Returns only when the end of the file is whole again. If the check itself throws, writeFailed_
// and goodSize_ stay set and a later commit checks once more; an unknown size or a file that is
// not whole sets damaged_ instead.
void MervaskDatabase::recoverFromFailedWrite() {
  if (damaged_ || !goodSize_) {
    damaged_ = true;
    refuseWrites("Größe der Datei vor dem Schreibfehler unbekannt");
  }
  bool whole = false;
  try {
    whole = storage_.repairTail(*goodSize_);
  } catch (const std::exception& e) {
    // Still no space, or the disk still fails: refused like the write itself.
    throw DatabaseException(DatabaseException::errWriteFailed, writeFailureMessage(e),
                            "Prüfen nach Schreibfehler: " + std::string(e.what()));
  }
  if (!whole) {
    damaged_ = true;
    refuseWrites("Datei nach Schreibfehler kürzer als erwartet oder letzte Zeile unvollständig");
  }
  writeFailed_ = false;
  goodSize_.reset();
}

void MervaskDatabase::commitTransaction() {
  // Entries: stores in creation order, within a store the order of first write.
  std::vector<std::pair<MervaskStore*, RecordPtr>> entries;
  for (auto& s : stores_) {
    for (const auto& r : s->txnRecords()) entries.emplace_back(s.get(), r);
  }
  // Without records the commit skips the read-only and damage checks too and just ends the
  // transaction.
  if (!entries.empty()) {
    if (isReadOnly()) throw DatabaseException(DatabaseException::errReadOnly, "Read-only database");
    refuseWhileDamaged();
    if (writeFailed_) recoverFromFailedWrite();
    // Encoding first: a value that cannot be written fails before anything changes.
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    // Same order as entries; lines already made are moved out, empty ones encoded now.
    for (auto& s : stores_) {
      auto& made = s->txnLines();
      const auto& records = s->txnRecords();
      for (std::size_t i = 0; i < records.size(); ++i)
        lines.push_back(made[i].empty() ? encodeRecordLine(*records[i], s->name())
                                        : std::move(made[i]));
    }
    std::optional<std::uint64_t> before;
    std::string written;
    try {
      storage_.appendLines(lines, &before, &written);
    } catch (const std::exception& e) {
      // What reached the disk is unknown until the next commit looks.
      writeFailed_ = true;
      // Empty if appendLines failed before it set the size; the next commit with records then
      // marks the database damaged.
      goodSize_ = before;
      throw DatabaseException(DatabaseException::errWriteFailed, writeFailureMessage(e),
                              std::string(e.what()));
    }
    for (const auto& [s, r] : entries) {
      if (s->setRecordInMemory(r)) ++stat_.obsoleteLineCount;
      ++stat_.lineCount;
    }
    appended(written);
  }
  endTransaction();
  // entries still holds the records here, though the stores have dropped theirs.
  if (!entries.empty() && compactionHolds_ == 0 && compactionRuleHolds()) {
    try {
      txnCompact();
    } catch (...) {
      // The file is whole either way (the rename is atomic), so the commit
      // stands; the next commit tries again.
    }
  }
}

// Commits skip compaction while a hold is out, so the last release makes up for it. A running
// transaction is left alone, as its own commit can compact.
void MervaskDatabase::releaseCompaction() {
  if (compactionHolds_ > 0) --compactionHolds_;
  if (compactionHolds_ > 0 || !opened_ || closed_ || currentTxn_ != 0 || isReadOnly()) return;
  if (!compactionRuleHolds()) return;
  try {
    txnCompact();
  } catch (...) {
    // As after a commit: the file is whole either way; the next commit tries again.
  }
}

std::string writeFailureMessage(const std::exception& e) {
  const auto* fsError = dynamic_cast<const FileSystemException*>(&e);
  const int err = fsError ? fsError->osError() : 0;
  if (err == ENOSPC || err == EDQUOT)
    return "Kein Speicherplatz mehr auf dem Datenträger: Die Änderung wurde nicht gespeichert. "
           "Bitte Platz schaffen und es noch einmal versuchen.";
  if (err == EACCES || err == EPERM || err == EROFS)
    return "Die Datenbankdatei darf nicht geschrieben werden: Die Änderung wurde nicht "
           "gespeichert.";
  return "Die Änderung konnte nicht in die Datenbankdatei geschrieben werden (Fehler des "
         "Datenträgers). Sie wurde nicht gespeichert.";
}

}  // namespace korvane::mervask
