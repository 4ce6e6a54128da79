/*
 * Exercises Books from draft to settled invoice: conversion of a SalesDoc into an Invoice, checks,
 * numbering and finalisation, cancellation, payments with open amounts, cached totals, and the
 * positions of listed documents. The helpers build a complete company and small documents with a
 * fixed date, so amounts, numbers and due dates can be written out as constants. Books keeps state
 * between calls: finalising advances the number counters in its company settings, and credit notes
 * count against an invoice once they are in its document list. For that reason the order of calls
 * within a test matters.
 */
#include "core/src/sales/books.h"

#include <gtest/gtest.h>

#include "core/tests/support/checked_invoice.h"

namespace korvane {
namespace {

// Complete enough to finalise documents with. Tests that need a gap remove single fields from
// their own copy.
CompanySettings firm() {
  CompanySettings c;
  c.name = "Muster Bau GmbH";
  c.street = "Hauptstr. 1";
  c.postcode = "50667";
  c.city = "Köln";
  c.phone = "0221 123";
  c.email = "info@muster-bau.de";
  c.vatId = "DE123456789";
  c.taxNumber = "214/5678/0123";
  c.bankAccounts.push_back(BankAccount{.iban = "DE02120300000000202051", .bic = "BYLADEM1001"});
  return c;
}

// Quantity and price are given as text and parsed to exact decimals, so no binary rounding enters
// the expected amounts.
DocLine item(std::string_view qty, std::string_view price, TaxKey key = TaxKey::standard19,
             std::string oz = "") {
  DocLine l;
  l.name = "Leistung";
  l.oz = std::move(oz);
  l.quantity = Decimal::parse(qty);
  l.price = Decimal::parse(price);
  l.taxKey = key;
  return l;
}

// The fixed date feeds into later expectations: numbers contain "25", and due dates count from 5
// March. The address is filled because larger invoices are refused without one.
SalesDoc invoiceOf(std::vector<DocLine> lines, DocType type = DocType::invoice) {
  SalesDoc d;
  d.type = type;
  d.date = LocalDateTime(Date{2025, 3, 5}, 10);
  d.buyerName = "Kunde AG";
  d.buyerStreet = "Weg 2";
  d.buyerPostcode = "10115";
  d.buyerCity = "Berlin";
  d.lines = std::move(lines);
  return d;
}

using testing::checkedInvoice;

// The document is taken by value, so the caller's draft stays as it was, while the number counter
// in books does advance. A refused document lets the exception through to the test.
SalesDoc finalised(Books& books, SalesDoc doc) {
  books.finalize(doc);
  return doc;
}

// ---- From document to invoice ----

TEST(BooksInvoiceTest, OnlyBillableLinesWithPositionNumbersAndNames) {
  Books books(firm());
  DocLine text;
  text.kind = LineKind::text;
  text.name = "Titel";
  DocLine optional = item("1", "50");
  optional.optional = true;
  DocLine unnamed = item("2", "10");
  unnamed.name = "";
  // Four lines go in and two come out: the text and the optional line are left out. The spaces
  // around the position number must not reach the invoice.
  SalesDoc doc =
      invoiceOf({text, item("1", "100", TaxKey::standard19, " 01.02 "), optional, unnamed});
  Invoice inv = checkedInvoice(books, doc);
  ASSERT_EQ(inv.lines.size(), 2u);
  EXPECT_EQ(inv.lines[0].id, "01.02");
  EXPECT_EQ(inv.lines[0].sellerItemId, "01.02");
  EXPECT_EQ(inv.lines[1].name, "(ohne Bezeichnung)");
  EXPECT_FALSE(inv.lines[1].sellerItemId);
  // 1 x 100 + 2 x 10 = 120; the optional 50 is not included. With 19 % VAT that is 142.80.
  EXPECT_EQ(inv.lineTotal(), "120"_d);
  EXPECT_EQ(books.grossOf(doc), "142.80"_d);
  EXPECT_EQ(inv.number, "ENTWURF");
  EXPECT_EQ(inv.buyerReference, "-");
  // With neither a delivery date nor a period given, the document's date stands in.
  EXPECT_EQ(inv.deliveryDate, (Date{2025, 3, 5}));

  // A document without billable lines still converts; refusing it is the task of the check, not of
  // the conversion.
  SalesDoc onlyOptional = invoiceOf({optional});
  EXPECT_TRUE(checkedInvoice(books, onlyOptional).lines.empty());
}

TEST(BooksInvoiceTest, LineDiscountPricesAndDescribes) {
  Books books(firm());
  DocLine a = item("1", "80");
  a.discountPercent = "12.5"_d;
  a.description = "Fliesen";
  DocLine b = item("3", "80");
  b.discountPercent = "10"_d;
  Invoice inv = checkedInvoice(books, invoiceOf({a, b}));
  // The discount goes into the unit price: 80 less 12.5 % is 70. The original price survives only
  // in the description, after the line's own text if it has one.
  EXPECT_EQ(inv.lines[0].netPrice, "70"_d);
  EXPECT_EQ(inv.lines[0].description, "Fliesen\nabzgl. 12,50 % Rabatt auf 80,00 €");
  EXPECT_EQ(inv.lines[1].description, "abzgl. 10 % Rabatt auf 80,00 €");
  // 70 + 3 x 72 = 286.
  EXPECT_EQ(inv.lineTotal(), "286"_d);
}

TEST(BooksInvoiceTest, FixedDiscountsSplitOverVatGroups) {
  Books books(firm());
  // An allowance needs a tax category and rate, so one fixed amount has to be split in proportion
  // to the group bases: 300 to 100 turns 100 into 75 and 25. For three equal groups the last one
  // takes the remainder, 100 - 33.33 - 33.33 = 33.34, and the shares still add up to the full
  // amount.
  struct Case {
    std::vector<DocLine> lines;
    std::vector<Decimal> shares;
  } cases[] = {
      {{item("1", "300"), item("1", "100", TaxKey::reduced7)}, {"75"_d, "25"_d}},
      {{item("1", "200"), item("1", "100", TaxKey::reduced7), item("1", "100", TaxKey::pvZero)},
       {"50"_d, "25"_d, "25"_d}},
      {{item("1", "100"), item("1", "100", TaxKey::reduced7), item("1", "100", TaxKey::pvZero)},
       {"33.33"_d, "33.33"_d, "33.34"_d}},
  };
  for (const Case& c : cases) {
    SalesDoc doc = invoiceOf(c.lines);
    doc.discounts.push_back({.amount = "100"_d});
    Invoice inv = checkedInvoice(books, doc);
    ASSERT_EQ(inv.allowances.size(), c.shares.size());
    for (std::size_t i = 0; i < c.shares.size(); ++i) {
      EXPECT_EQ(inv.allowances[i].amount, c.shares[i]);
      // A share is an amount and not a percentage of its group, so no percentage may be stated
      // with it.
      EXPECT_FALSE(inv.allowances[i].percent);
      EXPECT_EQ(inv.allowances[i].reason, "Nachlass 100,00 €");
    }
    EXPECT_EQ(inv.allowanceTotal(), "100"_d);
  }
}

TEST(BooksInvoiceTest, ScopedAndDocumentPercentDiscounts) {
  Books books(firm());
  // Position 020.1 begins with the same characters as scope "02" but lies in another title; the
  // scope must end at a dot. The last line has no position number and belongs to no title.
  SalesDoc doc = invoiceOf({item("1", "100", TaxKey::standard19, "02.01"),
                            item("1", "200", TaxKey::reduced7, "02.10"),
                            item("1", "400", TaxKey::standard19, "020.1"), item("1", "50")});
  doc.discounts.push_back({.percent = "10"_d, .scopeOz = "02", .title = "Rohbau"});
  doc.discounts.push_back({.percent = "5"_d, .scopeOz = "07"});  // no line in scope
  doc.discountPercent = "3"_d;
  Invoice inv = checkedInvoice(books, doc);
  // Two VAT groups in scope 02 and two for the document percentage make four; the discount for
  // scope 07 leaves nothing behind, not even a zero entry.
  ASSERT_EQ(inv.allowances.size(), 4u);
  EXPECT_EQ(inv.allowances[0].amount, "10"_d);
  EXPECT_EQ(inv.allowances[0].baseAmount, "100"_d);
  EXPECT_EQ(inv.allowances[0].reason, "Nachlass 10 % auf Titel 02 Rohbau");
  EXPECT_EQ(inv.allowances[1].amount, "20"_d);
  EXPECT_EQ(inv.allowances[1].taxRate, "7"_d);
  // Document percent on every line's group base, not on the base after step 3.
  EXPECT_EQ(inv.allowances[2].reason, "Rabatt 3 %");
  EXPECT_EQ(inv.allowances[2].baseAmount, "550"_d);
  EXPECT_EQ(inv.allowances[2].amount, "16.50"_d);
  EXPECT_EQ(inv.allowances[3].amount, "6"_d);
  // S|19: 550 - 10 - 16.50 = 523.50 -> 99.47 (99.465); S|7: 200 - 20 - 6 = 174 -> 12.18
  auto t = inv.taxBreakdown();
  EXPECT_EQ(t[0].basis, "523.50"_d);
  EXPECT_EQ(t[0].taxAmount, "99.47"_d);
  EXPECT_EQ(t[1].taxAmount, "12.18"_d);
  // 523.50 + 99.47 + 174 + 12.18 = 809.15. The tax is rounded per group before it is added.
  EXPECT_EQ(inv.grandTotal(), "809.15"_d);
}

TEST(BooksInvoiceTest, SmallBusinessAndReverseCharge) {
  CompanySettings small = firm();
  small.smallBusiness = true;
  Books books(small);
  Invoice inv =
      checkedInvoice(books, invoiceOf({item("2", "50"), item("1", "10", TaxKey::reduced7)}));
  // Lines at 19 % and 7 % fall into one exempt group, because the company setting overrides their
  // keys. The total is the plain sum, 2 x 50 + 10 = 110.
  ASSERT_EQ(inv.taxBreakdown().size(), 1u);
  EXPECT_EQ(inv.lines[1].taxCategory, TaxCategory::exempt);
  EXPECT_EQ(inv.taxBreakdown()[0].exemptionReason,
            "Gemäß § 19 UStG wird keine Umsatzsteuer berechnet.");
  EXPECT_EQ(inv.grandTotal(), "110"_d);

  Books normal(firm());
  SalesDoc rc = invoiceOf({item("1", "1000", TaxKey::reverseCharge13b), item("1", "100")});
  rc.subject = "Dachsanierung";
  DocLine pv = item("1", "5000", TaxKey::pvZero);
  rc.lines.push_back(pv);
  Invoice r = checkedInvoice(normal, rc);
  // Only the 100 at the standard rate bears tax; the reverse-charge line and the line at zero rate
  // add nothing.
  EXPECT_EQ(r.taxTotal(), "19"_d);
  ASSERT_EQ(r.notes.size(), 2u);
  EXPECT_EQ(r.notes[0], "Dachsanierung");
  EXPECT_EQ(r.notes[1], std::string(*hint(TaxKey::pvZero)));
  // The way back from a tax group to a key looks at the document's lines first. The next two calls
  // ask for groups this document does not have: there the category decides, and an unfamiliar rate
  // of 16 % still ends at the standard key.
  EXPECT_EQ(normal.taxKeyOf(rc, r.taxBreakdown()[0]), TaxKey::reverseCharge13b);
  EXPECT_EQ(normal.taxKeyOf(rc, {.category = TaxCategory::intraCommunity, .rate = 0}),
            TaxKey::intraCommunity);
  EXPECT_EQ(normal.taxKeyOf(rc, {.category = TaxCategory::standard, .rate = 16}),
            TaxKey::standard19);
}

TEST(BooksInvoiceTest, PartialAndFinalInvoicesWithPrepayments) {
  Books books(firm());
  SalesDoc fin = invoiceOf({item("1", "1000")}, DocType::finalInvoice);
  fin.prepaidGross = "595"_d;
  fin.precedingNumbers = {"RE-25-1000"};
  Invoice inv = checkedInvoice(books, fin);
  EXPECT_EQ(inv.type, InvoiceType::finalConstruction);
  EXPECT_EQ(inv.grandTotal(), "1190"_d);
  // The prepayment lowers what is due but not the total: 1190 - 595 = 595.
  EXPECT_EQ(inv.duePayable(), "595"_d);
  EXPECT_EQ(inv.precedingInvoiceNumbers, std::vector<std::string>{"RE-25-1000"});
  EXPECT_EQ(books.payableOf(fin), "595"_d);
  // The share is what is left after prepayments relative to the gross, here 595 / 1190.
  EXPECT_EQ(books.periodShare(fin), "0.5"_d);

  SalesDoc part = invoiceOf({item("1", "500")}, DocType::partialInvoice);
  EXPECT_EQ(checkedInvoice(books, part).type, InvoiceType::partialConstruction);
  // A share that does not terminate is cut after ten places.
  SalesDoc third = invoiceOf({item("1", "300")}, DocType::finalInvoice);
  third.prepaidGross = "119"_d;  // gross 357: 238 / 357 = 0.6666...
  EXPECT_EQ(books.periodShare(third), "0.6666666666"_d);
}

TEST(BooksInvoiceTest, CashDiscountAndDueDateBecomePaymentTerms) {
  Books books(firm());
  SalesDoc doc = invoiceOf({item("1", "100")});
  doc.skontoPercent = "2"_d;
  doc.skontoDays = 10;
  doc.dueDate = LocalDateTime(Date{2025, 3, 19});
  Invoice inv = checkedInvoice(books, doc);
  // A whole percentage is written without decimals, a fractional one with two, as the 2,50 further
  // down shows. The sentence on the due date follows the one on the cash discount.
  EXPECT_EQ(inv.paymentInstructions.paymentTerms,
            "Bei Zahlung innerhalb von 10 Tagen 2 % Skonto. Zahlbar ohne Abzug bis 19.03.2025.");
  EXPECT_EQ(inv.paymentInstructions.dueDate, (Date{2025, 3, 19}));
  EXPECT_EQ(inv.paymentInstructions.iban, "DE02120300000000202051");
  EXPECT_EQ(inv.paymentInstructions.accountName, "Muster Bau GmbH");
  doc.language = "en";
  doc.skontoPercent = "2.5"_d;
  EXPECT_EQ(
      checkedInvoice(books, doc).paymentInstructions.paymentTerms,
      "2,50 % cash discount if paid within 10 days. Payable without deduction by 19.03.2025.");

  // Without a bank account the company name still serves as account name. The document has neither
  // cash discount nor due date, so there are no payment terms at all.
  CompanySettings noBank = firm();
  noBank.bankAccounts.clear();
  Invoice bare = checkedInvoice(Books(noBank), invoiceOf({item("1", "1")}));
  EXPECT_EQ(bare.paymentInstructions.iban, "");
  EXPECT_EQ(bare.paymentInstructions.accountName, "Muster Bau GmbH");
  EXPECT_FALSE(bare.paymentInstructions.paymentTerms);

  // The account's own name where it has one; an empty one counts as none.
  CompanySettings named = firm();
  for (auto [accountName, expected] : {std::pair<std::optional<std::string>, const char*>{
                                           "Muster Bau Treuhand", "Muster Bau Treuhand"},
                                       {"", "Muster Bau GmbH"},
                                       {std::nullopt, "Muster Bau GmbH"}}) {
    // Books is built anew from the altered settings in each pass.
    named.bankAccounts.front().accountName = accountName;
    EXPECT_EQ(
        checkedInvoice(Books(named), invoiceOf({item("1", "1")})).paymentInstructions.accountName,
        expected);
  }
}

TEST(BooksInvoiceTest, TakenOverDocumentsCorrectSmallRoundingDifferences) {
  Books books(firm());
  SalesDoc doc = invoiceOf({item("1", "60"), item("1", "40", TaxKey::reduced7)});
  doc.id = "lex-inv-4711";
  Invoice plain = checkedInvoice(books, doc);
  EXPECT_EQ(plain.grandTotal(), "114.20"_d);  // 71.40 + 42.80
  // Two cents above the computed 114.20. The correction goes into the tax, not into the base: 60 x
  // 19 % = 11.40 becomes 11.42.
  doc.sourceGross = "114.22"_d;
  Invoice inv = checkedInvoice(books, doc);
  EXPECT_EQ(inv.taxCorrection, "0.02"_d);
  EXPECT_EQ(inv.taxBreakdown()[0].taxAmount, "11.42"_d);  // the larger 19 % group
  EXPECT_EQ(books.grossOf(doc), "114.22"_d);
  // Ten cents is too much to pass as a rounding difference, so the computed total stands.
  doc.sourceGross = "114.30"_d;
  EXPECT_FALSE(checkedInvoice(books, doc).taxCorrection);
  EXPECT_EQ(books.grossOf(doc), "114.20"_d);  // the cache follows the change

  // A credit note: negative amounts, the correction changes sign.
  SalesDoc credit = invoiceOf({item("-1", "100")}, DocType::creditNote);
  credit.id = "lex-inv-4712";
  // Computed is -119.00, so reaching -119.01 takes a correction of -0.01.
  credit.sourceGross = "-119.01"_d;
  Invoice c = checkedInvoice(books, credit);
  EXPECT_EQ(c.taxCorrection, "-0.01"_d);
  EXPECT_EQ(c.grandTotal(), "-119.01"_d);

  // The difference is two cents, the same as was corrected above, so the size of it is not what
  // rules the correction out.
  SalesDoc own = invoiceOf({item("1", "100")});
  own.sourceGross = "119.02"_d;  // not taken over: no correction
  EXPECT_FALSE(checkedInvoice(books, own).taxCorrection);
}

TEST(BooksInvoiceTest, Parties) {
  CompanySettings c = firm();
  c.vatId = "";
  c.contactName = "";
  c.legalInfo = "AG Köln HRB 1";
  Books books(c);
  Party s = books.seller();
  EXPECT_FALSE(s.vatId);
  EXPECT_EQ(s.taxNumber, "214/5678/0123");
  // The party has no VAT ID, so the tax number serves as registration as well.
  EXPECT_EQ(s.taxRegistration, "214/5678/0123");
  EXPECT_EQ(s.contact->name, "Muster Bau GmbH");
  EXPECT_EQ(s.legalInfo, "AG Köln HRB 1");
  EXPECT_FALSE(s.address.extra);

  SalesDoc doc = invoiceOf({item("1", "1")});
  Party b = books.buyerOf(doc);
  // A buyer without an e-mail address gets a placeholder. The top-level domain "invalid" is
  // reserved, so the address can never belong to anyone.
  EXPECT_TRUE(b.email.ends_with(".invalid"));
  EXPECT_FALSE(b.contact);
  EXPECT_FALSE(b.address.extra);
  doc.buyerContactName = "Frau Berg";
  doc.buyerEmail = "rechnung@kunde.de";
  EXPECT_EQ(books.buyerOf(doc).contact->name, "Frau Berg");
  EXPECT_EQ(books.buyerOf(doc).email, "rechnung@kunde.de");

  EXPECT_FALSE(books.deliveryOf(doc));
  // One filled delivery field is enough to make a delivery party; the name is then taken from the
  // buyer.
  doc.deliveryCity = "Bonn";
  auto d = books.deliveryOf(doc);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, "Kunde AG");
  EXPECT_EQ(d->address.city, "Bonn");

