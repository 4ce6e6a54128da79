#include "core/src/model/contact_record.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

ContactAddress address(std::string id, AddressKind kind, bool isDefault = false) {
  return {.id = std::move(id), .kind = kind, .city = "Köln", .isDefault = isDefault};
}

ContactPerson person(std::string id, bool primary) {
  return {.id = std::move(id), .lastName = "Meier", .isPrimary = primary};
}

TEST(ContactRecord, FullRecordRoundTripsInKeyOrder) {
  InspectionItem item;
  item.id = "i1";
  item.name = "Verteilung";
  ContactRecord c{.id = "c1",
                  .number = "10001",
                  .role = ContactRole::both,
                  .isCompany = false,
                  .name = "Meier",
                  .contactPerson = "Frau Meier",
                  .street = "Hauptstr. 1",
                  .addressExtra = "Hinterhaus",
                  .postcode = "50667",
                  .city = "Köln",
                  .countryCode = "AT",
                  .email = "m@x.de",
                  .invoiceEmail = "r@x.de",
                  .phone = "0221",
                  .vatId = "DE123",
                  .leitwegId = "991-1-2",
                  .xrechnungSyntax = "ubl",
                  .language = "en",
                  .paymentDays = 30,
                  .defaultTaxKey = TaxKey::reverseCharge13b,
                  .discountPercent = "2.5"_d,
                  .website = "x.de",
                  .exemptionCertificateUntil = LocalDateTime::parse("2026-12-31"),
                  .notes = "Notiz",
                  .debtorAccount = "10001",
                  .creditorAccount = "70001",
                  .addresses = {address("a1", AddressKind::delivery)},
                  .persons = {person("p1", true)},
                  .tags = {"A", "B"},
                  .inspections = {item},
                  .iban = "DE02120300000000202051",
                  .bic = "BYLADEM1001"};
  Json j = c.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                            "number",
                                            "role",
                                            "isCompany",
                                            "name",
                                            "contactPerson",
                                            "street",
                                            "addressExtra",
                                            "postcode",
                                            "city",
                                            "countryCode",
                                            "email",
                                            "invoiceEmail",
                                            "phone",
                                            "vatId",
                                            "leitwegId",
                                            "xrechnungSyntax",
                                            "language",
                                            "paymentDays",
                                            "defaultTaxKey",
                                            "discountPercent",
                                            "website",
                                            "exemptionCertificateUntil",
                                            "notes",
                                            "debtorAccount",
                                            "creditorAccount",
                                            "addresses",
                                            "persons",
                                            "tags",
                                            "inspections",
                                            "iban",
                                            "bic"}));
  EXPECT_EQ(j["defaultTaxKey"], "reverseCharge13b");
  EXPECT_EQ(j["discountPercent"], "2.5");
  EXPECT_EQ(j["addresses"][0].dump(),
            R"({"id":"a1","kind":"delivery","name":"","street":"","extra":"","postcode":"",)"
            R"("city":"Köln","countryCode":"DE","isDefault":false})");
  EXPECT_EQ(j["persons"][0].dump(),
            R"({"id":"p1","salutation":"","firstName":"","lastName":"Meier","position":"",)"
            R"("email":"","phone":"","mobile":"","isPrimary":true})");
  EXPECT_EQ(ContactRecord::fromJson(j), c);
}

TEST(ContactRecord, RecordOfOnlyAnIdIsADefaultCustomer) {
  ContactRecord c = ContactRecord::fromJson(Json{{"id", "c"}});
  EXPECT_EQ(c.role, ContactRole::customer);
  EXPECT_TRUE(c.isCompany);
  EXPECT_EQ(c.countryCode, "DE");
  EXPECT_FALSE(c.paymentDays);
  EXPECT_TRUE(c.addresses.empty());
  Json j = c.toJson();
  for (const char* absent :
       {"xrechnungSyntax", "language", "discountPercent", "website", "debtorAccount",
        "creditorAccount", "tags", "inspections", "iban", "bic"})
    EXPECT_FALSE(j.contains(absent)) << absent;
  for (const char* null : {"paymentDays", "defaultTaxKey", "exemptionCertificateUntil"})
    EXPECT_TRUE(j[null].is_null()) << null;
  EXPECT_EQ(ContactRecord::fromJson(j), c);
  ContactRecord fresh;
  fresh.id = "c";
  EXPECT_EQ(c, fresh);
}

