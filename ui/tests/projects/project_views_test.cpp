// Every page, tab and dialog of the project screens loads offscreen over a
// real repository without a QML warning, and is grabbed to PNG.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>

#include "ui/projects/measurement_ui.h"
#include "ui/tests/find_item.h"
#include "ui/tests/projects/project_fixture.h"

namespace korvane::ui {
namespace {

using testing::settle;

// Loads the project screens' QML over a stored project, walks through tabs and dialogs and takes a
// picture of each state. ProjectViews builds the sample project and the page, and ProjectDialogs
// opens that page before each test as the parent for dialogs shown from C++. Such a dialog is
// awaited in a coroutine: the test starts it, finds the dialog by object name, drives or closes
// it, then runs the event loop until the coroutine reports its result.
class ProjectViews : public testing::ProjectFirm<testing::DocViewScreens> {
 protected:
  void grab(const std::string& picture) { grabInto("projects", picture); }
  // A project with something in every tab: positions, measurements on and
  // off sheets, a billed sheet, a finalised partial invoice, VOB dates.
  std::string fullProject() {
    Project p;
    p.name = "Halle Süd";
    p.number = "P-17";
    p.sourceFile = "halle.x83";
    p.gaebPhase = 83;
    p.positions = defaultPositions();
    p.positions[1].isAddendum = true;
    p.positions[2].isProvisional = true;
    MeasurementSheet released;
    released.number = "AB-001";
    released.title = "Erdgeschoss";
    released.status = SheetStatus::released;
    MeasurementSheet draftSheet;
    draftSheet.number = "AB-002";
    // The sheets are copied with their ids, which the measurements below refer to. The ids
    // therefore have to exist before the project is saved.
    p.sheets = {released, draftSheet};
    // One measurement on no sheet, one on the released sheet and one on the draft, so that each
    // case is on screen. The first quantity is the result of its formula, 10 * 12 = 120.
    p.measurements = {
        {.oz = "01.0010", .quantity = 120, .date = LocalDateTime::now(), .formula = "10 * 12"},
        {.oz = "01.0020", .quantity = 50, .date = LocalDateTime::now(), .sheetId = released.id},
        {.oz = "01.0020", .quantity = 5, .date = LocalDateTime::now(), .sheetId = draftSheet.id}};
    p.vob.acceptance = Date::today();
    ContactRecord& c = customer();
    p.contactId = c.id;
    store().saveProject(p, "angelegt");
    return p.id;
  }
  // The id is put into the QML text as it is, so it must not contain quotes or backslashes. The
  // default width of 1100 gives the wide layout.
  QObject* projectPage(const std::string& id, int width = 1100, int height = 800) {
    return load(QString("ProjectPage { id: piece; anchors.fill: parent; storeContext: win.ctx; "
                        "projectId: \"%1\" }")
                    .arg(QString::fromStdString(id)),
                width, height);
  }
  // Index 0 is the LV, 1 the measurements, 2 the billing. The page's currentTab is read only after
  // settling, when the switch has gone through.
  void showTab(QObject* page, int index) {
    page->property("tabBar").value<QObject*>()->setProperty("currentIndex", index);
    settle();
  }
};

TEST_F(ProjectViews, ProjectsPageEmptyAndWithRows) {
  QObject* page =
      load("ProjectsPage { id: piece; anchors.fill: parent; storeContext: win.ctx; theme: theme }");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(testing::findItem(page, "projectsEmpty")->property("visible").toBool());
  grab("projects-empty.png");
  // Stored while the page is open: the list has to pick up the new project without being loaded
  // again.
  fullProject();
  settle();
  EXPECT_FALSE(testing::findItem(page, "projectsEmpty")->property("visible").toBool());
  grab("projects.png");
}

TEST_F(ProjectViews, EveryTabWideAndNarrow) {
  const std::string id = fullProject();
  QObject* page = projectPage(id);
  ASSERT_NE(page, nullptr);
  auto* model = page->property("project").value<ProjectPageModel*>();
  ASSERT_TRUE(model && model->found());
  EXPECT_FALSE(page->property("narrow").toBool());
  grab("project-lv-wide.png");
  showTab(page, 1);
  // Has to be read after the switch, since currentTab follows the tab bar.
  auto* measure = page->property("currentTab").value<QObject*>();
  ASSERT_NE(measure, nullptr);
  measure->property("measure").value<MeasurementTabModel*>()->toggle(0);
  settle();
  grab("project-measure-wide.png");
  showTab(page, 2);
  grab("project-billing-wide.png");
  // 560 is below the limit of 600. The same page is resized and not reloaded, so the billing tab
  // has to change its layout while it is shown.
  window_->resize(560, 800);
  settle();
  EXPECT_TRUE(page->property("narrow").toBool());
  grab("project-billing-narrow.png");
  showTab(page, 1);
  grab("project-measure-narrow.png");
  showTab(page, 0);
  grab("project-lv-narrow.png");
}

TEST_F(ProjectViews, AMissingProjectAndTheDeleteQuestion) {
  // No project has this id. The page itself must still load and show its notice in place of the
  // content.
  QObject* gone = projectPage("weg");
  ASSERT_NE(gone, nullptr);
  EXPECT_TRUE(testing::findItem(gone, "projectMissing")->property("visible").toBool());
  grab("project-missing.png");
  QObject* page = projectPage(fullProject());
  // Only raises the question. The dialog appears once events have run, hence the settling before
  // the lookup.
  page->property("project").value<ProjectPageModel*>()->askDelete();
  settle();
  QObject* confirm = testing::findItem(page, "projectConfirm");
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(confirm->property("visible").toBool());
  grab("project-delete.png");
  QMetaObject::invokeMethod(confirm, "close");
  settle();
}

TEST_F(ProjectViews, ThePositionDialog) {
  QObject* page = projectPage(fullProject());
  QObject* lv = page->property("currentTab").value<QObject*>();
  QObject* dialog = lv->property("dialog").value<QObject*>();
  // Row 0 edits the first position, and -1 further down starts a new one. The argument goes as a
  // QVariant because QML functions take their parameters as such, and the call would not find the
  // function otherwise.
  QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, 0));
  settle();
  grab("position-dialog.png");
  // Both pictures use the same dialog object, so it is closed before it opens again.
  QMetaObject::invokeMethod(dialog, "close");
  settle();
  QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, -1));
  settle();
  grab("position-dialog-new.png");
  QMetaObject::invokeMethod(dialog, "close");
  settle();
}