  // Once a period is given, even just its start, the document date no longer stands in as delivery
  // date.
  doc.periodStart = LocalDateTime(Date{2025, 2, 1});
  EXPECT_FALSE(checkedInvoice(books, doc).deliveryDate);
}

// An intra-Community supply names the country it went to: the buyer's, without an address
// of its own (EN 16931 BR-IC-12).
TEST(BooksInvoiceTest, IntraCommunitySupplyGoesToTheBuyerWithoutDeliveryAddress) {
  Books books(firm());
  SalesDoc doc = invoiceOf({item("1", "100", TaxKey::intraCommunity)});
  doc.buyerCountry = "AT";
  doc.buyerExtra = "Lager";
  auto d = books.deliveryOf(doc);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, "Kunde AG");
  EXPECT_EQ(d->address.countryCode, "AT");
  EXPECT_EQ(d->address.city, "Berlin");
  EXPECT_EQ(d->address.extra, "Lager");
  EXPECT_EQ(checkedInvoice(books, doc).delivery->address.countryCode, "AT");
  // An address of its own takes precedence over the fallback to the buyer.
  doc.deliveryCity = "Graz";
  doc.deliveryCountry = "AT";
  EXPECT_EQ(books.deliveryOf(doc)->address.city, "Graz");
  // A service to another EU country does not get this fallback, although the buyer address is just
  // as available.
  EXPECT_FALSE(books.deliveryOf(invoiceOf({item("1", "100", TaxKey::euService)})));
}

