#include "core/src/bank/csv_import.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(CsvImporter, RecordsSeparatorsAndQuoting) {
  EXPECT_TRUE(CsvImporter::rows(" \n\r\n").empty());
  EXPECT_EQ(CsvImporter::rows("a;b,c;d\n1;2,3;4"), (Rows{{"a", "b,c", "d"}, {"1", "2,3", "4"}}));
  EXPECT_EQ(CsvImporter::rows("a,b;c,d\n"), (Rows{{"a", "b;c", "d"}}));
  EXPECT_EQ(CsvImporter::rows("a;b,c\n"), (Rows{{"a", "b,c"}}));  // a tie goes to ";"
  EXPECT_EQ(CsvImporter::rows("a\tb\n"), (Rows{{"a", "b"}}));
  EXPECT_EQ(CsvImporter::rows("Name\n"), (Rows{{"Name"}}));
  // A quoted field over lines keeps its line break and one quote; a blank line in it is lost.
  EXPECT_EQ(CsvImporter::rows("Name;Notiz\nA;\"erste\n\nzweite \"\"Zeile\"\"\"\nB;x\r\n"),
            (Rows{{"Name", "Notiz"}, {"A", "erste\nzweite \"Zeile\""}, {"B", "x"}}));
  // A quote inside an unquoted field is a character: it swallows nothing.
  EXPECT_EQ(CsvImporter::rows("Artikel;Preis\nRohr 1/2\";3,00\nMuffe;1,00\n"),
            (Rows{{"Artikel", "Preis"}, {"Rohr 1/2\"", "3,00"}, {"Muffe", "1,00"}}));
  try {
    CsvImporter::rows("Name;Notiz\nA;x\nB;\"offen\nC;y\n");
    ADD_FAILURE();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "CSV: Anführungszeichen ab Zeile 3 nicht geschlossen");
  }
}

TEST(CsvImporter, RowsAsTheTimeImportReadsThem) {
  struct Case {
    const char* what;
    const char* text;
    Rows rows;
  };
  const Case cases[] = {
      {"semicolons, CRLF, blank lines", "a;b\r\n\r\n  \n c ; d \r\n", {{"a", "b"}, {"c", "d"}}},
      {"commas win with more fields", "a,b,c;d\n1,2,3;4", {{"a", "b", "c;d"}, {"1", "2", "3;4"}}},
      {"semicolon on a tie", "a;b,c\n1;2,3", {{"a", "b,c"}, {"1", "2,3"}}},
      {"tabs", "a\tb\tc\r1\t2\t3", {{"a", "b", "c"}, {"1", "2", "3"}}},
      {"quotes and doubled quotes", "\"x;y\";\"sag \"\"ja\"\"\"\n", {{"x;y", "sag \"ja\""}}},
      {"a quoted line break",
       "a;\"eins\nzwei\";c\nd;e;f",
       {{"a", "eins\nzwei", "c"}, {"d", "e", "f"}}},
      {"empty", " \r\n\t\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvImporter::rows(c.text), c.rows) << c.what;
  // An unclosed quote is reported, not read as one last record.
  EXPECT_THROW(CsvImporter::rows("a;\"b\nc"), FormatError);
}

TEST(CsvImporter, ColumnsByCandidateOrderFirst) {
  std::vector<std::string> h{"Name", "Vorname", "Nachname"};
  EXPECT_EQ(CsvImporter::_col(h, {"organisation", "firma", "name"}, {"vorname", "nachname"}), 0);
  EXPECT_EQ(CsvImporter::_col({"Kunden-Nr.", "Nummer"}, {"kundennr", "nummer"}), 0);
  EXPECT_EQ(CsvImporter::_col({"E-Mail", "Rechnungs-E-Mail"}, {"email", "mail"}, {"rechnung"}), 0);
  EXPECT_EQ(CsvImporter::_col({"X"}, {"email"}), -1);
}

TEST(CsvImporter, Contacts) {
  auto c = CsvImporter().contacts(
      "\xEF\xBB\xBF"
      "Firma,Ansprechpartner,E-Mail,Rechnungs-E-Mail,Land,USt-IdNr,Zahlungsziel,Kategorie\n"
      "Bau AG,Frau Kern,info@bau.de,re@bau.de,Deutschland,de 123 456,30 Tage netto,Lieferant\n"
      ",,,,AT,,,beide\n"
      "Holz KG,,,,Österreich,,sofort,\n");
  ASSERT_EQ(c.size(), 2u);  // the row without any name is no contact
  EXPECT_EQ(c[0].name, "Bau AG");
  EXPECT_TRUE(c[0].isCompany);
  EXPECT_EQ(c[0].contactPerson, "Frau Kern");
  EXPECT_EQ(c[0].email, "info@bau.de");
  EXPECT_EQ(c[0].invoiceEmail, "re@bau.de");
  EXPECT_EQ(c[0].countryCode, "DE");
  EXPECT_EQ(c[0].vatId, "DE123456");
  EXPECT_EQ(c[0].paymentDays, 30);
  EXPECT_EQ(c[0].role, ContactRole::supplier);
  EXPECT_EQ(c[1].countryCode, "ÖS");
  EXPECT_EQ(c[1].paymentDays, std::nullopt);
  EXPECT_EQ(c[1].role, ContactRole::customer);

  auto people = CsvImporter().contacts(
      "Name;Vorname;Nachname;Land;Rolle\n;Anna;Berg;AT;beide\nMeier GmbH;Jan;Ott;;\n");
  ASSERT_EQ(people.size(), 2u);
  EXPECT_EQ(people[0].name, "Anna Berg");
  EXPECT_FALSE(people[0].isCompany);
  EXPECT_EQ(people[0].contactPerson, "");
  EXPECT_EQ(people[0].countryCode, "AT");
  EXPECT_EQ(people[0].role, ContactRole::both);
  EXPECT_EQ(people[1].contactPerson, "Jan Ott");  // no contact person column: the person
  EXPECT_THROW(CsvImporter().contacts("Name;Ort\n\n"), FormatError);
}

TEST(CsvImporter, Articles) {
  auto a = CsvImporter().articles(
      "Artikelnummer;Bezeichnung;Einheit;Verkaufspreis netto;EK-Preis;MwSt\n"
      "A1;Fliese;Stk.;12,50;8,00;7%\n"
      "A2;Fuge;m²;1.234,5;;0,00 %\n"
      "A3;Arbeit;Std;50;x;19\n"
      "A4;Sonder;Palette;;;16\n"
      "A5;;Stk;1;;\n");
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].number, "A1");
  EXPECT_EQ(a[0].unitCode, "C62");
  EXPECT_EQ(a[0].price, "12.5"_d);
  EXPECT_EQ(a[0].purchasePrice, "8"_d);
  EXPECT_EQ(a[0].taxKey, TaxKey::reduced7);
  EXPECT_EQ(a[1].unitCode, "MTK");
  EXPECT_EQ(a[1].price, "1234.5"_d);
  EXPECT_EQ(a[1].purchasePrice, std::nullopt);
  EXPECT_EQ(a[1].taxKey, TaxKey::pvZero);
  EXPECT_EQ(a[2].unitCode, "HUR");
  EXPECT_EQ(a[2].taxKey, TaxKey::standard19);
  EXPECT_EQ(a[3].unitCode, "C62");
  EXPECT_EQ(a[3].price, "0"_d);
  EXPECT_EQ(a[3].taxKey, TaxKey::standard19);
  for (const char* r : {"7", "7,0", "7%"})
    EXPECT_EQ(CsvImporter().articles(std::string("Name;MwSt\nX;") + r + "\n")[0].taxKey,
              TaxKey::reduced7);
  // Windows-1252 files keep their umlauts.
  EXPECT_EQ(CsvImporter().articles("Bezeichnung\nT\xFCr\n")[0].name, "Tür");
  try {
    CsvImporter().articles("Bezeichnung;Preis\n");
    ADD_FAILURE();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "CSV enthält keine Datenzeilen");
  }
}

