#include "core/src/ledger/audit_entry.h"

#include "core/src/base/model.h"

namespace korvane {
AuditEntry AuditEntry::fromJson(const Json& map) {
  AuditEntry e;
  for (const char* key : {"entity", "entityId", "action"}) requireField(map, key);
  e.entity = readText(map, "entity");
  e.entityId = readText(map, "entityId");
  e.action = readText(map, "action");
  e.detail = readText(map, "detail");
  e.user = readText(map, "user");
  if (auto at = _date(field(map, "at"))) e.at = *at;
  return e;
}

Json AuditEntry::toJson() const {
  Json j = Json::object();
  j["entity"] = entity;
  j["entityId"] = entityId;
  j["action"] = action;
  j["detail"] = detail;
  if (!user.empty()) j["user"] = user;
  j["at"] = at.toIso();
  return j;
}

}  // namespace korvane
