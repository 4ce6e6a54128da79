#pragma once

// The user's own tasks: the task dialog's rules and the open tasks of a
// document or contact.

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/src/model/recurring_expense.h"
#include "data/src/store.h"
#include "ui/shell/store_context.h"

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
std::vector<const ManualTask*> openTasksFor(const RecordList<ManualTask>& tasks,
                                            const std::optional<std::string>& docId,
                                            const std::optional<std::string>& contactId);
// Every open task, earliest due date first, those without one last; the
// overview's list of the user's own to-dos.
std::vector<const ManualTask*> openTasks(const RecordList<ManualTask>& tasks);
// "bis 05.03.2026 · note", the parts that are there; empty for neither.
std::string taskSubtitle(const ManualTask& task);
// The repository's saveTask and deleteTask; they check the write right.
TaskWriter storeWriter(Store& store);

// The task dialog over the repository of `storeContext`. Its actions give
// true when the dialog closes; a refusal is shown as an error notice and
// keeps it open.
class TaskDialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY formChanged)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY formChanged)
  Q_PROPERTY(QString note READ note WRITE setNote NOTIFY formChanged)
  Q_PROPERTY(QDate due READ due NOTIFY formChanged)
  Q_PROPERTY(bool hasDue READ hasDue NOTIFY formChanged)
  Q_PROPERTY(bool canDelete READ canDelete NOTIFY formChanged)
  Q_PROPERTY(bool canComplete READ canComplete NOTIFY formChanged)

 public:
  explicit TaskDialogModel(QObject* parent = nullptr) : QObject(parent) {}

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);

  // An existing task by its id, else a new one for the document and contact
  // given (empty texts: none).
  Q_INVOKABLE void begin(const QString& taskId, const QString& docId, const QString& contactId);
  Q_INVOKABLE void setDue(const QDate& due);
  Q_INVOKABLE void clearDue();
  // "Speichern", "Erledigt" and "Löschen".
  Q_INVOKABLE bool save();
  Q_INVOKABLE bool complete();
  Q_INVOKABLE bool remove();

  QString dialogTitle() const { return isNew_ ? "Aufgabe anlegen" : "Aufgabe"; }
  QString title() const { return title_; }
  void setTitle(const QString& t);
  QString note() const { return note_; }
  void setNote(const QString& n);
  QDate due() const;
  bool hasDue() const { return due_.has_value(); }
  bool canDelete() const { return !isNew_; }
  bool canComplete() const { return !isNew_ && !done_; }

 signals:
  void storeContextChanged();
  void formChanged();

 private:
  // The editor of the task with the working copies.
  TaskEditor editor(Store& store);
  QPointer<StoreContext> context_;
  // The task as the dialog found it; saved again from here when it was
  // deleted meanwhile, so that the edits are not lost.
  ManualTask found_;
  bool isNew_ = true;
  bool done_ = false;
  std::string taskId_;
  std::optional<std::string> docId_;
  std::optional<std::string> contactId_;
  QString title_;
  QString note_;
  std::optional<LocalDateTime> due_;
};

// The open tasks of one document or contact (`TaskList`), or with `allOpen`
// every open task; rebuilt at each change of the repository.
class TaskListModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString docId READ docId WRITE setDocId NOTIFY changed)
  Q_PROPERTY(QString contactId READ contactId WRITE setContactId NOTIFY changed)
  Q_PROPERTY(bool allOpen READ allOpen WRITE setAllOpen NOTIFY changed)
  Q_PROPERTY(QVariantList tasks READ tasks NOTIFY changed)
  // Whether the user may create, edit and complete tasks; a read-only role sees no such action.
  Q_PROPERTY(bool canEdit READ canEdit NOTIFY changed)

 public:
  explicit TaskListModel(QObject* parent = nullptr) : QObject(parent) {}
  bool canEdit() const;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString docId() const { return docId_; }
  void setDocId(const QString& id);
  QString contactId() const { return contactId_; }
  void setContactId(const QString& id);
  bool allOpen() const { return allOpen_; }
  void setAllOpen(bool all);
  // {id, title, subtitle}
  QVariantList tasks() const { return tasks_; }

  // The check box: the task is done now.
  Q_INVOKABLE void tick(const QString& id);

 signals:
  void storeContextChanged();
  void changed();

 private:
  void rebuild();
  QPointer<StoreContext> context_;
  QString docId_;
  QString contactId_;
  bool allOpen_ = false;
  QVariantList tasks_;
};

}  // namespace korvane::ui
