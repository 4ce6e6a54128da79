#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <map>
#include <mutex>

#include "server/src/db.h"

extern char** environ;

namespace korvane::server {
namespace {

constexpr const char* kGone =
    "Die Datenbank ist nicht erreichbar (PostgreSQL). Bitte gleich noch einmal versuchen.";

// Every writer holds this lock until its commit, so the change log's next
// sequence number and each number range's counter are read and raised by one
// writer at a time, across all servers and admin commands on the database.
// An advisory lock, because the first writer creates the tables.
constexpr const char* kWriteLock = "SELECT pg_advisory_xact_lock(7201190068)";

// SQL with "?" placeholders as PostgreSQL's "$1, $2, …"; quoted text stays.
std::string numbered(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 8);
  int n = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

// Class 08: the line is gone; 57P0x: the server shuts down or starts; 53: no
// disk, memory or connection left; 40: serialisation or deadlock; 55P03: a
// lock not granted in time. Each may pass, so the device tries again.
bool passing(const char* state) {
  if (!state) return false;
  const std::string s(state);
  return s.starts_with("08") || s.starts_with("57P0") || s.starts_with("53") ||
         s.starts_with("40") || s == "55P03";
}

[[noreturn]] void fail(PGconn* conn, const PGresult* result, const std::string& what) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const std::string detail =
      result && *PQresultErrorMessage(result) ? PQresultErrorMessage(result) : PQerrorMessage(conn);
  if (PQstatus(conn) != CONNECTION_OK) throw DbUnavailable(kGone);
  if (state && std::string(state).starts_with("53100"))
    throw DbUnavailable(
        "Der Datenträger des Servers ist voll. Bitte den Administrator verständigen.");
  if (state && (std::string(state) == "55P03" || std::string(state).starts_with("40")))
    throw DbUnavailable("Die Datenbank ist gerade gesperrt. Bitte gleich noch einmal versuchen.");
  if (passing(state)) throw DbUnavailable(kGone);
  throw DbError(what + ": " + detail);
}

struct Result {
  PGresult* r = nullptr;
  ~Result() { PQclear(r); }
};

bool integerType(Oid type) { return type == 20 || type == 21 || type == 23; }  // int8, int2, int4

class PostgresTx : public Tx {
 public:
  PostgresTx(PGconn* conn, std::map<std::string, std::string>& prepared)
      : conn_(conn), prepared_(prepared) {}

 private:
  // Prepared once a connection: a push runs the same few statements a
  // thousand times.
  const std::string& statement(const std::string& sql, const std::vector<Value>& params) {
    auto it = prepared_.find(sql);
    if (it != prepared_.end()) return it->second;
    const std::string name = "k" + std::to_string(prepared_.size() + 1);
    std::vector<Oid> types;
    for (const Value& v : params)
      types.push_back(std::holds_alternative<std::int64_t>(v) ? 20 : isNull(v) ? 0 : 25);
    Result r{PQprepare(conn_, name.c_str(), numbered(sql).c_str(), static_cast<int>(types.size()),
                       types.data())};
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK) fail(conn_, r.r, "SQL");
    return prepared_.emplace(sql, name).first->second;
  }

  void run(const std::string& sql, const std::vector<Value>& params,
           std::vector<Row>* out) override {
    const std::string& name = statement(sql, params);
    // Texts as they are (a record's text is not copied once more), numbers
    // written out.
    std::vector<std::string> numbers(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (isNull(params[i])) continue;
      if (std::holds_alternative<std::int64_t>(params[i])) {
        numbers[i] = std::to_string(asInt(params[i]));
        values[i] = numbers[i].c_str();
      } else {
        values[i] = asText(params[i]).c_str();
      }
    }
    Result r{PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(),
                            nullptr, nullptr, 0)};
    const ExecStatusType status = PQresultStatus(r.r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(conn_, r.r, "SQL");
    if (!out || status != PGRES_TUPLES_OK) return;
    const int rows = PQntuples(r.r), columns = PQnfields(r.r);
    out->reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      Row row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(r.r, i, c)) {
          row.emplace_back(nullptr);
          continue;
        }
        const char* p = PQgetvalue(r.r, i, c);
        const auto n = static_cast<std::size_t>(PQgetlength(r.r, i, c));
        if (integerType(PQftype(r.r, c))) {
          std::int64_t v = 0;
          std::from_chars(p, p + n, v);
          row.emplace_back(v);
        } else {
          row.emplace_back(std::string(p, n));
        }
      }
      out->push_back(std::move(row));
    }
  }

  PGconn* conn_;
  std::map<std::string, std::string>& prepared_;
};

struct Connection {
  PGconn* conn = nullptr;
  std::map<std::string, std::string> prepared{};
  ~Connection() { PQfinish(conn); }
};

// The parts of a connection string, without the password: the password goes
// to pg_dump and pg_restore in their environment, not on their command line.
struct Conninfo {
  std::string withoutPassword{};
  std::optional<std::string> password{};
};

Conninfo split(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (!options) {
    const std::string detail = error ? error : "";
    PQfreemem(error);
    throw DbError("Ungültige PostgreSQL-Adresse: " + detail);
  }
  Conninfo out;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val || !*o->val) continue;
    if (std::string(o->keyword) == "password") {
      out.password = o->val;
      continue;
    }
    std::string quoted;
    for (const char* c = o->val; *c; ++c) {
      if (*c == '\'' || *c == '\\') quoted += '\\';
      quoted += *c;
    }
    out.withoutPassword += std::string(o->keyword) + "='" + quoted + "' ";
  }
  PQconninfoFree(options);
  return out;
}

