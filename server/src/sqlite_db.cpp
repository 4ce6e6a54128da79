/*
 * Serves the Db interface from one SQLite connection, opened without SQLite's own locking, so a
 * mutex serialises every use of it after construction. A transaction begins, hands the caller's
 * work a Tx whose SQL runs through statements cached for the connection, and then commits, or
 * rolls back when anything throws. SQLite's result codes turn into DbUnavailable when the database
 * cannot be used at the moment and into DbError otherwise. Backup and restore copy whole databases
 * page by page under the same mutex.
 */
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "server/src/db.h"

namespace korvane::server {
namespace {

// The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
// 0xff gives 5, SQLITE_BUSY.
bool unavailable(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PROTOCOL:
      return true;
    default:
      return false;
  }
}

// Call it right after the failing call, since the connection keeps only its latest message. The
// locked and full cases come before the general test, which would match them too and lose their
// own wording.
[[noreturn]] void fail(sqlite3* db, int code, const std::string& what) {
  const std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
    throw DbUnavailable("Die Datenbank ist gerade gesperrt. Bitte gleich noch einmal versuchen.");
  if ((code & 0xff) == SQLITE_FULL)
    throw DbUnavailable("Der Datenträger des Servers ist voll. Bitte den Administrator verständigen.");
  if (unavailable(code)) throw DbUnavailable("Die Datenbank ist nicht erreichbar (" + detail + ").");
  throw DbError(what + ": " + detail);
}

// Prepared once a connection: a push runs the same few statements for
// thousands of changes.
class Statements {
 public:
  ~Statements() { clear(); }
  sqlite3_stmt* get(sqlite3* db, const std::string& sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return it->second;
    // A full cache is dropped whole, which finalises every statement handed out before. A caller
    // must therefore be done with one statement before it asks for the next.
    if (cache_.size() >= 256) clear();
    sqlite3_stmt* s = nullptr;
    // Only the first statement in the text is compiled, as the pointer to the rest is not asked
    // for.
    const int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(s);
      fail(db, rc, "SQL");
    }
    return cache_.emplace(sql, s).first->second;
  }
  void clear() {
    for (auto& [sql, s] : cache_) sqlite3_finalize(s);
    cache_.clear();
  }

 private:
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// Leaves a cached statement ready for its next use, its parameters unbound:
// they point into the caller's values.
struct Used {
  sqlite3_stmt* s;
  // Runs on exceptions too. Without the reset, SQLite would refuse to bind new values to a
  // statement that has been stepped.
  ~Used() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

// Lives for one SqliteDb::transaction, which holds the mutex meanwhile. It borrows the connection
// and the cache and neither begins nor commits anything itself.
class SqliteTx : public Tx {
 public:
  SqliteTx(sqlite3* db, Statements& statements) : db_(db), statements_(statements) {}

 private:
  void run(const std::string& sql, const std::vector<Value>& params, std::vector<Row>* out) override {
    Used st{statements_.get(db_, sql)};
    int rc = SQLITE_OK;
    // SQLite counts parameters from 1, so params[0] goes to the first. One value too many fails as
    // out of range; a parameter left without a value counts as NULL.
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int at = static_cast<int>(i + 1);
      const Value& v = params[i];
      // Text is bound without a copy (SQLITE_STATIC), so `params` must stay unchanged until the
      // last step; `st` unbinds it before run returns.
      if (isNull(v))
        rc = sqlite3_bind_null(st.s, at);
      else if (std::holds_alternative<std::int64_t>(v))
        rc = sqlite3_bind_int64(st.s, at, asInt(v));
      else
        rc = sqlite3_bind_text(st.s, at, asText(v).data(), static_cast<int>(asText(v).size()),
                               SQLITE_STATIC);
      if (rc != SQLITE_OK) fail(db_, rc, "SQL-Parameter");
    }
    for (;;) {
      rc = sqlite3_step(st.s);
      if (rc == SQLITE_DONE) return;
      if (rc != SQLITE_ROW) fail(db_, rc, "SQL");
      // Rows nobody wants are still stepped through, so the statement runs to its end.
      if (!out) continue;
      Row r;
      const int n = sqlite3_column_count(st.s);
      for (int c = 0; c < n; ++c) {
        // Goes by the type of the value in this row, not by the column's declared type.
        switch (sqlite3_column_type(st.s, c)) {
          case SQLITE_NULL:
            r.emplace_back(nullptr);
            break;
          case SQLITE_INTEGER:
            r.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(st.s, c)));
            break;
          default: {
            // Floating-point values and blobs arrive as text as well: 1.5 becomes "1.5". The text
            // is fetched before its length, because the conversion may change the number of bytes.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st.s, c));
            r.emplace_back(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st.s, c))));
          }
        }
      }
      out->push_back(std::move(r));
    }
  }

  sqlite3* db_;
  Statements& statements_;
};

