/*
 * Follows measurement sheets from draft through release and billing to reopening, and checks the
 * reports drawn from them. A sheet is tied to its records by the sheet id they carry and to an
 * invoice by its docId, and its state is worked out from the list of invoices passed in. The first
 * fixture changes a project step by step and compares it with an earlier copy to show that a
 * refused operation leaves no trace. The second recomputes a report from project and invoices on
 * each call, so a test can alter either and ask again.
 */
#include "core/src/measure/measurement_sheet.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/tests/support/measure_project.h"

namespace korvane {
namespace {

using testing::lvProject;
using testing::measured;
using testing::on;
using testing::progressInvoice;
using testing::sheet;
namespace ms = MeasurementSheets;

// Gives the text of the StateError, or a fixed text that matches no expected message when the call
// goes through. Any other exception leaves the helper and fails the test.
std::string refusal(const std::function<void()>& run) {
  try {
    run();
  } catch (const StateError& e) {
    return e.what();
  }
  return "no refusal";
}

// Starts with one draft, AB-001 at index 0, and two released sheets behind it. Tests address
// sheets by index.
class MeasurementSheetTest : public ::testing::Test {
 protected:
  MeasurementSheetTest() {
    project_.sheets = {sheet("AB-001", SheetStatus::draft), sheet("AB-002"), sheet("AB-003")};
  }
  // The reference points into the vector, so one that is kept does not survive a push_back to the
  // sheets.
  MeasurementSheet& s(int i) { return project_.sheets[i]; }
  // Records carry the id of their sheet, not its index. Without a formula the quantity stands on
  // its own.
  void addLine(int sheetIndex, const char* oz, Decimal quantity, std::string formula = "") {
    MeasurementRecord m = measured(oz, quantity, s(sheetIndex).id);
    m.formula = std::move(formula);
    project_.measurements.push_back(m);
  }

