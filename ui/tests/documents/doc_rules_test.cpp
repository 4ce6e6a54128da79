// The editor's and the lists' texts and rules, free of any screen: labels,
// file names, menus per type and state, numbering texts, periods and totals.
#include <gtest/gtest.h>

#include "core/src/sales/books.h"
#include "ui/documents/documents.h"

namespace korvane::ui {
namespace {

// Used where only the calendar day matters; a test that needs a time of day passes hour and minute
// itself.
LocalDateTime day(int y, int m, int d) { return LocalDateTime(Date{y, m, d}); }

TEST(DocTexts, DateLabelOfEveryType) {
  // The labels follow no single pattern, so each is spelled out: a partial invoice gives
  // "Abschlagsdatum" and not the full type name plus "datum", while an order confirmation keeps
  // its whole name.
  const std::pair<DocType, const char*> cases[] = {
      {DocType::offer, "Angebotsdatum"},
      {DocType::orderConfirmation, "Auftragsbestätigungsdatum"},
      {DocType::deliveryNote, "Lieferscheinsdatum"},
      {DocType::invoice, "Rechnungsdatum"},
      {DocType::partialInvoice, "Abschlagsdatum"},
      {DocType::finalInvoice, "Schlussdatum"},
      {DocType::creditNote, "Gutschriftsdatum"},
      {DocType::cancellation, "Stornodatum"},
      {DocType::reminder, "Mahnungsdatum"},
  };
  for (const auto& [type, text] : cases) EXPECT_EQ(docDateLabel(type), text) << name(type);
}

TEST(DocTexts, TaxRowLabels) {
  // Pairs one VAT group with its label on the totals card. Only the standard category prints its
  // rate, with trailing zeros dropped and a decimal comma: 19.00 becomes "19 %" and 7.50 becomes
  // "7,5 %". An exempt group shows its own exemption reason when it has one and falls back to
  // "steuerfrei" otherwise.
  struct Case {
    TaxBreakdown group;
    const char* label;
  };
  const Case cases[] = {
      {{.category = TaxCategory::standard, .rate = Decimal::parse("19.00")}, "USt 19 %"},
      {{.category = TaxCategory::standard, .rate = Decimal::parse("7.50")}, "USt 7,5 %"},
      {{.category = TaxCategory::zeroRated}, "USt 0 % (Nullsteuersatz)"},
      {{.category = TaxCategory::exempt}, "steuerfrei"},
      {{.category = TaxCategory::exempt, .exemptionReason = "Steuerfrei nach § 4 Nr. 8 UStG"},
       "Steuerfrei nach § 4 Nr. 8 UStG"},
      {{.category = TaxCategory::reverseCharge}, "Steuerschuldnerschaft des Leistungsempfängers"},
      {{.category = TaxCategory::intraCommunity}, "innergemeinschaftliche Lieferung"},
      {{.category = TaxCategory::export_}, "Ausfuhrlieferung"},
      {{.category = TaxCategory::notSubject}, "nicht steuerbar"},
  };
  for (const Case& c : cases) EXPECT_EQ(taxRowLabel(c.group), c.label);
}

TEST(DocTexts, DuplicateWarningSingularAndPlural) {
  // No duplicates must give an empty string, not a sentence without numbers. With one number the
  // noun is singular; from two on it is plural and the numbers are joined by commas in the order
  // given.
  EXPECT_EQ(duplicateNumbersWarning({}), "");
  EXPECT_EQ(duplicateNumbersWarning({"2"}),
            "Positionsnummer doppelt vergeben: 2. Jede Nummer darf nur einmal vorkommen, sonst "
            "lässt sich der Beleg nicht abschließen.");
  EXPECT_EQ(duplicateNumbersWarning({"2", "N1"}),
            "Positionsnummern doppelt vergeben: 2, N1. Jede Nummer darf nur einmal vorkommen, "
            "sonst lässt sich der Beleg nicht abschließen.");
}

TEST(DocTexts, ReminderLevelsAndDaysOverdue) {
  EXPECT_EQ(reminderLevelLabel(1), "Zahlungserinnerung");
  EXPECT_EQ(reminderLevelLabel(2), "Mahnung");
  EXPECT_EQ(reminderLevelLabel(3), "Letzte Mahnung");
  // Levels above 3 keep the label of the last one, so a further reminder still has a heading.
  EXPECT_EQ(reminderLevelLabel(4), "Letzte Mahnung");
  const Date today{2026, 3, 31};
  // A document without a due date counts as zero days overdue, not as an error.
  EXPECT_EQ(daysOverdue(std::nullopt, today), 0);
  // Calendar days count, not elapsed hours: due on 1 March at 23:59 and looked at on 31 March
  // gives 30, although from that minute to the start of 31 March only 29 full days have passed.
  EXPECT_EQ(daysOverdue(LocalDateTime(Date{2026, 3, 1}, 23, 59), today), 30);
  // The result is not clamped at zero: two days before the due date it is -2, so callers must
  // expect negative values.
  EXPECT_EQ(daysOverdue(day(2026, 4, 2), today), -2);
}

TEST(DocTexts, RecurringFirstDateKeepsTheDayOrTakesTheMonthsLast) {
  // The first date is one month after the invoice's date, cut back to the month's last day where
  // the day does not exist: 30 January gives 28 February in 2025 and 29 February in 2024. December
  // rolls over into the next year.
  const std::pair<LocalDateTime, LocalDateTime> cases[] = {
      {day(2025, 1, 30), day(2025, 2, 28)},  {day(2024, 1, 30), day(2024, 2, 29)},
      {day(2025, 1, 31), day(2025, 2, 28)},  {day(2025, 3, 15), day(2025, 4, 15)},
      {day(2025, 12, 31), day(2026, 1, 31)},
  };
  for (const auto& [from, first] : cases) EXPECT_EQ(recurringFirstDate(from), first);
  // With no subject the plan is named after the buyer; once a subject is set, it replaces the
  // whole name, prefix included.
  SalesDoc doc{.buyerName = "Bauherr Meier"};
  EXPECT_EQ(recurringPlanName(doc), "Wiederkehrende Rechnung Bauherr Meier");
  doc.subject = "Wartung Heizung";
  EXPECT_EQ(recurringPlanName(doc), "Wartung Heizung");
}

// Numbers of formats like "RE/%YY/%NUMBER" hold separators; every name a
// save dialog proposes is a plain file name.
TEST(DocTexts, ProposedFileNamesAreSafe) {
  // The title keeps the number as printed, slashes and all, while the file name turns slashes and
  // spaces into underscores. The payment state variant also differs in wording: " mit
  // Zahlungsstand" in the title, only "_Zahlungsstand" in the file name, so both PDFs can lie side
  // by side.
  SalesDoc invoice{.type = DocType::invoice, .number = "RE/26/1000"};
  EXPECT_EQ(docPdfTitle(invoice, false), "Rechnung RE/26/1000");
  EXPECT_EQ(docPdfFileName(invoice, false), "Rechnung_RE_26_1000.pdf");
  EXPECT_EQ(docPdfTitle(invoice, true), "Rechnung RE/26/1000 mit Zahlungsstand");
  EXPECT_EQ(docPdfFileName(invoice, true), "Rechnung_RE_26_1000_Zahlungsstand.pdf");
  EXPECT_EQ(xrechnungFileName(invoice), "XRechnung_RE_26_1000.xml");
  EXPECT_EQ(reminderPdfFileName(3, invoice), "Letzte_Mahnung_RE_26_1000.pdf");
  // A draft has no number yet, so "Entwurf" takes its place. Umlauts stay in the name.
  SalesDoc draft{.type = DocType::orderConfirmation};
  EXPECT_EQ(docPdfFileName(draft, false), "Auftragsbestätigung_Entwurf.pdf");
  // A number that looks like a path must not lead out of the chosen folder. Only the absence of
  // "/" and ".." is checked, which leaves the exact replacement open.
  SalesDoc sneaky{.type = DocType::invoice, .number = "../../etc/RE 1"};
  EXPECT_EQ(docPdfFileName(sneaky, false).find('/'), std::string::npos);
  EXPECT_EQ(docPdfFileName(sneaky, false).find(".."), std::string::npos);
}

TEST(DocTexts, InvoiceSubjectReplacesOnlyTheFirstAngebot) {
  // The second "Angebot" stays because it may name something else in the text. A subject without
  // the word passes through unchanged.
  EXPECT_EQ(invoiceSubjectFromOffer("Angebot Bad, Angebot 2"), "Rechnung Bad, Angebot 2");
  EXPECT_EQ(invoiceSubjectFromOffer("Badsanierung"), "Badsanierung");
}

// ---- Menus ----

SalesDoc finalDoc(DocType type, DocStatus status = DocStatus::open) {
  SalesDoc d{.type = type, .status = status, .number = "X-1"};
  // Set by hand, so the rules can be tested on a final document without a store.
  d.finalizedAt = LocalDateTime::now();
  // 10 times 50 makes 500 net, and 595 gross with the line's default 19 % VAT. The payments of
  // 595.00 and the tile amounts below depend on this sum.
  d.lines.push_back(DocLine{.name = "Fliesen", .quantity = 10, .price = 50});
  return d;
}

// Keeps the entries' order, so a comparison fails on a wrong position as well as on an extra or
// lacking entry.
std::vector<std::string> values(const std::vector<ActionEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.value);
  return out;
}

TEST(DocActionRules, FinalActionsPerTypeAndState) {
  using V = std::vector<std::string>;
  // Nothing is added to the books, so no credit note or other document changes what is open.
  Books books;
  // Switches on the two entries that depend on other screens: "mail" and "recurring".
  const ActionHooks all{.mail = true, .plan = true};
  struct Case {
    const char* what;
    SalesDoc doc;
    bool payment;
    V menu;
  };
  SalesDoc paid = finalDoc(DocType::invoice, DocStatus::paid);
  paid.payments.push_back(Payment{.amount = Decimal::parse("595.00")});
  // Same status and same amount as the paid invoice; only the payment method tells a write-off
  // from real money. That alone removes "statuspdf" from the menu.
  SalesDoc writtenOff = finalDoc(DocType::invoice, DocStatus::paid);
  writtenOff.payments.push_back(
      Payment{.amount = Decimal::parse("595.00"), .method = "Forderungsausfall"});
  // Reminder and write-off need an open amount, so the paid invoice loses both. A cancelled
  // invoice keeps only entries that leave it untouched. A partial invoice offers no follow-up
  // documents and no recurring plan, even with the hook on.
  const Case cases[] = {
      {"open invoice",
       finalDoc(DocType::invoice),
       true,
       {"xml", "reminder", "writeoff", "to:deliveryNote", "to:creditNote", "mail", "recurring",
        "copy", "history", "cancel"}},
      {"paid invoice",
       paid,
       false,
       {"xml", "to:deliveryNote", "to:creditNote", "statuspdf", "mail", "recurring", "copy",
        "history", "cancel"}},
      {"written off",
       writtenOff,
       false,
       {"xml", "to:deliveryNote", "to:creditNote", "mail", "recurring", "copy", "history",
        "cancel"}},
      {"cancelled invoice",
       finalDoc(DocType::invoice, DocStatus::cancelled),
       false,
       {"recurring", "copy", "history"}},
      {"partial invoice",
       finalDoc(DocType::partialInvoice),
       true,
       {"xml", "reminder", "writeoff", "mail", "copy", "history", "cancel"}},
      {"cancellation",
       finalDoc(DocType::cancellation, DocStatus::paid),
       false,
       {"xml", "mail", "copy", "history"}},
      {"quote",
       finalDoc(DocType::offer),
       false,
       {"to:orderConfirmation", "to:invoice", "to:partialInvoice", "accepted", "rejected", "mail",
        "copy", "history"}},
      {"order confirmation",
       finalDoc(DocType::orderConfirmation),
       false,
       {"to:invoice", "to:deliveryNote", "mail", "copy", "history"}},
      {"delivery note", finalDoc(DocType::deliveryNote), false, {"mail", "copy", "history"}},
  };
  for (const Case& c : cases) {
    FinalActions a = finalActionsFor(c.doc, books, all);
    EXPECT_EQ(a.payment, c.payment) << c.what;
    EXPECT_EQ(values(a.menu), c.menu) << c.what;
  }
  // The entries of screens still to come stay hidden until they exist.
  EXPECT_EQ(values(finalActionsFor(finalDoc(DocType::invoice), books, {}).menu),
            (V{"xml", "reminder", "writeoff", "to:deliveryNote", "to:creditNote", "copy", "history",
               "cancel"}));
  FinalActions invoice = finalActionsFor(finalDoc(DocType::invoice), books, all);
  EXPECT_EQ(invoice.menu.front().label, "XRechnung speichern");
  EXPECT_EQ(invoice.menu.back().label, "Stornieren");
}

TEST(DocActionRules, DraftMenuAndLineMenus) {
  using V = std::vector<std::string>;
  EXPECT_EQ(values(draftMenuFor(DocType::invoice, {.mail = true, .plan = true})),
            (V{"recurring", "mail", "delete"}));
  // The plan hook alone is not enough: a partial invoice never offers a recurring plan.
  EXPECT_EQ(values(draftMenuFor(DocType::partialInvoice, {.mail = true, .plan = true})),
            (V{"mail", "delete"}));
  EXPECT_EQ(values(draftMenuFor(DocType::invoice, {})), (V{"delete"}));
  DocLine item;
  DocLine text{.kind = LineKind::text};
  // The arguments after the line are its position and the number of lines. "up" is left out for
  // the first line and "down" for the last, so a single line has neither. Text lines have no
  // "opt", as they carry no amount to leave out.
  EXPECT_EQ(values(lineMenuFor(item, 0, 1)), (V{"dup", "opt", "del"}));
  EXPECT_EQ(values(lineMenuFor(item, 0, 3)), (V{"down", "dup", "opt", "del"}));
  EXPECT_EQ(values(lineMenuFor(text, 2, 3)), (V{"up", "dup", "del"}));
  item.optional = true;
  // A line in the middle has up, down, dup and opt, which puts the optional switch at index 3. Its
  // value stays the same while its label follows the line's state.
  EXPECT_EQ(lineMenuFor(item, 1, 3)[3].label, "Nicht mehr optional");
}

// ---- Lists ----

TEST(DocListRules, TotalsLine) {
  // Only exactly one document takes the singular; zero is plural. The open part appears only when
  // there is an open amount.
  EXPECT_EQ(totalsLine(0, {}), "0 Belege · netto 0,00 € · brutto 0,00 €");
  EXPECT_EQ(totalsLine(1, {.net = 100, .gross = 119}),
            "1 Beleg · netto 100,00 € · brutto 119,00 €");
  EXPECT_EQ(totalsLine(12, {.net = Decimal::parse("1000"),
                            .gross = Decimal::parse("1190"),
                            .open = Decimal::parse("50")}),
            "12 Belege · netto 1.000,00 € · brutto 1.190,00 € · offen 50,00 €");
}

TEST(DocListRules, NamedPeriods) {
  struct Case {
    const char* value;
    Date today;
    std::optional<std::pair<Date, Date>> period;
  };
  // Both ends belong to the period. 15 November 2025 lies in the quarter from 1 October to 31
  // December, and 31 March still counts to the first quarter. February follows leap years. An
  // unknown name gives no period at all instead of a default.
  const Case cases[] = {
      {"quartal", {2025, 11, 15}, std::pair{Date{2025, 10, 1}, Date{2025, 12, 31}}},
      {"quartal", {2025, 3, 31}, std::pair{Date{2025, 1, 1}, Date{2025, 3, 31}}},
      {"monat", {2024, 2, 10}, std::pair{Date{2024, 2, 1}, Date{2024, 2, 29}}},
      {"jahr", {2025, 6, 1}, std::pair{Date{2025, 1, 1}, Date{2025, 12, 31}}},
      {"vorjahr", {2025, 6, 1}, std::pair{Date{2024, 1, 1}, Date{2024, 12, 31}}},
      {"woche", {2025, 6, 1}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(namedPeriod(c.value, c.today), c.period) << c.value;
}

TEST(DocListRules, StatusChipsOfTheGroups) {
  // Joins value and label because the groups share values but not wording: "paid" reads "Bezahlt"
  // for invoices and "Angenommen" for offers, which also have no overdue chip.
  auto labels = [](DocGroup g) {
    std::vector<std::string> out;
    for (const auto& c : statusChipsFor(g)) out.push_back(c.value + "=" + c.label);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(labels(DocGroup::invoices),
            (V{"all=Alle", "draft=Entwürfe", "open=Offen", "overdue=Überfällig", "paid=Bezahlt",
               "cancelled=Storniert"}));
  EXPECT_EQ(labels(DocGroup::offers), (V{"all=Alle", "draft=Entwürfe", "open=Offen",
                                         "paid=Angenommen", "cancelled=Abgelehnt"}));
  EXPECT_EQ(docGroupInfo(DocGroup::orders).label, "Aufträge und Lieferscheine");
  EXPECT_EQ(docGroupInfo(DocGroup::orders).types.front(), DocType::orderConfirmation);
}

TEST(DocListRules, TileTexts) {
  Books books;
  SalesDoc invoice = finalDoc(DocType::invoice);
  invoice.buyerName = "Bauherr Meier";
  invoice.date = day(2026, 3, 5);
  invoice.subject = "Bad";
  DocTileTexts t = docTileTexts(invoice, books, day(2026, 3, 6));
  EXPECT_EQ(t.title, "X-1 · Bauherr Meier");
  EXPECT_EQ(t.subtitle, "05.03.2026 · Bad");
  EXPECT_EQ(t.amount, "595,00 €");
  EXPECT_EQ(t.open, "");  // fully open: the amount alone
  // 595 minus 95 leaves 500; once something is paid, the tile names the rest separately.
  invoice.payments.push_back(Payment{.amount = 95});
  EXPECT_EQ(docTileTexts(invoice, books, day(2026, 3, 6)).open, "offen 500,00 €");
  // Partial invoices put their type before the number, unlike the plain invoice above, and a
  // document without a buyer shows a placeholder.
  SalesDoc partial = finalDoc(DocType::partialInvoice);
  EXPECT_EQ(docTileTexts(partial, books, day(2026, 3, 6)).title,
            "Abschlagsrechnung X-1 · (kein Empfänger)");
  SalesDoc offer = finalDoc(DocType::offer);
  // Expiry depends on the day passed in, not on the system clock: valid until 1 March is expired
  // on 6 March but not on 28 February.
  offer.validUntil = day(2026, 3, 1);
  EXPECT_TRUE(docTileTexts(offer, books, day(2026, 3, 6)).expired);
  EXPECT_FALSE(docTileTexts(offer, books, day(2026, 2, 28)).expired);
}

TEST(DocListRules, DefaultInterestOfTheReminderExample) {
  const Decimal open = Decimal::parse("1000.00");
  // The last argument chooses the surcharge on the base rate. With false it is 9 points: 1000 at
  // 12.37 % for 30 of 365 days is 10.167, rounded to 10.17. With true it is 5 points: 8.37 % gives
  // 6.879, rounded to 6.88.
  EXPECT_EQ(Books::defaultInterest(open, Decimal::parse("3.37"), 30, false),
            Decimal::parse("10.17"));
  EXPECT_EQ(Books::defaultInterest(open, Decimal::parse("3.37"), 30, true), Decimal::parse("6.88"));
}

}  // namespace
}  // namespace korvane::ui
