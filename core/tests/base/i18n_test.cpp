/*
 * Checks the two sources of bilingual document text. tr looks up a single German label and returns
 * it unchanged when it has no English for it; DocPhrases builds whole sentences around values from
 * the caller. Both fall back to German for any language other than exactly "en".
 */
#include "core/src/base/i18n.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(Tr, EnglishOnlyForExactEntries) {
  EXPECT_EQ(tr("Rechnung", "en"), "Invoice");
  EXPECT_EQ(tr("Rechnung", "de"), "Rechnung");
  EXPECT_EQ(tr("Rechnung", "fr"), "Rechnung");
  // The lookup is exact: another case or a trailing space misses the entry, and the input comes
  // back as it was.
  EXPECT_EQ(tr("rechnung", "en"), "rechnung");
  EXPECT_EQ(tr("Rechnung ", "en"), "Rechnung ");
  EXPECT_EQ(tr("psch", "en"), "LS");
  EXPECT_EQ(tr("m²", "en"), "m²");
  // Two German labels may share one English text, so the translation cannot be reversed.
  EXPECT_EQ(tr("Beschreibung", "en"), "Description");
  EXPECT_EQ(tr("Bezeichnung", "en"), "Description");
  EXPECT_EQ(tr("(Optionale Position, nicht in der Summe enthalten)", "en"),
            "(Optional item, not included in the total)");
  EXPECT_EQ(tr("Min", "en"), "min");
  // The language code is matched by case as well.
  EXPECT_EQ(tr("Rechnung", "EN"), "Rechnung");
}

TEST(DocPhrases, GermanUnlessEnglish) {
  DocPhrases en{.language = "en"};
  // Without a language, DocPhrases writes German.
  DocPhrases de;
  EXPECT_EQ(en.payableBy("31.03.2025"), "Payable without deduction by 31.03.2025.");
  EXPECT_EQ((DocPhrases{.language = "fr"}).payableBy("31.03.2025"),
            "Zahlbar ohne Abzug bis 31.03.2025.");
  EXPECT_EQ((DocPhrases{.language = ""}).payableBy("1"), "Zahlbar ohne Abzug bis 1.");
  EXPECT_EQ(de.skonto(14, "2"), "Bei Zahlung innerhalb von 14 Tagen 2 % Skonto.");
  EXPECT_EQ(en.skonto(14, "2"), "2 % cash discount if paid within 14 days.");
  // One day takes the singular in both languages.
  EXPECT_EQ(de.skonto(1, "3"), "Bei Zahlung innerhalb von 1 Tag 3 % Skonto.");
  EXPECT_EQ(en.skonto(1, "3"), "3 % cash discount if paid within 1 day.");
  EXPECT_EQ(de.pleaseTransfer("1.190,00 €", "RE-25-1"),
            "Bitte überweisen Sie 1.190,00 € unter Angabe der Rechnungsnummer RE-25-1.");
  // Amounts and dates arrive as finished text: the English sentence keeps the German number format
  // it was given.
  EXPECT_EQ(en.pleaseTransfer("1.190,00 €", "RE-25-1"),
            "Please transfer 1.190,00 € quoting invoice number RE-25-1.");
  EXPECT_EQ(de.pleaseTransferBy("5,00 €", "01.04.2025"),
            "Bitte überweisen Sie 5,00 € bis zum 01.04.2025 unter Angabe der Rechnungsnummer.");
  EXPECT_EQ(en.pleaseTransferBy("5,00 €", "01.04.2025"),
            "Please transfer 5,00 € by 01.04.2025 quoting the invoice number.");
  EXPECT_EQ(de.offerSignature("Bau GmbH", "AN-25-1000", "02.01.2025", "1.190,00"),
            "Hiermit erteile(n) ich/wir der Bau GmbH den Auftrag über die Leistungen aus dem "
            "Angebot AN-25-1000 vom 02.01.2025 zum Gesamtbetrag von 1.190,00 EUR brutto zu den "
            "Bedingungen dieses Angebots.");
  // The offer number is free text too, so a placeholder for a draft fits in the same place.
  EXPECT_EQ(en.offerSignature("Bau GmbH", "(draft)", "02.01.2025", "1.190,00"),
            "I/We hereby commission Bau GmbH with the services in quotation (draft) dated "
            "02.01.2025 for a total of 1.190,00 EUR gross under the terms of this quotation.");
  // Braces in a value are inserted as they stand.
  EXPECT_EQ(de.payableBy("{}"), "Zahlbar ohne Abzug bis {}.");
}

}  // namespace
}  // namespace korvane
