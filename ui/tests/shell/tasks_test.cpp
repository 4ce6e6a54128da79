/*
 * Exercises creating, editing, completing, deleting and listing manual tasks on two levels. The
 * plain tests drive TaskEditor and the list functions on records in memory, with Recorder in place
 * of a store. The TaskViews tests drive TaskDialogModel and TaskListModel over a repository,
 * reached through a StoreContext. A refused write is an exception on the lower level; the models
 * turn it into an error notice and, in the dialog, a false result. Where a test claims that
 * something was stored, it reopens the repository before reading it back.
 */
#include "ui/shell/tasks.h"

#include <gtest/gtest.h>

#include "ui/tests/support_store.h"

namespace korvane::ui {
namespace {

// Stands in for the store and keeps what it is given. The writer's callbacks capture `this`, so
// the Recorder must outlive every writer it hands out.
struct Recorder {
  std::vector<ManualTask> saved;
  std::vector<std::string> removed;
  bool fail = false;
  TaskWriter writer() {
    return {[this](ManualTask& t) {
              // Throws before anything is recorded, so a refused save leaves `saved` untouched.
              if (fail) throw StateError("Keine Berechtigung");
              saved.push_back(t);
            },
            [this](const ManualTask& t) { removed.push_back(t.id); }};
  }
};

TEST(Tasks, NewTaskNeedsATitleAndIsSavedTrimmed) {
  Recorder r;
  TaskEditor e(std::nullopt, std::nullopt);
  EXPECT_EQ(e.dialogTitle(), "Aufgabe anlegen");
  EXPECT_FALSE(e.canDelete());
  EXPECT_FALSE(e.canComplete());
  // Blanks are trimmed before the check, so this counts as empty. The refusal is a result with a
  // notice, not an exception, and the writer is not called.
  e.title = "   ";
  auto refused = e.save(r.writer());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.notice, "Bitte beschreiben, was zu tun ist");
  EXPECT_TRUE(r.saved.empty());
  e.title = "  Aufmaß nachreichen ";
  e.note = " Keller ";
  // The editor that was refused can be used again once the title is filled in.
  auto ok = e.save(r.writer());
  EXPECT_EQ(ok.notice, "Aufgabe angelegt, sie steht auf der Übersicht");
  ASSERT_EQ(r.saved.size(), 1u);
  EXPECT_EQ(r.saved[0].title, "Aufmaß nachreichen");
  EXPECT_EQ(r.saved[0].note, "Keller");
  EXPECT_FALSE(r.saved[0].docId.has_value());
}

TEST(Tasks, ExistingTaskKeepsItsValuesWhenTheWriteIsRefused) {
  Recorder r;
  ManualTask t;
  t.title = "Alt";
  // The editor works on `t` itself, as the later check of `t.done` shows, so `t` must outlive it.
  // Edits stay in the editor's own fields until a write succeeds.
  TaskEditor e(t);
  EXPECT_EQ(e.dialogTitle(), "Aufgabe");
  e.title = "Neu";
  r.fail = true;
  EXPECT_THROW(e.save(r.writer()), StateError);
  EXPECT_EQ(t.title, "Alt");
  // Completing must not leave the task marked as done when the write fails, or the screen would
  // differ from the store.
  EXPECT_THROW(e.complete(r.writer(), LocalDateTime::now()), StateError);
  EXPECT_FALSE(t.done);
  r.fail = false;
  e.complete(r.writer(), LocalDateTime(Date{2026, 12, 31}, 9));
  EXPECT_TRUE(t.done);
  EXPECT_EQ(t.title, "Alt");  // unsaved edits are dropped on completion
  EXPECT_FALSE(TaskEditor(t).canComplete());
}

ManualTask manualTask(std::string title, std::optional<std::string> doc,
                std::optional<std::string> contact, std::optional<Date> due = std::nullopt) {
  ManualTask t;
  t.title = std::move(title);
  t.docId = std::move(doc);
  t.contactId = std::move(contact);
  if (due) t.due = LocalDateTime(*due);
  return t;
}

TEST(Tasks, ListsOpenTasksOfDocumentOrContact) {
  RecordList<ManualTask> tasks;
  // These references are used after further add calls and compared with the pointers in `all`, so
  // adding a record must not move the earlier ones.
  ManualTask& both = tasks.add(manualTask("beide", "d1", "c1", Date{2026, 3, 5}));
  ManualTask& docOnly = tasks.add(manualTask("Beleg", "d1", std::nullopt));
  docOnly.note = "Rückruf";
  tasks.add(manualTask("erledigt", "d1", std::nullopt)).done = true;
  ManualTask& none = tasks.add(manualTask("frei", std::nullopt, std::nullopt, Date{2026, 2, 1}));
  // Three tasks belong to d1, but the finished one is left out.
  EXPECT_EQ(openTasksFor(tasks, std::string("d1"), std::nullopt).size(), 2u);
  EXPECT_EQ(openTasksFor(tasks, std::nullopt, std::string("c1")).size(), 1u);
  // No document and no contact yields nothing, not everything. The full list comes from openTasks.
  EXPECT_TRUE(openTasksFor(tasks, std::nullopt, std::nullopt).empty());
  // The overview: earliest due date first, those without one last.
  std::vector<const ManualTask*> all = openTasks(tasks);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], &none);
  EXPECT_EQ(all[1], &both);
  EXPECT_EQ(all[2], &docOnly);
  // The subtitle puts the due date first and the note second, joined by a dot when both are set.
  // It is empty when neither is.
  EXPECT_EQ(taskSubtitle(both), "bis 05.03.2026");
  EXPECT_EQ(taskSubtitle(docOnly), "Rückruf");
  both.note = "Keller";
  EXPECT_EQ(taskSubtitle(both), "bis 05.03.2026 · Keller");
  EXPECT_EQ(taskSubtitle(manualTask("x", std::nullopt, std::nullopt)), "");
}

