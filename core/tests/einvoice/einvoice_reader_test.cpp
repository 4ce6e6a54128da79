/*
 * Checks how CII and UBL XML becomes one ReceivedInvoice, and how such XML is found inside a PDF.
 * The first tests build small inputs with cii(), ubl() and pdfOf() and look at single fields. The
 * corpus tests read sample files and compare the result with independent tools: xmllint through
 * oracleOf(), pdfdetach, and the receivers' own rules through codeRuleFindings(). Failure has two
 * degrees throughout: FormatError when nothing can be read, and entries in `defects` when the
 * facts are read but do not bind. Where the findings' text is checked, the first entry is the one
 * that counts.
 */
#include "core/src/einvoice/einvoice_reader.h"

#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "core/src/base/errors.h"
#include "core/tests/support/business_rules.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends and a byte-order mark as they are in the file. A file that cannot be
// opened gives an empty text and no error, so callers that depend on the content have to check it.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Wraps fragments in the smallest CII frame the reader's paths need. The fragments go in
// unescaped, and only the prefixes rsm and ram are bound, so a fragment with another prefix must
// declare it itself. The default document part gives number R-1 and type 380.
std::string cii(
    const std::string& settlement, const std::string& seller = "",
    const std::string& document = "<ram:ID>R-1</ram:ID><ram:TypeCode>380</ram:TypeCode>") {
  return "<?xml version=\"1.0\"?>"
         "<rsm:CrossIndustryInvoice "
         "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
         "xmlns:ram=\"urn:un:unece:uncefact:data:standard:"
         "ReusableAggregateBusinessInformationEntity:100\">"
         "<rsm:ExchangedDocument>" +
         document +
         "</rsm:ExchangedDocument><rsm:SupplyChainTradeTransaction>"
         "<ram:ApplicableHeaderTradeAgreement><ram:SellerTradeParty>" +
         seller +
         "</ram:SellerTradeParty></ram:ApplicableHeaderTradeAgreement>"
         "<ram:ApplicableHeaderTradeSettlement>" +
         settlement +
         "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction>"
         "</rsm:CrossIndustryInvoice>";
}

// The root name also ends the namespace: "CreditNote" gives both the element and …:CreditNote-2,
// so the two always agree. The body has to use the prefixes cac and cbc bound here.
std::string ubl(const std::string& body, const std::string& root = "Invoice") {
  return "<" + root + " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:" + root +
         "-2\" xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:"
         "CommonAggregateComponents-2\" xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:"
         "xsd:CommonBasicComponents-2\">" +
         body + "</" + root + ">";
}

TEST(EInvoiceReader, ReadsCiiUnderAnyPrefix) {
  // Default namespace and foreign prefixes: only local names count.
  std::string xml =
      "<CrossIndustryInvoice xmlns=\"urn:x\" xmlns:q=\"urn:y\">"
      "<ExchangedDocument><q:ID> RE-7 </q:ID><TypeCode>384</TypeCode>"
      "<IssueDateTime><q:DateTimeString format=\"102\">20250131</q:DateTimeString>"
      "</IssueDateTime></ExchangedDocument>"
      "<SupplyChainTradeTransaction>"
      "<IncludedSupplyChainTradeLineItem><Product><q:Name>Fliesen</q:Name></Product>"
      "<BilledQuantity>2.5</BilledQuantity><LineTotalAmount>-10.50</LineTotalAmount>"
      "</IncludedSupplyChainTradeLineItem>"
      "<IncludedSupplyChainTradeLineItem/>"
      "<ApplicableHeaderTradeAgreement><SellerTradeParty><Name>Bau GmbH</Name>"
      "<SpecifiedTaxRegistration><ID schemeID=\"FC\">12/345</ID></SpecifiedTaxRegistration>"
      "<SpecifiedTaxRegistration><ID schemeID=\"VA\">DE123</ID></SpecifiedTaxRegistration>"
      "</SellerTradeParty><BuyerTradeParty><Name>Wir</Name></BuyerTradeParty>"
      "</ApplicableHeaderTradeAgreement>"
      "<ApplicableHeaderTradeSettlement><PaymentReference>RE-7</PaymentReference>"
      "<ApplicableTradeTax><CalculatedAmount>1.9</CalculatedAmount><BasisAmount>10</BasisAmount>"
      "<RateApplicablePercent>19</RateApplicablePercent></ApplicableTradeTax>"
      "<SpecifiedTradePaymentTerms><DueDateDateTime><DateTimeString>2025-02-28T00:00:00"
      "</DateTimeString></DueDateDateTime></SpecifiedTradePaymentTerms>"
      "<SpecifiedTradeSettlementHeaderMonetarySummation><GrandTotalAmount>11.90"
      "</GrandTotalAmount><DuePayableAmount>1e1</DuePayableAmount>"
      "</SpecifiedTradeSettlementHeaderMonetarySummation>"
      "</ApplicableHeaderTradeSettlement></SupplyChainTradeTransaction></CrossIndustryInvoice>";
  // The namespaces in this file are made up, so a lookup by namespace would find nothing.
  // `defects` is left out of the checks, as this test is about the values alone.
  ReceivedInvoice r = EInvoiceReader().read(xml);
  EXPECT_EQ(r.syntax, "CII");
  EXPECT_FALSE(r.isCreditNote);  // 384 is a corrected invoice
  // The file has blanks around the number; they are trimmed.
  EXPECT_EQ(r.number, "RE-7");
  EXPECT_EQ(r.sellerName, "Bau GmbH");
  EXPECT_EQ(r.buyerName, "Wir");
  // The tax number with scheme FC stands before the VAT id, so taking the first registration would
  // give 12/345. The scheme VA decides.
  EXPECT_EQ(r.sellerVatId, "DE123");
  EXPECT_EQ(r.paymentReference, "RE-7");
  EXPECT_EQ(r.issueDate, (Date{2025, 1, 31}));
  // Written as an ISO date with a time of day, unlike the eight digits of the issue date. Both
  // forms are read, and the time is dropped.
  EXPECT_EQ(r.dueDate, (Date{2025, 2, 28}));
  ASSERT_EQ(r.taxes.size(), 1u);
  EXPECT_EQ(r.taxes[0].basis, 10);
  EXPECT_EQ(r.taxes[0].rate, 19);
  EXPECT_EQ(r.taxes[0].amount, "1.9"_d);
  EXPECT_EQ(r.grossTotal, "11.9"_d);
  // The file says 1e1, so an exponent is read as part of the number.
  EXPECT_EQ(r.payableAmount, 10);
  // The second line item is an empty element. It still counts as a line, with an empty name and
  // zero amount, so the number of lines matches the file.
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0].name, "Fliesen");
  EXPECT_EQ(r.lines[0].quantity, "2.5"_d);
  EXPECT_EQ(r.lines[0].netAmount, "-10.5"_d);
  EXPECT_EQ(r.lines[1].name, "");
  EXPECT_EQ(r.lines[1].netAmount, 0);
}

TEST(EInvoiceReader, CiiDefaultsAndFlags) {
  // A bare root is enough to be taken for an e-invoice. Absent text becomes an empty string,
  // absent optional fields stay without value and absent amounts are zero, so reading does not
  // fail on missing parts.
  ReceivedInvoice empty = EInvoiceReader().read("<rsm:CrossIndustryInvoice xmlns:rsm=\"u\"/>");
  EXPECT_EQ(empty.number, "");
  EXPECT_FALSE(empty.sellerVatId.has_value());
  EXPECT_FALSE(empty.iban || empty.bic || empty.paymentReference || empty.issueDate);
  EXPECT_EQ(empty.grossTotal, 0);
  EXPECT_TRUE(empty.taxes.empty() && empty.lines.empty());

  // Only a tax number: no VAT id. The only AE sits on a document allowance.
  ReceivedInvoice r = EInvoiceReader().read(
      cii("<ram:SpecifiedTradeAllowanceCharge><ram:CategoryTradeTax><ram:CategoryCode>AE"
          "</ram:CategoryCode></ram:CategoryTradeTax></ram:SpecifiedTradeAllowanceCharge>",
          "<ram:SpecifiedTaxRegistration><ram:ID schemeID=\"FC\">12/345</ram:ID>"
          "</ram:SpecifiedTaxRegistration>",
          "<ram:TypeCode>381</ram:TypeCode>"));
  // A registration with scheme FC is not used as a substitute for the missing VAT id.
  EXPECT_FALSE(r.sellerVatId.has_value());
  // The settlement has no tax breakdown at all, so a check limited to the tax lines would miss the
  // AE code on the allowance.
  EXPECT_TRUE(r.isReverseCharge);
  EXPECT_TRUE(r.isCreditNote);
}

