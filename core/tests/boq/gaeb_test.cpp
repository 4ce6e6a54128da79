/*
 * Feeds GAEB files, many of them built in memory by fixture helpers, to GaebImporter::parse and
 * checks the bill that comes back. Inputs that must fail go through errorOf, which turns a
 * FormatError into its message; ozsOf reduces a parsed bill to its item numbers in order. Problems
 * that do not stop an import land in boq.warnings, and several tests compare that whole list, so
 * an extra warning fails them as much as a missing one. The two corpus tests at the end read files
 * from disk, the last one against a PDF print turned into text.
 */
#include "core/src/boq/gaeb.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/src/base/errors.h"
#include "core/src/base/regex.h"
#include "core/src/base/text.h"
#include "core/tests/boq/gaeb_fixtures.h"
#include "core/tests/support/run_tool.h"

namespace korvane {
namespace {

using namespace testing;

// Returns "" when the parse succeeds, so a case that expects a message also fails if the input is
// accepted. Exceptions other than FormatError are not caught here and fail the calling test.
std::string errorOf(const std::string& bytes) {
  try {
    GaebImporter::parse(bytes);
  } catch (const FormatError& e) {
    return e.what();
  }
  return "";
}

// Keeps the order and the duplicates of boq.items, so one comparison checks count, order and
// numbering together.
std::vector<std::string> ozsOf(const GaebBoq& boq) {
  std::vector<std::string> out;
  for (const GaebItem& i : boq.items) out.push_back(i.oz);
  return out;
}

TEST(GaebImport, RecognisesTheFormByItsFirstBytes) {
  const std::string p83 = "#begin[GAEB]\n#begin[Vergabe]\n[DP]83[end]\n#begin[LV]\n#end[LV]\n";
  EXPECT_EQ(GaebImporter::parse("\xEF\xBB\xBF" + p83).phase, 83) << "byte order mark";
  EXPECT_EQ(GaebImporter::parse("\n\n  " + p83).phase, 83) << "blank lines";
  // In this form the phase is found by its place in record 00, not between tags, so the run of
  // blanks before it matters.
  EXPECT_EQ(GaebImporter::parse("00        83     1122PPPPI\n").phase, 83);
  // Record 00 with a single blank before the phase is no GAEB 90: it fails as XML.
  EXPECT_EQ(errorOf("00 83     1122PPPPI\n").rfind("Keine gültige GAEB-XML-Datei: ", 0), 0u);
}

TEST(GaebImport, HeaderAndTheFourErrorsInTheirOrder) {
  // The project name and label expected below come from the x83 fixture, not from the argument. An
  // empty body is a valid bill: no items, and no warning either.
  GaebBoq boq = GaebImporter::parse(x83(""));
  EXPECT_EQ(boq.phase, 83);
  EXPECT_EQ(boq.projectName, "P-1");
  EXPECT_EQ(boq.projectLabel, "Neubau Schule");
  EXPECT_TRUE(boq.items.empty());
  EXPECT_TRUE(boq.warnings.empty());

  struct Case {
    std::string xml;
    std::string error;
  };
  // The checks run from the outside in: root element, then Award, then BoQ. The last row pins that
  // order: its BoQ exists but lies outside an Award, so the missing Award is what gets reported.
  for (const Case& c : {
           Case{"<Invoice/>", "Keine GAEB-DA-XML-Datei (Wurzelelement ist nicht GAEB)."},
           Case{"<GAEB><PrjInfo/></GAEB>", "GAEB-Datei ohne Vergabe (Award)."},
           Case{"<GAEB><Award><DP>83</DP></Award></GAEB>",
                "GAEB-Datei ohne Leistungsverzeichnis (BoQ)."},
           Case{"<GAEB><BoQ/></GAEB>", "GAEB-Datei ohne Vergabe (Award)."},
       }) {
    EXPECT_EQ(errorOf(c.xml), c.error) << c.xml;
  }
  // Broken XML is told in German; the XML reader's English text stays out.
  EXPECT_EQ(errorOf(""), "Keine gültige GAEB-XML-Datei: kein Wurzelelement (an Stelle 0)");
  // Elements left open count as a mismatched end tag. Positions count from 0: the input has 13
  // characters and 12 is the last of them.
  EXPECT_EQ(errorOf("<GAEB><Award>"),
            "Keine gültige GAEB-XML-Datei: End-Tag passt nicht zum Start-Tag (an Stelle 12)");

  // Any namespace, with or without a prefix; the phase as stated, 0 when none.
  GaebBoq prefixed = GaebImporter::parse(
      "<g:GAEB xmlns:g=\"http://www.gaeb.de/GAEB_DA_XML/DA86/3.3\"><g:Award><g:DP>86</g:DP>"
      "<g:BoQ><g:BoQBody><g:Itemlist><g:Item RNoPart=\"1\"/></g:Itemlist></g:BoQBody></g:BoQ>"
      "</g:Award></g:GAEB>");
  EXPECT_EQ(prefixed.phase, 86);
  EXPECT_EQ(ozsOf(prefixed), std::vector<std::string>{"1"});
  // A phase that is not a number becomes 0 instead of an error, and an empty BoQ is enough to pass
  // the structure checks.
  EXPECT_EQ(GaebImporter::parse("<GAEB><Award><DP>x</DP><BoQ/></Award></GAEB>").phase, 0);
}

TEST(GaebImport, NotUtf8IsReadAsWindows1252AndSaysSo) {
  // \xB2 and \xE4 are not valid UTF-8 where they stand, so the file falls back to the other
  // encoding. \x80 and \x9E tell Windows-1252 from ISO-8859-1: they are € and ž in the first but
  // control characters in the second.
  std::string ansi = x83(itemlist(item("0010", "<QU>m\xB2</QU>", "Geb\xE4ude \x80 \x9E")));
  GaebBoq boq = GaebImporter::parse(ansi);
  ASSERT_EQ(boq.warnings.size(), 1u);
  EXPECT_EQ(boq.warnings[0], "Datei ist nicht UTF-8-kodiert, als Windows-1252 gelesen");
  EXPECT_EQ(boq.items[0].shortText, "Gebäude € ž");
  EXPECT_EQ(boq.items[0].unit, "m²");
  // A byte order mark is no reason for a warning, and the declaration never steers decoding.
  std::string utf8 = x83(itemlist(item("0010", "", "Gebäude")));
  // The declaration now contradicts the bytes, and the bytes must win. If the fixture stopped
  // declaring UTF-8, find would return npos and replace would throw std::out_of_range.
  utf8.replace(utf8.find("UTF-8"), 5, "ISO-8859-1");
  boq = GaebImporter::parse("\xEF\xBB\xBF" + utf8);
  EXPECT_TRUE(boq.warnings.empty());
  EXPECT_EQ(boq.items[0].shortText, "Gebäude");
}

TEST(GaebImport, OzFromTheBreakdownWithIndexAsLastPart) {
  // The breakdown pads numbers to 2, 2 and 4 digits: "1" becomes 01 and "10" becomes 0010, while
  // "A1" is not a number and stays as it is. Index "A" is appended as a part of its own. A blank
  // index counts as none, which makes the fourth item repeat the OZ of the first.
  std::string body = ctgy("1", "Rohbau",
                          ctgy("1", "Mauern",
                               itemlist(item("10", "") + item("A1", "") +
                                        item("10", "", "Mauerwerk", " RNoIndex=\"A\"") +
                                        item("10", "", "Mauerwerk", " RNoIndex=\" \""))));
  GaebBoq boq = GaebImporter::parse(x83(body, bkdn2x2x4()));
  EXPECT_EQ(ozsOf(boq),
            (std::vector<std::string>{"01.01.0010", "01.01.A1", "01.01.0010.A", "01.01.0010"}));
  // A parent is listed before its nested categories, and the OZ of a nested one includes the
  // parent's part.
  EXPECT_EQ(boq.categories[0].oz, "01");
  EXPECT_EQ(boq.categories[1].oz, "01.01");
  // Only an OZ that still repeats warns, once.
  EXPECT_EQ(boq.warnings, std::vector<std::string>{"Position 01.01.0010 kommt im LV mehrfach vor"});

  // Without a breakdown nothing is padded; a breakdown type with blanks still counts.
  EXPECT_EQ(
      ozsOf(GaebImporter::parse(x83(ctgy("1", "R", ctgy("1", "M", itemlist(item("10", ""))))))),
      std::vector<std::string>{"1.1.10"});
  // Type and length are both trimmed before use: the length 3 turns category 7 into 007, and the
  // item length 4 turns 9 into 0009.
  std::string padded =
      "<BoQBkdn><Type> BoQLevel </Type><Length> 3 </Length></BoQBkdn>" + bkdn("Item", 4);
  EXPECT_EQ(ozsOf(GaebImporter::parse(x83(ctgy("7", "R", itemlist(item("9", ""))), padded))),
            std::vector<std::string>{"007.0009"});
}

TEST(GaebImport, RichTextToPlainText) {
  // Adjacent spans join without a separator, and the two no-break spaces shrink to one plain
  // blank. The picture's paragraph and the run of three empty ones each leave a single blank line.
  // A br breaks the line and the blanks around "24 cm" go. List items get a bullet; the comment
  // and the CDATA section add nothing, so the last one reads "Putz".
  const std::string detail =
      "<DetailTxt><Text><p><span>Mauerwerk </span><span>aus\u00A0\u00A0KS,</span></p>"
      "<p><image Type=\"image/jpeg\" Name=\"bagger.jpg\">/9j/4AAQSkZJRgABAQEBLAEs</image></p>"
      "<p><span>Dicke</span><br/><span>  24 cm  </span></p><p/><p/><p/>"
      "<ul><li><span>ohne</span></li><li>Putz<!-- note --><![CDATA[ nicht ]]></li></ul></Text>"
      "</DetailTxt>";
  std::string xml = x83(itemlist("<Item RNoPart=\"1\"><Description><CompleteText>" + detail +
                                 "</CompleteText></Description></Item>"));
  // The item has to be copied: the parsed bill is a temporary that dies at the end of this
  // statement, and a reference into its items would dangle.
  const GaebItem it = GaebImporter::parse(xml).items[0];
  EXPECT_EQ(it.longText, "Mauerwerk aus KS,\n\nDicke\n24 cm\n\n• ohne\n• Putz") << "a picture is no text";
  EXPECT_EQ(it.shortText, "Mauerwerk aus KS,") << "the first line of the long text";

  // Empty paragraphs before the word; no text at all warns.
  std::string empty =
      "<Item RNoPart=\"2\"><Description><CompleteText><DetailTxt><Text><p> </p><p/>"
      "<p>Beton</p></Text></DetailTxt></CompleteText></Description></Item><Item RNoPart=\"3\"/>";
  GaebBoq boq = GaebImporter::parse(x83(itemlist(empty)));
  EXPECT_EQ(boq.items[0].shortText, "Beton");
  EXPECT_EQ(boq.warnings, std::vector<std::string>{"Position 3 ohne Text"});
}

TEST(GaebImport, KindsByNotApplAlternativeAndProvis) {
  struct Case {
    std::string children;
    GaebItemKind kind;
  };
  // Values are trimmed before they are compared. NotAppl outranks Provis, but only with Yes; No or
  // an empty element leaves the decision to the other fields. Within an alternative group, serial
  // number 0 is the base offer and stays normal, while number 1 counts as provisional without
  // total.
  for (const Case& c : {
           Case{"", GaebItemKind::normal},
           Case{"<Provis>WithTotal</Provis>", GaebItemKind::provisionalWithTotal},
           Case{"<Provis> WithoutTotal </Provis>", GaebItemKind::provisionalWithoutTotal},
           Case{"<NotAppl>No</NotAppl><Provis>WithTotal</Provis>",
                GaebItemKind::provisionalWithTotal},
           Case{"<NotAppl>Yes</NotAppl><Provis>WithTotal</Provis>", GaebItemKind::notApplicable},
           Case{"<NotAppl/>", GaebItemKind::normal},
           Case{"<ALNGroupNo>1</ALNGroupNo><ALNSerNo>0</ALNSerNo>", GaebItemKind::normal},
           Case{"<ALNGroupNo>1</ALNGroupNo><ALNSerNo>1</ALNSerNo>",
                GaebItemKind::provisionalWithoutTotal},
       }) {
    EXPECT_EQ(GaebImporter::parse(x83(itemlist(item("1", c.children)))).items[0].kind, c.kind)
        << c.children;
  }
}

TEST(GaebImport, NumbersAndTheTotalCheck) {
  // For 0010, 3 × 1.005 = 3.015 rounds to 3.02 and differs from the stated 3.01. The next three
  // carry the same wrong total but stay silent: 0020 is without total, 0030 does not apply and
  // 0040 has no quantity to multiply. 0050 shows that 1234.5 and 1234.50 are equal.
  std::string body = itemlist(
      item("0010", "<Qty>3</Qty><QU>m2</QU><UP>1.005</UP><IT>3.01</IT>") +
      item("0020", "<Provis>WithoutTotal</Provis><Qty>3</Qty><UP>1.005</UP><IT>3.01</IT>") +
      item("0030", "<NotAppl>Yes</NotAppl><Qty>3</Qty><UP>1.005</UP><IT>3.01</IT>") +
      item("0040", "<UP>1.005</UP><IT>3.01</IT>") +
      item("0050", "<Qty>1</Qty><UP>1234.5</UP><IT>1234.50</IT>") +
      item("0060", "<Qty>zwei</Qty><LumpSumItem>Yes</LumpSumItem><QU>psch</QU>"));
  GaebBoq boq =
      GaebImporter::parse(x83(ctgy("1", "T", body), bkdn("BoQLevel", 2) + bkdn("Item", 4)));
  EXPECT_EQ(boq.warnings, std::vector<std::string>{
                              "Position 01.0010: Gesamtbetrag laut Datei 3,01 weicht von Menge × "
                              "EP 3,02 ab"});
  const GaebItem& first = boq.items[0];
  EXPECT_EQ(first.quantity, "3"_d);
  EXPECT_EQ(first.unitPrice, "1.005"_d);
  EXPECT_EQ(first.total, "3.01"_d) << "the stated total is never corrected";
  EXPECT_EQ(first.unit, "m2");
  // A quantity that cannot be read is left empty; it neither stops the import nor adds a warning.
  EXPECT_EQ(boq.items[5].quantity, std::nullopt);
  EXPECT_TRUE(boq.items[5].lumpSum);
}

TEST(GaebImport, CategoriesTitlesDiscountsAndChangeOrders) {
  // The first item has no change order number of its own, nor has its category; it takes N1 from
  // the outer category, two levels up. The second item's own N2 takes precedence.
  std::string inner = ctgy("2", "Mauern", itemlist(item("1", "") + item("2", "<CONo>N2</CONo>")));
  std::string outer =
      ctgy("1", "Rohbau", inner + itemlist(item("9", "")),
           "<CONo>N1</CONo><Totals><DiscountPcnt>3</DiscountPcnt><DiscountAmt>50.5</DiscountAmt>"
           "</Totals>");
  std::string body = outer + itemlist(item("8", "")) +
                     "<Itemlist><MarkupItem RNoPart=\"7\"><MarkupType>AllInCat</MarkupType>"
                     "</MarkupItem></Itemlist>";
  // These totals belong to the whole bill and must not mix with the 3 and 50.5 of category 1.
  GaebBoq boq = GaebImporter::parse(x83(
      body, "", "<Totals><DiscountPcnt>2.5</DiscountPcnt><DiscountAmt>100</DiscountAmt></Totals>"));
  EXPECT_EQ(boq.discountPercent, "2.5"_d);
  EXPECT_EQ(boq.discountAmount, "100"_d);
  ASSERT_EQ(boq.categories.size(), 2u);
  EXPECT_EQ(boq.categories[0].title, "Rohbau");
  EXPECT_EQ(boq.categories[0].discountPercent, "3"_d);
  EXPECT_EQ(boq.categories[0].discountAmount, "50.5"_d);
  EXPECT_EQ(boq.categories[1].oz, "1.2");
  // Nested categories come before the body's own items.
  EXPECT_EQ(ozsOf(boq), (std::vector<std::string>{"1.2.1", "1.2.2", "1.9", "8"}));
  EXPECT_EQ(boq.items[0].changeOrderNo, "N1") << "inherited";
  EXPECT_EQ(boq.items[1].changeOrderNo, "N2");
  EXPECT_EQ(boq.items[3].changeOrderNo, std::nullopt);
  EXPECT_EQ(boq.items[0].categoryPath, (std::vector<std::string>{"Rohbau", "Mauern"}));
  EXPECT_TRUE(boq.items[3].categoryPath.empty());
  // A surcharge is not taken over, but says so.
  EXPECT_EQ(boq.warnings, std::vector<std::string>{"Zuschlagsposition 7 nicht übernommen"});
}

TEST(GaebImport, NestingIsBoundedAndTextStaysUtf8) {
  // 100 levels must fail and 60 must pass, so the limit may move between the two without breaking
  // this test. Rich text nested 200 spans deep fails with the same message.
  std::string deep = itemlist(item("1", ""));
  for (int i = 0; i < 100; ++i) deep = ctgy("1", "T", deep);
  EXPECT_EQ(errorOf(x83(deep)), "GAEB-Datei zu tief verschachtelt");
  std::string shallow = itemlist(item("1", ""));
  for (int i = 0; i < 60; ++i) shallow = ctgy("1", "T", shallow);
  EXPECT_EQ(GaebImporter::parse(x83(shallow)).items.size(), 1u);
  std::string spans = "x";
  for (int i = 0; i < 200; ++i) spans = "<span>" + spans + "</span>";
  EXPECT_EQ(errorOf(x83(itemlist(item("1", "", spans)))), "GAEB-Datei zu tief verschachtelt");

  // The bound does not apply to a plain value: the 2 must still be found under 200,000 elements, a
  // depth at which a walk that calls itself per level risks running out of stack.
  std::string nested;
  for (int i = 0; i < 200000; ++i) nested += "<a>";
  nested += "2";
  for (int i = 0; i < 200000; ++i) nested += "</a>";
  EXPECT_EQ(
      GaebImporter::parse(x83(itemlist(item("1", "<Qty>" + nested + "</Qty>")))).items[0].quantity,
      "2"_d)
      << "numbers below any depth of elements";

  // Character references that name no character never make broken UTF-8.
  GaebBoq boq =
      GaebImporter::parse(x83(itemlist(item("1", "<QU>&#xD800;m</QU>", "a&#99999999;b"))));
  // D800 is a surrogate and 99999999 lies beyond the last code point, 10FFFF. What replaces them
  // is left open; the result just has to be valid UTF-8.
  EXPECT_TRUE(isValidUtf8(boq.items[0].shortText)) << boq.items[0].shortText;
  EXPECT_TRUE(isValidUtf8(boq.items[0].unit));
}

TEST(GaebImport, UnitToUnece) {
  struct Case {
    const char* unit;
    const char* code;
  };
  // Case, Ü included, outer and inner blanks and a trailing dot make no difference. Unknown units
  // such as "lfdm" and the empty string fall back to C62.
  for (const Case& c :
       {Case{" M² ", "MTK"}, Case{"m 2", "MTK"}, Case{"Std.", "HUR"}, Case{"St.", "H87"},
        Case{"STÜCK", "H87"}, Case{"Psch", "LS"}, Case{"lfm", "MTR"}, Case{"cbm", "MTQ"},
        Case{"t", "TNE"}, Case{"Stzg", "SET"}, Case{"lfdm", "C62"}, Case{"", "C62"}}) {
    EXPECT_EQ(unitToUnece(c.unit), c.code) << c.unit;
  }
}

// ---- The corpus ----

TEST(GaebImportCorpus, EveryXmlFileImportsButTheInvoicesAndTheEmptyOne) {
  KORVANE_REQUIRE_CORPORA(corpora);
  // Counts successful imports, not files seen. The exact number at the end keeps the loop from
  // passing over an empty or incomplete corpus.
  int read = 0;
  for (const auto& path : gaebCorpusFiles(corpora)) {
    std::string name = path.filename().string();
    std::string bytes = fileBytes(path);
    // These files do have a GAEB root, or the root check would have answered first.
    if (name == "invoice.x89" || name == "supporting.x89b") {
      EXPECT_EQ(errorOf(bytes), "GAEB-Datei ohne Vergabe (Award).") << name;
    } else if (name == "minimal.x83") {
      EXPECT_EQ(errorOf(bytes), "GAEB-Datei ohne Leistungsverzeichnis (BoQ).") << name;
    } else {
      GaebBoq boq = GaebImporter::parse(bytes);
      EXPECT_FALSE(boq.items.empty()) << name;
      EXPECT_GT(boq.phase, 79) << name;
      for (const GaebItem& i : boq.items) {
        EXPECT_TRUE(isValidUtf8(i.shortText) && isValidUtf8(i.longText)) << name << " " << i.oz;
        EXPECT_FALSE(i.oz.empty()) << name;
      }
      ++read;
    }
  }
  EXPECT_EQ(read, 17);
}

// GAEB's own print of the official tender is the oracle: every item with its
// OZ (index included), quantity and unit, in print order.
TEST(GaebImportCorpus, OfficialTenderAsGaebPrintsIt) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const auto dir = corpora / kOfficialDir;
  // -layout keeps the columns of a table row on one text line, which the pattern below relies on;
  // the final "-" sends the text to standard output.
  ToolResult print = runTool(
      "pdftotext -layout " +
      shellQuote(
          (dir / "Ausdruck-Musterdatei-Bauausfuehrung-GAEB-DA-XML-3.3-06-01-2021.pdf").string()) +
      " -");
  ASSERT_EQ(print.exitCode, 0);
  // Matches an OZ of 3, 3 and 4 digits with an optional one-character index, a quantity with three
  // decimals, and the unit. Headings and running text do not fit and are skipped.
  static const Regex kLine(R"(^\s*(\d{3}\.\d{3}\.\d{4}(?:\.\w)?)\s+([\d.]+,\d{3})\s+(\S+))");
  struct Row {
    std::string oz, quantity, unit;
  };
  std::vector<Row> printed;
  std::size_t begin = 0;
  // The last line may lack a newline; end then becomes the size, and begin moves past it and ends
  // the loop.
  while (begin < print.output.size()) {
    std::size_t end = print.output.find('\n', begin);
    if (end == std::string::npos) end = print.output.size();
    std::string line = print.output.substr(begin, end - begin);
    if (auto m = kLine.search(line)) {
      std::string q(*m->groups[2]);
      // The thousands dots must go before the comma becomes a point: 1.234,500 turns into
      // 1234.500. The other way round the decimal point would be erased too.
      q.erase(std::remove(q.begin(), q.end(), '.'), q.end());
      std::replace(q.begin(), q.end(), ',', '.');
      printed.push_back({std::string(*m->groups[1]), q, std::string(*m->groups[3])});
    }
    begin = end + 1;
  }
  // Checks the reading of the print by itself, so that a change in the PDF text is not mistaken
  // for an import error.
  ASSERT_EQ(printed.size(), 27u);

