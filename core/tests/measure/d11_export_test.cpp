/*
 * Checks how a project's measurements become a D11 text file and what the exporter reports when
 * something cannot be written. The helpers build projects and records from little more than an OZ
 * and a quantity; `D11Export::build` then picks the mask, sorts the records and writes 80-column
 * lines, which the tests read by column number. Several tests pass the text on to `D11::read`, so
 * writer and reader are held to the same format. The last one also hands files and expected sums
 * to a Python script.
 */
#include "core/src/measure/d11_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/src/base/text.h"
#include "core/src/measure/d11.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

LocalDateTime exportAt(const char* iso) { return LocalDateTime::parse(iso); }

Project withPositions(std::vector<std::string> ozs) {
  Project p;
  p.name = "Schule";
  for (auto& oz : ozs) p.positions.push_back({.oz = oz});
  return p;
}

// Without a formula the quantity itself is written. Records that share an OZ and the default date
// are expected in the order they were added.
MeasurementRecord record(std::string oz, const char* quantity, std::string formula = "",
                         const char* date = "2025-03-04T10:00:00") {
  return {.oz = std::move(oz),
          .quantity = Decimal::parse(quantity),
          .date = exportAt(date),
          .formula = std::move(formula)};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find("\r\n", pos);
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

std::string cols(const std::string& line, std::size_t from, std::size_t to) {
  // Columns count from 1 and both ends are included: 72 to 80 reads nine characters from offset
  // 71.
  return line.substr(from - 1, to - from + 1);
}

TEST(D11Export, MasksFromThePositions) {
  struct Case {
    std::vector<std::string> ozs;
    std::optional<std::string> mask;
  };
  // The widest value of a level sets its digits: 01.02.0010 needs 2, 2 and 4 columns, giving
  // `1122PPPP`, and the ninth column takes the index `I`. Shorter masks are padded with blanks to
  // nine. No mask results when level counts differ, when there is no position, when the digits
  // exceed nine (4 + 4 + 4), or for six levels, although six digits would fit.
  for (const Case& c : std::vector<Case>{
           {{"01.02.0010", "01.03.0020", "02.01.0010"}, "1122PPPPI"},
           {{"1.10", "2.20"}, "1PPI     "},
           {{"1.2.10", "1 2 20"}, "12PPI    "},
           {{"01.02.0030", "01.02.0030.A", "01.02.0040"}, "1122PPPPI"},  // an index is no level
           {{"01.0010", "01.02.0010"}, std::nullopt},
           {{}, std::nullopt},
           {{"1.2.3.4.5.6"}, std::nullopt},
           {{"001.01.0010"}, "11122PPPP"},  // nine columns: no room for the index
           {{"0001.0001.0010"}, std::nullopt},
       }) {
    EXPECT_EQ(D11Export::maskFor(withPositions(c.ozs).positions), c.mask) << c.ozs.size();
  }
  // Parts are padded on the left with zeros to the mask's width, and a missing index becomes 0:
  // 1.2.3 gives 01, 02, 0003, 0. Columns the mask leaves blank are filled with 0 too.
  EXPECT_EQ(D11Export::ozField("1.2.3", "1122PPPPI"), "010200030");
  EXPECT_EQ(D11Export::ozField("01.02.0030.A", "1122PPPPI"), "01020030A");
  // A part too many, too wide or too few gives no field instead of a shortened one, since a cut
  // number could name another position.
  EXPECT_EQ(D11Export::ozField("001.02.0030.A", "11122PPPP"), std::nullopt);
  EXPECT_EQ(D11Export::ozField("1.10", "1PPI     "), "110000000");
  EXPECT_EQ(D11Export::ozField("1.100", "1PPI     "), std::nullopt);
  EXPECT_EQ(D11Export::ozField("1.2", "1122PPPPI"), std::nullopt);
}

TEST(D11Export, SplitsFormulasAfterOperators) {
  EXPECT_EQ(D11Export::_split("2*3,5"), (std::vector<std::string>{"2 * 3,5 ="}));
  EXPECT_EQ(D11Export::_split("-(2+3)**2"), (std::vector<std::string>{"- (2 + 3 ) ** 2 ="}));
  // The formula has 38 columns, 32 to 69. Five numbers with their plus signs take 34; a sixth
  // number would make 39, so the line breaks after the operator. The closing = stands on the last
  // line alone.
  std::vector<std::string> long_ = D11Export::_split("1111+2222+3333+4444+5555+6666+7777+8888");
  EXPECT_EQ(long_, (std::vector<std::string>{"1111 + 2222 + 3333 + 4444 + 5555 +",
                                             "6666 + 7777 + 8888 ="}));
  EXPECT_EQ(D11Export::_ascii("Küche Öl Maß €"), "Kueche Oel Mass  ");
  // Fields are pairs of start column and text, laid down in order: X at column 2 overwrites the
  // second 1, and `abc` at column 79 is cut after column 80.
  std::string line = D11Export::_line({{1, "11"}, {79, "abc"}, {2, "X"}});
  EXPECT_EQ(line.size(), 80u);
  EXPECT_EQ(line.substr(0, 3), "1X ");
  EXPECT_EQ(line.substr(78), "ab");
}

TEST(D11Export, RecordsAsTextLinesAndStatements) {
  Project p = withPositions({"01.02.0010", "01.02.0020"});
  // The first record is a day later than the second, so the output must swap them. The operators
  // x, X and : are written as * and /.
  p.measurements = {
      record("01.02.0010", "7", "2 x 3,5", "2025-03-05T08:00:00"),
      record("01.02.0010", "3.5", "7 : 2", "2025-03-04T08:00:00"),
      record("01.02.0020", "-2.5"),
      record("01.02.0020", "-6", "-2 X 3"),
      record("01.02.0020", "5", "2 + 2"),  // gives 4: the quantity is written
  };
  p.measurements[0].location = "Küche";
  p.measurements[0].note = "Wand Süd ½";
  D11Export e = D11Export::build(p, "Schule Müller AB-001");
  EXPECT_EQ(e.count, 5);
  EXPECT_EQ(e.notes, (std::vector<std::string>{"OZ 01.02.0020, 04.03.2025: Mengenansatz „2 + 2“ "
                                               "ergibt nicht 5, Menge als Wert übernommen"}));
  auto lines = linesOf(e.text);
  // One header, then a text line and a calculation line per record: 1 + 5 * 2 = 11. The
  // calculation of record n is therefore at index 2n.
  ASSERT_EQ(lines.size(), 11u);
  for (const std::string& l : lines) EXPECT_EQ(l.size(), 80u) << l;
  EXPECT_TRUE(e.text.ends_with("\r\n"));
  EXPECT_EQ(cols(lines[0], 1, 20), "00        23.0032009");
  EXPECT_EQ(cols(lines[0], 21, 71), "Schule Mueller AB-001                              ");
  EXPECT_EQ(cols(lines[0], 72, 80), "1122PPPPI");
  // Sorted by OZ, then by date.
  EXPECT_EQ(cols(lines[1], 1, 40), "11010200100 *04.03.2025                 ");
  EXPECT_EQ(cols(lines[2], 3, 11) + "|" + cols(lines[2], 30, 75),
            "010200100|91" + std::string("7 / 2 =") + std::string(31, ' ') + "   1A0");
  EXPECT_EQ(cols(lines[3], 13, 69), "*05.03.2025 Kueche Wand Sued" + std::string(29, ' '));
  EXPECT_EQ(cols(lines[4], 14, 22), "Kueche   ");
  EXPECT_EQ(cols(lines[4], 32, 40), "2 * 3,5 =");
  EXPECT_EQ(cols(lines[4], 70, 75), "   1A1");
  // A plain negative quantity puts its minus in the sign column 23 and the bare number in the
  // formula columns. A formula keeps its own minus and leaves column 23 blank; a sign in both
  // places would cancel out.
  EXPECT_EQ(cols(lines[6], 23, 23) + cols(lines[6], 32, 36), "-2,5 =");
  EXPECT_EQ(cols(lines[6], 70, 75), "   2A0");  // a new OZ starts a new group
  EXPECT_EQ(cols(lines[8], 23, 23) + cols(lines[8], 32, 40), " - 2 * 3 =");
  EXPECT_EQ(cols(lines[10], 32, 34), "5 =");

  D11File back = D11::read(e.text);
  EXPECT_TRUE(back.issues.empty());
  ASSERT_EQ(back.statements.size(), 5u);
  ASSERT_EQ(back.positions.size(), 2u);
  EXPECT_EQ(back.positions[0].quantity, 10.5);
  EXPECT_EQ(back.positions[1].quantity, -3.5);
}

TEST(D11Export, WhatCannotBeCarriedBecomesANote) {
  Project mixed = withPositions({"01.0010", "01.02.0010"});
  // Under the default mask 45 is too wide for the single index column and 00100 too wide for PPPP,
  // so one record of three is left.
  mixed.measurements = {record("01.02.0010", "1"), record("1.2.3.45", "1"),
                        record("01.02.00100", "1")};
  D11Export e = D11Export::build(mixed, "x");
  EXPECT_EQ(e.count, 1);
  EXPECT_EQ(e.notes, (std::vector<std::string>{
                         "Gliederung der OZ uneinheitlich oder länger als 9 Stellen, Standardmaske "
                         "1122PPPPI verwendet",
                         "OZ 01.02.00100 passt nicht zur Maske 1122PPPPI, Aufmaß übersprungen",
                         "OZ 1.2.3.45 passt nicht zur Maske 1122PPPPI, Aufmaß übersprungen"}));
  EXPECT_EQ(D11Export::build(Project{}, "x").notes.size(), 1u);
  // Some left out: the file holds the others and the notice names the rest.
  EXPECT_EQ(e.refusal(), std::nullopt);
  EXPECT_EQ(e.savedNotice(),
            "1 Rechenansatz als D11 (REB-VB 23.003) gespeichert. Hinweise: Gliederung der OZ "
            "uneinheitlich oder länger als 9 Stellen, Standardmaske 1122PPPPI verwendet; OZ "
            "01.02.00100 passt nicht zur Maske 1122PPPPI, Aufmaß übersprungen; OZ 1.2.3.45 passt "
            "nicht zur Maske 1122PPPPI, Aufmaß übersprungen");
  // None written: a file of the header alone is no file to save; the reason instead.
  Project tender = withPositions({"001.002.0040"});
  tender.measurements = {record("001.002.0040", "3")};
  EXPECT_EQ(D11Export::build(tender, "x").refusal(),
            "Keine D11-Datei erstellt, kein Aufmaß ließ sich schreiben. Hinweise: Gliederung der "
            "OZ uneinheitlich oder länger als 9 Stellen, Standardmaske 1122PPPPI verwendet; OZ "
            "001.002.0040 passt nicht zur Maske 1122PPPPI, Aufmaß übersprungen");
  EXPECT_EQ(D11Export::build(withPositions({"01.0010"}), "x").refusal(),
            "Keine D11-Datei erstellt: kein zählendes Aufmaß vorhanden.");

  // A line holds nine terms with their plus signs (35 of 38 columns), so 301 ones need 34 lines,
  // over the limit of 20.
  std::string many = "1";
  for (int i = 0; i < 300; ++i) many += "+1";
  Project p = withPositions({"01.02.0010"});
  // Formulas are checked against the quantity before they are written. 1.234,5 with a thousands
  // point and .5 without a leading digit do not pass, so the quantity goes out instead. The
  // 40-digit number is wider than the 38 columns and has no such fallback, so its record is
  // dropped.
  p.measurements = {
      record("01.02.0010", "301", many),
      record("01.02.0010", "2469", "1.234,5*2", "2025-03-05T00:00:00"),
      record("01.02.0010", "2", ".5*4", "2025-03-06T00:00:00"),
      record("01.02.0010", "1.001", "1,0005", "2025-03-07T00:00:00"),
      record("01.02.0010", "1234567890123456789012345678901234567890", "", "2025-03-08T00:00:00")};
  e = D11Export::build(p, "x");
  EXPECT_EQ(
      e.notes,
      (std::vector<std::string>{
          "OZ 01.02.0010, 04.03.2025: Mengenansatz länger als 20 Zeilen, Menge als Wert übernommen",
          "OZ 01.02.0010, 05.03.2025: Mengenansatz „1.234,5*2“ ergibt nicht 2469, Menge als Wert "
          "übernommen",
          "OZ 01.02.0010, 06.03.2025: Mengenansatz „.5*4“ ergibt nicht 2, Menge als Wert "
          "übernommen",
          "OZ 01.02.0010, 08.03.2025: Menge 1234567890123456789012345678901234567890 passt nicht "
          "in die Rechenspalten, Aufmaß übersprungen"}));
  EXPECT_EQ(e.count, 4);  // "1,0005" reads back as 1.001 to three places
  D11File back = D11::read(e.text);
  EXPECT_TRUE(back.issues.empty());
  EXPECT_EQ(back.statements.size(), 4u);
  // The reader computes the kept formula anew and gets 1.0005, not the recorded 1.001.
  EXPECT_NEAR(back.positions[0].quantity, 301 + 2469 + 2 + 1.0005, 1e-9);
}

TEST(D11Export, AddressGroupsRunOutWithoutDuplicates) {
  Project one = withPositions({"01.02.0010"});
  // A group has 26 letters times 10 digits, 260 addresses. Record 260 gets 1Z9 and record 261
  // moves on to group 2.
  for (int i = 0; i < 261; ++i) one.measurements.push_back(record("01.02.0010", "1"));
  auto lines = linesOf(D11Export::build(one, "x").text);
  EXPECT_EQ(cols(lines[2 * 260], 70, 75), "   1Z9");
  EXPECT_EQ(cols(lines[2 * 261], 70, 75), "   2A0");

  // From group 10,000 on an address no longer fits columns 70-75.
  Project wide;
  // Each OZ opens a new group, so record 10,000 would need a group number of five digits where
  // four fit, and its address stays blank. The last part of the OZ grows from 1000 to 11000; 2 + 2
  // + 5 digits still fit nine columns.
  for (int i = 0; i < 10'001; ++i) {
    std::string oz = "01.01." + std::to_string(1000 + i);
    wide.positions.push_back({.oz = oz});
    wide.measurements.push_back(record(oz, "1"));
  }
  D11Export e = D11Export::build(wide, "x");
  lines = linesOf(e.text);
  EXPECT_EQ(cols(lines[2 * 9999], 70, 75), "9999A0");
  EXPECT_EQ(cols(lines[2 * 10000], 70, 80), std::string(11, ' '));
  EXPECT_EQ(cols(lines[2 * 10001], 70, 80), std::string(11, ' '));
  D11File back = D11::read(e.text);
  EXPECT_TRUE(back.issues.empty());
  EXPECT_EQ(back.positions.size(), 10'001u);
}

// Exports read back by our reader and by an independent one in Python, each
// file beside the sums its fixture gives per OZ field.
TEST(D11Export, RoundTripsThroughBothReaders) {
  struct Fixture {
    const char* name;
    Project project;
    std::map<std::string, std::string> sums;  // OZ field: quantity, from the fixture
  };
  std::vector<Fixture> fixtures;
  {
    // The index is part of the OZ field, so 01.02.0010 and 01.02.0010.A are summed apart: 1.5 -
    // 0.25 = 1.25 for the latter.
    Project p = withPositions({"01.02.0010", "01.02.0010.A", "02.01.0020"});
    p.measurements = {
        record("01.02.0010", "7", "2 x 3,5"), record("01.02.0010.A", "1.5", "3:2"),
        record("01.02.0010.A", "-0.25"),      record("02.01.0020", "2469", "1.234,5*2"),
        record("02.01.0020", "2", ".5 x 4"),  record("02.01.0020", "12.5", "(2+3)*2,5")};
    fixtures.push_back(
        {"index", p, {{"010200100", "7"}, {"01020010A", "1.25"}, {"020100200", "2483.5"}}});
  }
  {
    Project p = withPositions({"1.10", "2.20"});
    p.measurements = {record("1.10", "3.333", "10/3"), record("2.20", "-6", "-(1+2)*2"),
                      record("2.20", "100", "25 * 4")};
    fixtures.push_back({"short_mask", p, {{"110000000", "3.333"}, {"220000000", "94"}}});
  }
  {
    // Levels differ, so the default mask applies; 01.0010 has one part too few for it and is
    // missing from the expected sums.
    Project p = withPositions({"01.0010", "01.02.0010"});
    p.measurements = {record("01.02.0010", "4", "2*2"), record("01.0010", "1")};
    fixtures.push_back({"default_mask", p, {{"010200100", "4"}}});
  }
  std::vector<std::string> paths;
  for (const Fixture& f : fixtures) {
    D11Export e = D11Export::build(f.project, std::string("Projekt ") + f.name);
    D11File back = D11::read(e.text);
    EXPECT_TRUE(back.issues.empty()) << f.name;
    EXPECT_EQ(static_cast<int>(back.statements.size()), e.count) << f.name;
    // The reader computes formulas in full while the fixture holds quantities of three places, so
    // half a thousandth per statement is allowed: 10/3 reads back as 3.3333 against 3.333.
    for (const D11Position& pos : back.positions)
      EXPECT_NEAR(pos.quantity, std::stod(f.sums.at(pos.oz)), 0.0005 * pos.count) << f.name;
    auto dir = testing::testOutDir("d11");
    testing::writeOut(dir / (std::string(f.name) + ".d11"), e.text);  // ASCII, so Latin-1 too
    Json sums = Json::object();
    for (const auto& [oz, q] : f.sums) sums[oz] = Decimal::parse(q).toDouble();
    testing::writeOut(dir / (std::string(f.name) + ".json"), sums.dump());
    paths.push_back(testing::shellQuote((dir / (std::string(f.name) + ".d11")).string()));
  }
  std::string cmd =
      testing::debianPython() + " " + KORVANE_SOURCE_DIR + "/core/tests/measure/d11_sums.py";
  for (const auto& p : paths) cmd += " " + p;
  auto r = testing::runTool(cmd);
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace
}  // namespace korvane
