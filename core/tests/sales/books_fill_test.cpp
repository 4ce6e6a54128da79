/*
 * Applies customer records, construction projects and GAEB bills of quantities to Books and checks
 * the sales documents and projects that come out. The builders for a customer, a draft invoice and
 * a project supply shared input, which single tests then vary. Data runs in one direction: a GAEB
 * bill becomes a Project, a Project becomes an offer, and a ContactRecord fills the buyer,
 * delivery, payment and tax fields of a document. Several results then go through checkedInvoice,
 * so the filled document is also turned into an Invoice.
 */
#include <gtest/gtest.h>

#include "core/src/boq/gaeb.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/project.h"
#include "core/src/sales/books.h"
#include "core/src/sales/books_internal.h"
#include "core/tests/support/checked_invoice.h"

namespace korvane {
namespace {

using testing::checkedInvoice;

// Holds competing values on purpose: a general, an invoice and a personal e-mail address, and both
// an address extra and a primary person. Payment days, discount and tax key are not set here, so a
// test can either set them or watch the fallback.
ContactRecord company() {
  ContactRecord c;
  c.name = "Kunde AG";
  c.isCompany = true;
  c.street = "Weg 2";
  c.addressExtra = "Haus B";
  c.postcode = "10115";
  c.city = "Berlin";
  c.email = "info@kunde.de";
  c.invoiceEmail = "rechnung@kunde.de";
  c.vatId = "DE999";
  c.leitwegId = "04011000-1";
  c.persons = {ContactPerson{.salutation = "Frau",
                             .lastName = "Berg",
                             .email = "berg@kunde.de",
                             .mobile = "0170 1",
                             .isPrimary = true}};
  return c;
}

// The tests rely on the order of these lines: index 0 is a normal item, 1 a text line, 2 an
// optional item. The due dates expected below count from 5 March 2025.
SalesDoc draftInvoice() {
  SalesDoc d;
  d.type = DocType::invoice;
  d.date = LocalDateTime(Date{2025, 3, 5}, 9);
  DocLine item;
  item.name = "Leistung";
  DocLine text;
  text.kind = LineKind::text;
  DocLine optional;
  optional.optional = true;
  d.lines = {item, text, optional};
  return d;
}

TEST(BooksFillTest, ContactIntoInvoice) {
  Books books;
  // The contact brings its own payment days but no cash discount, so the two sources mix: days
  // come from the contact, the 2 % within 10 days from this default term.
  books.company.paymentTerms = {
      PaymentTerm{.days = 14, .skontoPercent = "2"_d, .skontoDays = 10, .isDefault = true}};
  ContactRecord c = company();
  c.paymentDays = 30;
  c.discountPercent = "3"_d;
  c.defaultTaxKey = TaxKey::reverseCharge13b;
  SalesDoc doc = draftInvoice();
  // A reference that is already in the document gives way to the contact's Leitweg-ID.
  doc.buyerReference = "alt";
  books.applyContact(doc, c);
  EXPECT_EQ(doc.contactId, c.id);
  EXPECT_EQ(doc.language, "de");
  EXPECT_EQ(doc.buyerName, "Kunde AG");
  // Two sources share this one field: the primary person, written as an attention line, comes
  // first, then the address extra, joined by a comma.
  EXPECT_EQ(doc.buyerExtra, "z. Hd. Frau Berg, Haus B");
  EXPECT_EQ(doc.buyerContactName, "Frau Berg");
  EXPECT_EQ(doc.buyerContactPhone, "0170 1");
  // The record offers three addresses; the one meant for invoices wins over the general one and
  // the contact person's.
  EXPECT_EQ(doc.buyerEmail, "rechnung@kunde.de");
  EXPECT_EQ(doc.buyerVatId, "DE999");
  EXPECT_EQ(doc.buyerReference, "04011000-1");
  // 5 March plus the contact's 30 days is 4 April; the company term of 14 days would have given 19
  // March.
  EXPECT_EQ(doc.dueDate->date(), (Date{2025, 4, 4}));
  EXPECT_EQ(doc.skontoPercent, "2"_d);
  EXPECT_EQ(doc.skontoDays, 10);
  EXPECT_EQ(doc.discountPercent, "3"_d);
  EXPECT_EQ(doc.lines[0].taxKey, TaxKey::reverseCharge13b);
  EXPECT_EQ(doc.lines[2].taxKey, TaxKey::reverseCharge13b);  // optional items too
  // A text line carries no amount and keeps the key it had.
  EXPECT_EQ(doc.lines[1].taxKey, TaxKey::standard19);
  checkedInvoice(books, doc);

  // A document with a cash discount of its own keeps it; days fall back to the term's.
  SalesDoc own = draftInvoice();
  own.skontoPercent = "5"_d;
  own.skontoDays = 3;
  own.discountPercent = "1"_d;
  books.applyContact(own, company());
  EXPECT_EQ(own.skontoPercent, "5"_d);
  // This contact names no payment days, so the company's 14 days apply: 5 March plus 14 is 19
  // March. The cash discount period of 3 days has no influence on the due date.
  EXPECT_EQ(own.dueDate->date(), (Date{2025, 3, 19}));
  EXPECT_EQ(own.discountPercent, "1"_d);
  checkedInvoice(books, own);
}

TEST(BooksFillTest, PrivatePersonAndChosenAddresses) {
  Books books;
  ContactRecord c = company();
  c.isCompany = false;
  c.persons.clear();
  c.contactPerson = "Herr Stein";
  // The second delivery address repeats the record's own street, postcode and city, and the
  // billing address has a name of its own. The calls below choose among them by id.
  c.addresses = {
      ContactAddress{.id = "lief",
                     .kind = AddressKind::delivery,
                     .street = "Baustelle 9",
                     .postcode = "10117",
                     .city = "Berlin"},
      ContactAddress{.id = "gleich",
                     .kind = AddressKind::delivery,
                     .street = "Weg 2",
                     .postcode = "10115",
                     .city = "Berlin"},
      ContactAddress{.id = "re",
                     .kind = AddressKind::billing,
                     .name = "Kunde Buchhaltung",
                     .street = "Postfach 1",
                     .postcode = "10001",
                     .city = "Berlin"},
  };
  SalesDoc offer = draftInvoice();
  offer.type = DocType::offer;
  // No entry in the address list has the id "main": it selects the address on the record itself
  // and so bypasses the billing entry.
  books.applyContact(offer, c, {.addressId = "main"});
  EXPECT_EQ(offer.buyerExtra, "Haus B");  // no "z. Hd." for a private person
  EXPECT_EQ(offer.buyerContactName, "");
  EXPECT_FALSE(offer.dueDate);  // only invoice-like documents get a due date
  // No delivery address was asked for, so the first one of that kind is taken. It has no name, and
  // the customer's name fills in.
  EXPECT_EQ(offer.deliveryStreet, "Baustelle 9");
  EXPECT_EQ(offer.deliveryName, "Kunde AG");

  books.applyContact(offer, c, {.deliveryAddressId = "gleich"});
  EXPECT_EQ(offer.buyerName, "Kunde Buchhaltung");  // the default billing address
  // The same delivery id as in the call before, but now the buyer address is the record's own, Weg
  // 2 in 10115 Berlin. Both are equal, so the delivery fields left by earlier calls have to be
  // cleared, not just skipped.
  books.applyContact(offer, c, {.addressId = "main", .deliveryAddressId = "gleich"});
  EXPECT_EQ(offer.deliveryStreet, "");  // same as the billing address
  EXPECT_EQ(offer.deliveryCountry, "DE");
  books.applyContact(offer, c, {.deliveryAddressId = ""});
  EXPECT_FALSE(offer.hasDeliveryAddress());
}

// Carries discounts on two levels, for the whole project and for category 01, each as a percentage
// and as an amount, so that the offer has to keep four reductions apart.
Project project() {
  Project p;
  p.name = "Schule";
  p.buyerReference = "991-1";
  p.taxKey = TaxKey::reduced7;
  p.lvDiscountPercent = "2"_d;
  p.lvDiscountAmount = "100"_d;
  p.categories = {ProjectCategory{
      .oz = "01", .label = "Rohbau", .discountPercent = "3"_d, .discountAmount = "50"_d}};
  auto pos = [](const char* oz, std::vector<std::string> path, bool provisional = false) {
    return ProjectPosition{.oz = oz,
                           .shortText = "Mauerwerk",
                           .longText = "Mauerwerk",
                           .unitCode = "MTK",
                           .quantity = 10,
                           .unitPrice = "12.5"_d,
                           .isProvisional = provisional,
                           .categoryPath = std::move(path)};
  };
  // The paths decide the headings: the first two positions share one, the third changes it, and
  // the last has none.
  p.positions = {pos("01.01", {"A", "B"}), pos("01.02", {"A", "B"}), pos("01.03", {"A", "C"}, true),
                 pos("02.01", {})};
  // The other positions repeat the short text as long text; this one differs and therefore has
  // something to put in the description.
  p.positions[1].longText = "Kalksandstein";
  return p;
}

TEST(BooksFillTest, OfferFromProject) {
  Books books;
  SalesDoc offer = books.offerFromProject(project(), nullptr);
  EXPECT_EQ(offer.type, DocType::offer);
  EXPECT_EQ(offer.subject, "Angebot Schule");
  EXPECT_EQ(offer.buyerReference, "991-1");
  // Four positions and two headings: "A / B" before the first two positions, "A / C" before the
  // provisional one. The position with an empty path gets no heading.
  ASSERT_EQ(offer.lines.size(), 6u);
  EXPECT_EQ(offer.lines[0].kind, LineKind::text);
  EXPECT_EQ(offer.lines[0].name, "A / B");
  EXPECT_EQ(offer.lines[1].description, "");
  EXPECT_EQ(offer.lines[2].description, "Kalksandstein");
  EXPECT_EQ(offer.lines[3].name, "A / C");
  EXPECT_TRUE(offer.lines[4].optional);
  EXPECT_EQ(offer.lines[4].taxKey, TaxKey::reduced7);
  EXPECT_EQ(offer.lines[5].oz, "02.01");
  // The project's percentage becomes the document percentage, while the other three reductions
  // become entries in the discount list: first the category's percentage, then its amount, then
  // the project's amount.
  EXPECT_EQ(offer.discountPercent, "2"_d);
  ASSERT_EQ(offer.discounts.size(), 3u);
  EXPECT_EQ(offer.discounts[0].label(), "Nachlass 3 % auf Titel 01 Rohbau");
  EXPECT_EQ(offer.discounts[1].label(), "Nachlass 50,00 € auf Titel 01 Rohbau");
  EXPECT_EQ(offer.discounts[2].label(), "Nachlass 100,00 €");
  EXPECT_TRUE(offer.validUntil);
  // The provisional position is neither billed nor totalled.
  EXPECT_EQ(checkedInvoice(books, offer).lines.size(), 3u);

  ContactRecord customer = company();
  // The null pointer above gave an offer without buyer data; with a customer the same project is
  // also run through the contact rules.
  SalesDoc withContact = books.offerFromProject(project(), &customer);
  EXPECT_EQ(withContact.buyerName, "Kunde AG");
  checkedInvoice(books, withContact);
}

TEST(BooksFillTest, ProjectFromGaeb) {
  GaebBoq boq;
  boq.projectName = "LV-17";
  boq.projectLabel = "";
  boq.phase = 83;
  boq.discountPercent = "1.5"_d;
  boq.categories = {GaebCategory{.oz = "01", .title = "Rohbau", .discountAmount = "10"_d}};
  // Each item covers one rule: a plain quantity, a lump sum without quantity that is also a change
  // order, a provisional item, an item that does not apply, and a unit in capitals with an umlaut.
  boq.items = {
      GaebItem{.oz = "01.0010", .shortText = "Mauern", .unit = "Stk.", .quantity = "3"_d},
      GaebItem{.oz = "01.0020", .unit = " m ² ", .lumpSum = true, .changeOrderNo = "N1"},
      GaebItem{.oz = "01.0030", .unit = "Psch", .kind = GaebItemKind::provisionalWithoutTotal},
      GaebItem{.oz = "01.0040", .unit = "lfdm", .kind = GaebItemKind::notApplicable},
      GaebItem{.oz = "01.0050", .unit = "STÜCK", .unitPrice = "9.99"_d, .categoryPath = {"Rohbau"}},
  };
  Project p = Books::projectFromGaeb(boq, "lv.x83");
  EXPECT_EQ(p.name, "LV-17");
  EXPECT_EQ(p.number, "LV-17");
  EXPECT_EQ(p.sourceFile, "lv.x83");
  EXPECT_EQ(p.gaebPhase, 83);
  EXPECT_EQ(p.lvDiscountPercent, "1.5"_d);
  EXPECT_FALSE(p.lvDiscountAmount);
  ASSERT_EQ(p.categories.size(), 1u);
  EXPECT_EQ(p.categories[0].label, "Rohbau");
  // The item marked as not applicable is dropped, so 01.0050 moves up to index 3.
  ASSERT_EQ(p.positions.size(), 4u);
  EXPECT_EQ(p.positions[0].unitCode, "H87");
  EXPECT_EQ(p.positions[0].quantity, "3"_d);
  // Spaces around and inside " m ² " do not prevent the match with square metres.
  EXPECT_EQ(p.positions[1].unitCode, "MTK");
  EXPECT_EQ(p.positions[1].quantity, "1"_d);  // lump sum without quantity
  EXPECT_TRUE(p.positions[1].isAddendum);
  EXPECT_EQ(p.positions[2].unitCode, "LS");
  // Unlike the lump sum before it, this item has no lump-sum flag, so its missing quantity stays
  // zero even though its unit is "Psch".
  EXPECT_EQ(p.positions[2].quantity, "0"_d);
  EXPECT_TRUE(p.positions[2].isProvisional);
  EXPECT_EQ(p.positions[3].unitCode, "H87");
  EXPECT_EQ(p.positions[3].unitPrice, "9.99"_d);
  EXPECT_EQ(p.positions[3].categoryPath, std::vector<std::string>{"Rohbau"});
  // Where the bill has a project label, it takes precedence over the project name used above.
  boq.projectLabel = "Neubau Schule";
  EXPECT_EQ(Books::projectFromGaeb(boq, "").name, "Neubau Schule");
  // An unrecognised unit does not fail: it becomes C62, the UN/ECE code for "one".
  EXPECT_EQ(unitToUnece("lfdm"), "C62");
  EXPECT_EQ(unitToUnece(""), "C62");
  EXPECT_EQ(unitToUnece("Std."), "HUR");
}

}  // namespace
}  // namespace korvane
