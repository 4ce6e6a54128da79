// Backup route.

#include "api/src/local_api.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "data/src/backup.h"
#include "data/src/store.h"

namespace korvane::api {

namespace {

// Shows and changes the automatic backup settings, which live in the store's UI preferences; a
// change is built on a copy, checked, and then saved as a whole.
ApiReply getBackup(LocalApi& api, const ApiCall&) {
  const UiPrefs& ui = api.store().ui;
  return {.value = Json{{"aktiv", ui.backupEnabled},
                        {"ordner", ui.backupDir},
                        {"letzte", ui.backupLast},
                        {"datei", ui.backupLastPath},
                        {"fehler", ui.backupError}}};
}

ApiReply putBackup(LocalApi& api, const ApiCall& call) {
  Store& s = api.store();
  if (!s.can(Permission::settingsWrite)) return ApiReply::error(403, kNoSettingsRight);
  UiPrefs next = s.ui;
  if (call.body) {
    const Json& body = _map(call.body);
    if (const auto folder = _textOf(body, "ordner")) {
      const std::string path(trimmedView(*folder));
      // An empty folder skips the check and clears the setting.
      if (!path.empty())
        if (auto problem = AutoBackup::folderProblem(path)) throw FormatError(*problem);
      next.backupDir = path;
    }
    // Only a real JSON boolean counts; the text "true" leaves the switch as it was.
    if (const Json& on = _get(body, "aktiv"); on.is_boolean()) next.backupEnabled = on.get<bool>();
  }
  // The preferences are replaced in memory before saving, so a failed save must put the old ones
  // back; otherwise memory and storage would differ.
  const UiPrefs before = s.ui;
  s.ui = next;
  try {
    s.saveUi();
  } catch (...) {
    s.ui = before;
    throw;
  }
  return {.value = Json{{"aktiv", s.ui.backupEnabled}, {"ordner", s.ui.backupDir}}};
}

}  // namespace

std::vector<Route> backupRoutes() {
  return {
      {63, "GET", {"sicherung"}, getBackup},
      {64, "PUT", {"sicherung"}, putBackup},
  };
}

}  // namespace korvane::api
