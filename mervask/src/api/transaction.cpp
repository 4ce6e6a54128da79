#include "mervask/src/api/transaction.h"

#include "mervask/src/api/database.h"

namespace korvane::mervask {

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

void MervaskDatabase::checkTransaction(std::int64_t txnId) const {
  if (txnId != 0 && txnId != currentTxn_) {
    throw StateError(
        "The transaction is no longer active. Make sure you (a)wait all pending operations in "
        "your transaction block");
  }
}

void MervaskDatabase::refuseWrites() const {
  throw DatabaseException(DatabaseException::errWriteFailed,
                          "Die Datenbankdatei konnte nicht geschrieben werden; bis zum erneuten "
                          "Öffnen sind keine Änderungen möglich: " +
                              path());
}

void MervaskDatabase::commitTransaction() {
  // Entries: stores in creation order, within a store the order of first write.
  std::vector<std::pair<MervaskStore*, RecordPtr>> entries;
  for (auto& s : stores_) {
    for (const auto& r : s->txnRecords()) entries.emplace_back(s.get(), r);
  }
  if (!entries.empty()) {
    if (isReadOnly()) throw DatabaseException(DatabaseException::errReadOnly, "Read-only database");
    if (writeFailed_) refuseWrites();
    // Encoding first: a value that cannot be written fails before anything changes.
    std::vector<std::string> lines;
    lines.reserve(entries.size());
    for (const auto& [s, r] : entries) lines.push_back(encodeRecordLine(*r, s->name()));
    try {
      storage_.appendLines(lines);
    } catch (const std::exception& e) {
      // What reached the disk is unknown until the file is read again.
      writeFailed_ = true;
      throw DatabaseException(DatabaseException::errWriteFailed,
                              "Die Änderung konnte nicht in die Datenbankdatei geschrieben "
                              "werden: " +
                                  std::string(e.what()));
    }
    for (const auto& [s, r] : entries) {
      if (s->setRecordInMemory(r)) ++stat_.obsoleteLineCount;
      ++stat_.lineCount;
    }
  }
  endTransaction();
  if (!entries.empty() && compactionRuleHolds()) {
    try {
      txnCompact();
    } catch (...) {
      // The file is whole either way (the rename is atomic), so the commit
      // stands; the next commit tries again.
    }
  }
}

}  // namespace korvane::mervask
