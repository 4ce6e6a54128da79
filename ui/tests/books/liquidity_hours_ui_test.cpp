// The eight-week liquidity forecast and the project hours tab over a real
// repository: balances, weeks, the post-calculation, rates, entries, the
// time-sheet import and the entry dialog; and each screen offscreen.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/src/sync/sync_records.h"
#include "ui/books/books_common.h"
#include "ui/books/controlling_ui.h"
#include "ui/common/screen_hooks.h"
#include "ui/projects/projects.h"
#include "ui/tests/books/books_fixture.h"
#include "ui/tests/books/books_window.h"
#include "ui/tests/find_item.h"
#include "ui/tests/held_pool.h"
#include "ui/tests/qml_warnings.h"

namespace korvane::ui {
namespace {

using testing::at;
using testing::dayOf;

// These helpers need no store or page, so they are called directly with plain values. The screen
// tests further down meet the same texts again inside rows, labels and the question about a
// sheet's projects.
TEST(LiquidityHoursTexts, KindLabelsAndTheTimeSheetsProjects) {
  EXPECT_EQ(cashFlowLabel(CashFlowKind::receivable), "offene Rechnung");
  EXPECT_EQ(cashFlowLabel(CashFlowKind::recurringIncome), "wiederkehrende Rechnung");
  EXPECT_EQ(cashFlowLabel(CashFlowKind::payable), "offene Ausgabe");
  EXPECT_EQ(cashFlowLabel(CashFlowKind::recurringExpense), "wiederkehrende Ausgabe");
  EXPECT_EQ(cashFlowLabel(CashFlowKind::vat), "Umsatzsteuer-Vorauszahlung");
  struct Case {
    std::vector<std::string> names;
    bool asks;
  };
  // A sheet is taken without a question when it names no project at all, or just the tab's own
  // project in whatever case. "Baustelle Nord" contains "Nord" but does not equal it, so it asks;
  // two names ask even though one of them matches exactly.
  const Case cases[] = {{{}, false},
                        {{"nord"}, false},
                        {{"NORD"}, false},
                        {{"Baustelle Nord"}, true},
                        {{"Nord", "Süd"}, true}};
  for (const Case& c : cases)
    EXPECT_EQ(sheetNeedsChoice(c.names, "Nord"), c.asks) << ::testing::PrintToString(c.names);
  // The tick offered in that question goes by containment in either direction, case aside:
  // "Baustelle Nord" contains "Nord", and "nord" is contained in "Nordstadt Nord". A name can
  // therefore come ticked and still need the question.
  EXPECT_TRUE(sheetProjectTicked("Baustelle Nord", "Nord"));
  EXPECT_TRUE(sheetProjectTicked("nord", "Nordstadt Nord"));
  EXPECT_FALSE(sheetProjectTicked("Süd", "Nord"));
  // Trailing zeros are dropped and a whole number stands without a decimal mark. The mark is a
  // point here, unlike the comma in the money texts.
  EXPECT_EQ(hoursText(Decimal::parse("7.50")), "7.5");
  EXPECT_EQ(hoursText(Decimal(12)), "12");
  // Four rows give two names: the empty project is left out, the second "b" falls together with
  // the first, and the result is sorted instead of following the sheet.
  const std::vector<TimeSheetRow> rows{
      {.project = "b"}, {.project = ""}, {.project = "a"}, {.project = "b"}};
  EXPECT_EQ(sheetProjects(rows), (std::vector<std::string>{"a", "b"}));
}

// Drives the forecast's state object without any QML around it. The expected dates in its tests
// rest on a clock that stands at 16 March 2026, a Monday.
class LiquidityScreens : public testing::BooksScreens {
 protected:
  // With no QML engine at work, the setup does the engine's part in the engine's order: properties
  // first, then componentComplete. The base comes before both, since the context handed over is
  // the one it provides.
  void SetUp() override {
    testing::BooksScreens::SetUp();
    page.setStoreContext(context.get());
    page.componentComplete();
  }
  // Fetches the list anew on each call, so a check sees the state after the latest change. The
  // index is not checked here and has to lie between 0 and 7.
  QVariantMap week(int i) const { return page.weeks()[i].toMap(); }
  // Imports one bank transaction, dated before the clock's day. The amount is repeated in the
  // purpose, so two calls with different amounts also differ in their text.
  void bank(const char* amount) {
    s().importBank({BankTransaction{.date = at("2026-03-02T00:00:00"),
                                    .amount = Decimal::parse(amount),
                                    .counterparty = "Kunde",
                                    .purpose = std::string("Umsatz ") + amount}});
  }
  LiquidityPageState page;
};

// The balance has two sources, the sum of the imported transactions and a typed figure that takes
// its place. The test goes from neither to the first, then to the second and back.
TEST_F(LiquidityScreens, EightEmptyWeeksFromTheBankSumOrTheTypedBalance) {
  ASSERT_EQ(page.weeks().size(), 8);
  EXPECT_EQ(week(0)["title"], "Woche ab 16.03.2026");
  // Seven weeks after the first one: 16 March plus 49 days is 4 May.
  EXPECT_EQ(week(7)["title"], "Woche ab 04.05.2026");
  EXPECT_EQ(week(3)["subtitle"], "Eingänge 0,00 € · Ausgänge 0,00 € · 0 Posten");
  EXPECT_EQ(week(3)["balance"], "0,00 €");
  EXPECT_EQ(page.balance(), "0");
  bank("1500.00");
  bank("-250.50");
  // 1500.00 - 250.50 = 1249.50. The hint writes it as money with two decimals, while the balance
  // below is the content of an input field and drops the last zero.
  EXPECT_EQ(page.defaultHint(),
            "Vorbelegt mit der Summe der erfassten Bankumsätze (1.249,50 €). Bitte mit dem "
            "echten Kontostand überschreiben.");
  EXPECT_EQ(page.balance(), "1249.5");
  // With nothing coming in or going out, the opening balance is carried unchanged through to the
  // eighth week, so it is the lowest one as well.
  EXPECT_EQ(week(7)["balance"], "1.249,50 €");
  EXPECT_EQ(page.lowest(), "Niedrigster Stand in 8 Wochen: 1.249,50 €");
  // A balance below zero everywhere: every week and the lowest in the error colour.
  page.setBalance("-300");
  EXPECT_EQ(page.lowest(), "Niedrigster Stand in 8 Wochen: -300,00 €");
  EXPECT_TRUE(page.lowestNegative());
  for (const QVariant& w : page.weeks()) EXPECT_TRUE(w.toMap()["negative"].toBool());
  // Cleared or unreadable: the bank sum again.
  for (const char* text : {"", "abc"}) {
    // The negative balance is typed again in each round. Without it the second text would start
    // from the bank sum, and the check could not tell a fallback from a field that ignored the
    // input.
    page.setBalance("-300");
    page.setBalance(text);
    EXPECT_EQ(page.balance(), "1249.5") << text;
    EXPECT_FALSE(page.lowestNegative());
  }
  // An empty week expands to nothing.
  page.toggleWeek(2);
  // Being expanded is kept apart from having rows: a week without items can still be opened, and
  // the same call shuts it again.
  EXPECT_TRUE(week(2)["expanded"].toBool());
  EXPECT_TRUE(week(2)["items"].toList().isEmpty());
  page.toggleWeek(2);
  EXPECT_FALSE(week(2)["expanded"].toBool());
}

// Issued on 2 February and due on 16 February, the invoice is four weeks late by the clock. Its
// own due date lies before the first week, so the forecast has to move it to today or the money
// would be missing from every week.
TEST_F(LiquidityScreens, AnOverdueInvoiceFallsDueTodayInTheFirstWeek) {
  SalesDoc d = draft();
  d.date = at("2026-02-02T09:00:00");
  d.dueDate = at("2026-02-16T00:00:00");
  store().saveDoc(d);
  const SalesDoc& invoice = store().finalizeDoc(d);
  // Finalizing is what gives the document its number. Should it be missing, the empty fallback
  // makes the title check fail instead of reading an unset optional.
  const std::string number = invoice.number.value_or("");
  // A week hands out its rows just while it is expanded, so it is opened before they are read.
  // Week 1 below stays shut and shows the opposite case.
  page.toggleWeek(0);
  const QVariantList items = week(0)["items"].toList();
  ASSERT_FALSE(items.isEmpty());
  const QVariantMap item = items[0].toMap();
  EXPECT_EQ(item["date"], "16.03.2026");
  EXPECT_EQ(item["title"], QString::fromStdString(number + " Bauherr Meier"));
  EXPECT_EQ(item["subtitle"], "offene Rechnung");
  // The gross sum counts for the forecast: 500 € net plus 19 % is 595 €.
  EXPECT_EQ(item["amount"], "595,00 €");
  EXPECT_FALSE(item["negative"].toBool());
  // The text is compared up to the outgoing amount, which this test leaves open.
  EXPECT_TRUE(week(0)["subtitle"].toString().startsWith("Eingänge 595,00 € · Ausgänge "));
  // Weeks shut stay without rows.
  EXPECT_TRUE(week(1)["items"].toList().isEmpty());
}

// A project of the hours tab, named "Nord".
class HoursScreens : public testing::BooksScreens {
 protected:
  // Both models get the same project, the tab for reading and importing and the entry dialog for
  // adding by hand. The project is saved first because its id, which the models need, comes from
  // the stored record. The dialog is not opened here; its own test calls start().
  void SetUp() override {
    testing::BooksScreens::SetUp();
    Project p;
    p.name = "Nord";
    p.number = "P-7";
    projectId = s().saveProject(p, "angelegt").id;
    tab.setStoreContext(context.get());
    tab.setProjectId(QString::fromStdString(projectId));
    tab.componentComplete();
    entry.setStoreContext(context.get());
    entry.setProjectId(QString::fromStdString(projectId));
  }
  // Looks the project up at each call instead of keeping a pointer, so a check reads what the
  // latest save left behind. The project has to exist, as the result is dereferenced unchecked.
  Project& project() { return *s().project(projectId); }
  // Adds one entry through the store. The call is given a copy of the project, while the tests
  // look at project() afterwards, so what they find there has come through the store and not
  // through this variable.
  void hours(const char* date, const char* h, const char* person = "", const char* what = "") {
    Project copy = project();
    s().addTimeEntries(
        copy,
        {TimeSheetRow{
            .date = dayOf(date), .hours = Decimal::parse(h), .activity = what, .person = person}});
  }
  // The figure of the post-calculation under that label; empty when absent.
  QString figure(const char* label) const {
    for (const QVariant& b : tab.calc())
      if (b.toMap()["label"] == label) return b.toMap()["value"].toString();
    return {};
  }
  // An absent label gives false too. The tests therefore check the text of the same figure just
  // before, which shows that the label is there.
  bool figureInError(const char* label) const {
    for (const QVariant& b : tab.calc())
      if (b.toMap()["label"] == label) return b.toMap()["error"].toBool();
    return false;
  }
  QVariantMap row(int i) const { return tab.entries()[i].toMap(); }
  // Read on a worker: back once the rows are taken or the choice is asked.
  void importSheet(const std::string& bytes, const char* name) {
    // ASSERT_TRUE leaves just this helper when the wait runs out; the calling test goes on and
    // fails at its next checks.
    tab.importBytes(QByteArray::fromStdString(bytes), name);
    ASSERT_TRUE(testing::waitUntil([&] { return !tab.importing(); }));
  }
  // Signs in a user whose role may not write projects. Resetting the session, as the tests do
  // afterwards, gives the right back.
  void withoutProjectRight() {
    s().session = SyncSession{.user = {.email = "kim@example.de", .role = Role::taxAdvisor}};
  }
  std::string projectId;
  ProjectHoursModel tab;
  TimeEntryModel entry;
};

// With no hours the title still names both sums, nothing can be invoiced, and the revenue per hour
// has no figure at all, which avoids a division by zero hours.
TEST_F(HoursScreens, AProjectWithoutHours) {
  EXPECT_TRUE(tab.found());
  EXPECT_TRUE(tab.canWrite());
  EXPECT_EQ(tab.hoursTitle(), "Stunden (0 h, davon 0 h nicht berechnet)");
  EXPECT_FALSE(tab.canInvoice());
  EXPECT_TRUE(tab.entries().isEmpty());
  EXPECT_EQ(figure("Stunden"), "0 h");
  // Nothing billed: no margin in parentheses, no error colour at zero.
  EXPECT_EQ(figure("Deckungsbeitrag"), "0,00 €");
  EXPECT_FALSE(figureInError("Deckungsbeitrag"));
  EXPECT_EQ(figure("Erlös je Stunde"), "");
  EXPECT_TRUE(tab.rateHint().isEmpty());
  EXPECT_TRUE(tab.expenseLine().isEmpty());
  // An expense makes the contribution negative.
  Expense e{.date = at("2026-02-20T00:00:00"), .supplierName = "Baustoffe Krüger"};
  // Nothing is billed and no hours are valued, so the contribution is 0 - 150 = -150 €. The tab is
  // not told of the expense; its next reading has to include it.
  e.lines.push_back({.net = Decimal(150), .category = ExpenseCategory::material});
  e.projectId = projectId;
  s().saveExpense(e);
  EXPECT_EQ(figure("Ausgaben netto"), "150,00 €");
  EXPECT_EQ(figure("Deckungsbeitrag"), "-150,00 €");
  EXPECT_TRUE(figureInError("Deckungsbeitrag"));
  EXPECT_EQ(tab.expenseLine(), "Wareneingang / Material: 150,00 €");
}

// Follows two entries through their life: open, valued, billed, released with the deleted draft,
// and orphaned when their document is gone. Each stage starts from what the one before stored, so
// the order matters.
TEST_F(HoursScreens, TwelveHoursWithoutARateAndTheInvoiceOfThem) {
  hours("2026-03-02", "7.5", "Jan", "Montage");
  hours("2026-03-03", "4.5");
  EXPECT_EQ(tab.hoursTitle(), "Stunden (12 h, davon 12 h nicht berechnet)");
  EXPECT_EQ(figure("Stunden"), "12 h");
  EXPECT_EQ(tab.rateHint(), "Für die Bewertung der Stunden den internen Stundensatz eintragen.");
  ASSERT_EQ(tab.entries().size(), 2);
  EXPECT_EQ(row(0)["date"], "03.03.2026");  // latest first
  // An entry with neither activity nor person falls back to the general word; the second row has
  // both and joins them with a dot.
  EXPECT_EQ(row(0)["title"], "Stunden");
  EXPECT_EQ(row(0)["hours"], "4.5 h");
  EXPECT_EQ(row(1)["title"], "Montage · Jan");
  EXPECT_TRUE(row(1)["canDelete"].toBool());
  // An invoice of 500 € net on the project: 41,66 € an hour.
  SalesDoc d = draft();
  d.projectId = projectId;
  store().saveDoc(d);
  store().finalizeDoc(d);
  EXPECT_EQ(figure("Abgerechnet netto"), "500,00 €");
  // 500 / 12 is 41.666..., and the cents are cut off, not rounded up to 41,67.
  EXPECT_EQ(figure("Erlös je Stunde"), "41,66 €");
  // Without an internal rate or expenses the whole 500 € remain. Now that something is billed, a
  // margin in parentheses follows, which the check leaves open.
  EXPECT_TRUE(figure("Deckungsbeitrag").startsWith("500,00 € ("));
  // With the internal rate the hours have a value and the hint goes.
  tab.setHourlyCost("40");
  EXPECT_EQ(project().hourlyCost, Decimal(40));
  // 7.5 h and 4.5 h at 40 € make 12 × 40 = 480 €.
  EXPECT_EQ(figure("Stunden"), "12 h = 480,00 €");
  EXPECT_TRUE(tab.rateHint().isEmpty());
  // Clearing the field removes the rate. A stored zero would be something else: hours valued at
  // nothing instead of hours without a value.
  tab.setHourlyCost("");
  EXPECT_EQ(project().hourlyCost, std::nullopt);

  tab.setHourlyRate("55");
  ASSERT_TRUE(tab.canInvoice());
  tab.createInvoice();  // no page here: only the draft
  EXPECT_FALSE(tab.canInvoice());
  // The hours stay in the total and merely leave the open part, because the draft's id is now
  // noted on both entries. That id also bars them from deletion and from a second invoice.
  EXPECT_EQ(tab.hoursTitle(), "Stunden (12 h, davon 0 h nicht berechnet)");
  EXPECT_EQ(row(0)["subtitle"], "berechnet Entwurf");
  EXPECT_FALSE(row(0)["canDelete"].toBool());
  tab.createInvoice();
  EXPECT_EQ(notices->last(), "Keine offenen Stunden.");
  EXPECT_TRUE(notices->lastIsError());
  // Deleting the draft releases the hours.
  const std::string draftId = *project().timeEntries[0].docId;
  s().deleteDraft(*s().doc(draftId));
  EXPECT_EQ(row(0)["subtitle"], "");
  EXPECT_TRUE(tab.canInvoice());
  // A document gone otherwise (another device): the entry can go.
  Project copy = project();
  // The project keeps its entries in the order they were added, while the tab lists the latest
  // first. Index 1 here, the one of 3 March, is therefore row 0 below.
  copy.timeEntries[1].docId = "doc-weg";
  s().saveProject(copy, "Test");
  EXPECT_EQ(row(0)["subtitle"], "berechnet (Beleg fehlt)");
  EXPECT_TRUE(row(0)["canDelete"].toBool());
  tab.removeEntry(row(0)["id"].toString());
  EXPECT_EQ(project().timeEntries.size(), 1u);
}

// A refused rate is shown, the field goes back to the stored one, and the
// project's next save does not take it along.
// The staff's work times on the project count in every figure, so they
// stand in the list too, beside the project's own entries.
TEST_F(HoursScreens, TheStaffsWorkTimesAreListedWithTheFiguresTheyMake) {
  // Jan's hours come from the staff records, Eva's from the project itself. Both have to appear in
  // one list and one total.
  Employee e;
  e.name = "Jan Becker";
  e.hourlyCost = Decimal(48);
  e.times.push_back(WorkTime{.date = dayOf("2026-03-02"),
                             .hours = Decimal(40),
                             .projectId = projectId,
                             .activity = "Rohbau"});
  // This work time names no project, so its 8 hours must appear neither in the list nor in the
  // total.
  e.times.push_back(WorkTime{.date = dayOf("2026-03-03"), .hours = Decimal(8)});
  s().saveEmployee(e);
  hours("2026-03-04", "2", "Eva");
  // 40 h at Jan's 48 € are 1.920 €. Eva's 2 h raise the total to 42 h but add no value, since the
  // project has no internal rate.
  EXPECT_EQ(figure("Stunden"), "42 h = 1.920,00 €");
  EXPECT_EQ(tab.hoursTitle(), "Stunden (42 h, davon 42 h nicht berechnet)");
  ASSERT_EQ(tab.entries().size(), 2);
  EXPECT_EQ(row(0)["title"], "Eva");
  EXPECT_TRUE(row(0)["canDelete"].toBool());
  EXPECT_EQ(row(1)["date"], "02.03.2026");
  EXPECT_EQ(row(1)["title"], "Rohbau · Jan Becker");
  EXPECT_EQ(row(1)["subtitle"], "Zeiterfassung");
  EXPECT_EQ(row(1)["hours"], "40 h");
  EXPECT_FALSE(row(1)["canDelete"].toBool());  // kept in the staff screens
  // The sum of the listed hours is the figure.
  Decimal listed;
  for (const QVariant& r : tab.entries()) {
    const QString h = r.toMap()["hours"].toString();
    // Cuts the trailing " h" off so that the number can be parsed.
    listed += Decimal::parse(h.left(h.size() - 2).toStdString());
  }
  EXPECT_EQ(listed, Decimal(42));
}

TEST_F(HoursScreens, ARefusedRateStaysOutOfMemory) {
  // Stored while writing is still allowed, so the refused 99 below has a value to fall back to.
  tab.setHourlyRate("60");
  withoutProjectRight();
  tab.setHourlyRate("99");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_TRUE(notices->last().starts_with("Keine Berechtigung: ")) << notices->last();
  EXPECT_EQ(tab.hourlyRate(), "60");
  EXPECT_EQ(project().hourlyRate, Decimal(60));
  EXPECT_FALSE(tab.canWrite());  // the fields, buttons and deletes wait
  s().session.reset();
  // This save writes the project again. Had the refused 99 stayed in the project held in memory,
  // it would reach the database here, now that the right is back.
  hours("2026-03-02", "2");
  // Read from the stored record itself, because project() would show the memory's state alone.
  const Project stored = Project::fromJson(*s()._read("projects", projectId));
  EXPECT_EQ(stored.hourlyRate, Decimal(60));
}

// The dialog keeps its input through every refusal and after a save. That lets the test correct
// one field at a time and save again without filling in the rest.
TEST_F(HoursScreens, TheEntryDialogChecksTheHoursAndKeepsItsEntries) {
  int finished = 0;
  QObject::connect(&entry, &TimeEntryModel::finished, [&] { ++finished; });
  entry.start();
  EXPECT_EQ(entry.date(), QDate(2026, 3, 16));
  entry.setPerson("Jan");
  entry.setActivity("Montage");
  // An empty field, a plain zero and a zero with decimals all count as no hours. The save is
  // refused and the reason stands at the field instead of in a notice.
  for (const char* bad : {"", "0", "0,00"}) {
    entry.setHours(bad);
    EXPECT_FALSE(entry.save()) << bad;
    EXPECT_EQ(entry.hoursError(), "Stunden müssen größer als 0 sein.");
  }
  EXPECT_TRUE(project().timeEntries.empty());
  entry.setDate(QDate());  // not clearable
  EXPECT_EQ(entry.date(), QDate(2026, 3, 16));
  entry.setHours("7,5");
  // Typing new hours clears the error at once, before the next attempt to save.
  EXPECT_TRUE(entry.hoursError().isEmpty());
  withoutProjectRight();
  // Here the input is valid and the store refuses. The dialog must not report that it is finished,
  // or it would close and the typed values would be lost.
  EXPECT_FALSE(entry.save());
  EXPECT_TRUE(notices->last().starts_with("Keine Berechtigung: ")) << notices->last();
  EXPECT_EQ(entry.hours(), "7,5");
  EXPECT_EQ(entry.person(), "Jan");
  EXPECT_EQ(finished, 0);
  s().session.reset();
  EXPECT_TRUE(entry.save());
  EXPECT_EQ(finished, 1);
  ASSERT_EQ(project().timeEntries.size(), 1u);
  EXPECT_EQ(project().timeEntries[0].hours, Decimal::parse("7.5"));
  EXPECT_EQ(project().timeEntries[0].person, "Jan");
  // An entry made by hand has no source; an imported one carries the name of its file, as the next
  // test shows.
  EXPECT_EQ(project().timeEntries[0].source, "");
  // The same again, in other case: skipped without a word.
  entry.setPerson("JAN");
  // Date, hours and activity are still those of the first save, and the name differs in case
  // alone. save() reports success although nothing is added, so the dialog can close.
  EXPECT_TRUE(entry.save());
  EXPECT_EQ(project().timeEntries.size(), 1u);
}

TEST_F(HoursScreens, TimeSheetsOfTheProjectOrOfOthers) {
  int asked = 0;
  QObject::connect(&tab, &ProjectHoursModel::chooseProjects, [&] { ++asked; });
  // "nord" equals the project's name apart from case, so there is no question. The column "Ort" is
  // not one the import knows and goes into the note, and the line with 0 hours is not taken.
  const std::string own =
      "Datum;Stunden;Projekt;Tätigkeit;Mitarbeiter;Ort\n"
      "02.03.2026;7,5;nord;Montage;Jan;Köln\n"
      "03.03.2026;8;nord;Montage;Jan;\n"
      "04.03.2026;0;nord;Montage;Jan;\n";
  importSheet(own, "maerz.csv");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(notices->last(), "2 Zeilen übernommen");
  ASSERT_EQ(project().timeEntries.size(), 2u);
  EXPECT_EQ(project().timeEntries[0].note, "Ort: Köln");
  EXPECT_EQ(row(1)["subtitle"], "Ort: Köln · maerz.csv");
  // The same file again: both rows are recognised as present, and the line with 0 hours appears in
  // neither count.
  importSheet(own, "maerz.csv");
  EXPECT_EQ(notices->last(), "0 Zeilen übernommen, 2 schon vorhanden");
  EXPECT_EQ(project().timeEntries.size(), 2u);

  // Two foreign names and one row without a project. "Baustelle Nord" adds up to 2 + 1.5 = 3.5 h
  // and comes ticked because it contains "Nord"; "Süd" has 3 h and does not.
  const std::string others =
      "Datum;Stunden;Projekt\n"
      "05.03.2026;2;Baustelle Nord\n"
      "05.03.2026;3;Süd\n"
      "06.03.2026;1;\n"
      "06.03.2026;1,5;Baustelle Nord\n";
  importSheet(others, "team.csv");
  ASSERT_EQ(asked, 1);
  ASSERT_EQ(tab.choices().size(), 2);
  EXPECT_EQ(tab.choices()[0].toMap()["label"], "Baustelle Nord (3.5 h)");
  EXPECT_TRUE(tab.choices()[0].toMap()["ticked"].toBool());
  EXPECT_EQ(tab.choices()[1].toMap()["label"], "Süd (3 h)");
  EXPECT_FALSE(tab.choices()[1].toMap()["ticked"].toBool());
  EXPECT_EQ(project().timeEntries.size(), 2u);  // nothing before the choice
  tab.takeChosen();
  // The two rows of the ticked project and the one without a project, which needs no tick: 3 new
  // entries on top of the 2 from before. "Süd" stays out.
  EXPECT_EQ(notices->last(), "3 Zeilen übernommen");
  EXPECT_EQ(project().timeEntries.size(), 5u);
  EXPECT_TRUE(tab.choices().isEmpty());
  // "Abbrechen" takes nothing.
  importSheet(others, "team2.csv");
  // Ticking "Süd" gives this import a row that is not stored yet. Without the tick the count would
  // stay at 5 even if the rows were taken, since the others are present already.
  tab.setChoice(1, true);
  tab.cancelChoice();
  EXPECT_EQ(project().timeEntries.size(), 5u);
}

// Four ways to fail: columns missing, content that is no spreadsheet, a file above the limit, and
// a user without the right. The project is checked once at the end for all of them.
TEST_F(HoursScreens, ABadOrTooLargeTimeSheetAddsNothing) {
  importSheet("Name;Betrag\nJan;5\n", "liste.csv");
  EXPECT_EQ(notices->last(), "Keine Spalten „Datum“ und „Stunden“ gefunden.");
  EXPECT_TRUE(notices->lastIsError());
  importSheet("kein Archiv", "liste.xlsx");
  EXPECT_TRUE(notices->lastIsError());
  const auto path = file("gross.csv", "Datum;Stunden\n02.03.2026;7\n");
  // Grows the small file to one byte above the limit, so the content need not be written out. The
  // size is refused straight away, which is why no wait follows the import.
  std::filesystem::resize_file(path, kChosenFileLimit + 1);
  tab.importFile(QUrl::fromLocalFile(QString::fromStdString(path.string())));
  EXPECT_EQ(notices->last(), "Die Datei ist zu groß (höchstens 64 MiB).");
  std::filesystem::remove(path);
  withoutProjectRight();
  importSheet("Datum;Stunden\n02.03.2026;7\n", "liste.csv");
  EXPECT_TRUE(notices->last().starts_with("Keine Berechtigung: ")) << notices->last();
  s().session.reset();
  EXPECT_TRUE(project().timeEntries.empty());
}

// The tab closed while its sheet is read: the rows are dropped unread.
TEST_F(HoursScreens, ATabClosedDuringTheImportTakesNothing) {
  // Keeps the worker from running until release(), which makes the order certain: the import
  // starts, the tab is deleted, and the read ends after that.
  testing::HeldPool held;  // the read still running when the tab goes
  // Created with new, as the test itself has to destroy the tab in the middle of the import.
  auto* closing = new ProjectHoursModel;
  closing->setStoreContext(context.get());
  closing->setProjectId(QString::fromStdString(projectId));
  closing->componentComplete();
  closing->importBytes("Datum;Stunden\n02.03.2026;7\n", "liste.csv");
  EXPECT_TRUE(closing->importing());
  delete closing;
  held.release();
  // Gives a late result time to arrive through the event loop. Checked at once, the empty project
  // would prove nothing.
  testing::settle(200);
  EXPECT_TRUE(project().timeEntries.empty());
  EXPECT_TRUE(notices->list.empty());
}

TEST_F(HoursScreens, TheProjectPageShowsTheTab) {
  ProjectPageModel page;
  page.setStoreContext(context.get());
  bool found = false;
  // The project page knows the tab through the hook alone, so the source it lists has to be the
  // one the hook names.
  for (const QVariant& t : page.tabs())
    if (t.toMap()["label"] == "Stunden und Kalkulation")
      found = t.toMap()["source"] == screenHooks().projectHoursTab;
  EXPECT_TRUE(found);
  EXPECT_TRUE(static_cast<bool>(screenHooks().openLiquidityPage));
}

// Loads the real QML pieces into a window, so the bindings and dialogs are tried along with the
// models tested above.
class LiquidityHoursPages : public testing::BooksViews {};

TEST_F(LiquidityHoursPages, TheForecastPageWithAnExpandedWeek) {
  SalesDoc d = draft();
  d.dueDate = at("2026-03-20T00:00:00");
  store().saveDoc(d);
  store().finalizeDoc(d);
  QObject* page = load("LiquidityPage { id: piece; anchors.fill: parent; storeContext: win.ctx }");
  ASSERT_NE(page, nullptr);
  auto* state = page->property("liquidity").value<LiquidityPageState*>();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->weeks().size(), 8);
  state->toggleWeek(0);
  // 1000 € below zero with 595 € due on 20 March still leaves the first week negative, so the
  // picture shows the error colour beside an expanded row.
  state->setBalance("-1000");
  testing::settle();
  grabInto("books-views", "liquidity-page.png");
}

TEST_F(LiquidityHoursPages, TheHoursTabAndItsDialogs) {
  Project p;
  p.name = "Nord";
  Project& stored = store().saveProject(p, "angelegt");
  store().addTimeEntries(
      stored, {TimeSheetRow{.date = dayOf("2026-03-02"), .hours = 8, .activity = "Montage"}});
  const QString id = QString::fromStdString(stored.id);
  QObject* tab = load(
      "ProjectHoursTab { id: piece; anchors.fill: parent; storeContext: win.ctx; "
      "projectId: \"" +
      id + "\" }");
  ASSERT_NE(tab, nullptr);
  auto* hours = tab->property("hours").value<ProjectHoursModel*>();
  ASSERT_NE(hours, nullptr);
  EXPECT_EQ(hours->entries().size(), 1);
  testing::settle();
  grabInto("books-views", "project-hours.png");
  QObject* dialog = tab->property("entryDialog").value<QObject*>();
  QMetaObject::invokeMethod(dialog, "openEditor");
  testing::settle();
  EXPECT_TRUE(dialog->property("visible").toBool());
  grabInto("books-views", "time-entry.png");
  QMetaObject::invokeMethod(dialog, "close");
  // "Süd" is not this project, so the import stops at the question and opens the dialog that the
  // next checks look for.
  hours->importBytes("Datum;Stunden;Projekt\n05.03.2026;2;Süd\n", "team.csv");
  ASSERT_TRUE(testing::waitUntil([&] { return !hours->importing(); }));
  testing::settle();
  QObject* choice = tab->property("choiceDialog").value<QObject*>();
  EXPECT_TRUE(choice->property("visible").toBool());
  grabInto("books-views", "time-sheet-projects.png");
  // Dismissing the dialog has to reach the model as well and empty its choices, or the rows would
  // go on waiting for an answer.
  QMetaObject::invokeMethod(choice, "reject");
  testing::settle();
  EXPECT_TRUE(hours->choices().isEmpty());
  QObject* files = tab->property("fileDialog").value<QObject*>();
  QMetaObject::invokeMethod(files, "open");
  testing::settle();
  EXPECT_EQ(files->property("title").toString(),
            "Stundenzettel (Excel-Export der Zeiterfassung oder CSV)");
  QMetaObject::invokeMethod(files, "reject");
  testing::settle();
}

// The reports page's hook and the project page's tab, in the running program.
class LiquidityHoursHooks : public testing::BooksWindow {
 protected:
  // start() has assertions of its own, and ASSERT_NO_FATAL_FAILURE stops the setup when one of
  // them fails. The clock is set before the page is opened, so that what it shows is reckoned from
  // 16 March 2026.
  void SetUp() override {
    BooksWindow::SetUp();
    ASSERT_NO_FATAL_FAILURE(start(testing::completeFirm()));
    context = startup()->storeContext();
    context->setNow(LocalDateTime(Date{2026, 3, 16}, 10));
    nav->navigate(9);
    settle(200);
    page = shell->property("destinationPage").value<QQuickItem*>();
    ASSERT_NE(page, nullptr);
  }
  // Borrowed from the running program, which owns it; the fixture does not delete it.
  StoreContext* context = nullptr;
  QQuickItem* page = nullptr;
};

TEST_F(LiquidityHoursHooks, TheForecastPageAndTheHoursTabOpenOverTheWindow) {
  // Collects QML warnings from here to the end of the test, so each page opened on the way counts
  // in the last check.
  testing::QmlWarnings warnings;
  // "Liquiditätsvorschau (8 Wochen)" of "Auswertungen".
  QObject* button = testing::findItem(page, "liquidity");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->property("visible").toBool());
  QMetaObject::invokeMethod(button, "clicked");
  ASSERT_TRUE(waitFor([&] { return top() && top()->property("liquidity").isValid(); }));
  QMetaObject::invokeMethod(shell, "pop");
  // The page is known by its "liquidity" property. After the pop, either nothing lies on top or
  // something without that property.
  ASSERT_TRUE(waitFor([&] { return top() == nullptr || !top()->property("liquidity").isValid(); }));

