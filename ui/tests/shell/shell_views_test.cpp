// The main window, the task views and the appearance section over a real
// repository, offscreen: each loads without a QML warning and is grabbed to PNG.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

#include "ui/shell/appearance.h"
#include "ui/shell/dashboard.h"
#include "ui/shell/shell.h"
#include "ui/shell/tasks.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/screen_checks.h"
#include "ui/tests/support_store.h"
#include "ui/tests/view_window.h"

namespace korvane::ui {
namespace {

// Gives the list itself by reference, not a copy. It is reached without a QmlWarnings object, so
// it can still be read after the collector has been destroyed.
QStringList& messages() { return testing::QmlWarnings::list(); }
using testing::settle;

// Gives every test a new warning collector and a new window. Both sit in optionals so that SetUp
// and TearDown, not the order of the members, decide when they come and go.
class ViewsOverStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The collector has to exist before the window, so that it is already in place when the window
    // and its engine start up.
    warnings_.emplace();
    views_.emplace();
  }
  void TearDown() override {
    // Reverse order of SetUp: the window goes while the collector is still there, and the list is
    // checked last. A warning raised while the views are torn down therefore counts too, and it
    // fails a test whose own expectations all held.
    views_.reset();
    warnings_.reset();
    EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
  }

  // `body` sees the repository as `win.ctx` and the theme as `theme`; its
  // object with the id `piece` is returned.
  QObject* load(const QString& body, StoreContext* context, int width = 720, int height = 640) {
    return views_->load(body, context, width, height);
  }
  void grab(const char* picture) { views_->grab(testing::testOutDir("screens") / picture); }

  std::optional<testing::QmlWarnings> warnings_;
  std::optional<testing::ViewWindow> views_;
};

// Takes the due date as a plain Date and widens it to the LocalDateTime that the record stores.
// Without one, `due` stays empty.
ManualTask task(std::string title, std::optional<std::string> doc, std::optional<Date> due = {}) {
  ManualTask t;
  t.title = std::move(title);
  t.docId = std::move(doc);
  if (due) t.due = LocalDateTime(*due);
  return t;
}

TEST_F(ViewsOverStore, TaskDialogForANewAndAnExistingTask) {
  testing::TestRepository repo("views-task-dialog");
  auto context = repo.context();
  ManualTask t = task("Aufmaß nachreichen", "d1", Date{2026, 4, 30});
  t.note = "Keller";
  // Must be saved before the dialog is asked for it, because the dialog gets no more than the id
  // and looks the record up in the store.
  context->store()->saveTask(t);
  QObject* dialog = load("TaskDialog { id: piece; storeContext: win.ctx }", context.get());
  ASSERT_NE(dialog, nullptr);
  // An empty first argument means a new task, and the second one is the document it will belong
  // to.
  QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QString, ""), Q_ARG(QString, "d1"),
                            Q_ARG(QString, ""));
  EXPECT_EQ(dialog->property("title").toString(), "Aufgabe anlegen");
  grab("task-dialog-new.png");
  // Fetched once and used for both openings below, so the dialog has to keep the same form object
  // and refill it on the next openFor.
  auto* form = dialog->property("form").value<TaskDialogModel*>();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->canDelete());
  QMetaObject::invokeMethod(dialog, "close");
  QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QString, QString::fromStdString(t.id)),
                            Q_ARG(QString, ""), Q_ARG(QString, ""));
  EXPECT_EQ(dialog->property("title").toString(), "Aufgabe");
  EXPECT_TRUE(form->canComplete());
  // The stored LocalDateTime comes back as a bare calendar date.
  EXPECT_EQ(form->due(), QDate(2026, 4, 30));
  grab("task-dialog-edit.png");
  // Deleting stands apart from the buttons that keep the task: at the left, in the error colour.
  auto* remove = dialog->findChild<QQuickItem*>("deleteButton");
  auto* keep = dialog->findChild<QQuickItem*>("completeButton");
  ASSERT_NE(remove, nullptr);
  ASSERT_NE(keep, nullptr);
  EXPECT_TRUE(remove->isVisible());
  // The 48 is a minimum gap in scene units: if the delete button ends at 100, the complete button
  // must begin beyond 148.
  EXPECT_LT(testing::sceneRect(remove).right() + 48, testing::sceneRect(keep).left());
  // Measures the pixels that were drawn, since a property could hold the right colour without it
  // reaching the screen. A contrast of 1 means equal brightness, so the limit of 1.3 leaves a
  // little room for the rendering.
  auto area = testing::drawnArea(views_->window()->grabWindow(), testing::sceneRect(remove));
  EXPECT_LT(ui::contrast(area.ink.rgba(), AppTheme::of(views_->engine())->theme()->error().rgba()),
            1.3)
      << area.ink.name().toStdString();
}