TEST(ContactRecord, ReadingDefaultsAndErrors) {
  for (const ContactPerson& p : {ContactPerson(), person("p", true)})
    EXPECT_EQ(ContactPerson::fromJson(p.toJson()), p);
  for (const ContactAddress& a : {ContactAddress(), address("a", AddressKind::pickup, true)})
    EXPECT_EQ(ContactAddress::fromJson(a.toJson()), a);
  ContactAddress a = ContactAddress::fromJson(Json::object());
  EXPECT_EQ(a.kind, AddressKind::other);
  EXPECT_EQ(a.countryCode, "DE");
  EXPECT_EQ(a.id.size(), 19u);
  EXPECT_FALSE(ContactPerson::fromJson(Json::object()).isPrimary);
  EXPECT_EQ(
      ContactRecord::fromJson(Json{{"id", "c"}, {"defaultTaxKey", "gibtsnicht"}}).defaultTaxKey,
      TaxKey::standard19);

  EXPECT_THROW(ContactRecord::fromJson(Json::object()), TypeError);
  for (const Json& bad : {Json{{"id", "c"}, {"name", 5}}, Json{{"id", "c"}, {"tags", "A"}},
                          Json{{"id", "c"}, {"tags", Json::array({1})}},
                          Json{{"id", "c"}, {"addresses", Json::array({"x"})}},
                          Json{{"id", "c"}, {"paymentDays", "14"}}})
    EXPECT_THROW(ContactRecord::fromJson(bad), TypeError) << bad.dump();
  EXPECT_THROW(ContactRecord::fromJson(Json{{"id", "c"}, {"role", "partner"}}), ArgumentError);
  EXPECT_THROW(ContactRecord::fromJson(
                   Json{{"id", "c"}, {"addresses", Json::array({Json{{"kind", "home"}}})}}),
               ArgumentError);
  EXPECT_THROW(ContactRecord::fromJson(Json{{"id", "c"}, {"discountPercent", "2,5"}}), FormatError);
  EXPECT_THROW(ContactRecord::fromJson(Json{{"id", "c"}, {"exemptionCertificateUntil", "bald"}}),
               FormatError);
}

TEST(ContactRecord, AddressLookups) {
  ContactRecord c;
  c.street = "Hauptstr. 1";
  c.city = "Bonn";
  ContactAddress main = *c.addressById("main");
  EXPECT_EQ(main.kind, AddressKind::billing);
  EXPECT_EQ(main.street, "Hauptstr. 1");
  EXPECT_EQ(c.defaultAddress(AddressKind::billing), main);
  EXPECT_FALSE(c.defaultAddress(AddressKind::delivery));

  c.addresses = {address("d1", AddressKind::delivery), address("d2", AddressKind::delivery, true),
                 address("b1", AddressKind::billing), address("x1", AddressKind::postal, true)};
  EXPECT_EQ(c.defaultAddress(AddressKind::delivery)->id, "d2");
  EXPECT_EQ(c.defaultAddress(AddressKind::billing)->id, "b1");
  c.addresses[1].isDefault = false;
  EXPECT_EQ(c.defaultAddress(AddressKind::delivery)->id, "d1");
  EXPECT_EQ(c.allAddresses().size(), 5u);
  EXPECT_EQ(c.allAddresses()[0].id, "main");
  EXPECT_EQ(c.addressById("b1")->kind, AddressKind::billing);
  EXPECT_FALSE(c.addressById("zz"));
}

TEST(ContactRecord, PersonsAndTexts) {
  ContactRecord c;
  EXPECT_FALSE(c.primaryPerson());
  c.persons = {person("a", false), person("b", true)};
  EXPECT_EQ(c.primaryPerson()->id, "b");
  c.persons[1].isPrimary = false;
  EXPECT_EQ(c.primaryPerson()->id, "a");
  EXPECT_EQ(c.personById("b")->id, "b");
  EXPECT_FALSE(c.personById("c"));

  EXPECT_EQ((ContactPerson{.salutation = "Frau", .lastName = "Meier"}.fullName()), "Frau Meier");
  EXPECT_EQ(ContactPerson().fullName(), "");
  EXPECT_EQ(ContactAddress{.postcode = "12345"}.oneLine(), "12345");
  EXPECT_EQ(ContactAddress().oneLine(), "");
  EXPECT_EQ(
      (ContactAddress{.name = "Lager", .street = "Weg 2", .postcode = "", .city = "Ulm"}).oneLine(),
      "Lager, Weg 2, Ulm");
  EXPECT_EQ(c.displayName(), "(ohne Namen)");
  c.name = "Meier GmbH";
  EXPECT_EQ(c.displayName(), "Meier GmbH");
}

}  // namespace
}  // namespace korvane