// The dialog and the list over a real repository; notices are collected.
struct TaskViews : ::testing::Test {
  // Declared before `context` so that it is destroyed after it: members go in reverse order, and
  // the context still holds a store opened from this repository.
  std::unique_ptr<testing::TestRepository> repo;
  std::unique_ptr<StoreContext> context;
  std::vector<std::pair<std::string, bool>> notices;
  // Must be called before store(). The role is set first, because it has to be in force when
  // context() opens the repository.
  void open(const std::string& name, std::optional<Role> role = std::nullopt) {
    repo = std::make_unique<testing::TestRepository>(name);
    if (role) repo->signInAs(*role);
    context = repo->context();
    QObject::connect(
        context.get(), &StoreContext::toastRequested,
        [this](const QString& m, bool error) { notices.emplace_back(m.toStdString(), error); });
  }
  // Asks the context on every call instead of keeping a reference, since the tests exchange the
  // store midway through setStore and reopen.
  Store& store() { return *context->store(); }
};

TEST_F(TaskViews, DialogCreatesEditsCompletesAndDeletes) {
  open("tasks-dialog");
  TaskDialogModel d;
  d.setStoreContext(context.get());
  // An empty id starts a new task, here one linked to doc-1.
  d.begin("", "doc-1", "");
  EXPECT_EQ(d.dialogTitle(), "Aufgabe anlegen");
  EXPECT_FALSE(d.canComplete());
  d.setTitle("  ");
  EXPECT_FALSE(d.save());
  ASSERT_EQ(notices.size(), 1u);
  // A missing title travels the same way as a refused write: save returns false and the reason
  // arrives as an error notice.
  EXPECT_EQ(notices[0], std::pair(std::string("Bitte beschreiben, was zu tun ist"), true));
  EXPECT_TRUE(store().tasks.empty());

  d.setTitle(" Aufmaß nachreichen ");
  d.setDue(QDate(2026, 4, 30));
  EXPECT_TRUE(d.save());
  EXPECT_EQ(notices.back(),
            std::pair(std::string("Aufgabe angelegt, sie steht auf der Übersicht"), false));
  repo->reopen(*context);  // it is on disk
  ASSERT_EQ(store().tasks.size(), 1u);
  // A copy, not a reference, because its id is still needed after the record has been changed and
  // the dialog opened anew.
  const ManualTask saved = store().tasks[0];
  EXPECT_EQ(saved.title, "Aufmaß nachreichen");
  EXPECT_EQ(saved.docId, std::optional<std::string>("doc-1"));
  EXPECT_FALSE(saved.contactId.has_value());
  EXPECT_EQ(saved.due, std::optional(LocalDateTime(Date{2026, 4, 30})));

  // The empty document argument must not wipe the link of an existing task, which is checked after
  // the save below.
  d.begin(QString::fromStdString(saved.id), "", "");
  EXPECT_EQ(d.dialogTitle(), "Aufgabe");
  EXPECT_EQ(d.title(), "Aufmaß nachreichen");
  EXPECT_TRUE(d.canComplete());
  d.setNote("Keller");
  d.clearDue();
  EXPECT_TRUE(d.save());
  EXPECT_EQ(notices.back(), std::pair(std::string("Gespeichert"), false));
  EXPECT_EQ(store().tasks[0].note, "Keller");
  EXPECT_FALSE(store().tasks[0].due.has_value());
  EXPECT_EQ(store().tasks[0].docId, std::optional<std::string>("doc-1"));  // kept

  // The changed title is not saved, and completing goes by the stored record, so the old title has
  // to survive.
  d.begin(QString::fromStdString(saved.id), "", "");
  d.setTitle("nicht gespeichert");
  EXPECT_TRUE(d.complete());
  EXPECT_TRUE(store().tasks[0].done);
  EXPECT_EQ(store().tasks[0].title, "Aufmaß nachreichen");
  d.begin(QString::fromStdString(saved.id), "", "");
  EXPECT_FALSE(d.canComplete());
  // A finished task cannot be completed again but can still be deleted.
  EXPECT_TRUE(d.remove());
  repo->reopen(*context);
  EXPECT_TRUE(store().tasks.empty());
}