TEST(EInvoiceReader, CiiTakesOnlyThePayeeAccount) {
  // A direct debit names the buyer's (our) account; it is not the supplier's.
  ReceivedInvoice debit = EInvoiceReader().read(
      cii("<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>59</ram:TypeCode>"
          "<ram:PayerPartyDebtorFinancialAccount><ram:IBANID>DE02120300000000202051</ram:IBANID>"
          "</ram:PayerPartyDebtorFinancialAccount>"
          "<ram:PayerSpecifiedDebtorFinancialInstitution><ram:BICID>BYLADEM1001</ram:BICID>"
          "</ram:PayerSpecifiedDebtorFinancialInstitution>"
          "</ram:SpecifiedTradeSettlementPaymentMeans>"));
  // The file does contain an IBAN and a BIC, but under the payer's elements. Taking them would
  // make our own account look like the supplier's.
  EXPECT_FALSE(debit.iban.has_value());
  EXPECT_FALSE(debit.bic.has_value());

  ReceivedInvoice transfer = EInvoiceReader().read(
      cii("<ram:SpecifiedTradeSettlementPaymentMeans><ram:TypeCode>58</ram:TypeCode>"
          "<ram:PayeePartyCreditorFinancialAccount><ram:IBANID>DE02 1203 0000 0000 2020 51"
          "</ram:IBANID></ram:PayeePartyCreditorFinancialAccount>"
          "<ram:PayeeSpecifiedCreditorFinancialInstitution><ram:BICID>BYLADEM1001</ram:BICID>"
          "</ram:PayeeSpecifiedCreditorFinancialInstitution>"
          "</ram:SpecifiedTradeSettlementPaymentMeans>"));
  // The blanks stay in, so a caller comparing account numbers has to remove them first.
  EXPECT_EQ(transfer.iban, "DE02 1203 0000 0000 2020 51");  // as written
  EXPECT_EQ(transfer.bic, "BYLADEM1001");
}

TEST(EInvoiceReader, ReadsUbl) {
  std::string body =
      "<cbc:ID>U-1</cbc:ID><cbc:IssueDate>2025-03-01</cbc:IssueDate>"
      "<cbc:DueDate>2025-03-31</cbc:DueDate><cbc:InvoiceTypeCode>381</cbc:InvoiceTypeCode>"
      "<cac:AccountingSupplierParty><cac:Party>"
      "<cac:PartyName><cbc:Name>Handel KG</cbc:Name></cac:PartyName>"
      "<cac:PartyTaxScheme><cbc:CompanyID>12/345/67890</cbc:CompanyID>"
      "<cac:TaxScheme><cbc:ID>FC</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>"
      "<cac:PartyTaxScheme><cbc:CompanyID>DE999</cbc:CompanyID>"
      "<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>"
      "<cac:PartyLegalEntity><cbc:RegistrationName> </cbc:RegistrationName></cac:PartyLegalEntity>"
      "</cac:Party></cac:AccountingSupplierParty>"
      "<cac:AccountingCustomerParty><cac:Party><cac:PartyLegalEntity>"
      "<cbc:RegistrationName>Wir</cbc:RegistrationName></cac:PartyLegalEntity></cac:Party>"
      "</cac:AccountingCustomerParty>"
      "<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode>"
      "<cbc:PaymentID>U-1</cbc:PaymentID><cac:PayeeFinancialAccount><cbc:ID>DE02120300000000202051"
      "</cbc:ID><cac:FinancialInstitutionBranch><cbc:ID>BYLADEM1001</cbc:ID>"
      "</cac:FinancialInstitutionBranch></cac:PayeeFinancialAccount></cac:PaymentMeans>"
      "<cac:TaxTotal><cbc:TaxAmount>19</cbc:TaxAmount><cac:TaxSubtotal>"
      "<cbc:TaxableAmount>100</cbc:TaxableAmount><cbc:TaxAmount>19</cbc:TaxAmount>"
      "<cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent></cac:TaxCategory>"
      "</cac:TaxSubtotal></cac:TaxTotal>"
      "<cac:TaxTotal><cac:TaxSubtotal><cac:TaxCategory><cbc:ID>AE</cbc:ID></cac:TaxCategory>"
      "</cac:TaxSubtotal></cac:TaxTotal>"
      "<cac:LegalMonetaryTotal><cbc:TaxInclusiveAmount>1.234,56</cbc:TaxInclusiveAmount>"
      "<cbc:PayableAmount>119.00</cbc:PayableAmount></cac:LegalMonetaryTotal>"
      "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:InvoicedQuantity>3</cbc:InvoicedQuantity>"
      "<cbc:LineExtensionAmount>100</cbc:LineExtensionAmount>"
      "<cac:Item><cbc:Name>Kabel</cbc:Name></cac:Item></cac:InvoiceLine>";
  ReceivedInvoice r = EInvoiceReader().read(ubl(body));
  EXPECT_EQ(r.syntax, "UBL");
  EXPECT_TRUE(r.isCreditNote);      // type code 381 on an Invoice root
  EXPECT_FALSE(r.isReverseCharge);  // AE only in the second tax total
  EXPECT_EQ(r.number, "U-1");
  // The registration name holds one blank and counts as empty after trimming, so the trading name
  // in PartyName is used instead.
  EXPECT_EQ(r.sellerName, "Handel KG");  // empty registration name
  EXPECT_EQ(r.buyerName, "Wir");
  // The registration with scheme FC comes first in the file; the one whose tax scheme is VAT is
  // chosen.
  EXPECT_EQ(r.sellerVatId, "DE999");  // the tax number is no VAT id
  EXPECT_EQ(r.iban, "DE02120300000000202051");
  EXPECT_EQ(r.bic, "BYLADEM1001");
  EXPECT_EQ(r.paymentReference, "U-1");
  EXPECT_EQ(r.issueDate, (Date{2025, 3, 1}));
  EXPECT_EQ(r.dueDate, (Date{2025, 3, 31}));
  // Two tax totals with one subtotal each stand in the file, but only the first total is read. A
  // second one would otherwise add tax lines that do not belong to the invoice's own breakdown.
  ASSERT_EQ(r.taxes.size(), 1u);
  EXPECT_EQ(r.taxes[0].basis, 100);
  EXPECT_EQ(r.taxes[0].amount, 19);
  // 1.234,56 must neither throw nor be cut to 1.234: an amount that cannot be read whole is zero,
  // and the rest of the invoice is still read.
  EXPECT_EQ(r.grossTotal, 0);  // decimal comma is unreadable
  EXPECT_EQ(r.payableAmount, 119);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].name, "Kabel");
  EXPECT_EQ(r.lines[0].quantity, 3);
}

TEST(EInvoiceReader, UblCreditNoteAndMissingVatScheme) {
  ReceivedInvoice r = EInvoiceReader().read(
      ubl("<cac:AccountingSupplierParty><cac:Party><cac:PartyTaxScheme><cbc:CompanyID>12/345"
          "</cbc:CompanyID><cac:TaxScheme><cbc:ID>FC</cbc:ID></cac:TaxScheme></cac:PartyTaxScheme>"
          "</cac:Party></cac:AccountingSupplierParty>"
          "<cac:PaymentMeans><cac:PaymentMandate><cac:PayerFinancialAccount><cbc:ID>DE1</cbc:ID>"
          "<cac:FinancialInstitutionBranch><cbc:ID>OWNBIC</cbc:ID></cac:FinancialInstitutionBranch>"
          "</cac:PayerFinancialAccount></cac:PaymentMandate></cac:PaymentMeans>"
          "<cac:CreditNoteLine><cbc:CreditedQuantity>2</cbc:CreditedQuantity></cac:CreditNoteLine>",
          "CreditNote"));
  // The root alone decides here, since the body carries no type code.
  EXPECT_TRUE(r.isCreditNote);
  // The optional holds an empty string here, while the CII case with only a tax number leaves it
  // without value. Code that asks for a VAT id has to treat both as none.
  EXPECT_EQ(r.sellerVatId, "");
  EXPECT_FALSE(r.iban.has_value());
  EXPECT_FALSE(r.bic.has_value());  // the mandate's bank is the buyer's
  ASSERT_EQ(r.lines.size(), 1u);
  // A credit note names its quantity CreditedQuantity instead of InvoicedQuantity; both fill the
  // same field.
  EXPECT_EQ(r.lines[0].quantity, 2);
}