TEST(BooksInvoiceTest, LargeDocumentTotalsHold) {
  Books books(firm());
  std::vector<DocLine> lines;
  // Prices such as 0.37 times 1.333 give 0.49321, so most lines need rounding. The tax key changes
  // in steps of three and the title in steps of four, so each title contains both rates and every
  // scoped discount has to be split.
  for (int i = 0; i < 500; ++i)
    lines.push_back(item("1.333", std::to_string(i % 17) + ".37",
                         i % 3 ? TaxKey::standard19 : TaxKey::reduced7,
                         "0" + std::to_string(i % 4 + 1) + "." + std::to_string(i)));
  SalesDoc doc = invoiceOf(lines);
  doc.discounts.push_back({.scopeOz = "02", .amount = "123.45"_d});
  doc.discounts.push_back({.percent = "2.5"_d, .scopeOz = "03"});
  doc.discountPercent = "1"_d;
  checkedInvoice(books, doc);
}

// ---- Checks, finalisation and cancellation ----

TEST(BooksCheckTest, ErrorsInOrder) {
  CompanySettings c = firm();
  c.taxNumber.reset();
  c.vatId.reset();
  Books books(c);
  // The gross is well above 250, so the missing address counts as an error. The position numbers
  // are written differently on purpose: a trailing dot and the case of letters do not make them
  // distinct.
  SalesDoc doc = invoiceOf(
      {item("1", "300", TaxKey::standard19, "1.10"), item("1", "1", TaxKey::standard19, "1.10."),
       item("1", "1", TaxKey::standard19, "A"), item("1", "1", TaxKey::standard19, "a")});
  doc.lines[1].name = " ";
  doc.buyerName = "";
  doc.buyerCity = "";
  // Only "[Anrede]" counts as a blank to fill in. Brackets around 61 characters, and those in the
  // subject that span a line break, are taken as ordinary text.
  doc.headText = "Hallo [Anrede], [" + std::string(61, 'x') + "]";
  doc.subject = "[a\nb]";
  DocCheck r = books.check(doc);
  std::vector<std::string> expected = {
      "Firmendaten unvollständig (Name, Anschrift, Steuernummer oder USt-IdNr.)",
      "Empfänger fehlt",
      "Position ohne Bezeichnung",
      "Kopftext enthält noch eine Ausfüllstelle: [Anrede]",
      "Positionsnummern doppelt vergeben: 1.10, A",
      "Anschrift des Empfängers fehlt (§ 14 Abs. 4 Nr. 1 UStG)",
  };
  // The whole list is compared, so the order of the messages is part of what is fixed here.
  EXPECT_EQ(r.errors, expected);
  EXPECT_FALSE(r.ok());
  // validate's seller message is a warning here; its "Keine Positionen" never doubles check 3.
  EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(),
                      "Steuernummer oder USt-IdNr. des Verkäufers fehlt (§ 14 Abs. 4 Nr. 2 UStG)"),
            r.warnings.end());
}