  Books books_;
  Project project_ = lvProject();
  const LocalDateTime now_ = on("2025-06-02T09:30:00");
};

TEST_F(MeasurementSheetTest, ReleaseProblemsNameEveryObstacle) {
  // A sheet without lines cannot be released, even though no line is wrong.
  EXPECT_EQ(ms::releaseProblems(project_, s(0)),
            (std::vector<std::string>{"Das Blatt hat keine Aufmaßzeilen."}));
  addLine(0, "01.0010", 7, "2 x 3,5");
  addLine(0, "09.0090", 1);
  addLine(0, "09.0090", 2);
  addLine(0, "01.0020", "1234.5"_d, "2 +");
  addLine(0, "01.0020", 3, "   ");  // blank: not evaluated
  addLine(0, "01.0020", "2.50"_d, "2,5");
  // The unknown OZ has two records but is named once. A formula that cannot be read is reported
  // like one with a different result, and "2,5" matches 2.50 because values are compared, not
  // their text.
  EXPECT_EQ(ms::releaseProblems(project_, s(0)),
            (std::vector<std::string>{"OZ 09.0090 steht nicht im Leistungsverzeichnis.",
                                      "OZ 01.0020: Mengenansatz „2 +“ ergibt nicht 1.234,500."}));
}

TEST_F(MeasurementSheetTest, ReleaseChecksEverythingBeforeItChangesTheSheet) {
  addLine(0, "01.0010", 7, "2 x 4");
  // The copy covers the whole project, so a status, history entry or record changed before the
  // refusal would show up.
  const Project before = project_;
  // The formula gives 8, the record says 7.
  EXPECT_EQ(refusal([&] { ms::releaseSheet(project_, s(0), "kim@example.de", now_); }),
            "OZ 01.0010: Mengenansatz „2 x 4“ ergibt nicht 7,000.");
  EXPECT_EQ(project_, before);
  project_.measurements[0].formula = "2 x 3,5";
  // A line without a formula does not stand in the way of the release.
  addLine(0, "01.0020", 1);
  ms::releaseSheet(project_, s(0), "kim@example.de", now_);
  EXPECT_EQ(s(0).status, SheetStatus::released);
  EXPECT_EQ(s(0).releasedAt, now_);
  EXPECT_EQ(s(0).releasedBy, "kim@example.de");
  ASSERT_EQ(s(0).history.size(), 1u);
  // The detail counts the lines of the sheet at the time of release.
  EXPECT_EQ(
      s(0).history[0],
      (SheetEvent{
          .at = now_, .user = "kim@example.de", .action = "freigegeben", .detail = "2 Zeilen"}));
  // Released already: that comes first, problems or not.
  project_.measurements[0].formula = "kaputt";
  EXPECT_EQ(refusal([&] { ms::releaseSheet(project_, s(0), "", now_); }),
            "Das Aufmaßblatt AB-001 ist bereits freigegeben.");
}

TEST_F(MeasurementSheetTest, StateFollowsTheLiveInvoice) {
  // An empty number makes the invoice a draft, which the states below depend on: a sheet linked to
  // a draft is invoiced, one linked to a numbered invoice is billed.
  SalesDoc draft = progressInvoice(project_, DocType::partialInvoice, "", "2025-04-01", {});
  SalesDoc final = progressInvoice(project_, DocType::partialInvoice, "AR-7", "2025-04-01", {});
  SalesDoc cancelled = final;
  // The copy needs an id of its own, or the sheet's docId would match two invoices.
  cancelled.id = newId();
  cancelled.cancelledById = "storno";
  std::vector<SalesDoc> docs{draft, final, cancelled};
  EXPECT_EQ(ms::sheetState(s(0), docs), SheetState::draft);
  EXPECT_EQ(ms::sheetState(s(1), docs), SheetState::released);
  s(1).docId = draft.id;
  EXPECT_EQ(ms::sheetState(s(1), docs), SheetState::invoiced);
  EXPECT_EQ(refusal([&] { ms::reopenSheet(s(1), docs, "", "", now_); }),
            "Das Aufmaßblatt AB-002 steht in einem Rechnungsentwurf. Erst den Entwurf löschen.");
  s(1).docId = final.id;
  EXPECT_EQ(ms::sheetState(s(1), docs), SheetState::billed);
  EXPECT_EQ(refusal([&] { ms::reopenSheet(s(1), docs, "", "", now_); }),
            "Das Aufmaßblatt AB-002 ist mit AR-7 abgerechnet. Erst die Rechnung stornieren, dann "
            "lässt sich das Blatt zurücksetzen.");
  // Without a number to quote, the message falls back to a general wording.
  docs[1].number.reset();
  EXPECT_EQ(refusal([&] { ms::reopenSheet(s(1), docs, "", "", now_); }),
            "Das Aufmaßblatt AB-002 ist mit einer Rechnung abgerechnet. Erst die Rechnung "
            "stornieren, dann lässt sich das Blatt zurücksetzen.");
  // None of the three refusals may leave an event behind.
  EXPECT_TRUE(s(1).history.empty());

  // A cancelled invoice no longer holds the sheet, though docId still names it.
  s(1).docId = cancelled.id;
  EXPECT_EQ(ms::sheetState(s(1), docs), SheetState::released);
  EXPECT_EQ(debugText(ms::sheetState(s(1), docs)), "SheetState.released");
  // AB-002 is free again because its invoice is cancelled, and AB-003 was never billed. The draft
  // AB-001 does not count.
  EXPECT_EQ(ms::billableSheets(project_, docs).size(), 2u);
  // Reopening undoes the release: the status goes back, the release time and the link to the
  // cancelled invoice are cleared, and the reason given becomes the detail of the event.
  ms::reopenSheet(s(1), docs, "Maße falsch", "kim", now_);
  EXPECT_EQ(s(1).status, SheetStatus::draft);
  EXPECT_FALSE(s(1).docId);
  EXPECT_FALSE(s(1).releasedAt);
  EXPECT_EQ(s(1).history.back().action, "Freigabe zurückgenommen");
  EXPECT_EQ(s(1).history.back().detail, "Maße falsch");
  ms::reopenSheet(s(1), docs, "noch einmal", "kim", now_);  // a draft stays, without an event
  EXPECT_EQ(s(1).history.size(), 1u);
}

TEST_F(MeasurementSheetTest, BillingTakesTheChosenSheetsAndLeavesTheOthersOut) {
  // The earlier invoice covers the 5 units that AB-003 holds below, so its quantity and the billed
  // sheet agree.
  SalesDoc earlier = progressInvoice(project_, DocType::partialInvoice, "AR-1", "2025-04-01",
                                     {{"01.0010", 5, 10}});
  s(2).docId = earlier.id;  // billed before: stays in the cumulative quantities
  addLine(1, "01.0010", 10);
  addLine(2, "01.0010", 5);
  addLine(0, "01.0010", 1000);  // a draft: never billed
  project_.sheets.push_back(sheet("AB-004"));
  addLine(3, "01.0010", 100);  // released, not chosen
  project_.measurements.push_back(measured("01.0010", 2));
  std::vector<SalesDoc> docs{earlier};

  // The three refusals that follow must leave the project as it is here.
  const Project before = project_;
  EXPECT_EQ(refusal([&] { ms::billSheets(books_, project_, nullptr, docs, {}, false, "", now_); }),
            "Kein Aufmaßblatt gewählt.");
  // The released AB-002 comes first in the list, yet the draft behind it stops the whole call.
  // Linking sheets one by one while checking them would leave AB-002 attached.
  EXPECT_EQ(refusal([&] {
              ms::billSheets(books_, project_, nullptr, docs, {s(1).id, s(0).id}, false, "", now_);
            }),
            "Aufmaßblatt AB-001 ist noch nicht freigegeben.");
  EXPECT_EQ(
      refusal([&] { ms::billSheets(books_, project_, nullptr, docs, {s(2).id}, false, "", now_); }),
      "Aufmaßblatt AB-003 ist bereits in einer Rechnung.");
  EXPECT_EQ(project_, before);

  // An id that belongs to no sheet is passed over as long as another one is valid. The flag set to
  // true makes this a final invoice instead of a partial one.
  SalesDoc inv = ms::billSheets(books_, project_, nullptr, docs, {s(1).id, "unknown"}, true,
                                "kim@example.de", now_);
  EXPECT_EQ(inv.type, DocType::finalInvoice);
  EXPECT_EQ(inv.internalNote, "Aufmaßblätter: AB-002");
  ASSERT_EQ(inv.lines.size(), 1u);
  // Quantities are cumulative: 10 from the chosen sheet, 5 from the sheet billed earlier and 2
  // from the record without a sheet make 17. The draft's 1000 and the 100 of the released sheet
  // that was not chosen stay out.
  EXPECT_EQ(inv.lines[0].quantity, 17);
  // The earlier invoice is listed by number because its quantities are contained in the cumulative
  // ones.
  EXPECT_EQ(inv.precedingNumbers, (std::vector<std::string>{"AR-1"}));
  EXPECT_EQ(s(1).docId, inv.id);
  EXPECT_EQ(s(1).history.back(), (SheetEvent{.at = now_,
                                             .user = "kim@example.de",
                                             .action = "in Rechnung gestellt",
                                             .detail = "Schlussrechnung (Entwurf)"}));
  EXPECT_FALSE(s(3).docId);

  // While that draft exists, no second one may bill the same quantities.
  docs.push_back(inv);
  // A second copy is needed, since billing has linked AB-002 in the meantime.
  const Project linked = project_;
  // AB-004 is released and unbilled, so the open draft is the only reason to refuse.
  EXPECT_EQ(
      refusal([&] { ms::billSheets(books_, project_, nullptr, docs, {s(3).id}, false, "", now_); }),
      "Für das Projekt gibt es bereits einen Rechnungsentwurf. Erst den Entwurf abschließen "
      "oder löschen.");
  EXPECT_EQ(project_, linked);

  // Detaching goes by invoice id and hands back pointers to the affected sheets inside the
  // project, not copies. The sheet returns to released and not to draft, so it can be billed again
  // without a new release.
  auto detached = ms::detachSheets(project_, inv.id, "Rechnungsentwurf gelöscht", "kim", now_);
  ASSERT_EQ(detached.size(), 1u);
  EXPECT_EQ(detached[0], &s(1));
  EXPECT_FALSE(s(1).docId);
  EXPECT_EQ(s(1).status, SheetStatus::released);
  EXPECT_EQ(s(1).history.back().action, "wieder freigegeben");
  EXPECT_EQ(s(1).history.back().detail, "Rechnungsentwurf gelöscht");
  EXPECT_TRUE(ms::detachSheets(project_, "none", "x", "", now_).empty());
}

TEST_F(MeasurementSheetTest, ProgressInvoicesNumberAndGroupTheSheets) {
  // Even an empty project has the group for sheets without an invoice, so callers find at least
  // one entry.
  EXPECT_EQ(ms::sheetGroups(Project{}, {}).size(), 1u);
  EXPECT_EQ(ms::sheetGroups(Project{}, {})[0].title, "");

  // Both invoices bear the same date, so the number decides. Compared as plain text, AR-24-10000
  // would come before AR-24-9999; the digits have to be compared as a number.
  SalesDoc a = progressInvoice(project_, DocType::partialInvoice, "AR-24-9999", "2025-04-01", {});
  SalesDoc b = progressInvoice(project_, DocType::partialInvoice, "AR-24-10000", "2025-04-01", {});
  // This draft has the earliest date of all and must still come last.
  SalesDoc draft = progressInvoice(project_, DocType::finalInvoice, "", "2025-01-01", {});
  SalesDoc plain = progressInvoice(project_, DocType::invoice, "RE-5", "2025-04-01", {});
  SalesDoc gone = progressInvoice(project_, DocType::partialInvoice, "AR-3", "2025-03-01", {});
  // Here the status alone marks the cancellation, while the state test above uses cancelledById.
  gone.status = DocStatus::cancelled;
  // The order is mixed on purpose, so the sorting cannot succeed by accident.
  std::vector<SalesDoc> docs{draft, b, plain, a, gone};
  auto progress = ms::progressInvoices(project_, docs);
  // The plain invoice and the cancelled one drop out, which leaves three.
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress[0]->number, "AR-24-9999");
  EXPECT_EQ(progress[1]->number, "AR-24-10000");
  EXPECT_EQ(progress[2]->id, draft.id);  // drafts follow the finalised ones
  EXPECT_EQ(ms::invoiceTitle(project_, b, docs), "2. Abschlagsrechnung");
  // A final invoice is titled without an ordinal, although it is third in the sequence.
  EXPECT_EQ(ms::invoiceTitle(project_, draft, docs), "Schlussrechnung");
  SalesDoc next = progressInvoice(project_, DocType::partialInvoice, "", "2025-05-01", {});
  // An invoice that is not in the list yet is counted behind the existing ones: 3 + 1 = 4.
  EXPECT_EQ(ms::invoiceOrdinal(project_, next, docs), 4);

