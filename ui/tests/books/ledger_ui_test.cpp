// The ledger page's state and its tabs over a real repository: periods,
// the journal and its search, the manual bookings with their menus, the
// booking dialog, the opening import, the account sheet, the trial balance,
// the comparison with the consultant, the VAT view and the closing.
#include <gtest/gtest.h>

#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "core/src/base/csv_text.h"
#include "ui/books/ledger_ui.h"
#include "ui/tests/books/books_fixture.h"

namespace korvane::ui {
namespace {

using testing::dayOf;

// ---- pure parts ----

TEST(LedgerPeriod, FiscalYearsAndMonths) {
  // Month 0 asks for the whole fiscal year that begins in `year`; 1 to 12 ask for that calendar
  // month.
  struct Case {
    int year, month, start;
    const char* from;
    const char* to;
  };
  // The start month only matters for a whole year: {2024, 0, 7} runs from July 2024 to June 2025,
  // while {2024, 1, 7} is plain January 2024. A start in March 2023 must end on 29 February 2024,
  // so the last day comes from the calendar and not from a fixed table. A start month outside 1 to
  // 12, here 13, falls back to the calendar year.
  const Case cases[] = {
      {2024, 0, 1, "2024-01-01", "2024-12-31"}, {2024, 0, 7, "2024-07-01", "2025-06-30"},
      {2024, 1, 7, "2024-01-01", "2024-01-31"}, {2024, 12, 1, "2024-12-01", "2024-12-31"},
      {2024, 2, 1, "2024-02-01", "2024-02-29"}, {2025, 2, 1, "2025-02-01", "2025-02-28"},
      {2023, 0, 3, "2023-03-01", "2024-02-29"}, {2024, 0, 13, "2024-01-01", "2024-12-31"},
  };
  for (const Case& c : cases) {
    const auto [from, to] = ledgerPeriod(c.year, c.month, c.start);
    EXPECT_EQ(from, dayOf(c.from)) << c.year << "/" << c.month << "/" << c.start;
    EXPECT_EQ(to, dayOf(c.to)) << c.year << "/" << c.month << "/" << c.start;
  }
}

TEST(LedgerRows, JournalTitleSubtitleAndSides) {
  // With debit false the account stands on the credit side, so the title must swap the pair:
  // account 1200 and counter 8400 read "8400 an 1200". There is no nr here, as is usual for a
  // preview.
  LedgerBooking credit{.booking = {.date = dayOf("2026-02-03"),
                                   .account = "1200",
                                   .counter = "8400",
                                   .amount = Decimal::parse("1190"),
                                   .debit = false,
                                   .document = "RE-17",
                                   .text = "Rechnung Meier",
                                   .kost = "P-4",
                                   .tax = Decimal::parse("190")},
                       .preview = true};
  EXPECT_EQ(journalTitle(credit), "03.02.2026  8400 an 1200  1.190,00 €");
  EXPECT_EQ(journalSubtitle(credit), "RE-17 · Rechnung Meier · darin Steuer 190,00 € · KOST1 P-4");
  // Here debit keeps its default and the title names the account first. A tax of zero must leave
  // out the "darin Steuer" part, just as an unset cost centre leaves out KOST1.
  LedgerBooking plain{.nr = 17,
                      .booking = {.date = dayOf("2026-02-03"),
                                  .account = "4930",
                                  .counter = "1200",
                                  .amount = Decimal(5),
                                  .tax = Decimal(0)}};
  EXPECT_EQ(journalTitle(plain), "03.02.2026  4930 an 1200  5,00 €");
  EXPECT_EQ(journalSubtitle(plain), " · ");  // document and text always, even when empty
  // The search text is lower case and holds the accounts, the document and the text, but neither
  // the date nor the amount nor the tax. Without a nr it begins with a blank.
  EXPECT_EQ(journalHaystack(credit), " 1200 8400 re-17 rechnung meier");
  // The side letter replaces the sign: -50 is printed as "50,00 H", and zero counts as a debit
  // balance.
  EXPECT_EQ(sideAmount(Decimal()), "0,00 S");
  EXPECT_EQ(sideAmount(Decimal::parse("-50")), "50,00 H");
  // A whole rate drops its decimals, any other is printed with two.
  EXPECT_EQ(rateText(Decimal(19)), "19");
  EXPECT_EQ(rateText(Decimal::parse("5.5")), "5,50");
}

TEST(LedgerRows, TheJournalIndexFindsThePeriodAndTheQuery) {
  std::vector<LedgerBooking> bookings;
  // The preview flag is derived from the number, so the two can't contradict each other: a booking
  // without a nr is a preview.
  auto add = [&](const char* date, std::optional<std::int64_t> nr, const char* text) {
    bookings.push_back({.nr = nr,
                        .booking = {.date = dayOf(date),
                                    .account = "1200",
                                    .counter = "8400",
                                    .amount = Decimal(1),
                                    .text = text},
                        .preview = !nr});
  };
  add("2025-12-31", 1, "Vorjahr");
  add("2026-01-01", 2, "Erster Tag");
  add("2026-06-17", std::nullopt, "Rechnung 17");
  add("2026-12-31", std::nullopt, "Letzter Tag");
  add("2027-01-01", std::nullopt, "Folgejahr");
  const Ledger ledger(AccountChart("SKR03", {}), bookings, 1);
  // The list holds the years that have bookings plus the year asked for, sorted and without
  // duplicates. Asking for 2030 adds just 2030; the empty years 2028 and 2029 are not filled in.
  EXPECT_EQ(ledgerYears(ledger, 2026), (std::vector<int>{2025, 2026, 2027}));
  EXPECT_EQ(ledgerYears(ledger, 2030), (std::vector<int>{2025, 2026, 2027, 2030}));
  EXPECT_EQ(ledgerYears(Ledger(AccountChart("SKR03", {}), {}, 1), 2026), (std::vector<int>{2026}));
  // The index hands out pointers to bookings, not copies. The ledger lives until the end of the
  // test, and only the texts are copied for comparing.
  auto texts = [](const std::vector<const LedgerBooking*>& rows) {
    std::vector<std::string> out;
    for (const LedgerBooking* b : rows) out.push_back(b->booking.text);
    return out;
  };
  using Texts = std::vector<std::string>;
  JournalIndex index;
  // Both ends of the period belong to it: 1 January and 31 December are found, the days just
  // outside are not. The last argument keeps only numbered bookings when true, as the second reset
  // below shows.
  index.reset(ledger, dayOf("2026-01-01"), dayOf("2026-12-31"), false);
  EXPECT_EQ(texts(index.shown()), (Texts{"Erster Tag", "Rechnung 17", "Letzter Tag"}));
  // Case is ignored. Each filter starts again from the whole period and not from the last result;
  // otherwise "1200" could not find three rows after "17" had left one.
  EXPECT_EQ(texts(index.filter("RECHNUNG")), (Texts{"Rechnung 17"}));
  EXPECT_EQ(texts(index.filter("17")), (Texts{"Rechnung 17"}));
  EXPECT_EQ(texts(index.filter("1200")).size(), 3u);
  EXPECT_EQ(texts(index.filter("tag")), (Texts{"Erster Tag", "Letzter Tag"}));
  EXPECT_EQ(texts(index.filter("")).size(), 3u);
  index.reset(ledger, dayOf("2026-01-01"), dayOf("2026-12-31"), true);
  EXPECT_EQ(texts(index.shown()), (Texts{"Erster Tag"}));
}

// ---- the page over a repository ----

class LedgerState : public testing::BooksScreens {
 protected:
  // The base must run first because the page is given its context. The page gets that context
  // before componentComplete(), the order in which QML sets properties and then completes an
  // object.
  void SetUp() override {
    testing::BooksScreens::SetUp();
    state = std::make_unique<LedgerPageState>();
    state->setStoreContext(context.get());
    state->componentComplete();
  }
  // The settings take over `start` at the moment of the call, so a fixture that wants another
  // fiscal year must set it before the repository is built up.
  CompanySettings firm() const override {
    CompanySettings f = testing::completeFirm();
    f.fiscalYearStartMonth = start;
    return f;
  }
  int start = 1;
  // As a member of the derived class the page is destroyed before the members of BooksScreens, the
  // context among them.
  std::unique_ptr<LedgerPageState> state;
};

class LedgerFromJuly : public LedgerState {
 protected:
  // The month is set before the inherited SetUp, since firm() would otherwise still report
  // January.
  void SetUp() override {
    start = 7;
    LedgerState::SetUp();
  }
};

TEST_F(LedgerFromJuly, ThePeriodTextFollowsYearAndMonth) {
  state->setYear(2024);
  EXPECT_EQ(state->periodText(), "01.07.2024 bis 30.06.2025");
  // A single month is taken from the chosen calendar year. January with year 2024 is therefore
  // January 2024, although the fiscal year 2024 that starts in July contains January 2025.
  state->setMonth(1);
  EXPECT_EQ(state->periodText(), "01.01.2024 bis 31.01.2024");
}

TEST_F(LedgerState, AnEmptyFirmShowsTheCurrentYearAndNoBookings) {
  EXPECT_EQ(state->year(), 2026);  // the context's clock
  EXPECT_EQ(state->years(), (QVariantList{2026}));
  EXPECT_EQ(state->journal()->count(), 0);
  // Entry 0 stands for the whole year, matching month 0 of ledgerPeriod, so the twelve months
  // follow at their own numbers and März is entry 3.
  EXPECT_EQ(state->months().size(), 13);
  EXPECT_EQ(state->months()[3], "März");
}

TEST_F(LedgerState, OnlyTheTabOnScreenComputesAndAChangeReachesIt) {
  book("2026-01-01", "1200", "9000", "1000.00");
  EXPECT_EQ(state->journal()->count(), 1);
  state->setTab(LedgerPageState::susaTab);
  // The journal left the screen and holds nothing of the ledger.
  book("2026-01-05", "1000", "1200", "50.00");
  EXPECT_EQ(state->journal()->count(), 0);
  // The two bookings touch 1200, 9000 and 1000, one row each. The second one was made while this
  // tab was on screen, so the change has reached it without a reload.
  EXPECT_EQ(state->trialBalance()->rows().size(), 3u);
  // Coming back computes the journal anew, including the booking made in the meantime.
  state->setTab(LedgerPageState::journalTab);
  EXPECT_EQ(state->journal()->count(), 2);
  state->journal()->setQuery("1200");
  EXPECT_EQ(state->journal()->count(), 2);
  state->journal()->setQuery("9000");
  EXPECT_EQ(state->journal()->count(), 1);
  state->journal()->setQuery("50,00");
  EXPECT_EQ(state->journal()->count(), 0);  // the amount is not searched
  // The query "50,00" is still set and matches nothing, so this zero says nothing about the filter
  // yet. The filter is proved further down, once the lock has fixed both bookings and the query is
  // cleared.
  state->setOnlyFixed(true);
  EXPECT_EQ(state->journal()->count(), 0);
  lockUntil("2026-01-31");
  state->journal()->setQuery("");
  ASSERT_EQ(state->journal()->count(), 2);
  // The lock gave the bookings their numbers. A fixed row leads with its number and is not muted.
  EXPECT_EQ(state->journal()->row(0).leading, "1");
  EXPECT_FALSE(state->journal()->row(0).leadingMuted);
}

TEST_F(LedgerState, BookingRowsOfferWhatLockAndReversalAllow) {
  auto values = [](const BookRow& r) {
    std::vector<std::string> out;
    for (const QVariant& e : r.menu) out.push_back(e.toMap()["value"].toString().toStdString());
    return out;
  };
  // The three bookings are set up for three fates: the January one falls under the lock, the
  // second is reversed, the third stays untouched.
  const ManualBooking early = book("2026-01-10", "1000", "1200", "10.00", "früh");
  const ManualBooking gone = book("2026-02-10", "1000", "1200", "20.00");
  const ManualBooking open = book("2026-03-10", "1000", "1200", "30.00");
  // The reversal has to come before the lock, and it must lie after 31 January so that it stays
  // open itself.
  const ManualBooking reversal = s().reverseManualBooking(gone.id, std::nullopt, context->now());
  lockUntil("2026-01-31");
  state->setTab(LedgerPageState::bookingsTab);
  const auto& items = state->bookings()->items();
  ASSERT_EQ(items.size(), 4u);
  struct Case {
    std::string id;
    std::vector<std::string> menu;
    bool struck;
    std::string subtitle;
  };
  // A locked booking can only be reversed, no longer edited or deleted. A reversed one is struck
  // through and offers nothing. The reversal itself can be edited or deleted but not reversed
  // again. An open booking offers all three.
  const Case cases[] = {
      {early.id, {"storno"}, false, "Buchung · früh · festgeschrieben"},
      {gone.id, {}, true, "Buchung · storniert"},
      {reversal.id, {"edit", "del"}, false, "Buchung · Storno: Buchung"},
      {open.id, {"edit", "storno", "del"}, false, "Buchung"},
  };
  for (const Case& c : cases) {
    // Rows are looked up by id so that the test does not depend on the sort order; -1 marks a
    // missing booking and stops the test before it is used as an index.
    int row = -1;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].booking.id == c.id) row = static_cast<int>(i);
    ASSERT_GE(row, 0) << c.id;
    const BookRow r = state->bookings()->row(row);
    EXPECT_EQ(values(r), c.menu) << c.subtitle;
    EXPECT_EQ(r.struck, c.struck) << c.subtitle;
    EXPECT_EQ(r.subtitle.toStdString(), c.subtitle);
  }
  // A reversal of a locked booking goes to the day after the lock, or today when later.
  state->bookings()->act(QString::fromStdString(early.id), "storno");
  // The day after the lock would be 01.02.2026. The context's clock stands at 16.03.2026, which is
  // later and therefore wins.
  EXPECT_EQ(notices->last(), "Storniert am 16.03.2026");
  // A locked reversal offers nothing.
  lockUntil("2026-03-31");
  // The counter makes sure that the loop really met the one reversal; without it a list lacking
  // that row would pass unnoticed.
  int checked = 0;
  for (std::size_t i = 0; i < state->bookings()->items().size(); ++i) {
    if (state->bookings()->items()[i].booking.reversesId != early.id) continue;
    EXPECT_TRUE(state->bookings()->row(static_cast<int>(i)).menu.isEmpty());
    ++checked;
  }
  EXPECT_EQ(checked, 1);
}

