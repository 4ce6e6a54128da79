/*
 * Turns permissions and roles into debug text and derives a role's permission list and read-only
 * state by testing each entry of kPermissions with can().
 */
#include "core/src/sync/roles.h"

#include <string>

namespace korvane {

std::string debugText(Permission p) { return "Permission." + std::string(name(p)); }

std::string debugText(Role r) { return "Role." + std::string(name(r)); }

bool isWriting(Permission p) {
  // The suffix test depends on the spelling in kPermissions.
  return p == Permission::documentsFinalize || name(p).ends_with("Write");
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

}  // namespace korvane
