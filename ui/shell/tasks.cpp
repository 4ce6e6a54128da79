#include "ui/shell/tasks.h"

#include <QVariantMap>
#include <algorithm>
#include <exception>

#include "core/src/base/de_format.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"

namespace korvane::ui {
namespace {

std::optional<std::string> idOrNone(const QString& id) {
  if (id.isEmpty()) return std::nullopt;
  return id.toStdString();
}

// Runs a write of the repository; its refusal becomes an error notice.
template <typename F>
bool guarded(StoreContext* context, F write) {
  try {
    write();
    return true;
  } catch (const std::exception& e) {
    context->toast(QString::fromUtf8(e.what()), true);
    return false;
  }
}

}  // namespace

TaskEditor::TaskEditor(std::optional<std::string> docId, std::optional<std::string> contactId) {
  draft_.docId = std::move(docId);
  draft_.contactId = std::move(contactId);
}

TaskEditor::TaskEditor(ManualTask& task)
    : title(task.title), note(task.note), due(task.due), existing_(&task), isNew_(false) {}

TaskEditor::Outcome TaskEditor::save(const TaskWriter& writer) {
  if (trimmedText(title).empty()) return {false, "Bitte beschreiben, was zu tun ist"};
  ManualTask& t = existing_ ? *existing_ : draft_;
  ManualTask before = t;
  t.title = trimmedText(title);
  t.note = trimmedText(note);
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

std::vector<const ManualTask*> openTasksFor(const RecordList<ManualTask>& tasks,
                                            const std::optional<std::string>& docId,
                                            const std::optional<std::string>& contactId) {
  std::vector<const ManualTask*> out;
  for (const ManualTask& t : tasks) {
    if (t.done) continue;
    bool ofDoc = docId && t.docId == docId;
    bool ofContact = contactId && t.contactId == contactId;
    if (ofDoc || ofContact) out.push_back(&t);
  }
  return out;
}

std::vector<const ManualTask*> openTasks(const RecordList<ManualTask>& tasks) {
  std::vector<const ManualTask*> out;
  for (const ManualTask& t : tasks)
    if (!t.done) out.push_back(&t);
  std::stable_sort(out.begin(), out.end(), [](const ManualTask* a, const ManualTask* b) {
    if (!b->due) return a->due.has_value();
    return a->due && *a->due < *b->due;
  });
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

TaskWriter storeWriter(Store& store) {
  return {[&store](ManualTask& t) { store.saveTask(t); },
          [&store](const ManualTask& t) { store.deleteTask(t); }};
}

// --- TaskDialogModel ---------------------------------------------------------------------------

void TaskDialogModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

void TaskDialogModel::begin(const QString& taskId, const QString& docId, const QString& contactId) {
  Store* s = context_ ? context_->store() : nullptr;
  const ManualTask* task = s && !taskId.isEmpty() ? s->tasks.find(taskId.toStdString()) : nullptr;
  isNew_ = task == nullptr;
  if (task) found_ = *task;
  done_ = task && task->done;
  taskId_ = task ? task->id : std::string();
  docId_ = task ? task->docId : idOrNone(docId);
  contactId_ = task ? task->contactId : idOrNone(contactId);
  title_ = task ? QString::fromStdString(task->title) : QString();
  note_ = task ? QString::fromStdString(task->note) : QString();
  due_ = task ? task->due : std::nullopt;
  emit formChanged();
}

void TaskDialogModel::setTitle(const QString& t) {
  if (t == title_) return;
  title_ = t;
  emit formChanged();
}

void TaskDialogModel::setNote(const QString& n) {
  if (n == note_) return;
  note_ = n;
  emit formChanged();
}

QDate TaskDialogModel::due() const { return due_ ? toQDate(due_->date()) : QDate(); }

void TaskDialogModel::setDue(const QDate& due) {
  auto d = fromQDate(due);
  due_ = d ? std::optional<LocalDateTime>(LocalDateTime(*d)) : std::nullopt;
  emit formChanged();
}

void TaskDialogModel::clearDue() {
  due_.reset();
  emit formChanged();
}

TaskEditor TaskDialogModel::editor(Store& store) {
  std::optional<TaskEditor> e;
  if (isNew_) {
    e.emplace(docId_, contactId_);
  } else if (ManualTask* t = store.tasks.find(taskId_)) {
    e.emplace(*t);
  } else {
    e.emplace(found_);  // saveTask adds it again
  }
  e->title = title_.toStdString();
  e->note = note_.toStdString();
  e->due = due_;
  return std::move(*e);
}

bool TaskDialogModel::save() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return false;
  TaskEditor e = editor(*s);
  TaskEditor::Outcome outcome;
  if (!guarded(context_, [&] { outcome = e.save(storeWriter(*s)); })) return false;
  context_->toast(QString::fromStdString(outcome.notice), !outcome.ok);
  return outcome.ok;
}

bool TaskDialogModel::complete() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s || isNew_) return false;
  ManualTask* t = s->tasks.find(taskId_);
  if (!t) return true;
  // Unsaved edits of the dialog are dropped.
  return guarded(context_, [&] { TaskEditor(*t).complete(storeWriter(*s), LocalDateTime::now()); });
}

bool TaskDialogModel::remove() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s || isNew_) return false;
  ManualTask* t = s->tasks.find(taskId_);
  if (!t) return true;
  return guarded(context_, [&] { TaskEditor(*t).remove(storeWriter(*s)); });
}

// --- TaskListModel -----------------------------------------------------------------------------

void TaskListModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &TaskListModel::rebuild);
  emit storeContextChanged();
  rebuild();
}

void TaskListModel::setDocId(const QString& id) {
  if (id == docId_) return;
  docId_ = id;
  rebuild();
}

void TaskListModel::setContactId(const QString& id) {
  if (id == contactId_) return;
  contactId_ = id;
  rebuild();
}

void TaskListModel::setAllOpen(bool all) {
  if (all == allOpen_) return;
  allOpen_ = all;
  rebuild();
}

bool TaskListModel::canEdit() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s && s->can(Permission::documentsWrite);
}

void TaskListModel::rebuild() {
  tasks_.clear();
  if (Store* s = context_ ? context_->store() : nullptr) {
    auto shown = allOpen_ ? openTasks(s->tasks)
                          : openTasksFor(s->tasks, idOrNone(docId_), idOrNone(contactId_));
    for (const ManualTask* t : shown)
      tasks_ << QVariantMap{{"id", QString::fromStdString(t->id)},
                            {"title", QString::fromStdString(t->title)},
                            {"subtitle", QString::fromStdString(taskSubtitle(*t))}};
  }
  emit changed();
}

void TaskListModel::tick(const QString& id) {
  Store* s = context_ ? context_->store() : nullptr;
  ManualTask* t = s ? s->tasks.find(id.toStdString()) : nullptr;
  if (!t) return;
  guarded(context_, [&] { TaskEditor(*t).complete(storeWriter(*s), LocalDateTime::now()); });
}

}  // namespace korvane::ui
