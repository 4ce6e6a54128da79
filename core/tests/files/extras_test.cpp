#include "core/src/files/extras.h"

#include <gtest/gtest.h>

#include "core/src/base/json.h"
#include "core/tests/support/model_files.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

using korvane::testing::readWithOracle;

ContactPerson person(std::string first, std::string last) {
  ContactPerson p;
  p.firstName = std::move(first);
  p.lastName = std::move(last);
  return p;
}

TEST(Vcard, CompanyPrivateAndNamelessContacts) {
  ContactRecord firm;
  firm.name = "Müller Bau GmbH";
  firm.email = "info@mueller.de";
  firm.invoiceEmail = "rechnung@mueller.de";
  firm.phone = "0711 1";
  ContactRecord priv;
  priv.isCompany = false;
  priv.name = "Max Mustermann";
  priv.email = "max@x.de";
  priv.postcode = "70173";  // no street, no city: no address line
  ContactRecord nameless;
  EXPECT_EQ(contactsToVcf({firm, priv, nameless}),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Müller Bau GmbH\r\nN:;;;;\r\nORG:Müller Bau GmbH\r\n"
            "EMAIL;TYPE=INTERNET,WORK:rechnung@mueller.de\r\nTEL;TYPE=WORK,VOICE:0711 1\r\n"
            "END:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Max Mustermann\r\nN:Max Mustermann;;;;\r\n"
            "EMAIL;TYPE=INTERNET,WORK:max@x.de\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:(ohne Namen)\r\nN:;;;;\r\nEND:VCARD\r\n");
  EXPECT_EQ(contactsToVcf({}), "");
}

TEST(Vcard, EscapingNotesAddressTagsAndPersons) {
  ContactRecord c;
  c.isCompany = false;
  c.name = "Weber, Anna; Dr.\\";
  c.number = "K-1001";
  c.notes = "Zeile 1\r\nZeile 2\rZeile 3\nEnde";
  c.street = "Hauptstr. 1";
  c.addressExtra = "Hinterhaus";
  c.city = "Stuttgart";
  c.postcode = "70173";
  c.website = "https://weber.de";
  c.tags = {"A", "B,C"};
  ContactPerson named = person("Eva", "");
  named.position = "Einkauf";
  named.email = "eva@weber.de";
  named.mobile = "0170 2";
  ContactPerson unnamed = person("", "");
  unnamed.email = "niemand@weber.de";
  c.persons = {unnamed, named};
  std::string vcf = contactsToVcf({c});
  EXPECT_EQ(vcf,
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Weber\\, Anna\\; Dr.\\\\\r\n"
            "N:Weber\\, Anna\\; Dr.\\\\;;;;\r\n"
            "ADR;TYPE=WORK:;Hinterhaus;Hauptstr. 1;Stuttgart;;70173;DE\r\n"
            "URL:https://weber.de\r\nCATEGORIES:A,B\\,C\r\n"
            "NOTE:Kundennummer K-1001\\nZeile 1\\nZeile 2\\nZeile 3\\nEnde\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Eva\r\nN:;Eva;;;\r\nORG:Weber\\, Anna\\; Dr.\\\\\r\n"
            "TITLE:Einkauf\r\nEMAIL;TYPE=INTERNET,WORK:eva@weber.de\r\nTEL;TYPE=CELL:0170 2\r\n"
            "ADR;TYPE=WORK:;Hinterhaus;Hauptstr. 1;Stuttgart;;70173;DE\r\n"
            "URL:https://weber.de\r\nCATEGORIES:A,B\\,C\r\nEND:VCARD\r\n");
  EXPECT_EQ(vcf.find("niemand"), std::string::npos) << "a person without a name gets no card";
  std::size_t crs = 0;
  for (char ch : vcf) crs += ch == '\r';
  EXPECT_EQ(crs, 21u) << "no CR but those ending the lines";
}

TEST(Vcard, VobjectParsesTheFile) {
  ContactRecord firm;
  firm.number = "10001";
  firm.name = "Straßenbau Süd GmbH & Co. KG";
  firm.email = "info@sued.de";
  firm.street = "Königstraße 5";
  firm.postcode = "70173";
  firm.city = "Stuttgart";
  firm.notes = "Tor 3; Anlieferung\r\nnur vormittags, bitte \\ klingeln";
  firm.tags = {"Stammkunde", "Bau,Tief"};
  ContactPerson p = person("Jürgen", "Weiß");
  // Octets 75 and 76 of its line (the comma escaped) are the two of one "ü".
  p.position = "Bauleiter Straßen und Tiefbau, Niederlassung Stuttgart-Vaihingen/Südwürttemberg";
  p.email = "jw@sued.de";
  p.phone = "0711 2";
  p.mobile = "0170 3";
  firm.persons = {p};
  auto path = korvane::testing::writeOut(
      korvane::testing::testOutDir("model") / "Kontakte_Korvane.vcf", contactsToVcf({firm}));
  auto py = readWithOracle("vcf", path);
  ASSERT_EQ(py.exitCode, 0) << py.output;
  const Json seen = Json::parse(py.output);
  EXPECT_LE(seen["longestLine"], 75) << "folded at 75 octets";
  EXPECT_EQ(seen["brokenLines"], 0) << "no fold inside a UTF-8 sequence";
  Json cards = seen["cards"];
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0]["FN"][0], "Straßenbau Süd GmbH & Co. KG");
  EXPECT_EQ(cards[0]["ORG"][0], Json::array({"Straßenbau Süd GmbH & Co. KG"}));
  EXPECT_EQ(cards[0]["ADR"][0],
            Json::array({"", "", "Königstraße 5", "Stuttgart", "", "70173", "DE"}));
  EXPECT_EQ(cards[0]["NOTE"][0],
            "Kundennummer 10001\nTor 3; Anlieferung\nnur vormittags, bitte \\ klingeln");
  EXPECT_EQ(cards[0]["CATEGORIES"][0], Json::array({"Stammkunde", "Bau,Tief"}));
  EXPECT_EQ(cards[1]["N"][0], Json::array({"Weiß", "Jürgen", "", "", ""}));
  EXPECT_EQ(cards[1]["TITLE"][0], p.position);
  EXPECT_EQ(cards[1]["TEL"].size(), 2u);
  EXPECT_EQ(cards[1]["EMAIL"][0], "jw@sued.de");
}

TEST(FileDigest, Sha256Hex) {
  EXPECT_EQ(fileSha256Hex(Bytes{}),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(fileSha256Hex(std::string_view("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Bytes million(1'000'000, 'a');
  EXPECT_EQ(fileSha256Hex(million),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace korvane
