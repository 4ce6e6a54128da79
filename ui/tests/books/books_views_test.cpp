// Every page and dialog of the books loads offscreen over a real repository
// without a QML warning, in each of its states that show something else,
// and is grabbed to PNG and checked as a screenshot.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "ui/books/accounts_ui.h"
#include "ui/books/assets_ui.h"
#include "ui/books/gobd_ui.h"
#include "ui/books/ledger_ui.h"
#include "ui/tests/books/books_fixture.h"
#include "ui/tests/find_item.h"

namespace korvane::ui {
namespace {

using testing::settle;

// Loads each page of the books from a line of QML, brings it into one state after another through
// its model and grabs a picture of each. The helpers fill the store, open a page's dialog for an
// id and wait until it has closed, so that one picture does not show the remains of the step
// before. The event loop has to run between a change and its picture, because bindings and layout
// follow only then. The checks in between make sure that the intended state was really reached.
class BooksPages : public testing::BooksViews {
 protected:
  void grab(const std::string& picture) { grabInto("books-views", picture); }
  // Waits up to 50 × 50 ms for the dialog to disappear, because closing may take a few frames and
  // the next picture should not show it.
  void closeDialog(QObject* dialog) {
    QMetaObject::invokeMethod(dialog, "close");
    for (int i = 0; i < 50 && dialog->property("visible").toBool(); ++i) settle(50);
  }
  // An empty id opens the dialog for a new record. The argument travels as a QVariant because
  // functions written in QML take their untyped parameters that way, and invokeMethod finds them
  // only by matching types.
  void open(QObject* dialog, const QString& id) {
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, id));
    settle();
  }
  // Three bookings, one asset and one log entry. Tests that lock a period call this first, because
  // the asset from 2025 could not be saved afterwards.
  void firm() {
    book("2026-01-01", "1200", "9000", "5000.00", "Saldovortrag Bank", "EB");
    // A copy that is saved a second time, since book() takes no tax rate. It replaces the first
    // version, so the journal still has three entries.
    ManualBooking b = book("2026-02-12", "4930", "1200", "119.00", "Büromaterial", "B-17");
    b.taxRate = Decimal(19);
    s().saveManualBooking(b);
    book("2026-03-02", "1000", "1200", "300.00", "Kasse aufgefüllt", "K-1");
    asset("1000", "Laptop", "2025-03-15", "1500.00");
    AuditEntry e{.entity = "document", .entityId = "d-1", .action = "abgeschlossen"};
    s()._log(e.entity, e.entityId, e.action, "RE-26-0001");
  }
};

TEST_F(BooksPages, LedgerPageInEveryTabAndTheBookingDialog) {
  firm();
  QObject* page = load("LedgerPage { id: piece; anchors.fill: parent; storeContext: win.ctx }");
  ASSERT_NE(page, nullptr);
  auto* state = page->property("ledger").value<LedgerPageState*>();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->journal()->count(), 3);
  grab("ledger-journal.png");
  // The position is the tab's number. The first name is not used by the loop, as its picture is
  // already taken, and the second is "sheet-empty" because no account has been chosen yet.
  const char* names[] = {"journal",    "sheet-empty", "susa",   "bookings",
                         "comparison", "vat",         "closing"};
  for (int tab = 1; tab < 7; ++tab) {
    state->setTab(tab);
    settle();
    grab(std::string("ledger-") + names[tab] + ".png");
  }
  // Account 1200 takes part in all three bookings, as account or as counter account, so its sheet
  // has something to show.
  state->showSheet("1200");
  settle();
  EXPECT_TRUE(state->sheet()->hasSheet());
  grab("ledger-sheet.png");
  // No period is locked here, so the filter for fixed bookings leaves the journal empty.
  state->setOnlyFixed(true);
  state->setTab(0);
  settle();
  grab("ledger-journal-empty.png");

  QObject* dialog = page->property("bookingDialog").value<QObject*>();
  open(dialog, "");
  grab("booking-new.png");
  closeDialog(dialog);
  open(dialog, QString::fromStdString(s().bookings[1].id));
  grab("booking-edit.png");
  closeDialog(dialog);
}