// Runs a PostgreSQL client program without a shell; its messages come
// through a pipe, so that nothing is written beside the backup, and are
// shown after `failed` when it fails.
void runTool(const std::vector<std::string>& args, const Conninfo& info,
             const std::string& failed) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("PGPASSWORD=")) env.emplace_back(*e);
  if (info.password) env.push_back("PGPASSWORD=" + *info.password);
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  int said[2];
  if (::pipe2(said, O_CLOEXEC) != 0) throw DbError(failed + "keine Pipe für " + args[0] + ".");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, said[1], 1);
  posix_spawn_file_actions_adddup2(&actions, said[1], 2);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(said[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(said[0]);
  if (spawned != 0)
    throw DbError(failed + args[0] + " lässt sich nicht starten (Paket postgresql-client).");
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw DbError(failed + args[0] + " meldet: " + output);
}

class PostgresDb : public Db {
 public:
  explicit PostgresDb(const std::string& conninfo) : conninfo_(conninfo) {
    // Fails at once with the reason when the database cannot be reached.
    idle_.push_back(connect(true));
    open_ = 1;
  }

  void transaction(bool writing, const std::function<void(Tx&)>& work) override {
    Lease c(*this);
    // A connection from before a restart of the database fails its first
    // statement; one new connection is tried before the device is told.
    if (!begin(*c.held, writing)) {
      c.held = connect(false);
      if (!begin(*c.held, writing)) throw DbUnavailable(kGone);
    }
    try {
      PostgresTx tx(c.held->conn, c.held->prepared);
      work(tx);
      plain(*c.held, "COMMIT");
    } catch (...) {
      if (PQstatus(c.held->conn) == CONNECTION_OK) PQclear(PQexec(c.held->conn, "ROLLBACK"));
      throw;
    }
  }

  std::string engine() const override { return "postgresql"; }

  void backup(const std::string& target) override {
    const Conninfo info = split(conninfo_);
    runTool({"pg_dump", "--format=custom", "--no-owner", "--file=" + target,
             "--dbname=" + info.withoutPassword},
            info, "Sicherung fehlgeschlagen: ");
  }

  void restore(const std::string& source) override {
    const Conninfo info = split(conninfo_);
    {
      // No idle connection of ours keeps a table from being replaced.
      std::lock_guard lock(mutex_);
      open_ -= static_cast<int>(idle_.size());
      idle_.clear();
    }
    runTool({"pg_restore", "--clean", "--if-exists", "--single-transaction", "--no-owner",
             "--dbname=" + info.withoutPassword, source},
            info, "Wiederherstellung fehlgeschlagen: ");
  }

 private:
  // A connection of the pool for one transaction: back to the pool when it
  // is still sound, closed when the line broke.
  struct Lease {
    PostgresDb& db;
    std::unique_ptr<Connection> held;
    explicit Lease(PostgresDb& d) : db(d), held(d.take()) {}
    ~Lease() { db.giveBack(std::move(held)); }
  };

  std::unique_ptr<Connection> connect(bool first) {
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "korvane-sync", conninfo_.c_str(), nullptr};
    auto c = std::make_unique<Connection>();
    c->conn = PQconnectdbParams(keys, values, 1);
    if (!c->conn) throw DbUnavailable(kGone);
    if (PQstatus(c->conn) != CONNECTION_OK) {
      if (first)
        throw DbError(std::string("PostgreSQL-Datenbank nicht erreichbar: ") +
                      PQerrorMessage(c->conn));
      throw DbUnavailable(kGone);
    }
    // A writer that waits this long for the write lock is answered with 503.
    plain(*c, "SET lock_timeout = '30s'");
    plain(*c, "SET client_min_messages = warning");
    return c;
  }

  bool begin(Connection& c, bool writing) {
    Result r{PQexec(c.conn, writing ? "BEGIN ISOLATION LEVEL READ COMMITTED"
                                    : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")};
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
      // After a restart of the database libpq may still call the line good
      // while BEGIN fails without any SQLSTATE ("server closed the
      // connection unexpectedly"): that connection is dead as well.
      const char* state = PQresultErrorField(r.r, PG_DIAG_SQLSTATE);
      if (PQstatus(c.conn) != CONNECTION_OK || !state || passing(state)) return false;
      fail(c.conn, r.r, "BEGIN");
    }
    if (writing) plain(c, kWriteLock);
    return true;
  }

  static void plain(Connection& c, const char* sql) {
    Result r{PQexec(c.conn, sql)};
    const ExecStatusType status = PQresultStatus(r.r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(c.conn, r.r, sql);
  }

  // At most kMost connections at once; a caller beyond them waits for one.
  std::unique_ptr<Connection> take() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !idle_.empty() || open_ < kMost; });
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return c;
    }
    ++open_;
    lock.unlock();
    try {
      return connect(false);
    } catch (...) {
      lock.lock();
      --open_;
      freed_.notify_one();
      throw;
    }
  }

  // Kept when sound and idle (no transaction left open), else closed.
  void giveBack(std::unique_ptr<Connection> c) {
    const bool sound = c && c->conn && PQstatus(c->conn) == CONNECTION_OK &&
                       PQtransactionStatus(c->conn) == PQTRANS_IDLE;
    if (!sound) c.reset();
    std::lock_guard lock(mutex_);
    if (sound)
      idle_.push_back(std::move(c));
    else
      --open_;
    freed_.notify_one();
  }

  static constexpr int kMost = 32;
  std::string conninfo_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int open_ = 0;
};

}  // namespace

std::unique_ptr<Db> openPostgres(const std::string& conninfo) {
  return std::make_unique<PostgresDb>(conninfo);
}

}  // namespace korvane::server