TEST(BooksCheckTest, AddressNeededAbove250Gross) {
  Books books(firm());
  // 210.08 x 1.19 = 249.9952, which rounds to exactly 250.00 and is still allowed without address.
  // One cent more on the price gives 250.0071, rounded 250.01, and the address becomes mandatory.
  SalesDoc doc = invoiceOf({item("1", "210.08")});  // gross 250.00
  doc.buyerStreet = "";
  EXPECT_TRUE(books.check(doc).ok());
  doc.lines[0].price = "210.09"_d;  // 250.01
  EXPECT_EQ(books.check(doc).errors,
            std::vector<std::string>{"Anschrift des Empfängers fehlt (§ 14 Abs. 4 Nr. 1 UStG)"});
}

TEST(BooksCheckTest, ReverseChargeAndWarnings) {
  CompanySettings c = firm();
  c.bankAccounts.clear();
  c.phone = " ";
  Books books(c);
  // One document triggers several rules: reverse charge without a VAT ID of the buyer is an error,
  // while reverse charge beside a normally taxed line is a warning and does not block.
  SalesDoc doc = invoiceOf({item("1", "100", TaxKey::reverseCharge13b), item("1", "10")});
  DocCheck r = books.check(doc);
  EXPECT_EQ(r.errors, std::vector<std::string>{"USt-IdNr. des Empfängers fehlt (Pflicht bei "
                                               "Reverse Charge und innergemeinschaftlicher "
                                               "Lieferung)"});
  std::vector<std::string> warnings = {
      "Keine Bankverbindung hinterlegt",
      "Reverse Charge und normale Steuer in einem Beleg: bitte prüfen",
      "Keine Leitweg-ID / Käuferreferenz (für XRechnung an öffentliche Auftraggeber Pflicht)",
      "Bei § 13b sollte die USt-IdNr. des Leistungsempfängers angegeben sein (BR-AE-02)",
      "Zahlungsbedingungen oder Fälligkeitsdatum fehlen (BR-CO-25)",
      "Telefon oder E-Mail der eigenen Firma fehlt: die XRechnung ist ohne diese Angaben nicht "
      "gültig (Einstellungen > Firma)",
  };
  EXPECT_EQ(r.warnings, warnings);

  // The same company without bank account and phone: those warnings concern invoices and do not
  // appear for an offer.
  SalesDoc offer = invoiceOf({item("1", "1")}, DocType::offer);
  EXPECT_EQ(books.check(offer).warnings, std::vector<std::string>{"Keine Gültigkeit angegeben"});
}