TEST(EInvoiceReader, DatesAndNumbers) {
  // Dates have to be complete and real. 2025-1-31 lacks a padded month, 20251331 has a month 13
  // and 2025013x a letter, so each gives no date, while 20240229 is kept because 2024 is a leap
  // year.
  struct Case {
    std::string text;
    std::optional<Date> date;
  } cases[] = {
      {"20250131", Date{2025, 1, 31}},
      {"2025-01-31", Date{2025, 1, 31}},
      {"2025-01-31T08:15:00", Date{2025, 1, 31}},
      {"2025-1-31", std::nullopt},
      {"20251331", std::nullopt},
      {"2025013x", std::nullopt},
      {"", std::nullopt},
      {"20240229", Date{2024, 2, 29}},
  };
  for (const Case& c : cases) {
    ReceivedInvoice r = EInvoiceReader().read(ubl("<cbc:IssueDate>" + c.text + "</cbc:IssueDate>"));
    EXPECT_EQ(r.issueDate, c.date) << c.text;
  }
  // The reader is stricter than Decimal::parse: ".5" and "5." are decimals there, but here they
  // count as unreadable and give zero. Signs and exponents are accepted, so 2e-2 is 0.02. Text
  // after the number, as in "12 EUR", spoils the whole value.
  struct Num {
    std::string text;
    Decimal value;
  } nums[] = {{"12.50", "12.5"_d}, {"-3", -3},      {"+4.0", 4},    {"1.5E2", 150},
              {"2e-2", "0.02"_d},  {"1.234,56", 0}, {"1,5", 0},     {"", 0},
              {".5", 0},           {"5.", 0},       {"1e99999", 0}, {"12 EUR", 0}};
  for (const Num& n : nums) {
    ReceivedInvoice r =
        EInvoiceReader().read(ubl("<cac:LegalMonetaryTotal><cbc:PayableAmount>" + n.text +
                                  "</cbc:PayableAmount></cac:LegalMonetaryTotal>"));
    EXPECT_EQ(r.payableAmount, n.value) << n.text;
  }
  // Unreadable as well: written out, these would have more digits than a decimal may hold.
  for (std::string text : {"1e1000", "1E-1000", "-1E-1000"}) {
    // Decimal::parse itself accepts 1e1000, so passing the text straight to it would give a number
    // with 1001 digits here instead of zero.
    ReceivedInvoice r =
        EInvoiceReader().read(ubl("<cac:LegalMonetaryTotal><cbc:PayableAmount>" + text +
                                  "</cbc:PayableAmount></cac:LegalMonetaryTotal>"));
    EXPECT_EQ(r.payableAmount, 0) << text;
  }
}

TEST(EInvoiceReader, RefusesWhatIsNoEInvoice) {
  // One reader serves all cases, so a refused file must not influence how the next one is read.
  EInvoiceReader reader;
  struct Case {
    std::string xml;
    std::string message;
  } cases[] = {
      {"<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\"/>",
       "Keine E-Rechnung (Wurzel Document)"},
      {"<g:GAEB xmlns:g=\"http://www.gaeb.de/GAEB_DA_XML/DA86/3.3\"/>",
       "Keine E-Rechnung (Wurzel GAEB)"},
      {"", "Kein gültiges XML: kein Wurzelelement an Stelle 0"},
      {"<Invoice><ID>1</Invoice>", "Kein gültiges XML: End-Tag passt nicht zum Start-Tag"},
      {"Rechnung Nr. 1", "Kein gültiges XML"},
  };
  for (const Case& c : cases) {
    try {
      reader.read(c.xml);
      ADD_FAILURE() << c.xml;
    } catch (const FormatError& e) {
      // Searching backwards from position 0 can match only at the start, so this tests a prefix.
      // The XML parser may add details of its own after the fixed part.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST(EInvoiceReader, RefusesDoctypeAndNeverExpandsEntities) {
  // A billion-laughs or external-entity document is refused before anything is read.
  std::string xxe =
      "<?xml version=\"1.0\"?><!DOCTYPE Invoice [<!ENTITY x SYSTEM \"file:///etc/passwd\">"
      "<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
      "<Invoice><ID>&x;&b;</ID></Invoice>";
  // Two things are checked at once: the inner catch compares the message and throws again, so that
  // EXPECT_THROW also sees the exception. If read() returned normally, EXPECT_THROW would fail.
  EXPECT_THROW(
      {
        try {
          EInvoiceReader().read(xxe);
        } catch (const FormatError& e) {
          // The exact message shows that the declaration itself is the reason. A later parser
          // error, such as an unknown entity, would also be a FormatError but would mean that
          // reading had already gone further.
          EXPECT_STREQ(e.what(), "XML mit DOCTYPE-Deklaration wird nicht gelesen");
          throw;
        }
      },
      FormatError);
}

TEST(EInvoiceReader, DeepNestingDoesNotExhaustTheStack) {
  std::string xml = "<Invoice>";
  // With 200000 open elements, a function that calls itself once for each level would overflow the
  // stack. That would end the whole test program, not just this test, whether it happened while
  // parsing, searching or freeing the tree.
  for (int i = 0; i < 200000; ++i) xml += "<a>";
  xml += "x";
  for (int i = 0; i < 200000; ++i) xml += "</a>";
  xml += "</Invoice>";
  ReceivedInvoice r = EInvoiceReader().read(xml);
  // The text x belongs to the nested elements, not to an ID, so the number stays empty.
  EXPECT_EQ(r.number, "");
}

// Codes nested in codes, as the reader once took quadratic time on: each
// code is read from its own text, so the outer ones read "A", not "AE".
std::string nestedCodes(const std::string& open, const std::string& close, int depth,
                        const std::string& last) {
  // Each level opens inside the one before and writes "A", the innermost writes `last`. Depth 2
  // with "E" gives open A open E close close, so the outer element's own text is A while the text
  // of its whole subtree is AE.
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += open + (i + 1 < depth ? "A" : last);
  for (int i = 0; i < depth; ++i) xml += close;
  return xml;
}

TEST(EInvoiceReader, NestedCodesAreReadByTheirOwnText) {
  const std::string ciiOpen = "<ram:CategoryCode>", ciiClose = "</ram:CategoryCode>";
  // One UBL level consists of two elements, because the code is the ID inside a TaxCategory.
  const std::string ublOpen = "<cac:TaxCategory><cbc:ID>", ublClose = "</cbc:ID></cac:TaxCategory>";
  auto ublWith = [](const std::string& codes) {
    return ubl("<cac:TaxTotal>" + codes + "</cac:TaxTotal>");
  };
  // Reading the text of the whole subtree would join A and E to AE and report a reverse charge
  // that no code in the file states.
  EXPECT_FALSE(EInvoiceReader().read(cii(nestedCodes(ciiOpen, ciiClose, 2, "E"))).isReverseCharge);
  EXPECT_FALSE(
      EInvoiceReader().read(ublWith(nestedCodes(ublOpen, ublClose, 2, "E"))).isReverseCharge);
  // Deep enough that a walk over every code's subtree would take minutes.
  EXPECT_TRUE(
      EInvoiceReader().read(cii(nestedCodes(ciiOpen, ciiClose, 50000, "AE"))).isReverseCharge);
  // The innermost code is a true AE and has to be found at any depth. With two elements a level,
  // the UBL tree is about 100000 elements deep.
  EXPECT_TRUE(
      EInvoiceReader().read(ublWith(nestedCodes(ublOpen, ublClose, 50000, "AE"))).isReverseCharge);
}

// A PDF whose catalogue lists streams marked as embedded files (not
// attached), and the given files attached, some only as associated files.
struct PdfParts {
  // The content of each stream. They have no file name and no entry among the attachments, so they
  // can be found only by their type, by looking through the document's objects.
  std::vector<std::string> marked;
  // File name and content. The name is also the key in the PDF's table of attachments, so a
  // repeated name replaces the earlier file.
  std::vector<std::pair<std::string, std::string>> attached;
  std::string associated;  // the text of a file named only in /AF; none when empty
};

// Builds the PDF in memory from the three kinds of parts, each of which can be left empty. Each
// kind is reached by a different way, which lets the tests check the order in which they are
// searched.
std::string pdfOf(const PdfParts& parts) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle marked = QPDFObjectHandle::newArray();
  for (const std::string& data : parts.marked) {
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&pdf, data);
    // The type is the only mark that tells these streams from others in the file.
    s.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
    marked.appendItem(s);
  }
  // The key is no standard one, so a reader does not follow it as a list of attachments. It is
  // needed all the same: QPDFWriter writes only objects reachable from the trailer, and without it
  // the streams would be lost.
  pdf.getRoot().replaceKey("/Anhang", marked);
  QPDFEmbeddedFileDocumentHelper attachments(pdf);
  for (const auto& [name, data] : parts.attached) {
    auto stream = QPDFEFStreamObjectHelper::createEFStream(pdf, data);
    attachments.replaceEmbeddedFile(name,
                                    QPDFFileSpecObjectHelper::createFileSpec(pdf, name, stream));
  }
  if (!parts.associated.empty()) {
    // A plain stream without /Type, reached only through the /Filespec dictionary.
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&pdf, parts.associated);
    // The chain is catalogue, /AF array, file specification, /EF dictionary, /F stream. The file
    // is not entered in the table of attachments, so a search of that table alone does not find
    // it.
    QPDFObjectHandle ef = QPDFObjectHandle::newDictionary();
    ef.replaceKey("/F", s);
    QPDFObjectHandle spec = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    spec.replaceKey("/Type", QPDFObjectHandle::newName("/Filespec"));
    spec.replaceKey("/F", QPDFObjectHandle::newString("factur-x.xml"));
    spec.replaceKey("/EF", ef);
    QPDFObjectHandle af = QPDFObjectHandle::newArray();
    af.appendItem(spec);
    pdf.getRoot().replaceKey("/AF", af);
  }
  QPDFWriter w(pdf);
  // The output has to be set before write(), and the buffer can be fetched only after it.
  w.setOutputMemory();
  // Compression matters to the limit tests: long runs of blanks shrink to a small file and have to
  // be inflated again to be searched.
  w.setCompressStreams(true);
  w.write();
  auto buf = w.getBufferSharedPointer();
  // The size is passed because PDF bytes can contain zeros, at which a plain C string would end.
  // The string takes its own copy, so it outlives the buffer.
  return std::string(reinterpret_cast<const char*>(buf->getBuffer()), buf->getSize());
}

