#include "core/src/boq/gaeb_legacy.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/src/base/errors.h"
#include "core/src/base/json.h"
#include "core/src/base/text.h"
#include "core/tests/boq/gaeb_fixtures.h"
#include "core/tests/support/run_tool.h"

namespace korvane {
namespace {

using namespace testing;
using L = GaebLegacyImporter;

// ---- GAEB 2000 ----

// A P83 of one title with two positions; `extra` goes into the first position.
std::string p83(const std::string& extra = "",
                const std::string& header = "[SummeNachNL]1.000,00[end]") {
  return "#begin[GAEB]\r\n"
         "#begin[PrjInfo]\r\n[Name]P-7[end]\r\n[Bez]Sporthalle "
         "&#252;berdacht[end]\r\n#end[PrjInfo]\r\n"
         "#begin[Vergabe]\r\n[DP] 83 [end]\r\n#begin[LV]\r\n"
         "#begin[LVInfo]\r\n[Bez]LV-Titel[end]\r\n" +
         header +
         "\r\n"
         "#begin[LVGlied]\r\n[Typ]LVStufe[end]\r\n[Laenge]2[end]\r\n#end[LVGlied]\r\n"
         "#begin[LVGlied]\r\n[Typ]LVStufe[end]\r\n[Laenge] 2 [end]\r\n#end[LVGlied]\r\n"
         "#begin[LVGlied]\r\n[Typ]Position[end]\r\n[Laenge]4[end]\r\n#end[LVGlied]\r\n"
         "#end[LVInfo]\r\n"
         "#begin[LVBereich]\r\n[OZ]01[end]\r\n[Bez] Rohbau [end]\r\n[NLProz]2,5[end]\r\n"
         "[Summe]400,00[end]\r\n"
         "#begin[Los]\r\n"
         "#begin[Position]\r\n[OZ]01020010[end]\r\n[ME]Psch[end]\r\n[Menge]1.234,5[end]\r\n"
         "[EP]10,00[end]\r\n[GB]12.346,00[end]\r\n" +
         extra +
         "#begin[Beschreibung]\r\n"
         "[Kurztext]{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Beton C25/30\\par "
         "Festigkeit}[end]\r\n"
         "[Kurztext]zweiter[end]\r\n"
         "[Langtext]{\\rtf1 Zeile\\tab 1\\par\\par\\par\\par Zeile \\'e4\\'80 2}[end]\r\n"
         "#end[Beschreibung]\r\n#end[Position]\r\n"
         "#begin[Position]\r\n[OZ]010200105[end]\r\n[PosArt]NE[end]\r\n"
         "#begin[Beschreibung]\r\n[Langtext]  \r\n  Zeile 1  [end]\r\n#end[Beschreibung]\r\n"
         "#end[Position]\r\n"
         "#begin[Hinweis]\r\n#begin[Position]\r\n[OZ]9999[end]\r\n#end[Position]\r\n#end[Hinweis]"
         "\r\n"
         "#end[Los]\r\n#end[LV]\r\n"
         "#begin[LVBereich]\r\n[OZ]02[end]\r\n[Summe]500,00[end]\r\n#end[LVBereich]\r\n"
         "#end[LV]\r\n#end[Vergabe]\r\n#end[GAEB]\r\n";
}

TEST(Gaeb2000, ReadsSectionsTextsAndNumbers) {
  GaebBoq boq = GaebImporter::parse(p83());
  EXPECT_EQ(boq.phase, 83);
  EXPECT_EQ(boq.projectName, "P-7");
  EXPECT_EQ(boq.projectLabel, "Sporthalle überdacht");
  ASSERT_EQ(boq.categories.size(), 2u);
  EXPECT_EQ(boq.categories[0].oz, "01");
  EXPECT_EQ(boq.categories[0].title, "Rohbau");
  EXPECT_EQ(boq.categories[0].discountPercent, "2.5"_d);
  ASSERT_EQ(boq.items.size(), 2u) << "positions inside a lot are found, those of a note not";
  const GaebItem& a = boq.items[0];
  EXPECT_EQ(a.oz, "01.02.0010");
  EXPECT_EQ(a.shortText, "Beton C25/30") << "the first Kurztext, its first line";
  EXPECT_EQ(a.longText, "Zeile 1\n\nZeile ä€ 2");
  EXPECT_EQ(a.unit, "Psch");
  EXPECT_TRUE(a.lumpSum);
  EXPECT_EQ(a.quantity, "1234.5"_d);
  EXPECT_EQ(a.unitPrice, "10"_d);
  EXPECT_EQ(a.total, "12346"_d);
  EXPECT_EQ(a.categoryPath, std::vector<std::string>{"Rohbau"});
  EXPECT_EQ(a.kind, GaebItemKind::normal);
  const GaebItem& b = boq.items[1];
  EXPECT_EQ(b.oz, "01.02.0010.5") << "the index character keeps the items apart";
  EXPECT_EQ(b.kind, GaebItemKind::provisionalWithoutTotal);
  EXPECT_EQ(b.longText, "  \r\n  Zeile 1  ") << "no RTF: kept as it stands";
  EXPECT_EQ(b.shortText, "Zeile 1");
  EXPECT_EQ(boq.warnings,
            (std::vector<std::string>{
                "Position 01.02.0010: Gesamtbetrag laut Datei 12.346,00 weicht von Menge × EP "
                "12.345,00 ab",
                "Gesamtsumme im Dateikopf (1.000,00 €) passt nicht zu den Titelsummen (900,00 €); "
                "die Titelsummen werden verwendet"}));
}

TEST(Gaeb2000, KindsHeaderCheckAndErrors) {
  // Bedarf 1 is provisional too (no total check then); a header that agrees gives no warning.
  GaebBoq boq = GaebImporter::parse(p83("[Bedarf] 1 [end]\r\n", "[Summe]900,00[end]"));
  EXPECT_EQ(boq.items[0].kind, GaebItemKind::provisionalWithoutTotal);
  EXPECT_TRUE(boq.warnings.empty()) << boq.warnings.size();

  auto errorOf = [](const std::string& text) -> std::string {
    try {
      L::parseGaeb2000(text);
    } catch (const FormatError& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(errorOf("#begin[GAEB]#begin[PrjInfo]#end[PrjInfo]"),
            "GAEB 2000: Abschnitt Vergabe fehlt");
  EXPECT_EQ(errorOf("#begin[Vergabe]#end[Vergabe]"), "GAEB 2000: Leistungsverzeichnis fehlt");
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "#begin[X]";
  EXPECT_EQ(errorOf("#begin[Vergabe]" + deep), "GAEB-Datei zu tief verschachtelt");
}

TEST(Gaeb2000, TokenizerIsLenient) {
  // No GAEB wrapper; "[end]" where a key is expected and odd brackets between
  // sections are passed over; "#end[LV]" closes whatever is open; more ends
  // than begins never close the root; the first of two keys wins.
  std::string text =
      "[end] [1] [a b] #begin[Vergabe][DP]84[end][DP]85[end]#begin[LV]#begin[LVBereich]"
      "[OZ]01[end][Bez]A [x] B[end]#end[LV]#end[X]#end[Y]#end[Z]#begin[LVBereich][OZ]02[end]"
      "#end[LVBereich]#end[LV]";
  GaebBoq boq = L::parseGaeb2000(text);
  EXPECT_EQ(boq.phase, 84);
  ASSERT_EQ(boq.categories.size(), 1u) << "the second title lies outside the LV";
  EXPECT_EQ(boq.categories[0].title, "A [x] B");

  // A key without "[end]", a section name or a key without "]": the sections so far.
  for (const char* cut : {"[Bez]offen", "#begin[Pos", "[Bez", "#end[LV"}) {
    GaebBoq partial = L::parseGaeb2000(
        std::string("#begin[Vergabe]#begin[LV]#begin[LVBereich][OZ]03[end]") + cut);
    ASSERT_EQ(partial.categories.size(), 1u) << cut;
    EXPECT_EQ(partial.categories[0].oz, "03");
  }
}

TEST(Gaeb2000, OzWithoutPointsIsCutByTheBreakdown) {
  auto ozOf = [](const std::string& levels, const std::string& oz) {
    std::string lv = "#begin[Vergabe]#begin[LV]#begin[LVInfo]" + levels +
                     "#begin[LVGlied][Typ]Position[end][Laenge]4[end]#end[LVGlied]#end[LVInfo]"
                     "#begin[Position][OZ]" +
                     oz + "[end]#end[Position]#end[LV]#end[Vergabe]";
    return L::parseGaeb2000(lv).items.at(0).oz;
  };
  auto level = [](int w) {
    return "#begin[LVGlied][Typ]LVStufe[end][Laenge]" + std::to_string(w) + "[end]#end[LVGlied]";
  };
  std::string twoTwo = level(2) + level(2);
  EXPECT_EQ(ozOf(twoTwo, "01020010"), "01.02.0010");
  EXPECT_EQ(ozOf(twoTwo, " 010200105 "), "01.02.0010.5");
  EXPECT_EQ(ozOf(twoTwo, "0102001"), "01.02.001");
  EXPECT_EQ(ozOf(twoTwo, "0102"), "01.02");
  EXPECT_EQ(ozOf(twoTwo, "01.2.10"), "01.2.10");
  EXPECT_EQ(ozOf(level(2) + level(3), "12"), "12");
  EXPECT_EQ(ozOf("", "01020010"), "01020010") << "no levels: unchanged";
}

TEST(Gaeb2000, RtfToText) {
  struct Case {
    std::string rtf;
    std::string text;
  };
  for (const Case& c : {
           Case{"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Beton C25/30\\par Festigkeit}",
                "Beton C25/30\nFestigkeit"},
           Case{"{\\rtf1 \\'e4\\'80\\'83\\'9f\\'zz!}", "ä€ƒŸ!"},
           Case{"{\\rtf1 \\u8364?\\u8364 x}", "€€x"},
           Case{"{\\rtf1 \\u-3913?}", "\uF0B7"},
           Case{"{\\rtf1 \\u55357?\\u56832?!}", "😀!"},
           Case{"{\\rtf1 \\u-10179?\\u-8704?}", "😀"},
           Case{"{\\rtf1 \\u55357?x}", "\uFFFDx"},
           Case{"{\\rtf1 \\u56832? \\u0? \\u1114112? \\u99999999999999999999?}",
                "\uFFFD \uFFFD \uFFFD \uFFFD"},
           Case{"{\\rtf1 a\\~b\\-c\\_d\\\\e\\{f\\}}", "a bcd\\e{f}"},
           Case{"{\\rtf1{\\*\\generator x;}{\\colortbl;\\red0;}{\\info{\\title T}}A\\tab\\tab B}",
                "A B"},
           Case{"{\\rtf1 Zeile\r\n 1\\line   2\\par\\par\\par\\par 3\\}", "Zeile 1\n2\n\n3}"},
           Case{"{\\rtf1 x\\", "x"},
           Case{"{\\rtf1 \\'e", ""},
           Case{"  {\\rtf1 y}", "y"},
           Case{"plain {text}", "plain {text}"},
       }) {
    std::string out = L::rtfToText(c.rtf);
    EXPECT_EQ(out, c.text) << c.rtf;
    EXPECT_TRUE(isValidUtf8(out)) << c.rtf;
  }
}

TEST(Gaeb2000, EntitiesAndGermanNumbers) {
  std::string lv =
      "#begin[Vergabe]#begin[LV]#begin[Position][OZ]1[end][ME]m&#178;[end]"
      "#begin[Beschreibung][Kurztext]&#128; &#0; &#55357;&#56832; &#99999999; &#x41; &#65;[end]"
      "#end[Beschreibung]#end[Position]#end[LV]";
  GaebItem it = L::parseGaeb2000(lv).items.at(0);
  EXPECT_EQ(it.unit, "m²");
  EXPECT_EQ(it.shortText, "€ \uFFFD 😀 \uFFFD &#x41; A");
  EXPECT_EQ(L::_dec("1.234,56"), "1234.56"_d);
  EXPECT_EQ(L::_dec(" 12.50 "), "1250"_d);
  EXPECT_EQ(L::_dec(""), std::nullopt);
  EXPECT_EQ(L::_dec("zwölf"), std::nullopt);
}

// ---- GAEB 90 ----

// A record: its type and the columns from 3 on, padded to 80 characters.
std::string rec(const std::string& type, const std::string& rest) {
  std::string line = type + rest;
  if (line.size() < 74) line += std::string(74 - line.size(), ' ');
  return line + "000001";
}

// Columns a.. of a record filled with `text`.
std::string at(std::string line, std::size_t column, const std::string& text) {
  if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
  line.replace(column - 1, text.size(), text);
  return line;
}

std::string d83(const std::vector<std::string>& records) {
  std::string out =
      rec("00", "        83                                                  1122PPPPI") + "\n";
  for (const std::string& r : records) out += r + "\n";
  return out;
}

TEST(Gaeb90, RecordsToItems) {
  std::string item21 = at(at(rec("21", "01020010 "), 24, "00000012500"), 35, "m2  ");
  std::string prices = at(at(rec("23", ""), 12, "00001050"), 24, "0000013125");
  std::string text = d83({
      rec("01", "Projekt Nord"),
      rec("11", "01       "),
      rec("12", "Rohbauarbeiten"),
      rec("12", "ignoriert"),
      rec("11", "0102     "),
      item21,
      prices,
      rec("25", "Mauerwerk aus"),
      rec("25", "Kalksandstein"),
      rec("26", "   Lange Zeile   "),
      rec("26", "   "),
      rec("26", "   zwei"),
      at(rec("21", " 1 2  20 "), 62, "R"),
      at(rec("23", ""), 24, "00000200"),
      rec("26", "   Nur Langtext"),
      rec("31", "01       "),
      rec("11", "02       "),
      at(at(rec("21", "02  00300"), 13, "E"), 35, "Psch"),
      at(at(rec("21", "02  0040A"), 24, "00000002000"), 35, "St"),
      at(rec("23", ""), 24, "00000500"),
      rec("25", "Stein"),
      "x",
  });
  GaebBoq boq = GaebImporter::parse(text);
  EXPECT_EQ(boq.phase, 83);
  EXPECT_EQ(boq.projectName, "Projekt Nord");
  EXPECT_EQ(boq.projectLabel, "Projekt Nord");
  ASSERT_EQ(boq.categories.size(), 3u);
  EXPECT_EQ(boq.categories[0].title, "Rohbauarbeiten") << "only the first record 12";
  EXPECT_EQ(boq.categories[1].oz, "01.02");
  ASSERT_EQ(boq.items.size(), 4u);
  const GaebItem& a = boq.items[0];
  EXPECT_EQ(a.oz, "01.02.0010");
  EXPECT_EQ(a.quantity, "12.5"_d);
  EXPECT_EQ(a.unitPrice, "10.50"_d);
  EXPECT_EQ(a.total, "131.25"_d);
  EXPECT_EQ(a.unit, "m2");
  EXPECT_EQ(a.shortText, "Mauerwerk aus Kalksandstein");
  EXPECT_EQ(a.longText, "Lange Zeile\n\nzwei");
  EXPECT_EQ(a.categoryPath, (std::vector<std::string>{"Rohbauarbeiten", ""}));
  const GaebItem& b = boq.items[1];
  EXPECT_EQ(b.oz, "01.02.0020");
  EXPECT_EQ(b.shortText, "Nur Langtext");
  EXPECT_EQ(b.kind, GaebItemKind::provisionalWithoutTotal) << "R in column 62";
  EXPECT_EQ(b.unitPrice, "2"_d) << "the total stands in for a missing unit price";
  // Record 31 closed 01; the title path of 02 alone.
  const GaebItem& c = boq.items[2];
  EXPECT_EQ(c.oz, "02.0030");
  EXPECT_EQ(c.categoryPath, std::vector<std::string>{""});
  EXPECT_TRUE(c.lumpSum);
  EXPECT_EQ(c.kind, GaebItemKind::provisionalWithoutTotal);
  const GaebItem& d = boq.items[3];
  EXPECT_EQ(d.oz, "02.0040.A") << "the index column";
  EXPECT_EQ(d.unitPrice, std::nullopt) << "quantity 2: the total is no unit price";
  EXPECT_EQ(boq.warnings, std::vector<std::string>{"Position 02.0030 ohne Text"});
}

TEST(Gaeb90, OzSplittingLineEndsAndCodePage) {
  auto ozOf = [](const std::string& field) {
    return GaebImporter::parse(d83({rec("21", field), rec("25", "x")})).items.at(0).oz;
  };
  EXPECT_EQ(ozOf("01020010 "), "01.02.0010");
  EXPECT_EQ(ozOf(" 1 2  10 "), "01.02.0010");
  EXPECT_EQ(ozOf("01  0010 "), "01.0010");
  EXPECT_EQ(ozOf("010200100"), "01.02.0010") << "index 0 is none";
  std::string noMask =
      "00        83\n" + rec("21", " 10      ") + "\n" + rec("11", "01       ") + "\n";
  GaebBoq plain = GaebImporter::parse(noMask);
  EXPECT_EQ(plain.items.at(0).oz, "0010");
  EXPECT_EQ(plain.categories.at(0).oz, "");

  std::string lf = d83({rec("21", "01020010 "), rec("25", "\x84\x94\x81\xE1"), rec("11", "02")});
  std::string crlf;
  for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  GaebBoq a = GaebImporter::parse(lf), b = GaebImporter::parse(crlf);
  EXPECT_EQ(a.items.at(0).shortText, "äöüß");
  EXPECT_EQ(b.items.at(0).shortText, a.items.at(0).shortText);
  EXPECT_EQ(b.categories.at(0).oz, a.categories.at(0).oz);

  // A record 12 after the record 31 that closed its category: nothing to replace on the stack.
  GaebBoq late = GaebImporter::parse(
      d83({rec("11", "01"), rec("31", "01"), rec("12", "Titel"), rec("21", "01010010 ")}));
  EXPECT_EQ(late.categories.at(0).title, "Titel");
  EXPECT_TRUE(late.items.at(0).categoryPath.empty());
}

TEST(GaebLegacy, AnOzThatStillRepeatsWarnsOnce) {
  std::string p83 = "#begin[Vergabe]#begin[LV]";
  for (int i = 0; i < 3; ++i)
    p83 +=
        "#begin[Position][OZ]0010[end]#begin[Beschreibung][Kurztext]x[end]#end[Beschreibung]"
        "#end[Position]";
  EXPECT_EQ(L::parseGaeb2000(p83).warnings,
            std::vector<std::string>{"Position 0010 kommt im LV mehrfach vor"});
  GaebBoq d = GaebImporter::parse(d83({rec("21", "01020010 "), rec("21", "01020010 "),
                                       rec("25", "x"), rec("21", "010200101"), rec("25", "y")}));
  EXPECT_EQ(d.warnings, (std::vector<std::string>{"Position 01.02.0010 ohne Text",
                                                  "Position 01.02.0010 kommt im LV mehrfach vor"}));
  EXPECT_EQ(d.items.back().oz, "01.02.0010.1");
}

// The GAEB 90 sample against the CSV it was made from: short texts (records 25
// hold the first line only), quantities and units, umlauts included.
TEST(Gaeb90Corpus, SampleReadsAsItsSourceCsv) {
  KORVANE_REQUIRE_CORPORA(corpora);
  GaebBoq boq = GaebImporter::parse(fileBytes(corpora / kGaeb90Sample));
  ASSERT_EQ(boq.items.size(), 62u);
  EXPECT_EQ(boq.phase, 83);
  EXPECT_TRUE(boq.warnings.empty());

  // Python's csv module reads the source; its last item is missing there.
  const auto csvPath = corpora / "gaeb/gaeb90/Sample-2024-06-30_SourceData.csv";
  const std::string script =
      "import csv,sys\n"
      "for r in list(csv.reader(open(sys.argv[1], encoding='latin-1', newline=''), "
      "delimiter=';'))[1:]:\n"
      "  if len(r) > 5 and r[4].strip():\n"
      "    print(r[1].strip() + '\\t' + r[3] + '\\t' + r[4] + '\\t' + r[5])\n";
  ToolResult csv =
      runTool(debianPython() + " -c " + shellQuote(script) + " " + shellQuote(csvPath.string()));
  ASSERT_EQ(csv.exitCode, 0);
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(csv.output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
    rows.push_back(cells);
  }
  ASSERT_EQ(rows.size(), 61u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const GaebItem& it = boq.items[i];
    const std::string& shortText = rows[i][1];
    EXPECT_EQ(shortText.rfind(it.shortText, 0), 0u) << it.oz << ": " << shortText;
    std::string qty = rows[i][2];
    std::replace(qty.begin(), qty.end(), ',', '.');
    EXPECT_EQ(it.quantity, Decimal::parse(qty)) << it.oz;
    EXPECT_EQ(it.unit, rows[i][3]) << it.oz;
  }
  EXPECT_EQ(boq.items[0].oz, "01.01.0010");
  EXPECT_EQ(boq.items[0].shortText, "PE-Rohr  Wavin DN70 einschl. Formstücke");
  EXPECT_EQ(boq.categories[2].title, "KG420 Wärmeversorgungsanlagen");

  Json items = Json::array();
  for (const GaebItem& i : boq.items)
    items.push_back(Json{{"oz", i.oz},
                         {"shortText", i.shortText},
                         {"unit", i.unit},
                         {"quantity", i.quantity ? i.quantity->toString() : ""}});
  writeOut(testOutDir("gaeb") / "gaeb90-sample.json", Json{{"items", items}}.dump(2));
}

}  // namespace
}  // namespace korvane
