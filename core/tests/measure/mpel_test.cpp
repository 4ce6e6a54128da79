/*
 * Checks how a list of positions (LV) is joined with billed, checked and earlier quantities, and
 * how a list for a project is built from invoices or measurements. The comparison cases pass
 * positions and quantity sources, held in memory or read from D11 sample lines, to Mpel::build and
 * then compare rows, findings in their order, and the text, CSV, JSON and XLSX outputs. The same
 * OZ is often spelled differently in the LV and in a source, because matching by a normalised key
 * is what joins the two. The list cases share one project and expect amounts that are rounded per
 * row before they are summed.
 */
#include "core/src/measure/mpel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/src/measure/d11.h"
#include "core/tests/support/d11_lines.h"
#include "core/tests/support/d11_samples.h"
#include "core/tests/support/measure_project.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

using testing::D11Row;

// Values are parsed from text so that 0.335 is exact. As a double it would lie slightly beside the
// half cent, and the rounding cases further down could tip the other way.
Decimal dec(const char* s) { return Decimal::parse(s); }

ProjectPosition pos(const char* oz, const char* quantity, const char* price, const char* unit = "m",
                    const char* text = "Leistung") {
  return {.oz = oz,
          .shortText = text,
          .unit = unit,
          .quantity = dec(quantity),
          .unitPrice = dec(price)};
}

MpelSource own(const char* label, OzQuantities q) {
  return {.label = label, .quantities = std::move(q)};
}

// Flattens the findings to text, so that a single vector comparison pins their wording, their
// numbers and their order at once.
std::vector<std::string> texts(const MpelReport& r) {
  std::vector<std::string> out;
  for (const MpelIssue& i : r.issues) out.push_back(i.debugText());
  return out;
}

// Leaves the four outputs in <build>/testout/measure/ and reads them with Python.
void expectOutputsRead(const MpelReport& r, const std::string& name) {
  const auto stem = testing::testOutDir("measure") / ("mpel-" + name);
  // The byte order mark is added here because toCsv returns none, as the full comparison in
  // NoPositions shows. Spreadsheet programs use it to recognise UTF-8.
  testing::writeOut(stem.string() + ".csv", "\xEF\xBB\xBF" + r.toCsv());
  testing::writeOut(stem.string() + ".json", r.toJsonText());
  testing::writeOut(stem.string() + ".xlsx", r.toXlsx());
  testing::writeOut(stem.string() + "_Pruefbericht.txt", r.reportText());
  // The script receives just the common stem, so the four suffixes above have to agree with the
  // names it opens.
  auto py = testing::runTool(testing::debianPython() + " " + KORVANE_SOURCE_DIR +
                             "/core/tests/measure/mpel_outputs_check.py " +
                             testing::shellQuote(stem.string()));
  EXPECT_EQ(py.exitCode, 0) << py.output;
}

TEST(MpelOzMatcher, Keys) {
  struct Case {
    const char* oz;
    const char* key;
    const char* digits;
  };
  // A purely numeric part loses its leading zeros, but "0030a" keeps them and is put in upper
  // case, and a part of zeros stays "0". Empty parts vanish, so "01..02." gives "1.2".
  for (const Case& c : {Case{"01.02.0030", "1.2.30", "1020030"}, Case{"1.2.30", "1.2.30", "1230"},
                        Case{"01 02 0030", "1.2.30", "1020030"}, Case{" 1.2.30 ", "1.2.30", "1230"},
                        Case{"01.02.0030a", "1.2.0030A", "1020030A"}, Case{"0.0", "0.0", ""},
                        Case{"01..02.", "1.2", "102"}, Case{"-05.00", "-5.0", "500"}}) {
    EXPECT_EQ(OzMatcher::keyOf(c.oz), c.key) << c.oz;
    // The digit form joins the parts first and strips zeros only at the front of the whole:
    // "01.02.0030" becomes 1020030, while "1.2.30" becomes 1230. Two OZs with equal keys can
    // therefore differ here.
    EXPECT_EQ(OzMatcher::_digits(c.oz), c.digits) << c.oz;
  }
  EXPECT_EQ(OzMatcher::keyOfD11("01020030", "1122PPPPI"), "1.2.30");
  EXPECT_EQ(OzMatcher::keyOfD11("010200301", "1122PPPPI"), "1.2.30.1");
  EXPECT_EQ(OzMatcher::keyOfD11("010200300", "1122PPPPI"), "1.2.30");
  EXPECT_EQ(OzMatcher::keyOfD11("0102003A", "1122PPPPI"), "1.2.003A");
  // The columns are cut into 01, 20 and 030. The mask is longer than the OZ, so its last run gets
  // three characters instead of four.
  EXPECT_EQ(OzMatcher::keyOfD11("01020030", "11 22PPPP"), "1.20.30");  // the blank column drops
  EXPECT_EQ(OzMatcher::keyOfD11("0102003012345", ""), "");  // blank mask: every run dropped
}