TEST_F(ViewsOverStore, TaskListOfADocument) {
  testing::TestRepository repo("views-task-list");
  auto context = repo.context();
  // The elements of a braced list are const, so each is copied into `t`, which saveTask can take
  // as a modifiable object.
  for (ManualTask t : {task("Aufmaß nachreichen", "d1", Date{2026, 4, 30}),
                       task("Rückruf Bauherr", "d1"), task("anderer Beleg", "d2")})
    context->store()->saveTask(t);
  QObject* list =
      load("TaskList { id: piece; x: 16; y: 16; width: 480; storeContext: win.ctx; docId: \"d1\" }",
           context.get());
  ASSERT_NE(list, nullptr);
  auto* model = list->property("tasks").value<TaskListModel*>();
  ASSERT_NE(model, nullptr);
  // Two of the three saved tasks belong to d1. The one for d2 must be filtered out.
  EXPECT_EQ(model->tasks().size(), 2);
  EXPECT_TRUE(model->canEdit());
  auto* item = qobject_cast<QQuickItem*>(list);
  // Stops here if either button is missing, as the next lines dereference both results.
  ASSERT_TRUE(testing::findItem(item, "addTask") && testing::findItem(item, "editTask"));
  EXPECT_TRUE(testing::findItem(item, "addTask")->isVisible());
  EXPECT_TRUE(testing::findItem(item, "editTask")->isVisible());
  grab("task-list.png");
}

// The shell shows the read-only band, the notes, the dashboard's to-dos and
// a notice in the error colour at the foot of the window.
TEST_F(ViewsOverStore, ShellOverAReadOnlyRepositoryWithNotesAndANotice) {
  testing::TestRepository repo("views-shell");
  {
    // The task has to be written and the store closed before the role changes, because the role
    // used below may not write.
    auto owner = repo.open();
    ManualTask t = task("Abnahme vereinbaren", std::nullopt, Date{2026, 5, 4});
    owner->saveTask(t);
    owner->close();
  }
  // Comes before context(), so that the repository is opened under the restricted role.
  repo.signInAs(Role::taxAdvisor);
  auto context = repo.context();
  context->store()->syncNotes = {"Abgleich: 2 Änderungen übernommen"};
  QObject* shell =
      load("Shell { id: piece; anchors.fill: parent; theme: theme; storeContext: win.ctx }",
           context.get(), 1280, 720);
  ASSERT_NE(shell, nullptr);
  auto* model = shell->property("model").value<ShellModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->band().toStdString(), "Nur-Lese-Zugang (Steuerberater (nur lesen))");
  EXPECT_EQ(model->notes().toStdString(), "Abgleich: 2 Änderungen übernommen");
  // A read-only role sees the task among the dashboard's to-dos.
  auto* page = shell->property("destinationPage").value<QObject*>();
  ASSERT_NE(page, nullptr);
  auto* dashboard = page->property("dashboard").value<DashboardModel*>();
  ASSERT_NE(dashboard, nullptr);
  // The dashboard becomes ready through the event loop, so it is polled for at most 50 rounds. The
  // assertion after the loop turns a timeout into a clear failure instead of a wrong count.
  for (int i = 0; i < 50 && !dashboard->ready(); ++i) settle(20);
  ASSERT_TRUE(dashboard->ready());
  EXPECT_EQ(dashboard->todoCount(), 1);
  EXPECT_FALSE(dashboard->canWrite());
  // The second argument marks the notice as an error. The later toast leaves it out and has to
  // clear the mark on the same notice object.
  context->toast("Keine Berechtigung: Belege bearbeiten", true);
  auto* notice = shell->property("notice").value<QObject*>();
  ASSERT_NE(notice, nullptr);
  // A Qt Quick popup is visible while its enter transition runs but counts as opened only once
  // that has finished, so either state will do.
  EXPECT_TRUE(notice->property("opened").toBool() || notice->property("visible").toBool());
  EXPECT_EQ(notice->property("text").toString(), "Keine Berechtigung: Belege bearbeiten");
  EXPECT_TRUE(notice->property("error").toBool());
  grab("shell-readonly-notice.png");
  model->clearNotes();
  context->toast("Gespeichert");
  EXPECT_FALSE(notice->property("error").toBool());
  EXPECT_EQ(model->notes(), "");

  grab("shell-notice.png");

  // The task list offers no action that edits or creates a task.
  QObject* list = load("TaskList { id: piece; width: 480; storeContext: win.ctx; allOpen: true }",
                       context.get());
  ASSERT_NE(list, nullptr);
  auto* listModel = list->property("tasks").value<TaskListModel*>();
  ASSERT_NE(listModel, nullptr);
  EXPECT_EQ(listModel->tasks().size(), 1);
  // Reading and editing are separate: the task is still listed although the role may not change
  // it.
  EXPECT_FALSE(listModel->canEdit());
  auto* item = qobject_cast<QQuickItem*>(list);
  // The buttons exist in the item tree even here and are merely hidden, so a missing item would be
  // an error and not a sign of read-only access.
  ASSERT_TRUE(testing::findItem(item, "addTask") && testing::findItem(item, "editTask"));
  EXPECT_FALSE(testing::findItem(item, "addTask")->isVisible());
  EXPECT_FALSE(testing::findItem(item, "editTask")->isVisible());
}

