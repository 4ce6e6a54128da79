#include "core/src/render/pdf_invoice.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/src/render/giro_code.h"
#include "core/tests/support/business_rules.h"
#include "core/tests/support/checked_invoice.h"
#include "core/tests/support/pdf_tools.h"

namespace korvane {
namespace {

using korvane::testing::countOf;
using korvane::testing::keepPdf;
using korvane::testing::pdfText;
using korvane::testing::runPdfTool;
using korvane::testing::wordSet;
constexpr auto flatInvoice = korvane::testing::flatText;
constexpr auto expectSound = korvane::testing::expectSoundPdf;

Invoice sampleInvoice() {
  Invoice inv;
  inv.number = "2024-17";
  inv.issueDate = Date{2024, 3, 5};
  inv.seller = {.legalInfo = "Amtsgericht Köln HRB 12345",
                .name = "Muster Bau GmbH",
                .address = {.street = "Hauptstraße 1",
                            .postcode = "50667",
                            .city = "Köln",
                            .countryCode = "DE"},
                .vatId = "DE123456789",
                .taxNumber = "214/5678/0123",
                .email = "info@muster-bau.de",
                .contact = Contact{
                    .name = "Anna Muster", .phone = "0221 123456", .email = "anna@muster-bau.de"}};
  inv.buyer = {
      .name = "Bäckerei Groß",
      .address = {
          .street = "Ringstraße 5", .postcode = "1010", .city = "Wien", .countryCode = "AT"}};
  inv.buyerReference = "Bestellung 4711";
  inv.deliveryDate = Date{2024, 3, 1};
  inv.lines = {{.id = "1",
                .name = "Mauerwerk",
                .description = "KS 17,5 cm",
                .quantity = "12.5"_d,
                .unitCode = "MTK",
                .netPrice = "48.20"_d,
                .taxRate = "19"_d},
               {.id = "2",
                .name = "Fachbuch",
                .quantity = "1000"_d,
                .unitCode = "C62",
                .netPrice = "0.5"_d,
                .taxRate = "7"_d}};
  inv.paymentInstructions = {.iban = "DE02 1203 0000 0000 2020 51",
                             .bic = "BYLADEM1001",
                             .paymentTerms = "Zahlbar innerhalb von 14 Tagen ohne Abzug.",
                             .dueDate = Date{2024, 3, 19}};
  korvane::testing::expectEn16931(inv);
  return inv;
}

PdfResources resources() { return PdfResources::load(); }

TEST(InvoicePdf, StandardInvoiceShowsHeaderPositionsTotalsAndPayment) {
  Invoice inv = sampleInvoice();
  InvoicePdf pdf(resources());
  auto file = keepPdf("standard_invoice", pdf.build(inv, PdfLayout{}, PdfOptions{}, false));
  expectSound(file);
  std::string t = flatInvoice(pdfText(file));
  for (const char* s : {"Rechnung 2024-17",
                        "Rechnungsnummer 2024-17",
                        "Rechnungsdatum 05.03.2024",
                        "Leistungsdatum 01.03.2024",
                        "Ihre Referenz Bestellung 4711",
                        "Ansprechpartner Anna Muster",
                        "Bäckerei Groß",
                        "1010 Wien",
                        "AT",
                        "Mauerwerk",
                        "KS 17,5 cm",
                        "12,5",
                        "m²",
                        "48,20 €",
                        "602,50 €",
                        "1.000",
                        "Summe netto 1.102,50 €",
                        "zzgl. USt 19 % auf 602,50 € 114,48 €",
                        "zzgl. USt 7 % auf 500,00 € 35,00 €",
                        "Gesamtbetrag 1.251,98 €",
                        "Fällig am 19.03.2024.",
                        "Zahlbar innerhalb von 14 Tagen ohne Abzug.",
                        "Bitte überweisen Sie 1.251,98 € unter Angabe der Rechnungsnummer 2024-17.",
                        "GiroCode",
                        "IBAN DE02 1203 0000 0000 2020 51",
                        "USt-IdNr. DE123456789",
                        "Seite 1 von 1",
                        "19 %",
                        "7 %"}) {
    EXPECT_NE(t.find(s), std::string::npos) << s << "\n" << t;
  }
  // The QR code decodes to the giro payload.
  auto png = korvane::testing::testOutDir("pdf") / "standard_invoice_300dpi";
  runPdfTool("pdftoppm -png -r 300 -f 1 -l 1 -singlefile '" + file.string() + "' '" + png.string() +
          "'");
  EXPECT_EQ(runPdfTool("zbarimg --raw -q '" + png.string() + ".png'", false).output,
            giroCodePayload({"BYLADEM1001", "Muster Bau GmbH", "DE02120300000000202051",
                             "1251.98"_d, "2024-17"}) +
                "\n");
  std::string meta = runPdfTool("pdfinfo -meta '" + file.string() + "'").output;
  EXPECT_NE(meta.find("<pdfaid:part>3</pdfaid:part>"), std::string::npos);
  EXPECT_EQ(meta.find("fx:DocumentType"), std::string::npos);
}

// Terms that name the due date say it: no "Fällig am" for the same day again.
TEST(InvoicePdf, TheDueDateIsSaidOnce) {
  Invoice inv = sampleInvoice();
  inv.paymentInstructions.paymentTerms = "Zahlbar ohne Abzug bis 19.03.2024.";
  InvoicePdf pdf(resources());
  std::string t = flatInvoice(pdfText(keepPdf("due_date_once", pdf.build(inv, {}, {}, false))));
  EXPECT_NE(t.find("Zahlbar ohne Abzug bis 19.03.2024."), std::string::npos) << t;
  EXPECT_EQ(t.find("Fällig am"), std::string::npos) << t;
  EXPECT_EQ(countOf(t, "19.03.2024"), 1) << t;
}

TEST(InvoicePdf, NothingToPayGivesNoTransferRequestAndNoGiroCode) {
  Invoice credit = sampleInvoice();
  credit.type = InvoiceType::creditNote;
  credit.prepaidAmount = "2000"_d;  // more than the total: due payable below zero
  credit.precedingInvoiceNumbers = {"2024-3", "2024-7"};
  InvoicePdf pdf(resources());
  auto file = keepPdf("final_invoice_prepaid_above_total", pdf.build(credit, {}, {}, false));
  std::string t = flatInvoice(pdfText(file));
  EXPECT_NE(t.find("Gutschrift 2024-17"), std::string::npos);
  EXPECT_NE(t.find("abzgl. Abschlagsrechnungen (2024-3, 2024-7) -2.000,00 €"), std::string::npos)
      << t;
  // Below zero the result is a credit, with no payment terms.
  EXPECT_NE(t.find("Guthaben 748,02 €"), std::string::npos) << t;
  EXPECT_EQ(t.find("Zahlbetrag"), std::string::npos);
  EXPECT_EQ(t.find("Bitte überweisen"), std::string::npos);
  EXPECT_EQ(t.find("GiroCode"), std::string::npos);
  EXPECT_EQ(t.find("Zahlbar innerhalb"), std::string::npos);
  EXPECT_EQ(t.find("Fällig am"), std::string::npos);

  PdfOptions paid{.paymentStatus = PaymentStatus{.asOf = Date{2024, 4, 2},
                                                 .payments = {{Date{2024, 3, 18}, "1251.98"_d}},
                                                 .open = Decimal(0)}};
  file = keepPdf("payment_status_paid",
                 InvoicePdf(resources()).build(sampleInvoice(), {}, paid, false));
  t = flatInvoice(pdfText(file));
  EXPECT_NE(t.find("Kopie mit Zahlungsstand vom 02.04.2024"), std::string::npos);
  EXPECT_NE(t.find("abzgl. Zahlung vom 18.03.2024 -1.251,98 €"), std::string::npos) << t;
  EXPECT_NE(t.find("Noch offen (Stand 02.04.2024) 0,00 €"), std::string::npos);
  EXPECT_NE(t.find("Die Rechnung ist vollständig bezahlt. Vielen Dank."), std::string::npos);
  EXPECT_EQ(t.find("GiroCode"), std::string::npos);
}

TEST(InvoicePdf, LongPositionSplitsOverPagesWithHeaderAndPageNumbers) {
  Invoice inv = sampleInvoice();
  std::string desc;
  for (int i = 1; i <= 140; ++i) desc += "Leistungszeile " + std::to_string(100 + i) + "\n";
  inv.lines[0].description = desc;
  InvoicePdf pdf(resources());
  std::string bytes = pdf.build(inv, {}, {}, false);
  auto file = keepPdf("long_position_over_pages", bytes);
  expectSound(file);
  std::string all = pdfText(file);
  auto words = wordSet(all);
  for (int i = 1; i <= 140; ++i) EXPECT_TRUE(words.count(std::to_string(100 + i))) << i;
  std::string p2 = flatInvoice(pdfText(file, 2));
  EXPECT_NE(p2.find("Bezeichnung"), std::string::npos);
  EXPECT_NE(p2.find("Rechnung 2024-17 · Rechnungsdatum 05.03.2024 · Seite 2"), std::string::npos)
      << p2;
  EXPECT_NE(p2.find("Seite 2 von"), std::string::npos);
}

TEST(InvoicePdf, UndecodableLogoAndLetterheadAreLeftOutWithAWarning) {
  PdfOptions o{.logo = Bytes{'n', 'o', 'p', 'e'}};
  PdfLayout l;
  l.letterhead = Bytes{0xFF, 0xD8, 0xFF, 0x00};
  InvoicePdf pdf(resources());
  auto file = keepPdf("broken_logo", pdf.build(sampleInvoice(), l, o, false));
  expectSound(file);
  ASSERT_EQ(pdf.warnings().size(), 2u);
  EXPECT_NE(pdf.warnings()[0].find("Das Logo wurde weggelassen"), std::string::npos);
  EXPECT_NE(flatInvoice(pdfText(file)).find("Gesamtbetrag 1.251,98 €"), std::string::npos);
}

// The IBAN in the footer stays on one line, also where its column is narrow.
TEST(InvoicePdf, TheFooterKeepsTheIbanTogether) {
  Invoice inv = sampleInvoice();
  inv.paymentInstructions.iban = "DE89370400440532013000";
  inv.paymentInstructions.accountName = "Muster Bau GmbH Bauunternehmung";
  InvoicePdf pdf(resources());
  for (FooterStyle footer : {FooterStyle::columns, FooterStyle::compact}) {
    PdfLayout layout;
    layout.footer = footer;
    const std::string text =
        pdfText(keepPdf(footer == FooterStyle::columns ? "footer_iban_columns" : "footer_iban_line",
                        pdf.build(inv, layout, {}, false)));
    std::istringstream lines(text);
    std::string line, ibanLine;
    while (std::getline(lines, line))
      if (line.find("IBAN") != std::string::npos) ibanLine = flatInvoice(line);
    EXPECT_NE(ibanLine.find("IBAN DE89 3704 0044 0532 0130 00"), std::string::npos) << text;
  }
}

// The position column holds every OZ on one line, up to the longest a GAEB
// mask allows (14 digits and letters, six points), in both layouts and fonts.
TEST(InvoicePdf, ThePositionColumnHoldsTheLongestOz) {
  const std::vector<std::string> ozs = {"001.003.0010", "12.34.56.78.9.1234.A",
                                        "A1.B2.C3.D4.E5.F6G7.H"};
  Invoice inv = sampleInvoice();
  inv.lines.resize(1);
  for (std::size_t i = 0; i < ozs.size(); ++i) {
    InvoiceLine l = inv.lines[0];
    l.id = ozs[i];
    inv.lines.push_back(l);
  }
  inv.lines.erase(inv.lines.begin());
  InvoicePdf pdf(resources());
  for (PdfStyle style : {PdfStyle::standard, PdfStyle::classic}) {
    for (DocFont font : {DocFont::inter, DocFont::raleway}) {
      PdfLayout layout;
      layout.style = style;
      layout.font = font;
      const std::string name = "long_oz_" + std::string(korvane::name(style)) + "_" +
                               std::string(korvane::name(font));
      const std::string text = pdfText(keepPdf(name, pdf.build(inv, layout, {}, false)));
      for (const std::string& oz : ozs) EXPECT_NE(text.find(oz), std::string::npos) << name << " " << oz << "\n" << text;
    }
  }
}

TEST(InvoicePdf, Formats) {
  EXPECT_EQ(InvoicePdf::_group("1234567.5"), "1.234.567,5");
  EXPECT_EQ(InvoicePdf::_group("-1000"), "-1.000");
  EXPECT_EQ(InvoicePdf::_group("12"), "12");
  EXPECT_EQ(InvoicePdf::_eur("-0.5"_d), "-0,50 €");
  EXPECT_EQ(InvoicePdf::_qty("2.0005"_d), "2,001");
  EXPECT_EQ(InvoicePdf::_qty("0.125"_d), "0,125");
  EXPECT_EQ(InvoicePdf::_pct("5.5"_d), "5,5");
  EXPECT_EQ(InvoicePdf::_iban("DE02 12030000 0000202051"), "DE02 1203 0000 0000 2020 51");
}

TEST(InvoicePdfCorpus, FinalisedInvoiceEmbedsValidFacturX) {
  KORVANE_REQUIRE_CORPORA(corpora);
  InvoicePdf pdf(resources());
  auto file = keepPdf("standard_invoice_facturx", pdf.build(sampleInvoice(), {}, {}, true));
  expectSound(file);
  EXPECT_NE(runPdfTool("pdfdetach -list '" + file.string() + "'").output.find("1: factur-x.xml"),
            std::string::npos);
  auto xml = korvane::testing::testOutDir("pdf") / "standard_invoice_facturx.xml";
  runPdfTool("pdfdetach -save 1 -o '" + xml.string() + "' '" + file.string() + "'");
  auto xsd = corpora /
             "xrechnung/schemas/cii-d16b/uncoupled/uncefact/data/standard/"
             "CrossIndustryInvoice_100pD16B.xsd";
  auto valid = runPdfTool("xmllint --noout --schema '" + xsd.string() + "' '" + xml.string() + "'");
  EXPECT_EQ(valid.exitCode, 0) << valid.output;
  EXPECT_EQ(korvane::testing::fatalRuleFindings({xml}, korvane::testing::RuleSet::facturX), "");
  EXPECT_NE(runPdfTool("pdfinfo -meta '" + file.string() + "'")
                .output.find("<fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>"),
            std::string::npos);
}

}  // namespace
}  // namespace korvane