// A one-page-less PDF with the given files attached, streams compressed.
std::string pdfWith(const std::vector<std::pair<std::string, std::string>>& files) {
  return pdfOf({{}, files, ""});
}

// The smallest invoice that can be recognised and read back. It begins directly with its root and
// ends without a line break, so tests can compare a found text with it exactly.
const std::string kCii =
    "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:"
    "CrossIndustryInvoice:100\"><rsm:ExchangedDocument><ID>X-1</ID></rsm:ExchangedDocument>"
    "</rsm:CrossIndustryInvoice>";

TEST(EmbeddedEInvoice, FindsTheFirstInvoiceAmongTheAttachments) {
  std::string ublCredit =
      "<CreditNote xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2\"/>";
  // The name tree of a PDF is ordered by key, so the letters a, b and c fix the order of the
  // search. The note and the credit note come first and have to be passed over.
  std::string pdf = pdfWith({{"a-notiz.txt", "Hallo"},
                             {"b-gutschrift.xml", ublCredit},
                             {"c-factur-x.xml", "\xEF\xBB\xBF \n" + kCii}});
  std::optional<std::string> xml = findEmbeddedEInvoiceXml(pdf);
  ASSERT_TRUE(xml.has_value());
  EXPECT_EQ(*xml, kCii);  // byte-order mark and leading space removed
  EXPECT_EQ(EInvoiceReader().read(*xml).number, "X-1");

  std::string ubl = "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"/>";
  // The text comes back unchanged, and a UBL invoice is recognised by its root just like a CII
  // one.
  EXPECT_EQ(findEmbeddedEInvoiceXml(pdfWith({{"xrechnung.xml", ubl}})), ubl);
  // A UBL credit note is not taken for an invoice; nothing else is either.
  EXPECT_FALSE(
      findEmbeddedEInvoiceXml(pdfWith({{"g.xml", ublCredit}, {"n.txt", "CrossIndustryInvoice"}})));
}

TEST(EmbeddedEInvoice, NeverFailsAndStopsInflatingAtTheLimit) {
  // From an empty text over a bare PDF header to zero bytes. The last one is a sound invoice but
  // no PDF, and it must not be found either, because only embedded files are looked for.
  for (std::string bytes : {std::string(), std::string("%PDF"), std::string("%PDF-1.7\n1 0 obj"),
                            std::string(1000, '\0'), kCii}) {
    EXPECT_FALSE(findEmbeddedEInvoiceXml(bytes).has_value());
  }
  // A deflate bomb: a few kilobytes that inflate far beyond the limit.
  std::string big = kCii + std::string(2'000'000, ' ');
  std::string pdf = pdfWith({{"factur-x.xml", big}});
  // Shows that the blanks really were compressed. Otherwise the limit below would not be tested
  // against a small file that grows.
  ASSERT_LT(pdf.size(), 100'000u);
  // The stream inflates to a little over 2,000,000 bytes. A limit of 1,000,000 stops it and
  // nothing is returned, not even the part that was already inflated and would contain the whole
  // root element.
  EXPECT_FALSE(findEmbeddedEInvoiceXml(pdf, 1'000'000).has_value());
  // The same file with room enough is found, so the limit was the only reason for the refusal
  // above.
  EXPECT_TRUE(findEmbeddedEInvoiceXml(pdf, 3'000'000).has_value());
  // Bytes cut off in the middle of the file give none, or what is still readable.
  EXPECT_NO_THROW(findEmbeddedEInvoiceXml(std::string_view(pdf).substr(0, pdf.size() / 2)));
}

TEST(EmbeddedEInvoice, OneInflateBudgetForTheWholeDocument) {
  const std::string filler(600'000, ' ');
  // Each stream alone stays below the budget, together they do not: the
  // invoice behind them is not reached.
  const std::string behindFillers = pdfOf({{filler, filler, kCii}, {}, ""});
  ASSERT_LT(behindFillers.size(), 20'000u);
  // The two fillers inflate to 1,200,000 bytes together, which uses up the 1,000,000 before the
  // third stream. A limit counted for each stream would let all three through.
  EXPECT_FALSE(findEmbeddedEInvoiceXml(behindFillers, 1'000'000).has_value());
  // 1,300,000 covers both fillers and leaves 100,000 for the short invoice behind them.
  EXPECT_EQ(findEmbeddedEInvoiceXml(behindFillers, 1'300'000), kCii);
  // Files the catalogue names come first, through the tree or /AF alone.
  EXPECT_EQ(
      findEmbeddedEInvoiceXml(pdfOf({{filler, filler}, {{"factur-x.xml", kCii}}, ""}), 1'000'000),
      kCii);
  // The same fillers would use up the budget if they were searched first, so success shows that
  // /AF is followed before the other streams.
  EXPECT_EQ(findEmbeddedEInvoiceXml(pdfOf({{filler, filler}, {}, kCii}), 1'000'000), kCii);
}

// --- The shared sample files --------------------------------------------------

std::string runCommand(const std::string& cmd) {
  // Gives back what the command wrote to its standard output. A command that cannot be started or
  // that fails gives an empty or partial text and no error, so callers have to notice it by the
  // content. The text passes through the shell, so callers quote their paths.
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Trims both ends and turns each run of white space into one blank: " a \n b " becomes "a b". The
// reader's values and xmllint's both pass through it, so a line break inside a name makes no
// difference.
std::string collapse(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // A blank is only remembered here and written before the next visible character. Blanks at
      // the start are therefore dropped, and those at the end are not written at all.
      space = !out.empty();
    } else {
      if (space) out += ' ';
      out += c;
      space = false;
    }
  }
  return out;
}

std::string el(const std::string& path) {
  std::string out;
  std::stringstream s(path);
  std::string step;
  while (std::getline(s, step, '/')) {
    out += "/*[local-name()='" + step + "']";
  }
  return out;
}

// What xmllint's XPath finds in the file, as the reader's independent check.
struct Oracle {
  // Kept as text, so the comparing test decides how to read dates and amounts. The trading names
  // are filled for UBL only; for CII they stay empty.
  std::string number, seller, sellerTrading, buyer, buyerTrading, issue, gross, payable;
  int lines = 0, taxes = 0;
  // A double, because XPath adds in floating point. It can be compared only with a tolerance.
  double lineSum = 0;
};

Oracle oracleOf(const fs::path& file, bool isCii) {
  // The queries have one fixed order, the same for both syntaxes, and the fields are taken out by
  // position further down. A query added to one branch needs its counterpart in the other, even if
  // it is only the empty literal '' that stands for the CII trading names.
  std::vector<std::string> q;
  if (isCii) {
    std::string root = el("CrossIndustryInvoice");
    std::string tx = root + el("SupplyChainTradeTransaction");
    std::string st = tx + el("ApplicableHeaderTradeSettlement");
    std::string line = tx + el("IncludedSupplyChainTradeLineItem");
    q = {root + el("ExchangedDocument/ID"),
         tx + el("ApplicableHeaderTradeAgreement/SellerTradeParty/Name"),
         "''",
         tx + el("ApplicableHeaderTradeAgreement/BuyerTradeParty/Name"),
         "''",
         root + el("ExchangedDocument/IssueDateTime") + "//*[local-name()='DateTimeString']",
         st + el("SpecifiedTradeSettlementHeaderMonetarySummation/GrandTotalAmount"),
         st + el("SpecifiedTradeSettlementHeaderMonetarySummation/DuePayableAmount"),
         "count(" + line + ")",
         "count(" + st + el("ApplicableTradeTax") + ")",
         "sum(" + line +
             el("SpecifiedLineTradeSettlement/SpecifiedTradeSettlementLineMonetarySummation/"
                "LineTotalAmount") +
             ")"};
  } else {
    std::string root = "/*[local-name()='Invoice' or local-name()='CreditNote']";
    std::string sp = root + el("AccountingSupplierParty/Party");
    std::string cp = root + el("AccountingCustomerParty/Party");
    std::string line = root + "/*[local-name()='InvoiceLine' or local-name()='CreditNoteLine']";
    // Only the subtotals of the first TaxTotal are counted, the same rule the reader follows.
    q = {root + el("ID"),
         sp + el("PartyLegalEntity/RegistrationName"),
         sp + el("PartyName/Name"),
         cp + el("PartyLegalEntity/RegistrationName"),
         cp + el("PartyName/Name"),
         root + el("IssueDate"),
         root + el("LegalMonetaryTotal/TaxInclusiveAmount"),
         root + el("LegalMonetaryTotal/PayableAmount"),
         "count(" + line + ")",
         "count(" + root + "/*[local-name()='TaxTotal'][1]" + el("TaxSubtotal") + ")",
         "sum(" + line + el("LineExtensionAmount") + ")"};
  }
  // All queries are joined into one concat(), so xmllint runs once for each file. string() takes
  // the first node of a set and gives an empty text for none, so a missing element leaves an empty
  // field and the positions do not shift.
  std::string expr = "concat(";
  for (std::size_t i = 0; i < q.size(); ++i) {
    if (i) expr += ",'#|#',";
    expr += "string(" + q[i] + ")";
  }
  expr += ")";
  // The expression stands in double quotes for the shell and uses only single quotes itself; the
  // path stands in single quotes. A query with a double quote in it would end the argument early.
  std::string out =
      runCommand("xmllint --nonet --xpath \"" + expr + "\" '" + file.string() + "' 2>/dev/null");
  std::vector<std::string> f;
  // Splits at each separator and keeps empty fields, so "a#|##|#b" gives a, an empty text and b.
  // The last field still has the line break that xmllint prints.
  for (std::size_t at = 0;;) {
    std::size_t sep = out.find("#|#", at);
    f.push_back(out.substr(at, sep == std::string::npos ? std::string::npos : sep - at));
    if (sep == std::string::npos) break;
    at = sep + 3;
  }
  Oracle o;
  // If xmllint is missing or fails, the output has one empty field instead of eleven. The empty
  // result then disagrees with the number that was read, so the comparing test fails instead of
  // passing unnoticed.
  if (f.size() != q.size()) return o;
  o.number = collapse(f[0]);
  o.seller = collapse(f[1]);
  o.sellerTrading = collapse(f[2]);
  o.buyer = collapse(f[3]);
  o.buyerTrading = collapse(f[4]);
  o.issue = collapse(f[5]);
  o.gross = collapse(f[6]);
  o.payable = collapse(f[7]);
  o.lines = std::stoi(f[8]);
  o.taxes = std::stoi(f[9]);
  o.lineSum = std::stod(collapse(f[10]));
  return o;
}

// Follows the reader's rule that an unreadable amount is zero, so both sides of a comparison treat
// such a text alike.
Decimal decOrZero(const std::string& s) {
  Decimal d;
  return Decimal::tryParse(s, d) ? d : Decimal();
}

std::vector<fs::path> xmlFilesBelow(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".xml" || ext == ".XML")) files.push_back(e.path());
  }
  // The file system lists entries in no fixed order. Sorting keeps the order of the cases, and so
  // the output, the same on every machine.
  std::sort(files.begin(), files.end());
  return files;
}

