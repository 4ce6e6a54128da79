/*
 * Cuts a query's result down to one row or one value, and picks the engine by the spec's prefix.
 */
#include "server/src/db.h"

namespace korvane::server {

std::optional<Row> Tx::row(const std::string& sql, const std::vector<Value>& params) {
  // Every matching row is fetched before the first is kept, so a broad query needs its own LIMIT.
  std::vector<Row> all = rows(sql, params);
  if (all.empty()) return std::nullopt;
  return std::move(all.front());
}

std::optional<std::int64_t> Tx::integer(const std::string& sql, const std::vector<Value>& params) {
  auto r = row(sql, params);
  if (!r || r->empty() || isNull(r->front())) return std::nullopt;
  // No conversion: a text column throws std::bad_variant_access here.
  return asInt(r->front());
}

std::optional<std::string> Tx::text(const std::string& sql, const std::vector<Value>& params) {
  auto r = row(sql, params);
  if (!r || r->empty() || isNull(r->front())) return std::nullopt;
  return asText(r->front());
}

std::unique_ptr<Db> openDb(const std::string& spec) {
  if (spec.starts_with("postgresql://") || spec.starts_with("postgres://")) return openPostgres(spec);
  if (spec.starts_with("sqlite:")) return openSqlite(spec.substr(7));
  if (spec.find("://") != std::string::npos)
    throw DbError("Unbekannte Datenbank: " + spec + " (sqlite:PFAD oder postgresql://…)");
  return openSqlite(spec);
}

}  // namespace korvane::server