TEST(CsvImporter, RefusalsNameTheLineAndUnnamedRowsAreCounted) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"no name column", "\n\nStraße;PLZ;Ort\nGartenweg 3;50733;Köln\n",
       "CSV: Die Kopfzeile (Zeile 3) hat keine Spalte für den Namen (\u201eFirma\u201c, "
       "\u201eName\u201c, \u201eVorname\u201c oder \u201eNachname\u201c)."},
      {"a NUL byte", std::string("Firma;Ort\nMeier;K") + '\0' + "ln\n",
       "CSV: Zeile 2 enthält Steuerzeichen – ist das eine Textdatei?"},
      {"CR line breaks", "Firma;Ort\rMeier;Köln\rSchulz;\x01\r",
       "CSV: Zeile 3 enthält Steuerzeichen – ist das eine Textdatei?"},
      {"a quote never closed", "Firma;Ort\nMeier;\"Köln\nSchulz;Bonn\n",
       "CSV: Anführungszeichen ab Zeile 2 nicht geschlossen"},
  };
  for (const Case& c : cases) {
    try {
      CsvImporter().contacts(c.bytes);
      ADD_FAILURE() << c.what;
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
  try {
    CsvImporter().articles("Nummer;Preis\n1;2,00\n");
    ADD_FAILURE();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(),
                 "CSV: Die Kopfzeile (Zeile 1) hat keine Spalte für den Namen "
                 "(\u201eBezeichnung\u201c oder \u201eName\u201c).");
  }

  std::size_t unnamed = 9;
  EXPECT_EQ(CsvImporter().contacts("Firma;Ort\nMeier;Köln\n;Bonn\n ; \n", &unnamed).size(), 1u);
  EXPECT_EQ(unnamed, 2u);
  EXPECT_EQ(CsvImporter().articles("Bezeichnung;Preis\nFliese;1\n;2\n", &unnamed).size(), 1u);
  EXPECT_EQ(unnamed, 1u);
}

}  // namespace
}  // namespace korvane
