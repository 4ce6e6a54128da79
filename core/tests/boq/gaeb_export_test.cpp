#include "core/src/boq/gaeb_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <pugixml.hpp>
#include <sstream>

#include "core/src/base/errors.h"
#include "core/src/base/json.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/boq/gaeb.h"
#include "core/src/boq/lv.h"
#include "core/src/model/project.h"
#include "core/src/sales/books.h"
#include "core/tests/boq/gaeb_fixtures.h"
#include "core/tests/support/run_tool.h"

namespace korvane {
namespace {

using namespace testing;
using Prices = std::map<std::string, Decimal>;

std::string bidText(const std::string& tender, const Prices& prices) {
  Bytes b = GaebOfferExporter::export_(tender, prices).bytes;
  return std::string(b.begin(), b.end());
}

// The bid parsed again, for looking at what the export wrote.
struct Parsed {
  pugi::xml_document doc;
  explicit Parsed(const std::string& xml) { EXPECT_TRUE(doc.load_string(xml.c_str())) << xml; }
  // The item of that RNoPart (the first one).
  pugi::xml_node item(const std::string& rno) const {
    return doc.find_node([&rno](pugi::xml_node n) {
      return std::string(n.name()) == "Item" && n.attribute("RNoPart").value() == rno;
    });
  }
  pugi::xml_node path(const char* xpath) const { return doc.select_node(xpath).node(); }
};

std::string childNames(pugi::xml_node n) {
  std::string out;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) out += std::string(out.empty() ? "" : " ") + c.name();
  return out;
}

std::string textOf(pugi::xml_node parent, const char* name) {
  return parent.child(name).text().get();
}

TEST(GaebBid, PricesItemsAndWritesPhase84) {
  std::string body = ctgy(
      "1", "Rohbau",
      itemlist(item("10", "<Qty>12.5</Qty><QU>m2</QU>") + item("20", "<Qty>4</Qty><QU>St</QU>") +
               item("30", "<QU>psch</QU>") + item("40", "<Qty>3</Qty>")));
  std::string tender = x83(body, bkdn("BoQLevel", 2) + bkdn("Item", 4));
  GaebBid bid = GaebOfferExporter::export_(
      tender,
      {{"01.0010", "10.5"_d}, {"01.0030", "99.99"_d}, {"01.0040", "1.005"_d}, {"09.0010", "1"_d}});
  std::string xml(bid.bytes.begin(), bid.bytes.end());
  Parsed p(xml);
  EXPECT_EQ(std::string(p.doc.document_element().attribute("xmlns").value()),
            "http://www.gaeb.de/GAEB_DA_XML/DA84/3.3");
  EXPECT_EQ(textOf(p.path("/GAEB/Award"), "DP"), "84");
  pugi::xml_node a = p.item("10");
  EXPECT_EQ(childNames(a), "Qty QU UP IT Description");
  EXPECT_EQ(textOf(a, "UP"), "10.50");
  EXPECT_EQ(textOf(a, "IT"), "131.25");
  EXPECT_EQ(childNames(p.item("20")), "Qty QU Description") << "unpriced: as in the tender";
  EXPECT_EQ(textOf(p.item("30"), "IT"), "99.99") << "no quantity counts as one";
  // The line total from the price itself, 3 × 1.005 = 3.015, not from its two-decimal text.
  EXPECT_EQ(textOf(p.item("40"), "UP"), "1.01");
  EXPECT_EQ(textOf(p.item("40"), "IT"), "3.02");
  EXPECT_EQ(textOf(p.path("/GAEB/Award/BoQ/BoQInfo/Totals"), "Total"), "234.26");
  EXPECT_EQ(childNames(p.path("/GAEB/Award/BoQ/BoQInfo")), "Name BoQBkdn BoQBkdn Totals");
  EXPECT_EQ(bid.unmatchedOz, std::vector<std::string>{"09.0010"});

  // Everything else as read: the texts, the order, the layout.
  GaebBoq before = GaebImporter::parse(tender), after = GaebImporter::parse(xml);
  ASSERT_EQ(after.items.size(), before.items.size());
  for (std::size_t i = 0; i < before.items.size(); ++i) {
    EXPECT_EQ(after.items[i].oz, before.items[i].oz);
    EXPECT_EQ(after.items[i].shortText, before.items[i].shortText);
  }
  // The total from the price itself is a cent off the written price's «Menge × EP».
  EXPECT_EQ(after.warnings, std::vector<std::string>{"Position 01.0040: Gesamtbetrag laut Datei "
                                                     "3,02 weicht von Menge × EP 3,03 ab"});
  // A tender without a header gets one, first in the file.
  EXPECT_EQ(childNames(p.path("/GAEB/GAEBInfo")), "Date Time ProgSystem ProgName");
  std::string rest = xml;
  rest.erase(rest.find("<GAEBInfo>"), rest.find("</GAEBInfo>") + 11 - rest.find("<GAEBInfo>"));
  EXPECT_EQ(rest.substr(0, 100), tender.substr(0, 100).replace(tender.find("DA83"), 4, "DA84"));
}

TEST(GaebBid, WhatCountsTowardsTheTotal) {
  std::string items = item("1", "<Provis>WithoutTotal</Provis><Qty>2</Qty>") +
                      item("2", "<NotAppl>Yes</NotAppl><Qty>2</Qty>") +
                      item("3", "<Provis>WithTotal</Provis><Qty>2</Qty>") +
                      item("4", "<NotAppl>No</NotAppl><Qty>2</Qty>") +
                      item("5", "<NotAppl> </NotAppl><Provis> WithTotal </Provis><Qty>2</Qty>") +
                      item("6", "<ALNGroupNo>1</ALNGroupNo><ALNSerNo>1</ALNSerNo><Qty>2</Qty>") +
                      item("7", "<ALNGroupNo>1</ALNGroupNo><ALNSerNo>0</ALNSerNo><Qty>2</Qty>");
  Prices prices;
  for (int i = 1; i <= 7; ++i) prices[std::to_string(i)] = "10"_d;
  Parsed p(bidText(x83(itemlist(items)), prices));
  for (const char* none : {"1", "2", "6"}) {
    EXPECT_EQ(textOf(p.item(none), "UP"), "10.00") << none;
    EXPECT_EQ(textOf(p.item(none), "IT"), "0.00") << none;
  }
  for (const char* counted : {"3", "4", "5", "7"})
    EXPECT_EQ(textOf(p.item(counted), "IT"), "20.00");
  EXPECT_EQ(textOf(p.path("//BoQInfo/Totals"), "Total"), "80.00");
}

TEST(GaebBid, CategoryAndBillTotalsWithDiscounts) {
  std::string first = ctgy("1", "A", itemlist(item("1", "<Qty>1</Qty>")), "");
  first.insert(first.rfind("</BoQCtgy>"), "<Totals><DiscountPcnt>3</DiscountPcnt></Totals>");
  std::string second = ctgy("2", "B", itemlist(item("1", "<Qty>1</Qty>")));
  second.insert(second.rfind("</BoQCtgy>"), "<Totals><Total>1</Total><VAT>19</VAT></Totals>");
  std::string bill =
      "<Totals><DiscountPcnt>2.5</DiscountPcnt><VAT>19</VAT><TotalNet>0</TotalNet>"
      "<VATAmount>0</VATAmount><TotalGross>0</TotalGross></Totals>";
  Parsed p(bidText(x83(first + second, "", bill), {{"1.1", "1000"_d}, {"2.1", "500"_d}}));
  pugi::xml_node t1 = p.path("/GAEB/Award/BoQ/BoQBody/BoQCtgy[1]/Totals");
  EXPECT_EQ(textOf(t1, "Total"), "1000.00");
  EXPECT_EQ(textOf(t1, "TotAfterDisc"), "970.00");
  EXPECT_EQ(childNames(t1), "Total DiscountPcnt TotAfterDisc") << "in the schema's order";
  EXPECT_EQ(childNames(p.path("/GAEB/Award/BoQ/BoQBody/BoQCtgy[2]/Totals")), "Total VAT");
  pugi::xml_node t = p.path("/GAEB/Award/BoQ/BoQInfo/Totals");
  EXPECT_EQ(textOf(t, "Total"), "1470.00");
  EXPECT_EQ(textOf(t, "TotAfterDisc"), "1433.25");
  EXPECT_EQ(textOf(t, "TotalNet"), "1433.25");
  // What the tender carries of VAT and gross follows the new net.
  EXPECT_EQ(textOf(t, "VATAmount"), "272.32");
  EXPECT_EQ(textOf(t, "TotalGross"), "1705.57");
  EXPECT_EQ(childNames(t), "Total DiscountPcnt TotAfterDisc VAT TotalNet VATAmount TotalGross");

  // A fixed discount lowers the amount as well, and the sum above it.
  std::string fixed = ctgy("1", "A", itemlist(item("1", "<Qty>1</Qty>")));
  fixed.insert(fixed.rfind("</BoQCtgy>"), "<Totals><DiscountAmt>100</DiscountAmt></Totals>");
  Parsed q(bidText(x83(fixed, "", "<Totals/>"), {{"1.1", "1000"_d}}));
  EXPECT_EQ(textOf(q.path("//BoQCtgy/Totals"), "TotAfterDisc"), "900.00");
  EXPECT_EQ(textOf(q.path("//BoQInfo/Totals"), "Total"), "900.00");
}

TEST(GaebBid, OzLikeTheImportWithIndexAndTrimmedBreakdown) {
  std::string breakdown =
      "<BoQBkdn><Type> BoQLevel </Type><Length>2</Length></BoQBkdn>"
      "<BoQBkdn><Type>Item\n</Type><Length> 4 </Length></BoQBkdn>";
  std::string items =
      item("10", "<Qty>1</Qty>") + item("10", "<Qty>1</Qty>", "Index", " RNoIndex=\"A\"");
  std::string tender = x83(ctgy("1", "T", itemlist(items)), breakdown);
  GaebBoq boq = GaebImporter::parse(tender);
  ASSERT_EQ(boq.items.size(), 2u);
  EXPECT_EQ(boq.items[1].oz, "01.0010.A");
  GaebBid bid = GaebOfferExporter::export_(tender, {{"01.0010", "1"_d}, {"01.0010.A", "2"_d}});
  EXPECT_TRUE(bid.unmatchedOz.empty());
  GaebBoq back = GaebImporter::parse(bid.bytes);
  EXPECT_EQ(back.items[0].unitPrice, "1"_d);
  EXPECT_EQ(back.items[1].unitPrice, "2"_d) << "the index item is priced apart";
}

TEST(GaebBid, KeepsWhatItDoesNotPriceAndWritesUtf8) {
  std::string tender =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<!-- Ausschreibung -->\r\n"
      "<?gaeb hint?>\r\n<!DOCTYPE GAEB>\r\n"
      "<g:GAEB xmlns:g=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\">\r\n <g:Award><g:DP>83</g:DP>"
      "<g:BoQ><g:BoQInfo/><g:BoQBody><g:Itemlist>\r\n  <g:Item "
      "RNoPart=\"1\"><g:QU>m\xB2&#xD800;</g:QU>"
      "<g:UP><g:x><g:y/></g:x>7</g:UP><!-- Preis --></g:Item>\r\n</g:Itemlist></g:BoQBody></g:BoQ>"
      "</g:Award>\r\n</g:GAEB>\r\n";
  std::string xml = bidText(tender, {{"1", "2.5"_d}});
  // The comment ahead of the root (the tender's program) stays out; the one inside stays.
  const std::string prolog =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?gaeb hint?>\n<!DOCTYPE GAEB>\n<g:GAEB";
  EXPECT_EQ(xml.substr(0, prolog.size()), prolog);
  EXPECT_TRUE(isValidUtf8(xml)) << "a reference to no character becomes U+FFFD";
  EXPECT_NE(xml.find("<g:QU>m²\uFFFD</g:QU><g:UP>2.50</g:UP><g:IT>2.50</g:IT><!-- Preis -->"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("DA83"), std::string::npos) << "a prefixed namespace is left alone";
  EXPECT_NE(xml.find("<g:Itemlist>\r\n  <g:Item"), std::string::npos) << "white space as read";
  EXPECT_NE(xml.find("<g:Totals><g:Total>2.50</g:Total></g:Totals>"), std::string::npos);

  // An UP nested deeper than the stack would allow is replaced all the same.
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  for (int i = 0; i < 200000; ++i) deep += "</a>";
  std::string nested = x83(itemlist("<Item RNoPart=\"1\"><UP>" + deep + "</UP></Item>"));
  EXPECT_EQ(textOf(Parsed(bidText(nested, {{"1", "3"_d}})).item("1"), "UP"), "3.00");
}

TEST(GaebBid, TendersThatCannotBeBid) {
  auto errorOf = [](const std::string& tender) -> std::string {
    try {
      GaebOfferExporter::export_(tender, {});
    } catch (const FormatError& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(errorOf("<GAEB><PrjInfo/></GAEB>"), "GAEB-Datei ohne Vergabe (Award).");
  EXPECT_EQ(errorOf("<GAEB><Award><BoQ/></Award></GAEB>"),
            "GAEB-Datei ohne Datenaustauschphase (DP).");
  EXPECT_EQ(errorOf("<GAEB><Award><DP>83</DP></Award></GAEB>"),
            "GAEB-Datei ohne Leistungsverzeichnis (BoQ).");
  EXPECT_EQ(errorOf("<GAEB><Award>").rfind("Keine gültige GAEB-XML-Datei: ", 0), 0u);
  EXPECT_EQ(errorOf("<Invoice/>"), "Keine GAEB-DA-XML-Datei (Wurzelelement ist nicht GAEB).");
  std::string deep = itemlist(item("1", ""));
  for (int i = 0; i < 100; ++i) deep = ctgy("1", "T", deep);
  EXPECT_EQ(errorOf(x83(deep)), "GAEB-Datei zu tief verschachtelt");
}

// ---- The corpus ----

std::filesystem::path keepBid(const std::string& name, const Bytes& bytes) {
  return writeOut(testOutDir("gaeb") / name, bytes);
}

void expectWellFormed(const std::filesystem::path& file) {
  ToolResult r = runTool("xmllint --noout " + shellQuote(file.string()) + " 2>&1");
  EXPECT_EQ(r.exitCode, 0) << file << "\n" << r.output;
}

// The certification step as the oracle: the official tender priced with the
// unit prices of the official bid gives that bid's item totals, and its bill
// total less the surcharge item that is not taken over.
TEST(GaebBidCorpus, OfficialTenderPricedAsTheOfficialBid) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const auto dir = corpora / kOfficialDir;
  GaebBoq official = GaebImporter::parse(fileBytes(dir / kOfficialX84));
  Prices prices;
  std::map<std::string, Decimal> expectedIt;
  for (const GaebItem& i : official.items) {
    prices[i.oz] = *i.unitPrice;
    expectedIt[i.oz] = *i.total;
  }
  ASSERT_EQ(prices.size(), 27u);
  const std::string tender = fileBytes(dir / kOfficialX83);
  GaebBid bid = GaebOfferExporter::export_(tender, prices);
  EXPECT_TRUE(bid.unmatchedOz.empty());
  const auto file = keepBid("bvbs-bid.x84", bid.bytes);
  expectWellFormed(file);

  GaebBoq back = GaebImporter::parse(bid.bytes);
  EXPECT_EQ(back.phase, 84);
  ASSERT_EQ(back.items.size(), 27u);
  for (const GaebItem& i : back.items) {
    EXPECT_EQ(i.total, expectedIt[i.oz]) << i.oz;
    EXPECT_EQ(i.unitPrice, prices[i.oz]) << i.oz;
  }
  EXPECT_EQ(back.warnings,
            std::vector<std::string>{"Zuschlagsposition 002.001.0030 nicht übernommen"})
      << "no total differs";

  // Python's ElementTree reads the bid on its own and compares it with the
  // official bid's structure: every element path of it is in ours but the
  // ones this bid does not write, and within each item the elements both
  // have come in the same order.
  const std::string script = R"(
import sys, xml.etree.ElementTree as ET
def local(t): return t.split('}')[-1]
def paths(root):
  out = set()
  def walk(e, p):
    p = p + '/' + local(e.tag); out.add(p)
    for c in e: walk(c, p)
  walk(root, ''); return out
ours, theirs = ET.parse(sys.argv[1]).getroot(), ET.parse(sys.argv[2]).getroot()
print('ns', ours.tag.split('}')[0][1:])
print('DP', ours.find('{*}Award/{*}DP').text)
for p in sorted(paths(theirs) - paths(ours)): print('missing', p)
def items(root): return [e for e in root.iter() if local(e.tag) == 'Item']
for a, b in zip(items(ours), items(theirs)):
  mine = [local(c.tag) for c in a]
  order = [t for t in (local(c.tag) for c in b) if t in mine]
  pos = [mine.index(t) for t in order]
  if pos != sorted(pos): print('order', a.get('RNoPart'), mine, order)
  print('item', a.get('RNoPart'), a.find('{*}UP').text, a.find('{*}IT').text)
print('total', ours.find('{*}Award/{*}BoQ/{*}BoQInfo/{*}Totals/{*}Total').text)
)";
  ToolResult r =
      runTool(debianPython() + " -c " + shellQuote(script) + " " + shellQuote(file.string()) + " " +
              shellQuote((dir / kOfficialX84).string()));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> lines;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::string> missing, items;
  for (const std::string& l : lines) {
    if (l.rfind("missing ", 0) == 0) missing.push_back(l.substr(8));
    if (l.rfind("item ", 0) == 0) items.push_back(l);
    EXPECT_NE(l.rfind("order ", 0), 0u) << l;
  }
  EXPECT_EQ(lines.at(0), "ns http://www.gaeb.de/GAEB_DA_XML/DA84/3.3");
  EXPECT_EQ(lines.at(1), "DP 84");
  EXPECT_EQ(lines.back(), "total 1915000.00") << "2,000,000.00 less the surcharge of 85,000.00";
  EXPECT_EQ(items.size(), 27u);
  // Not written: the bidder (CTR), category totals the tender has none of, the
  // surcharge item's figures, the bidder's text complements and the VAT lines.
  const std::string q = "/GAEB/Award/BoQ/";
  std::vector<std::string> notWritten{"/GAEB/Award/CTR",
                                      "/GAEB/Award/CTR/Address",
                                      "/GAEB/Award/CTR/Address/City",
                                      "/GAEB/Award/CTR/Address/Name1",
                                      "/GAEB/Award/CTR/Address/PCode",
                                      "/GAEB/Award/CTR/Address/Street",
                                      "/GAEB/Award/CTR/AwardNo",
                                      "/GAEB/Award/CTR/DPNo"};
  for (const std::string& m : missing) {
    bool known = std::find(notWritten.begin(), notWritten.end(), m) != notWritten.end() ||
                 m.find("/Totals") != std::string::npos ||
                 m.find("/MarkupItem/") != std::string::npos ||
                 m.find("/TextComplement") != std::string::npos;
    EXPECT_TRUE(known) << m;
  }
}

// The day of the bids the corpus tests write.
const LocalDateTime kBidWritten(Date{2027, 1, 2}, 9, 30, 5);

// Every bill of the corpus priced from its project (all positions, some with
// an odd tenth of a cent), read back by our importer; Python's ElementTree
// then adds up each bid's figures on its own (bid_totals_check.py).
TEST(GaebBidCorpus, EveryBillRoundTripsThroughAProject) {
  KORVANE_REQUIRE_CORPORA(corpora);
  int bills = 0;
  std::string bidFiles;
  for (const auto& path : gaebCorpusFiles(corpora)) {
    if (path.extension().string().substr(0, 2) == ".d") continue;  // GAEB 90: no X84 from it
    std::string bytes = fileBytes(path);
    GaebBoq boq;
    try {
      boq = GaebImporter::parse(bytes);
    } catch (const FormatError&) {
      continue;  // the invoices and the empty tender, see the import test
    }
    // "example-X83.x84": the tender's name and phase, as two tenders share a name.
    const std::string name = path.stem().string() + "-" + path.extension().string().substr(1);
    Project project = Books::projectFromGaeb(boq, path.filename().string());
    Prices prices;
    for (std::size_t i = 0; i < project.positions.size(); ++i)
      prices[project.positions[i].oz] = Decimal(1005 + 370 * static_cast<int>(i), 3);
    GaebBid bid = GaebOfferExporter::export_(bytes, prices, kBidWritten);
    EXPECT_TRUE(bid.unmatchedOz.empty()) << name;
    const auto file = keepBid(name + ".x84", bid.bytes);
    expectWellFormed(file);
    bidFiles += " " + shellQuote(file.string());

    GaebBoq back = GaebImporter::parse(bid.bytes);
    ASSERT_EQ(back.items.size(), boq.items.size()) << name;
    for (std::size_t i = 0; i < boq.items.size(); ++i) {
      const GaebItem &a = boq.items[i], &b = back.items[i];
      EXPECT_EQ(b.oz, a.oz) << name;
      EXPECT_EQ(b.shortText, a.shortText) << name << " " << a.oz;
      EXPECT_EQ(b.longText, a.longText) << name << " " << a.oz;
      EXPECT_EQ(b.kind, a.kind) << name << " " << a.oz;
      EXPECT_EQ(b.quantity, a.quantity) << name << " " << a.oz;
      EXPECT_EQ(b.unit, a.unit) << name << " " << a.oz;
      if (auto p = prices.find(a.oz); p != prices.end()) {
        EXPECT_EQ(b.unitPrice, roundHalfUp(p->second)) << name << " " << a.oz;
        // From the price itself: «Menge × EP» of the written price may differ by a cent.
        if (b.kind == GaebItemKind::normal || b.kind == GaebItemKind::provisionalWithTotal) {
          EXPECT_EQ(b.total, b.quantity.value_or(Decimal(1)).timesRounded(p->second, 2))
              << name << " " << a.oz;
        }
      }
    }
    ++bills;
  }
  EXPECT_EQ(bills, 16);

  const auto script =
      std::filesystem::path(KORVANE_SOURCE_DIR) / "core/tests/boq/bid_totals_check.py";
  ToolResult r = runTool(debianPython() + " " + shellQuote(script.string()) + bidFiles);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::map<std::string, Json> seen;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    Json bid = Json::parse(line);
    const std::string name = std::filesystem::path(bid["file"].get<std::string>()).filename();
    EXPECT_EQ(bid["problems"], Json::array()) << name;
    EXPECT_EQ(bid["header"]["Date"], "2027-01-02") << name;
    EXPECT_EQ(bid["header"]["Time"], "09:30:05") << name;
    EXPECT_EQ(bid["header"]["ProgSystem"], "Korvane") << name;
    EXPECT_EQ(bid["header"]["ProgName"].get<std::string>().rfind("Korvane ", 0), 0u) << name;
    seen[name] = bid;
  }
  ASSERT_EQ(seen.size(), 16u);
  // The tender's gross figures of the categories, which carry no VAT rate, are gone.
  const Json& x82 = seen["example-X82.x84"];
  ASSERT_EQ(x82["categories"].size(), 2u);
  for (const Json& c : x82["categories"])
    EXPECT_EQ(c["totals"], Json({{"Total", c["totals"]["Total"]}})) << c.dump();
  EXPECT_EQ(x82["categories"][0]["totals"]["Total"], "207.85");
  EXPECT_EQ(x82["categories"][1]["totals"]["Total"], "261.75");
  // Components and the VAT split by rate are gone; the rest is recomputed.
  const Json& comp = seen["components-x84.x84"];
  EXPECT_EQ(comp["bill"], Json({{"Total", "16.93"},
                                {"DiscountPcnt", "3.00"},
                                {"TotAfterDisc", "16.42"},
                                {"VAT", "19.00"},
                                {"TotalNet", "16.42"}}));
}

// Unpriced positions keep none of the tender's figures; the note before
// saving counts them as the bill's header does.
TEST(GaebBidCorpus, UnpricedPositionsAreCounted) {
  KORVANE_REQUIRE_CORPORA(corpora);
  GaebBoq boq = GaebImporter::parse(fileBytes(corpora / kOfficialDir / kOfficialX83));
  Project project = Books::projectFromGaeb(boq, kOfficialX83);
  for (std::size_t i = 0; i < 7; ++i) project.positions[i].unitPrice = "12.5"_d;
  // One of the others is provisional: it may stay without a price.
  ASSERT_EQ(std::count_if(project.positions.begin() + 7, project.positions.end(),
                          [](const ProjectPosition& x) { return x.isProvisional; }),
            1);
  EXPECT_EQ(project.unpricedCount(), 19u);
  EXPECT_EQ(GaebBid::unpricedNote(project), "19 von 27 Positionen ohne Preis");
  for (ProjectPosition& x : project.positions) x.unitPrice = x.isProvisional ? Decimal() : "1"_d;
  EXPECT_EQ(GaebBid::unpricedNote(project), "");

  const std::string tender = fileBytes(corpora / "gaeb/synthetic-gaeb-php/components.x84");
  GaebBid none = GaebOfferExporter::export_(tender, {}, kBidWritten);
  Parsed p(std::string(none.bytes.begin(), none.bytes.end()));
  EXPECT_EQ(childNames(p.item("0010")), "Qty DiscountPcnt VAT");
  EXPECT_EQ(textOf(p.path("//BoQInfo/Totals"), "Total"), "0.00");
}

// A surcharge item keeps none of the tender's figures (base, rate, amount):
// the project carries no surcharge, so the category's total is its items'
// alone. The comment ahead of the root, naming the tender's program, stays out.
TEST(GaebBidCorpus, SurchargeFiguresAndTheTendersProgramAreNotCopied) {
  KORVANE_REQUIRE_CORPORA(corpora);
  struct Case {
    std::filesystem::path file;
    const char* markupCategory;  // RNoPart of the category holding the surcharge
    const char* total;           // its total in the bid
  } cases[] = {{corpora / kOfficialDir / kOfficialX84, "001", "21.90"},
               {corpora / "gaeb/synthetic-gaeb-php/components.x84", "01", "16.93"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    const std::string tender = fileBytes(c.file);
    Project project = Books::projectFromGaeb(GaebImporter::parse(tender), "lv");
    Prices prices;
    // Re-priced as the round trip above prices: some with a tenth of a cent.
    for (std::size_t i = 0; i < project.positions.size(); ++i)
      prices[project.positions[i].oz] = Decimal(1005 + 370 * static_cast<int>(i), 3);
    const Bytes bytes = GaebOfferExporter::export_(tender, prices, kBidWritten).bytes;
    const std::string xml(bytes.begin(), bytes.end());
    expectWellFormed(keepBid("markup-" + c.file.stem().string() + ".x84", bytes));
    EXPECT_EQ(xml.find("<!--"), std::string::npos) << xml.substr(0, 200);
    EXPECT_EQ(xml.find("GXML Toolbox"), std::string::npos);
    Parsed p(xml);
    pugi::xpath_node_set markups = p.doc.select_nodes("//MarkupItem");
    ASSERT_FALSE(markups.empty());
    for (const pugi::xpath_node& m : markups)
      for (const char* figure : {"ITMarkup", "Markup", "IT"})
        EXPECT_FALSE(m.node().child(figure)) << figure << " in " << childNames(m.node());
    pugi::xml_node category = markups.first().node().parent().parent().parent();
    EXPECT_EQ(std::string(category.attribute("RNoPart").value()), c.markupCategory);
    EXPECT_EQ(textOf(category.child("Totals"), "Total"), c.total);
  }
}

// Positions told apart only by their index keep their measurements apart.
TEST(GaebBidCorpus, IndexPositionsAreBilledApart) {
  KORVANE_REQUIRE_CORPORA(corpora);
  GaebBoq boq = GaebImporter::parse(fileBytes(corpora / kOfficialDir / kOfficialX83));
  Project project = Books::projectFromGaeb(boq, kOfficialX83);
  const LocalDateTime day(Date{2025, 5, 2}, 8);
  project.measurements = {
      MeasurementRecord{.oz = "001.001.0010", .quantity = "1"_d, .date = day},
      MeasurementRecord{.oz = "001.001.0010.A", .quantity = "0.5"_d, .date = day}};
  Books books;
  LvProject lv = books.lvOf(project, {});
  std::map<std::string, Decimal> measured;
  for (const PositionStatus& s : lv.statusAt(LocalDateTime(Date{9999, 1, 1}, 0)))
    measured[s.position.oz] = s.quantity;
  EXPECT_EQ(measured.size(), 27u);
  EXPECT_EQ(measured["001.001.0010"], "1"_d);
  EXPECT_EQ(measured["001.001.0010.1"], "0"_d);
  EXPECT_EQ(measured["001.001.0010.A"], "0.5"_d);
}

}  // namespace
}  // namespace korvane