  project_.sheets = {sheet("AB-009"), sheet("AB-010"),
                     sheet("AB-002"), sheet("AB-001", SheetStatus::draft),
                     sheet("AB-004"), sheet("AB-005")};
  // Indices 0 and 1 go to the first partial invoice, 2 to the plain invoice, 4 to the second
  // partial invoice and 5 to the cancelled one. Index 3 stays unlinked.
  project_.sheets[0].docId = a.id;
  project_.sheets[1].docId = a.id;
  project_.sheets[2].docId = plain.id;
  project_.sheets[4].docId = b.id;
  project_.sheets[5].docId = gone.id;
  auto groups = ms::sheetGroups(project_, docs);
  // One group for unbilled sheets and one for each live invoice that has sheets. The draft final
  // invoice has none and gets no group.
  ASSERT_EQ(groups.size(), 4u);
  auto numbers = [](const SheetGroup& g) {
    std::vector<std::string> out;
    for (const MeasurementSheet* s : g.sheets) out.push_back(s->number);
    return out;
  };
  EXPECT_EQ(groups[0].invoice, nullptr);
  // AB-005 is back among the unbilled sheets because its invoice is cancelled. Within a group the
  // higher sheet number comes first.
  EXPECT_EQ(numbers(groups[0]), (std::vector<std::string>{"AB-005", "AB-001"}));
  // The partial invoices run from newest to oldest, with the plain invoice behind them.
  EXPECT_EQ(groups[1].title, "2. Abschlagsrechnung");
  EXPECT_EQ(groups[2].title, "1. Abschlagsrechnung");
  EXPECT_EQ(numbers(groups[2]), (std::vector<std::string>{"AB-010", "AB-009"}));
  EXPECT_EQ(groups[3].title, "Rechnung");
}

// Reports on the sheet at index 0, a draft. AB-002 is a draft too and AB-003 is released, so
// records can be placed on sheets that count and on one that does not.
class SheetReportTest : public ::testing::Test {
 protected:
  // Built afresh on each call, so changes to the project or the invoices take effect without any
  // reset.
  SheetReport report() { return ms::sheetReport(books_, project_, project_.sheets[0], docs_); }
  void onSheet(const char* oz, Decimal q) {
    project_.measurements.push_back(measured(oz, q, project_.sheets[0].id));
  }
  std::vector<std::string> warningTexts() {
    std::vector<std::string> out;
    for (const SheetWarning& w : report().warnings()) out.push_back(w.text);
    return out;
  }

