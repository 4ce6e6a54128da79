// The main road of the controlling screens, tried as a new user would on a
// fresh data folder whose firm settings are complete, the clock at 16 March
// 2026, 10:00: from an invoice made a monthly plan, its catch-up run, a part
// payment and the reminder for the rest, to the controlling page of 2026 by
// project and cost centre, its key figures and liquidity.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QQuickItem>
#include <QSet>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/src/base/money.h"
#include "core/tests/support/run_tool.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "ui/books/controlling_ledger_ui.h"
#include "ui/books/recurring.h"
#include "ui/shell/shell.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/main_road.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Plays one long user journey through the running program, each step building on the records of
// the one before. Firm, customer, project and two expenses are written to the database first;
// after that the work is done in the window, and the store is read to confirm it. The helpers turn
// user actions into calls on QML items: choosing in a drop-down, picking a day, scrolling, finding
// a menu entry. Amounts are followed by hand from the invoice of 400 net to the reminder and the
// controlling rows, so a changed number early on shifts the expectations further down.
class ControllingMainRoad : public testing::MainRoad {
 protected:
  void SetUp() override {
    MainRoad::SetUp();
    shots = "controlling";
    testing::testOutDir("screens/controlling");
  }
  // Collects the ZIP, the unpacked letter, the figures as JSON and the copy of the database.
  fs::path out = testing::testOutDir("ui-controlling");
  // Null until the program has started; the helpers below need both pointers and may be used only
  // after that.
  QObject* shellItem = nullptr;
  ui::ShellModel* nav = nullptr;

  void destination(int index) {
    nav->navigate(index);
    settle(300);
  }
  // Asked for anew each time, because every change of destination brings another page.
  QObject* page() { return shellItem->property("destinationPage").value<QObject*>(); }
  // Leaves one page and waits until only the destination itself is left, so it fits only when a
  // single page lies on top.
  void back() {
    QMetaObject::invokeMethod(shellItem, "pop");
    ASSERT_TRUE(waitFor([&] {
      return shellItem->property("navigator").value<QObject*>()->property("depth").toInt() == 1;
    }));
    settle();
  }
  // An entry of a drop-down chosen by its shown text.
  void choose(QObject* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    int index = -1;
    // find gives −1 for a text that is not in the list, which the assertion below turns into a
    // message naming the text.
    QMetaObject::invokeMethod(box, "find", Q_RETURN_ARG(int, index), Q_ARG(QString, text));
    ASSERT_GE(index, 0) << text.toStdString();
    box->setProperty("currentIndex", index);
    // Setting the index from code does not send activated, which a ComboBox emits only for a
    // user's choice. Without sending it by hand the screen's handler would not run.
    QMetaObject::invokeMethod(box, "activated", Q_ARG(int, index));
    settle();
  }
  // The day taken in the field's calendar.
  void pick(QObject* field, const QDate& day) {
    QObject* picker = in(field, "datePicker");
    ASSERT_NE(picker, nullptr);
    QMetaObject::invokeMethod(picker, "open");
    // The day is set only once the calendar is open, and accept is what hands it over to the
    // field.
    ASSERT_TRUE(opened(picker));
    picker->setProperty("selected", QDateTime(day, QTime(0, 0)));
    QMetaObject::invokeMethod(picker, "accept");
    ASSERT_TRUE(waitFor([&] { return !picker->property("visible").toBool(); }));
    settle();
  }
  // The editor's body scrolled to the row of that key, as the user scrolls.
  void scrollTo(const std::string& key) {
    // A ListView creates only the rows in or near view, so a field further down cannot be found
    // before its row has been scrolled in. The row's position is looked up by key, which keeps the
    // test independent of how many rows stand above it.
    const auto& keys = editor()->rows()->keys();
    const int at = static_cast<int>(std::find(keys.begin(), keys.end(), key) - keys.begin());
    QMetaObject::invokeMethod(top()->property("body").value<QObject*>(), "positionViewAtIndex",
                              Q_ARG(int, at), Q_ARG(int, 4 /* ListView.Contain */));
    settle();
  }
  // The open menu's entry of that text, wherever the menu put it.
  static QObject* entry(QObject* root, const QString& text, QSet<QObject*>& seen) {
    // The three routes below can lead to the same object more than once, even in a circle. The set
    // of visited objects makes each count once and ends the search.
    if (!root || seen.contains(root) || root->inherits("QQuickWindowAttached")) return nullptr;
    seen.insert(root);
    if (root->inherits("QQuickMenuItem") && root->property("text").toString() == text) return root;
    for (QObject* child : root->children())
      if (QObject* hit = entry(child, text, seen)) return hit;
    // An item's visual children need not be its QObject children, so both trees are searched.
    if (auto* item = qobject_cast<QQuickItem*>(root))
      for (QQuickItem* child : item->childItems())
        if (QObject* hit = entry(child, text, seen)) return hit;
    // Popups and windows keep what they show in their contentItem, which neither list of children
    // has to contain.
    if (root->metaObject()->indexOfProperty("contentItem") >= 0)
      if (auto* content = root->property("contentItem").value<QQuickItem*>())
        if (QObject* hit = entry(content, text, seen)) return hit;
    return nullptr;
  }
  // Starts with an empty set of visited objects for each search. A miss is reported here but still
  // returns null, so callers check before they use it.
  QObject* menuItem(const QString& text) {
    QSet<QObject*> seen;
    QObject* hit = entry(window, text, seen);
    EXPECT_NE(hit, nullptr) << text.toStdString();
    return hit;
  }
  // Runs the script with the file as its only argument and returns what it prints. The output
  // encoding is fixed to UTF-8 so that umlauts compare the same under any locale.
  std::string python(const std::string& script, const fs::path& file) {
    return testing::runTool("PYTHONIOENCODING=utf-8 " + testing::debianPython() + " -c " +
                            testing::shellQuote(script) + " " + testing::shellQuote(file.string()))
        .output;
  }
};

