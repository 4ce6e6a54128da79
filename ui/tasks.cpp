/*
 * Holds the edit logic for one task and picks and labels open tasks for display. The dialog works
 * on the editor's own title, note and due date; save copies them into the task and hands it to the
 * writer, while complete and remove act on an existing task. When a write throws, save and
 * complete put the old task back and pass the exception on.
 */
#include "ui/tasks.h"

#include "core/src/de_format.h"

namespace korvane::ui {
namespace {

std::string trimmed(const std::string& s) {
  auto begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  auto end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

}  // namespace

TaskEditor::TaskEditor(std::optional<std::string> docId, std::optional<std::string> contactId) {
  draft_.docId = std::move(docId);
  draft_.contactId = std::move(contactId);
}

// Keeps a pointer to the caller's task, so the list holding it must not reallocate or drop it
// while the editor lives.
TaskEditor::TaskEditor(ManualTask& task)
    : title(task.title), note(task.note), due(task.due), existing_(&task), isNew_(false) {}

TaskEditor::Outcome TaskEditor::save(const TaskWriter& writer) {
  if (trimmed(title).empty()) return {false, "Bitte beschreiben, was zu tun ist"};
  ManualTask& t = existing_ ? *existing_ : draft_;
  // A full copy, as the writer gets a mutable reference and may have changed other fields before
  // it throws.
  ManualTask before = t;
  t.title = trimmed(title);
  t.note = trimmed(note);
  t.due = due;
  try {
    writer.save(t);
  } catch (...) {
    t = before;  // a refused write leaves the task as it was
    throw;
  }
  return {true, isNew_ ? "Aufgabe angelegt, sie steht auf der Übersicht" : "Gespeichert"};
}

void TaskEditor::complete(const TaskWriter& writer, const LocalDateTime& now) {
  if (!existing_) return;
  ManualTask before = *existing_;
  existing_->done = true;
  existing_->doneAt = now;
  try {
    writer.save(*existing_);
  } catch (...) {
    *existing_ = before;
    throw;
  }
}

void TaskEditor::remove(const TaskWriter& writer) {
  if (existing_) writer.remove(*existing_);
}

std::vector<const ManualTask*> openTasksFor(const std::vector<ManualTask>& tasks,
                                            const std::optional<std::string>& docId,
                                            const std::optional<std::string>& contactId) {
  std::vector<const ManualTask*> out;
  for (const ManualTask& t : tasks) {
    if (t.done) continue;
    // Two empty optionals compare equal, so without the first test a missing docId would match
    // tasks that belong to no document.
    bool ofDoc = docId && t.docId == docId;
    bool ofContact = contactId && t.contactId == contactId;
    if (ofDoc || ofContact) out.push_back(&t);
  }
  return out;
}

std::string taskSubtitle(const ManualTask& task) {
  std::string out;
  if (task.due) out = "bis " + dateDe(*task.due);
  if (!task.note.empty()) {
    if (!out.empty()) out += " · ";
    out += task.note;
  }
  return out;
}

}  // namespace korvane::ui