TEST_F(LedgerState, AWriterWithoutFinanceRightsSeesNoMenus) {
  book("2026-03-10", "1000", "1200", "30.00");
  // The booking is made beforehand, while the writer still has the rights. The repository is then
  // reopened on the same context, and the page must follow the new role.
  repo->signInAs(Role::staff);
  repo->reopen(*context);
  state->setTab(LedgerPageState::bookingsTab);
  EXPECT_FALSE(state->canWrite());
  // The row stays visible to this role; only its menu goes.
  ASSERT_EQ(state->bookings()->count(), 1);
  EXPECT_TRUE(state->bookings()->row(0).menu.isEmpty());
}

TEST_F(LedgerState, DeletingAsksFirstAndARefusalIsShown) {
  const ManualBooking b = book("2026-03-10", "1000", "1200", "30.00");
  state->setTab(LedgerPageState::bookingsTab);
  state->bookings()->act(QString::fromStdString(b.id), "del");
  ASSERT_EQ(state->question().kind, "confirm");
  EXPECT_EQ(state->question().content["message"], "1000 an 1200 30,00 €");
  // The menu entry alone changes nothing. Refusing keeps the booking, and the next attempt raises
  // a question of its own, whose id is read afresh for the answer.
  state->answer(state->question().id, false);
  EXPECT_EQ(s().bookings.size(), 1u);
  state->bookings()->act(QString::fromStdString(b.id), "del");
  state->answer(state->question().id, true);
  EXPECT_EQ(s().bookings.size(), 0u);
}