// The e-invoices among the samples.
std::vector<fs::path> sampleInvoices(const fs::path& corpora) {
  // Each folder is sorted for itself and the folders follow one another, so the whole list is not
  // in order. A folder that does not exist throws from the directory iterator.
  std::vector<fs::path> files = xmlFilesBelow(corpora / "xrechnung" / "instances");
  for (const fs::path& p : xmlFilesBelow(corpora / "xrechnung" / "en16931-examples")) {
    files.push_back(p);
  }
  for (const fs::path& p : xmlFilesBelow(corpora / "facturx" / "xml")) files.push_back(p);
  return files;
}

// Samples the receivers' EN 16931 rules refuse for a code outside its list: identifier
// schemes "XR01" and "XR03" (BR-CL-10, BR-CL-21), the classification list "CVD" (BR-CL-13).
const std::set<std::string> kRefusedForACode = {
    "04.05a-INVOICE_uncefact.xml", "02.01a-cvd_INVOICE_uncefact.xml", "02.01a-cvd_INVOICE_ubl.xml"};

TEST(EInvoiceReaderCorpus, ReadsEveryInstanceAsXmllintSeesIt) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const std::vector<fs::path> files = sampleInvoices(corpora);
  // With an incomplete corpus the loop would have little to check and still pass, so a minimum
  // number of files is required, and one for each syntax at the end.
  ASSERT_GE(files.size(), 110u);
  int cii = 0, ublCount = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    ReceivedInvoice r;
    ASSERT_NO_THROW(r = EInvoiceReader().read(readFile(file)));
    bool isCii = r.syntax == "CII";
    (isCii ? cii : ublCount)++;
    Oracle o = oracleOf(file, isCii);
    EXPECT_EQ(collapse(r.number), o.number);
    EXPECT_FALSE(r.number.empty());
    // The reader uses the registered name and falls back to the trading name; the expected value
    // is chosen the same way from xmllint's two answers.
    EXPECT_EQ(collapse(r.sellerName), o.seller.empty() ? o.sellerTrading : o.seller);
    EXPECT_EQ(collapse(r.buyerName), o.buyer.empty() ? o.buyerTrading : o.buyer);
    ASSERT_TRUE(r.issueDate.has_value());
    std::string digits;
    // UBL writes 2016-04-04 and CII 20160404. Without the hyphens both are eight digits, which are
    // then cut into year, month and day.
    for (char c : o.issue) {
      if (c != '-') digits += c;
    }
    EXPECT_EQ(r.issueDate->toIso(),
              digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2));
    EXPECT_EQ(r.grossTotal, decOrZero(o.gross));
    EXPECT_EQ(r.payableAmount, decOrZero(o.payable));
    EXPECT_EQ(static_cast<int>(r.taxes.size()), o.taxes);
    ASSERT_EQ(static_cast<int>(r.lines.size()), o.lines);
    Decimal sum;
    for (const ReceivedLine& l : r.lines) sum += l.netAmount;
    // Half a cent of tolerance covers the rounding of XPath's floating-point sum, while a line
    // that differs by a whole cent still fails.
    EXPECT_NEAR(sum.toDouble(), o.lineSum, 0.005);
    if (kRefusedForACode.contains(file.filename().string()))
      EXPECT_FALSE(r.defects.empty()) << "the receivers' code lists refuse it";
    else
      EXPECT_EQ(r.defects, std::vector<std::string>{}) << "a sound invoice stays binding";
  }
  EXPECT_GT(cii, 40);
  EXPECT_GT(ublCount, 40);
}

// Sound corpus invoices broken as a sender's program might: the first
// finding names what is wrong.
TEST(EInvoiceReaderCorpus, BrokenInvoicesNameTheirFirstDefect) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const std::string cii = readFile(corpora / "facturx" / "xml" / "xml_en16931_1.xml");
  const std::string ubl =
      readFile(corpora / "xrechnung" / "en16931-examples" / "ubl" / "ubl-tc434-example1.xml");
  // Both files must be free of findings, so that each first finding below comes from the change
  // made to the file.
  ASSERT_TRUE(EInvoiceReader().read(cii).defects.empty());
  ASSERT_TRUE(EInvoiceReader().read(ubl).defects.empty());
  // Year, month and day are separate groups, so the replacement can put them together again with
  // hyphens. The attribute still says 102, which stands for eight digits, and so the date
  // contradicts its own format.
  const std::regex ciiDate("(<udt:DateTimeString format=\"102\">)(\\d{4})(\\d{2})(\\d{2})<");
  // Many elements are called ID. The document's number is the one directly followed by the type
  // code, which the group puts back after the number is removed.
  const std::regex ciiNumber("<ram:ID>[^<]*</ram:ID>(\\s*<ram:TypeCode>)");
  const std::regex ciiGrand("<ram:GrandTotalAmount>[^<]*</ram:GrandTotalAmount>");
  // Only the whole part is matched and 999 is put in front of it, so 198.00 becomes 999198.00. It
  // remains a number that can be read, but the sum of the lines no longer fits.
  const std::regex ciiLine("<ram:LineTotalAmount>([0-9]+)");
  const std::regex ublDate("<cbc:IssueDate>(\\d{4})-(\\d{2})-(\\d{2})<");
  // The group keeps the attributes, such as the currency, so that only the amount changes.
  const std::regex ublPayable("<cbc:PayableAmount( [^>]*)?>[^<]*<");
  struct Case {
    const char* name;
    std::string xml;
    std::string defect;  // the start of the first finding
  } cases[] = {
      {"CII date as ISO",
       std::regex_replace(cii, ciiDate, "$1$2-$3-$4<", std::regex_constants::format_first_only),
       "Rechnungsdatum (BT-2) „"},
      {"CII without number",
       std::regex_replace(cii, ciiNumber, "$1", std::regex_constants::format_first_only),
       "Rechnungsnummer (BT-1) fehlt"},
      {"CII without grand total", std::regex_replace(cii, ciiGrand, ""),
       "Bruttobetrag (BT-112) fehlt"},
      {"CII line changed",
       std::regex_replace(cii, ciiLine, "<ram:LineTotalAmount>999$1",
                          std::regex_constants::format_first_only),
       "Summe der Positionen (BT-106) "},
      {"CII amount no number",
       std::regex_replace(cii, ciiGrand, "<ram:GrandTotalAmount>12,50</ram:GrandTotalAmount>"),
       "Bruttobetrag (BT-112) „12,50“ ist keine Zahl"},
      {"UBL date German", std::regex_replace(ubl, ublDate, "<cbc:IssueDate>$3.$2.$1<"),
       "Rechnungsdatum (BT-2) „"},
      {"UBL payable changed", std::regex_replace(ubl, ublPayable, "<cbc:PayableAmount$1>1.00<"),
       "Zahlbetrag (BT-115) 1,00 ergibt sich nicht"},
      {"CII not well-formed", cii.substr(0, cii.size() / 2), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // regex_replace returns its text unchanged when the pattern does not match. A CII case would
    // then equal its base, and this stops the test before it looks for a defect nobody made.
    ASSERT_NE(c.xml, cii);
    // An empty defect marks the file cut in half. It is not well-formed XML, so the reader throws
    // and gives no invoice with findings.
    if (c.defect.empty()) {
      EXPECT_THROW(EInvoiceReader().read(c.xml), FormatError);
      continue;
    }
    const ReceivedInvoice r = EInvoiceReader().read(c.xml);
    ASSERT_FALSE(r.defects.empty());
    EXPECT_TRUE(r.defects.front().starts_with(c.defect)) << r.defects.front();
  }
}