// An e-invoice holds "not subject to VAT" alone (EN 16931 BR-O-11): every finalised invoice
// is one, so such a mix is refused there; a paper document such as an offer may hold it.
TEST(BooksCheckTest, NotTaxableBesideTaxedLinesIsRefusedForInvoices) {
  Books books(firm());
  const std::string mix =
      "Nicht steuerbare und steuerbare Positionen in einem Beleg: für die E-Rechnung bitte auf "
      "zwei Rechnungen aufteilen";
  for (DocType t :
       {DocType::invoice, DocType::partialInvoice, DocType::finalInvoice, DocType::creditNote}) {
    SalesDoc doc = invoiceOf({item("1", "100", TaxKey::notTaxable), item("1", "10")}, t);
    EXPECT_EQ(books.check(doc).errors, std::vector<std::string>{mix}) << label(t);
  }
  // An invoice issued before can still be cancelled.
  SalesDoc old = invoiceOf({item("1", "100", TaxKey::notTaxable), item("1", "10")});
  old.number = "RE-24-0001";
  old.finalizedAt = LocalDateTime(Date{2024, 1, 5});
  old.status = DocStatus::open;
  SalesDoc storno = books.cancel(old);
  EXPECT_EQ(storno.type, DocType::cancellation);
  EXPECT_EQ(old.status, DocStatus::cancelled);
  // Lines that are all outside VAT do not mix anything, so they pass.
  EXPECT_TRUE(books
                  .check(invoiceOf(
                      {item("1", "100", TaxKey::notTaxable), item("2", "10", TaxKey::notTaxable)}))
                  .ok());
  SalesDoc offer =
      invoiceOf({item("1", "100", TaxKey::notTaxable), item("1", "10")}, DocType::offer);
  EXPECT_TRUE(books.check(offer).ok());
  // A small business writes every line as exempt, so nothing is mixed.
  CompanySettings small = firm();
  small.smallBusiness = true;
  EXPECT_TRUE(
      Books(small).check(invoiceOf({item("1", "100", TaxKey::notTaxable), item("1", "10")})).ok());
}

TEST(BooksCheckTest, FinaliseNumbersAndFixes) {
  Books books(firm());
  SalesDoc inv = finalised(books, invoiceOf({item("1", "100")}));
  // With no counter stored, numbering begins at 1000, and the counter holds the next free number
  // rather than the last one used.
  EXPECT_EQ(inv.number, "RE-25-1000");
  EXPECT_EQ(books.company.nextNumbers.at("invoice"), 1001);
  EXPECT_EQ(inv.status, DocStatus::open);
  EXPECT_TRUE(inv.finalizedAt);
  // The draft had no due date; finalising sets one 14 days after the document date.
  EXPECT_EQ(inv.dueDate->date(), (Date{2025, 3, 19}));
  SalesDoc part = finalised(books, invoiceOf({item("1", "1")}, DocType::partialInvoice));
  // Partial invoices draw from the same counter as ordinary ones.
  EXPECT_EQ(part.number, "RE-25-1001");

  // Already final: nothing changes.
  SalesDoc again = inv;
  books.finalize(again);
  EXPECT_EQ(again, inv);

  // Format and counter can be changed at any time between two documents. NUMBER5 pads to five
  // digits, so 7 becomes 00007.
  books.company.numberFormats["invoice"] = "RE-%YYYY-%NUMBER5";
  books.company.nextNumbers["invoice"] = 7;
  EXPECT_EQ(finalised(books, invoiceOf({item("1", "1")})).number, "RE-2025-00007");

  SalesDoc credit = finalised(books, invoiceOf({item("1", "1")}, DocType::creditNote));
  // Nobody owes anything on a credit note, so it is settled at once and gets no due date. It also
  // counts in a series of its own, starting at 1000 again.
  EXPECT_EQ(credit.status, DocStatus::paid);
  EXPECT_FALSE(credit.dueDate);
  EXPECT_EQ(credit.number, "GU-25-1000");

  SalesDoc offer = invoiceOf({item("1", "1")}, DocType::offer);
  offer.date = LocalDateTime(Date{2025, 1, 31});
  books.finalize(offer);
  // 30 days are counted, not one calendar month: 31 January plus 30 is 2 March, as February 2025
  // has 28 days.
  EXPECT_EQ(offer.validUntil->date(), (Date{2025, 3, 2}));
  EXPECT_EQ(offer.number, "AN-25-1000");
}

TEST(BooksCheckTest, FinaliseRefusesWithAllErrorsAndChangesNothing) {
  Books books(firm());
  SalesDoc doc = invoiceOf({});
  doc.buyerName = "";
  SalesDoc before = doc;
  try {
    books.finalize(doc);
    // Reached only if finalize did not throw.
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Empfänger fehlt\nKeine Positionen");
  }
  // The document must be unchanged and no number used up, otherwise a refused attempt would leave
  // a gap in the series.
  EXPECT_EQ(doc, before);
  EXPECT_TRUE(books.company.nextNumbers.empty());
}

TEST(BooksCheckTest, SmallBusinessFinalisationStoresTheKey) {
  CompanySettings c = firm();
  c.smallBusiness = true;
  Books books(c);
  DocLine opt = item("1", "5");
  opt.optional = true;
  SalesDoc doc = finalised(books, invoiceOf({item("1", "5"), opt}));
  // Finalising writes the small-business key into the billed line itself. The optional line is not
  // billed and keeps its key.
  EXPECT_EQ(doc.lines[0].taxKey, TaxKey::smallBusiness19);
  EXPECT_EQ(doc.lines[1].taxKey, TaxKey::standard19);
}