// The mutex is not recursive: work running inside transaction must not call transaction, backup or
// restore on the same object.
class SqliteDb : public Db {
 public:
  explicit SqliteDb(const std::string& path) : path_(path) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
      // A failed open usually still yields a handle, which holds the message and has to be closed.
      const std::string detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError("Datenbank " + path + " lässt sich nicht öffnen: " + detail);
    }
    // A writer that finds the file locked waits this long before the request
    // is answered with 503.
    sqlite3_busy_timeout(db_, 5000);
    // The busy timeout is set first because switching to WAL may itself meet a lock. Foreign keys
    // are off by default in SQLite and are switched on per connection, outside a transaction.
    plain("PRAGMA journal_mode=WAL");
    plain("PRAGMA synchronous=NORMAL");
    plain("PRAGMA foreign_keys=ON");
  }
  ~SqliteDb() override {
    // sqlite3_close refuses to close a connection that still has unfinalised statements.
    statements_.clear();
    sqlite3_close(db_);
  }

  void transaction(bool writing, const std::function<void(Tx&)>& work) override {
    std::lock_guard lock(mutex_);
    // IMMEDIATE takes the write lock now, so waiting for another writer happens before any work is
    // done. It stands outside the try because a failed BEGIN leaves nothing to roll back.
    plain(writing ? "BEGIN IMMEDIATE" : "BEGIN");
    SqliteTx tx(db_, statements_);
    try {
      work(tx);
      plain("COMMIT");
    } catch (...) {
      // The result is ignored: SQLite may have rolled back by itself already, and a second
      // exception here would hide the first. A COMMIT that fails also ends up here.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::string engine() const override { return "sqlite"; }

  void backup(const std::string& target) override {
    std::lock_guard lock(mutex_);
    copy(db_, target);
  }

  void restore(const std::string& source) override {
    std::lock_guard lock(mutex_);
    statements_.clear();
    // Read from a copy beside the database: opening the backup itself,
    // even read-only, may write its journal beside it, and where it may
    // not, reading fails. A journal that came with the backup comes along.
    const std::string copy = path_ + ".wiederherstellen";
    const auto removeCopy = [&] {
      std::error_code ignored;
      for (const char* end : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(copy + end, ignored);
    };
    // copy_file refuses an existing target, so leftovers of an interrupted restore must go first.
    // An old journal would also be taken for the new copy's.
    removeCopy();
    try {
      copyFile(source, copy);
      if (std::filesystem::exists(source + "-wal")) copyFile(source + "-wal", copy + "-wal");
      restoreFrom(source, copy);
    } catch (...) {
      removeCopy();
      throw;
    }
    // By now restoreFrom has closed its connection to the copy.
    removeCopy();
  }

 private:
  // For SQL without parameters or wanted rows, past the statement cache. The SQL itself heads the
  // error text, as in "COMMIT: ...".
  void plain(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc, sql);
  }

  [[noreturn]] static void restoreFailed(const std::string& why) {
    throw DbError("Wiederherstellung fehlgeschlagen: " + why);
  }

  // The copy takes over the source's permissions, so a read-only backup would yield a copy that
  // cannot be opened for writing; hence they are set to owner read and write.
  static void copyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, error);
    if (!error)
      std::filesystem::permissions(
          to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
    if (!error) return;
    const std::string what = error == std::errc::no_such_file_or_directory ? "gibt es nicht"
                             : error == std::errc::permission_denied
                                 ? "darf der Dienstbenutzer nicht lesen"
                             : error == std::errc::no_space_on_device
                                 ? "passt nicht mehr auf den Datenträger der Datenbank"
                                 : "lässt sich nicht lesen (" + error.message() + ")";
    restoreFailed("Die Datei " + from + " " + what + ".");
  }

  // From the copy of `source` into the open database, whole or not at all.
  void restoreFrom(const std::string& source, const std::string& copy) {
    // Closes the copy on every way out, including the throws below; closing null does nothing.
    struct Closed {
      sqlite3* db = nullptr;
      ~Closed() { sqlite3_close(db); }
    } from;
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new, empty database.
    int rc = sqlite3_open_v2(copy.c_str(), &from.db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) restoreFailed("Die Sicherung " + source + " lässt sich nicht öffnen.");
    // Another file in its place would replace the firm's data with nothing.
    rc = sqlite3_exec(from.db, "SELECT value FROM meta WHERE key = 'logId'", nullptr, nullptr,
                      nullptr);
    if (rc != SQLITE_OK)
      restoreFailed("Die Datei " + source + " ist keine Sicherung von korvane-sync (" +
                    germanReason(rc) + ").");
    sqlite3_backup* b = sqlite3_backup_init(db_, "main", from.db, "main");
    if (!b)
      restoreFailed("Die Datenbank ist nicht bereit (" + germanReason(sqlite3_errcode(db_)) + ").");
    // Copies 256 pages a step: 600 pages take three steps, OK, OK and DONE. A lock only delays the
    // loop, with no limit on the tries; any other code ends it.
    do {
      rc = sqlite3_backup_step(b, 256);
      if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Before it is done, finishing rolls the database back to what it was.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
      restoreFailed("Die Datenbank bleibt, wie sie war (" + germanReason(rc) + ").");
  }

  // Worded for restoreFrom: SQLITE_ERROR means missing tables only because its check query fails
  // that way.
  static std::string germanReason(int code) {
    switch (code & 0xff) {
      case SQLITE_NOTADB:
        return "die Datei ist keine SQLite-Datenbank";
      case SQLITE_CORRUPT:
        return "die Datei ist beschädigt";
      case SQLITE_ERROR:
        return "ihr fehlen die Tabellen von korvane-sync";
      case SQLITE_READONLY:
        return "die Datenbank ist schreibgeschützt";
      case SQLITE_FULL:
        return "der Datenträger ist voll";
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        return "die Datenbank ist gesperrt; läuft der Dienst noch?";
      case SQLITE_IOERR:
        return "Lese- oder Schreibfehler";
      case SQLITE_CANTOPEN:
        return "die Datei lässt sich nicht öffnen";
      default:
        return std::string("SQLite: ") + sqlite3_errstr(code);
    }
  }

  // The online backup from the open database into a file.
  static void copy(sqlite3* open, const std::string& file) {
    sqlite3* other = nullptr;
    int rc =
        sqlite3_open_v2(file.c_str(), &other, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
      const std::string detail = other ? sqlite3_errmsg(other) : sqlite3_errstr(rc);
      sqlite3_close(other);
      throw DbError("Sicherung " + file + " lässt sich nicht öffnen: " + detail);
    }
    sqlite3_backup* b = sqlite3_backup_init(other, "main", open, "main");
    if (!b) {
      const std::string detail = sqlite3_errmsg(other);
      sqlite3_close(other);
      throw DbError("Sicherung fehlgeschlagen: " + detail);
    }
    // If another connection changes the source between steps, SQLite starts the copy over by
    // itself.
    do {
      rc = sqlite3_backup_step(b, 256);
      if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Finishing leaves the backup's error on the destination connection, so the message is read
    // after it and before the close.
    sqlite3_backup_finish(b);
    const std::string detail = sqlite3_errmsg(other);
    sqlite3_close(other);
    if (rc != SQLITE_DONE) throw DbError("Sicherung fehlgeschlagen: " + detail);
  }

  // Kept so that restore can place its working copy beside the database.
  std::string path_;
  sqlite3* db_ = nullptr;
  Statements statements_;
  std::mutex mutex_;
};

}  // namespace

// Creates the database file if there is none; a failure throws, so the result is never null.
std::unique_ptr<Db> openSqlite(const std::string& path) { return std::make_unique<SqliteDb>(path); }

}  // namespace korvane::server