TEST(MpelCheck, NoPositions) {
  MpelReport r = Mpel::build({}, own("Abrechnungsmenge", {}), nullptr, true, nullptr, "");
  EXPECT_TRUE(r.rows.empty());
  EXPECT_TRUE(r.issues.empty());
  // An empty title leaves the bare heading; with a title, a dash and the name follow it, as the
  // next test shows.
  EXPECT_EQ(r.reportText(),
            "Prüfbericht MPEL\n"
            "Positionen: 0, davon Mengenmehrung: 0\n"
            "Abrechnungswert 0,00 €, Zuwachs 0,00 €, Mehrungswert 0,00 €\n"
            "\n"
            "Keine Auffälligkeiten.\n");
  EXPECT_EQ(r.toJson()["titel"], "");
  EXPECT_EQ(r.toCsv(),
            "OZ;Kurztext;Einheit;LV-Menge;Abrechnungsmenge;Vorabrechnung;Rechnungszuwachs;"
            "Geprüfte Menge;Fertigstellungsgrad %;Status;Restmenge;Mehrmenge;EP;LV-Wert;"
            "Abrechnungswert;Zuwachswert;Geprüfter Wert;Mehrungswert;Schätzmenge\n");
  expectOutputsRead(r, "leer");
}

TEST(MpelCheck, RowsStatusesAndFindings) {
  // The positions lead to different results: a quantity above the LV, an LV quantity of 0, a
  // checked quantity that is absent, an estimate, and no quantity at all.
  const std::vector<ProjectPosition> lv{
      pos("01.0010", "10", "12.50"), pos("01.0020", "0", "3", "m", "Zuschlag"),
      pos("01.0030", "4", "2", "Stk"), pos("01.0040", "5", "1"), pos("01.0050", "8", "1")};
  MpelSource billed = own("Abrechnungsmenge (Korvane)", {{"01.0010", dec("10")},
                                                         {"01.0020", dec("5")},
                                                         {"01.0030", dec("4")},
                                                         {"01.0040", dec("3")},
                                                         {"09.9999", dec("3")}});
  billed.estimates = {"01.0040"};
  MpelSource checked = own("Geprüfte Menge (Korvane)",
                           {{"01.0010", dec("12")}, {"01.0020", dec("5")}, {"01.0040", dec("3")}});
  MpelSource previous = own("Vorabrechnung (Korvane)", {{"01.0030", dec("4.5")}});
  MpelReport r = Mpel::build(lv, billed, &checked, true, &previous, "Kita Nord");
  ASSERT_EQ(r.rows.size(), 4u);  // 01.0050 has no quantity anywhere
  // With a checked source given, its quantity decides: 12 of 10 is 120 %, and the surplus of 2 at
  // 12.50 is worth 25, although just 10 were billed.
  EXPECT_EQ(r.rows[0].status(), MpelStatus::surplus);
  EXPECT_EQ(r.rows[0].completion(), dec("120"));
  EXPECT_EQ(r.rows[0].surplusValue(), dec("25"));
  EXPECT_EQ(r.rows[1].status(), MpelStatus::noLv);
  // There is no percentage of an LV quantity of 0, so completion stays empty, yet the whole
  // quantity of 5 counts as surplus.
  EXPECT_EQ(r.rows[1].completion(), std::nullopt);
  EXPECT_EQ(r.rows[1].surplusQty(), dec("5"));
  // Without a checked quantity the checked source gives 0, and that is the basis.
  EXPECT_EQ(r.rows[2].checked, dec("0"));
  EXPECT_EQ(r.rows[2].status(), MpelStatus::below);
  EXPECT_EQ(r.rows[2].rest(), dec("4"));
  // The increase is taken from the billed quantity, not the checked one: 4 - 4.5 = -0.5, where the
  // checked 0 would give -4.5.
  EXPECT_EQ(r.rows[2].increase(), dec("-0.5"));
  EXPECT_TRUE(r.rows[3].estimate);
  EXPECT_EQ(r.surplusCount(), 1);  // LV quantity 0 is no surplus status
  // Quantities without a position come first, then the positions in LV order, and within 01.0010
  // the deviation stands before the surplus. For 01.0040 checked and billed are both 3, so the
  // estimate is its only finding.
  EXPECT_EQ(texts(r),
            (std::vector<std::string>{
                "fehlende LV-Position 09.9999: Abrechnungsmenge (Korvane): 3,000 ohne passende "
                "LV-Position",
                "Abweichung geprüft / abgerechnet 01.0010: geprüft 12,000 statt abgerechnet "
                "10,000 m (+2,000, 25,00 €)",
                "Mengenmehrung über 100 % 01.0010: 12,000 von 10,000 m (120,0 %), Mehrmenge "
                "2,000, 25,00 €: Prüfung, Freigabe bzw. Nachtrag klären",
                "Mengenmehrung über 100 % 01.0020: Menge 5,000 m bei LV-Menge 0",
                "Abweichung geprüft / abgerechnet 01.0030: geprüft 0,000 statt abgerechnet 4,000 "
                "Stk (-4,000, -8,00 €)",
                "Rückgang gegenüber Vorabrechnung 01.0030: Abrechnungsmenge 4,000 kleiner als "
                "Vorabrechnung 4,500",
                "Schätzmenge 01.0040: Menge enthält eine Schätzmenge (Kennzeichen S)"}));
  const std::string text = r.reportText();
  EXPECT_EQ(text.substr(0, text.find('\n')), "Prüfbericht MPEL – Kita Nord");
  // The number in brackets counts findings, not rows with surplus status. It is 2 while
  // surplusCount is 1, because 01.0020 with LV quantity 0 is reported under the same heading.
  EXPECT_NE(text.find("Mengenmehrung über 100 % (2)\n  - 01.0010: 12,000 von"), std::string::npos);
  // 25 from 01.0010 plus 5 x 3 = 15 from 01.0020. The JSON holds the sum as a string.
  EXPECT_EQ(r.toJson()["summen"]["Mehrungswert"], "40");
  expectOutputsRead(r, "befunde");

  // Without the switch every position gives a row; billed equal to the LV reaches 100 %.
  MpelReport all = Mpel::build(lv, own("A", {{"01.0050", dec("8")}}), nullptr, false, nullptr, "");
  ASSERT_EQ(all.rows.size(), 5u);
  EXPECT_EQ(all.rows[4].status(), MpelStatus::reached);
  EXPECT_TRUE(all.issues.empty());
  // Without an earlier source the field is empty, while a source that merely lacks the position
  // gives 0. Outputs and findings can thus tell "not compared" from "nothing".
  EXPECT_EQ(all.rows[4].previous, std::nullopt);
}