// Another device deleted the task while its dialog was open: saving keeps
// the edits by adding it again.
TEST_F(TaskViews, SavingATaskDeletedMeanwhileAddsItAgain) {
  open("tasks-deleted");
  ManualTask t = manualTask("Angebot prüfen", "d1", std::nullopt);
  store().saveTask(t);
  TaskDialogModel d;
  d.setStoreContext(context.get());
  d.begin(QString::fromStdString(t.id), "", "");
  // Removes the record behind the dialog's back, so a save that relied on finding it in the store
  // would fail or lose the edits.
  store().deleteTask(*store().tasks.find(t.id));
  d.setTitle("Angebot nachfassen");
  EXPECT_TRUE(d.save());
  EXPECT_EQ(notices.back(), std::pair(std::string("Gespeichert"), false));
  repo->reopen(*context);
  ASSERT_EQ(store().tasks.size(), 1u);
  // The task returns under its old id and with its document, although the dialog changed nothing
  // but the title.
  EXPECT_EQ(store().tasks[0].id, t.id);
  EXPECT_EQ(store().tasks[0].title, "Angebot nachfassen");
  EXPECT_EQ(store().tasks[0].docId, std::optional<std::string>("d1"));
}

// Loaded again while the last repository still holds the file, the new one
// shares its database, which must stay open for it.
TEST_F(TaskViews, RepositoryLoadedAgainFromTheOpenFileStaysWritable) {
  open("tasks-reload");
  // The argument is evaluated before setStore runs, so for a moment the old and the new store are
  // both open on the same file.
  context->setStore(repo->open());
  ManualTask t = manualTask("Rückruf Bauherr", std::nullopt, "c1");
  EXPECT_NO_THROW(store().saveTask(t));
  repo->reopen(*context);
  ASSERT_EQ(store().tasks.size(), 1u);
  EXPECT_EQ(store().tasks[0].title, "Rückruf Bauherr");
}