TEST_F(LedgerState, TheBookingDialogLetsTheRepositoryJudge) {
  ManualBookingDialogModel dialog;
  dialog.setStoreContext(context.get());
  dialog.start("");
  EXPECT_EQ(dialog.title(), "Freie Buchung");
  EXPECT_EQ(dialog.form()["date"].toDate(), QDate(2026, 3, 16));
  // The blanks around the number must not get in the way of finding the account's name.
  dialog.set("account", " 1200 ");
  EXPECT_EQ(dialog.form()["accountName"].toString().toStdString(),
            s().accountChart().resolve("1200").name);
  // An unknown number gets a placeholder name, an empty field gets none.
  dialog.set("account", "4711");
  EXPECT_EQ(dialog.form()["accountName"], "(Konto 4711)");
  dialog.set("account", "");
  EXPECT_EQ(dialog.form()["accountName"], "");
  struct Case {
    const char* account;
    const char* counter;
    const char* amount;
    const char* tax;
    const char* message;
  };
  // Bank and cash are both balance accounts, so a tax rate has nothing to belong to. An empty
  // amount counts as zero. "400" is filled up to four digits before comparing, which makes it
  // equal to "0400".
  const Case refused[] = {
      {"1200", "1000", "100", "19",
       "Steuer braucht ein Erfolgskonto (Aufwand oder Ertrag) auf einer Seite."},
      {"1200", "1000", "", "", "Betrag muss größer als 0 sein."},
      {"400", "0400", "100", "", "Konto und Gegenkonto sind gleich."},
      {"", "1000", "100", "", "Konto und Gegenkonto angeben."},
  };
  for (const Case& c : refused) {
    // The dialog keeps its entries after a refusal, so each case sets all four fields to leave
    // nothing over from the one before.
    dialog.set("account", c.account);
    dialog.set("counter", c.counter);
    dialog.setAmount(c.amount);
    dialog.setTax(c.tax);
    EXPECT_FALSE(dialog.save()) << c.message;
    EXPECT_EQ(notices->last(), c.message);
    EXPECT_TRUE(notices->lastIsError());
    // What was typed stays as typed: after the refusal the account is still "400" and not the
    // padded form.
    EXPECT_EQ(dialog.working().account, c.account);  // the entries stay
  }
  EXPECT_TRUE(s().bookings.empty());
  dialog.set("account", "400");
  dialog.set("counter", "1200");
  dialog.setAmount("119.00");
  dialog.setTax("");
  dialog.set("document", "B-1");
  EXPECT_TRUE(dialog.save());
  ASSERT_EQ(s().bookings.size(), 1u);
  // The number is filled up on its way into the repository, so "400" is stored as "0400".
  EXPECT_EQ(s().bookings[0].account, "0400");
  // Changing it: a copy through its JSON form; the stored one stays until saved.
  dialog.start(QString::fromStdString(s().bookings[0].id));
  EXPECT_EQ(dialog.title(), "Buchung ändern");
  dialog.set("text", "geändert");
  EXPECT_EQ(s().bookings[0].text, "");
}

