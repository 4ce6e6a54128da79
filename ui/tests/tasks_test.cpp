#include "ui/tasks.h"

#include <gtest/gtest.h>

namespace korvane::ui {
namespace {

struct Recorder {
  std::vector<ManualTask> saved;
  std::vector<std::string> removed;
  bool fail = false;
  TaskWriter writer() {
    return {[this](ManualTask& t) {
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
  e.title = "   ";
  auto refused = e.save(r.writer());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.notice, "Bitte beschreiben, was zu tun ist");
  EXPECT_TRUE(r.saved.empty());
  e.title = "  Aufmaß nachreichen ";
  e.note = " Keller ";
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
  TaskEditor e(t);
  EXPECT_EQ(e.dialogTitle(), "Aufgabe");
  e.title = "Neu";
  r.fail = true;
  EXPECT_THROW(e.save(r.writer()), StateError);
  EXPECT_EQ(t.title, "Alt");
  EXPECT_THROW(e.complete(r.writer(), LocalDateTime::now()), StateError);
  EXPECT_FALSE(t.done);
  r.fail = false;
  e.complete(r.writer(), LocalDateTime(Date{2026, 12, 31}, 9));
  EXPECT_TRUE(t.done);
  EXPECT_EQ(t.title, "Alt");  // unsaved edits are dropped on completion
  EXPECT_FALSE(TaskEditor(t).canComplete());
}

TEST(Tasks, ListsOpenTasksOfDocumentOrContact) {
  ManualTask both, docOnly, done, none;
  both.docId = "d1";
  both.contactId = "c1";
  both.due = LocalDateTime(Date{2026, 3, 5});
  docOnly.docId = "d1";
  docOnly.note = "Rückruf";
  done.docId = "d1";
  done.done = true;
  std::vector<ManualTask> tasks{both, docOnly, done, none};
  EXPECT_EQ(openTasksFor(tasks, std::string("d1"), std::nullopt).size(), 2u);
  EXPECT_EQ(openTasksFor(tasks, std::nullopt, std::string("c1")).size(), 1u);
  EXPECT_TRUE(openTasksFor(tasks, std::nullopt, std::nullopt).empty());
  EXPECT_EQ(taskSubtitle(both), "bis 05.03.2026");
  EXPECT_EQ(taskSubtitle(docOnly), "Rückruf");
  EXPECT_EQ(taskSubtitle(none), "");
  both.note = "Keller";
  EXPECT_EQ(taskSubtitle(both), "bis 05.03.2026 · Keller");
}

}  // namespace
}  // namespace korvane::ui