// A dialog shown from C++, grabbed, then ended by its model.
class ProjectDialogs : public ProjectViews {
 protected:
  // The base set-up has to run first, as the project and the page need its store and window. If
  // the page does not load, the assertion ends the set-up and the test body is not run.
  void SetUp() override {
    ProjectViews::SetUp();
    id_ = fullProject();
    page_ = projectPage(id_);
    ASSERT_NE(page_, nullptr);
  }
  QQuickItem* item() { return qobject_cast<QQuickItem*>(page_); }
  // Lets pending events run first, so that a dialog just requested exists. Gives null if no object
  // below the window's content has that name.
  QObject* dialog(const char* name) {
    settle();
    return window_->contentItem()->findChild<QObject*>(name);
  }
  std::string id_;
  QObject* page_ = nullptr;
};

TEST_F(ProjectDialogs, SheetInvoiceDialogMakesTheDraftWithItsAttachments) {
  std::optional<SalesDoc> made;
  bool done = false;
  // The captures live in the lambda object and not in the coroutine, so run has to stay alive
  // until the task is done. The same goes for the variables it refers to.
  auto run = [&]() -> QCoro::Task<> {
    made = co_await showSheetInvoiceDialog(item(), context.get(), id_, true);
    done = true;
  };
  // Runs up to the co_await and comes back with the dialog requested, which lets the test go on
  // and operate it.
  auto task = run();
  QObject* d = dialog("sheetInvoiceDialog");
  ASSERT_NE(d, nullptr);
  grab("sheet-invoice-dialog.png");
  auto* model = d->property("model").value<SheetInvoiceDialogModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->isFinal());
  model->finish(1);
  // The coroutine resumes only while events are processed. The limit of 100 rounds turns a dialog
  // that never ends into a failure instead of a hang.
  for (int i = 0; i < 100 && !done; ++i) settle(20);
  ASSERT_TRUE(done);  // no shell here: no editor to wait for
  ASSERT_TRUE(made);
  EXPECT_EQ(made->type, DocType::finalInvoice);
  std::vector<std::string> names;
  for (const Attachment& a : store().attachments("doc", made->id)) names.push_back(a.name);
  // Only the released sheet AB-001 is attached. The draft AB-002 must not appear, and the order
  // counts as well.
  EXPECT_EQ(names, (std::vector<std::string>{"Aufmassblatt_AB-001_P-17.pdf",
                                             "MPEL_Schlussrechnung_P-17.pdf"}));
}

TEST_F(ProjectDialogs, LineDialogAndPicker) {
  const Project& p = *store().project(id_);
  std::optional<MeasurementRecord> line;
  bool lineDone = false;
  auto runLine = [&]() -> QCoro::Task<> {
    // sheets[1] is the draft sheet AB-002.
    line = co_await showLineDialog(item(), context.get(), p, p.sheets[1], "01.0010", std::nullopt);
    lineDone = true;
  };
  auto lineTask = runLine();
  QObject* d = dialog("lineDialog");
  ASSERT_NE(d, nullptr);
  auto* model = d->property("model").value<LineDialogModel*>();
  model->setFormula("2 * 3");
  settle();
  grab("line-dialog.png");
  ASSERT_TRUE(model->accept());
  for (int i = 0; i < 50 && !lineDone; ++i) settle(20);
  // Fails both when the dialog was cancelled and when the loop ran out before it ended.
  ASSERT_TRUE(line);
  EXPECT_EQ(line->quantity, Decimal(6));

  std::optional<std::string> oz;
  bool pickDone = false;
  auto runPicker = [&]() -> QCoro::Task<> {
    oz = co_await showPositionPicker(item(), context.get(), id_);
    pickDone = true;
  };
  auto pickTask = runPicker();
  QObject* picker = dialog("positionPicker");
  ASSERT_NE(picker, nullptr);
  grab("position-picker.png");
  // Row 1 is the second position of the project, 01.0020.
  picker->property("picker").value<PositionPickerModel*>()->choose(1);
  for (int i = 0; i < 50 && !pickDone; ++i) settle(20);
  EXPECT_EQ(oz, std::optional<std::string>("01.0020"));
}

TEST_F(ProjectDialogs, ACancelledDialogMakesNothing) {
  std::optional<SalesDoc> made;
  bool done = false;
  auto run = [&]() -> QCoro::Task<> {
    made = co_await showSheetInvoiceDialog(item(), context.get(), id_);
    done = true;
  };
  auto task = run();
  QObject* d = dialog("sheetInvoiceDialog");
  ASSERT_NE(d, nullptr);
  QMetaObject::invokeMethod(d, "close");
  for (int i = 0; i < 50 && !done; ++i) settle(20);
  // Checked before the result, because made is also empty while the coroutine is still waiting.
  ASSERT_TRUE(done);
  EXPECT_FALSE(made);
  // The sample project comes without documents, so any entry here would have been left behind by
  // the cancelled dialog.
  EXPECT_EQ(store().docs.size(), 0u);
}

}  // namespace
}  // namespace korvane::ui