TEST_F(LedgerState, OpeningBalancesOnceADateAndTheirRemainder) {
  // Three accounts, but 8400 is a revenue account and gets no opening booking. The remaining two
  // leave 1.000,00 minus 766,00, that is 234,00, on the credit side of the carry-forward accounts.
  const std::string list =
      "Konto;Bezeichnung;Saldo;S/H\n1200;Bank;1.000,00;S\n0800;Kapital;766,00;H\n"
      "8400;Erlöse;500,00;H\n";
  state->importOpening();
  ASSERT_EQ(state->question().kind, "confirm");
  EXPECT_EQ(state->question().content["title"], "Eröffnungsbuchungen zum 01.01.2026");
  EXPECT_EQ(state->question().content["ok"], "Datei wählen");
  // The bytes are handed over directly, so no file dialog is needed after the question.
  state->openingBytes(QByteArray::fromStdString(list));
  // rfind with position 0 tests whether the text starts this way; the rest of the column report is
  // left open.
  EXPECT_EQ(notices->last().rfind("2 Eröffnungsbuchungen angelegt (Konto: Konto", 0), 0u)
      << notices->last();
  EXPECT_NE(notices->last().find(" Rest auf den Vortragskonten 234,00 H: Jahresergebnis noch nicht "
                                 "im Eigenkapital?"),
            std::string::npos)
      << notices->last();
  // The same list for the same date is refused as a whole, so the count stays at two instead of
  // doubling the balances.
  state->openingBytes(QByteArray::fromStdString(list));
  EXPECT_EQ(notices->last(),
            "Für den 01.01.2026 gibt es schon Eröffnungsbuchungen. Erst diese löschen oder "
            "stornieren.");
  EXPECT_EQ(s().bookings.size(), 2u);
  state->openingBytes("");
  EXPECT_EQ(notices->last(), "Datei ist leer");
  // There is no balance column in this list. It ends in an error and leaves the bookings made
  // earlier alone.
  state->openingBytes("Konto;Name\n1200;Bank\n");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(s().bookings.size(), 2u);
}

