/*
 * Turns invoice models into CII XML and checks the result with XPath queries, or as raw text where
 * the exact serial form matters. Tests take an invoice from the shared samples, often change a few
 * fields and write it again, so a difference in the output can be traced to the change. The
 * expected values fix which elements appear, which are left out when a field is unset, and how
 * amounts round. The last test sends every case through the reader, the schemas and the business
 * rules, and needs the corpora files for that.
 */
#include "core/src/einvoice/xrechnung_cii.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/einvoice/xrechnung_ubl.h"
#include "core/tests/support/business_rules.h"
#include "core/tests/support/xrechnung_cases.h"

namespace korvane {
namespace {

using testing::invoiceCases;
using testing::sampleInvoice;

// The invoice is written while the base class is being constructed, so a refused invoice throws
// out of this constructor and no query runs. Tests that need the en16931 instance call its write
// directly.
struct Doc : testing::XmlQuery {
  explicit Doc(const Invoice& inv, const XRechnungCiiWriter& w = XRechnungCiiWriter::xrechnung)
      : XmlQuery(w.write(inv)) {}
};

// Absolute path to the header settlement block. Line items use some of the same element names, for
// example ram:LineTotalAmount, so a plain // query would mix line values with the header totals.
constexpr const char* kSettlement =
    "/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction/"
    "ram:ApplicableHeaderTradeSettlement";

TEST(XRechnungCiiWriter, WritesTheSerialFormExactly) {
  Invoice inv = sampleInvoice();
  inv.lines.resize(1);
  std::string xml = XRechnungCiiWriter::xrechnung.write(inv);
  EXPECT_EQ(xml.substr(0, 38 + 1), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  // The leading line break in the pattern pins the root to the start of a line; the rest fixes the
  // order of the namespaces and two spaces of indentation per level.
  EXPECT_NE(xml.find("\n<rsm:CrossIndustryInvoice "
                     "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
                     "xmlns:ram=\"urn:un:unece:uncefact:data:standard:"
                     "ReusableAggregateBusinessInformationEntity:100\" "
                     "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\" "
                     "xmlns:qdt=\"urn:un:unece:uncefact:data:standard:QualifiedDataType:100\">\n"
                     "  <rsm:ExchangedDocumentContext>\n"
                     "    <ram:BusinessProcessSpecifiedDocumentContextParameter>\n"
                     "      <ram:ID>urn:fdc:peppol.eu:2017:poacc:billing:01:1.0</ram:ID>\n"),
            std::string::npos);
  EXPECT_NE(xml.find("\n    <ram:IssueDateTime>\n"
                     "      <udt:DateTimeString format=\"102\">20250305</udt:DateTimeString>\n"
                     "    </ram:IssueDateTime>\n"),
            std::string::npos);
  // A two-line description arrives as one line.
  EXPECT_NE(xml.find("<ram:Description>Bad EG Wandfläche</ram:Description>"), std::string::npos);
  EXPECT_EQ(xml.substr(xml.size() - 28), "\n</rsm:CrossIndustryInvoice>");
}

TEST(XRechnungCiiWriter, BothInstancesDifferOnlyInTheGuideline) {
  Invoice inv = sampleInvoice();
  std::string x = XRechnungCiiWriter::xrechnung.write(inv);
  std::string e = XRechnungCiiWriter::en16931.write(inv);
  const std::string xr = "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
  // If the identifier were missing, find would return npos and replace would throw out_of_range;
  // the assertion ends the test before that.
  ASSERT_NE(x.find(xr), std::string::npos);
  EXPECT_EQ(x.replace(x.find(xr), xr.size(), "urn:cen.eu:en16931:2017"), e);
}

TEST(XRechnungCiiWriter, LinesTotalsAndNumberFormats) {
  Invoice inv = sampleInvoice();
  inv.lines = {testing::sampleLine("1", "A", "3.0000"_d, "10.005"_d),
               testing::sampleLine("2", "B", "0.2500"_d, "-10.005"_d)};
  Doc d(inv);
  // A negative price is written as a negative quantity at the positive price (BR-27).
  EXPECT_EQ(d.all("//ram:BilledQuantity"), (std::vector<std::string>{"3", "-0.25"}));
  EXPECT_EQ(d.all("//ram:ChargeAmount"), (std::vector<std::string>{"10.005", "10.005"}));
  EXPECT_EQ(d.all("//ram:IncludedSupplyChainTradeLineItem//ram:LineTotalAmount"),
            (std::vector<std::string>{"30.02", "-2.50"}));  // 30.015 and -2.50125
  EXPECT_EQ(d.attr("//ram:BilledQuantity", "unitCode"), std::string("H87"));
  EXPECT_EQ(d.all("//ram:SpecifiedLineTradeSettlement//ram:RateApplicablePercent"),
            (std::vector<std::string>{"19.00", "19.00"}));
  std::string sum =
      std::string(kSettlement) + "/ram:SpecifiedTradeSettlementHeaderMonetarySummation/";
  // The header adds the rounded line amounts: 30.02 - 2.50 = 27.52. The unrounded products would
  // add up to 27.51375 and give 27.51. VAT at 19 % is 5.2288, written as 5.23, and 27.52 + 5.23 =
  // 32.75.
  EXPECT_EQ(d.one((sum + "ram:LineTotalAmount").c_str()), "27.52");
  EXPECT_EQ(d.one((sum + "ram:TaxTotalAmount").c_str()), "5.23");
  EXPECT_EQ(d.one((sum + "ram:GrandTotalAmount").c_str()), "32.75");
  EXPECT_EQ(d.one((sum + "ram:DuePayableAmount").c_str()), "32.75");
  // Without a prepaid amount and without allowances these two sums are left out instead of being
  // written as 0.00.
  EXPECT_EQ(d.count((sum + "ram:TotalPrepaidAmount").c_str()), 0u);
  EXPECT_EQ(d.count((sum + "ram:AllowanceTotalAmount").c_str()), 0u);
  EXPECT_EQ(d.one("//ram:PaymentReference"), inv.number);
}

TEST(XRechnungCiiWriter, PartyBlocks) {
  Invoice inv = sampleInvoice();
  Doc d(inv);
  EXPECT_EQ(d.count("//ram:SellerTradeParty/ram:ID"), 0u);  // has a VAT id
  EXPECT_EQ(d.all("//ram:SellerTradeParty/ram:SpecifiedTaxRegistration/ram:ID"),
            (std::vector<std::string>{"DE123456789", "12/345/67890"}));
  EXPECT_EQ(d.one("//ram:SellerTradeParty/ram:DefinedTradeContact/ram:PersonName"), "Anna Muster");
  EXPECT_EQ(d.one("//ram:SellerTradeParty/ram:URIUniversalCommunication/ram:URIID"),
            "rechnung@musterbau.de");
  EXPECT_EQ(d.one("//ram:BuyerTradeParty/ram:PostalTradeAddress/ram:LineTwo"), "Bauamt");
  EXPECT_EQ(d.count("//ram:BuyerTradeParty/ram:DefinedTradeContact"), 0u);
  EXPECT_EQ(d.count("//ram:BuyerTradeParty/ram:SpecifiedTaxRegistration"), 0u);

  // Without a VAT identifier the tax number has to identify the seller: it appears as the party's
  // own ram:ID as well as in the registration with scheme FC.
  inv.seller.vatId.reset();
  inv.seller.taxRegistration = "12/345/67890";
  inv.buyer.contact = Contact{.name = "Bauamt", .email = "bauamt@beispielhausen.de"};
  Doc t(inv);
  EXPECT_EQ(t.one("//ram:SellerTradeParty/ram:ID"), "12/345/67890");
  EXPECT_EQ(t.one("//ram:SellerTradeParty/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='FC']"),
            "12/345/67890");
  EXPECT_EQ(t.count("//ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']"), 0u);
  EXPECT_EQ(t.count("//ram:BuyerTradeParty//ram:TelephoneUniversalCommunication"), 0u);
  EXPECT_EQ(t.one("//ram:BuyerTradeParty//ram:EmailURIUniversalCommunication/ram:URIID"),
            "bauamt@beispielhausen.de");
}

// What the business rules of a receiver would reject is refused with the reasons.
TEST(XRechnungCiiWriter, RefusesWhatReceiversReject) {
  // The change is a plain function pointer, which works because the lambdas capture nothing. The
  // reason is the complete message, so a new wording in the checks of the writer has to be
  // repeated here.
  struct Case {
    const char* what;
    void (*change)(Invoice&);
    const char* reason;
  };
  const Case cases[] = {
      {"no IBAN", [](Invoice& i) { i.paymentInstructions.iban = "   "; },
       "IBAN des Verkäufers fehlt (Bankverbindung, XRechnung BR-50)"},
      {"no tax identification",
       [](Invoice& i) {
         i.seller.vatId.reset();
         i.seller.taxNumber.reset();
       },
       "Steuernummer oder USt-IdNr. der eigenen Firma fehlt (EN 16931 BR-CO-26)"},
      {"no phone", [](Invoice& i) { i.seller.contact->phone = " "; },
       "Telefon der eigenen Firma fehlt (XRechnung BR-DE-6)"},
      {"no e-mail", [](Invoice& i) { i.seller.contact->email = ""; },
       "E-Mail der eigenen Firma fehlt (XRechnung BR-DE-7)"},
      {"no contact", [](Invoice& i) { i.seller.contact.reset(); },
       "Ansprechpartner der eigenen Firma fehlt (XRechnung BR-DE-2)"},
      {"not subject to VAT without tax number",
       [](Invoice& i) {
         i.seller.taxNumber.reset();
         // All lines have to change: a mix of categories would add the BR-O-11 reason of the next
         // case, and the comparison below allows exactly one reason.
         for (InvoiceLine& l : i.lines) l.taxCategory = TaxCategory::notSubject;
       },
       "Steuernummer der eigenen Firma fehlt: bei nicht steuerbaren Umsätzen steht die USt-IdNr. "
       "nicht in der E-Rechnung (EN 16931 BR-O-02, BR-CO-26)"},
      {"not subject to VAT beside taxed lines",
       [](Invoice& i) { i.lines[1].taxCategory = TaxCategory::notSubject; },
       "Nicht steuerbare und steuerbare Positionen in einer E-Rechnung (EN 16931 BR-O-11)"},
  };
  EXPECT_TRUE(xrechnung::problems(sampleInvoice()).empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Invoice inv = sampleInvoice();
    c.change(inv);
    // The list must hold this one reason and nothing else. A removed contact, for example, reports
    // BR-DE-2 alone, without the missing phone and e-mail on top.
    EXPECT_EQ(xrechnung::problems(inv), (std::vector<std::string>{c.reason}));
    for (const XRechnungCiiWriter* w :
         {&XRechnungCiiWriter::xrechnung, &XRechnungCiiWriter::en16931}) {
      // EXPECT_THROW would check only the type. Catching the error lets the test compare the full
      // text, a heading line followed by the reason; an exception of another type is not caught
      // and fails the test.
      try {
        w->write(inv);
        ADD_FAILURE() << "no error";
      } catch (const StateError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("E-Rechnung nicht möglich:\n") + c.reason);
      }
    }
  }
}

TEST(XRechnungCiiWriter, DeliveryAndPeriod) {
  Invoice inv = sampleInvoice();
  inv.deliveryDate.reset();
  // With no delivery date the element still has to be there, empty, so the raw text is searched
  // for its self-closing form.
  EXPECT_NE(XRechnungCiiWriter::xrechnung.write(inv).find(
                "\n    <ram:ApplicableHeaderTradeDelivery />\n"),
            std::string::npos);
  // A period with only one end is dropped whole: the start alone yields neither a billing period
  // nor a delivery date.
  inv.periodStart = Date{2025, 2, 1};
  Doc onlyStart(inv);
  EXPECT_EQ(onlyStart.count("//ram:BillingSpecifiedPeriod"), 0u);
  EXPECT_EQ(onlyStart.count("//ram:ActualDeliverySupplyChainEvent"), 0u);
  inv.periodEnd = Date{2025, 2, 28};
  Doc period(inv);
  // With both ends set and no delivery date, the end of the period serves as the delivery date: 28
  // February 2025 becomes 20250228.
  EXPECT_EQ(period.one("//ram:ActualDeliverySupplyChainEvent//udt:DateTimeString"), "20250228");
  EXPECT_EQ(period.one("//ram:BillingSpecifiedPeriod/ram:StartDateTime/udt:DateTimeString"),
            "20250201");
  inv.deliveryDate = Date{2025, 3, 1};
  inv.delivery = DeliveryParty{.name = "Baustelle", .address = inv.buyer.address};
  Doc ship(inv);
  // An explicit delivery date wins over the end of the period, which is still 28 February here.
  EXPECT_EQ(ship.one("//ram:ActualDeliverySupplyChainEvent//udt:DateTimeString"), "20250301");
  EXPECT_EQ(ship.one("//ram:ShipToTradeParty/ram:Name"), "Baustelle");
  EXPECT_EQ(ship.one("//ram:ShipToTradeParty/ram:PostalTradeAddress/ram:CityName"),
            "Beispielhausen");
}

TEST(XRechnungCiiWriter, PaymentMeans) {
  Invoice inv = sampleInvoice();
  Doc d(inv);
  EXPECT_EQ(d.one("//ram:PayeePartyCreditorFinancialAccount/ram:IBANID"), "DE02120300000000202051");
  EXPECT_EQ(d.one("//ram:PayeePartyCreditorFinancialAccount/ram:AccountName"), "Musterbau GmbH");
  EXPECT_EQ(d.one("//ram:PayeeSpecifiedCreditorFinancialInstitution/ram:BICID"), "BYLADEM1001");
  EXPECT_EQ(d.one("//ram:SpecifiedTradePaymentTerms/ram:Description"),
            "Zahlbar ohne Abzug bis 04.04.2025.");
  EXPECT_EQ(d.one("//ram:SpecifiedTradePaymentTerms/ram:DueDateDateTime/udt:DateTimeString"),
            "20250404");

  // The terms text and the due date share one ram:SpecifiedTradePaymentTerms element, so both are
  // cleared to show that no empty element is left behind.
  inv.paymentInstructions.bic.reset();
  inv.paymentInstructions.paymentTerms.reset();
  inv.paymentInstructions.dueDate.reset();
  Doc bare(inv);
  EXPECT_EQ(bare.count("//ram:PayeeSpecifiedCreditorFinancialInstitution"), 0u);
  EXPECT_EQ(bare.count("//ram:SpecifiedTradePaymentTerms"), 0u);
}

TEST(XRechnungCiiWriter, TaxCategoriesAndReasons) {
  Invoice rc = sampleInvoice();
  for (InvoiceLine& l : rc.lines) {
    l.taxCategory = TaxCategory::reverseCharge;
    l.taxRate = 0;
  }
  Doc d(rc);
  std::string tax = std::string(kSettlement) + "/ram:ApplicableTradeTax/";
  EXPECT_EQ(d.one((tax + "ram:CalculatedAmount").c_str()), "0.00");
  EXPECT_EQ(d.one((tax + "ram:ExemptionReason").c_str()),
            "Steuerschuldnerschaft des Leistungsempfängers (§ 13b UStG)");
  EXPECT_EQ(d.one((tax + "ram:CategoryCode").c_str()), "AE");
  EXPECT_EQ(d.one((tax + "ram:RateApplicablePercent").c_str()), "0.00");

  Invoice o = sampleInvoice();
  // The tax rate of the lines stays as the sample has it, so the 0.00 below follows from the
  // category and not from the rate of a line.
  for (InvoiceLine& l : o.lines) l.taxCategory = TaxCategory::notSubject;
  o.allowances = {
      DocumentAllowance{.amount = 5, .reason = "Nachlass", .taxCategory = TaxCategory::notSubject}};
  o.buyer.vatId = "DE987654321";
  Doc n(o);
  // The VAT group carries the rate XRechnung asks for (BR-DE-14), lines and allowances none.
  EXPECT_EQ(n.all("//ram:RateApplicablePercent"), (std::vector<std::string>{"0.00"}));
  EXPECT_EQ(n.count((tax + "ram:RateApplicablePercent").c_str()), 1u);
  // The four codes are those of two lines, one allowance and the single VAT group.
  EXPECT_EQ(n.count("//ram:CategoryCode[text()='O']"), 4u);
  // Neither VAT identifier (BR-O-02); the tax number identifies the seller (BR-CO-26).
  EXPECT_EQ(n.count("//ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']"), 0u);
  EXPECT_EQ(n.one("//ram:SellerTradeParty/ram:ID"), "12/345/67890");
  EXPECT_EQ(n.one("//ram:SellerTradeParty/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='FC']"),
            "12/345/67890");

  Doc s(sampleInvoice());
  EXPECT_EQ(s.count("//ram:ExemptionReason"), 0u);
}

TEST(XRechnungCiiWriter, CreditsAllowancesAndPrecedingInvoices) {
  for (const testing::InvoiceCase& c : invoiceCases()) {
    SCOPED_TRACE(c.name);
    const Invoice& inv = c.invoice;
    Doc d(inv);
    EXPECT_EQ(d.one("//rsm:ExchangedDocument/ram:TypeCode"), code(inv.type));
    EXPECT_EQ(d.all("//ram:IncludedNote/ram:Content"), inv.notes);
    // Only the last preceding invoice is referenced.
    EXPECT_EQ(d.all("//ram:InvoiceReferencedDocument/ram:IssuerAssignedID"),
              inv.precedingInvoiceNumbers.empty()
                  ? std::vector<std::string>{}
                  : std::vector<std::string>{inv.precedingInvoiceNumbers.back()});
    EXPECT_EQ(d.count("//ram:TotalPrepaidAmount"), inv.prepaidAmount ? 1u : 0u);
    EXPECT_EQ(d.one("//ram:DuePayableAmount"), inv.duePayable().toFixed(2));
    EXPECT_EQ(d.count("//ram:SpecifiedTradeAllowanceCharge"), inv.allowances.size());
  }
  // A prepaid amount of zero is still a stated amount: it is written as 0.00, while an unset one
  // leaves the element out.
  Invoice zero = sampleInvoice();
  zero.prepaidAmount = 0;
  EXPECT_EQ(Doc(zero).one("//ram:TotalPrepaidAmount"), "0.00");

  // The case is picked by position, so inserting one earlier in invoiceCases() shifts the index.
  // The assertion on two allowances guards against comparing the amounts of a different case.
  Invoice allow = invoiceCases()[8].invoice;
  ASSERT_EQ(allow.allowances.size(), 2u);
  Doc d(allow);
  // Only the first allowance is a percentage: 10 % of 602.54 is 60.254, written as 60.25. The
  // second is a fixed 2.99 with neither percentage nor basis, and 60.25 + 2.99 gives the total of
  // 63.24.
  EXPECT_EQ(d.all("//ram:SpecifiedTradeAllowanceCharge/ram:CalculationPercent"),
            (std::vector<std::string>{"10.00"}));
  EXPECT_EQ(d.all("//ram:SpecifiedTradeAllowanceCharge/ram:BasisAmount"),
            (std::vector<std::string>{"602.54"}));
  EXPECT_EQ(d.all("//ram:SpecifiedTradeAllowanceCharge/ram:ActualAmount"),
            (std::vector<std::string>{"60.25", "2.99"}));
  EXPECT_EQ(d.all("//ram:SpecifiedTradeAllowanceCharge/ram:ChargeIndicator/udt:Indicator"),
            (std::vector<std::string>{"false", "false"}));
  EXPECT_EQ(d.one("//ram:AllowanceTotalAmount"), "63.24");
}

TEST(XRechnungCiiWriter, TextIsEscapedAndWhatXmlCannotHoldDropped) {
  Invoice inv = sampleInvoice();
  // XML 1.0 does not allow control characters such as 0x01 and 0x1F, not even as character
  // references, so they can only be dropped, while & and < can be escaped.
  inv.lines[0].name = "Tür & Tor <Eiche> \"massiv\"\x01\x1F";
  // Invalid UTF-8 (a lone continuation byte, a cut sequence, an overlong "/", an encoded
  // surrogate) and the noncharacters U+FFFE and U+FFFF.
  inv.lines[1].name = "Fuge\x80n\xC3 \xC0\xAFgrau\xED\xA0\x80 \xEF\xBF\xBE\xEF\xBF\xBFweiß €";
  // The letter right after a \x escape must not be a hex digit, or it would become part of the
  // escape; M is none.
  inv.lines[1].unitCode = "KG\x01M";
  inv.notes = {"  Zeile eins\r\n\tZeile   zwei  "};
  Doc d(inv);
  // Dropping the broken bytes joins what stood around them: Fuge and n become Fugen, while the
  // valid blanks between the words stay.
  EXPECT_EQ(d.all("//ram:SpecifiedTradeProduct/ram:Name"),
            (std::vector<std::string>{"Tür & Tor <Eiche> \"massiv\"", "Fugen grau weiß €"}));
  EXPECT_NE(d.xml.find("Tür &amp; Tor &lt;Eiche&gt;"), std::string::npos);
  EXPECT_EQ(d.one("//ram:IncludedNote/ram:Content"), "Zeile eins Zeile zwei");
  EXPECT_EQ(d.all("//ram:BilledQuantity/@unitCode").size(), 2u);
  EXPECT_EQ(d.attr("(//ram:BilledQuantity)[2]", "unitCode"), std::string("KGM"));
  EXPECT_TRUE(isValidUtf8(d.xml));
  EXPECT_TRUE(isValidUtf8(XRechnungUblWriter::instance.write(inv)));
}

// The receiver recomputes quantity times price: the quantity is the one the amount used.
TEST(XRechnungCiiWriter, QuantityIsWrittenExactly) {
  Invoice inv = sampleInvoice();
  // 12.345678 x 100 = 1234.5678, which rounds to 1234.57. With the quantity cut to two decimals a
  // receiver would get 1235.00 and find a mismatch.
  inv.lines = {testing::sampleLine("1", "Aufmaß", "12.345678"_d, "100"_d)};
  Doc d(inv);
  EXPECT_EQ(d.one("//ram:BilledQuantity"), "12.345678");
  EXPECT_EQ(d.one("//ram:IncludedSupplyChainTradeLineItem//ram:LineTotalAmount"), "1234.57");
  testing::XmlQuery u(XRechnungUblWriter::instance.write(inv));
  EXPECT_EQ(u.one("//cbc:InvoicedQuantity"), "12.345678");
}

// --- Checked against the official schema and read back ------------------------

TEST(XRechnungCiiCorpus, EveryCaseValidatesAndReadsBack) {
  KORVANE_REQUIRE_CORPORA(corpora);
  // Paths of the written files, grouped by the check they go to. The files are validated in
  // batches after the loop, outside the trace that names a single case.
  std::vector<std::filesystem::path> xrechnung, coupled, facturx;
  for (const testing::InvoiceCase& c : testing::allInvoiceCases()) {
    SCOPED_TRACE(c.name);
    std::string xml = XRechnungCiiWriter::xrechnung.write(c.invoice);
    xrechnung.push_back(testing::keepXRechnung("cii-" + c.name + ".xml", xml));
    if (c.invoice.type != InvoiceType::partialConstruction &&
        c.invoice.type != InvoiceType::finalConstruction) {
      coupled.push_back(xrechnung.back());
    }
    facturx.push_back(testing::keepXRechnung("facturx-" + c.name + ".xml",
                                             XRechnungCiiWriter::en16931.write(c.invoice)));
    ReceivedInvoice back = EInvoiceReader().read(xml);
    EXPECT_EQ(back.syntax, "CII");
    // The expected side is the invoice as xrechnung::forWriting returns it, not the raw model,
    // because the XML can differ from the model, as with a two-line description that is written as
    // one line.
    testing::expectReadsBack(xrechnung::forWriting(c.invoice), back);
  }
  EXPECT_EQ(testing::xsdErrors(corpora / "xrechnung/schemas/cii-d16b/uncoupled/uncefact/data/"
                                         "standard/CrossIndustryInvoice_100pD16B.xsd",
                               xrechnung),
            "");
  // The coupled schema also checks the 2016 code lists (units, categories, reason
  // codes); those lists predate the construction invoice codes 875 to 877.
  EXPECT_EQ(testing::xsdErrors(corpora / "xrechnung/schemas/cii-d16b/coupled/uncefact/data/"
                                         "standard/CrossIndustryInvoice_100pD16B.xsd",
                               coupled),
            "");
  // The XML inside our PDFs against the Factur-X EN 16931 profile.
  EXPECT_EQ(testing::xsdErrors(
                corpora / "facturx/schemas/factur-x-1.09/en16931/Factur-X_EN16931.xsd", facturx),
            "");
  // What a receiver checks beyond the schema.
  EXPECT_EQ(testing::fatalRuleFindings(xrechnung, testing::RuleSet::xrechnungCii), "");
  EXPECT_EQ(testing::fatalRuleFindings(facturx, testing::RuleSet::facturX), "");
}

}  // namespace
}  // namespace korvane
