#include <algorithm>

#include "data/src/store.h"

namespace korvane {

// Tasks carry no audit entry, but like every write they need a writing role:
// a read-only role (the tax adviser) must not change them.
ManualTask& Store::saveTask(ManualTask& task) {
  return _saveRecord<ManualTask>(tasks, "tasks", task,
                                 [&](ManualTask&) { _require(Permission::documentsWrite); }, {});
}

void Store::deleteTask(const ManualTask& task) {
  _require(Permission::documentsWrite);
  _deleteRecord(tasks, "tasks", "", task.id, task.title);
}

RecurringPlan& Store::savePlan(RecurringPlan& plan) {
  return _saveRecord<RecurringPlan>(
      plans, "recurring", plan, [&](RecurringPlan&) { _require(Permission::documentsWrite); },
      [&](Client t, const RecurringPlan& p, bool isNew) {
        _log("recurring", p.id, isNew ? "angelegt" : "geändert", p.name, t);
      });
}

void Store::deletePlan(const RecurringPlan& plan) {
  _require(Permission::documentsWrite);
  _deleteRecord(plans, "recurring", "recurring", plan.id, plan.name);
}

std::vector<SalesDoc> Store::generateDuePlans(
    const std::function<void(const RecurringPlan&, const SalesDoc&)>& callback,
    const LocalDateTime& now) {
  std::vector<SalesDoc> created;
  if (!can(Permission::documentsWrite) || generating_) return created;
  generating_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{generating_};

  std::vector<std::string> ids;
  for (const auto& p : plans) ids.push_back(p.id);
  for (const auto& planId : ids) {
    RecurringPlan* cached = plans.find(planId);
    if (!cached) continue;
    for (int round = 0; round < 60 && cached->isDue(now); ++round) {
      // The plan advances on a copy; it reaches the cache only together with
      // the document, written in the same transaction.
      RecurringPlan next = *cached;
      SalesDoc d = next.generate();
      const Json planMap = next.toJson();
      auto withPlan = [&](Client t) { _put("recurring", planId, planMap, t); };
      const std::string from = "aus wiederkehrender Rechnung „" + next.name + "“";
      bool done = false;
      if (next.autoFinalize && can(Permission::documentsFinalize) && books().check(d).ok()) {
        try {
          _finalizeDoc(d, withPlan);
          done = true;
        } catch (const ServerUnreachable&) {
          _saveDoc(d, from, withPlan);
          queueFinalize(d.id, true);
          done = true;
        } catch (const StateError& e) {
          _saveDoc(d, from + " (nicht abgeschlossen)", withPlan);
          std::string note =
              "Wiederkehrende Rechnung „" + next.name + "“ liegt als Entwurf vor: " + e.what();
          if (std::find(syncNotes.begin(), syncNotes.end(), note) == syncNotes.end())
            syncNotes.push_back(note);
          done = true;
        }
      }
      if (!done) _saveDoc(d, from, withPlan);
      cached = plans.find(planId);
      if (!cached) break;
      *cached = std::move(next);
      SalesDoc* kept = docs.find(d.id);
      created.push_back(kept ? *kept : d);
      if (callback) callback(*cached, created.back());
      cached = plans.find(planId);
      if (!cached) break;
    }
    // Every plan is written back, also when nothing was due; a created
    // document has written it already in its own transaction.
    if (cached) _put("recurring", planId, cached->toJson());
  }
  if (!created.empty()) _notify();
  return created;
}

}  // namespace korvane