TEST_F(LedgerState, AChosenFileOverTheLimitIsNotRead) {
  const auto path = file("gross.csv", "Konto;Saldo\n");
  // The file is stretched to one byte over the limit without writing its contents, which tests the
  // exact boundary cheaply.
  std::filesystem::resize_file(path, kChosenFileLimit + 1);
  state->fileChosen("opening", QUrl::fromLocalFile(QString::fromStdString(path.string())));
  EXPECT_EQ(notices->last(), "Die Datei ist zu groß (höchstens 64 MiB).");
  EXPECT_TRUE(s().bookings.empty());
  std::filesystem::remove(path);
}

TEST_F(LedgerState, TheAccountSheetRunsItsBalanceAndItsCsvReadsBack) {
  // This booking lies before the period shown. It must not appear as a row but has to count in the
  // opening balance.
  book("2025-12-01", "1200", "9000", "10.00", "alt");
  book("2026-02-01", "1200", "1000", "100.00", "Einzahlung", "12\"A");
  book("2026-02-02", "1000", "1200", "150.00", "Text mit \"Zitat\"", "K-2");
  state->setTab(LedgerPageState::sheetTab);
  EXPECT_FALSE(state->sheet()->hasSheet());
  EXPECT_LE(state->sheet()->suggestions("bank").size(), 30);
  EXPECT_TRUE(state->sheet()->suggestions("").isEmpty());
  // An entry picked from the suggestions carries the name as well; only the number in front
  // becomes the account.
  state->sheet()->enter("1200 Bank");
  ASSERT_TRUE(state->sheet()->hasSheet());
  EXPECT_EQ(state->accountNumber(), "1200");
  ASSERT_EQ(state->sheet()->count(), 2);
  EXPECT_EQ(state->sheet()->row(0).trailing, "S 100,00");
  // The balance runs on from the 10,00 carried in: 10 + 100 gives 110,00 S, and 110 - 150 gives
  // -40, shown as 40,00 H.
  EXPECT_EQ(state->sheet()->row(0).strong, "110,00 S");
  EXPECT_EQ(state->sheet()->row(1).trailing, "H 150,00");
  EXPECT_EQ(state->sheet()->row(1).strong, "40,00 H");
  EXPECT_EQ(state->sheet()->row(0).subtitle, "Vorschau · 12\"A");
  // The year before is carried into "Anfang".
  EXPECT_NE(state->sheet()->heading().toStdString().find("Anfang 10,00 S"), std::string::npos);
  EXPECT_EQ(state->sheet()->csvName(), "Kontoblatt_1200_2026.csv");
  const std::string rows = csvRows(state->sheet()->csvBytes(), file("sheet.csv", ""));
  // Double quotes in the text column come back as single ones, while the document number 12"A
  // keeps its own. The first row carries the opening balance and has no amounts.
  EXPECT_EQ(rows,
            "Datum|Buchungsnr.|Gegenkonto|Beleg|Text|Soll|Haben|Saldo\n"
            "01.01.2026||||Anfangssaldo|||10,00 S\n"
            "01.02.2026||1000|12\"A|Einzahlung|100,00|0,00|110,00 S\n"
            "02.02.2026||1000|K-2|Text mit 'Zitat'|0,00|150,00|40,00 H\n");
  // An account with postings only before the period: its start is its end.
  state->setYear(2027);
  EXPECT_EQ(state->sheet()->count(), 0);
  EXPECT_NE(state->sheet()->heading().toStdString().find("Ende 40,00 H"), std::string::npos);
}