  Books books_;
  // The lambda runs once during construction, which gives each test a complete project before its
  // body starts.
  Project project_ = [] {
    Project p = lvProject();
    p.sheets = {sheet("AB-001", SheetStatus::draft), sheet("AB-002", SheetStatus::draft),
                sheet("AB-003")};
    return p;
  }();
  std::vector<SalesDoc> docs_;
};

TEST_F(SheetReportTest, QuantitiesOfThisSheetAndOfEveryOtherCountingRecord) {
  onSheet("01.0020", 2);
  onSheet("01.0010", "10.5"_d);
  onSheet("01.0010", "0.5"_d);
  onSheet("99.0010", 1);
  project_.measurements.push_back(measured("01.0010", 20, project_.sheets[1].id));  // draft: no
  // The date lies far ahead, yet the record counts as previous: what matters is that it is not on
  // this sheet, not when it was measured.
  project_.measurements.push_back(
      measured("01.0010", 30, project_.sheets[2].id, "2030-01-01T00:00:00"));
  project_.measurements.push_back(measured("01.0010", 4));
  // A record whose sheet id matches no sheet counts like one without a sheet.
  project_.measurements.push_back(measured("01.0010", 5, "gone"));
  project_.measurements.push_back(measured("01.0020", 3));
  SheetReport r = report();
  ASSERT_EQ(r.positions.size(), 3u);
  EXPECT_EQ(r.positions[0].oz, "01.0010");  // LV order, then the OZ the LV lacks
  EXPECT_EQ(r.positions[0].sheetQuantity, 11);
  // 30 from the released sheet, 4 without a sheet and 5 with the unmatched id make 39; the 20 on
  // the other draft are missing.
  EXPECT_EQ(r.positions[0].previousQuantity, 39);
  EXPECT_EQ(r.positions[0].records.size(), 2u);
  // The share covers both quantities: 11 + 39 = 50 of the 100 in the LV.
  EXPECT_EQ(r.positions[0].percentOfLv(), 50);
  EXPECT_EQ(r.positions[1].oz, "01.0020");
  EXPECT_EQ(r.positions[2].oz, "99.0010");
  EXPECT_EQ(r.positions[2].position, nullptr);
  // 11 units at 10 and 2 units at 50. The OZ missing from the LV has no price and adds nothing.
  EXPECT_EQ(r.netAmount(), 110 + 100);
  EXPECT_EQ(r.lineCount(), 4);
  EXPECT_EQ(r.state, SheetState::draft);
  EXPECT_EQ(warningTexts(),
            (std::vector<std::string>{"OZ 99.0010 steht nicht im Leistungsverzeichnis."}));
  EXPECT_TRUE(r.hasWarnings());

  SheetPositionState other =
      ms::sheetPosition(books_, project_, project_.sheets[0], "01.0020", docs_);
  EXPECT_EQ(other.sheetQuantity, 2);
  // A position not measured on the sheet still yields its LV entry, with a quantity of 0 and no
  // records.
  SheetPositionState unmeasured =
      ms::sheetPosition(books_, project_, project_.sheets[1], "01.0020", docs_);
  EXPECT_TRUE(unmeasured.records.empty());
  EXPECT_EQ(unmeasured.position, &project_.positions[1]);
  EXPECT_EQ(unmeasured.sheetQuantity, 0);
  // Only the record without a sheet counts; the 2 units on AB-001 do not.
  EXPECT_EQ(unmeasured.previousQuantity, 3);  // AB-001 is a draft
}

TEST_F(SheetReportTest, WarningsByTheRulesInOrder) {
  struct Case {
    const char* what;
    std::function<void(Project&)> setUp;
    Decimal onSheet;
    std::vector<std::string> warnings;
  };
  // The LV quantity is 100, so quantities read as percentages. The 110 % limit applies to the
  // share rounded to one decimal: 110.04 becomes 110,0 and gets no hint, 110.05 becomes 110,1 and
  // does. Lump sum and provisional positions replace the overrun text with their own, and an LV
  // quantity of 0 leaves nothing to exceed.
  for (const Case& c : std::vector<Case>{
           {"at the LV quantity", {}, 100, {}},
           {"110.04 %",
            {},
            "110.04"_d,
            {"LV-Menge um 10,040 m² überschritten (110,0 % der LV-Menge)."}},
           {"110.05 %",
            {},
            "110.05"_d,
            {"LV-Menge um 10,050 m² überschritten (110,1 % der LV-Menge). Über 110 %: "
             "Preisanpassung nach § 2 Abs. 3 VOB/B prüfen."}},
           {"lump sum",
            [](Project& p) { p.positions[0].lumpSum = true; },
            101,
            {"Pauschalposition: aufgemessen 101,000 m², vereinbart 100,000 m²."}},
           {"LV quantity 0", [](Project& p) { p.positions[0].quantity = 0; }, 5, {}},
           {"provisional",
            [](Project& p) { p.positions[0].isProvisional = true; },
            500,
            {"Bedarfsposition: Anordnung des Auftraggebers zur Ausführung beilegen."}},
           {"provisional, nothing on the sheet",
            [](Project& p) { p.positions[0].isProvisional = true; },
            0,
            {}},
           {"no unit price, no unit",
            [](Project& p) {
              p.positions[0].unitPrice = 0;
              // An empty unit leaves two blanks in a row in the expected text.
              p.positions[0].unit = "";
              // With an LV quantity of 1, the 2 units on the sheet are 200 %, so the overrun is
              // reported first and the missing price after it.
              p.positions[0].quantity = 1;
            },
            2,
            {"LV-Menge um 1,000  überschritten (200,0 % der LV-Menge). Über 110 %: "
             "Preisanpassung nach § 2 Abs. 3 VOB/B prüfen.",
             "Position ohne Einheitspreis."}},
       }) {
    // Each case starts from a new project, because the setups change the first position and
    // records would add up.
    project_ = lvProject();
    project_.sheets = {sheet("AB-001", SheetStatus::draft)};
    // Cases without a setup hold an empty function, and calling that would throw.
    if (c.setUp) c.setUp(project_);
    onSheet("01.0010", c.onSheet);
    EXPECT_EQ(warningTexts(), c.warnings) << c.what;
  }
  // Only info: no warning that counts.
  project_ = lvProject();
  project_.sheets = {sheet("AB-001", SheetStatus::draft)};
  project_.positions[0].isProvisional = true;
  onSheet("01.0010", 5);
  // The note on provisional positions is present but does not count as a warning.
  EXPECT_FALSE(report().hasWarnings());
  EXPECT_EQ(report().netAmount(), 50);
  project_.positions[0].quantity = 0;
  // Without an LV quantity there is no share to give, so the result is empty and nothing is
  // divided by zero. The amount does not depend on it.
  EXPECT_EQ(report().positions[0].percentOfLv(), std::nullopt);
  EXPECT_EQ(report().netAmount(), 50);
}

TEST_F(SheetReportTest, CorrectionsBelowTheBilledQuantityWarn) {
  SalesDoc inv = progressInvoice(project_, DocType::partialInvoice, "AR-1", "2025-04-01",
                                 {{"01.0010", 50, 10}});
  docs_ = {inv};
  project_.measurements.push_back(measured("01.0010", 50));
  // A negative quantity corrects earlier records: 50 - 8 = 42, which is less than the 50 already
  // billed.
  onSheet("01.0010", -8);
  SheetReport r = report();
  EXPECT_EQ(r.positions[0].billedQuantity, 50);
  // The amount covers this sheet alone, -8 at 10, and may be negative.
  EXPECT_EQ(r.netAmount(), -80);
  EXPECT_EQ(warningTexts(),
            (std::vector<std::string>{
                "Aufmaß (42,000 m²) liegt unter der bereits berechneten Menge (50,000 m²)."}));
}

// The sheet list builds a report for each sheet from one index; each equals
// the report computed on its own.
TEST_F(SheetReportTest, ReportsOfAListEqualTheirOwnReports) {
  project_.sheets.clear();
  // Every third sheet, starting with the first, is a draft, so records that count and records that
  // do not are mixed.
  for (int i = 0; i < 12; ++i)
    project_.sheets.push_back(
        sheet("AB-0" + std::to_string(10 + i), i % 3 ? SheetStatus::released : SheetStatus::draft));
  const char* ozs[] = {"01.0010", "01.0020", "02.0010", "77.0010"};
  // Quantities run from -2 to 4, and every fifth record has no sheet. As 12 is a multiple of 4,
  // each sheet only gets records of one OZ, while each OZ is spread over three sheets.
  for (int i = 0; i < 200; ++i)
    project_.measurements.push_back(
        measured(ozs[i % 4], Decimal(i % 7) - 2,
                 i % 5 ? std::optional(project_.sheets[i % 12].id) : std::nullopt));
  project_.measurements.push_back(measured("01.0010", 3, "gone"));
  SalesDoc inv = progressInvoice(project_, DocType::partialInvoice, "AR-1", "2025-04-01",
                                 {{"01.0020", 4, 50}});
  // This sheet is released and holds records of the invoiced OZ, so state, invoice and billed
  // quantity are compared with a real link in place.
  project_.sheets[1].docId = inv.id;
  docs_ = {inv};
  SheetReports list(books_, project_, docs_);
  for (const MeasurementSheet& s : project_.sheets) {
    SheetReport a = list.report(s), b = ms::sheetReport(books_, project_, s, docs_);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.invoice, b.invoice);
    // Stops here if the counts differ, because the loop indexes both lists with the same k.
    ASSERT_EQ(a.positions.size(), b.positions.size());
    for (std::size_t k = 0; k < a.positions.size(); ++k) {
      EXPECT_EQ(a.positions[k].oz, b.positions[k].oz);
      EXPECT_EQ(a.positions[k].position, b.positions[k].position);
      EXPECT_EQ(a.positions[k].records, b.positions[k].records);
      EXPECT_EQ(a.positions[k].sheetQuantity, b.positions[k].sheetQuantity);
      EXPECT_EQ(a.positions[k].previousQuantity, b.positions[k].previousQuantity) << s.number;
      EXPECT_EQ(a.positions[k].billedQuantity, b.positions[k].billedQuantity);
    }
    EXPECT_EQ(a.warnings(), b.warnings());
  }
}

}  // namespace
}  // namespace korvane