TEST(MpelCheck, DuplicateAndUnclearOzs) {
  // Both spellings have the key 1.2.30, so the key alone cannot choose between these positions.
  const std::vector<ProjectPosition> lv{pos("01.02.0030", "1", "1"), pos("1.2.30", "1", "1")};
  D11File d11 = D11::read(testing::d11File(
      {testing::d11Header(),
       D11Row{.oz = "01020030", .fn = "00", .text = testing::valueColumns({"2000"})}.str()}));
  // The source is given the address of the file, so d11 has to stay alive until build has run.
  MpelSource file{.label = "Abrechnungsmenge (aufmass.d11)", .d11 = &d11};
  MpelSource mine = own("Vorabrechnung (Korvane)", {{"1.2.30", dec("2")}, {"01.2.030", dec("1")}});
  MpelReport r = Mpel::build(lv, file, nullptr, true, &mine, "");
  // Only the exact spelling settles the tie: "1.2.30" goes to the second position, while
  // "01.2.030" is reported as having none and the D11 OZ as unclear. The D11 quantity is not
  // assigned to either position, which leaves billed at 0 against an earlier 2.
  EXPECT_EQ(texts(r),
            (std::vector<std::string>{
                "doppelte OZ im LV 01.02.0030: OZ kommt im LV mehrfach vor, Zuordnung nicht "
                "eindeutig",
                "unklare OZ 01020030: Abrechnungsmenge (aufmass.d11): passt zu 01.02.0030, 1.2.30",
                "fehlende LV-Position 01.2.030: Vorabrechnung (Korvane): 1,000 ohne passende "
                "LV-Position",
                "Rückgang gegenüber Vorabrechnung 1.2.30: Abrechnungsmenge 0,000 kleiner als "
                "Vorabrechnung 2,000"}));
  // No quantity reaches 01.02.0030, so the switch for empty rows drops it.
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].position.oz, "1.2.30");
}

