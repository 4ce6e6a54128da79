#pragma once

// One entry of the firm's change log: who did what to which record, and when.

#include <string>

#include "core/src/base/dates.h"
#include "core/src/base/json.h"

namespace korvane {

struct AuditEntry {
  std::string entity{};  // kind of record, e.g. "contact"
  std::string entityId{};
  std::string action{};  // German, e.g. "angelegt"
  std::string detail{};
  std::string user{};  // e-mail of the sync user; empty when nobody is signed in
  LocalDateTime at = LocalDateTime::now();

  // "entity", "entityId" and "action" must be texts; a missing "at" is now.
  static AuditEntry fromJson(const Json& map);
  Json toJson() const;

  friend bool operator==(const AuditEntry&, const AuditEntry&) = default;
};

}  // namespace korvane