TEST_F(BooksPages, AccountsPageAndItsDialog) {
  // Stored before the page is loaded, so the first picture already has a contact to draw on.
  ContactRecord c;
  c.name = "Bauherr Meier";
  s().saveContact(c);
  QObject* page = load("AccountsPage { id: piece; anchors.fill: parent; storeContext: win.ctx }");
  ASSERT_NE(page, nullptr);
  grab("accounts.png");
  auto* accounts = page->property("accounts").value<AccountsPageModel*>();
  // With the filter on "all", the query alone narrows the list.
  accounts->setFilter("all");
  accounts->setQuery("bank");
  settle();
  grab("accounts-bank.png");
  // Matches no account and so brings up the empty state.
  accounts->setQuery("nichts dergleichen");
  settle();
  grab("accounts-empty.png");
  QObject* dialog = page->property("editor").value<QObject*>();
  open(dialog, "");
  grab("account-new.png");
  closeDialog(dialog);
  // Accounts are opened by their number, while assets and bookings are opened by the id of the
  // record.
  open(dialog, "1200");
  grab("account-1200.png");
  closeDialog(dialog);
}

TEST_F(BooksPages, AssetsPageEmptyAndFilledAndItsDialog) {
  QObject* page = load(
      "AssetsPage { id: piece; anchors.fill: parent; storeContext: win.ctx; destination: 13 }");
  ASSERT_NE(page, nullptr);
  // Taken before anything is saved. The records that follow reach the same page without loading it
  // again.
  grab("assets-empty.png");
  asset("1000", "Laptop", "2025-03-15", "1500.00");
  // Copied, given its day of disposal and saved again, so the picture shows a disposed asset
  // beside one still in use.
  FixedAsset van = asset("1001", "Transporter", "2024-05-02", "32000.00", 72);
  van.disposed = LocalDateTime(testing::dayOf("2026-02-28"));
  s().saveAsset(van);
  // Due since 1 March by the fixture's clock, so the page has an expense to generate.
  RecurringExpense rent{.name = "Miete Lager",
                        .nextDate = LocalDateTime(testing::dayOf("2026-03-01"))};
  rent.template_.supplierName = "Vermieter Krause";
  rent.template_.lines.push_back(ExpenseLine{.net = Decimal(800)});
  s().saveRecurringExpense(rent);
  settle();
  grab("assets.png");
  QObject* dialog = page->property("editor").value<QObject*>();
  open(dialog, "");
  grab("asset-new.png");
  closeDialog(dialog);
  open(dialog, QString::fromStdString(s().assets[0].id));
  grab("asset-laptop.png");
  closeDialog(dialog);
}

TEST_F(BooksPages, AuditLogLockSectionAndInterimReports) {
  firm();
  lockUntil("2026-01-31");
  QObject* page = load("AuditLogPage { id: piece; anchors.fill: parent; storeContext: win.ctx }");
  ASSERT_NE(page, nullptr);
  auto* log = page->property("log").value<AuditLogPageModel*>();
  // The entries arrive after the page has been made; counting earlier could find none.
  ASSERT_TRUE(testing::waitUntil([&] { return !log->loading(); }));
  EXPECT_GT(log->count(), 0);
  grab("audit-log.png");
  // Matches no entry, which gives the picture of a search without result.
  log->setSearch("gibt es nicht");
  settle();
  grab("audit-log-none.png");

  // The section is only part of a page, so it gets a fixed width and a smaller window.
  load("PeriodLockSection { id: piece; width: 700; storeContext: win.ctx }", 760, 520);
  grab("period-lock.png");
  QObject* reports = load(
      "ReportsInterimPage { id: piece; anchors.fill: parent; storeContext: win.ctx; "
      "title: \"Auswertungen\"; destination: 9 }",
      1000, 1100);
  ASSERT_NE(reports, nullptr);
  grab("reports-interim.png");
}

}  // namespace
}  // namespace korvane::ui
