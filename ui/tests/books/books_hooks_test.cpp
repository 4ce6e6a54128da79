// The entry points the books leave in the hooks of other screens, called
// from a destination page of the running program as those screens will.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "data/src/store.h"
#include "ui/books/assets_ui.h"
#include "ui/books/gobd_ui.h"
#include "ui/books/ledger_ui.h"
#include "ui/common/screen_hooks.h"
#include "ui/shell/shell.h"
#include "ui/tests/books/books_window.h"
#include "ui/tests/find_item.h"
#include "ui/tests/qml_warnings.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Runs the whole program on a fresh data folder and enters the books the way other screens do,
// through the shared hooks or through buttons found by object name. The fixture starts the
// program, sets its clock and keeps one destination page as the item the hooks are called from.
// Pages and dialogs appear only while the event loop runs, so each step waits until a telling
// property or model shows up before going on. Results are then read from the dialog models, the
// notice, the written files and the store.
class BooksHooks : public testing::BooksWindow {
 protected:
  void SetUp() override {
    BooksWindow::SetUp();
    // The assertions inside start() leave only start() itself. The macro ends the set-up as well,
    // before the shell model is used while still null.
    ASSERT_NO_FATAL_FAILURE(start(testing::completeFirm()));
    // The clock is set before the first page opens; the day in the suggested file names comes from
    // it.
    startup()->storeContext()->setNow(LocalDateTime(Date{2026, 3, 16}, 10));
    nav->navigate(9);
    // Gives the destination time to load before its item is read.
    settle(200);
    page = shell->property("destinationPage").value<QQuickItem*>();
    ASSERT_NE(page, nullptr);
  }
  // Belongs to the window and stands for the destination of the set-up. Tests that navigate
  // elsewhere fetch the new page themselves.
  QQuickItem* page = nullptr;
};

TEST_F(BooksHooks, PagesToolsAndTheAssetEditorOpenFromOtherScreens) {
  const ui::ScreenHooks& hooks = ui::screenHooks();
  // Calling an empty std::function throws, so each hook is checked before its use.
  ASSERT_TRUE(hooks.openLedgerPage && hooks.openAuditLogPage && hooks.openAccounts &&
              hooks.createProcedureDoc && hooks.exportForTaxAudit && hooks.editAsset);
  EXPECT_EQ(hooks.settings.periodLock, "PeriodLockSection.qml");
  struct Case {
    // Points at the hook itself, so the table copies no functions.
    const std::function<void(QQuickItem*)>* open;
    // A property by which the opened page is recognised, without naming its type.
    const char* property;
  };
  const Case pages[] = {{&hooks.openLedgerPage, "ledger"},
                        {&hooks.openAuditLogPage, "log"},
                        {&hooks.openAccounts, "accounts"}};
  for (const Case& c : pages) {
    (*c.open)(page);
    // During the change of pages there may be no top item yet, or still the old one; both just
    // mean waiting on.
    ASSERT_TRUE(waitFor([&] {
      return top() && top() != page && top()->property(c.property).isValid();
    })) << c.property;
    QMetaObject::invokeMethod(shell, "pop");
    // The page must be gone before the next round. An empty stack counts as gone, too.
    ASSERT_TRUE(
        waitFor([&] { return top() == nullptr || !top()->property(c.property).isValid(); }));
  }

  // The procedure documentation: offered, and made once it is saved.
  const fs::path dir = testing::testOutDir("ui-books-hooks");
  // Searches anew on each call, since the tools are made for one hook call and vanish after it.
  // Gives null while there are none.
  auto hookDialog = [&] {
    QObject* tools = window->findChild<QObject*>("gobdHookTools");
    return tools ? testing::findItem(tools, "gobdSaveDialog") : nullptr;
  };
  hooks.createProcedureDoc(page);
  // A QPointer turns null when its object is deleted, which lets the loop below watch the tools go
  // without touching freed memory.
  QPointer<QObject> tools = window->findChild<QObject*>("gobdHookTools");
  // saveAs also compares the suggested name with that of the file, so the clock's day in the name
  // is checked here, too.
  saveAs(hookDialog(), dir / "Verfahrensdokumentation_2026-03-16.html");
  EXPECT_EQ(notice(),
            "Verfahrensdokumentation erstellt. Gelb markierte Stellen ergänzen, dann freigeben.");
  EXPECT_GT(fs::file_size(dir / "Verfahrensdokumentation_2026-03-16.html"), 1000u);
  // The tools go again once the event loop runs.
  for (int i = 0; i < 20 && tools; ++i) testing::settle(50);
  EXPECT_TRUE(tools.isNull());

  // The tax-audit export of a quarter under its label.
  hooks.exportForTaxAudit(page, Date{2025, 4, 1}, Date{2025, 7, 1}, "Q2/2025");
  QObject* dialog = nullptr;
  // The dialog has to be visible, not merely present, and gets up to 20 seconds for it.
  ASSERT_TRUE(waitFor(
      [&] {
        dialog = hookDialog();
        return dialog && dialog->property("visible").toBool();
      },
      20000));
  // The slash of the label "Q2/2025" becomes a hyphen, as a slash in a file name would separate
  // folders.
  EXPECT_EQ(dialog->property("fileName").toString(), "Betriebspruefung_Q2-2025.zip");
  saveAs(dialog, dir / "Betriebspruefung_Q2-2025.zip");

  // "Als Anlage erfassen" from an expense.
  Expense e;
  // This expense is never stored. The editor works from the object handed over, and the asset
  // keeps its id.
  e.id = "e-7";
  e.supplierName = "Technikhaus";
  e.documentNumber = "R-991";
  e.date = LocalDateTime(Date{2026, 2, 3});
  e.lines.push_back(ExpenseLine{.net = Decimal(650)});
  hooks.editAsset(page, e);
  ui::AssetDialogModel* editor = nullptr;
  // A model alone is not enough: the wait ends only when it carries this expense.
  ASSERT_TRUE(waitFor([&] {
    editor = window->findChild<ui::AssetDialogModel*>();
    return editor && editor->working().expenseId == "e-7";
  }));
  EXPECT_EQ(editor->working().name, "Technikhaus R-991");
  // 650 net is within the 800 up to which GWG is suggested.
  EXPECT_EQ(editor->working().method, DepreciationMethod::gwg);
  EXPECT_TRUE(editor->save());
  ASSERT_EQ(startup()->storeContext()->store()->assets.size(), 1u);
  EXPECT_EQ(startup()->storeContext()->store()->assets[0].expenseId, "e-7");
}