// The first `from` after the text `after`, changed to `to`; the text unchanged when either
// is missing, which the caller sees.
std::string changedAfter(const std::string& xml, const std::string& after, const std::string& from,
                         const std::string& to) {
  // An empty `after` is found at 0 and so searches the whole text. A missing one gives npos, from
  // which nothing is found.
  const std::size_t at = xml.find(from, xml.find(after));
  return at == std::string::npos ? xml : std::string(xml).replace(at, from.size(), to);
}

// The code-list rules (BR-CL-…) that the receivers' EN 16931 rules find broken, by file name.
std::map<std::string, std::set<std::string>> codeRuleFindings(const std::vector<fs::path>& files,
                                                              testing::RuleSet rules) {
  const std::string findings = testing::fatalRuleFindings(files, rules);
  std::map<std::string, std::set<std::string>> out;
  std::istringstream lines(findings);
  for (std::string line; std::getline(lines, line);) {
    // A line has the form file, colon, rule, colon, message. For "cii-0.xml: BR-CL-08: …" the
    // first colon is at 9, so the rule starts at 11 and runs up to the next colon. Without a
    // second colon the rest of the line is taken.
    const std::size_t colon = line.find(": ");
    EXPECT_NE(colon, std::string::npos) << line;
    // Going on with npos would make the positions below meaningless, so a line of another form is
    // reported and left out.
    if (colon == std::string::npos) continue;
    const std::string rule = line.substr(colon + 2, line.find(':', colon + 2) - colon - 2);
    // Other rules are dropped, since changing a code can also break rules that have nothing to do
    // with code lists. A file without such findings gets no entry in the map.
    if (rule.starts_with("BR-CL-")) out[line.substr(0, colon)].insert(rule);
  }
  return out;
}

// Sound samples with one code changed: the reader names that code first, and the receivers'
// own rules refuse the file by the rule that checks it. What those rules accept (an exemption
// code in small letters, the seller's scheme SEPA, a note whose "#…#" holds no three
// characters) stays binding. Over all samples, the reader finds a code outside its list exactly
// where the receivers do.
TEST(EInvoiceCodeListsCorpus, EveryCodeTheReceiversCheckIsChecked) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const fs::path cius = corpora / "xrechnung" / "instances" / "technical-cases" / "cius";
  const std::string ciiFull = readFile(cius / "01.01_comprehensive_test_uncefact.xml");
  const std::string ublFull = readFile(cius / "01.01_comprehensive_test_ubl.xml");
  const std::string ciiVatDate = readFile(corpora / "facturx" / "xml" / "xml_en16931_3.xml");
  const std::string ublPeriod =
      readFile(corpora / "xrechnung" / "en16931-examples" / "ubl" / "ubl-tc434-example2.xml");
  // readFile gives an empty text for a missing file, hence the first check. The second makes sure
  // that a finding in the table comes from the changed code and not from the sample.
  for (const std::string* base : {&ciiFull, &ublFull, &ciiVatDate, &ublPeriod}) {
    ASSERT_FALSE(base->empty());
    ASSERT_EQ(EInvoiceReader().read(*base).defects, std::vector<std::string>{});
  }
  // Common endings of several messages. They begin with the closing quotation mark, which is why
  // the entries below stop right after the code.
  const std::string icd = "“ ist kein Code der Liste ISO 6523 ICD";
  const std::string iso3166 = "“ ist kein Ländercode nach ISO 3166-1";
  struct Case {
    // A reference and not a copy: further down the address of the base tells whether the case is
    // CII or UBL. As a copy, each case would have its own address and be taken for UBL.
    const std::string& base;
    // `after` sets where the search begins, since codes such as DE or the scheme 0088 can occur in
    // several places. It selects the party or element meant; when it is empty, the first
    // occurrence in the file is changed.
    const char *after, *from, *to;
    const char* rule;    // empty: the file stays binding
    std::string defect;  // the reader's first finding
  } cases[] = {
      {ciiFull, "", "<ram:SubjectCode>AAC<", "<ram:SubjectCode>QQQ<", "BR-CL-08",
       "Betreffcode einer Bemerkung (BT-21) „QQQ“ ist kein Code der Liste UNTDID 4451 für "
       "Betreffcodes"},
      {ciiFull, "<ram:SpecifiedTradeProduct>", "schemeID=\"0088\"", "schemeID=\"XR01\"", "BR-CL-21",
       "Schema der Artikelkennung (BT-157-1) „XR01" + icd},
      {ciiFull, "", "listID=\"IB\"", "listID=\"QQ\"", "BR-CL-13",
       "Schema der Artikelklassifizierung (BT-158-1) „QQ“ ist kein Code der Liste UNTDID 7143"},
      {ciiFull, "<ram:OriginTradeCountry>", "<ram:ID>DE<", "<ram:ID>DEU<", "BR-CL-15",
       "Herkunftsland des Artikels (BT-159) „DEU" + iso3166},
      {ciiFull, "", "<ram:ReasonCode>TAC<", "<ram:ReasonCode>QQQ<", "BR-CL-20",
       "Code des Zuschlagsgrunds (BT-145) „QQQ“ ist kein Code der Liste UNTDID 7161 für "
       "Zuschläge"},
      {ciiFull, "", "<ram:ReasonCode>102<", "<ram:ReasonCode>999<", "BR-CL-19",
       "Code des Abschlagsgrunds (BT-140) „999“ ist kein Code der Liste UNTDID 5189 für "
       "Abschläge"},
      {ciiFull, "", "<ram:ReferenceTypeCode>ABZ<", "<ram:ReferenceTypeCode>Q9<", "BR-CL-07",
       "Schema der Objektkennung (BT-18-1) „Q9“ ist kein Code der Liste UNTDID 1153"},
      {ciiFull, "<ram:SellerTradeParty>", "schemeID=\"0088\"", "schemeID=\"XR01\"", "BR-CL-10",
       "Schema der Kennung des Verkäufers (BT-29-1) „XR01" + icd},
      {ciiFull, "<ram:SpecifiedLegalOrganization>", "schemeID=\"0088\"", "schemeID=\"XR01\"",
       "BR-CL-11", "Schema der Registernummer des Verkäufers (BT-30-1) „XR01" + icd},
      {ciiFull, "<ram:SellerTradeParty>", "<ram:CountryID>DE<", "<ram:CountryID>DEU<", "BR-CL-14",
       "Ländercode des Verkäufers (BT-40) „DEU" + iso3166},
      {ciiFull, "<ram:BuyerTradeParty>", "<ram:CountryID>DE<", "<ram:CountryID>XX<", "BR-CL-14",
       "Ländercode des Käufers (BT-55) „XX" + iso3166},
      {ciiFull, "<ram:ShipToTradeParty>", "<ram:CountryID>DE<", "<ram:CountryID>D<", "BR-CL-14",
       "Ländercode des Lieferorts (BT-80) „D" + iso3166},
      {ciiFull, "<ram:BuyerTradeParty>", "schemeID=\"EM\"", "schemeID=\"MAIL\"", "BR-CL-25",
       "Schema der elektronischen Adresse des Käufers (BT-49-1) „MAIL“ ist kein Code der Liste "
       "EAS für elektronische Adressen"},
      {ciiFull, "", "mimeCode=\"application/pdf\"", "mimeCode=\"application/zip\"", "BR-CL-24",
       "MIME-Code eines Anhangs (BT-125-1) „application/zip“ ist kein für Anhänge erlaubter "
       "MIME-Code (PDF, PNG, JPEG, CSV, XLSX, ODS)"},
      {ciiFull, "<ram:SpecifiedTradeSettlementPaymentMeans>", "<ram:TypeCode>58<",
       "<ram:TypeCode>999<", "BR-CL-16",
       "Code der Zahlungsart (BT-81) „999“ ist kein Code der Liste UNTDID 4461 für Zahlungsarten"},
      {ciiFull, "", "<ram:ExemptionReasonCode>VATEX-EU-132-1A<",
       "<ram:ExemptionReasonCode>VATEX-EU-999<", "BR-CL-22",
       "Code des Befreiungsgrunds (BT-121) „VATEX-EU-999“ ist kein Code der Liste VATEX für "
       "Befreiungsgründe"},
      {ciiFull, "", "<ram:ExemptionReasonCode>VATEX-EU-132-1A<",
       "<ram:ExemptionReasonCode>vatex-eu-132-1a<", "", ""},
      {ciiFull, "<ram:ShipToTradeParty>", "<ram:ID>68</ram:ID>",
       "<ram:ID>68</ram:ID><ram:GlobalID schemeID=\"X1\">4000001</ram:GlobalID>", "BR-CL-26",
       "Schema der Kennung des Lieferorts (BT-71-1) „X1" + icd},
      {ciiFull, "<ram:ShipToTradeParty>", "<ram:ID>68<", "<ram:ID schemeID=\"X1\">68<", "BR-CL-11",
       "Schema der Kennung des Lieferorts (BT-71-1) „X1" + icd},
      {ciiVatDate, "", "<ram:DueDateTypeCode>72<", "<ram:DueDateTypeCode>3<", "BR-CL-06",
       "Code des Steuerfälligkeitsdatums (BT-8) „3“ ist kein Code der Liste UNTDID 2475 für das "
       "Steuerfälligkeitsdatum"},
      {ublFull, "", "<cbc:Note>#AAC#", "<cbc:Note>#QQQ#", "BR-CL-08",
       "Betreffcode einer Bemerkung (BT-21) „QQQ“ ist kein Code der Liste UNTDID 4451 für "
       "Betreffcodes"},
      {ublFull, "", "<cbc:Note>#AAC#", "<cbc:Note>#AACD#", "", ""},
      {ublFull, "<cac:AccountingSupplierParty>", "schemeID=\"EM\"", "schemeID=\"MAIL\"", "BR-CL-25",
       "Schema der elektronischen Adresse des Verkäufers (BT-34-1) „MAIL“ ist kein Code der "
       "Liste EAS für elektronische Adressen"},
      {ublFull, "<cac:PartyIdentification>", "schemeID=\"0088\"", "schemeID=\"XR01\"", "BR-CL-10",
       "Schema der Kennung des Verkäufers (BT-29-1) „XR01" + icd},
      {ublFull, "<cac:PartyIdentification>", "schemeID=\"0088\"", "schemeID=\"SEPA\"", "", ""},
      {ublFull, "<cac:AccountingCustomerParty>", "<cbc:CompanyID schemeID=\"0204\"",
       "<cbc:CompanyID schemeID=\"SEPA\"", "BR-CL-11",
       "Schema der Registernummer des Käufers (BT-47-1) „SEPA" + icd},
      {ublFull, "<cac:AccountingSupplierParty>", "<cbc:IdentificationCode>DE<",
       "<cbc:IdentificationCode>DEU<", "BR-CL-14",
       "Ländercode des Verkäufers (BT-40) „DEU" + iso3166},
      {ublFull, "<cac:AccountingCustomerParty>", "<cbc:IdentificationCode>DE<",
       "<cbc:IdentificationCode>XX<", "BR-CL-14", "Ländercode des Käufers (BT-55) „XX" + iso3166},
      {ublFull, "<cac:OriginCountry>", "<cbc:IdentificationCode>DE<",
       "<cbc:IdentificationCode>276<", "BR-CL-15",
       "Herkunftsland des Artikels (BT-159) „276" + iso3166},
      {ublFull, "", "<cbc:PaymentMeansCode>58<", "<cbc:PaymentMeansCode>999<", "BR-CL-16",
       "Code der Zahlungsart (BT-81) „999“ ist kein Code der Liste UNTDID 4461 für Zahlungsarten"},
      {ublFull, "", "<cbc:AllowanceChargeReasonCode>TAC<", "<cbc:AllowanceChargeReasonCode>QQQ<",
       "BR-CL-20",
       "Code des Zuschlagsgrunds (BT-105) „QQQ“ ist kein Code der Liste UNTDID 7161 für "
       "Zuschläge"},
      {ublFull, "<cac:InvoiceLine>", "<cbc:AllowanceChargeReasonCode>102<",
       "<cbc:AllowanceChargeReasonCode>TAC<", "BR-CL-19",
       "Code des Abschlagsgrunds (BT-140) „TAC“ ist kein Code der Liste UNTDID 5189 für "
       "Abschläge"},
      {ublFull, "", "<cbc:TaxExemptionReasonCode>VATEX-EU-132-1A<",
       "<cbc:TaxExemptionReasonCode>VATEX-EU-132-1Z<", "BR-CL-22",
       "Code des Befreiungsgrunds (BT-121) „VATEX-EU-132-1Z“ ist kein Code der Liste VATEX für "
       "Befreiungsgründe"},
      {ublFull, "", "<cbc:ID schemeID=\"ABZ\">", "<cbc:ID schemeID=\"Q9\">", "BR-CL-07",
       "Schema der Objektkennung (BT-18-1) „Q9“ ist kein Code der Liste UNTDID 1153"},
      {ublFull, "", "listID=\"IB\"", "listID=\"QQ\"", "BR-CL-13",
       "Schema der Artikelklassifizierung (BT-158-1) „QQ“ ist kein Code der Liste UNTDID 7143"},
      {ublFull, "<cac:StandardItemIdentification>", "schemeID=\"0088\"", "schemeID=\"XR01\"",
       "BR-CL-21", "Schema der Artikelkennung (BT-157-1) „XR01" + icd},
      {ublFull, "", "mimeCode=\"application/pdf\"", "mimeCode=\"application/xml\"", "BR-CL-24",
       "MIME-Code eines Anhangs (BT-125-1) „application/xml“ ist kein für Anhänge erlaubter "
       "MIME-Code (PDF, PNG, JPEG, CSV, XLSX, ODS)"},
      {ublFull, "<cac:DeliveryLocation>", "<cbc:ID>68<", "<cbc:ID schemeID=\"X1\">68<", "BR-CL-26",
       "Schema der Kennung des Lieferorts (BT-71-1) „X1" + icd},
      {ublPeriod, "", "<cbc:DescriptionCode>3<", "<cbc:DescriptionCode>72<", "BR-CL-06",
       "Code des Steuerfälligkeitsdatums (BT-8) „72“ ist kein Code der Liste UNTDID 2005 für das "
       "Steuerfälligkeitsdatum"},
  };
  // The changed files are written to disk because the receivers' rules are run over files, not
  // over texts.
  const fs::path dir = testing::testOutDir("einvoice-codes");
  std::vector<fs::path> ciiFiles, ublFiles;
  std::vector<std::string> names;
  for (const Case& c : cases) {
    const std::string xml = changedAfter(c.base, c.after, c.from, c.to);
    // An unchanged text would be a sound invoice, so a search text that does not occur has to be
    // reported here by its name.
    EXPECT_NE(xml, c.base) << c.from;
    const bool isCii = &c.base == &ciiFull || &c.base == &ciiVatDate;
    // The number is the position in `cases`, because names.size() is read before the name is
    // added. The later loop relies on this when it pairs names[i] with cases[i]. The names are
    // also unique, so each finding leads back to one case.
    names.push_back((isCii ? "cii-" : "ubl-") + std::to_string(names.size()) + ".xml");
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the rules read it.
    std::ofstream(dir / names.back(), std::ios::binary) << xml;
    (isCii ? ciiFiles : ublFiles).push_back(dir / names.back());
    const ReceivedInvoice r = EInvoiceReader().read(xml);
    EXPECT_EQ(r.defects.empty() ? "" : r.defects.front(), c.defect) << c.to;
  }
  // The samples in the same two runs of the receivers' rules.
  std::map<std::string, bool> sampleRefused;
  for (const fs::path& file : sampleInvoices(corpora)) {
    const ReceivedInvoice r = EInvoiceReader().read(readFile(file));
    // Kept by file name without its folder, because the rules' findings are keyed by the same
    // name.
    sampleRefused[file.filename().string()] = !r.defects.empty();
    (r.syntax == "CII" ? ciiFiles : ublFiles).push_back(file);
  }
  std::map<std::string, std::set<std::string>> found =
      codeRuleFindings(ciiFiles, testing::RuleSet::facturX);
  // merge() takes over only names that are not there yet. The prefixes cii- and ubl- keep the
  // changed files of the two runs apart.
  found.merge(codeRuleFindings(ublFiles, testing::RuleSet::xrechnungUbl));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A case with an empty rule expects an empty set: the change is one that the receivers accept.
    const std::set<std::string> expected =
        *cases[i].rule ? std::set<std::string>{cases[i].rule} : std::set<std::string>{};
    // The sets have to be equal, so a second broken code-list rule fails as well. Looking up a
    // name without findings creates an empty set, which is what an accepted file should give.
    EXPECT_EQ(found[names[i]], expected) << names[i] << ": " << cases[i].to;
  }
  // Agreement is required both ways: the reader must not accept a sample the rules refuse for a
  // code, nor find a defect in one they accept.
  for (const auto& [name, refused] : sampleRefused)
    EXPECT_EQ(refused, !found[name].empty()) << name;
  // A fixed count, matching the files named in kRefusedForACode. Without it both sides could agree
  // on refusing nothing and the test would still pass.
  EXPECT_EQ(std::count_if(sampleRefused.begin(), sampleRefused.end(),
                          [](const auto& s) { return s.second; }),
            3);
}