// Views inside the shell find the narrow flag and the drawer on their own,
// also when they come into it later; views outside it show no menu button.
TEST_F(ViewsOverStore, ViewsFindTheShellAroundThem) {
  testing::TestRepository repo("views-shell-scope");
  auto context = repo.context();
  // QML ids cannot be reached from C++, hence the aliases. The shell is 800 wide inside a 1280
  // window, which makes it narrow by its own width and not by the window's. The outside button at
  // x 820 lies next to it.
  QObject* piece = load(
      "Item { id: piece; anchors.fill: parent\n"
      "  property alias shell: sh\n  property alias outside: outside\n"
      "  property alias inPopup: inPopup\n"
      "  Shell { id: sh; width: 800; height: 600; theme: theme; storeContext: win.ctx\n"
      "    Popup { id: popup; visible: true; MenuButton { id: inPopup } } }\n"
      "  MenuButton { id: outside; x: 820 }\n}",
      context.get(), 1280, 720);
  ASSERT_NE(piece, nullptr);
  auto* shell = piece->property("shell").value<QQuickItem*>();
  auto* outside = piece->property("outside").value<QQuickItem*>();
  ASSERT_NE(shell, nullptr);
  ASSERT_NE(outside, nullptr);
  auto* page = shell->property("destinationPage").value<QObject*>();
  ASSERT_NE(page, nullptr);
  QObject* inside = page->findChild<QObject*>("menuButton");
  ASSERT_NE(inside, nullptr);
  EXPECT_TRUE(inside->property("visible").toBool());
  EXPECT_FALSE(outside->property("visible").toBool());
  // A popup's content is drawn in the window's overlay, yet belongs to the shell.
  auto* inPopup = piece->property("inPopup").value<QObject*>();
  ASSERT_NE(inPopup, nullptr);
  EXPECT_TRUE(inPopup->property("visible").toBool());
  // Changes the visual parent but not the QObject parent, so the button must find its shell
  // through the visual tree and notice when that changes.
  outside->setParentItem(shell);  // now below the narrow shell
  EXPECT_TRUE(outside->property("visible").toBool());
  QMetaObject::invokeMethod(outside, "clicked");
  QObject* drawer = shell->findChild<QObject*>("drawer");
  ASSERT_NE(drawer, nullptr);
  // The drawer slides in, so `opened` turns true only after the event loop has run for a while.
  EXPECT_TRUE(testing::runLoopUntil([&] { return drawer->property("opened").toBool(); }, 30000));
  QMetaObject::invokeMethod(drawer, "close");
  settle();
  // The switch from narrow to wide lies somewhere between 800 and 1000. The three buttons must
  // follow it, including the one in the popup and the one moved in later.
  shell->setWidth(1000);  // wide: the dock, no menu button
  EXPECT_FALSE(inside->property("visible").toBool());
  EXPECT_FALSE(inPopup->property("visible").toBool());
  EXPECT_FALSE(outside->property("visible").toBool());
  grab("shell-scope-wide.png");
}

TEST_F(ViewsOverStore, AppearanceSectionShowsTheStoredPreferences) {
  testing::TestRepository repo("views-appearance");
  auto context = repo.context();
  // Set and saved before the section is loaded, so the values checked below must have been read
  // from the store.
  context->store()->ui.themeMode = "dark";
  context->store()->ui.accent = 0xFFC4513A;
  context->store()->saveUi();
  QObject* section =
      load("AppearanceSection { id: piece; x: 16; y: 16; width: 640; storeContext: win.ctx }",
           context.get());
  ASSERT_NE(section, nullptr);
  auto* model = section->property("model").value<AppearanceModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->themeMode(), "dark");
  // The text leaves out the alpha byte: 0xFFC4513A becomes #C4513A.
  EXPECT_EQ(model->hexText(), "#C4513A");
  model->chooseMode("light");
  // Choosing a mode changes the store's preferences at once, without a separate save step in the
  // view.
  EXPECT_EQ(context->store()->ui.themeMode, "light");
  grab("appearance-store.png");
}

}  // namespace
}  // namespace korvane::ui