TEST_F(BooksHooks, TheSettingsPageHostsTheLockAndOpensTheChart) {
  // Replaces the destination page of the set-up, so this test works on the settings page instead.
  nav->navigate(10);
  settle(300);
  QQuickItem* settings = shell->property("destinationPage").value<QQuickItem*>();
  ASSERT_NE(settings, nullptr);
  QObject* slot = testing::findItem(settings, "slot:periodLock");
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(waitFor([&] { return slot->property("visible").toBool(); }));
  // The slot's item is the section loaded into it; the slot itself has neither title nor model to
  // check.
  auto* section = slot->property("item").value<QObject*>();
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->property("title").toString(), "Festschreibung (GoBD)");
  // The automatic day goes into the page's working copy; only "Speichern" stores it.
  auto* lock = section->property("model").value<ui::PeriodLockSectionModel*>();
  ASSERT_NE(lock, nullptr);
  // With the page's settings model present, the section hands its choice to that page instead of
  // storing it.
  ASSERT_NE(lock->settingsModel(), nullptr);
  lock->chooseAutoLockDay(15);
  EXPECT_EQ(lock->hostedAutoLockDay(), 15);
  EXPECT_TRUE(settings->property("dirty").toBool());
  Store& store = *startup()->storeContext()->store();
  // Choosing the day has made the page dirty but must leave the stored settings alone until the
  // button is pressed.
  EXPECT_FALSE(store.company().autoLockDay);
  QMetaObject::invokeMethod(testing::findItem(settings, "settingsSave"), "clicked");
  ASSERT_TRUE(waitFor([&] { return store.company().autoLockDay == 15; }));
  // "Kontenplan" in the card "Steuern".
  QObject* open = testing::findItem(settings, "openAccounts");
  ASSERT_NE(open, nullptr);
  // Invoking the signal works on a hidden button as well, so its visibility needs a check of its
  // own.
  ASSERT_TRUE(open->property("visible").toBool());
  QMetaObject::invokeMethod(open, "clicked");
  ASSERT_TRUE(waitFor([&] { return top() && top()->property("accounts").isValid(); }));
}

