/*
 * Stores projects with their measurement sheets, bills sheets and keeps the files that belong to
 * them. Sheet edits run through _changeProject: its first callback checks and edits the project
 * about to be saved and returns the log text, and an optional second one adds writes to the same
 * transaction. A sheet passed in by the caller mainly supplies its id, with which _sheetIn finds
 * the one to work on. createSheetInvoice writes a document and a project together, so it runs its
 * own transaction and updates memory itself.
 */
#include <algorithm>

#include "core/src/base/base64.h"
#include "core/src/base/text_case.h"
#include "data/src/store.h"

namespace korvane {

namespace ms = MeasurementSheets;

// ---- projects ----

Project& Store::saveProject(Project& p, const std::string& action) {
  return _saveRecord<Project>(
      projects, "projects", p, [&](Project&) { _require(Permission::projectsWrite); },
      [&](Client t, const Project& next, bool) { _log("project", next.id, action, next.name, t); });
}

Project& Store::_changeProject(Project& given, const std::function<std::string(Project&)>& change,
                               const std::function<void(Client)>& more) {
  // Filled by the first callback and read by the second, so the log entry relies on change having
  // run before the write.
  std::string action;
  return _saveRecord<Project>(
      projects, "projects", given,
      [&](Project& next) {
        _require(Permission::projectsWrite);
        action = change(next);
      },
      [&](Client t, const Project& next, bool) {
        if (more) more(t);  // an added file is audited before the sheet that shows it
        _log("project", next.id, action, next.name, t);
      });
}

// Matches by id within this one project, so callbacks edit the sheet that will be saved and not
// the caller's object. A sheet of another project throws.
MeasurementSheet& Store::_sheetIn(Project& project, const MeasurementSheet& sheet) {
  MeasurementSheet* s = project.sheetOf(sheet.id);
  if (!s) throw StateError("Aufmaßblatt " + sheet.number + " gehört nicht zum Projekt.");
  return *s;
}

// Searches all projects in turn. Both pointers are set or both are null, so testing one is enough.
std::pair<Project*, MeasurementSheet*> Store::_sheet(const std::string& sheetId) {
  for (Project& p : projects)
    if (MeasurementSheet* s = p.sheetOf(sheetId)) return {&p, s};
  return {nullptr, nullptr};
}

// ---- sheet states ----

SheetState Store::sheetState(const MeasurementSheet& sheet) {
  return ms::sheetState(sheet, books().documents());
}

// Guards edits, deletion and file changes: a state other than draft throws. releaseSheet and
// reopenSheet do not call it, but hand the sheet to ms.
void Store::_requireSheetDraft(const MeasurementSheet& sheet) {
  SheetState state = sheetState(sheet);
  if (state != SheetState::draft)
    throw StateError("Aufmaßblatt " + sheet.number + " ist " +
                     lowerText(std::string(label(state))) + " und gesperrt.");
}

MeasurementSheet& Store::createSheet(Project& project, const NewSheet& fields) {
  std::string id;
  Project& kept = _changeProject(project, [&](Project& next) {
    MeasurementSheet s;
    s.number = next.nextSheetNumber();
    s.title = fields.title;
    s.date = fields.date.value_or(LocalDateTime::now());
    // The session user's name fills in only for an empty field; without a session the field stays
    // empty.
    s.measuredBy = fields.measuredBy.empty() && session ? session->user.name : fields.measuredBy;
    s.history.push_back({.at = LocalDateTime::now(), .user = sessionUser(), .action = "angelegt"});
    // Copied out here because s is moved into the project next and must not be read afterwards.
    id = s.id;
    next.sheets.push_back(std::move(s));
    return "Aufmaßblatt " + next.sheets.back().number + " angelegt";
  });
  // Looked up again by id, since the reference must point into the kept project and not into the
  // one the callback edited.
  return *kept.sheetOf(id);
}

void Store::saveSheet(Project& project, const MeasurementSheet& sheet, const std::string& action) {
  // The callback edits nothing: it checks that the sheet belongs to the project and is a draft.
  // Values in the sheet argument are not copied over, so edits must already be in project.
  _changeProject(project, [&](Project& next) {
    _requireSheetDraft(_sheetIn(next, sheet));
    return "Aufmaßblatt " + sheet.number + " " + action;
  });
}

void Store::releaseSheet(Project& project, const MeasurementSheet& sheet) {
  _changeProject(project, [&](Project& next) {
    // Required on top of projectsWrite, which _changeProject has checked before this callback
    // runs.
    _require(Permission::documentsFinalize);
    MeasurementSheet& s = _sheetIn(next, sheet);
    ms::releaseSheet(next, s, sessionUser());
    return "Aufmaßblatt " + s.number + " freigegeben";
  });
}

void Store::reopenSheet(Project& project, const MeasurementSheet& sheet,
                        const std::string& reason) {
  _changeProject(project, [&](Project& next) {
    _require(Permission::documentsFinalize);
    MeasurementSheet& s = _sheetIn(next, sheet);
    ms::reopenSheet(s, books().documents(), reason, sessionUser());
    return "Aufmaßblatt " + s.number + ": Freigabe zurückgenommen" +
           (reason.empty() ? "" : " (" + reason + ")");
  });
}

void Store::deleteSheet(Project& project, const MeasurementSheet& sheet) {
  std::vector<Attachment> files;
  _changeProject(
      project,
      [&](Project& next) {
        MeasurementSheet& s = _sheetIn(next, sheet);
        _requireSheetDraft(s);
        files = attachments("sheet", s.id);
        // Copies, not references: erasing from next.sheets shifts or destroys the element behind
        // s, while the comparison and the log text still need both values.
        const std::string id = s.id, number = s.number;
        // Measurements point to their sheet by id and would be left without one.
        std::erase_if(next.measurements,
                      [&](const MeasurementRecord& m) { return m.sheetId == id; });
        std::erase_if(next.sheets, [&](const MeasurementSheet& x) { return x.id == id; });
        return "Aufmaßblatt " + number + " gelöscht";
      },
      [&](Client t) {
        // The list was collected before the sheet was erased; the files go in the transaction that
        // saves the project without it.
        for (const Attachment& a : files) _del("files", "att-" + a.id, t);
      });
}

// ---- billing ----

SalesDoc& Store::createSheetInvoice(Project& project, const std::set<std::string>& sheetIds,
                                    bool isFinal) {
  const std::string id = project.id;
  // Billing works on this copy, so project keeps its contents until the transaction has succeeded.
  Project next = project;
  SalesDoc draft;
  try {
    _require(Permission::documentsWrite);
    _require(Permission::projectsWrite);
    draft = ms::billSheets(books(), next, contact(next.contactId), books().documents(), sheetIds,
                           isFinal, sessionUser());
    // Document and project in one transaction: the sheets are linked to the
    // draft exactly when the draft is stored.
    _write([&](Client t) {
      _put("documents", draft.id, draft.toJson(), t);
      _log("document", draft.id,
           std::string(isFinal ? "Schlussrechnung" : "Abschlagsrechnung") + " aus " +
               draft.internalNote,
           std::string(label(draft.type)) + " " + draft.displayNumber(), t);
      _put("projects", id, next.toJson(), t);
      _log("project", id, draft.internalNote + " in Rechnung gestellt", next.name, t);
    });
  } catch (...) {
    // Reached for a missing right or failed billing as well as for a failed write; the caller
    // still gets the original exception.
    restore(projects, "projects", id);
    throw;
  }
  // From here on both records are stored. The returned reference is the entry in docs, as draft
  // has been moved from.
  SalesDoc& kept = docs.add(std::move(draft));
  booksKeep(kept);
  keep(projects, project, std::move(next));
  _notify();
  return kept;
}

// ---- photos, plans and files ----

// The attachment and the sheet's entry for it are written in one
// transaction, so no file is left without its entry.
void Store::_addSheetFile(Project& project, const MeasurementSheet& sheet,
                          const std::string& attachmentId, const std::string& name,
                          std::string_view bytes,
                          const std::function<std::string(MeasurementSheet&)>& add) {
  _changeProject(
      project,
      [&](Project& next) {
        MeasurementSheet& s = _sheetIn(next, sheet);
        _requireSheetDraft(s);
        // add puts the entry on the sheet and also returns the end of the log text: for number 3,
        // "Foto wand.jpg" gives "Aufmaßblatt 3: Foto wand.jpg".
        return "Aufmaßblatt " + s.number + ": " + add(s);
      },
      [&](Client t) { _putAttachment(t, attachmentId, "sheet", sheet.id, name, bytes, ""); });
}

SheetPhoto Store::addSheetPhoto(Project& project, const MeasurementSheet& sheet,
                                const std::string& name, std::string_view bytes) {
  // The id is made up front because the sheet's entry and the stored attachment must share it.
  SheetPhoto photo{.attachmentId = newId(), .name = name};
  _addSheetFile(project, sheet, photo.attachmentId, name, bytes, [&](MeasurementSheet& s) {
    s.photos.push_back(photo);
    return "Foto " + name;
  });
  return photo;
}

SheetPlan Store::addSheetPlan(Project& project, const MeasurementSheet& sheet,
                              const std::string& name, std::string_view bytes) {
  SheetPlan plan{.attachmentId = newId(), .name = name, .page = 1};
  _addSheetFile(project, sheet, plan.attachmentId, name, bytes, [&](MeasurementSheet& s) {
    s.plans.push_back(plan);
    return "Plan " + name;
  });
  return plan;
}

void Store::removeSheetPhoto(Project& project, const MeasurementSheet& sheet,
                             const SheetPhoto& photo) {
  const std::string file = "att-" + photo.attachmentId;
  _changeProject(
      project,
      [&](Project& next) {
        MeasurementSheet& s = _sheetIn(next, sheet);
        _requireSheetDraft(s);
        // Drops each entry with this attachment, so no photo on the sheet still refers to the file
        // deleted below.
        std::erase_if(s.photos,
                      [&](const SheetPhoto& p) { return p.attachmentId == photo.attachmentId; });
        return "Aufmaßblatt " + s.number + ": Foto " + photo.name + " entfernt";
      },
      [&](Client t) { _del("files", file, t); });
}

void Store::removeSheetPlan(Project& project, const MeasurementSheet& sheet,
                            const SheetPlan& plan) {
  // Several plan entries can share one attachment, one per page. With pages 1 and 2 on the sheet,
  // removing page 2 leaves this false and the file stays; removing page 1 afterwards sets it and
  // the file goes too.
  bool lastPage = false;
  _changeProject(
      project,
      [&](Project& next) {
        MeasurementSheet& s = _sheetIn(next, sheet);
        _requireSheetDraft(s);
        auto it = std::find_if(s.plans.begin(), s.plans.end(), [&](const SheetPlan& p) {
          return p.attachmentId == plan.attachmentId && p.page == plan.page;
        });
        if (it != s.plans.end()) s.plans.erase(it);
        // Must run after the erase, or the removed entry would itself count as a remaining page.
        lastPage = std::none_of(s.plans.begin(), s.plans.end(), [&](const SheetPlan& p) {
          return p.attachmentId == plan.attachmentId;
        });
        return "Aufmaßblatt " + s.number + ": Plan " + plan.name + " entfernt";
      },
      [&](Client t) {
        if (lastPage) _del("files", "att-" + plan.attachmentId, t);
      });
}

std::optional<std::string> Store::sheetFile(const std::string& attachmentId) const {
  return attachmentBytes(Attachment{.id = attachmentId});
}

// The import saves the project itself; the file is written beside it. Only
// who may change projects may replace the file they were imported from.
void Store::saveProjectFile(const std::string& projectId, std::string_view bytes) {
  _require(Permission::projectsWrite);
  // Base64 because raw bytes need not be valid text for a JSON string. The key holds one file per
  // project, so a new import replaces the previous one.
  _put("files", "gaeb-" + projectId, Json{{"data", base64Encode(bytes)}});
}

std::optional<std::string> Store::projectFile(const std::string& projectId) const {
  auto stored = _read("files", "gaeb-" + projectId);
  // No stored record gives nullopt, which callers can tell apart from a file that is empty.
  if (!stored) return std::nullopt;
  auto bytes = base64Decode(readText(*stored, "data"));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace korvane
