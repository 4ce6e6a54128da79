// When the values of a received e-invoice are binding: our own writers'
// files are; a file outside its syntax's namespace, against its schema, with
// a code outside the receivers' code lists, without XRechnung's own required
// fields, or in a damaged PDF or one whose metadata names no profile is not.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "core/src/einvoice/einvoice_code_lists.h"
#include "core/src/einvoice/einvoice_reader.h"
#include "core/src/einvoice/xrechnung_cii.h"
#include "core/src/einvoice/xrechnung_ubl.h"
#include "core/src/render/pdf_invoice.h"
#include "core/tests/support/facturx_pdf.h"
#include "core/tests/support/test_paths.h"
#include "core/tests/support/xrechnung_cases.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::allInvoiceCases;
using testing::fileBytes;
using testing::sampleInvoice;

using testing::facturXPdf;
const fs::path kFixtures = testing::kEInvoiceFixtures;

// Reads the XML and gives back the first finding, or an empty text when the invoice is binding.
// Only the first counts here, so the order in which the reader reports its findings is part of
// what these tests fix. XML that cannot be read at all throws out of this function instead.
std::string firstDefect(const std::string& xml) {
  const ReceivedInvoice r = EInvoiceReader().read(xml);
  return r.defects.empty() ? "" : r.defects.front();
}

TEST(EInvoiceBinding, WhatOurWritersWriteIsBindingWhenReadBack) {
  // One InvoicePdf serves every case below, so building one invoice must leave nothing behind that
  // changes the next.
  InvoicePdf pdf(PdfResources::load());
  for (const testing::InvoiceCase& c : allInvoiceCases()) {
    SCOPED_TRACE(c.name);
    // Each case goes through both CII profiles and UBL, so a field that one writer leaves out or
    // spells wrongly fails only its own line.
    EXPECT_EQ(firstDefect(XRechnungCiiWriter::xrechnung.write(c.invoice)), "");
    EXPECT_EQ(firstDefect(XRechnungCiiWriter::en16931.write(c.invoice)), "");
    EXPECT_EQ(firstDefect(XRechnungUblWriter().write(c.invoice)), "");
  }
  // The Factur-X invoice PDFs, as customers receive them.
  for (const testing::InvoiceCase& c : testing::salesDocInvoiceCases()) {
    SCOPED_TRACE(c.name);
    const std::string bytes = pdf.build(c.invoice, PdfLayout{}, PdfOptions{}, true);
    const std::optional<EmbeddedEInvoice> embedded = readEmbeddedEInvoice(bytes);
    // The lines below dereference the optional, so a PDF without an embedded invoice has to end
    // the test here.
    ASSERT_TRUE(embedded.has_value());
    // Faults of the PDF and faults of its XML are reported apart: pdfDefect comes from the
    // container, while the XML has to be read again to get its own findings. Both must be empty
    // for the invoice to bind.
    EXPECT_EQ(embedded->pdfDefect, "");
    EXPECT_EQ(firstDefect(embedded->xml), "");
  }
}

