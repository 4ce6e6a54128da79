#include "core/src/sync/roles.h"

#include <string>

namespace korvane {

std::string debugText(Permission p) { return "Permission." + std::string(name(p)); }

std::string debugText(Role r) { return "Role." + std::string(name(r)); }

bool isWriting(Permission p) {
  return p == Permission::documentsFinalize || name(p).ends_with("Write");
}

bool can(Role r, Permission p) {
  switch (r) {
    case Role::owner:
      return true;
    case Role::accounting:
      return p != Permission::usersManage;
    case Role::staff:
      return p == Permission::documentsRead || p == Permission::documentsWrite ||
             p == Permission::contactsWrite || p == Permission::articlesWrite ||
             p == Permission::projectsWrite;
    case Role::taxAdvisor:
      return p == Permission::documentsRead || p == Permission::financeRead ||
             p == Permission::reportsExport || p == Permission::personnelRead;
  }
  return false;
}

std::vector<Permission> permissions(Role r) {
  std::vector<Permission> out;
  for (const auto& e : kPermissions)
    if (can(r, e.value)) out.push_back(e.value);
  return out;
}

bool readOnly(Role r) {
  for (const auto& e : kPermissions)
    if (can(r, e.value) && isWriting(e.value)) return false;
  return true;
}

Role roleByName(std::optional<std::string_view> name) {
  if (!name) return Role::staff;
  for (const auto& e : kRoles)
    if (e.name == *name) return e.value;
  return Role::staff;
}

}  // namespace korvane
