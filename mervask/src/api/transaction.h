#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace korvane::mervask {

class MervaskDatabase;

// One transaction of a database, handed to the action of
// MervaskDatabase::transaction. A small value: a copy kept beyond the action
// refuses every operation with the "no longer active" state error.
class MervaskTransaction {
 public:
  MervaskTransaction(MervaskDatabase* db, std::int64_t id) : db_(db), id_(id) {}
  MervaskDatabase& database() const { return *db_; }
  std::int64_t id() const { return id_; }
  bool completed() const;
  std::string debugText() const;

 private:
  MervaskDatabase* db_;
  std::int64_t id_;
};

// The database (each write its own transaction, reads of the committed
// state) or a running transaction (reads see its own writes).
class DatabaseClient {
 public:
  DatabaseClient(MervaskDatabase& db) : db_(&db) {}  // NOLINT: both act as client
  DatabaseClient(const std::shared_ptr<MervaskDatabase>& db) : db_(db.get()) {}  // NOLINT
  DatabaseClient(const MervaskTransaction& txn)                                  // NOLINT
      : db_(&txn.database()), txnId_(txn.id()) {}

  MervaskDatabase& database() const { return *db_; }
  // 0 for the database client.
  std::int64_t txnId() const { return txnId_; }
  bool isTransaction() const { return txnId_ != 0; }

 private:
  MervaskDatabase* db_;
  std::int64_t txnId_ = 0;
};

}  // namespace korvane::mervask