TEST_F(TaskViews, RefusedWriteShowsTheReasonAndChangesNothing) {
  // Uses a repository of its own, since the task must be written with full rights before the role
  // changes. The fixture's context stays null here, so store() must not be called.
  testing::TestRepository seed("tasks-readonly");
  {
    auto owner = seed.open();
    ManualTask t = manualTask("Angebot prüfen", std::nullopt, "c1");
    owner->saveTask(t);
    owner->close();
  }
  seed.signInAs(Role::taxAdvisor);
  auto readOnly = std::make_unique<StoreContext>();
  readOnly->setStore(seed.open());
  QObject::connect(
      readOnly.get(), &StoreContext::toastRequested,
      [this](const QString& m, bool error) { notices.emplace_back(m.toStdString(), error); });
  Store& s = *readOnly->store();
  ASSERT_EQ(s.tasks.size(), 1u);
  // The copy is the yardstick for both comparisons at the end.
  const ManualTask before = s.tasks[0];

  TaskDialogModel d;
  d.setStoreContext(readOnly.get());
  d.begin(QString::fromStdString(before.id), "", "");
  d.setTitle("Geändert");
  EXPECT_FALSE(d.save());
  EXPECT_FALSE(d.complete());
  EXPECT_FALSE(d.remove());
  d.begin("", "", "");
  // A valid title, so that the refusal comes from the missing permission and not from the title
  // check.
  d.setTitle("Neu");
  EXPECT_FALSE(d.save());
  TaskListModel list;
  list.setStoreContext(readOnly.get());
  list.setContactId("c1");
  list.tick(QString::fromStdString(before.id));

  // One notice for each refused action: save, complete and remove on the existing task, save on
  // the new one, and the tick in the list.
  ASSERT_EQ(notices.size(), 5u);
  for (const auto& [text, error] : notices) {
    EXPECT_TRUE(error);
    // rfind with position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(text.rfind("Keine Berechtigung: ", 0), 0u) << text;
  }
  // Checked in memory first and again after reopening, because a refused write could have left its
  // mark in either place.
  ASSERT_EQ(s.tasks.size(), 1u);
  EXPECT_EQ(s.tasks[0], before);
  seed.reopen(*readOnly);
  ASSERT_EQ(readOnly->store()->tasks.size(), 1u);
  EXPECT_EQ(readOnly->store()->tasks[0], before);
  // The list was not given the reopened store by hand; it has to follow its context.
  EXPECT_EQ(list.tasks().size(), 1);
}

TEST_F(TaskViews, ListShowsOpenTasksAndTickingCompletesThem) {
  open("tasks-list");
  for (ManualTask t : {manualTask("beide", "d1", "c1"), manualTask("nur Beleg", "d1", std::nullopt),
                       manualTask("frei", std::nullopt, std::nullopt)})
    store().saveTask(t);
  TaskListModel ofDoc, ofContact, all;
  ofDoc.setDocId("d1");
  ofContact.setContactId("c1");
  all.setAllOpen(true);
  // The filters are set before the context arrives, so the models must accept the two in this
  // order as well.
  for (TaskListModel* m : {&ofDoc, &ofContact, &all}) m->setStoreContext(context.get());
  EXPECT_EQ(ofDoc.tasks().size(), 2);
  EXPECT_EQ(ofContact.tasks().size(), 1);
  EXPECT_EQ(all.tasks().size(), 3);
  // Taken out as a string before the tick, which empties this list.
  QString id = ofContact.tasks()[0].toMap()["id"].toString();
  // The task with both links is in the three lists, so their sizes go from 1 to 0, 2 to 1 and 3 to
  // 2. Two of the models learn of it solely through the shared store.
  ofContact.tick(id);
  EXPECT_TRUE(ofContact.tasks().isEmpty());
  EXPECT_EQ(ofDoc.tasks().size(), 1);
  EXPECT_EQ(all.tasks().size(), 2);
  // A ticked task stays in the store with its time of completion; it just drops out of the open
  // lists.
  ASSERT_TRUE(store().tasks.find(id.toStdString())->doneAt.has_value());
  EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace korvane::ui
