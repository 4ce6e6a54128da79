#pragma once

// The one seam between the sync server and its database engine: SQL with
// positional "?" parameters inside a transaction. Every request runs in one
// transaction, so a push, a finalisation or an admin step is stored whole
// or not at all.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace korvane::server {

using Value = std::variant<std::nullptr_t, std::int64_t, std::string>;
using Row = std::vector<Value>;

// The database cannot take the request now (locked, full, gone away); the
// server answers 503 and stays up.
class DbUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Any other database failure.
class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Tx {
 public:
  virtual ~Tx() = default;
  void exec(const std::string& sql, const std::vector<Value>& params = {}) {
    run(sql, params, nullptr);
  }
  std::vector<Row> rows(const std::string& sql, const std::vector<Value>& params = {}) {
    std::vector<Row> out;
    run(sql, params, &out);
    return out;
  }

  std::optional<Row> row(const std::string& sql, const std::vector<Value>& params = {});
  // The first column of the first row; none without a row or for NULL.
  std::optional<std::int64_t> integer(const std::string& sql, const std::vector<Value>& params = {});
  std::optional<std::string> text(const std::string& sql, const std::vector<Value>& params = {});

 protected:
  // Runs one statement; its rows into `out` where given.
  virtual void run(const std::string& sql, const std::vector<Value>& params,
                   std::vector<Row>* out) = 0;
};

class Db {
 public:
  virtual ~Db() = default;
  // Runs `work` in one transaction: committed when it returns, rolled back
  // when it throws. A writing transaction takes the write lock at its start,
  // so that the sequence and the number ranges are counted by one writer.
  virtual void transaction(bool writing, const std::function<void(Tx&)>& work) = 0;
  // "sqlite" or "postgresql".
  virtual std::string engine() const = 0;
  // A consistent copy of the whole database into `target`, while it runs.
  virtual void backup(const std::string& target) = 0;
  // Replaces the database by the copy at `source`.
  virtual void restore(const std::string& source) = 0;
};

// "sqlite:PFAD" or "postgresql://…"; a plain path counts as SQLite.
std::unique_ptr<Db> openDb(const std::string& spec);
std::unique_ptr<Db> openSqlite(const std::string& path);
std::unique_ptr<Db> openPostgres(const std::string& conninfo);

inline std::int64_t asInt(const Value& v) { return std::get<std::int64_t>(v); }
inline const std::string& asText(const Value& v) { return std::get<std::string>(v); }
inline bool isNull(const Value& v) { return std::holds_alternative<std::nullptr_t>(v); }

}  // namespace korvane::server