TEST(MpelCheck, D11SumsEstimatesAndIssues) {
  const std::vector<ProjectPosition> lv{pos("01.02.0010", "10", "2"), pos("01.02.0020", "5", "1")};
  D11Row estimate{.oz = "01020020", .fn = "00", .text = testing::valueColumns({"1500"})};
  estimate.kind = "S";
  D11File d11 = D11::read(testing::d11File(
      {testing::d11Header(),
       D11Row{.oz = "01020010", .fn = "00", .text = testing::valueColumns({"2500"})}.str(),
       D11Row{.oz = "01020010", .fn = "00", .text = testing::valueColumns({"1250"})}.str(),
       estimate.str(), D11Row{.oz = "01020010", .fn = "16", .text = "1"}.str()}));
  MpelSource file{.label = "Abrechnungsmenge (a.d11)", .d11 = &d11};
  MpelReport r = Mpel::build(lv, file, nullptr, true, nullptr, "");
  ASSERT_EQ(r.rows.size(), 2u);
  // The columns 2500 and 1250 are read as 2.5 and 1.25, and rows of one OZ add up to 3.75. The row
  // with fn 16 adds nothing to that sum.
  EXPECT_EQ(r.rows[0].billed, dec("3.75"));
  EXPECT_EQ(r.rows[1].billed, dec("1.5"));
  ASSERT_FALSE(r.issues.empty());
  EXPECT_EQ(r.issues[0].kind, MpelIssueKind::d11);
  // Searching backwards from index 0 can only match at the start, so this tests for a prefix. The
  // label in front tells which source a finding came from.
  EXPECT_EQ(r.issues[0].hinweis.rfind("Abrechnungsmenge (a.d11), ", 0), 0u) << r.issues[0].hinweis;
  // The row has to carry over the mark the D11 reader set, whatever it is. The size test keeps
  // index 1 in range.
  EXPECT_EQ(r.rows[1].estimate, d11.positions.size() > 1 && d11.positions[1].sMarked);
}

// Short texts and units come from the client's tender: a text cell that a spreadsheet would
// run as a formula is written with a leading "'"; numbers, also negative ones, stay numbers.
TEST(MpelCheck, OutputsKeepFormulasOut) {
  const std::vector<ProjectPosition> lv{pos("01.0010", "1234.50", "2", "=1+1", "=HYPERLINK(\"x\")"),
                                        pos("01.0020", "1", "1", "m", "-Rückbau; alt"),
                                        pos("01.0030", "1", "1", "m", "@Zeile\nzwei")};
  MpelSource billed =
      own("A", {{"01.0010", dec("1234.50")}, {"01.0020", dec("3.5")}, {"01.0030", dec("1")}});
  MpelSource previous = own("V", {{"01.0020", dec("6")}});
  MpelReport r = Mpel::build(lv, billed, nullptr, true, &previous, "Tender");
  const std::string csv = r.toCsv();
  // The apostrophe goes inside the quotes and the quotes of the text are doubled. The unit holds
  // no separator, quote or line break and so stays unquoted, and 1234.50 loses its last zero.
  EXPECT_NE(csv.find("\n01.0010;\"'=HYPERLINK(\"\"x\"\")\";'=1+1;1234,5;1234,5;"),
            std::string::npos)
      << csv;
  // The short text and the increase of 3.5 - 6 = -2.5 both begin with a minus, but only the text
  // gets the apostrophe.
  EXPECT_NE(csv.find("\n01.0020;\"'-Rückbau; alt\";m;1;3,5;6;-2,5;"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n01.0030;\"'@Zeile\nzwei\";"), std::string::npos) << csv;
  // JSON is no spreadsheet cell: it keeps the text unchanged and writes the decimal point.
  EXPECT_EQ(r.toJson()["zeilen"][0]["LV-Menge"], "1234.5");
  EXPECT_EQ(r.toJson()["zeilen"][0]["Kurztext"], "=HYPERLINK(\"x\")");
  expectOutputsRead(r, "formeln");
}

