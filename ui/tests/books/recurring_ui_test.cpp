// The recurring invoices: the page over a real repository, the plan dialog
// on its working copy, and the manual and the automatic run.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <algorithm>

#include "core/src/base/de_format.h"
#include "ui/books/assets_ui.h"
#include "ui/books/recurring.h"
#include "ui/common/screen_hooks.h"
#include "ui/tests/books/books_fixture.h"

namespace korvane::ui {
namespace {

using testing::at;
using testing::waitUntil;

TEST(PlanInterval, CodesTurnIntoMonthsOrDaysAndBack) {
  struct Case {
    int code;
    std::int64_t months, days;
    const char* label;
  };
  const Case cases[] = {{-7, 1, 7, "wöchentlich"}, {-14, 1, 14, "alle 2 Wochen"},
                        {1, 1, 0, "monatlich"},    {3, 3, 0, "quartalsweise"},
                        {12, 12, 0, "jährlich"},   {60, 60, 0, "alle 5 Jahre"}};
  for (const Case& c : cases) {
    RecurringPlan p;
    p.intervalDays = 3;
    applyIntervalCode(p, c.code);
    EXPECT_EQ(p.intervalMonths, c.months) << c.code;
    EXPECT_EQ(p.intervalDays, c.days) << c.code;
    EXPECT_EQ(intervalCode(p), c.code);
    const auto& all = intervalChoices();
    auto it = std::find_if(all.begin(), all.end(), [&](auto& i) { return i.code == c.code; });
    ASSERT_NE(it, all.end());
    EXPECT_STREQ(it->label, c.label);
  }
  EXPECT_EQ(intervalChoices().size(), 11u);
}

class RecurringScreens : public testing::BooksScreens {
 protected:
  void SetUp() override {
    testing::BooksScreens::SetUp();
    page.setStoreContext(context.get());
    page.componentComplete();
    dialog.setStoreContext(context.get());
  }
  RecurringPlan& plan(const char* name, const char* next, int code = 1) {
    RecurringPlan p;
    p.name = name;
    p.template_ = draft();
    p.template_.number.reset();
    p.nextDate = at(next);
    applyIntervalCode(p, code);
    return s().savePlan(p);
  }
  std::vector<SalesDoc> runNow() {
    std::optional<std::vector<SalesDoc>> out;
    [](QPointer<StoreContext> c, std::optional<std::vector<SalesDoc>>& into) -> QCoro::Task<> {
      into = co_await runRecurring(c);
    }(context.get(), out);
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(std::vector<SalesDoc>{});
  }
  std::vector<SalesDoc> runAuto() {
    std::optional<std::vector<SalesDoc>> out;
    [](QPointer<StoreContext> c, std::optional<std::vector<SalesDoc>>& into) -> QCoro::Task<> {
      into = co_await runRecurringAuto(c);
    }(context.get(), out);
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
    return out.value_or(std::vector<SalesDoc>{});
  }
  QVariantMap row(int i) const { return page.plans()[i].toMap(); }
  RecurringPageModel page;
  PlanDialogModel dialog;
};

TEST_F(RecurringScreens, ThePageListsByNextDateAndCatchesUpMissedPeriods) {
  EXPECT_EQ(page.runText(), "Nichts fällig");
  EXPECT_TRUE(page.plans().isEmpty());
  plan("Später", "2026-05-01T00:00:00", 3);
  // Between two and three months back: three invoices a month apart.
  plan("Wartung", "2025-12-20T00:00:00");
  plan("Heute", "2026-03-16T00:00:00", 12);
  ASSERT_EQ(page.plans().size(), 3);
  EXPECT_EQ(row(0)["title"], "Wartung · Bauherr Meier");
  EXPECT_EQ(row(0)["subtitle"], "monatlich · nächste: 20.12.2025 · 0 erzeugt");
  EXPECT_EQ(row(0)["net"], "500,00 € netto");
  EXPECT_TRUE(row(0)["due"].toBool());
  EXPECT_FALSE(row(2)["due"].toBool());
  EXPECT_EQ(page.dueCount(), 2);
  EXPECT_EQ(page.runText(), "2 fällige erzeugen");

  page.run();
  ASSERT_TRUE(waitUntil([&] { return !page.running(); }));
  EXPECT_EQ(notices->last(),
            "4 Rechnung(en) erzeugt, unter „Rechnungen“ als Entwurf bzw. abgeschlossen");
  EXPECT_EQ(page.runText(), "Nichts fällig");
  const RecurringPlan* wartung = nullptr;
  for (const RecurringPlan& p : s().plans)
    if (p.name == "Wartung") wartung = &p;
  ASSERT_NE(wartung, nullptr);
  EXPECT_EQ(wartung->createdDocIds.size(), 3u);
  EXPECT_EQ(dateDe(wartung->nextDate), "20.03.2026");
  std::vector<std::string> made;
  for (const std::string& id : wartung->createdDocIds) made.push_back(dateDe(s().doc(id)->date));
  EXPECT_EQ(made, (std::vector<std::string>{"20.12.2025", "20.01.2026", "20.02.2026"}));
}

TEST_F(RecurringScreens, SeventyPeriodsBehindTakeTwoRuns) {
  plan("Lange her", "2020-06-16T00:00:00");
  EXPECT_EQ(runNow().size(), 60u);
  EXPECT_EQ(runNow().size(), 10u);
  EXPECT_EQ(runNow().size(), 0u);
  EXPECT_EQ(dateDe(s().plans[0].nextDate), "16.04.2026");
}

TEST_F(RecurringScreens, TheDialogEditsACopyAndKeepsItsEntriesOnRefusal) {
  RecurringPlan& stored = plan("Wartung", "2026-04-01T00:00:00");
  const std::string id = stored.id;
  dialog.start(QString::fromStdString(id));
  EXPECT_FALSE(dialog.isNew());
  EXPECT_EQ(dialog.title(), "Wiederkehrende Rechnung");
  dialog.setName("   ");
  dialog.setCode(-7);
  dialog.setSwitch("autoFinalize", true);
  dialog.setSwitch("autoSend", true);
  EXPECT_EQ(s().plans.find(id)->name, "Wartung");  // nothing reaches the stored plan yet
  EXPECT_EQ(s().plans.find(id)->intervalDays, 0);
  EXPECT_FALSE(dialog.save());
  EXPECT_EQ(notices->last(), "Bezeichnung fehlt");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(dialog.working().intervalDays, 7);  // entries kept
  // Switching off "Sofort abschließen" switches sending off as well.
  dialog.setSwitch("autoFinalize", false);
  EXPECT_FALSE(dialog.form()["autoSend"].toBool());
  dialog.setSwitch("autoSend", true);
  EXPECT_FALSE(dialog.form()["autoSend"].toBool());
  EXPECT_EQ(dialog.form()["sendText"],
            "Erst den SMTP-Zugang unter Einstellungen > E-Mail-Versand eintragen.");
  dialog.setName("  Wartung Halle  ");
  dialog.setEndDate(QDate(2026, 12, 31));
  EXPECT_TRUE(dialog.save());
  EXPECT_EQ(notices->last(), "Gespeichert. Fällige Rechnungen erzeugen unter „Wiederkehrend“.");
  const RecurringPlan* now = s().plans.find(id);
  EXPECT_EQ(now->name, "Wartung Halle");
  EXPECT_EQ(now->intervalMonths, 1);
  EXPECT_EQ(now->intervalDays, 7);
  EXPECT_FALSE(now->autoSend);
  ASSERT_TRUE(now->endDate);
  EXPECT_EQ(dateDe(*now->endDate), "31.12.2026");
  // Back to monthly: 1 and 0. A refusal (no right to write documents) keeps the dialog.
  dialog.setCode(1);
  s().ui.smtpHost = "smtp.example.de";
  s().ui.smtpUser = "info";
  EXPECT_TRUE(dialog.form()["sendText"].toString().startsWith("Per SMTP an die Rechnungsadresse"));
  dialog.clearEndDate();
  EXPECT_TRUE(dialog.save());
  EXPECT_EQ(s().plans.find(id)->intervalDays, 0);
  EXPECT_FALSE(s().plans.find(id)->endDate);
  // "Löschen" asks first; the invoices stay.
  dialog.remove();
  EXPECT_EQ(dialog.question().content["title"], "Plan löschen?");
  dialog.answer(dialog.question().id, true);
  EXPECT_EQ(s().plans.find(id), nullptr);
}

TEST_F(RecurringScreens, ARefusedSaveKeepsTheDialogAndChangesNothingStored) {
  const std::string id = plan("Wartung", "2026-03-01T00:00:00").id;
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  dialog.start(QString::fromStdString(id));
  dialog.setName("Anders");
  dialog.setCode(3);
  EXPECT_FALSE(dialog.save());
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(dialog.working().name, "Anders");
  EXPECT_EQ(s().plans.find(id)->name, "Wartung");
  EXPECT_EQ(s().plans.find(id)->intervalMonths, 1);
  EXPECT_TRUE(runNow().empty());  // without the right nothing is created
}

TEST_F(RecurringScreens, AutomaticRunHonoursThePreferenceAndNotesWhatItCouldNotSend) {
  RecurringPlan p = plan("Wartung", "2026-03-01T00:00:00");
  p.autoFinalize = true;
  p.autoSend = true;
  s().savePlan(p);
  s().ui.recurringAuto = false;
  EXPECT_TRUE(runAuto().empty());
  EXPECT_EQ(s().plans[0].createdDocIds.size(), 0u);
  s().ui.recurringAuto.reset();  // absent counts as on
  const auto made = runAuto();
  ASSERT_EQ(made.size(), 1u);
  const SalesDoc* invoice = s().doc(made[0].id);
  ASSERT_NE(invoice, nullptr);
  ASSERT_TRUE(invoice->isFinal());
  const std::string note = notSentNote("Wartung", invoice->displayNumber());
  EXPECT_EQ(note, "Wiederkehrende Rechnung „Wartung“ " + invoice->displayNumber() +
                      " nicht versendet: kein SMTP-Zugang auf diesem Gerät.");
  EXPECT_EQ(std::count(s().syncNotes.begin(), s().syncNotes.end(), note), 1);
}

TEST_F(RecurringScreens, AFailedAutomaticMailStaysOnTheInvoice) {
  s().ui.smtpHost = "smtp.example.de";
  s().ui.smtpUser = "info";
  RecurringPlan p = plan("Wartung", "2026-03-01T00:00:00");
  p.autoFinalize = true;
  p.autoSend = true;
  p.template_.buyerEmail = "";
  p.template_.contactId.reset();
  s().savePlan(p);
  const auto made = runNow();
  ASSERT_EQ(made.size(), 1u);
  const auto audit = s().auditFor(made[0].id);
  EXPECT_TRUE(std::any_of(audit.begin(), audit.end(), [](const AuditEntry& e) {
    return e.action.rfind("Automatischer Versand fehlgeschlagen: ", 0) == 0;
  }));
  EXPECT_TRUE(s().syncNotes.empty());
}

class RecurringExpenseScreens : public testing::BooksScreens {
 protected:
  void SetUp() override {
    testing::BooksScreens::SetUp();
    editor.setStoreContext(context.get());
  }
  ContactRecord& contact(const std::string& name, ContactRole role) {
    ContactRecord c;
    c.name = name;
    c.role = role;
    return s().saveContact(c);
  }
  RecurringExpenseModel editor;
};

TEST_F(RecurringExpenseScreens, ChecksBeforeClosingAndKeepsTheEntries) {
  editor.start(std::nullopt);
  EXPECT_EQ(editor.title(), "Wiederkehrende Ausgabe");
  EXPECT_EQ(editor.form()["category"], "rent");
  EXPECT_EQ(editor.form()["rate"], 19);
  editor.setName("Büromiete");
  editor.setSupplier("Vermieter Krause");
  EXPECT_FALSE(editor.save());  // net 0
  EXPECT_EQ(notices->last(), "Bezeichnung, Lieferant und Betrag angeben");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(editor.working().name, "Büromiete");  // kept
  editor.setNet("800");
  editor.setRate(0);
  EXPECT_EQ(editor.form()["gross"], "Brutto je Termin: 800,00 €");
  editor.setRate(19);
  EXPECT_EQ(editor.form()["gross"], "Brutto je Termin: 952,00 €");
  editor.setNextDate(QDate(2026, 1, 31));
  EXPECT_TRUE(editor.save());
  EXPECT_EQ(notices->last(), "Gespeichert, nächster Termin 31.01.2026");
  ASSERT_EQ(s().recurringExpenses.size(), 1u);
  const RecurringExpense& stored = s().recurringExpenses[0];
  EXPECT_FALSE(stored.template_.contactId);
  EXPECT_EQ(dateDe(stored.template_.date), "31.01.2026");
  // Month ends: 31 January, then the last day of February, then 31 March.
  std::vector<std::string> dates;
  for (const Expense& e : s().generateDueExpenses(at("2026-03-31T12:00:00")))
    dates.push_back(dateDe(e.date));
  EXPECT_EQ(dates, (std::vector<std::string>{"31.01.2026", "28.02.2026", "31.03.2026"}));
}

TEST_F(RecurringExpenseScreens, SuppliersIntervalsAndDeleting) {
  contact("Krause Bauherr", ContactRole::customer);
  const std::string id = contact("Krause Vermietung", ContactRole::supplier).id;
  for (int i = 0; i < 12; ++i) contact("Krause " + std::to_string(i), ContactRole::both);
  const QVariantList found = editor.supplierSuggestions("krause");
  EXPECT_EQ(found.size(), 10);
  for (const QVariant& v : found) EXPECT_NE(v.toMap()["name"], "Krause Bauherr");
  RecurringExpense leasing{
      .name = "Leasing", .nextDate = at("2026-04-01T00:00:00"), .intervalMonths = 2};
  leasing.template_.supplierName = "Bank";
  leasing.template_.lines.push_back(ExpenseLine{.net = Decimal(300)});
  s().saveRecurringExpense(leasing);
  editor.start(s().recurringExpenses[0]);
  EXPECT_EQ(editor.title(), "Leasing");
  EXPECT_EQ(editor.form()["interval"], 1);  // shown as monthly, kept as two
  editor.chooseSupplier(QString::fromStdString(id));
  EXPECT_EQ(editor.working().template_.contactId, id);
  editor.setSupplier("Krause Vermietung GmbH");
  EXPECT_FALSE(editor.working().template_.contactId);
  EXPECT_EQ(s().recurringExpenses[0].template_.supplierName, "Bank");  // only the copy
  EXPECT_TRUE(editor.save());
  EXPECT_EQ(s().recurringExpenses[0].intervalMonths, 2);
  editor.start(s().recurringExpenses[0]);
  editor.remove();
  EXPECT_TRUE(s().recurringExpenses.empty());
}

class RecurringPages : public testing::BooksViews {};

TEST_F(RecurringPages, PageEmptyAndFilledAndThePlanDialog) {
  QObject* page = load(
      "RecurringPage { id: piece; anchors.fill: parent; storeContext: win.ctx; destination: 12 }");
  ASSERT_NE(page, nullptr);
  grabInto("books-views", "recurring-empty.png");
  RecurringPlan p;
  p.name = "Wartungsvertrag Lindner";
  p.template_ = draft();
  p.nextDate = at("2026-02-15T00:00:00");
  p.endDate = at("2027-02-15T00:00:00");
  p.autoFinalize = true;
  p.autoSend = true;
  s().savePlan(p);
  testing::settle();
  grabInto("books-views", "recurring.png");
  QObject* dialog = page->property("editor").value<QObject*>();
  ASSERT_NE(dialog, nullptr);
  QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QString::fromStdString(p.id)));
  testing::settle();
  EXPECT_TRUE(dialog->property("visible").toBool());
  grabInto("books-views", "recurring-plan.png");
  QMetaObject::invokeMethod(dialog, "close");
  testing::settle();
  // The document editor's new plan, through the hook.
  installRecurringHooks();
  RecurringPlan fresh;
  fresh.name = "Neu";
  fresh.template_ = p.template_;
  fresh.nextDate = at("2026-04-16T00:00:00");
  bool closed = false;
  screenHooks().editPlan(qobject_cast<QQuickItem*>(page), fresh, [&] { closed = true; });
  testing::settle();
  grabInto("books-views", "recurring-plan-new.png");
  QObject* made = nullptr;
  for (QObject* o : window_->contentItem()->children())
    if (o->property("editor").value<PlanDialogModel*>() && o != dialog) made = o;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->property("title").toString(), "Wiederkehrende Rechnung anlegen");
  QMetaObject::invokeMethod(made, "close");
  EXPECT_TRUE(waitUntil([&] { return closed; }));
  // The recurring expense editor, new and existing, over the same window.
  RecurringExpense rent{.name = "Miete Lager", .nextDate = at("2026-04-01T00:00:00")};
  rent.template_.supplierName = "Vermieter Krause";
  rent.template_.lines.push_back(ExpenseLine{.net = Decimal(800)});
  s().saveRecurringExpense(rent);
  for (const auto& which : {std::optional<RecurringExpense>(), std::optional(rent)}) {
    openRecurringExpenseDialog(qobject_cast<QQuickItem*>(page), which);
    testing::settle();
    grabInto("books-views", which ? "recurring-expense.png" : "recurring-expense-new.png");
    QObject* editor = nullptr;
    for (QObject* o : window_->contentItem()->children())
      if (o->property("editor").value<RecurringExpenseModel*>()) editor = o;
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->property("visible").toBool());
    QMetaObject::invokeMethod(editor, "close");
    testing::settle();
  }
}

}  // namespace
}  // namespace korvane::ui
