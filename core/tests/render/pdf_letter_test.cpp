// The letter as a receiver and a typographer see it, in both layouts: the envelope's window,
// figures that line up, positions that break over pages, and values left out when empty.
#include <gtest/gtest.h>

#include "core/src/render/pdf_invoice.h"
#include "core/tests/support/checked_invoice.h"
#include "core/tests/support/pdf_tools.h"

namespace korvane {
namespace {

using korvane::testing::findWord;
using korvane::testing::flatText;
using korvane::testing::keepPdf;
using korvane::testing::pdfText;
using korvane::testing::PdfWord;
using korvane::testing::pdfWords;

Invoice letterInvoice() {
  Invoice inv;
  inv.number = "RE-24-0042";
  inv.issueDate = Date{2024, 3, 5};
  inv.seller = {.name = "Muster Bau GmbH",
                .address = {.street = "Hauptstraße 1", .postcode = "50667", .city = "Köln"},
                .vatId = "DE123456789",
                .email = "info@muster-bau.de",
                .contact = Contact{
                    .name = "Anna Muster", .phone = "0221 123456", .email = "anna@muster-bau.de"}};
  inv.buyer = {.name = "Kunz", .address = {.street = "Weg 1", .postcode = "50999", .city = "Köln"}};
  inv.lines = {{.id = "1",
                .name = "Fliesen",
                .quantity = 1,
                .unitCode = "MTK",
                .netPrice = "111.11"_d,
                .taxRate = 19},
               {.id = "2",
                .name = "Fugen",
                .quantity = 1,
                .unitCode = "MTK",
                .netPrice = "888.88"_d,
                .taxRate = 19}};
  inv.paymentInstructions = {.iban = "DE02120300000000202051", .dueDate = Date{2024, 3, 19}};
  korvane::testing::expectEn16931(inv);
  return inv;
}

struct Style {
  const char* name;
  PdfLayout layout;
};

std::vector<Style> styles() {
  return {{"standard", PdfLayout{}}, {"classic", PdfLayout{}.withClassicPreset()}};
}

std::filesystem::path render(const std::string& name, const Invoice& inv, const PdfLayout& layout,
                             const PdfOptions& options = {}) {
  InvoicePdf pdf(PdfResources::load());
  return keepPdf(name, pdf.build(inv, layout, options, false));
}

// DIN 5008: the window shows the field 45 mm high from the address top, 85 mm wide at the
// address's left edge. Only the return line and the recipient stand in it, and the body
// starts below it, however long the address.
TEST(PdfLetter, NothingButTheAddressStandsInTheWindow) {
  Invoice five = letterInvoice();
  five.buyer = {.name = "Stadtwerke Nord GmbH",
                .address = {.street = "Ringstraße 5",
                            .extra = "Abteilung Einkauf",
                            .postcode = "20095",
                            .city = "Hamburg",
                            .countryCode = "AT"}};
  for (const Style& s : styles()) {
    for (const auto& [lines, inv] : {std::pair{1, letterInvoice()}, std::pair{5, five}}) {
      SCOPED_TRACE(std::string(s.name) + ", " + std::to_string(lines) + " lines");
      PdfOptions o{.title = "Rechnung RE-24-0042",
                   .headText = "Sehr geehrte Damen und Herren,\nwir berechnen:"};
      auto file = render(std::string("window_") + s.name + "_" + std::to_string(lines) + "_lines",
                         inv, s.layout, o);
      const PdfLayout l = s.layout.clamped();
      const double top = pdf::mm(std::max(l.addressTopMm, l.marginTopMm));
      const double bottom = top + pdf::mm(45);
      const double left = pdf::mm(l.marginLeftMm + std::max(0.0, l.addressLeftMm));
      const double right = left + pdf::mm(85);
      std::set<std::string> allowed{"·", "-"};
      for (const std::string& part :
           {inv.seller.name, inv.seller.address.street, inv.seller.address.postcode,
            inv.seller.address.city, inv.buyer.name, inv.buyer.address.street,
            inv.buyer.address.extra.value_or(""), inv.buyer.address.postcode,
            inv.buyer.address.city, inv.buyer.address.countryCode}) {
        for (const std::string& w : korvane::testing::wordSet(part)) allowed.insert(w);
      }
      auto words = pdfWords(file);
      for (const PdfWord& w : words) {
        const bool inField = w.xMax > left && w.xMin < right && w.yMax > top && w.yMin < bottom;
        if (inField) {
          EXPECT_TRUE(allowed.count(w.text)) << w.text << " at " << w.yMin;
        }
      }
      for (const char* body : {"Rechnung", "Sehr", "wir", "Pos."}) {
        const PdfWord* w = findWord(words, body);
        ASSERT_TRUE(w) << body;
        EXPECT_GE(w->yMin, bottom) << body;
      }
      EXPECT_TRUE(findWord(words, "Hamburg") || findWord(words, "Kunz"));
    }
  }
}

// Digits of one width line the decimal commas up, and the sums end where the table's
// amounts end.
TEST(PdfLetter, AmountsLineUp) {
  for (const Style& s : styles()) {
    SCOPED_TRACE(s.name);
    auto file = render(std::string("amounts_") + s.name, letterInvoice(), s.layout);
    const std::string euro = s.layout.style == PdfStyle::classic ? "EUR" : "€";
    auto words = pdfWords(file);
    std::vector<PdfWord> amounts;
    for (const PdfWord& w : words)
      if (w.text == "111,11" || w.text == "888,88") amounts.push_back(w);
    ASSERT_GE(amounts.size(), 4u);  // unit price and total of both lines
    // Prices and totals stand in two columns; within a column the same width.
    std::sort(amounts.begin(), amounts.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.xMax < b.xMax; });
    for (std::size_t i = 0; i + 1 < amounts.size(); i += 2) {
      EXPECT_NEAR(amounts[i].xMax, amounts[i + 1].xMax, 0.3);
      EXPECT_NEAR(amounts[i].xMax - amounts[i].xMin, amounts[i + 1].xMax - amounts[i + 1].xMin,
                  0.05);
    }
    // The right edge of the last table amount and of the sums' amounts.
    double tableRight = 0, sumsRight = 0;
    const PdfWord* total = findWord(words, "999,99");
    ASSERT_TRUE(total);
    for (const PdfWord& w : words) {
      if (w.text != euro) continue;
      if (std::abs(w.yMin - amounts.back().yMin) < 1) tableRight = w.xMax;
      if (std::abs(w.yMin - total->yMin) < 1) sumsRight = w.xMax;
    }
    EXPECT_GT(tableRight, 0);
    EXPECT_NEAR(sumsRight, tableRight, 0.5);
  }
}

// A position longer than the rest of page 1 starts there and continues on page 2; below
// the last row of a page that continues, only the footer's rule is drawn.
TEST(PdfLetter, LongPositionStartsOnTheFirstPageAndOneRuleStandsAboveTheFooter) {
  Invoice inv = letterInvoice();
  std::string desc;
  for (int i = 1; i <= 70; ++i) desc += "Leistungszeile " + std::to_string(100 + i) + "\n";
  inv.lines[1].description = desc;
  for (const Style& s : styles()) {
    SCOPED_TRACE(s.name);
    auto file = render(std::string("long_position_") + s.name, inv, s.layout);
    const std::string p1 = flatText(pdfText(file, 1));
    EXPECT_NE(p1.find("Leistungszeile 101"), std::string::npos) << p1;
    EXPECT_NE(flatText(pdfText(file, 2)).find("Leistungszeile 170"), std::string::npos);
    // The standard layout rules its rows; the classic one has none.
    if (s.layout.style == PdfStyle::standard) {
      const PdfLayout l = s.layout.clamped();
      double lastText = 0;
      for (const PdfWord& w : pdfWords(file, 1))
        if (w.text == "Leistungszeile") lastText = std::max(lastText, w.yMax);
      auto rules = korvane::testing::horizontalRules(
          file, 1, lastText + 1, pdf::kA4Height - pdf::mm(l.marginBottomMm) - 20,
          pdf::mm(l.marginLeftMm), pdf::kA4Width - pdf::mm(l.marginRightMm));
      EXPECT_EQ(rules.size(), 1u) << ::testing::PrintToString(rules);
    }
  }
}

// Empty values are left out, never printed as a bare caption or a stand-in.
TEST(PdfLetter, EmptyValuesAreLeftOut) {
  Invoice inv = letterInvoice();
  inv.seller.contact = Contact{.name = "Muster Bau GmbH", .email = "info@muster-bau.de"};
  inv.buyerReference = "-";
  for (const Style& s : styles()) {
    SCOPED_TRACE(s.name);
    auto file = render(std::string("empty_values_") + s.name, inv, s.layout);
    const std::string t = flatText(pdfText(file));
    EXPECT_EQ(t.find("Ansprechpartner"), std::string::npos) << t;
    EXPECT_EQ(t.find("Ihre Referenz"), std::string::npos);
    EXPECT_EQ(t.find("Tel."), std::string::npos);
    EXPECT_NE(t.find("info@muster-bau.de"), std::string::npos);
  }
  inv.seller.contact = Contact{.name = "Anna Muster", .phone = "0221 1", .email = "a@b.de"};
  inv.buyerReference = "Bestellung 7";
  const std::string t = flatText(pdfText(render("empty_values_filled", inv, {})));
  for (const char* s : {"Ansprechpartner Anna Muster", "Ihre Referenz Bestellung 7", "Tel. 0221 1"})
    EXPECT_NE(t.find(s), std::string::npos) << s;
}

}  // namespace
}  // namespace korvane