TEST(MpelCheck, FuzzedD11FilesNeverThrow) {
  // The first two OZs share the key 1.2.10 and the third has LV quantity 0, so mutants that still
  // yield quantities can also reach the branches for ties and for a missing LV quantity.
  const std::vector<ProjectPosition> lv{pos("01.02.0010", "10", "2"), pos("1.2.10", "1", "1"),
                                        pos("01.02.0020", "0", "1")};
  for (const std::string& bytes : testing::d11Mutants(20260124, 400)) {
    D11File f = D11::read(bytes);
    MpelSource s{.label = "Abrechnungsmenge (x.d11)", .d11 = &f};
    // One source takes the billed, checked and earlier role at once, so damaged input runs through
    // all three. The results are discarded, as only the absence of an exception counts.
    EXPECT_NO_THROW({
      MpelReport r = Mpel::build(lv, s, &s, false, &s, "Fuzz");
      (void)r.reportText();
      (void)r.toJsonText();
      (void)r.toCsv();
      (void)r.toXlsx();
    });
  }
}

// ---- the list ----

Project listProject() {
  // Holds the edge cases of the list tests: a price that lands on half a cent, an LV quantity of
  // 0, a category with an empty label, a group named only by a position's path, and a short OZ
  // whose categories match by key alone.
  Project p;
  p.name = "Kita Nord";
  p.number = "P-7";
  p.categories = {{.oz = "01", .label = "Rohbau"},
                  {.oz = "01.02", .label = "Mauerwerk", .discountPercent = dec("3")},
                  {.oz = "02", .label = ""}};
  p.positions = {
      {.oz = "01.02.0030",
       .shortText = "Wand",
       .unit = "m²",
       .quantity = dec("3"),
       .unitPrice = dec("0.335"),
       .categoryPath = {"01", "01.02"}},
      {.oz = "05",
       .shortText = "Zuschlag",
       .unit = "psch",
       .quantity = dec("0"),
       .unitPrice = dec("100")},
      {.oz = "02.0010",
       .shortText = "Dach",
       .unit = "m²",
       .quantity = dec("10"),
       .unitPrice = dec("1"),
       .categoryPath = {"Dach"}},
      {.oz = "03.0010",
       .shortText = "Leer",
       .unit = "m",
       .quantity = dec("1"),
       .unitPrice = dec("1"),
       .categoryPath = {"Ausbau"}},
      {.oz = "1.2.40",
       .shortText = "Sturz",
       .unit = "Stk",
       .quantity = dec("1"),
       .unitPrice = dec("1")},
  };
  return p;
}

