#include "core/src/files/xlsx.h"

#include <gtest/gtest.h>

#include "core/src/base/json.h"
#include "core/tests/support/model_files.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

using Bytes = ZipWriter::Bytes;
using korvane::testing::readWithOracle;

std::string part(const Bytes& z, const std::string& name) {
  for (auto& [n, data] : korvane::testing::storedEntries(z))
    if (n == name) return data;
  return "(missing " + name + ")";
}

TEST(Xlsx, PackagePartsAndRelationships) {
  Bytes z = Xlsx::build({{"Lohnmeldung", {{std::string("a")}}}, {"Abwesenheiten", {}}});
  std::vector<std::string> names;
  for (auto& [n, data] : korvane::testing::storedEntries(z)) {
    names.push_back(n);
    EXPECT_EQ(data.rfind(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><)", 0), 0u)
        << n;
    EXPECT_EQ(data.find('\n'), std::string::npos) << n;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                      "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                      "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}));
  std::string types = part(z, "[Content_Types].xml");
  std::size_t wb = types.find(R"(PartName="/xl/workbook.xml")");
  std::size_t s1 = types.find(R"(PartName="/xl/worksheets/sheet1.xml")");
  std::size_t s2 = types.find(R"(PartName="/xl/worksheets/sheet2.xml")");
  std::size_t st = types.find(R"(PartName="/xl/styles.xml")");
  EXPECT_TRUE(wb < s1 && s1 < s2 && s2 < st && st != std::string::npos) << types;

  std::string rels = part(z, "xl/_rels/workbook.xml.rels");
  EXPECT_NE(
      rels.find(
          R"(Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml")"),
      std::string::npos);
  EXPECT_NE(
      rels.find(
          R"(Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml")"),
      std::string::npos);
  EXPECT_NE(
      rels.find(
          R"(Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml")"),
      std::string::npos);
  EXPECT_NE(
      part(z, "xl/workbook.xml").find(R"(<sheet name="Abwesenheiten" sheetId="2" r:id="rId2"/>)"),
      std::string::npos);
  EXPECT_NE(part(z, "xl/styles.xml")
                .find(R"(<cellXfs count="2"><xf/><xf fontId="1" applyFont="1"/></cellXfs>)"),
            std::string::npos);
}

TEST(Xlsx, SheetNamesAreMendedAndCut) {
  Bytes z = Xlsx::build({{std::string(40, 'x'), {}},
                         {"Q1/2026", {}},
                         {"A&B:[*?]\\", {}},
                         {"Prüfbericht für Straßenbau München", {}}});
  std::string wb = part(z, "xl/workbook.xml");
  EXPECT_NE(wb.find(R"(name=")" + std::string(31, 'x') + R"(")"), std::string::npos) << wb;
  EXPECT_NE(wb.find(R"(name="Q1-2026")"), std::string::npos);
  EXPECT_NE(wb.find(R"(name="A&amp;B------")"), std::string::npos);
  EXPECT_NE(wb.find(R"(name="Prüfbericht für Straßenbau Münc")"), std::string::npos)
      << "cut at 31 characters, not bytes";
}

TEST(Xlsx, WorksheetCells) {
  std::vector<XlsxRow> rows = {
      {std::string("Name"), std::string("Betrag")},
      {std::string("  <a> \"b\" 'c'"), std::monostate{}, "1234.50"_d},
      {},
      {std::int64_t{-7}, 2.5},
  };
  rows[3].resize(27, std::monostate{});
  rows[3][26] = std::string("AA");
  EXPECT_EQ(
      Xlsx::_sheet(rows),
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
      R"(<row r="1"><c r="A1" t="inlineStr" s="1"><is><t xml:space="preserve">Name</t></is></c><c r="B1" t="inlineStr" s="1"><is><t xml:space="preserve">Betrag</t></is></c></row>)"
      R"(<row r="2"><c r="A2" t="inlineStr"><is><t xml:space="preserve">  &lt;a&gt; &quot;b&quot; 'c'</t></is></c><c r="C2"><v>1234.5</v></c></row>)"
      R"(<row r="3"></row>)"
      R"(<row r="4"><c r="A4"><v>-7</v></c><c r="B4"><v>2.5</v></c><c r="AA4" t="inlineStr"><is><t xml:space="preserve">AA</t></is></c></row>)"
      R"(</sheetData></worksheet>)");
  EXPECT_NE(Xlsx::_sheet({{7.0}}).find(R"(<c r="A1" s="1"><v>7</v></c>)"), std::string::npos);
}