TEST(BooksCheckTest, CancelReversesOnlyInvoices) {
  Books books(firm());
  SalesDoc draft = invoiceOf({item("1", "100")});
  // Checks the wording of the refusal and also that the document is left exactly as it was before
  // the attempt.
  auto refuses = [&](SalesDoc& d, const char* message) {
    SalesDoc before = d;
    try {
      books.cancel(d);
      ADD_FAILURE() << "no refusal: " << message;
    } catch (const StateError& e) {
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(d, before);
  };
  refuses(draft, "Nur abgeschlossene Belege können storniert werden. Entwürfe einfach löschen.");

  SalesDoc inv = finalised(books, invoiceOf({item("1", "100")}));
  // cancel returns the new cancellation and also changes the invoice passed in: the two refer to
  // each other through their ids.
  SalesDoc storno = books.cancel(inv);
  EXPECT_EQ(inv.status, DocStatus::cancelled);
  EXPECT_EQ(inv.cancelledById, storno.id);
  EXPECT_EQ(storno.type, DocType::cancellation);
  EXPECT_EQ(storno.status, DocStatus::paid);
  EXPECT_TRUE(storno.number->starts_with("ST-"));  // dated today
  EXPECT_EQ(storno.cancelsId, inv.id);
  EXPECT_EQ(storno.sourceDocId, inv.id);
  EXPECT_EQ(storno.subject, "Stornorechnung zu RE-25-1000");
  EXPECT_EQ(storno.precedingNumbers, std::vector<std::string>{"RE-25-1000"});
  Invoice si = checkedInvoice(books, storno);
  EXPECT_EQ(si.type, InvoiceType::creditNote);
  EXPECT_EQ(si.notes.back(), "Storno der Rechnung RE-25-1000");
  // The amounts keep their sign; that this is a reversal is expressed by the invoice type alone.
  EXPECT_EQ(si.grandTotal(), "119"_d);
  refuses(inv, "Beleg ist bereits storniert.");

  // Mended: a cancellation, a credit note or an offer cannot be cancelled.
  refuses(storno, "Ein Storno kann nicht storniert werden.");
  SalesDoc credit = finalised(books, invoiceOf({item("1", "1")}, DocType::creditNote));
  refuses(credit, "Eine Gutschrift kann nicht storniert werden.");
  SalesDoc offer = invoiceOf({item("1", "1")}, DocType::offer);
  offer.validUntil = offer.date;
  books.finalize(offer);
  refuses(offer, "Nur Rechnungen können storniert werden.");
}

TEST(BooksCheckTest, FailedCancellationLeavesTheInvoiceAlone) {
  Books books(firm());
  SalesDoc inv = finalised(books, invoiceOf({item("1", "100")}));
  books.company.name = "";  // the cancellation's check now fails
  // The invoice may be marked as cancelled only after the cancellation has been finalised. In the
  // other order a failure would leave a cancelled invoice without its counterpart.
  SalesDoc before = inv;
  EXPECT_THROW(books.cancel(inv), StateError);
  EXPECT_EQ(inv, before);
}

// ---- Payments and open items ----

Payment pay(const char* amount, const char* method = "Überweisung") {
  Payment p;
  p.date = LocalDateTime(Date{2025, 3, 20});
  p.amount = Decimal::parse(amount);
  p.method = method;
  return p;
}

TEST(BooksOpenItemsTest, PaymentsOfAnyMethodCloseTheInvoice) {
  Books books(firm());
  SalesDoc inv = finalised(books, invoiceOf({item("1", "100")}));
  EXPECT_EQ(books.openOf(inv), "119"_d);
  // 100 of 119 leaves 19 open, so the invoice is partially paid. The next payment closes it, and
  // its method "Skonto" counts like a transfer.
  books.addPayment(inv, pay("100"));
  EXPECT_EQ(inv.status, DocStatus::partiallyPaid);
  books.addPayment(inv, pay("19", "Skonto"));
  EXPECT_EQ(books.openOf(inv), "0"_d);
  EXPECT_EQ(inv.status, DocStatus::paid);
  books.addPayment(inv, pay("5"));
  EXPECT_EQ(books.openOf(inv), "-5"_d);  // not clamped
  EXPECT_EQ(inv.status, DocStatus::paid);

  SalesDoc zero = finalised(books, invoiceOf({item("1", "100")}));
  // A payment entry alone does not make an invoice partially paid; the amount has to be more than
  // zero.
  books.addPayment(zero, pay("0"));
  EXPECT_EQ(zero.status, DocStatus::open);
}

TEST(BooksOpenItemsTest, CreditNotesReduceTheOpenAmount) {
  Books books(firm());
  SalesDoc inv = finalised(books, invoiceOf({item("1", "100")}));  // RE-25-1000, 119.00
  SalesDoc byNumber = finalised(books, invoiceOf({item("1", "42.02")}, DocType::creditNote));
  // The link runs over the invoice's number here and over its id in the next note; both ways have
  // to be found.
  byNumber.precedingNumbers = {"RE-25-1000"};  // gross 50.00
  SalesDoc bySource = invoiceOf({item("1", "10")}, DocType::creditNote);
  bySource.sourceDocId = inv.id;
  bySource = finalised(books, bySource);  // 11.90
  // This draft, the cancelled note and the cancellation below all point to the invoice but must
  // not reduce it.
  SalesDoc draftNote = invoiceOf({item("1", "10")}, DocType::creditNote);
  draftNote.sourceDocId = inv.id;
  SalesDoc cancelledNote = bySource;
  cancelledNote.id = newId();
  cancelledNote.status = DocStatus::cancelled;
  SalesDoc storno = invoiceOf({item("1", "10")}, DocType::cancellation);
  storno.sourceDocId = inv.id;
  storno = finalised(books, storno);
  // Until this call the list is empty and none of the notes count. finalize gives a document its
  // number but does not add it to the list.
  books.setDocuments({inv, byNumber, bySource, draftNote, cancelledNote, storno});

  auto notes = books.creditNotesFor(inv);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0]->id, byNumber.id);
  EXPECT_EQ(notes[1]->id, bySource.id);
  // 42.02 x 1.19 gives 50.00, and 10 x 1.19 gives 11.90, together 61.90. Of 119.00 that leaves
  // 57.10 open.
  EXPECT_EQ(books.creditedOf(inv), "61.90"_d);
  EXPECT_EQ(books.openOf(inv), "57.10"_d);
  books.updatePaymentStatus(inv);
  EXPECT_EQ(inv.status, DocStatus::open);  // half covered, no payments

  // Fully covered: paid. The list changes only through editDocuments.
  books.editDocuments([](std::vector<SalesDoc>& docs) { docs[1].lines[0].price = "89.92"_d; });
  EXPECT_EQ(books.creditedOf(inv), "118.90"_d);  // 107.00 + 11.90
  books.editDocuments([&](std::vector<SalesDoc>& docs) {
    docs[1].lines[0].price = "90"_d;  // 107.10 + 11.90 = 119.00
    // The copy has the same amount but names another invoice; if it were counted, the open amount
    // would fall below zero.
    docs.push_back(docs[1]);
    docs.back().id = newId();
    docs.back().precedingNumbers = {"RE-25-9999"};
  });
  EXPECT_EQ(books.openOf(inv), "0"_d);
  // The status does not follow the credit notes by itself; it changes when this is called. Full
  // cover by credit notes is enough, without any payment.
  books.updatePaymentStatus(inv);
  EXPECT_EQ(inv.status, DocStatus::paid);
}

