/*
 * Queries the XML that the UBL writer produces for invoices and credit notes and compares amounts,
 * dates and optional blocks with known values. Some tests change a fresh sampleInvoice(), others
 * pick a case from invoiceCases() by position, so the order of that list matters here. One test
 * checks the models themselves, which the writer tests rely on. The last test writes every case,
 * reads it back and checks the files against the schemas and business rules.
 */
#include "core/src/einvoice/xrechnung_ubl.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/tests/support/business_rules.h"
#include "core/tests/support/xrechnung_cases.h"

namespace korvane {
namespace {

using testing::invoiceCases;
using testing::sampleInvoice;

// Queries run on the finished text of the one shared writer instance; an invoice the writer
// refuses throws here, before any query.
struct UblDoc : testing::XmlQuery {
  explicit UblDoc(const Invoice& inv) : XmlQuery(XRechnungUblWriter::instance.write(inv)) {}
};

TEST(XRechnungUblWriter, InvoiceHeadAndSerialForm) {
  Invoice inv = sampleInvoice();
  UblDoc d(inv);
  // With position 0, rfind tries a match only at the very start, so this is a prefix test that
  // fixes the first lines character for character.
  EXPECT_EQ(
      d.xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice "
                  "xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
                  "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:"
                  "CommonAggregateComponents-2\" xmlns:cbc=\"urn:oasis:names:specification:"
                  "ubl:schema:xsd:CommonBasicComponents-2\">\n"
                  "  <cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:"
                  "kosit:xrechnung_3.0</cbc:CustomizationID>\n"
                  "  <cbc:ProfileID>urn:fdc:peppol.eu:2017:poacc:billing:01:1.0</cbc:ProfileID>\n"
                  "  <cbc:ID>RE-2025-0042</cbc:ID>\n"
                  "  <cbc:IssueDate>2025-03-05</cbc:IssueDate>\n"
                  "  <cbc:DueDate>2025-04-04</cbc:DueDate>\n"
                  "  <cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>\n",
                  0),
      0u);
  EXPECT_EQ(d.xml.substr(d.xml.size() - 10), "</Invoice>");
  EXPECT_EQ(d.one("/Invoice/cbc:DocumentCurrencyCode"), "EUR");
  EXPECT_EQ(d.one("/Invoice/cbc:BuyerReference"), "04011000-12345-03");
  EXPECT_EQ(d.one("/Invoice/cac:Delivery/cbc:ActualDeliveryDate"), "2025-02-28");
  EXPECT_EQ(d.one("/Invoice/cac:PaymentMeans/cbc:PaymentID"), "RE-2025-0042");
  EXPECT_EQ(d.one("//cac:PayeeFinancialAccount/cbc:ID"), "DE02120300000000202051");
  EXPECT_EQ(d.one("//cac:PayeeFinancialAccount/cac:FinancialInstitutionBranch/cbc:ID"),
            "BYLADEM1001");
  EXPECT_EQ(d.one("/Invoice/cac:PaymentTerms/cbc:Note"), "Zahlbar ohne Abzug bis 04.04.2025.");
  // Prices in the quantity format, every amount with its currency.
  EXPECT_EQ(d.all("//cac:Price/cbc:PriceAmount"), (std::vector<std::string>{"48.2", "12.345"}));
  EXPECT_EQ(d.attr("(//cac:Price/cbc:PriceAmount)[2]", "currencyID"), "EUR");
  // The price keeps its three decimals and only the product is rounded: 3 x 12.345 = 37.035
  // becomes 37.04. Together with 12.5 x 48.2 = 602.50 that makes 639.54, and 19 % VAT of 121.51
  // leads to 761.05.
  EXPECT_EQ(d.all("//cac:InvoiceLine/cbc:LineExtensionAmount"),
            (std::vector<std::string>{"602.50", "37.04"}));
  EXPECT_EQ(d.all("//cbc:InvoicedQuantity"), (std::vector<std::string>{"12.5", "3"}));
  EXPECT_EQ(d.attr("(//cbc:InvoicedQuantity)[2]", "unitCode"), "KGM");
  EXPECT_EQ(d.count("//*[@currencyID and not(@currencyID='EUR')]"), 0u);
  // Percentages and quantities are plain numbers and must carry no currency at all; the check
  // above would still accept EUR on them.
  EXPECT_EQ(d.count("//cbc:Percent[@currencyID] | //cbc:InvoicedQuantity[@currencyID]"), 0u);
  EXPECT_EQ(d.one("//cac:InvoiceLine[2]/cac:Item/cac:SellersItemIdentification/cbc:ID"),
            "01.02.0030");
  EXPECT_EQ(d.one("//cac:InvoiceLine[1]/cac:Item/cbc:Description"), "Bad EG Wandfläche");
  EXPECT_EQ(d.one("//cac:LegalMonetaryTotal/cbc:LineExtensionAmount"), "639.54");
  EXPECT_EQ(d.one("//cac:LegalMonetaryTotal/cbc:TaxInclusiveAmount"), "761.05");
  EXPECT_EQ(d.one("//cac:LegalMonetaryTotal/cbc:PayableAmount"), "761.05");
  EXPECT_EQ(d.count("//cac:PartyName"), 0u);
  EXPECT_EQ(d.all("//cac:PartyLegalEntity/cbc:RegistrationName"),
            (std::vector<std::string>{"Musterbau GmbH", "Stadt Beispielhausen"}));
  EXPECT_EQ(d.all("//cac:AccountingSupplierParty//cac:PartyTaxScheme/cac:TaxScheme/cbc:ID"),
            (std::vector<std::string>{"VAT", "FC"}));
  EXPECT_EQ(d.attr("//cac:AccountingCustomerParty//cbc:EndpointID", "schemeID"), "EM");
}

TEST(XRechnungUblWriter, CreditNoteVocabularyAndDueText) {
  Invoice inv = sampleInvoice();
  inv.type = InvoiceType::creditNote;
  inv.paymentInstructions.paymentTerms = "Betrag wird erstattet.";
  inv.paymentInstructions.dueDate = Date{2025, 3, 5};
  UblDoc d(inv);
  // The changed type alone switches the root, its namespace and the names of the lines, quantities
  // and type code.
  EXPECT_EQ(d.dom.document_element().name(), std::string("CreditNote"));
  EXPECT_EQ(d.dom.document_element().attribute("xmlns").value(),
            std::string("urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2"));
  EXPECT_EQ(d.one("/CreditNote/cbc:CreditNoteTypeCode"), "381");
  EXPECT_EQ(d.count("//cbc:DueDate"), 0u);
  EXPECT_EQ(d.count("//cac:CreditNoteLine"), 2u);
  EXPECT_EQ(d.count("//cbc:CreditedQuantity"), 2u);
  EXPECT_EQ(d.count("//cac:InvoiceLine | //cbc:InvoicedQuantity"), 0u);
  // A credit note gets no cbc:DueDate, so the date would be lost. It is appended to the terms as a
  // sentence, or stands alone when there are no terms.
  EXPECT_EQ(d.one("//cac:PaymentTerms/cbc:Note"), "Betrag wird erstattet. Fällig am 05.03.2025.");

  inv.paymentInstructions.paymentTerms.reset();
  EXPECT_EQ(UblDoc(inv).one("//cac:PaymentTerms/cbc:Note"), "Fällig am 05.03.2025.");
  Invoice plain = sampleInvoice();
  plain.paymentInstructions.paymentTerms.reset();
  plain.paymentInstructions.dueDate.reset();
  EXPECT_EQ(UblDoc(plain).count("//cac:PaymentTerms"), 0u);
}

TEST(XRechnungUblWriter, PrecedingInvoicesAndPrepaid) {
  for (const testing::InvoiceCase& c : invoiceCases()) {
    SCOPED_TRACE(c.name);
    UblDoc d(c.invoice);
    // UBL references all preceding invoices in the order of the model, where the CII form carries
    // only the last one.
    EXPECT_EQ(d.all("//cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID"),
              c.invoice.precedingInvoiceNumbers);
    EXPECT_EQ(d.count("//cbc:PrepaidAmount"), c.invoice.prepaidAmount ? 1u : 0u);
    EXPECT_EQ(d.one("//cbc:PayableAmount"), c.invoice.duePayable().toFixed(2));
    EXPECT_EQ(d.count("//cac:AllowanceCharge"), c.invoice.allowances.size());
  }
  // Chosen by position, so the assertion on the type stops the test if the list of cases has
  // shifted. The name final is allowed, since C++ gives it a special meaning only in certain
  // places.
  Invoice final = invoiceCases()[5].invoice;
  ASSERT_EQ(final.type, InvoiceType::finalConstruction);
  UblDoc d(final);
  EXPECT_EQ(d.one("/Invoice/cbc:InvoiceTypeCode"), "877");
  EXPECT_EQ(d.one("//cbc:PrepaidAmount"), "500.00");
  EXPECT_EQ(d.one("//cbc:TaxInclusiveAmount"), "639.54");
  // Reverse charge adds no VAT, so the total stays at 639.54, and 639.54 - 500.00 leaves 139.54 to
  // pay.
  EXPECT_EQ(d.one("//cbc:PayableAmount"), "139.54");
  // Reverse charge: the reason sits in the subtotal only.
  EXPECT_EQ(d.one("//cac:TaxSubtotal/cac:TaxCategory/cbc:ID"), "AE");
  EXPECT_EQ(d.one("//cac:TaxSubtotal/cac:TaxCategory/cbc:Percent"), "0.00");
  EXPECT_EQ(d.one("//cac:TaxSubtotal/cac:TaxCategory/cbc:TaxExemptionReason"),
            "Steuerschuldnerschaft des Leistungsempfängers (§ 13b UStG)");
  EXPECT_EQ(d.count("//cac:ClassifiedTaxCategory/cbc:TaxExemptionReason"), 0u);
}

TEST(XRechnungUblWriter, DeliveryAllowancesAndCategories) {
  Invoice inv = sampleInvoice();
  inv.deliveryDate.reset();
  EXPECT_EQ(UblDoc(inv).count("//cac:Delivery"), 0u);
  // A delivery party alone is enough for the block; the date is then left out instead of being
  // written empty.
  inv.delivery = DeliveryParty{.name = "Baustelle", .address = inv.buyer.address};
  UblDoc ship(inv);
  EXPECT_EQ(ship.count("//cac:Delivery/cbc:ActualDeliveryDate"), 0u);
  EXPECT_EQ(ship.one("//cac:Delivery/cac:DeliveryLocation/cac:Address/cbc:AdditionalStreetName"),
            "Bauamt");
  EXPECT_EQ(ship.one("//cac:Delivery/cac:DeliveryParty/cac:PartyName/cbc:Name"), "Baustelle");

  UblDoc allow(invoiceCases()[8].invoice);
  EXPECT_EQ(allow.all("//cac:AllowanceCharge/cbc:MultiplierFactorNumeric"),
            (std::vector<std::string>{"10.00"}));
  EXPECT_EQ(allow.count("//cbc:MultiplierFactorNumeric[@currencyID]"), 0u);
  EXPECT_EQ(allow.all("//cac:AllowanceCharge/cbc:Amount"),
            (std::vector<std::string>{"60.25", "2.99"}));
  EXPECT_EQ(allow.all("//cac:AllowanceCharge/cbc:BaseAmount"),
            (std::vector<std::string>{"602.54"}));
  EXPECT_EQ(allow.all("//cac:AllowanceCharge/cbc:AllowanceChargeReasonCode"),
            (std::vector<std::string>{"95", "95"}));
  // Each allowance carries its own VAT rate, here 19 and 7, so the two reduce different VAT
  // groups.
  EXPECT_EQ(allow.all("//cac:AllowanceCharge/cac:TaxCategory/cbc:Percent"),
            (std::vector<std::string>{"19.00", "7.00"}));
  EXPECT_EQ(allow.one("//cbc:AllowanceTotalAmount"), "63.24");

  UblDoc outside(invoiceCases()[9].invoice);
  // Only the VAT group carries a rate (BR-DE-14), and no VAT identifier is written (BR-O-02).
  EXPECT_EQ(outside.all("//cbc:Percent"), (std::vector<std::string>{"0.00"}));
  EXPECT_EQ(outside.count("//cac:TaxSubtotal/cac:TaxCategory/cbc:Percent"), 1u);
  EXPECT_EQ(outside.count("//cac:PartyTaxScheme[cac:TaxScheme/cbc:ID='VAT']"), 0u);
  EXPECT_EQ(outside.one("//cac:AccountingSupplierParty//cac:PartyIdentification/cbc:ID"),
            "12/345/67890");

  Invoice taxNo = sampleInvoice();
  taxNo.seller.vatId.reset();
  taxNo.seller.taxRegistration = "12/345/67890";
  UblDoc t(taxNo);
  EXPECT_EQ(t.one("//cac:AccountingSupplierParty//cac:PartyIdentification/cbc:ID"), "12/345/67890");
  // The query covers both parties, so the single FC also shows that the buyer has no tax scheme.
  EXPECT_EQ(t.all("//cac:PartyTaxScheme/cac:TaxScheme/cbc:ID"), (std::vector<std::string>{"FC"}));

  // Only the type of the error is checked here; the wording of the reasons is compared in the CII
  // tests.
  inv.paymentInstructions.iban = "";
  EXPECT_THROW(XRechnungUblWriter::instance.write(inv), StateError);
}

// The models the writers are tested on, built by hand or by the books.
TEST(XRechnungCases, EveryCaseKeepsTheCalculationRules) {
  // A failure here points to the model of a case, which helps to tell a wrong model from a fault
  // in a writer.
  for (const testing::InvoiceCase& c : testing::allInvoiceCases()) {
    SCOPED_TRACE(c.name);
    testing::expectEn16931(c.invoice);
  }
}

TEST(XRechnungUblCorpus, EveryCaseValidatesAndReadsBack) {
  KORVANE_REQUIRE_CORPORA(corpora);
  // Invoices and credit notes have different root elements and so separate schemas, which is why
  // their paths are kept apart.
  std::vector<std::filesystem::path> invoices, credits;
  for (const testing::InvoiceCase& c : testing::allInvoiceCases()) {
    SCOPED_TRACE(c.name);
    std::string xml = XRechnungUblWriter::instance.write(c.invoice);
    auto path = testing::keepXRechnung("ubl-" + c.name + ".xml", xml);
    (c.invoice.type == InvoiceType::creditNote ? credits : invoices).push_back(path);
    ReceivedInvoice back = EInvoiceReader().read(xml);
    EXPECT_EQ(back.syntax, "UBL");
    testing::expectReadsBack(xrechnung::forWriting(c.invoice), back);
  }
  // Without a credit note among the cases the second schema check would cover nothing.
  ASSERT_FALSE(credits.empty());
  std::filesystem::path ubl = corpora / "xrechnung/schemas/ubl-2.1/maindoc";
  EXPECT_EQ(testing::xsdErrors(ubl / "UBL-Invoice-2.1.xsd", invoices), "");
  EXPECT_EQ(testing::xsdErrors(ubl / "UBL-CreditNote-2.1.xsd", credits), "");
  // Joined only after the schema checks, because a credit note would fail the invoice schema; the
  // business rules take both kinds in one run.
  invoices.insert(invoices.end(), credits.begin(), credits.end());
  EXPECT_EQ(testing::fatalRuleFindings(invoices, testing::RuleSet::xrechnungUbl), "");
}

}  // namespace
}  // namespace korvane