TEST_F(LedgerState, TheTrialBalanceSumsToZeroAndOpensTheSheet) {
  book("2026-01-01", "1200", "9000", "1000.00");
  book("2026-02-01", "1000", "1200", "100.00");
  lockUntil("2026-01-31");
  state->setTab(LedgerPageState::susaTab);
  // The balances are 900,00 S on 1200, 100,00 S on 1000 and 1.000,00 H on 9000, which cancel out.
  EXPECT_EQ(state->trialBalance()->heading(), "3 Konten · Summe der Salden 0,00 € (ausgeglichen)");
  std::vector<std::string> marked;
  for (int i = 0; i < state->trialBalance()->count(); ++i)
    if (state->trialBalance()->row(i).title.endsWith(" *"))
      marked.push_back(state->trialBalance()->rows()[static_cast<std::size_t>(i)].konto);
  // The star marks accounts that contain preview postings. Only the February booking lies after
  // the lock, so its two accounts are marked and 9000 is not.
  EXPECT_EQ(marked, (std::vector<std::string>{"1000", "1200"}));
  EXPECT_EQ(state->trialBalance()->csvName(), "SuSa_31.12.2026.csv");
  // Without previews no balance is provisional, so no star may remain.
  state->setOnlyFixed(true);
  for (int i = 0; i < state->trialBalance()->count(); ++i)
    EXPECT_FALSE(state->trialBalance()->row(i).title.endsWith(" *"));
  state->trialBalance()->open(0);
  EXPECT_EQ(state->tab(), LedgerPageState::sheetTab);
  EXPECT_EQ(state->accountNumber(), state->trialBalance()->rows()[0].konto);
}

// A profit, then a larger loss, and a year without opening bookings: the
// balance accounts carry the loss of 500,00, which stands on its own row.
TEST_F(LedgerFromJuly, TheCarriedResultBalancesAYearWithoutOpeningBookings) {
  // With a year starting in July the three bookings fall into the fiscal years 2024, 2025 and
  // 2026. The profit of 2.000,00 and the loss of 2.500,00 leave 500,00 S to carry.
  book("2024-09-02", "1200", "8400", "2000.00");  // revenue, no tax given
  book("2025-08-01", "4210", "1200", "2500.00");  // 2,500.00 rent
  book("2026-07-10", "1000", "1200", "100.00");
  state->setYear(2026);
  state->setTab(LedgerPageState::susaTab);
  // In 2026 account 1200 stands at 2000 - 2500 - 100 = -600 and 1000 at 100; the carried 500
  // closes the gap. The heading counts accounts, so it says 2 while the table has 3 rows.
  EXPECT_EQ(state->trialBalance()->heading(), "2 Konten · Summe der Salden 0,00 € (ausgeglichen)");
  ASSERT_EQ(state->trialBalance()->count(), 3);
  const BookRow carried = state->trialBalance()->row(2);
  EXPECT_EQ(carried.title, "Gewinnvortrag/Verlustvortrag");
  EXPECT_EQ(carried.strong, "500,00 S");
  EXPECT_FALSE(carried.tappable);
  // The carried row has no account number and so no sheet; opening it must leave the tab as it is.
  state->trialBalance()->open(2);
  EXPECT_EQ(state->tab(), LedgerPageState::susaTab);
  const std::string rows = csvRows(state->trialBalance()->csvBytes(), file("susa.csv", ""));
  // The account column is empty, and the opening balance equals the closing one because the row
  // has no movement within the year.
  EXPECT_NE(rows.find("\n|Gewinnvortrag/Verlustvortrag|500,00|S|0,00|0,00|0,00|0,00|500,00|S\n"),
            std::string::npos)
      << rows;
  // The year it was earned carries nothing.
  state->setYear(2024);
  EXPECT_EQ(state->trialBalance()->count(), 2);
  EXPECT_TRUE(state->trialBalance()->heading().endsWith(" (ausgeglichen)"));
}