TEST_F(BooksHooks, TheExpenseEditorTakesAStoredExpenseAsAnAsset) {
  Store& store = *startup()->storeContext()->store();
  Expense e;
  e.supplierName = "Technikhaus";
  e.documentNumber = "R-992";
  e.date = LocalDateTime(Date{2026, 2, 3});
  e.lines.push_back(ExpenseLine{.net = Decimal(1800), .taxRate = Decimal(19)});
  // Saved before the list is opened, and the id copied, because the row's object name and the
  // final check both need it.
  const std::string id = store.saveExpense(e).id;
  const auto& dests = ui::destinations();
  // The model navigates by position in the list of destinations, so the index is worked out from
  // the label rather than written as a number. Without a match it would point past the end, hence
  // the assertion before its use.
  const auto at = std::find_if(dests.begin(), dests.end(), [](const ui::Destination& d) {
    return std::string_view(d.label) == "Ausgaben";
  });
  ASSERT_NE(at, dests.end());
  nav->navigate(static_cast<int>(at - dests.begin()));
  settle(300);
  QQuickItem* expenses = shell->property("destinationPage").value<QQuickItem*>();
  QObject* row = nullptr;
  ASSERT_TRUE(waitFor([&] {
    row = testing::findItem(expenses, QString::fromStdString("expenseRow:" + id));
    return row != nullptr;
  }));
  QMetaObject::invokeMethod(row, "clicked");
  QObject* asAsset = nullptr;
  // Searched from the window, not the list page, and awaited until visible, since the editor opens
  // only after the click.
  ASSERT_TRUE(waitFor([&] {
    asAsset = testing::findItem(window, "expenseAsset");
    return asAsset && asAsset->property("visible").toBool();
  }));
  QMetaObject::invokeMethod(asAsset, "clicked");
  ui::AssetDialogModel* editor = nullptr;
  ASSERT_TRUE(waitFor([&] {
    editor = window->findChild<ui::AssetDialogModel*>();
    // The id ties the editor to the stored expense, the same one the saved asset must name at the
    // end.
    return editor && editor->working().expenseId == id;
  }));
  EXPECT_EQ(editor->working().name, "Technikhaus R-992");
  EXPECT_TRUE(editor->save());
  ASSERT_EQ(store.assets.size(), 1u);
  EXPECT_EQ(store.assets[0].expenseId, id);
}

TEST_F(BooksHooks, DunningControllingAndTheRecurringEditorsOpenOverTheWindow) {
  const ui::ScreenHooks& hooks = ui::screenHooks();
  ASSERT_TRUE(hooks.openDunning && hooks.editPlan && hooks.editRecurringExpense &&
              hooks.openControllingPage);
  // Stands before the first hook call, so the check at the end covers the pages and the editor
  // opened in between.
  testing::QmlWarnings warnings;
  hooks.openDunning(page);
  ASSERT_TRUE(waitFor([&] { return top() && top()->property("dunning").isValid(); }));
  QMetaObject::invokeMethod(shell, "pop");
  ASSERT_TRUE(waitFor([&] { return top() == nullptr || !top()->property("dunning").isValid(); }));
  // "Controlling" of the reports page.
  hooks.openControllingPage(page);
  ASSERT_TRUE(waitFor([&] { return top() && top()->property("controlling").isValid(); }));
  QMetaObject::invokeMethod(shell, "pop");
  ASSERT_TRUE(
      waitFor([&] { return top() == nullptr || !top()->property("controlling").isValid(); }));
  // Without a value the editor starts a new recurring expense.
  hooks.editRecurringExpense(page, std::nullopt);
  settle(300);
  QObject* editor = nullptr;
  // The editor hangs directly under the window's content item. Its model type identifies it: for
  // other children the conversion yields null.
  for (QObject* o : window->contentItem()->children())
    if (o->property("editor").value<ui::RecurringExpenseModel*>()) editor = o;
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->property("visible").toBool());
  // Closed before the warnings are read, so warnings raised by closing count as well.
  QMetaObject::invokeMethod(editor, "close");
  settle(300);
  EXPECT_TRUE(testing::QmlWarnings::list().isEmpty())
      << testing::QmlWarnings::list().join("\n").toStdString();
}

}  // namespace
}  // namespace korvane