TEST(Xlsx, ColumnNames) {
  for (auto [n, name] : std::initializer_list<std::pair<std::size_t, const char*>>{
           {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {702, "ZZ"}, {703, "AAA"}})
    EXPECT_EQ(Xlsx::columnName(n), name) << n;
}

TEST(Xlsx, ForbiddenCharactersNeverBreakTheXml) {
  EXPECT_EQ(Xlsx::escape("a\x01"
                         "b\x1F\tc\r\n"),
            "a_x0001_b_x001F_\tc\r\n");
  EXPECT_EQ(Xlsx::escape("_x0041_ _x12_ _"), "_x005F_x0041_ _x12_ _");
  EXPECT_EQ(Xlsx::escape("\xEF\xBF\xBF"), "_xFFFF_");
  EXPECT_EQ(Xlsx::escape("a\xC3(b"), "a\xEF\xBF\xBD(b") << "a bad byte becomes U+FFFD";
  EXPECT_EQ(Xlsx::escape("Müller & Söhne"), "Müller &amp; Söhne");
}

TEST(Xlsx, NonFiniteNumbersAreWrittenAsText) {
  std::string x = Xlsx::_sheet({{}, {std::numeric_limits<double>::infinity()}});
  EXPECT_NE(x.find(R"(<c r="A2" t="inlineStr"><is><t xml:space="preserve">inf</t></is></c>)"),
            std::string::npos)
      << x;
}

TEST(Xlsx, OpenpyxlReadsTheSameCells) {
  XlsxSheets sheets = {
      {"MPEL",
       {{std::string("Pos."), std::string("Bezeichnung"), std::string("Menge")},
        {std::string("01.001"), std::string("Mauerwerk \"KS\" <24 cm> & Putz"), "1234.50"_d},
        {std::string("01.002"), std::monostate{}, std::int64_t{3}},
        {},
        {std::string("  Einrückung"), std::string("Zeile 1\nZeile 2"), -0.25},
        {std::string("Steuer\x01zeichen"), std::string("Ümläut ß €")}}},
      {"Prüfbericht 1/2026", {{std::string("Ergebnis")}, {std::string("ok")}}},
  };
  auto path = korvane::testing::writeOut(korvane::testing::testOutDir("model") / "xlsx.xlsx",
                                         Xlsx::build(sheets));
  auto py = readWithOracle("xlsx", path);
  ASSERT_EQ(py.exitCode, 0) << py.output;
  Json r = Json::parse(py.output)["sheets"];
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["title"], "MPEL");
  EXPECT_EQ(r[1]["title"], "Prüfbericht 1-2026");
  const Json& rows = r[0]["rows"];
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0][2]["value"], "Menge");
  EXPECT_TRUE(rows[0][2]["bold"].get<bool>());
  EXPECT_FALSE(rows[1][0]["bold"].get<bool>());
  EXPECT_EQ(rows[1][1]["value"], "Mauerwerk \"KS\" <24 cm> & Putz");
  EXPECT_EQ(rows[1][2]["ref"], "C2");
  EXPECT_EQ(rows[1][2]["value"], 1234.5);
  ASSERT_EQ(rows[2].size(), 2u);
  EXPECT_EQ(rows[2][1]["ref"], "C3");
  EXPECT_EQ(rows[2][1]["value"], 3);
  EXPECT_TRUE(rows[3].empty());
  EXPECT_EQ(rows[4][0]["value"], "  Einrückung");
  EXPECT_EQ(rows[4][1]["value"], "Zeile 1\nZeile 2");
  EXPECT_EQ(rows[4][2]["value"], -0.25);
  EXPECT_EQ(rows[5][0]["value"], "Steuer_x0001_zeichen");
  EXPECT_EQ(rows[5][1]["value"], "Ümläut ß €");
}

}  // namespace
}  // namespace korvane
