#include "data/src/store.h"

namespace korvane {

// ---- projects ----

Project& Store::saveProject(Project& p, const std::string& action) {
  return _saveRecord<Project>(
      projects, "projects", p, [&](Project&) { _require(Permission::projectsWrite); },
      [&](Client t, const Project& next, bool) { _log("project", next.id, action, next.name, t); });
}

}  // namespace korvane