  GaebBoq boq = GaebImporter::parse(fileBytes(dir / kOfficialX83));
  ASSERT_EQ(boq.items.size(), printed.size());
  for (std::size_t i = 0; i < printed.size(); ++i) {
    const GaebItem& it = boq.items[i];
    EXPECT_EQ(it.oz, printed[i].oz);
    EXPECT_EQ(it.quantity, Decimal::parse(printed[i].quantity)) << it.oz;
    EXPECT_EQ(it.unit, printed[i].unit) << it.oz;
    EXPECT_FALSE(it.shortText.empty()) << it.oz;
  }
  EXPECT_EQ(boq.items[1].kind, GaebItemKind::provisionalWithTotal) << "001.001.0010.1";
  EXPECT_EQ(boq.items[7].kind, GaebItemKind::provisionalWithoutTotal)
      << "the alternative 001.002.0050";
  EXPECT_EQ(boq.warnings,
            std::vector<std::string>{"Zuschlagsposition 002.001.0030 nicht übernommen"});
  EXPECT_EQ(boq.categories.size(), 12u);
  EXPECT_EQ(boq.items[0].categoryPath,
            (std::vector<std::string>{"Bauhauptgewerke", "Baustelleneinrichtung"}));
  EXPECT_EQ(boq.items[0].shortText, "Baustelleneinrichtung einrichten, vorhalten, räumen");
}

}  // namespace
}  // namespace korvane