// One change to a sound file a case; the first finding names it.
TEST(EInvoiceBinding, EachFaultIsNamedFirst) {
  const std::string facturX = fileBytes(kFixtures / "facturx.xml");
  const std::string xrechnung = XRechnungCiiWriter::xrechnung.write(sampleInvoice());
  const std::string ubl = XRechnungUblWriter().write(sampleInvoice());
  // The three unchanged files must be free of findings first. Otherwise a case below could report
  // a fault of its base instead of the one change it makes.
  ASSERT_EQ(firstDefect(facturX), "");
  ASSERT_EQ(firstDefect(xrechnung), "");
  ASSERT_EQ(firstDefect(ubl), "");
  // The first `from` after the text `after`.
  auto changed = [](const std::string& xml, const std::string& from, const std::string& to,
                    const std::string& after = "") {
    // An empty `after` is found at position 0, so the search covers the whole text. A missing
    // `after` gives npos, and a search from there finds nothing, so that mistake is reported like
    // a missing `from`.
    const std::size_t at = xml.find(from, xml.find(after));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a lambda
    // that returns a string.
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? xml : std::string(xml).replace(at, from.size(), to);
  };
  const std::string d16b = "Schema CII D16B: ";
  struct Case {
    const char* name;
    // The change is made while the table is built, so a search text that no longer occurs is
    // reported before the loop starts, without a case name from SCOPED_TRACE.
    std::string xml;
    // The whole message is compared, including the line in the XML. Adding or removing a line in
    // facturx.xml or in the writer's output therefore shifts numbers such as „Zeile 32“ and needs
    // the table adjusted.
    std::string defect;
  } cases[] = {
      {"price with a decimal comma",
       changed(facturX, "<ram:ChargeAmount>48.2<", "<ram:ChargeAmount>48,2<"),
       d16b + "Wert „48,2“ von „ChargeAmount“ in Zeile 32 ist nicht zulässig"},
      {"attribute the schema lacks",
       changed(facturX, "unitCode=\"H87\"", "unitCode=\"H87\" einheit=\"Stück\""),
       d16b + "Attribut „einheit“ an „BilledQuantity“ in Zeile 36 ist nicht erlaubt"},
      {"line without its product",
       std::regex_replace(
           facturX, std::regex("<ram:SpecifiedTradeProduct>[\\s\\S]*?</ram:SpecifiedTradeProduct>"),
           "", std::regex_constants::format_first_only),
       "Schema Factur-X EN 16931: Element „SpecifiedLineTradeAgreement“ in Zeile 27 ist an "
       "dieser Stelle nicht erlaubt, erwartet wird „SpecifiedTradeProduct“"},
      {"unit outside Rec 20/21", changed(facturX, "unitCode=\"H87\"", "unitCode=\"STUECK\""),
       "Mengeneinheit (BT-130) „STUECK“ ist kein Code der Mengeneinheiten nach UN/ECE "
       "Empfehlung 20 und 21"},
      {"VAT category outside UNCL 5305",
       changed(facturX, "<ram:CategoryCode>S<", "<ram:CategoryCode>X<"),
       "Umsatzsteuerkategorie „X“ ist kein Code der Liste UNCL 5305 für Umsatzsteuerkategorien"},
      {"XRechnung without buyer reference",
       std::regex_replace(xrechnung, std::regex("<ram:BuyerReference>[^<]*</ram:BuyerReference>"),
                          ""),
       "Käuferreferenz (BT-10) fehlt"},
      {"UBL invoice in the credit note's namespace",
       changed(ubl, "ubl:schema:xsd:Invoice-2\"", "ubl:schema:xsd:CreditNote-2\""),
       "Wurzelelement „Invoice“ steht im Namensraum "
       "„urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2“ statt in "
       "„urn:oasis:names:specification:ubl:schema:xsd:Invoice-2“"},
      {"UBL element unknown",
       changed(ubl, "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>",
               "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode><cbc:Bearbeiter>Anna</"
               "cbc:Bearbeiter>"),
       "Schema UBL 2.1: Element „Bearbeiter“ in Zeile 10 ist an dieser Stelle nicht erlaubt, "
       "erwartet wird „TaxCurrencyCode“, „PricingCurrencyCode“, „PaymentCurrencyCode“, "
       "„PaymentAlternativeCurrencyCode“ u. a."},
      {"UBL XRechnung without seller contact",
       std::regex_replace(ubl, std::regex("<cac:Contact>[\\s\\S]*?</cac:Contact>"), "",
                          std::regex_constants::format_first_only),
       "Kontakt des Verkäufers (BG-6) fehlt"},
      {"UBL currency outside ISO 4217", changed(ubl, "currencyID=\"EUR\"", "currencyID=\"EURO\""),
       "Währung von TaxAmount „EURO“ ist kein Währungscode nach ISO 4217"},
      {"seller country alpha-3",
       changed(xrechnung, "<ram:CountryID>DE<", "<ram:CountryID>DEU<", "<ram:SellerTradeParty>"),
       "Ländercode des Verkäufers (BT-40) „DEU“ ist kein Ländercode nach ISO 3166-1"},
      {"buyer country unknown",
       changed(xrechnung, "<ram:CountryID>DE<", "<ram:CountryID>XX<", "<ram:BuyerTradeParty>"),
       "Ländercode des Käufers (BT-55) „XX“ ist kein Ländercode nach ISO 3166-1"},
      {"payment means unknown", changed(xrechnung, "<ram:TypeCode>58<", "<ram:TypeCode>999<"),
       "Code der Zahlungsart (BT-81) „999“ ist kein Code der Liste UNTDID 4461 für Zahlungsarten"},
      {"electronic address scheme unknown",
       changed(facturX, "schemeID=\"EM\"", "schemeID=\"MAIL\""),
       "Schema der elektronischen Adresse des Verkäufers (BT-34-1) „MAIL“ ist kein Code der "
       "Liste EAS für elektronische Adressen"},
      {"UBL seller country alpha-3",
       changed(ubl, "<cbc:IdentificationCode>DE<", "<cbc:IdentificationCode>DEU<",
               "<cac:AccountingSupplierParty>"),
       "Ländercode des Verkäufers (BT-40) „DEU“ ist kein Ländercode nach ISO 3166-1"},
      {"UBL buyer country unknown",
       changed(ubl, "<cbc:IdentificationCode>DE<", "<cbc:IdentificationCode>XX<",
               "<cac:AccountingCustomerParty>"),
       "Ländercode des Käufers (BT-55) „XX“ ist kein Ländercode nach ISO 3166-1"},
      {"UBL payment means unknown",
       changed(ubl, "<cbc:PaymentMeansCode>58<", "<cbc:PaymentMeansCode>999<"),
       "Code der Zahlungsart (BT-81) „999“ ist kein Code der Liste UNTDID 4461 für Zahlungsarten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(firstDefect(c.xml), c.defect);
  }
}

TEST(EInvoiceBinding, APdfNamesItsOwnFaultsBeforeThoseOfItsXml) {
  const std::string xml = fileBytes(kFixtures / "facturx.xml");
  // The profile names differ in spelling and case on purpose: the lower-case "extended" has to be
  // recognised as well as "XRECHNUNG".
  for (const char* level : {"EN 16931", "BASIC WL", "XRECHNUNG", "extended"}) {
    const std::optional<EmbeddedEInvoice> sound = readEmbeddedEInvoice(facturXPdf(xml, level));
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->pdfDefect, "") << level;
  }
  // The same XML with a profile name that is not known. The file is still read and its XML
  // returned; only pdfDefect tells that it does not bind.
  const std::optional<EmbeddedEInvoice> unknown =
      readEmbeddedEInvoice(facturXPdf(xml, "KOMFORT PLUS"));
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->pdfDefect, "PDF-Metadaten (XMP) nennen das unbekannte Profil „KOMFORT PLUS“");
  // A wrong offset of the cross-reference table: qpdf rebuilds it from the remains.
  std::string damaged = facturXPdf(xml, "EN 16931");
  // The last startxref is the one a PDF reader follows, hence the search from the end.
  const std::size_t at = damaged.rfind("startxref");
  ASSERT_NE(at, std::string::npos);
  // Only one digit is overwritten, so the file keeps its length and every object stays where it
  // was. An offset of 1234 becomes 9234 and no longer points at the table.
  damaged.replace(damaged.find_first_of("0123456789", at), 1, "9");
  const std::optional<EmbeddedEInvoice> rebuilt = readEmbeddedEInvoice(damaged);
  ASSERT_TRUE(rebuilt.has_value());
  // The rebuilt file still yields the XML byte for byte. Damage makes the values not binding, but
  // it does not hide them.
  EXPECT_EQ(rebuilt->xml, xml);
  EXPECT_EQ(rebuilt->pdfDefect,
            "PDF-Datei beschädigt: ihre Querverweistabelle musste neu aufgebaut werden");
}