TEST(BooksOpenItemsTest, SingleDocumentChangesKeepEverythingRight) {
  Books books(firm());
  SalesDoc inv = finalised(books, invoiceOf({item("1", "100")}));  // RE-25-1000
  SalesDoc other = finalised(books, invoiceOf({item("1", "200")}));
  books.setDocuments({inv, other});
  // Used only until the first change to the list. Further down the documents are fetched again by
  // index, because a change can put a new object in the place.
  const SalesDoc* listed = &books.documents()[0];
  EXPECT_EQ(books.openOf(*listed), "119"_d);
  EXPECT_EQ(books.openOf(books.documents()[1]), "238"_d);

  SalesDoc note = invoiceOf({item("1", "10")}, DocType::creditNote);
  note.precedingNumbers = {"RE-25-1000"};
  note = finalised(books, note);
  books.upsertDocument(note);  // a new credit note links to the invoice
  EXPECT_EQ(books.openOf(books.documents()[0]), "107.10"_d);
  note.lines[0].price = "20"_d;
  books.upsertDocument(note);  // its amount changes
  EXPECT_EQ(books.openOf(books.documents()[0]), "95.20"_d);
  // Moving the note affects two invoices: the first returns to its full 119, the second drops from
  // 238 to 214.20. A link kept for the old number would show in the first figure.
  note.precedingNumbers = {"RE-25-1001"};
  books.upsertDocument(note);  // it now credits the other invoice
  EXPECT_EQ(books.openOf(books.documents()[0]), "119"_d);
  EXPECT_EQ(books.openOf(books.documents()[1]), "214.20"_d);

  // Listed documents cannot be altered in place, so a copy is changed and handed back; its id
  // leads it to the same place in the list.
  SalesDoc changed = books.documents()[1];
  changed.payments.push_back(pay("14.20"));
  books.upsertDocument(changed);
  EXPECT_EQ(books.openOf(books.documents()[1]), "200"_d);
  SalesDoc draft = invoiceOf({item("1", "5")});
  books.upsertDocument(draft);  // a document that credits nothing
  EXPECT_EQ(books.grossOf(books.documents()[3]), "5.95"_d);
  books.removeDocument(note.id);
  // The payment of 14.20 stays while the credit goes: 238 - 14.20 = 223.80.
  EXPECT_EQ(books.openOf(books.documents()[1]), "223.80"_d);
  EXPECT_EQ(books.documents().size(), 3u);
}

TEST(BooksOpenItemsTest, OnlyOpenItemDocumentsHaveAnOpenAmount) {
  Books books(firm());
  SalesDoc draft = invoiceOf({item("1", "100")});
  SalesDoc cancelled = finalised(books, invoiceOf({item("1", "100")}));
  cancelled.status = DocStatus::cancelled;
  SalesDoc credit = finalised(books, invoiceOf({item("1", "100")}, DocType::creditNote));
  SalesDoc offer = invoiceOf({item("1", "100")}, DocType::offer);
  offer.validUntil = offer.date;
  books.finalize(offer);
  // Each of them has a gross of 119, so a zero here comes from the status or the type and not from
  // the amount.
  for (const SalesDoc* d : {&draft, &cancelled, &credit, &offer})
    EXPECT_EQ(books.openOf(*d), "0"_d) << name(d->type);
}

TEST(BooksOpenItemsTest, ReversalsKeepTheirStatus) {
  // Mended: a credit note or cancellation without payments stays as
  // finalising left it instead of turning open.
  Books books(firm());
  SalesDoc credit = finalised(books, invoiceOf({item("1", "100")}, DocType::creditNote));
  SalesDoc inv = finalised(books, invoiceOf({item("1", "100")}));
  SalesDoc storno = books.cancel(inv);
  for (SalesDoc* d : {&credit, &storno}) {
    SCOPED_TRACE(name(d->type));
    ASSERT_EQ(d->status, DocStatus::paid);
    books.updatePaymentStatus(*d);
    EXPECT_EQ(d->status, DocStatus::paid);
    // A payment of zero recomputes the status, which must not turn a settled reversal into an open
    // one.
    books.addPayment(*d, pay("0"));
    EXPECT_EQ(d->status, DocStatus::paid);
  }
  EXPECT_EQ(inv.status, DocStatus::cancelled);
}

TEST(BooksOpenItemsTest, OverdueFromTheDayAfterTheDueDate) {
  Books books(firm());
  SalesDoc inv = finalised(books, invoiceOf({item("1", "100")}));
  // The time of day is there to be ignored: at 23:59 on the due day the 18:00 has long passed, yet
  // the invoice is not overdue until the date changes.
  inv.dueDate = LocalDateTime(Date{2025, 3, 10}, 18);
  EXPECT_FALSE(books.isOverdue(inv, LocalDateTime(Date{2025, 3, 10}, 23, 59)));
  EXPECT_TRUE(books.isOverdue(inv, LocalDateTime(Date{2025, 3, 11}, 0, 1)));
  books.addPayment(inv, pay("119"));
  EXPECT_FALSE(books.isOverdue(inv, LocalDateTime(Date{2025, 3, 11})));
  inv.dueDate.reset();
  inv.payments.clear();
  EXPECT_FALSE(books.isOverdue(inv, LocalDateTime(Date{2026, 1, 1})));
}

