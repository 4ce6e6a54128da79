/*
 * Covers the D11 reader from single numbers up to whole files. The first tests call `fixed`,
 * `station`, `isAddress` and `expression` directly; the formula catalogue goes through
 * `valueText`, which wraps rows in a file and returns one value or error. The `D11Read` tests
 * parse complete files: lines are grouped into statements, statements are valued, with references
 * resolved by address, and the values are summed per OZ. What goes wrong on the way is collected
 * in `issues` and does not stop the rest from being read.
 */
#include "core/src/measure/d11.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/src/base/errors.h"
#include "core/tests/support/d11_lines.h"

namespace korvane {
namespace {

using testing::d11File;
using testing::d11Header;
using testing::D11Row;
using testing::valueColumns;

constexpr double kPi = std::numbers::pi;

std::vector<std::string> issueTexts(const D11File& f) {
  std::vector<std::string> out;
  for (const D11Issue& i : f.issues) out.push_back(i.debugText());
  return out;
}

double noAddress(const std::string& a) { throw FormatError("Adresse " + a + " nicht gefunden"); }

// The value of a one-statement file, or its error.
std::string valueText(const std::vector<D11Row>& rows) {
  // The rows take the same path as a file, so the grouping of lines is tested along with the
  // formula. If they do not form exactly one statement, the result names their count, which
  // matches no expected text.
  std::vector<std::string> lines;
  for (const D11Row& r : rows) lines.push_back(r.str());
  D11File f = D11::parse(d11File(lines));
  if (f.statements.size() != 1) return "statements: " + std::to_string(f.statements.size());
  const D11Statement& s = f.statements[0];
  // Value and error both come back as text, so one comparison serves both. `std::to_string` rounds
  // to six decimals, which absorbs floating-point noise in results such as multiples of pi.
  return s.value ? std::to_string(*s.value) : "error: " + s.error.value_or("?");
}

TEST(D11Numbers, FixedNumbersStationsAndAddresses) {
  struct Case {
    const char* text;
    std::optional<double> fixed, station;
  };
  // Digits without a decimal sign count in thousandths: 1500 is 1.5, and the blank in 1 500 does
  // not matter. A comma or point switches that off, so 1250,5 stays 1250.5. A station splits at a
  // plus between digits: 1+250,5 is 1 * 1000 + 250.5. A leading plus is just a sign, and text
  // without the splitting plus is read as `fixed` reads it.
  for (const Case& c : std::vector<Case>{
           {"1500", 1.5, 1.5},
           {"-250", -0.25, -0.25},
           {"+250", 0.25, 0.25},
           {"1 500", 1.5, 1.5},
           {"1,5", 1.5, 1.5},
           {"1.5", 1.5, 1.5},
           {",5", 0.5, 0.5},
           {"1,5e3", 1500, 1500},
           {"", std::nullopt, std::nullopt},
           {"   ", std::nullopt, std::nullopt},
           {"abc", std::nullopt, std::nullopt},
           {"1.2.3", std::nullopt, std::nullopt},
           {"9e307", std::nullopt, std::nullopt},  // no point: an integer that does not read
           {"1+250,5", std::nullopt, 1250.5},
           {"0+050", std::nullopt, 50},
           {"-1+000", std::nullopt, -1000},
           {"1250,5", 1250.5, 1250.5},
           {"1250", 1.25, 1.25},  // implied decimals
       }) {
    EXPECT_EQ(D11::fixed(c.text), c.fixed) << c.text;
    EXPECT_EQ(D11::station(c.text), c.station) << c.text;
  }
  // With a decimal point, a number too large reads as infinity and one too small as zero. Infinity
  // is refused later, when the statement's result is checked.
  EXPECT_EQ(D11::fixed("1.0e400"), HUGE_VAL);
  EXPECT_EQ(D11::fixed("1.0e-400"), 0.0);
  for (const char* a : {"1A0", "9999Z9", "0A0"}) EXPECT_TRUE(D11::isAddress(a)) << a;
  for (const char* a : {"A0", "12345A0", "1a0", "1A", "1A00", ""})
    EXPECT_FALSE(D11::isAddress(a)) << a;
  // Exact equality without a tolerance: the text from `plainNumber` must bring back the same
  // double when the expression parser reads it.
  for (double v : {0.25, -1250.0, 1e-7, 9e307, 1.0 / 3, 0.0})
    EXPECT_EQ(D11::expression(D11::plainNumber(v), noAddress), v) << D11::plainNumber(v);
}

TEST(D11Formula, ExpressionLanguage) {
  // Knows 1A0 and nothing else. `0001A0 + 1` still gives 11, so leading zeros are dropped before
  // the lookup.
  auto addr = [](const std::string& a) -> double {
    if (a == "1A0") return 10;
    throw FormatError("Adresse " + a + " nicht gefunden");
  };
  struct Case {
    const char* text;
    double value;
  };
  // Angles are in gon, 400 to the full circle, in both directions: sin(100) is 1 and asin(1) is
  // 100. Minus and division group from the left: 10 - 2 - 3 = 5 and 12 / 2 / 3 = 2.
  for (const Case& c : std::vector<Case>{
           {"2,5 * 4", 10},
           {"sin(100)", 1},
           {"SIN (100)", 1},
           {"cos(0) + tan(50)", 2},
           {"asin(1)", 100},
           {"atan(1) * 2", 100},
           {"7 \u2013 2", 5},
           {"- + 3", -3},
           {"--3", 3},
           {"-2 ** 2", 4},  // the sign binds tighter than the power
           {"2 ** -1", 0.5},
           {"(-8) ** 0", 1},
           {"(-2) ** 3", -8},
           {"1A0 * 2", 20},
           {"0001A0 + 1", 11},
           {"10 - 2 - 3", 5},
           {"12 / 2 / 3", 2},
       }) {
    EXPECT_NEAR(D11::expression(c.text, addr), c.value, 1e-9) << c.text;
  }
  auto error = [&](const char* text) {
    try {
      return "value " + std::to_string(D11::expression(text, addr));
    } catch (const FormatError& e) {
      return std::string(e.what());
    }
  };
  // A power takes one exponent; a second ** is refused rather than grouped to one side.
  EXPECT_EQ(error("2 ** 2 ** 2"), "Unerwartetes Zeichen „*“ in „2 ** 2 ** 2“");
  EXPECT_EQ(error("1A0x"), "Unerwartetes Zeichen „A“ in „1A0x“");  // no address before a letter
  EXPECT_EQ(error("1A01"), "Unerwartetes Zeichen „A“ in „1A01“");
  EXPECT_EQ(error(" 2 * "), "Ausdruck unvollständig: „2 *“");
  EXPECT_EQ(error("(2 + 3"), "Klammer nicht geschlossen");
  EXPECT_EQ(error("sin(2"), "Klammer nicht geschlossen");
  EXPECT_EQ(error("4 / (2 - 2)"), "Division durch null");
  EXPECT_EQ(error("(-8) ** 0,5"), "Wurzel aus negativem Wert");
  EXPECT_EQ(error("2 € 3"), "Unerwartetes Zeichen „€“ in „2 € 3“");
  EXPECT_EQ(error("2A0"), "Adresse 2A0 nicht gefunden");
  EXPECT_EQ(error((std::string(1001, '(') + "1" + std::string(1001, ')')).c_str()),
            "Ausdruck zu tief verschachtelt");
  // A chain of 1000 signs stays within the depth limit that 1001 brackets exceed. Their number is
  // even, so they cancel out to +1.
  EXPECT_EQ(error((std::string(1000, '-') + "1").c_str()), "value 1.000000");
}

// One statement per formula of the catalogue, valued by hand.
TEST(D11Formula, CatalogueAndMultiLineFormulas) {
  struct Case {
    const char* what;
    // A formula may span several lines. In the cases for 21 the points 0/0, 3/4 and 6/8 make two
    // stretches of 5: the minus after the first point leaves one out, while the 2 in the first
    // column of the closing line doubles the full 10.
    std::vector<D11Row> rows;
    double value;
  };
  // `ops` gives the character after each value, so "*=" puts * after the first and = after the
  // second.
  auto row = [](const char* fn, std::array<std::string, 5> v, const char* ops = "     ") {
    return D11Row{.fn = fn, .text = valueColumns(v, ops)};
  };
  for (const Case& c : std::vector<Case>{
           {"00", {row("00", {"4,000", "2,500"}, "*=")}, 10},
           {"00 two lines", {row("00", {"4,000", "2,0"}, "++"), row("00", {"2500"}, "=")}, 8.5},
           {"01", {row("01", {"4,000", "2,500"})}, 5},
           {"01 factor", {row("01", {"4,000", "2,500", "2,000"})}, 10},
           {"02 right angle", {row("02", {"3,0", "4,0", "100,0"})}, 6},
           {"03", {row("03", {"3,0", "4,0", "5,0"})}, 6},
           {"04", {row("04", {"2,5", "4,0"})}, 10},
           {"05", {row("05", {"2,0", "4,0", "3,0"})}, 9},
           {"06", {row("06", {"2,0", "100,0"})}, kPi},
           {"07", {row("07", {"2,0", "400,0"})}, 4 * kPi},
           {"08", {row("08", {"3,0", "1,0", "200,0"})}, 4 * kPi},
           {"09", {row("09", {"3,0", "2,0"})}, 4},
           {"10 gon", {row("10", {"2,0", "100,0"})}, 4 - kPi},
           {"11", {row("11", {"4,0", "2,0", "400,0", "1,5"})}, 15 * kPi},
           {"12", {row("12", {"2,0", "1,0", "3,0", "400,0"})}, 7 * kPi},
           {"13", {row("13", {"2,0", "3,0", "1,0", "2,0", "3,0"})}, 6},
           {"14", {row("14", {"2,0", "3,0", "6,0", "4,0", "5,0"})}, 37},
           {"14 short", {row("14", {"2,0", "3,0", "6,0"})}, 6},
           {"15", {row("15", {"2,0", "3,0", "6,0", "4,0", "5,0"})}, 74},
           {"20", {row("20", {"3,0", "4,0"})}, 5},
           {"20 minus", {row("20", {"5,0", "3,0"}, "-")}, 4},
           {"21 marked",
            {row("21", {"", "0,0", "0,0", "3,0", "4,0"}, "  -  "),
             row("21", {"", "6,0", "8,0"}, "    =")},
            5},
           {"21 factor",
            {row("21", {"", "0,0", "0,0", "3,0", "4,0"}),
             row("21", {"2,0", "6,0", "8,0"}, "    =")},
            20},
           {"22 triangle",
            {row("22", {"", "1,0", "0,0", "2,0", "0,0"}), row("22", {"", "1,0", "1,0"}, "    =")},
            1.5},
           {"22 closed",
            {row("22", {"", "1,0", "0,0", "2,0", "0,0"}),
             row("22", {"", "1,0", "1,0", "1,0", "0,0"}, "    =")},
            0.5},
           {"23 stations",
            {row("23", {"0+000", "2,0"}), row("23", {"0+010", "1,0", "3,0"}, "    =")},
            30},
           {"24", {row("24", {"2,0", "1,0", "5,0", "3,0"})}, 2.0 / 3 * 4 + 0.2 * 16},
           {"25",
            {row("25", {"0+000", "2,0", "1,0", "3,0"}),
             row("25", {"0+010", "2,0", "3,0", "5,0"}, "    =")},
            60},
           {"30", {row("30", {"9,0", "16,0"}, "+   =")}, 5},
           {"31", {row("31", {"1,0", "2,0", "3,0"}), row("31", {"6,0"}, "    =")}, 3},
           {"32", {row("32", {"3,0", "4,0"}, "    =")}, std::sqrt(12.5)},
           {"91", {D11Row{.text = "2,5 * 4 +"}, D11Row{.text = "sin(100) ="}}, 11},
           {"91 without =", {D11Row{.text = "2 * 3"}}, 6},
           {"empty calculation", {D11Row{.fn = "  "}}, 0},
           {"factor and sign", {D11Row{.minus = true, .factor = "2,000", .text = "3 ="}}, -6},
       }) {
    EXPECT_EQ(valueText(c.rows), std::to_string(c.value)) << c.what;
  }
}

TEST(D11Formula, CatalogueFailures) {
  auto row = [](const char* fn, std::array<std::string, 5> v, const char* ops = "     ") {
    return D11Row{.fn = fn, .text = valueColumns(v, ops)};
  };
  struct Case {
    std::vector<D11Row> rows;
    const char* error;
  };
  // Errors come from a value that is missing or unreadable, from inputs a formula cannot take
  // (sides 1, 1 and 3 make no triangle, 3² - 4² has no real root), and from a result that is not
  // finite, such as 1e308 * 10 or asin(2). A blank FN is fine for an empty calculation, but with
  // text it is refused like an unsupported number.
  for (const Case& c : std::vector<Case>{
           {{row("01", {"4,000"})}, "FN 01: Wert 2 fehlt"},
           {{row("11", {"4,0", "2,0", "1,0"})}, "FN 11: Wert 4 fehlt"},
           {{row("24", {"2,0", "1,0"})}, "FN 24: Wert 3 fehlt"},
           {{row("03", {"1,0", "1,0", "3,0"})}, "FN 03: Seiten bilden kein Dreieck"},
           {{row("24", {"2,0", "1,0", "3,0", "5,0"})}, "FN 24: m muss größer als n sein"},
           {{row("20", {"3,0", ""})}, "Wert „“ unlesbar"},
           {{row("20", {"3,0", "4,0"}, "-")}, "FN 20: Wurzel aus negativem Wert"},
           {{row("04", {"abc", "2,0"})}, "Wert „abc“ unlesbar"},
           {{row("16", {"1,0"})},
            "FN 16 wird nicht gerechnet (unterstützt: 00–15, 20–25, 30–32, 91)"},
           {{D11Row{.fn = "  ", .text = "2 * 3"}},
            "FN  wird nicht gerechnet (unterstützt: 00–15, 20–25, 30–32, 91)"},
           {{row("22", {"", "1,0", "0,0"}, "    =")}, "FN 22: mindestens zwei Punkte nötig"},
           {{row("23", {"", "1,0"}, "    =")}, "FN 23: Station fehlt"},
           {{row("31", {"x"}, "    =")}, "FN 31: Wert „x“ unlesbar"},
           {{row("31", {}, "    =")}, "FN 31: keine Werte"},
           {{row("30", {"9,0", "16,0"}, "-   =")}, "FN 30: Wurzel aus negativem Wert"},
           {{D11Row{.factor = "zwei", .text = "2 ="}}, "Faktor „zwei“ unlesbar"},
           {{row("00", {"1,0e308", "10,0"}, "*=")}, "Ergebnis ist keine endliche Zahl"},
           {{D11Row{.text = "asin(2) ="}}, "Ergebnis ist keine endliche Zahl"},
       }) {
    EXPECT_EQ(valueText(c.rows), std::string("error: ") + c.error) << c.error;
  }
  // More than 100 values for the mean: 21 lines of five.
  std::vector<D11Row> many(20, row("31", {"1", "1", "1", "1", "1"}));
  many.push_back(row("31", {"1", "1", "1", "1", "1"}, "    ="));
  EXPECT_EQ(valueText(many), "error: FN 31: mehr als 100 Werte");
}

TEST(D11Read, BlankFileAndHeaders) {
  D11File blank = D11::parse("\r\n   \n\t\n");
  EXPECT_TRUE(blank.statements.empty());
  EXPECT_TRUE(blank.positions.empty());
  EXPECT_TRUE(blank.issues.empty());
  EXPECT_EQ(blank.header.vbNumber, "");
  EXPECT_EQ(blank.header.effectiveMask(), "1122PPPPI");

  D11File f = D11::parse(d11File({"", d11Header("23.002", "11PPPPI"), d11Header("", "1PPI"),
                                  "12 irgendwas", d11Header("23.003", "112PPPPI")}));
  EXPECT_EQ(f.header.vbNumber, "23.003");
  EXPECT_EQ(f.header.effectiveMask(), "112PPPPI");
  EXPECT_EQ(issueTexts(f),
            (std::vector<std::string>{
                "Zeile 2: VB-Nummer „23.002“, erwartet 23.003",
                "Zeile 4: Datenart „12“ wird übersprungen (nur 00 und 11 werden ausgewertet)"}));
}

TEST(D11Read, GroupingOfLinesIntoStatements) {
  // `a` ends in + and lacks its =, so the next line decides: one of the same OZ would continue it,
  // while a text line or another OZ cuts it off.
  D11Row a{.oz = "010200010", .text = "1 +"};
  D11Row a2{.oz = "010200010", .text = "2"};
  D11Row text{.oz = "010200010", .kind = "*", .fn = "", .text = ""};
  D11Row other{.oz = "010200020", .text = "5 ="};
  D11Row empty{.oz = "010200020", .fn = ""};
  std::vector<std::string> lines{a.str(), text.str(),  a2.str(), other.str(),
                                 a.str(), empty.str(), a2.str()};
  D11File f = D11::parse(d11File(lines));
  ASSERT_EQ(f.statements.size(), 6u);
  EXPECT_FALSE(f.statements[0].value);  // "1 +" alone: an incomplete expression
  EXPECT_EQ(
      issueTexts(f),
      (std::vector<std::string>{
          "Zeile 2, OZ 010200010: Textzeile innerhalb eines Rechenansatzes, Ansatz davor "
          "abgeschlossen",
          "Zeile 3, OZ 010200010: Rechenansatz ohne abschließendes „=“",
          "Zeile 7, OZ 010200010: Rechenansatz ohne abschließendes „=“",
          "Zeile 1, OZ 010200010: Rechenansatz nicht berechnet: Ausdruck unvollständig: „1 +“",
          "Zeile 5, OZ 010200010: Rechenansatz nicht berechnet: Ausdruck unvollständig: „1 +“"}));
  EXPECT_EQ(f.statements[1].value, 2);
  EXPECT_EQ(f.statements[2].value, 5);
  EXPECT_EQ(f.statements[4].value, 0);  // the empty calculation closes without an issue
  ASSERT_EQ(f.positions.size(), 2u);
  EXPECT_EQ(f.positions[0].oz, "010200010");
  // The two lines with "2" give 2 + 2. Statements without a value enter neither the quantity nor
  // `count`, and the empty calculation is not counted either, although its value is 0.
  EXPECT_EQ(f.positions[0].quantity, 4);
  EXPECT_EQ(f.positions[0].count, 2);
  EXPECT_EQ(f.positions[1].quantity, 5);
  EXPECT_EQ(f.positions[1].count, 1);
}

TEST(D11Read, StatementsEndAfterTwentyLines) {
  std::vector<std::string> lines;
  for (int i = 0; i < 20; ++i) lines.push_back(D11Row{.text = "1 +"}.str());
  lines.push_back(D11Row{.text = "1 ="}.str());
  D11File ends = D11::parse(d11File(lines));
  ASSERT_EQ(ends.statements.size(), 1u);
  EXPECT_TRUE(ends.issues.empty());
  EXPECT_EQ(ends.statements[0].value, 21);

  lines.back() = D11Row{.text = "1 +"}.str();
  lines.push_back(D11Row{.text = "1 ="}.str());
  D11File cut = D11::parse(d11File(lines));
  ASSERT_EQ(cut.statements.size(), 2u);
  EXPECT_EQ(cut.statements[0].lines.size(), 21u);
  EXPECT_EQ(cut.statements[1].value, 1);
  EXPECT_EQ(issueTexts(cut)[0], "Zeile 21, OZ 010200010: Rechenansatz länger als 20 Zeilen");
}

TEST(D11Read, AddressesSubtotalsAndCycles) {
  // A reference to a Z or P line gets the subtotal, while the line's own value stays what its text
  // says: 1A3 is 5 by itself and 11 when 1A6 asks for it. Leading zeros do not matter here either,
  // so 1A1 finds 001A1.
  std::vector<D11Row> rows{
      {.text = "2 =", .address = "1A0"},
      {.kind = "H", .text = "3 =", .address = "001A1"},  // auxiliary: addressable, not summed
      {.kind = "S", .text = "4 =", .address = "1A2"},
      {.kind = "Z", .text = "5 =", .address = "1A3"},  // 2 + 4 + 5
      {.group = "B", .text = "7 =", .address = "1A4"},
      {.group = "B", .kind = "Z", .fn = "  ", .address = "1A5"},  // empty line: 7
      {.text = "1A1 + 1A3 + 1A5 =", .address = "1A6"},            // 3 + 11 + 7
      {.kind = "P", .text = "1 =", .address = "1A7"},  // back to the start of the OZ: 2+4+5+7+21+1
      {.text = "1A7 =", .address = "1A8"},
      {.oz = "010200020", .text = "2B1 =", .address = "2B0"},
      {.oz = "010200020", .text = "2B0 =", .address = "2B1"},
      {.oz = "010200020", .text = "2B0 + 1 ="},
      {.oz = "010200020", .text = "9A9 ="},
      {.oz = "010200020", .text = "1 =", .address = "1A0"},
  };
  std::vector<std::string> lines;
  for (const D11Row& r : rows) lines.push_back(r.str());
  D11File f = D11::parse(d11File(lines));
  ASSERT_EQ(f.statements.size(), rows.size());
  auto value = [&](std::size_t i) { return f.statements[i].value; };
  EXPECT_EQ(value(3), 5);
  EXPECT_EQ(value(6), 21);
  EXPECT_EQ(value(8), 40);
  EXPECT_EQ(value(10), std::nullopt);
  EXPECT_EQ(
      issueTexts(f),
      (std::vector<std::string>{
          "Zeile 14, OZ 010200020: Adresse 1A0 mehrfach vergeben",
          "Zeile 10, OZ 010200020: Rechenansatz nicht berechnet: Zirkelbezug über Adresse 2B0",
          "Zeile 11, OZ 010200020: Rechenansatz nicht berechnet: Zirkelbezug über Adresse 2B0",
          "Zeile 12, OZ 010200020: Rechenansatz nicht berechnet: Zirkelbezug über Adresse 2B0",
          "Zeile 13, OZ 010200020: Rechenansatz nicht berechnet: Adresse 9A9 nicht gefunden"}));
  ASSERT_EQ(f.positions.size(), 2u);
  // The position adds up the lines' own values, not the subtotals; otherwise 2 and 4 would count
  // again through 1A3. The auxiliary 3 and the empty Z line are left out, which leaves seven
  // statements.
  EXPECT_EQ(f.positions[0].quantity, 2 + 4 + 5 + 7 + 21 + 1 + 40);
  EXPECT_TRUE(f.positions[0].sMarked);
  EXPECT_EQ(f.positions[0].count, 7);
  EXPECT_EQ(f.positions[1].quantity, 1);
}

TEST(D11Read, AuxiliaryStatementsStillNameTheirPosition) {
  D11File f = D11::parse(d11File({D11Row{.oz = "010200030", .kind = "H", .text = "3 ="}.str()}));
  ASSERT_EQ(f.positions.size(), 1u);
  EXPECT_EQ(f.positions[0].quantity, 0);
  EXPECT_EQ(f.positions[0].count, 0);
}

// References chain forward through 10,000 statements: valued without the
// call stack, each once.
TEST(D11Read, LongChainsOfReferencesAreValued) {
  std::vector<std::string> lines;
  const int n = 10'000;
  for (int i = 0; i < n; ++i) {
    // The digit runs fastest: statement 0 is 1A0, 9 is 1A9, 10 is 2A0, and the last, 9999, is
    // 1000A9, within the four digits an address may have.
    std::string next = std::to_string((i + 1) / 10 + 1) + "A" + std::to_string((i + 1) % 10);
    std::string self = std::to_string(i / 10 + 1) + "A" + std::to_string(i % 10);
    lines.push_back(D11Row{.text = i + 1 < n ? next + " + 1 =" : "1 =", .address = self}.str());
  }
  D11File f = D11::parse(d11File(lines));
  EXPECT_TRUE(f.issues.empty());
  // Statement i is worth n - i, so the first gives 10,000 and the position 1 + 2 + ... + n = n(n +
  // 1) / 2.
  EXPECT_EQ(f.statements.front().value, n);
  EXPECT_EQ(f.positions[0].quantity, static_cast<double>(n) * (n + 1) / 2);
}

// A reference ahead to a subtotal over 20,000 statements not yet valued:
// the subtotal is summed once, not walked again after each statement.
TEST(D11Read, SubtotalsAheadAreSummedOnce) {
  // The reference stands under another OZ, and a P line goes back to the start of its own OZ. The
  // subtotal thus covers the 20,000 ones and its own 1, but not the statement that asks for it,
  // which would be a cycle.
  std::vector<std::string> lines{D11Row{.oz = "010100010", .text = "9P9 ="}.str()};
  for (int i = 0; i < 20'000; ++i) lines.push_back(D11Row{.text = "1 ="}.str());
  lines.push_back(D11Row{.kind = "P", .text = "1 =", .address = "9P9"}.str());
  D11File f = D11::parse(d11File(lines));
  EXPECT_TRUE(f.issues.empty());
  EXPECT_EQ(f.statements.front().value, 20'001);
}

TEST(D11Read, InfiniteSumsNeverReachAPosition) {
  // Each value is finite, but their sum of 3.4e308 is beyond a double. The position keeps the
  // first value and the second is reported as not summed.
  D11Row huge{.fn = "00", .text = valueColumns({"1,7e308"}, "=")};
  D11File f = D11::parse(d11File({huge.str(), huge.str()}));
  EXPECT_EQ(f.positions[0].quantity, 1.7e308);
  EXPECT_EQ(issueTexts(f),
            (std::vector<std::string>{"Zeile 2, OZ 010200010: Rechenansatz nicht summiert: Summe "
                                      "ist keine endliche Zahl"}));
}

TEST(D11Read, Latin1FilesKeepTheirUmlautsInTheColumns) {
  // "?" holds the place of one character, written in either encoding.
  std::string line = D11Row{.location = "K?che", .text = "2 =", .address = "1A0"}.str();
  std::string latin1 = line, utf8 = line;
  latin1.replace(latin1.find('?'), 1, "\xFC");
  utf8.replace(utf8.find('?'), 1, "ü");
  // The UTF-8 line counts "ü" as one column too.
  for (const std::string& bytes : {latin1, utf8}) {
    // `D11::read` must tell the encodings apart from the bytes alone. If "ü" counted as two
    // columns, the address would slip one column to the right and no longer read as 1A0.
    D11File f = D11::read(bytes);
    ASSERT_EQ(f.statements.size(), 1u);
    EXPECT_EQ(f.statements[0].value, 2);
    EXPECT_EQ(f.statements[0].last().address, "1A0");
    EXPECT_TRUE(f.issues.empty());
  }
  // The literal is split because a hex escape swallows as many hex digits as follow, and the c of
  // `che` is one. The * marks a text line, so no statement results.
  D11File t = D11::read(
      "11010200010 *01.02.2025 K\xFC"
      "che M\xFCller\r\n");
  EXPECT_TRUE(t.statements.empty());
}

}  // namespace
}  // namespace korvane