// The code lists compiled in are those of the receivers' EN 16931 rules.
TEST(EInvoiceCodeListsCorpus, TheTableIsTheRulesOwnLists) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const fs::path rules = corpora / "validation" / "en16931";
  const std::string cii = fileBytes(rules / "EN16931-CII-validation.xslt");
  const std::string ublRules = fileBytes(rules / "EN16931-UBL-validation.xslt");
  // An empty text would make every search below fail with a message about a missing template, so a
  // missing rule file is caught here first.
  ASSERT_FALSE(cii.empty());
  ASSERT_FALSE(ublRules.empty());
  // The codes of the first list test in the template matching `match`:
  // contains(' A B C ', concat(...)).
  auto listOf = [](const std::string& text, const std::string& match, const std::string& after) {
    // The closing quote is part of the search text, so a template whose match merely begins with
    // the same words is not taken.
    std::size_t at = text.find("<xsl:template match=\"" + match + "\"");
    EXPECT_NE(at, std::string::npos) << match;
    // Starts at the first test of the template. With `after` given, it moves on to that text,
    // which is how the second branch of a template shared by two codes is reached.
    at = text.find(after, text.find("<xsl:when test=", at));
    // The list's test, not the one for blanks: contains(normalize-space(.), ' ').
    do at = text.find("contains(", at + 1);
    while (text.find_first_not_of(' ', at + 9) != text.find('\'', at + 9));
    // `at` now stands on a contains( whose first argument is a quoted literal: the nine characters
    // of "contains(" are skipped, then blanks, and a quote has to follow. This quote and the next
    // one enclose the list.
    at = text.find('\'', at);
    const std::size_t end = text.find('\'', at + 1);
    std::vector<std::string> codes;
    std::istringstream words(text.substr(at + 1, end - at - 1));
    // Reading by words drops the blanks that pad the list at both ends, so no empty code arises.
    for (std::string w; words >> w;) codes.push_back(w);
    // The rules may list their codes in any order, while the compiled table is sorted. Duplicates
    // are kept on both sides, so a code listed twice in only one of them fails the comparison.
    std::sort(codes.begin(), codes.end());
    return codes;
  };
  auto table = [](std::span<const std::string_view> codes) {
    // The order is checked on the table as it is compiled in. Sorting a copy here would hide a
    // misplaced entry.
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    return std::vector<std::string>(codes.begin(), codes.end());
  };
  using namespace einvoice_codes;
  EXPECT_EQ(table(kCiiTypeCodes), listOf(cii, "rsm:ExchangedDocument/ram:TypeCode", ""));
  const std::string ublType = "cbc:InvoiceTypeCode | cbc:CreditNoteTypeCode";
  // Invoice and credit note type codes are tested in one template, so the third argument picks the
  // branch. Without it both calls would return the list of the first test.
  EXPECT_EQ(table(kUblInvoiceTypeCodes), listOf(ublRules, ublType, "self::cbc:InvoiceTypeCode"));
  EXPECT_EQ(table(kUblCreditNoteTypeCodes),
            listOf(ublRules, ublType, "self::cbc:CreditNoteTypeCode"));
  EXPECT_EQ(table(kCurrencyCodes), listOf(cii, "ram:InvoiceCurrencyCode", ""));
  // The same table is held against the rules of both syntaxes. If the two ever differ, one of the
  // checks fails and the table has to be split, as it is for the country, subject and VAT date
  // codes.
  EXPECT_EQ(table(kCurrencyCodes), listOf(ublRules, "cbc:DocumentCurrencyCode", ""));
  EXPECT_EQ(table(kVatCategoryCodes), listOf(cii, "ram:ApplicableTradeTax/ram:CategoryCode", ""));
  EXPECT_EQ(table(kVatCategoryCodes), listOf(ublRules, "cac:TaxCategory/cbc:ID", ""));
  EXPECT_EQ(table(kUnitCodes),
            listOf(cii, "ram:BasisQuantity[@unitCode] | ram:BilledQuantity[@unitCode]", ""));
  EXPECT_EQ(table(kCiiVatDateCodes), listOf(cii, "ram:DueDateTypeCode", ""));
  EXPECT_EQ(table(kUblVatDateCodes), listOf(ublRules, "cac:InvoicePeriod/cbc:DescriptionCode", ""));
  EXPECT_EQ(table(kReferenceSchemes), listOf(cii, "ram:ReferenceTypeCode", ""));
  EXPECT_EQ(table(kCiiSubjectCodes), listOf(cii, "ram:SubjectCode", ""));
  EXPECT_EQ(table(kUblSubjectCodes),
            listOf(ublRules, "/ubl:Invoice/cbc:Note | /cn:CreditNote/cbc:Note", ""));
  EXPECT_EQ(table(kIdentifierSchemes),
            listOf(cii, "ram:ID[@schemeID][not(ancestor::ram:SpecifiedTaxRegistration)]", ""));
  EXPECT_EQ(table(kIdentifierSchemes),
            listOf(ublRules, "cac:PartyIdentification/cbc:ID[@schemeID]", ""));
  EXPECT_EQ(table(kClassificationSchemes), listOf(cii, "ram:ClassCode[@listID]", ""));
  EXPECT_EQ(table(kCiiCountryCodes), listOf(cii, "ram:CountryID", ""));
  EXPECT_EQ(table(kUblCountryCodes), listOf(ublRules, "cac:Country/cbc:IdentificationCode", ""));
  EXPECT_EQ(table(kPaymentMeansCodes),
            listOf(cii, "ram:SpecifiedTradeSettlementPaymentMeans/ram:TypeCode", ""));
  EXPECT_EQ(
      table(kAllowanceReasonCodes),
      listOf(ublRules,
             "cac:AllowanceCharge[cbc:ChargeIndicator = false()]/cbc:AllowanceChargeReasonCode",
             ""));
  EXPECT_EQ(
      table(kChargeReasonCodes),
      listOf(ublRules,
             "cac:AllowanceCharge[cbc:ChargeIndicator = true()]/cbc:AllowanceChargeReasonCode",
             ""));
  EXPECT_EQ(table(kVatExemptionCodes), listOf(cii, "ram:ExemptionReasonCode", ""));
  EXPECT_EQ(table(kElectronicAddressSchemes), listOf(ublRules, "cbc:EndpointID[@schemeID]", ""));
  // The attachments' kinds are compared one by one: @mimeCode = '…' or ….
  const std::string mimeRule = "<xsl:template match=\"ram:AttachmentBinaryObject[@mimeCode]\"";
  ASSERT_NE(cii.find(mimeRule), std::string::npos);
  const std::size_t test = cii.find("<xsl:when test=", cii.find(mimeRule));
  // Takes the opening tag only, up to its closing bracket, so codes named in later branches of the
  // template are not collected.
  const std::string mimeTest = cii.substr(test, cii.find('>', test) - test);
  std::vector<std::string> mimes;
  // The group holds the text between the quotes, so a test of the form @mimeCode = 'text/csv'
  // yields text/csv.
  const std::regex mime("@mimeCode\\s*=\\s*'([^']+)'");
  for (auto m = std::sregex_iterator(mimeTest.begin(), mimeTest.end(), mime);
       m != std::sregex_iterator(); ++m)
    mimes.push_back((*m)[1]);
  // Sorted for the same reason as in listOf: the rule's order is its own.
  std::sort(mimes.begin(), mimes.end());
  EXPECT_EQ(table(kMimeCodes), mimes);
}

}  // namespace
}  // namespace korvane
