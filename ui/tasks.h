#pragma once

// The user's own tasks: the task dialog's rules and the open tasks of a
// document or contact.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/src/recurring_expense.h"

namespace korvane::ui {

// Writes or deletes one task; the repository's saveTask and deleteTask.
struct TaskWriter {
  std::function<void(ManualTask&)> save;
  std::function<void(const ManualTask&)> remove;
};

// Working copies of title, note and due date; the task changes only on save or done.
class TaskEditor {
 public:
  // A new task for the document and contact given.
  TaskEditor(std::optional<std::string> docId, std::optional<std::string> contactId);
  // An existing task of the repository's list, changed in place.
  explicit TaskEditor(ManualTask& task);

  bool isNew() const { return isNew_; }
  std::string dialogTitle() const { return isNew_ ? "Aufgabe anlegen" : "Aufgabe"; }
  bool canDelete() const { return !isNew_; }
  bool canComplete() const { return !isNew_ && !task().done; }

  std::string title;
  std::string note;
  std::optional<LocalDateTime> due;

  // The notice to show: an error text when refused, else the success text.
  struct Outcome {
    bool ok = false;
    std::string notice;
  };
  Outcome save(const TaskWriter& writer);
  void complete(const TaskWriter& writer, const LocalDateTime& now);
  void remove(const TaskWriter& writer);
  const ManualTask& task() const { return existing_ ? *existing_ : draft_; }

 private:
  ManualTask draft_;
  ManualTask* existing_ = nullptr;
  bool isNew_ = true;
};

// Open tasks of that document or contact, in list order.
std::vector<const ManualTask*> openTasksFor(const std::vector<ManualTask>& tasks,
                                            const std::optional<std::string>& docId,
                                            const std::optional<std::string>& contactId);
// "bis 05.03.2026 · note", the parts that are there; empty for neither.
std::string taskSubtitle(const ManualTask& task);

}  // namespace korvane::ui