TEST_F(LedgerState, TheComparisonGroupsPersonsAndListsMoreThanACent) {
  ContactRecord a;
  a.name = "Meier";
  a.debtorAccount = "10001";
  ContactRecord b;
  b.name = "Schulz \"GmbH\"";
  b.debtorAccount = "10002";
  s().saveContact(a);
  s().saveContact(b);
  // The books hold 300,00 and 200,00 on two persons, which the consultant's list reports as one
  // sum of 500,00 on 10001.
  book("2026-01-01", "10001", "9008", "300.00");
  book("2026-01-01", "10002", "9008", "200.00");
  book("2026-01-01", "1200", "9000", "100.02");
  book("2026-01-01", "1000", "9000", "50.00");
  state->setTab(LedgerPageState::comparisonTab);
  EXPECT_FALSE(state->comparison()->loaded());
  const std::string list =
      "Konto;Bezeichnung;Saldo\n10001;Debitoren;500,00\n1200;Bank;100,00\n1000;Kasse;49,99\n"
      "9000;Saldenvorträge;-150,01\n9008;Vortrag Deb;-500,00\n";
  state->advisorBytes(QByteArray::fromStdString(list), "kanzlei.csv");
  std::vector<std::string> accounts;
  for (const BalanceDifference& d : state->comparison()->rows()) accounts.push_back(d.account);
  // Bank differs by 0,02 (100,02 against 100,00) and is listed. Account 9000 is also just one cent
  // off, and 9008 agrees.
  EXPECT_EQ(accounts, (std::vector<std::string>{"1200"}));  // 0,01 € off at 1000: not listed
  EXPECT_EQ(state->comparison()->status().toStdString().rfind("kanzlei.csv: 5 Konten gelesen (", 0),
            0u);
  EXPECT_TRUE(state->comparison()->status().endsWith(". 1 Abweichung."));
  EXPECT_FALSE(state->comparison()->row(0).tappable == false);
  // Person by person, 10001 has 300,00 against 500,00, and 10002 is not in the list at all, so
  // both now differ. The order follows the number's value: as plain text "10001" would come before
  // "1200".
  state->setPersonsAsSum(false);
  accounts.clear();
  for (const BalanceDifference& d : state->comparison()->rows()) accounts.push_back(d.account);
  EXPECT_EQ(accounts, (std::vector<std::string>{"1200", "10001", "10002"}));
  EXPECT_EQ(state->comparison()->csvName(), "Abgleich_Kanzlei_31.12.2026.csv");
  const std::string rows = csvRows(state->comparison()->csvBytes(), file("abgleich.csv", ""));
  EXPECT_NE(rows.find("10002|Schulz \"GmbH\"|200,00|0,00|200,00\n"), std::string::npos) << rows;
  // A list without balances stays loaded: every own balance differs.
  state->advisorBytes("Konto;Bezeichnung\n1200;Bank\n", "leer.csv");
  EXPECT_EQ(notices->last(), "Keine Spalte „Saldo“ (oder „Saldo Soll“/„Saldo Haben“) gefunden");
  EXPECT_TRUE(state->comparison()->status().startsWith("leer.csv: 0 Konten gelesen."));
  EXPECT_GE(state->comparison()->count(), 4);
  // A tapped account shows its sheet; the persons' sum has none.
  state->setPersonsAsSum(true);
  const auto& shown = state->comparison()->rows();
  // Gives the place of the first matching row, or the row count if there is none, which the check
  // on the sum row below relies on.
  const auto at = [&](auto pred) {
    return static_cast<int>(std::find_if(shown.begin(), shown.end(), pred) - shown.begin());
  };
  // The persons' sum is recognised by an account text that is not made of digits only.
  const int sum = at([](const BalanceDifference& d) {
    return d.account.find_first_not_of("0123456789") != std::string::npos;
  });
  ASSERT_LT(sum, static_cast<int>(shown.size()));
  state->comparison()->open(sum);
  EXPECT_EQ(state->tab(), LedgerPageState::comparisonTab);
  state->comparison()->open(at([](const BalanceDifference& d) { return d.account == "1200"; }));
  EXPECT_EQ(state->tab(), LedgerPageState::sheetTab);
  EXPECT_EQ(state->accountNumber(), "1200");
}

TEST_F(LedgerState, AnEmptyPeriodsVatViewAgreesWithTheRecords) {
  state->setTab(LedgerPageState::vatTab);
  const QVariantList boxes = state->vat()->boxes();
  ASSERT_EQ(boxes.size(), 1);
  // One box is shown even when nothing was booked, so an empty period still has a figure to
  // compare.
  EXPECT_EQ(boxes[0].toMap()["kz"], "66");
  EXPECT_EQ(boxes[0].toMap()["tax"], "0,00 €");
  EXPECT_EQ(state->vat()->payable()["tax"], "0,00 €");
  EXPECT_EQ(state->vat()->agreement(),
            "Stimmt mit der Voranmeldung aus den Vorgängen überein (0,00 €).");
  EXPECT_FALSE(state->vat()->deviates());
  EXPECT_TRUE(state->vat()->cashNote().isEmpty());
  // A manual booking with VAT shows in the ledger's return, not in the records'.
  ManualBooking b = book("2026-03-02", "4930", "1200", "119.00");
  b.taxRate = Decimal(19);
  s().saveManualBooking(b);
  EXPECT_TRUE(state->vat()->deviates());
  // 119,00 gross at 19 % contains 19,00 of input tax. It lowers the amount payable, hence the
  // minus sign.
  EXPECT_EQ(state->vat()->payable()["tax"], "-19,00 €");
}