// Joins the rows on screen with the calculated results by key. The titles come from the screen and
// the amounts from the results as exact decimals, so the comparison does not depend on how numbers
// are formatted. A key found on one side only yields no row.
Json costRows(const std::vector<CostResult>& results, const QVariantList& shown) {
  Json rows = Json::array();
  for (const QVariant& v : shown) {
    const QVariantMap row = v.toMap();
    const std::string key = row["key"].toString().toStdString();
    for (const CostResult& r : results)
      if (r.key == key)
        rows.push_back(Json{{"key", key},
                            {"title", row["title"].toString().toStdString()},
                            {"revenue", r.revenue().toString()},
                            {"material", r.material().toString()},
                            {"otherCosts", r.otherCosts().toString()},
                            {"result", r.result().toString()}});
  }
  return rows;
}

TEST_F(ControllingMainRoad, NewUserFromRecurringPlanToReminder) {
  setupAppDatabase(std::nullopt, keys);
  std::string projectId;
  {
    // The store lives in its own block and is closed at its end, so the program then opens the
    // database by itself.
    auto store = Store::open(keys);
    store->company() = testing::completeFirm();
    // This fee comes back in the reminder: it is what turns 376 into 381.
    store->company().reminderFee1 = "5.00";
    store->saveCompany();
    ContactRecord lindner;
    lindner.name = "Hausverwaltung Lindner GmbH";
    lindner.street = "Parkallee 12";
    lindner.postcode = "50935";
    lindner.city = "Köln";
    lindner.email = "buchhaltung@lindner-hv.de";
    store->saveContact(lindner);
    Project wartung{.name = "Wartung Lindner", .number = "P-100", .contactId = lindner.id};
    projectId = store->saveProject(wartung, "angelegt").id;
    // No category is given, and the expense counts as material: it is the 150 that the project's
    // row shows later.
    Expense material{.date = LocalDateTime(Date{2026, 2, 20}),
                     .supplierName = "Elektro-Großhandel Kraus",
                     .documentNumber = "K-4711",
                     .lines = {ExpenseLine{.net = Decimal(150)}},
                     .projectId = projectId};
    store->saveExpense(material);
    // Has a KOST2 but no project, so it appears as unassigned in the view by project and under 900
    // in the view by cost centre.
    Expense office{.date = LocalDateTime(Date{2026, 3, 10}),
                   .supplierName = "Bürobedarf Schmitz",
                   .documentNumber = "S-88",
                   .lines = {ExpenseLine{.net = Decimal(50), .category = ExpenseCategory::office}},
                   .costCenter2 = "900"};
    store->saveExpense(office);
    store->close();
  }
  ASSERT_NE(startApp(), nullptr);
  shellItem = shell();
  ASSERT_NE(shellItem, nullptr);
  nav = shellItem->property("model").value<ui::ShellModel*>();
  ui::StoreContext* context = startup()->storeContext();
  // Set before the first screen is used, since invoice date, due date, payment date and what is
  // overdue all follow from it.
  context->setNow(LocalDateTime(Date{2026, 3, 16}, 10));
  Store& store = *context->store();

  // "Rechnungen" → a new invoice to Lindner, on P-100, 1 × 400,00 € at 19 %.
  destination(3);
  shot("rechnungen-leer");
  click(in(page(), "newDocument"));
  ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }));
  click(in(top(), "pickContact"));
  QObject* picker = in(top(), "contactPicker");
  ASSERT_TRUE(opened(picker));
  // The choice is made by calling the picker's function with the contact's id; the invoice then
  // takes over the buyer's name, which the wait looks for.
  QMetaObject::invokeMethod(picker, "choose",
                            Q_ARG(QVariant, QString::fromStdString(store.contacts[0].id)));
  ASSERT_TRUE(waitFor([&] { return editor()->doc().buyerName == "Hausverwaltung Lindner GmbH"; }));
  position(0, "Wartung der Elektroanlage", "1", "400,00");
  // The project's number as the invoice's KOST1.
  scrollTo("accounting");
  type(in(top(), "costCenter"), "P-100");
  // Refers to the editor's own document, so the checks below see the values as they stand after
  // typing.
  const SalesDoc& draft = editor()->doc();
  EXPECT_EQ(draft.costCenter, "P-100");
  // Dated by the screens' clock, due in the firm's 14 days.
  EXPECT_EQ(draft.date.date(), (Date{2026, 3, 16}));
  ASSERT_TRUE(draft.dueDate);
  EXPECT_EQ(draft.dueDate->date(), (Date{2026, 3, 30}));
  // Net of tax; with 19 % the invoices made from it come to 476 gross.
  EXPECT_EQ(store.books().netOf(draft), Decimal(400));
  shot("rechnung-entwurf");

  // "Als wiederkehrende Rechnung anlegen": monthly from 15.02.2026, finalised at once.
  click(in(top(), "docDraftMenu"));
  QObject* recurring = menuItem("Als wiederkehrende Rechnung anlegen");
  ASSERT_NE(recurring, nullptr);
  QMetaObject::invokeMethod(recurring, "triggered");
  QObject* plan = nullptr;
  // The dialog is recognised by the type of its model and must be fully open before its fields are
  // filled.
  ASSERT_TRUE(waitFor([&] {
    for (QObject* o : window->contentItem()->children())
      if (o->property("editor").value<ui::PlanDialogModel*>()) plan = o;
    return plan && plan->property("opened").toBool();
  }));
  type(in(plan, "planName"), "Wartungsvertrag Lindner");
  choose(in(plan, "planInterval"), "monatlich");
  // A month before the clock's day, so that two dates, 15 February and 15 March, are already past
  // when the plan runs.
  pick(in(plan, "planNextDate"), QDate(2026, 2, 15));
  QObject* finalizeSwitch = in(plan, "planFinalize");
  ASSERT_NE(finalizeSwitch, nullptr);
  // As with the drop-down, a switch set from code does not send toggled, so the signal is sent by
  // hand for the dialog to take the value.
  finalizeSwitch->setProperty("checked", true);
  QMetaObject::invokeMethod(finalizeSwitch, "toggled");
  settle();
  shot("plan");
  click(in(plan, "planSave"));
  ASSERT_TRUE(waitFor([&] { return store.plans.size() == 1; }));
  const RecurringPlan& made = store.plans[0];
  EXPECT_EQ(made.name, "Wartungsvertrag Lindner");
  EXPECT_EQ(made.intervalMonths, 1);
  EXPECT_EQ(made.nextDate.date(), (Date{2026, 2, 15}));
  EXPECT_TRUE(made.autoFinalize);
  back();

  // "Wiederkehrend": "1 fällige erzeugen" catches up 15.02. and 15.03.2026.
  destination(12);
  QObject* run = in(page(), "runDue");
  ASSERT_NE(run, nullptr);
  // The button counts plans, not invoices: one plan is due, though it will produce two invoices.
  EXPECT_EQ(run->property("text").toString(), "1 fällige erzeugen");
  shot("wiederkehrend");
  click(run);
  // The run creates and finalises the invoices one after the other, hence the longer limit.
  ASSERT_TRUE(waitFor([&] { return store.plans[0].createdDocIds.size() == 2; }, 30000));
  settle(300);
  shot("wiederkehrend-erzeugt");
  std::vector<const SalesDoc*> invoices;
  for (const std::string& id : store.plans[0].createdDocIds) invoices.push_back(store.doc(id));
  ASSERT_NE(invoices[0], nullptr);
  ASSERT_NE(invoices[1], nullptr);
  EXPECT_EQ(invoices[0]->date.date(), (Date{2026, 2, 15}));
  EXPECT_EQ(invoices[1]->date.date(), (Date{2026, 3, 15}));
  for (const SalesDoc* d : invoices) {
    EXPECT_TRUE(d->isFinal());
    // The project's number was typed into the draft only; both invoices must have inherited it
    // through the plan.
    EXPECT_EQ(d->costCenter, "P-100");
    EXPECT_EQ(store.books().grossOf(*d), Decimal(476));
  }
  // 15 February plus 14 days is 1 March, as February 2026 has 28 days.
  EXPECT_EQ(invoices[0]->dueDate->date(), (Date{2026, 3, 1}));
  // Two steps of one month from 15 February, the first date after the clock's day.
  EXPECT_EQ(store.plans[0].nextDate.date(), (Date{2026, 4, 15}));
  // Kept as strings, so the invoice can be looked up afresh after each step that saves it.
  const std::string firstId = invoices[0]->id;
  const std::string firstNumber = invoices[0]->number.value_or("");

  // The first: "Zahlung" 100,00 €.
  QMetaObject::invokeMethod(shellItem, "openDoc", Q_ARG(QVariant, QString::fromStdString(firstId)),
                            Q_ARG(QVariant, QVariant()));
  ASSERT_TRUE(waitFor([&] { return editor() && editor()->doc().id == firstId; }));
  QQuickItem* invoicePage = top();
  click(in(invoicePage, "docPayment"));
  QObject* payment = in(invoicePage, "docPaymentDialog");
  ASSERT_TRUE(opened(payment));
  type(in(payment, "paymentAmount"), "100,00");
  shot("zahlung");
  click(in(payment, "paymentEnter"));
  // 476 − 100 = 376 remain open. The wait reads the store, so it ends only once the payment is
  // recorded.
  ASSERT_TRUE(waitFor([&] { return store.books().openOf(*store.doc(firstId)) == Decimal(376); }));
  EXPECT_EQ(store.doc(firstId)->payments.at(0).date.date(), (Date{2026, 3, 16}));
  shot("teilbezahlt");
  back();

  // "Mahnvorschläge": one reminder of the rest, saved as a ZIP.
  destination(3);
  QObject* dunningButton = in(page(), "dunningButton");
  ASSERT_NE(dunningButton, nullptr);
  click(dunningButton);
  ASSERT_TRUE(waitFor([&] { return top() && top()->property("dunning").isValid(); }));
  // The output decides what the button does next: as a ZIP it leads to the save dialog used below.
  choose(in(top(), "dunningOutput"), "Als ZIP speichern");
  QObject* create = in(top(), "createReminders");
  ASSERT_NE(create, nullptr);
  // Only the first invoice is overdue on 16 March. The second, of 15 March, is due on the 29th and
  // must not be counted.
  EXPECT_EQ(create->property("text").toString(), "Mahnungen erstellen (1)");
  shot("mahnvorschlaege");
  click(create);
  const fs::path zipFile = out / "Mahnungen_16-03-2026.zip";
  saveAs(in(top(), "dunningSaveDialog"), zipFile);
  // The file is written and the reminder entered in the invoice as separate effects, so the entry
  // is awaited on its own.
  ASSERT_TRUE(waitFor([&] { return !store.doc(firstId)->reminders.empty(); }, 30000));
  const ReminderEntry& reminder = store.doc(firstId)->reminders[0];
  EXPECT_EQ(reminder.level, 1);
  EXPECT_EQ(reminder.fee, Decimal(5));
  // The invoice that is not yet due must have stayed untouched.
  EXPECT_TRUE(store.doc(invoices[1]->id)->reminders.empty());
  shot("mahnungen-erstellt");
  // Read back by Python's zipfile: one letter, its text by pdftotext.
  const std::string pdfName = "Zahlungserinnerung_" + firstNumber + ".pdf";
  // testzip returns None when every member passes its checksum, so the expected line covers the
  // archive's integrity and its only entry at once.
  EXPECT_EQ(python("import sys,zipfile\n"
                   "z=zipfile.ZipFile(sys.argv[1])\n"
                   "print(z.testzip(), z.namelist())",
                   zipFile),
            "None ['" + pdfName + "']\n");
  const fs::path letter = out / pdfName;
  python("import sys,zipfile\nzipfile.ZipFile(sys.argv[1]).extract('" + pdfName + "', '" +
             out.string() + "')",
         zipFile);
  // The dash makes pdftotext print to standard output, from where runTool returns it.
  const std::string text =
      testing::runTool("pdftotext " + testing::shellQuote(letter.string()) + " -").output;
  for (const char* expected : {"offener Betrag", "Mahngebühr", "zu zahlender Betrag"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  // The open rest after the payment, and below it the same with the fee: 376 + 5 = 381.
  EXPECT_NE(text.find("376,00"), std::string::npos) << text;
  EXPECT_NE(text.find("381,00"), std::string::npos) << text;
  back();

  // "Auswertungen" → "Controlling" 2026, by project.
  destination(9);
  shot("auswertungen");
  click(in(page(), "controlling"));
  ui::ControllingPageState* state = nullptr;
  ASSERT_TRUE(waitFor([&] {
    // For any other page the conversion yields null, so the wait goes on until the controlling
    // page is on top.
    state = top() ? top()->property("controlling").value<ui::ControllingPageState*>() : nullptr;
    return state != nullptr;
  }));
  EXPECT_EQ(state->year(), 2026);
  click(in(top(), "groupProjects"));
  shot("controlling-projekte");
  // The flag picks the grouping: false by project, true by cost centre. It has to match the button
  // pressed before, as the screen's rows are joined to these results by key.
  const Json byProject = costRows(state->results(false), state->costRows());
  // Two invoices of 400,00 on P-100 less its material; the office's 50,00 unassigned.
  ASSERT_EQ(byProject.size(), 2u) << byProject.dump();
  // 2 × 400 − 150 = 650. The draft that served as the model for the plan is not finalised and adds
  // nothing to the revenue.
  const Json expectedProject = {{"key", "P-100"},    {"title", "P-100 Wartung Lindner"},
                                {"revenue", "800"},  {"material", "150"},
                                {"otherCosts", "0"}, {"result", "650"}};
  const Json expectedOther = {{"key", ""},       {"title", "(ohne Zuordnung)"}, {"revenue", "0"},
                              {"material", "0"}, {"otherCosts", "50"},          {"result", "-50"}};
  // Compared as a set, so the order of the rows does not matter. The count checked above is still
  // needed, because a set would swallow a duplicate row.
  std::set<std::string> rows;
  for (const Json& row : byProject) rows.insert(row.dump());
  EXPECT_EQ(rows, (std::set<std::string>{expectedProject.dump(), expectedOther.dump()}))
      << byProject.dump();

  // "Kostenstellen pflegen": the four proposals saved.
  click(in(top(), "editCenters"));
  QObject* centers = in(top(), "costCentersDialog");
  ASSERT_TRUE(opened(centers));
  shot("kostenstellen");
  click(in(centers, "centersSave"));
  // First the stored centres, then the closed dialog: the next click needs the page free again.
  ASSERT_TRUE(waitFor([&] { return store.company().costCenters.size() == 4; }));
  ASSERT_TRUE(waitFor([&] { return !centers->property("visible").toBool(); }));

  // "Kostenstellen (KOST2)".
  click(in(top(), "groupCenters"));
  shot("controlling-kostenstellen");
  const Json byCostCenter = costRows(state->results(true), state->costRows());
  // Without this flag a missing row for 900 would pass unnoticed, as the checks in the loop would
  // simply never run.
  bool office = false;
  for (const Json& row : byCostCenter)
    if (row["key"] == "900") {
      office = true;
      EXPECT_EQ(row["otherCosts"], "50");
      EXPECT_EQ(row["result"], "-50");
    }
  EXPECT_TRUE(office) << byCostCenter.dump();
  // Leaves both groupings as JSON beside the other results of the run.
  std::ofstream(out / "controlling-2026.json")
      << Json{{"year", 2026}, {"byProject", byProject}, {"byCostCenter", byCostCenter}}.dump(2)
      << "\n";

  // "Kennzahlen" and "Liquidität 12 Monate".
  QMetaObject::invokeMethod(in(top(), "tabKpis"), "toggle");
  // The tab alone is not enough; its rows have to be there before the picture is taken.
  ASSERT_TRUE(waitFor([&] { return state->tab() == 3 && !state->kpiRows().isEmpty(); }));
  shot("kennzahlen");
  QMetaObject::invokeMethod(in(top(), "tabCash"), "toggle");
  // One row for each of the twelve months.
  ASSERT_TRUE(waitFor([&] { return state->tab() == 2 && state->cashRows().size() == 12; }));
  shot("liquiditaet");

  // An existing copy is replaced, since without this option copy_file would fail on the second
  // run.
  fs::copy_file(databaseLocation(), out / "korvane.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane
