/*
 * Supplies invoices for tests of the e-invoice writers and the means to check what they write. One
 * path varies copies of a sample invoice; the other sends stored sales documents through the
 * books, and both end in the same list of named invoices. A test can keep the written XML on disk,
 * have xmllint validate it, query it by XPath, and compare what the reader gets back with the
 * model. Several of these checks record gtest failures, so they belong inside a running test.
 */
#pragma once

// Invoice models for the tests of the e-invoice writers: one ordinary
// invoice and the cases an e-invoice must get right, each with a file name.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/src/einvoice/einvoice_reader.h"
#include "core/src/einvoice/xrechnung_cii.h"
#include "core/src/sales/books.h"
#include "core/src/sales/invoice.h"
#include "core/tests/support/checked_invoice.h"
#include "core/tests/support/test_paths.h"

namespace korvane::testing {

// Carries both a VAT id and a tax number; the small-business case takes the VAT id away. Name,
// address and tax data match sampleCompany, so both paths show the same seller.
inline Party sampleSeller() {
  return Party{.name = "Musterbau GmbH",
               .address = {.street = "Hauptstraße 1",
                           .postcode = "12345",
                           .city = "Musterstadt",
                           .countryCode = "DE"},
               .vatId = "DE123456789",
               .taxNumber = "12/345/67890",
               .email = "rechnung@musterbau.de",
               .contact = Contact{
                   .name = "Anna Muster", .phone = "+49 30 123456", .email = "anna@musterbau.de"}};
}

// Has neither a VAT id nor a contact person; cases that need one set it themselves.
inline Party sampleBuyer() {
  return Party{.name = "Stadt Beispielhausen",
               .address = {.street = "Rathausplatz 2",
                           .extra = "Bauamt",
                           .postcode = "54321",
                           .city = "Beispielhausen",
                           .countryCode = "DE"},
               .email = "eingang@beispielhausen.de"};
}

// Category and rate are separate arguments that have to agree: a zero-rated line must pass 0 as
// well, or it would keep the 19.
inline InvoiceLine sampleLine(std::string id, std::string name, Decimal qty, Decimal price,
                              TaxCategory cat = TaxCategory::standard, Decimal rate = 19) {
  return InvoiceLine{.id = std::move(id),
                     .name = std::move(name),
                     .quantity = qty,
                     .unitCode = "H87",
                     .netPrice = price,
                     .taxCategory = cat,
                     .taxRate = rate};
}

// An ordinary invoice at 19 % to a public buyer with a Leitweg-ID.
inline Invoice sampleInvoice() {
  Invoice inv;
  inv.number = "RE-2025-0042";
  inv.issueDate = {2025, 3, 5};
  inv.seller = sampleSeller();
  inv.buyer = sampleBuyer();
  inv.buyerReference = "04011000-12345-03";
  inv.deliveryDate = Date{2025, 2, 28};
  // 12.5 × 48.20 is exactly 602.50, but 3 × 12.3450 is 37.035, which does not come out in whole
  // cents.
  inv.lines = {sampleLine("1", "Fliesen verlegen", "12.5"_d, "48.20"_d),
               sampleLine("2", "Fugenmaterial", 3, "12.3450"_d)};
  inv.lines[0].description = "Bad EG\nWandfläche";
  inv.lines[1].unitCode = "KGM";
  inv.lines[1].sellerItemId = "01.02.0030";
  // The IBAN is in its printed form with blanks; expectReadsBack removes them before it compares.
  inv.paymentInstructions = {.iban = "DE02 1203 0000 0000 2020 51",
                             .bic = "BYLADEM1001",
                             .accountName = "Musterbau GmbH",
                             .paymentTerms = "Zahlbar ohne Abzug bis 04.04.2025.",
                             .dueDate = Date{2025, 4, 4}};
  inv.notes = {"Badsanierung Rathaus"};
  return inv;
}

struct InvoiceCase {
  std::string name;  // part of the file name
  Invoice invoice;
};

inline std::vector<InvoiceCase> invoiceCases() {
  std::vector<InvoiceCase> cases;
  cases.push_back({"invoice-leitweg-id", sampleInvoice()});

  Invoice rates = sampleInvoice();
  rates.buyerReference = rates.number;  // a private buyer: no Leitweg-ID
  rates.buyer = Party{.name = "Erika Mustermann",
                      .address = {.street = "Birkenweg 3",
                                  .postcode = "10115",
                                  .city = "Berlin",
                                  .countryCode = "DE"},
                      .email = "erika@example.invalid",
                      .contact = Contact{.name = "Erika Mustermann"}};
  // The period takes the place of the single delivery date.
  rates.deliveryDate.reset();
  rates.periodStart = Date{2025, 2, 1};
  rates.periodEnd = Date{2025, 2, 28};
  // With the sample lines at 19 %, these two make three tax groups: 19 %, 7 % and zero.
  rates.lines.push_back(sampleLine("3", "Fachbuch", 1, "29.90"_d, TaxCategory::standard, 7));
  rates.lines.push_back(sampleLine("4", "Entsorgung", 1, "80"_d, TaxCategory::zeroRated, 0));
  cases.push_back({"invoice-several-rates-without-leitweg-id", rates});

  Invoice credit = sampleInvoice();
  // Quantities and prices stay positive; the type alone tells that this is a credit.
  credit.type = InvoiceType::creditNote;
  credit.number = "GS-2025-0003";
  credit.notes = {"Gutschrift für Minderlieferung"};
  credit.paymentInstructions.paymentTerms = "Wir überweisen den Betrag.";
  cases.push_back({"credit-note", credit});

  Invoice cancel = sampleInvoice();
  cancel.type = InvoiceType::creditNote;
  cancel.number = "ST-2025-0001";
  cancel.notes = {"Storno der Rechnung RE-2025-0042"};
  // Names the invoice that is taken back, which the plain credit note does not. Payment terms and
  // due date are then removed, so this case also covers those fields being absent.
  cancel.precedingInvoiceNumbers = {"RE-2025-0042"};
  cancel.paymentInstructions.paymentTerms.reset();
  cancel.paymentInstructions.dueDate.reset();
  cases.push_back({"cancellation", cancel});

  Invoice partial = sampleInvoice();
  partial.type = InvoiceType::partialConstruction;
  partial.number = "AR-2025-0002";
  partial.prepaidAmount = "1190.00"_d;
  partial.precedingInvoiceNumbers = {"AR-2025-0001"};
  cases.push_back({"partial-invoice", partial});

  Invoice final = sampleInvoice();
  final.type = InvoiceType::finalConstruction;
  final.number = "SR-2025-0001";
  final.buyer.vatId = "DE987654321";
  // Category and rate have to change together. The loop takes references, so it alters the lines
  // of this copy. The buyer has a VAT id here because under reverse charge the buyer owes the tax.
  for (InvoiceLine& l : final.lines) {
    l.taxCategory = TaxCategory::reverseCharge;
    l.taxRate = 0;
  }
  final.prepaidAmount = "500.00"_d;
  final.precedingInvoiceNumbers = {"AR-2025-0001", "AR-2025-0002", "AR-2025-0003"};
  final.notes.push_back("Steuerschuldnerschaft des Leistungsempfängers");
  cases.push_back({"final-invoice-reverse-charge", final});

  Invoice small = sampleInvoice();
  small.seller.vatId.reset();
  // With the VAT id gone, the tax number is what identifies the seller, so it is also entered as
  // the registration.
  small.seller.taxRegistration = small.seller.taxNumber;
  for (InvoiceLine& l : small.lines) {
    l.taxCategory = TaxCategory::exempt;
    l.taxRate = 0;
    l.exemptionReason = "Gemäß § 19 UStG wird keine Umsatzsteuer berechnet.";
  }
  cases.push_back({"small-business", small});

  Invoice eu = sampleInvoice();
  eu.buyer = Party{.name = "Bouw B.V.",
                   .address = {.street = "Keizersgracht 1",
                               .postcode = "1015 CJ",
                               .city = "Amsterdam",
                               .countryCode = "NL"},
                   .vatId = "NL123456789B01",
                   .email = "factuur@bouw.example"};
  eu.buyerReference = "PO-4711";
  // The goods go to Utrecht while the buyer sits in Amsterdam, so delivery and buyer address
  // differ.
  eu.delivery = DeliveryParty{
      .name = "Baustelle Utrecht",
      .address = {
          .street = "Domplein 5", .postcode = "3512 JC", .city = "Utrecht", .countryCode = "NL"}};
  for (InvoiceLine& l : eu.lines) {
    l.taxCategory = TaxCategory::intraCommunity;
    l.taxRate = 0;
  }
  cases.push_back({"intra-community-ship-to", eu});

  // Copies rates with its added lines, so this has to stay below them. The first allowance is 10 %
  // of 602.54, which is 60.254 and rounds to 60.25. The second has only an amount and belongs to
  // the 7 % group; the zero-rated line gets none.
  Invoice allow = rates;
  allow.number = "RE-2025-0050";
  allow.allowances = {
      DocumentAllowance{.amount = "60.25"_d,
                        .reason = "Rabatt 10 %",
                        .taxRate = 19,
                        .percent = 10,
                        .baseAmount = "602.54"_d},
      DocumentAllowance{.amount = "2.99"_d, .reason = "Treuenachlass", .taxRate = 7},
  };
  cases.push_back({"allowances-several-rates", allow});

  Invoice outside = sampleInvoice();
  outside.number = "RE-2025-0060";
  for (InvoiceLine& l : outside.lines) {
    l.taxCategory = TaxCategory::notSubject;
    l.taxRate = 0;
  }
  // The allowance names the same category as the lines, since it has to reduce their tax group.
  outside.allowances = {DocumentAllowance{
      .amount = 10, .reason = "Nachlass", .taxCategory = TaxCategory::notSubject}};
  cases.push_back({"not-subject", outside});

  // A line with a negative price, a quantity with more than four places, and texts
  // holding what XML cannot (a control character, bytes that are no UTF-8, U+FFFF).
  Invoice odd = sampleInvoice();
  odd.number = "RE-2025-0070";
  // 2 × -15.50 makes a line amount of -31.00. A hex escape in C++ takes in all hex digits that
  // follow, so the blank after \x01 here and the n after \xBF below are what end it; a letter from
  // a to f would be swallowed.
  odd.lines.push_back(sampleLine("3", "Altmaterial\x01 angerechnet\xFF", 2, "-15.50"_d));
  odd.lines.push_back(sampleLine("4", "Estrich \xEF\xBF\xBFnach Aufmaß", "3.14159"_d, "21"_d));
  cases.push_back({"negative-price-exact-quantity-odd-text", odd});
  return cases;
}

// --- From stored sales documents, as the renderer will write them -------------

inline std::vector<std::pair<std::string, SalesDoc>> salesDocCases() {
  auto line = [](std::string name, Decimal qty, Decimal price, TaxKey key = TaxKey::standard19) {
    DocLine l;
    l.name = std::move(name);
    l.quantity = qty;
    l.price = price;
    l.unitCode = "HUR";
    l.taxKey = key;
    return l;
  };
  SalesDoc base;
  base.number = "RE-2025-0100";
  base.date = LocalDateTime(Date{2025, 3, 5});
  base.deliveryDate = LocalDateTime(Date{2025, 3, 1});
  base.dueDate = LocalDateTime(Date{2025, 3, 19});
  base.buyerName = "Stadt Beispielhausen";
  base.buyerStreet = "Rathausplatz 2";
  base.buyerPostcode = "54321";
  base.buyerCity = "Beispielhausen";
  base.buyerEmail = "eingang@beispielhausen.de";
  base.buyerReference = "04011000-12345-03";
  base.lines = {line("Montage", "7.5"_d, "58.00"_d),
                line("Fachbuch", 1, "24.90"_d, TaxKey::reduced7)};
  // 7.5 × 58.00 is 435.00, and 5 % off leaves 413.25. The cases below inherit this line.
  base.lines[0].discountPercent = 5;
  base.lines[0].description = "Heizung EG\nnach Aufmaß";

  std::vector<std::pair<std::string, SalesDoc>> cases;
  cases.push_back({"from-sales-document-invoice", base});

  SalesDoc discount = base;
  // This discount on the whole document comes on top of the 5 % on the first line, and it meets
  // two tax rates, 19 % and 7 %.
  discount.discountPercent = 3;
  discount.skontoPercent = 2;
  discount.skontoDays = 10;
  discount.buyerReference = "";
  cases.push_back({"from-sales-document-discount-skonto", discount});

  SalesDoc credit = base;
  credit.type = DocType::creditNote;
  credit.number = "GS-2025-0001";
  cases.push_back({"from-sales-document-credit-note", credit});

  SalesDoc final = base;
  final.type = DocType::finalInvoice;
  final.number = "SR-2025-0001";
  final.prepaidGross = "300.00"_d;
  final.precedingNumbers = {"AR-2025-0001", "AR-2025-0002"};
  final.buyerVatId = "DE987654321";
  // Overwrites both keys, so the book at 7 % comes under reverse charge too.
  for (DocLine& l : final.lines) l.taxKey = TaxKey::reverseCharge13b;
  cases.push_back({"from-sales-document-final-reverse-charge", final});

  // Delivered to the buyer in another member state, without an address of its own.
  SalesDoc eu = base;
  eu.number = "RE-2025-0101";
  eu.buyerName = "Bouw B.V.";
  eu.buyerStreet = "Keizersgracht 1";
  eu.buyerPostcode = "1015 CJ";
  eu.buyerCity = "Amsterdam";
  eu.buyerCountry = "NL";
  eu.buyerVatId = "NL123456789B01";
  eu.buyerReference = "PO-4711";
  for (DocLine& l : eu.lines) l.taxKey = TaxKey::intraCommunity;
  cases.push_back({"from-sales-document-intra-community-to-buyer", eu});

  // Not subject to VAT, to a buyer whose VAT identifier is known.
  SalesDoc outside = base;
  outside.number = "RE-2025-0102";
  outside.buyerVatId = "DE987654321";
  outside.discountPercent = 2;
  for (DocLine& l : outside.lines) l.taxKey = TaxKey::notTaxable;
  cases.push_back({"from-sales-document-not-taxable", outside});
  return cases;
}

inline CompanySettings sampleCompany() {
  CompanySettings c;
  c.name = "Musterbau GmbH";
  c.street = "Hauptstraße 1";
  c.postcode = "12345";
  c.city = "Musterstadt";
  c.phone = "030 123456";
  c.email = "rechnung@musterbau.de";
  c.vatId = "DE123456789";
  c.taxNumber = "12/345/67890";
  c.contactName = "Anna Muster";
  BankAccount account;
  account.iban = "DE02 1203 0000 0000 2020 51";
  account.bic = "BYLADEM1001";
  c.bankAccounts = {account};
  return c;
}

// The sales documents above through the books' invoice builder.
inline std::vector<InvoiceCase> salesDocInvoiceCases() {
  // The books get the company but no documents, so prepayments and preceding numbers have to stand
  // in the cases themselves.
  Books books(sampleCompany());
  std::vector<InvoiceCase> out;
  for (const auto& [name, doc] : salesDocCases()) out.push_back({name, checkedInvoice(books, doc)});
  return out;
}

// Both kinds of cases: models built by hand and models built by the books.
inline std::vector<InvoiceCase> allInvoiceCases() {
  std::vector<InvoiceCase> all = invoiceCases();
  // The temporary list lives until the loop ends, so its cases can be moved out instead of copied.
  for (InvoiceCase& c : salesDocInvoiceCases()) all.push_back(std::move(c));
  return all;
}

// A written document with XPath lookups for the tests.
struct XmlQuery {
  std::string xml;
  pugi::xml_document dom;

  explicit XmlQuery(std::string text) : xml(std::move(text)) {
    // EXPECT records a failure for malformed XML but does not stop the constructor, so later
    // lookups may fail as a consequence of this one.
    EXPECT_TRUE(dom.load_string(xml.c_str()));
  }
  // Texts of every node the XPath selects.
  std::vector<std::string> all(const char* xpath) const {
    std::vector<std::string> out;
    // For an XPath that selects attributes, node() is null and the text empty; use attr for those.
    for (const pugi::xpath_node& n : dom.select_nodes(xpath)) out.push_back(n.node().text().get());
    return out;
  }
  std::string one(const char* xpath) const {
    std::vector<std::string> v = all(xpath);
    // A wrong number of matches is recorded as a failure, yet the test goes on with the first
    // match or an empty string.
    EXPECT_EQ(v.size(), 1u) << xpath;
    return v.empty() ? "" : v[0];
  }
  std::size_t count(const char* xpath) const { return dom.select_nodes(xpath).size(); }
  std::string attr(const char* xpath, const char* name) const {
    // pugixml passes null nodes through, so a missing node or attribute gives an empty string and
    // no failure. A test that must tell missing from empty has to use count as well.
    return dom.select_node(xpath).node().attribute(name).value();
  }
};

// Leaves the file in testout/xrechnung/ for outside validators; returns its path.
inline std::filesystem::path keepXRechnung(const std::string& fileName, const std::string& xml) {
  std::filesystem::path p = testOutDir("xrechnung") / fileName;
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before its path is handed on.
  std::ofstream(p, std::ios::binary) << xml;
  return p;
}

// xmllint's verdict on the files: empty when all validate, else its messages.
inline std::string xsdErrors(const std::filesystem::path& schema,
                             const std::vector<std::filesystem::path>& files) {
  std::string cmd = "xmllint --noout --nonet --schema '" + schema.string() + "'";
  for (const auto& f : files) cmd += " '" + f.string() + "'";
  // xmllint reports on stderr while popen reads only stdout, so the two are joined.
  cmd += " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "xmllint fehlt";
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // One exit status covers all the files: zero means that every one validated. If the shell cannot
  // find xmllint, the status is not zero either, and the shell's message ends up in the result.
  if (pclose(p) == 0) return "";
  // Only the complaints, not the "validates" lines of the good files.
  std::string errors;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    // " validates" has 10 characters; the length test keeps the subtraction from wrapping round on
    // shorter lines. "a.xml validates" is dropped, "a.xml fails to validate" is kept.
    if (line.size() < 10 || line.compare(line.size() - 10, 10, " validates") != 0) {
      errors += line + "\n";
    }
    at = end + 1;
  }
  // An empty result means success to the caller, so a failed run without any message still has to
  // return some text.
  return errors.empty() ? "xmllint failed" : errors;
}

// What our reader gets back from a written file must be what the model says.
inline void expectReadsBack(const Invoice& inv, const ReceivedInvoice& r) {
  EXPECT_EQ(r.number, inv.number);
  EXPECT_EQ(r.isCreditNote, inv.type == InvoiceType::creditNote);
  EXPECT_EQ(r.sellerName, inv.seller.name);
  EXPECT_EQ(r.buyerName, inv.buyer.name);
  // An absent VAT id and an empty one count as equal.
  EXPECT_EQ(r.sellerVatId.value_or(""), inv.seller.vatId.value_or(""));
  std::string iban;
  for (char c : inv.paymentInstructions.iban) {
    if (c != ' ') iban += c;
  }
  EXPECT_EQ(r.iban, iban);
  EXPECT_EQ(r.bic, inv.paymentInstructions.bic);
  EXPECT_EQ(r.paymentReference, inv.number);
  EXPECT_EQ(r.issueDate, inv.issueDate);
  // Only the UBL credit note is left out; in another syntax a credit note still has its due date
  // compared.
  if (!(r.syntax == "UBL" && inv.type == InvoiceType::creditNote)) {
    EXPECT_EQ(r.dueDate, inv.paymentInstructions.dueDate);
  }
  bool reverse = false;
  std::vector<TaxBreakdown> breakdown = inv.taxBreakdown();
  // The sizes are asserted first because the loop indexes both lists. ASSERT leaves only this
  // function, and the calling test goes on. Groups are compared by position, so reader and model
  // have to agree on their order.
  ASSERT_EQ(r.taxes.size(), breakdown.size());
  for (std::size_t i = 0; i < breakdown.size(); ++i) {
    EXPECT_EQ(r.taxes[i].basis, breakdown[i].basis);
    EXPECT_EQ(r.taxes[i].rate, breakdown[i].rate);
    EXPECT_EQ(r.taxes[i].amount, breakdown[i].taxAmount);
    reverse = reverse || breakdown[i].category == TaxCategory::reverseCharge;
  }
  // One group under reverse charge is enough to expect the flag; with none, the reader must not
  // set it.
  EXPECT_EQ(r.isReverseCharge, reverse);
  EXPECT_EQ(r.grossTotal, inv.grandTotal());
  // Differs from the gross total where something was prepaid, so both are compared.
  EXPECT_EQ(r.payableAmount, inv.duePayable());
  ASSERT_EQ(r.lines.size(), inv.lines.size());
  for (std::size_t i = 0; i < inv.lines.size(); ++i) {
    // The model keeps the raw text, including characters XML cannot hold, so it goes through
    // cleanText before the comparison.
    EXPECT_EQ(r.lines[i].name, xrechnung::cleanText(inv.lines[i].name));
    EXPECT_EQ(r.lines[i].quantity, inv.lines[i].quantity);
    EXPECT_EQ(r.lines[i].netAmount, inv.lines[i].netAmount());
  }
}

}  // namespace korvane::testing