TEST_F(LedgerState, ClosingTicksFollowTheProposalsNotTheirPlaces) {
  const FixedAsset bagger = asset("1001", "Bagger", "2025-01-10", "36000.00");
  asset("1002", "Rüttler", "2025-01-10", "3600.00");
  asset("1003", "Laptop", "2025-01-10", "1800.00");
  state->setYear(2025);
  state->setTab(LedgerPageState::closingTab);
  ClosingViewModel& closing = *state->closing();
  // Finds a proposal by a part of its text, because its place may change with every notice; -1
  // means it is not in the list.
  auto at = [&](const char* name) {
    for (std::size_t i = 0; i < closing.proposalList().size(); ++i)
      if (closing.proposalList()[i].booking.text.find(name) != std::string::npos)
        return static_cast<int>(i);
    return -1;
  };
  // The name must be in the list, as the place is used as an index without a check.
  auto ticked = [&](const char* name) {
    return closing.proposals()[at(name)].toMap()["checked"].toBool();
  };
  ASSERT_EQ(closing.proposalList().size(), 3u);
  ASSERT_EQ(at("Rüttler"), 1);
  closing.setChecked(1, false);
  // A change notice (a sync, the six-hourly run) takes the first proposal
  // away and brings a new one: the places move, the ticks stay.
  s().deleteAsset(bagger);
  asset("1004", "Anhänger", "2025-01-10", "1200.00");
  ASSERT_EQ(closing.proposalList().size(), 3u);
  EXPECT_FALSE(ticked("Rüttler"));
  EXPECT_TRUE(ticked("Laptop"));
  // A proposal that was not there before starts out ticked.
  EXPECT_TRUE(ticked("Anhänger"));
  // With Rüttler and Anhänger unticked, Laptop is the only one left to book.
  closing.setChecked(at("Anhänger"), false);
  closing.bookChosen();
  ASSERT_EQ(state->question().kind, "confirm");
  EXPECT_EQ(state->question().content["message"],
            "1 Buchung zum 31.12.2025. Bis zur Festschreibung lässt sie sich ändern oder "
            "löschen.");
  // Between question and answer the list moves once more.
  asset("1005", "Drucker", "2025-01-10", "600.00");
  state->answer(state->question().id, true);
  EXPECT_EQ(notices->last(), "1 Abschlussbuchung gebucht.");
  std::vector<std::string> open;
  for (const ClosingProposal& p : closing.proposalList()) open.push_back(p.booking.text);
  // Rüttler, Anhänger and Drucker remain open; Laptop is booked and no longer proposed.
  ASSERT_EQ(open.size(), 3u);
  EXPECT_EQ(at("Laptop"), -1);
  // Every tick is back after a run; with none ticked nothing can be booked.
  for (const QVariant& p : closing.proposals()) EXPECT_TRUE(p.toMap()["checked"].toBool());
  for (int i = 0; i < 3; ++i) closing.setChecked(i, false);
  EXPECT_FALSE(closing.canBook());
  closing.setChecked(0, true);
  EXPECT_TRUE(closing.canBook());
}

TEST_F(LedgerState, ClosingTablesAndTheirCsv) {
  state->setYear(2025);
  state->setTab(LedgerPageState::closingTab);
  ClosingViewModel& closing = *state->closing();
  EXPECT_TRUE(closing.proposalList().empty());
  ASSERT_EQ(closing.tables().size(), 3);
  EXPECT_EQ(closing.tables()[0].toMap()["title"], "Bilanz zum 31.12.2025: Aktiva");
  // The third table has no closing total, so its text is empty instead of a zero amount.
  EXPECT_EQ(closing.tables()[2].toMap()["total"], "");
  EXPECT_TRUE(closing.difference().isEmpty());
  EXPECT_EQ(closing.csvName(), "Abschluss_2025.csv");
  const std::string rows = csvRows(closing.csvBytes(), file("abschluss.csv", ""));
  EXPECT_EQ(rows.rfind("Position|2025|2024\n", 0), 0u) << rows;
  // One side without its opening balance: the difference in the error line.
  book("2025-01-01", "1200", "9000", "500.00");
  EXPECT_EQ(closing.difference(),
            "Differenz Aktiva/Passiva 500,00 €: Saldenvorträge oder Kontenzuordnung prüfen.");
}

TEST(ClosingRows, TwelveAccountsAndMore) {
  std::vector<std::string> accounts;
  // Twelve accounts, 400 to 411, are the most that are written out. The thirteenth is not named
  // but replaced by the ellipsis.
  for (int i = 0; i < 12; ++i) accounts.push_back(std::to_string(400 + i));
  EXPECT_EQ(accountsLine(accounts),
            "Konten 400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411");
  accounts.push_back("412");
  EXPECT_EQ(accountsLine(accounts),
            "Konten 400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411 …");
  // Without accounts the word "Konten" is dropped as well.
  EXPECT_EQ(accountsLine({}), "");
  // A quote inside a field is doubled and the field is put in quotes, as CSV requires. Amounts
  // that were never set are written as 0,00, and the previous year in the header is derived from
  // the one given.
  BalanceSheet sheet{.assets = {StatementRow{.position = "A. II. \"Sachanlagen\""}}};
  EXPECT_EQ(closingCsv(sheet, {}, 2025),
            "Position;2025;2024\r\n\"A. II. \"\"Sachanlagen\"\"\";0,00;0,00\r\n");
}

}  // namespace
}  // namespace korvane::ui