  Store& s = *context->store();
  Project p;
  p.name = "Wartung Lindner";
  p.hourlyRate = Decimal(55);
  Project& stored = s.saveProject(p, "angelegt");
  s.addTimeEntries(stored, {TimeSheetRow{.date = dayOf("2026-03-02"), .hours = 8}});
  // Kept as a copy, so that the later look-ups by id do not depend on the reference returned by
  // the save.
  const std::string id = stored.id;
  const QVariantMap properties{{"storeContext", QVariant::fromValue(context)},
                               {"projectId", QString::fromStdString(id)}};
  QMetaObject::invokeMethod(shell, "push",
                            Q_ARG(QVariant, QString("qrc:/Korvane/Shell/ProjectPage.qml")),
                            Q_ARG(QVariant, properties), Q_ARG(QVariant, QVariant()));
  QQuickItem* projectPage = nullptr;
  // The condition also stores the page it finds, so after the wait the variable points to the
  // project page and not to whatever lay on top before.
  ASSERT_TRUE(
      waitFor([&] { return (projectPage = top()) && projectPage->property("project").isValid(); }));
  QObject* tabs = projectPage->property("tabBar").value<QObject*>();
  ASSERT_NE(tabs, nullptr);
  tabs->setProperty("currentIndex", 4);
  ProjectHoursModel* hours = nullptr;
  ASSERT_TRUE(waitFor([&] {
    auto* tab = projectPage->property("currentTab").value<QQuickItem*>();
    // Waits for the model to have found its project too. The tab can exist before that, and its
    // title would then be read too early.
    return tab && (hours = tab->property("hours").value<ProjectHoursModel*>()) && hours->found();
  }));
  EXPECT_EQ(hours->hoursTitle(), "Stunden (8 h, davon 8 h nicht berechnet)");
  // The draft opens in the document editor over the project page.
  hours->createInvoice();
  ASSERT_TRUE(waitFor([&] { return top() && top() != projectPage; }));
  ASSERT_EQ(s.project(id)->timeEntries.size(), 1u);
  // createInvoice() has noted the draft's id on the entry, which leads from the project to the new
  // document.
  const SalesDoc* draft = s.doc(s.project(id)->timeEntries[0].docId);
  ASSERT_NE(draft, nullptr);
  EXPECT_EQ(draft->subject, "Regiearbeiten Wartung Lindner");
  QMetaObject::invokeMethod(shell, "pop");
  settle(200);
  EXPECT_TRUE(warnings.list().isEmpty()) << warnings.list().join("\n").toStdString();
}

}  // namespace
}  // namespace korvane::ui
