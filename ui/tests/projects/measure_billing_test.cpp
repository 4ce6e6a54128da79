// The tabs "Aufmaß" and "Abrechnung" and the VOB/B card: figures, quick
// measurements, exports, the documents made from a project, and the terms.
#include <gtest/gtest.h>

#include "core/src/base/csv_text.h"
#include "ui/documents/review.h"
#include "ui/projects/vob_ui.h"
#include "ui/tests/projects/project_fixture.h"

namespace korvane::ui {
namespace {

// Reads the tabs' models back the way a view does, facts by label and rows by role. The tests
// build one page, take a tab model from it, change the stored project and ask the same model
// again, so a figure that is right once but does not follow the store also fails.
class ProjectTabs : public testing::ProjectScreens {
 protected:
  // Matches the start of a label, so a label may carry more text behind it; the first match wins.
  // A label that is missing gives "?" instead of an empty string, so a renamed fact cannot pass
  // for an empty value.
  static QString factOf(const QVariantList& facts, const QString& label) {
    for (const QVariant& f : facts)
      if (f.toMap()["label"].toString().startsWith(label)) return f.toMap()["value"].toString();
    return "?";
  }
  // Goes through index() and data(), so a row past the end yields an invalid index and an empty
  // variant, which then fails the comparison.
  static QVariant role(const QAbstractListModel& m, int row, int role) {
    return m.data(m.index(row), role);
  }
};

// ---- the tab "Aufmaß" ----

TEST_F(ProjectTabs, DeviationsWarnBeyondTenPercent) {
  // Quantities are kept as text and parsed to Decimal, because a value such as 110.01 has no exact
  // double and the limit is tested one hundredth beyond ten percent.
  struct Case {
    const char* lv;
    const char* measured;
    const char* text;
    bool warning;
  };
  // Ten percent exactly is still fine in both directions; 110.01 against 100 is +10,01 % and
  // warns. A bill quantity of 0 gives no base for a percentage, and nothing measured gives no
  // deviation: both show an empty text without a warning.
  const std::vector<Case> cases = {
      {"100", "110", "+10 %", false},
      {"100", "110.01", "+10,01 %", true},
      {"100", "89.99", "-10,01 %", true},
      {"100", "90", "-10 %", false},
      {"0", "50", "", false},
      {"100", "0", "", false},
  };
  for (const Case& c : cases) {
    // The quantity inside the position is the one from the bill, the outer one is what was
    // measured.
    PositionStatus s{.position = {.quantity = Decimal::parse(c.lv)},
                     .quantity = Decimal::parse(c.measured)};
    EXPECT_EQ(deviationText(s), c.text) << c.lv << " " << c.measured;
    EXPECT_EQ(deviationWarning(s), c.warning) << c.lv << " " << c.measured;
  }
}

// The draft line counts as a line but adds nothing to quantities or money. If its 30 m2 were
// counted, row 0 would show 50 m2 and the total would be 2.700,00 € instead of 1.200,00 €.
TEST_F(ProjectTabs, DraftSheetLinesAreCountedApartAndLeftOut) {
  const std::string id = project().id;
  change(id, [](Project& p) {
    p.measurements.push_back(measured("01.0010", 20));
    p.measurements.push_back(measured("01.0020", 10));
  });
  // With false the sheet stays a draft, as the "(Entwurf)" further down shows.
  sheet(id, "AB-001", false, "01.0010", 30);
  auto page = this->page(id);
  auto tab = part<MeasurementTabModel>(page.get());
  const QVariantList facts = tab->facts();
  EXPECT_EQ(factOf(facts, "Aufmaßzeilen"), "3 (davon 1 im Entwurf)");
  EXPECT_EQ(factOf(facts, "Leistung lt. Aufmaß netto"), "1.200,00 €");  // 20 × 50 + 10 × 20
  EXPECT_EQ(role(*tab, 0, MeasurementTabModel::MeasuredRole), "20 m2");
  // A position without measurements shows a dash, not a zero with a unit.
  EXPECT_EQ(role(*tab, 2, MeasurementTabModel::MeasuredRole), "–");
  // The lines of a row: the draft sheet's one too, with its state.
  tab->toggle(0);
  const QVariantList lines = role(*tab, 0, MeasurementTabModel::LinesRole).toList();
  // Two lines for 01.0010: the quick one first, then the draft sheet's, which carries a sheet id.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].toMap()["subtitle"].toString().endsWith("AB-001 (Entwurf)"));
  EXPECT_FALSE(lines[1].toMap()["sheetId"].toString().isEmpty());
  // The row stays open over a rebuild.
  change(id, [](Project& p) { p.number = "1"; });
  EXPECT_TRUE(tab->isExpanded(0));
}

// A quick line is an expression or a plain number, with a comma as decimal sign. An expression is
// stored next to its result; a plain number leaves the formula empty.
TEST_F(ProjectTabs, QuickMeasurementsKeepFormulaOrPlainQuantity) {
  const std::string id = project().id;
  auto page = this->page(id);
  auto tab = part<MeasurementTabModel>(page.get());
  EXPECT_EQ(MeasureInputModel::suffixOf("2 * 3,5", "m2"), "= 7 m2");
  // An expression with an open bracket has no result, so the suffix stays empty and no error text
  // appears in it.
  EXPECT_EQ(MeasureInputModel::suffixOf("2 * (3", "m2"), "");
  // The location arrives with blanks around it and is stored trimmed; the date is the one passed
  // in, not the current day.
  ASSERT_TRUE(tab->add(0, "2 * 3,5", " EG Flur ", QDateTime(QDate(2025, 3, 4), QTime(9, 0))));
  ASSERT_TRUE(tab->add(0, "12,5", "", QDateTime::currentDateTime()));
  // This reference is read before the store is changed again; the later checks fetch the project
  // anew.
  const Project& p = *store().project(id);
  ASSERT_EQ(p.measurements.size(), 2u);
  EXPECT_EQ(p.measurements[0].quantity, Decimal(7));
  EXPECT_EQ(p.measurements[0].formula, "2 * 3,5");
  EXPECT_EQ(p.measurements[0].location, "EG Flur");
  EXPECT_EQ(p.measurements[0].date.date(), (Date{2025, 3, 4}));
  EXPECT_EQ(p.measurements[1].formula, "");
  EXPECT_EQ(store().auditFor(id).back().action, "Aufmaß 01.0010: 12,5 m2");
  // Refused input changes nothing.
  for (const std::string& bad : {std::string(""), std::string("2 * (3"), std::string(1001, '1')}) {
    // The three inputs are an empty one, an unclosed bracket and 1001 digits. None of them may
    // store a line, and each must end in an error notice.
    EXPECT_FALSE(tab->add(0, QString::fromStdString(bad), "", QDateTime::currentDateTime()));
    EXPECT_TRUE(notices->lastIsError());
  }
  // The notices come in the order of the inputs, so the one before last belongs to the unclosed
  // bracket and the last one to the overlong text.
  EXPECT_EQ(notices->list[notices->list.size() - 2].first,
            "Mengenansatz nicht lesbar, z. B. 2 * 3,5 + 4");
  EXPECT_EQ(notices->last(), "Ausdruck zu lang");
  EXPECT_EQ(store().project(id)->measurements.size(), 2u);
  // A quick line goes at once; a sheet's line stays.
  sheet(id, "AB-001", false);
  // The ids are copied out before anything is removed, because a removal shifts the indexes. The
  // sheet's line is at index 2, behind the two quick lines.
  const std::string quick = store().project(id)->measurements[0].id;
  const std::string onSheet = store().project(id)->measurements[2].id;
  tab->removeRecord(QString::fromStdString(onSheet));
  tab->removeRecord(QString::fromStdString(quick));
  // Three lines less the quick one leaves two; the sheet's line has survived the call to remove
  // it.
  EXPECT_EQ(store().project(id)->measurements.size(), 2u);
  EXPECT_EQ(store().auditFor(id).back().action, "Aufmaß 01.0010 gelöscht");
}

// d11() builds the file and d11Saved() reports once the save has ended, so the test calls them in
// that order for both files that can be written.
TEST_F(ProjectTabs, D11NamesTheFileAndCountsItsStatements) {
  const std::string id = project(defaultPositions(), "Haus Müller").id;
  change(id, [](Project& p) {
    p.measurements.push_back(measured("01.0010", 20));
    p.measurements.back().formula = "4 * 5";
  });
  auto page = this->page(id);
  auto tab = part<MeasurementTabModel>(page.get());
  const QVariantMap file = tab->d11();
  // The blank and the "ü" become one underscore each: the replacement works by letter, not by the
  // two UTF-8 bytes of the umlaut.
  EXPECT_EQ(file["fileName"], "Aufmass_Haus_M_ller.d11");
  EXPECT_FALSE(file["bytes"].toByteArray().isEmpty());
  // Cleared first, so that an empty list afterwards shows that a cancelled save says nothing.
  notices->list.clear();
  tab->d11Saved(false);
  EXPECT_TRUE(notices->list.empty());
  tab->d11Saved(true);
  EXPECT_EQ(notices->last(), "1 Rechenansatz als D11 (REB-VB 23.003) gespeichert");
  EXPECT_FALSE(notices->lastIsError());

  // A record the OZ mask cannot hold is left out: a warning, the file holds the other.
  change(id, [](Project& p) { p.measurements.push_back(measured("1.2.3.45", 1)); });
  EXPECT_FALSE(tab->d11()["bytes"].toByteArray().isEmpty());
  tab->d11Saved(true);
  // The project has two records now, yet the notice still counts 1: the number is that of the
  // records written.
  EXPECT_TRUE(notices->last().starts_with(
      "1 Rechenansatz als D11 (REB-VB 23.003) gespeichert. Hinweise: "))
      << notices->last();
  EXPECT_NE(notices->last().find("OZ 1.2.3.45 passt nicht zur Maske"), std::string::npos);
  EXPECT_FALSE(notices->lastIsError());
  // Not one record it can hold: no file to save, the reason in the error colour.
  change(id, [](Project& p) {
    std::erase_if(p.measurements, [](auto& m) { return m.oz == "01.0010"; });
  });
  notices->list.clear();
  // The map is empty, so no save can follow; the notice therefore comes from d11() itself and not
  // from d11Saved().
  EXPECT_TRUE(tab->d11().isEmpty());
  EXPECT_TRUE(notices->last().starts_with(
      "Keine D11-Datei erstellt, kein Aufmaß ließ sich schreiben. Hinweise: "))
      << notices->last();
  EXPECT_TRUE(notices->lastIsError());
}

// ---- the tab "Abrechnung" ----

TEST_F(ProjectTabs, StandSumsTheCountedInvoices) {
  // Follows one project through an invoice, an overpayment, a credit note and the cancelling of
  // the invoice, reading the same facts after the changes.
  const std::string id = project().id;
  auto page = this->page(id);
  auto tab = part<BillingTabModel>(page.get());
  EXPECT_EQ(factOf(tab->facts(), "abgerechnet brutto"), "0,00 €");
  SalesDoc& invoice = projectDoc(id, DocType::invoice, 100);
  // The id is copied because the invoice is fetched anew by it after the credit note has been
  // added.
  const std::string invoiceId = invoice.id;
  store().addPayment(invoice, Payment{.date = LocalDateTime::now(), .amount = 200});
  projectDoc(id, DocType::creditNote, 10);
  QVariantList facts = tab->facts();
  // 100 net is 119,00 gross, and the credit note takes off 11,90: 107,10.
  EXPECT_EQ(factOf(facts, "abgerechnet brutto"), "107,10 €");
  EXPECT_EQ(factOf(facts, "bezahlt"), "200,00 €");
  // 107,10 billed less 200,00 paid. An overpayment stays visible as a negative amount and is not
  // cut off at zero.
  EXPECT_EQ(factOf(facts, "offen"), "-92,90 €");
  EXPECT_EQ(facts.size(), 5);  // no audit note yet
  EXPECT_EQ(tab->docCount(), 2);
  store().cancelDoc(*store().doc(invoiceId));
  // The cancelled invoice drops out of the sum, and what remains is the credit note with its
  // negative sign.
  EXPECT_EQ(factOf(tab->facts(), "abgerechnet brutto"), "-11,90 €");
}

// Walks through the states that decide about the buttons: nothing measured, a draft sheet alone, a
// counting measurement, an open draft invoice and a finalised final invoice.
TEST_F(ProjectTabs, HintsAndTheInvoiceButtons) {
  const std::string id = project().id;
  auto page = this->page(id);
  auto tab = part<BillingTabModel>(page.get());
  EXPECT_FALSE(tab->invoicesEnabled());
  EXPECT_EQ(tab->hints(),
            QStringList{"Abrechnung nach Aufmaß: zuerst im Reiter „Aufmaß“ Mengen erfassen."});
  sheet(id, "AB-001", false);
  // Lines on a draft sheet do not count for billing, so the buttons stay locked, but the hint now
  // names the draft as the reason.
  EXPECT_FALSE(tab->invoicesEnabled());
  EXPECT_TRUE(tab->hints()[0].startsWith("Die Aufmaßblätter sind noch im Entwurf."));
  change(id, [](Project& p) { p.measurements.push_back(measured("01.0020", 5)); });
  EXPECT_TRUE(tab->invoicesEnabled());
  EXPECT_TRUE(tab->hints().isEmpty());
  // The invoice of the counting measurements, then a second draft is refused.
  const std::string draftId = tab->invoice(false).toStdString();
  ASSERT_FALSE(draftId.empty());
  // The argument false asked for a partial invoice.
  EXPECT_EQ(store().doc(draftId)->type, DocType::partialInvoice);
  EXPECT_EQ(tab->hints(),
            QStringList{"Hinweis: Entwürfe zählen erst nach dem Abschließen als Vorrechnung."});
  // A refusal returns an empty id, and the document count below shows that nothing was stored on
  // the way.
  EXPECT_EQ(tab->invoice(true), "");
  EXPECT_EQ(notices->last(),
            "Für das Projekt gibt es bereits einen Rechnungsentwurf. Erst den Entwurf abschließen "
            "oder löschen.");
  EXPECT_EQ(store().docs.size(), 1u);
  // A finalised final invoice locks both buttons.
  store().deleteDraft(*store().doc(draftId));
  bill(id, true);
  // A fresh counting measurement unlocked the buttons earlier in this test. They stay locked here,
  // so the reason is the final invoice and not a lack of quantities.
  change(id, [](Project& p) { p.measurements.push_back(measured("01.0020", 5)); });
  EXPECT_FALSE(tab->invoicesEnabled());
}

TEST_F(ProjectTabs, TheBillingTableShowsThePagesStateAndFollowsIt) {
  const std::string id = project().id;
  auto page = this->page(id);
  auto tab = part<BillingTabModel>(page.get());
  PositionBillingModel table;
  // The table takes its state from the tab. After the change to the project further down it is
  // right without a second share().
  tab->share(&table);
  EXPECT_EQ(table.segments()[2].toMap()["label"], "Alle (3)");
  EXPECT_TRUE(table.sums()["empty"].toBool());  // nothing measured yet
  change(id, [](Project& p) { p.measurements.push_back(measured("01.0010", 4)); });
  EXPECT_FALSE(table.sums()["empty"].toBool());
  // 4 m2 at 50 € each.
  EXPECT_EQ(table.sums()["measured"], "200,00 €");
  EXPECT_EQ(table.caption(), "noch kein Prüfvermerk · netto vor Nachlässen");
}

TEST_F(ProjectTabs, TheAuditNoteButtonCountsDeviations) {
  // A null pointer means that no audit note exists yet. That differs from a note without lines,
  // which says that everything was accepted.
  EXPECT_EQ(reviewLabel(nullptr), "Prüfvermerk erfassen");
  InvoiceReview r;
  EXPECT_EQ(reviewLabel(&r), "Geprüft: alles anerkannt");
  r.lines.push_back({.oz = "1"});
  // One and two lines are both checked, since the German noun changes its ending in the plural.
  EXPECT_EQ(reviewLabel(&r), "Geprüft: 1 Abweichung");
  r.lines.push_back({.oz = "2"});
  EXPECT_EQ(reviewLabel(&r), "Geprüft: 2 Abweichungen");
}

// Three reasons for having no bid: no stored file, a file that is not XML, and XML that cannot be
// parsed. In these cases x84() returns an empty map and gives a notice.
TEST_F(ProjectTabs, TheBidNeedsAnXmlTender) {
  const std::string id = project().id;
  auto page = this->page(id);
  auto tab = part<BillingTabModel>(page.get());
  EXPECT_TRUE(tab->x84().isEmpty());
  EXPECT_EQ(notices->last(), "Keine GAEB-Datei im Projekt (nur bei importierten LVs)");
  // The blanks and the line break in front must not hide that the content is not XML.
  store().saveProjectFile(id, "  \r\n00;GAEB 90 Kopfzeile");
  EXPECT_TRUE(tab->x84().isEmpty());
  EXPECT_TRUE(notices->last().starts_with("X84 lässt sich nur aus einem XML-LV (X83) erzeugen."));
  // This one starts like XML and breaks off, so the check is that an error shows up, without
  // fixing its wording.
  store().saveProjectFile(id, "<GAEB><kaputt");
  EXPECT_TRUE(tab->x84().isEmpty());
  EXPECT_TRUE(notices->lastIsError());
}

TEST_F(ProjectTabs, PricesTheTenderDoesNotCarryAreNamedAfterSaving) {
  // The import belongs to the projects list, which the test builds itself and therefore has to
  // connect to the store by hand.
  auto list = std::make_unique<ProjectsPageModel>();
  list->setStoreContext(context.get());
  // A tender with a single item and no price: the bid has to fill in the price from the project.
  const std::string id = list->importGaebBytes(R"(<?xml version="1.0" encoding="UTF-8"?>
<GAEB xmlns="http://www.gaeb.de/GAEB_DA_XML/DA83/3.3">
  <PrjInfo><NamePrj>P 17/Süd</NamePrj></PrjInfo>
  <Award><DP>83</DP><BoQ ID="B"><BoQInfo><BoQBkdn><Type>Item</Type><Length>4</Length></BoQBkdn></BoQInfo>
  <BoQBody><Itemlist><Item RNoPart="0010"><Qty>10</Qty><QU>m2</QU><Description><CompleteText>
  <OutlineText><OutlTxt><TextOutlTxt><p><span>Wand</span></p></TextOutlTxt></OutlTxt></OutlineText>
  </CompleteText></Description></Item></Itemlist></BoQBody></BoQ></Award></GAEB>)",
                                               "p17.x83")
                             .toStdString();
  ASSERT_FALSE(id.empty());
  change(id, [](Project& p) {
    p.positions[0].unitPrice = 12;
    // An addendum is a position of the project that the tender does not know, so the bid has no
    // item to put its price on.
    p.positions.push_back({.oz = "NA01.0010", .unitPrice = 3, .isAddendum = true});
  });
  auto page = this->page(id);
  auto tab = part<BillingTabModel>(page.get());
  const QVariantMap file = tab->x84();
  // The name from the tender, "P 17/Süd", has its blank, its slash and its "ü" replaced by one
  // underscore each.
  EXPECT_EQ(file["fileName"], "P_17_S_d.X84");
  EXPECT_TRUE(file["bytes"].toByteArray().contains("<DP>84</DP>"));
  // Both positions have a price, so there is nothing to name before saving.
  EXPECT_EQ(file["unpriced"], "");
  tab->x84Saved(true);
  EXPECT_EQ(notices->last(), "Nicht in der X84 (keine Position der Ausschreibung): NA01.0010");
  EXPECT_TRUE(notices->lastIsError());
  // Without its price the position is named before saving, counted among
  // the project's positions as the bill's header counts them.
  change(id, [](Project& p) { p.positions[0].unitPrice = 0; });
  // The addendum still has its price but counts in the total, hence 1 of 2.
  EXPECT_EQ(tab->x84()["unpriced"], "1 von 2 Positionen ohne Preis");
}

TEST_F(ProjectTabs, AnOfferFromTheBill) {
  const std::string id = project().id;
  auto page = this->page(id);
  auto tab = part<BillingTabModel>(page.get());
  // The call returns the id of the new document, through which the test finds both the document
  // and its audit entry.
  const std::string offerId = tab->offer().toStdString();
  ASSERT_NE(store().doc(offerId), nullptr);
  EXPECT_EQ(store().doc(offerId)->type, DocType::offer);
  EXPECT_EQ(store().auditFor(offerId).back().action, "Angebot aus LV Halle Süd");
}

// ---- the VOB/B card ----

TEST_F(ProjectTabs, AStoredValueOutsideTheChoicesIsOfferedFirst) {
  // 45 is not among the choices and goes to the front; the value 2 below is one of them, and their
  // order stays untouched.
  EXPECT_EQ(vobChoices({30, 60}, 45), (std::vector<std::int64_t>{45, 30, 60}));
  EXPECT_EQ(vobChoices({4, 2, 5, 1, 3}, 2), (std::vector<std::int64_t>{4, 2, 5, 1, 3}));
  const std::string id = project().id;
  // Written straight into the project, because the card itself would not offer 45.
  change(id, [](Project& p) { p.vob.finalPaymentDays = 45; });
  auto page = this->page(id);
  auto vob = part<VobDeadlinesModel>(page.get());
  const QVariantMap days = vob->selects()[0].toMap();
  EXPECT_EQ(days["choices"].toStringList(), (QStringList{"45", "30", "60"}));
  EXPECT_EQ(days["index"], 0);
  EXPECT_EQ(vob->selects()[1].toMap()["choices"].toStringList(),
            (QStringList{"4", "2", "5", "1", "3"}));
  // The second argument is an index into the choices shown, not a number of days: index 2 of 45,
  // 30, 60 is 60.
  vob->choose("finalPaymentDays", 2);
  EXPECT_EQ(store().project(id)->vob.finalPaymentDays, 60);
  EXPECT_EQ(store().auditFor(id).back().action, "VOB/B-Daten geändert");
}

// The deadlines hang on two things, the switch and the dates. Without a date there are none, even
// with the switch on.
TEST_F(ProjectTabs, VobTermsSwitchAndDates) {
  const std::string id = project().id;
  auto page = this->page(id);
  auto vob = part<VobDeadlinesModel>(page.get());
  EXPECT_TRUE(vob->deadlines().isEmpty());
  vob->setDate("acceptance", QDate(2025, 5, 2));
  EXPECT_EQ(store().project(id)->vob.acceptance, (Date{2025, 5, 2}));
  EXPECT_FALSE(vob->deadlines().isEmpty());
  // Switching off hides the deadlines but must not touch the dates: the acceptance is still there
  // once the switch is on again.
  vob->setEnabled(false);
  EXPECT_FALSE(vob->enabled());
  EXPECT_TRUE(vob->deadlines().isEmpty());
  vob->setEnabled(true);
  EXPECT_EQ(store().project(id)->vob.acceptance, (Date{2025, 5, 2}));
  vob->clearDate("acceptance");
  // A cleared date is an empty optional.
  EXPECT_FALSE(store().project(id)->vob.acceptance);
  const std::vector<std::pair<DeadlineState, std::string>> chips = {
      {DeadlineState::done, "erledigt"},
      {DeadlineState::open, "offen"},
      {DeadlineState::dueSoon, "bald"},
      {DeadlineState::overdue, "abgelaufen"},
      {DeadlineState::info, "Hinweis"}};
  for (const auto& [state, text] : chips) EXPECT_EQ(deadlineChipText(state), text);
}

}  // namespace
}  // namespace korvane::ui
