/*
 * Builds invoices in the classic layout and checks the text that a reader finds in the PDF. A
 * shared sample invoice is rendered once as it is and once with prepayments above its total, which
 * must turn the amount due into a credit and drop everything that asks for a transfer. For the
 * first, the GiroCode is also read back from an image of the page. The last test calls the
 * formatting helpers directly, without a PDF.
 */
#include <gtest/gtest.h>

#include "core/src/render/giro_code.h"
#include "core/src/render/pdf_invoice.h"
#include "core/tests/support/pdf_tools.h"

namespace korvane {
namespace {

using korvane::testing::keepPdf;
using korvane::testing::pdfText;
using korvane::testing::runPdfTool;
constexpr auto flat = korvane::testing::flatText;

Invoice classicInvoice() {
  Invoice inv;
  inv.number = "RE-24-0012";
  inv.issueDate = Date{2024, 3, 5};
  inv.seller = {.legalInfo = "HRB 4711, Amtsgericht Köln, Geschäftsführer: Max Muster",
                .website = "www.muster-bau.de",
                .name = "Muster Bau GmbH",
                .address = {.street = "Hauptstraße 1", .postcode = "50667", .city = "Köln"},
                .vatId = "DE123456789",
                .taxNumber = "214/5678/0123",
                .contact = Contact{
                    .name = "Anna Muster", .phone = "0221 123456", .email = "anna@muster-bau.de"}};
  inv.buyer = {.name = "Stadtwerke Nord",
               .address = {.street = "Ringstraße 5",
                           .extra = "z. Hd. Herrn Weber, Abteilung Einkauf",
                           .postcode = "20095",
                           .city = "Hamburg",
                           .countryCode = "DE"},
               .contact = Contact{.name = "Herrn Weber"}};
  // A lone dash stands for no reference; the invoice must not show a "Ihre Referenz" entry for it.
  inv.buyerReference = "-";
  // Same text as the subject in the first test, with the spaces inside the invoice number, to
  // check that such a note is left out. The heading is expected with the number closed up as
  // RE-24-0012.
  inv.notes = {"Sanierung Rathaus RE- 24 -0012"};
  inv.lines = {{.id = "1",
                .name = "Fliesen",
                .quantity = "12.5"_d,
                .unitCode = "MTK",
                .netPrice = "48.20"_d,
                .taxRate = "19"_d},
               {.id = "2",
                .name = "Baustelleneinrichtung",
                .quantity = "1"_d,
                .unitCode = "LS",
                .netPrice = "500"_d,
                .taxRate = "19"_d},
               {.id = "3",
                .name = "Schrauben",
                .quantity = "1000"_d,
                .unitCode = "C62",
                .netPrice = "0.10"_d,
                .taxRate = "19"_d}};
  inv.paymentInstructions = {.iban = "DE02120300000000202051",
                             .bic = "BYLADEM1001",
                             .paymentTerms = "14 Tage netto",
                             .dueDate = Date{2024, 3, 19}};
  return inv;
}

PdfLayout classic() { return PdfLayout{}.withClassicPreset(); }

TEST(ClassicPdf, InvoiceShowsClassicHeaderTableSumsFooterAndGiroCode) {
  // The head text mixes plain lines, bold marks and a list line; the leading "- " must come out as
  // a bullet.
  PdfOptions o{
      .headText =
          "Sehr geehrte Damen und Herren,\nwir berechnen:\nLeistungen:\n"
          "Die folgenden Arbeiten wurden **vollständig** ausgeführt, wie am Telefon besprochen.\n"
          "- Fliesen verlegt",
      .subject = "Sanierung Rathaus RE- 24 -0012",
      .bankName = "Sparkasse KölnBonn"};
  InvoicePdf pdf(PdfResources::load());
  auto file = keepPdf("classic_invoice", pdf.build(classicInvoice(), classic(), o, false));
  korvane::testing::expectSoundPdf(file);
  std::string t = flat(pdfText(file));
  // The text is flattened first, so a label and its value match as one string even where the PDF
  // places them apart. The register number and the managing director are expected under separate
  // labels, though the seller gives both in one legalInfo string.
  for (const char* s :
       {"Sanierung Rathaus RE-24-0012",
        "Rechnungs-Nr. RE-24-0012",
        "Rechnungsdatum 05.03.2024",
        "z. Hd. Herrn Weber",
        "Abteilung Einkauf",
        "Beschreibung",
        "Gesamtpreis",
        "1.",
        "12,50 m²",
        "pauschal",
        "1.000,00 Stk",
        "48,20 EUR",
        "602,50 EUR",
        "Gesamtbetrag netto 1.202,50 EUR",
        "Umsatzsteuer 19 % 228,48 EUR",
        "Gesamtbetrag brutto 1.430,98 EUR",
        "Zahlungsbedingungen: 14 Tage netto",
        "Bitte überweisen Sie 1.430,98 EUR bis zum 19.03.2024 unter Angabe der Rechnungsnummer.",
        "GiroCode: mit der Banking-App scannen",
        "HR-Nr. HRB 4711",
        "USt.-ID DE123456789",
        "Geschäftsführung Max Muster",
        "Bank Sparkasse KölnBonn",
        "IBAN DE02120300000000202051",
        "1/1",
        "• Fliesen verlegt",
        "vollständig"}) {
    EXPECT_NE(t.find(s), std::string::npos) << s << "\n" << t;
  }
  // The subject is the heading and not repeated as a note; the contact is in the extra line.
  EXPECT_EQ(t.find("Sanierung Rathaus RE- 24"), std::string::npos);
  EXPECT_EQ(t.find("Herrn Weber Ringstraße"), std::string::npos);
  EXPECT_EQ(t.find("Ihre Referenz"), std::string::npos);
  // Management comes last in its column.
  EXPECT_LT(t.find("Steuer-Nr. 214/5678/0123"), t.find("Geschäftsführung Max Muster"));

  auto png = korvane::testing::testOutDir("pdf") / "classic_invoice_300dpi";
  runPdfTool("pdftoppm -png -r 300 -f 1 -l 1 -singlefile '" + file.string() + "' '" + png.string() +
          "'");
  // The code must carry the gross total as the amount and the invoice number as the reference, the
  // same values that the transfer sentence prints.
  EXPECT_EQ(runPdfTool("zbarimg --raw -q '" + png.string() + ".png'", false).output,
            giroCodePayload({"BYLADEM1001", "Muster Bau GmbH", "DE02120300000000202051",
                             "1430.98"_d, "RE-24-0012"}) +
                "\n");
}

TEST(ClassicPdf, NothingToPayGivesNoTransferSentenceAndNoGiroCode) {
  Invoice inv = classicInvoice();
  // More than the gross total of 1430.98, so 1430.98 - 2000 = -569.02 remains. It is expected as
  // "Guthaben 569,02 EUR", without a minus sign.
  inv.prepaidAmount = "2000"_d;
  inv.precedingInvoiceNumbers = {"RE-24-0003", "RE-24-0007"};
  InvoicePdf pdf(PdfResources::load());
  auto file = keepPdf("classic_prepaid_above_total", pdf.build(inv, classic(), {}, false));
  std::string t = flat(pdfText(file));
  EXPECT_NE(t.find("abzgl. Abschlagsrechnungen (RE-24-0003, RE-24-0007) -2.000,00 EUR"),
            std::string::npos)
      << t;
  // Below zero the result is a credit, with no payment terms.
  EXPECT_NE(t.find("Guthaben 569,02 EUR"), std::string::npos) << t;
  EXPECT_EQ(t.find("Zahlbetrag"), std::string::npos);
  EXPECT_EQ(t.find("Bitte überweisen"), std::string::npos);
  EXPECT_EQ(t.find("GiroCode"), std::string::npos);
  EXPECT_EQ(t.find("Zahlungsbedingungen"), std::string::npos);
}

TEST(ClassicPdf, Formats) {
  EXPECT_EQ(InvoicePdf::_eurC("1234.5"_d), "1.234,50 EUR");
  EXPECT_EQ(InvoicePdf::_eurC("-0.5"_d), "-0,50 EUR");
  struct {
    Decimal q;
    const char* unit;
    const char* lang;
    const char* expected;
  } cases[] = {
      {"1"_d, "LS", "de", "pauschal"},
      {"1"_d, "LS", "en", "lump sum"},
      {"2"_d, "LS", "de", "2,00 psch"},
      {"12.5"_d, "MTK", "de", "12,50 m²"},
      {"0.125"_d, "KGM", "de", "0,125 kg"},
      {"1000"_d, "C62", "de", "1.000,00 Stk"},
      {"3"_d, "", "de", "3,00"},
  };
  for (const auto& c : cases) EXPECT_EQ(InvoicePdf::_qty(c.q, c.unit, c.lang), c.expected);
  auto spans = InvoicePdf::_bold("Preis **fest** bis **Mai**");
  // The spans are "Preis ", "fest", " bis " and "Mai". The closing marks at the end of the text
  // must not add an empty fifth span.
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_TRUE(spans[1].bold);
  EXPECT_EQ(spans[1].text, "fest");
  EXPECT_FALSE(spans[2].bold);
}

}  // namespace
}  // namespace korvane