TEST(EInvoiceReaderCorpus, KnownInvoicesInDetail) {
  KORVANE_REQUIRE_CORPORA(corpora);
  fs::path standard = corpora / "xrechnung" / "instances" / "business-cases" / "standard";
  EInvoiceReader reader;

  ReceivedInvoice a = reader.read(readFile(standard / "01.01a-INVOICE_uncefact.xml"));
  EXPECT_EQ(a.number, "123456XX");
  EXPECT_EQ(a.sellerName, "[Seller name]");
  EXPECT_EQ(a.buyerName, "[Buyer name]");
  // The blank after DE is in the sample; the id is passed on as written.
  EXPECT_EQ(a.sellerVatId, "DE 123456789");
  EXPECT_EQ(a.iban, "DE79000000001234567890");
  EXPECT_EQ(a.issueDate, (Date{2016, 4, 4}));
  ASSERT_EQ(a.lines.size(), 2u);
  EXPECT_EQ(a.lines[0].name, "Zeitschrift [...]");
  EXPECT_EQ(a.lines[0].quantity, 1);
  EXPECT_EQ(a.lines[0].netAmount, "288.79"_d);
  EXPECT_EQ(a.lines[1].name, "Porto + Versandkosten");
  EXPECT_EQ(a.lines[1].netAmount, "26.07"_d);
  ASSERT_EQ(a.taxes.size(), 1u);
  // The amounts fit together: 288.79 and 26.07 make 314.86, 7 % of that is 22.0402 or 22.04
  // rounded, and the sum is the gross total of 336.90.
  EXPECT_EQ(a.taxes[0].basis, "314.86"_d);
  EXPECT_EQ(a.taxes[0].rate, 7);
  EXPECT_EQ(a.taxes[0].amount, "22.04"_d);
  EXPECT_EQ(a.grossTotal, "336.90"_d);
  EXPECT_EQ(a.payableAmount, "336.90"_d);
  EXPECT_FALSE(a.isCreditNote || a.isReverseCharge);

  // The UBL twin of the same case reads to the same facts.
  ReceivedInvoice b = reader.read(readFile(standard / "01.01a-INVOICE_ubl.xml"));
  EXPECT_EQ(b.syntax, "UBL");
  // Compared with the values read from CII and not with literals, so the two syntaxes have to
  // agree with each other.
  EXPECT_EQ(b.number, a.number);
  EXPECT_EQ(b.sellerName, a.sellerName);
  EXPECT_EQ(b.sellerVatId, a.sellerVatId);
  EXPECT_EQ(b.iban, a.iban);
  EXPECT_EQ(b.issueDate, a.issueDate);
  EXPECT_EQ(b.grossTotal, a.grossTotal);
  ASSERT_EQ(b.taxes.size(), 1u);
  EXPECT_EQ(b.taxes[0].amount, a.taxes[0].amount);

  // A direct debit: the IBAN in the file is the buyer's.
  for (const char* name : {"03.01a-INVOICE_uncefact.xml", "03.01a-INVOICE_ubl.xml"}) {
    ReceivedInvoice d = reader.read(readFile(standard / name));
    EXPECT_FALSE(d.iban.has_value()) << name;
  }

  ReceivedInvoice rc = reader.read(readFile(standard / "01.21a-INVOICE_uncefact.xml"));
  EXPECT_TRUE(rc.isReverseCharge);

  ReceivedInvoice cn = reader.read(
      readFile(corpora / "xrechnung" / "en16931-examples" / "ubl" / "ubl-tc434-creditnote1.xml"));
  EXPECT_TRUE(cn.isCreditNote);
  EXPECT_FALSE(cn.lines.empty());
}

// Repeats for pdfdetach's output what the search does to an embedded file: a byte-order mark is
// removed first, then leading white space. The order matters, as the mark stands before the
// blanks. A text of white space alone becomes empty.
std::string withoutBom(const std::string& s) {
  std::size_t i = s.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i;
  return s.substr(i);
}

TEST(EInvoiceReaderCorpus, FindsTheXmlInsideFacturXPdfs) {
  KORVANE_REQUIRE_CORPORA(corpora);
  int found = 0;
  for (const char* folder : {"pdf", "pdf-invalid"}) {
    for (const auto& e : fs::directory_iterator(corpora / "facturx" / folder)) {
      const fs::path& pdf = e.path();
      SCOPED_TRACE(pdf.string());
      // pdfdetach is the independent oracle: what it saves and what we find must agree.
      fs::path out = testing::testOutDir("facturx-detach") / pdf.stem();
      // Files left from an earlier run would otherwise be taken for attachments of this PDF.
      fs::remove_all(out);
      fs::create_directories(out);
      runCommand("pdfdetach -saveall -o '" + out.string() + "' '" + pdf.string() + "' 2>/dev/null");
      std::optional<std::string> expected;
      fs::path expectedFile;
      std::vector<fs::path> saved;
      for (const auto& s : fs::directory_iterator(out)) saved.push_back(s.path());
      // Sorted so that the first match below does not depend on the order in which the file system
      // lists the files.
      std::sort(saved.begin(), saved.end());
      for (const fs::path& s : saved) {
        std::string text = readFile(s);
        // A search for the root's name in the raw text is enough for the expected side, and only
        // the first hit is kept. The file's path is remembered too, since xmllint reads from disk.
        if (text.find("CrossIndustryInvoice") != std::string::npos && !expected) {
          expected = text;
          expectedFile = s;
        }
      }
      std::optional<std::string> xml = findEmbeddedEInvoiceXml(readFile(pdf));
      if (pdf.filename() == "corruptedV2PDF.pdf") {
        // Its page tree is broken; pdfdetach gives up, qpdf repairs and finds the invoice.
        ASSERT_TRUE(xml.has_value());
        EXPECT_FALSE(EInvoiceReader().read(*xml).number.empty());
        continue;
      }
      // Both have to find an invoice or both find none. When neither does, there is nothing more
      // to compare for this PDF.
      ASSERT_EQ(xml.has_value(), expected.has_value());
      if (!xml) continue;
      ++found;
      // pdfdetach saves the attachment with its byte-order mark, which the search removes, so the
      // expected text is trimmed in the same way.
      EXPECT_EQ(*xml, withoutBom(*expected));
      // And the facts as xmllint finds them in the attached file.
      ReceivedInvoice mine = EInvoiceReader().read(*xml);
      Oracle o = oracleOf(expectedFile, true);
      EXPECT_FALSE(mine.number.empty());
      EXPECT_EQ(collapse(mine.number), o.number);
      EXPECT_EQ(collapse(mine.sellerName), o.seller);
      EXPECT_EQ(collapse(mine.buyerName), o.buyer);
      EXPECT_EQ(mine.grossTotal, decOrZero(o.gross));
      EXPECT_EQ(mine.payableAmount, decOrZero(o.payable));
      EXPECT_EQ(static_cast<int>(mine.lines.size()), o.lines);
    }
  }
  // Counts only PDFs in which both found an invoice. With empty folders, or if both found nothing
  // anywhere, the loop alone would pass.
  EXPECT_GE(found, 15);
}

}  // namespace
}  // namespace korvane