TEST(MpelList, RowsGroupsAndAmounts) {
  const Project p = listProject();
  // Two spellings of the first position are summed to 2. The OZ 99 has no position and gives no
  // row.
  MpelList list("Stadt",
                {{"1.2.30", dec("1")},
                 {"01.02.0030", dec("1")},
                 {"05", dec("1")},
                 {"02.0010", dec("-0.335")},
                 {"99", dec("7")},
                 {"1.2.40", dec("1")}},
                LocalDateTime(Date{2024, 5, 1}), "2. AZ", {{"01.2.30", dec("1")}}, p,
                "laut Rechnung", "2. Abschlagsrechnung AR-2");
  ASSERT_EQ(list.rows().size(), 4u);  // 03.0010 has no quantity
  const MpelListRow& wall = *list.rows()[0];
  EXPECT_EQ(wall.current, dec("2"));
  EXPECT_EQ(wall.previous, dec("1"));
  EXPECT_EQ(wall.previousAmount(), dec("0.34"));
  EXPECT_EQ(wall.currentAmount(), dec("0.67"));
  // This is the difference of the rounded amounts, 0.67 - 0.34. Rounding 1 x 0.335 by itself would
  // give 0.34, and the columns would no longer add up.
  EXPECT_EQ(wall.increaseAmount(), dec("0.33"));
  EXPECT_EQ(wall.percent(), dec("66.67"));
  EXPECT_EQ(wall.discountPercent, dec("3"));
  EXPECT_EQ(wall.lvAmount(), dec("1.01"));
  const MpelListRow& extra = *list.rows()[1];
  EXPECT_EQ(extra.percent(), std::nullopt);
  EXPECT_EQ(extra.lvAmount(), dec("0"));
  // Half a cent rounds away from zero on the negative side too: -0.335 becomes -0.34.
  EXPECT_EQ(list.rows()[2]->currentAmount(), dec("-0.34"));
  // Groups keep the parts as written; one-part OZs have none.
  std::vector<std::string> groups;
  for (const auto& g : list.groups()) groups.push_back(g->oz + "|" + g->title);
  // Category 02 exists, so its empty label wins over the path "Dach". Groups 1 and 1.2 take their
  // titles from categories 01 and 01.02 by key, yet stay separate groups.
  EXPECT_EQ(groups, (std::vector<std::string>{"01|Rohbau", "01.02|Mauerwerk", "02|", "1|Rohbau",
                                              "1.2|Mauerwerk"}));
  EXPECT_EQ(list.entries()[1].group, nullptr);
  EXPECT_EQ(list.entries()[0].group->oz, "01.02");
  // A row belongs to its outer groups as well, so 01.02.0030 appears under 01 and under 01.02.
  EXPECT_EQ(list.group("01")->rows.size(), 1u);
  EXPECT_EQ(list.group("1")->currentAmount(), dec("1"));
  // 1.01 + 0 + 10 + 1 = 12.01. Only listed rows count, so the LV amount 1 of 03.0010 is left out.
  EXPECT_EQ(list.lvAmount(), dec("11.01") + dec("1"));
  EXPECT_EQ(list.currentAmount(), dec("0.67") + dec("100") + dec("-0.34") + dec("1"));

  // The final false keeps positions without a quantity, which brings 03.0010 back.
  MpelList every("", {}, LocalDateTime(Date{2024, 5, 1}), "1. AZ", {}, p, "", "", "Abschlag",
                 false);
  EXPECT_EQ(every.rows().size(), 5u);
  EXPECT_EQ(every.group("03")->title, "Ausbau");  // no category: the position's path
}