TEST(BooksOpenItemsTest, TotalsCacheNeverServesStaleFigures) {
  Books books(firm());
  SalesDoc doc = invoiceOf({item("1", "100")});
  EXPECT_EQ(books.grossOf(doc), "119"_d);
  // The changes add up on one document, so their order must stay. After the document percentage
  // the total is (90 - 9) x 1.07 = 86.67. The scoped discount has no effect while the line lacks a
  // position number; once it matches, (90 - 10 - 9) x 1.07 = 75.97.
  struct Change {
    const char* what;
    void (*apply)(SalesDoc&);
    Decimal gross;
  } changes[] = {
      {"quantity", [](SalesDoc& d) { d.lines[0].quantity = 2; }, "238"_d},
      {"price", [](SalesDoc& d) { d.lines[0].price = "50"_d; }, "119"_d},
      {"line discount", [](SalesDoc& d) { d.lines[0].discountPercent = 10; }, "107.10"_d},
      {"tax key", [](SalesDoc& d) { d.lines[0].taxKey = TaxKey::reduced7; }, "96.30"_d},
      {"optional", [](SalesDoc& d) { d.lines[0].optional = true; }, "0"_d},
      {"kind", [](SalesDoc& d) { d.lines[0].optional = false, d.lines[0].kind = LineKind::text; },
       "0"_d},
      {"back to item", [](SalesDoc& d) { d.lines[0].kind = LineKind::item; }, "96.30"_d},
      {"document percent", [](SalesDoc& d) { d.discountPercent = 10; }, "86.67"_d},
      {"scoped discount",
       [](SalesDoc& d) { d.discounts.push_back({.scopeOz = "1", .amount = "10"_d}); }, "86.67"_d},
      {"scope matches", [](SalesDoc& d) { d.lines[0].oz = "1.1"; }, "75.97"_d},
      {"scale only", [](SalesDoc& d) { d.discountPercent = "10.0"_d; }, "75.97"_d},
  };
  for (const Change& c : changes) {
    c.apply(doc);
    // Asked after each single change, so a figure kept from the step before would be noticed at
    // once. The second comparison uses a newly built invoice.
    EXPECT_EQ(books.grossOf(doc), c.gross) << c.what;
    EXPECT_EQ(books.grossOf(doc), checkedInvoice(books, doc).grandTotal()) << c.what;
  }
  doc.prepaidGross = "10"_d;
  EXPECT_EQ(books.payableOf(doc), "65.97"_d);
  // The total also depends on this company setting, although the document itself stays the same.
  books.company.smallBusiness = true;
  EXPECT_EQ(books.grossOf(doc), checkedInvoice(books, doc).grandTotal());
  EXPECT_EQ(books.netOf(doc), checkedInvoice(books, doc).taxBasisTotal());
}

// ---- Positions of the listed documents ----

// Every listed document at its place and nothing else: checked in full
// after each kind of change, over documents in one array and single ones.
void expectPositions(const Books& books) {
  const SalesDocs docs = books.documents();
  for (std::size_t i = 0; i < docs.size(); ++i)
    ASSERT_EQ(books.documentPosition(docs[i]), i) << docs[i].id;
}

TEST(BooksPositionTest, FollowTheListThroughEveryChange) {
  std::vector<SalesDoc> docs;
  for (int i = 0; i < 300; ++i) {
    docs.push_back(invoiceOf({item("1", std::to_string(10 + i))}));
    docs.back().id = "doc-" + std::to_string(i);
  }
  // A long array, then single documents, then a short array.
  SalesDocs::Shared shared = SalesDocs::together(docs);
  for (int i = 300; i < 310; ++i) {
    SalesDoc d = invoiceOf({item("2", "5")});
    d.id = "doc-" + std::to_string(i);
    shared.push_back(std::make_shared<const SalesDoc>(std::move(d)));
  }
  std::vector<SalesDoc> few(3, invoiceOf({item("1", "1")}));
  for (std::size_t i = 0; i < few.size(); ++i) few[i].id = "few-" + std::to_string(i);
  for (const auto& d : SalesDocs::together(few)) shared.push_back(d);
  std::unique_ptr<Books> books = Books::sharing(firm(), shared);
  expectPositions(*books);
  // Positions belong to the listed object, not to its content: an equal copy has none, and neither
  // does the document the array was made from.
  const SalesDoc copy = books->documents()[7];
  EXPECT_EQ(books->documentPosition(copy), std::nullopt);
  EXPECT_EQ(books->documentPosition(docs[7]), std::nullopt);
  // Unshared and given back, as the repository does around a write in
  // place: first while no other place of the array is taken, later while one is.
  auto unshareAndGiveBack = [&](std::size_t at) {
    // This pointer keeps the document alive after unshare has taken it out of the list. The list
    // then holds another object in the same place, so every position still resolves.
    const std::shared_ptr<const SalesDoc> own = books->sharedDocument(at);
    books->unshare(*own);
    EXPECT_EQ(books->documentPosition(*own), std::nullopt);
    expectPositions(*books);
    books->upsertDocument(own);
    EXPECT_EQ(books->documentPosition(*own), at);
    expectPositions(*books);
  };
  unshareAndGiveBack(20);

  // A new version in the array's place; whoever kept the old one keeps it, unlisted.
  const std::shared_ptr<const SalesDoc> old = books->sharedDocument(12);
  SalesDoc changed = *old;
  changed.lines.push_back(item("1", "1"));
  books->upsertDocument(changed);
  expectPositions(*books);
  EXPECT_EQ(books->documentPosition(*old), std::nullopt);
  // Document 12 had a price of 22; with the added line it is 23 x 1.19 = 27.37.
  EXPECT_EQ(books->grossOf(books->documents()[12]), Decimal::parse("27.37"));

  unshareAndGiveBack(40);

  SalesDoc added = invoiceOf({item("3", "3")});
  added.id = "doc-new";
  books->upsertDocument(added);
  expectPositions(*books);
  EXPECT_EQ(books->documents().back().id, "doc-new");

  // Every later position moves.
  books->removeDocument("doc-5");
  expectPositions(*books);
  // With doc-5 gone its successor moves into place 5, and the lookup has to follow for all
  // documents behind it.
  EXPECT_EQ(books->documents()[5].id, "doc-6");
  EXPECT_EQ(books->documentPosition(*old), std::nullopt);

  Books copied(*books);
  expectPositions(copied);
  EXPECT_EQ(copied.documentPosition(books->documents()[0]), 0u);  // the same shared documents
}

}  // namespace
}  // namespace korvane