TEST(MpelList, ForInvoicesInDigitAwareOrder) {
  using testing::progressInvoice;
  Project p = listProject();
  // The first two invoices have the same date, so the number has to decide which is earlier.
  std::vector<SalesDoc> docs{
      progressInvoice(p, DocType::partialInvoice, "AR-10000", "2024-03-01T00:00:00",
                      {{"01.02.0030", dec("2"), dec("0.335")}}),
      progressInvoice(p, DocType::partialInvoice, "AR-9999", "2024-03-01T00:00:00",
                      {{"01.02.0030", dec("1"), dec("0.335")}}),
      progressInvoice(p, DocType::partialInvoice, "", "2024-04-01T00:00:00",
                      {{"01.02.0030", dec("3"), dec("0.335")}})};
  // «AR-10000» comes after «AR-9999» although it sorts before it as plain text.
  MpelList second = mpelForInvoice(p, docs[0], docs, "Stadt");
  EXPECT_EQ(second.period(), "2. AZ");
  EXPECT_EQ(second.billingLabel(), "2. Abschlagsrechnung AR-10000");
  EXPECT_EQ(second.rows()[0]->previous, dec("1"));
  EXPECT_EQ(second.quantitySource(), "laut Rechnung");
  EXPECT_EQ(second.kind(), "Abschlag");

  // The draft: no number yet; a review of it and one of the previous invoice count.
  p.reviews.push_back({.docId = docs[2].id,
                       .date = LocalDateTime(Date{2024, 4, 5}),
                       .lines = {{.oz = "01.02.0030", .quantity = dec("2.5")}}});
  p.reviews.push_back(
      {.docId = docs[0].id, .lines = {{.oz = "01.02.0030", .quantity = dec("1.5")}}});
  MpelList third = mpelForInvoice(p, docs[2], docs, "Stadt");
  EXPECT_EQ(third.billingLabel(), "3. Abschlagsrechnung Entwurf");
  EXPECT_EQ(third.quantitySource(), "geprüft laut Prüfvermerk vom 05.04.2024");
  // The review of the draft replaces its invoiced 3 with 2.5.
  EXPECT_EQ(third.rows()[0]->current, dec("2.5"));
  // The earlier quantity is the reviewed 1.5 of AR-10000 alone. Adding the 1 of AR-9999 would give
  // 2.5, so invoice quantities are running totals and must not be summed.
  EXPECT_EQ(third.rows()[0]->previous, dec("1.5"));

  // An invoice that is not among the progress invoices: every finalised one is earlier.
  SalesDoc cancelled = docs[1];
  cancelled.id = "storniert";
  cancelled.status = DocStatus::cancelled;
  // The draft's 2.5 is not used, since it is not finalised; AR-10000 is the latest that counts.
  EXPECT_EQ(mpelForInvoice(p, cancelled, docs, "").rows()[0]->previous, dec("1.5"));

  SalesDoc fin = progressInvoice(p, DocType::finalInvoice, "SR-1", "2024-06-01T00:00:00",
                                 {{"05", dec("1"), dec("100")}});
  docs.push_back(fin);
  MpelList last = mpelForInvoice(p, fin, docs, "");
  EXPECT_EQ(last.period(), "Schlussrechnung");
  EXPECT_EQ(last.kind(), "Schluss");
}

TEST(MpelList, FromMeasurements) {
  using testing::measured;
  Project p = listProject();
  p.sheets = {testing::sheet("A-1"), testing::sheet("A-2", SheetStatus::draft)};
  p.measurements = {measured("01.02.0030", dec("1"), p.sheets[0].id),
                    measured("1.2.30", dec("0.5")),
                    measured("01.02.0030", dec("9"), p.sheets[1].id)};
  const LocalDateTime now(Date{2024, 7, 1}, 12);
  MpelList none = mpelForMeasurements(p, {}, "Stadt", now);
  EXPECT_EQ(none.billingLabel(), "Aufmaß, noch nicht abgerechnet");
  EXPECT_EQ(none.period(), "1. AZ (Stand Aufmaß)");
  EXPECT_EQ(none.quantitySource(), "freigegebene Aufmaßblätter");
  EXPECT_EQ(none.date(), now);
  ASSERT_EQ(none.rows().size(), 1u);
  // 1 from sheet A-1 and 0.5 without a sheet, under two spellings of one OZ. The 9 on the draft
  // sheet A-2 is left out.
  EXPECT_EQ(none.rows()[0]->current, dec("1.5"));
  EXPECT_EQ(none.rows()[0]->previous, dec("0"));

  std::vector<SalesDoc> docs{testing::progressInvoice(p, DocType::partialInvoice, "AR-1",
                                                      "2024-03-01T00:00:00",
                                                      {{"01.02.0030", dec("1"), dec("0.335")}})};
  MpelList after = mpelForMeasurements(p, docs, "Stadt", now);
  EXPECT_EQ(after.billingLabel(), "Aufmaß seit 1. Abschlagsrechnung AR-1");
  // One invoice exists, so the open measurements belong to period 2 and the invoiced quantity
  // becomes the earlier one.
  EXPECT_EQ(after.period(), "2. AZ (Stand Aufmaß)");
  EXPECT_EQ(after.rows()[0]->previous, dec("1"));
}

}  // namespace
}  // namespace korvane
