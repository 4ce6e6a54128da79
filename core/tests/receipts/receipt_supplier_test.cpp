/*
 * Checks how the supplier's name is picked from the lines of a receipt and when two names count as
 * the same party. _supplierFrom() also gets the firm's own names, which it must not return, and
 * gives an empty string if nothing fits.
 */
#include <gtest/gtest.h>

#include "core/src/receipts/receipt_recognition.h"

namespace korvane {
namespace {

TEST(ReceiptSupplier, Stages) {
  struct Case {
    std::vector<std::string> lines;
    const char* name;
  };
  // A name with a legal form is preferred to a plain first line. At most six words before the form
  // are kept, so Eins is dropped from the seven, and A GmbH is too short to be taken.
  const std::vector<Case> cases = {
      {{"Beispiel Bau GmbH · Hauptstraße 5 · 12345 Beispielstadt"}, "Beispiel Bau GmbH"},
      // The firm's own sender line is passed over.
      {{"Muster Haustechnik GmbH · Ring 3 · 54321 Musterstadt", "Rechnung",
        "Dachdeckerei Beispiel GmbH"},
       "Dachdeckerei Beispiel GmbH"},
      {{"Beispiel Bau GmbH Hauptstr. 5 12345 Beispielstadt"}, "Beispiel Bau GmbH"},
      {{"Rechnung 4711", "Lieferung durch Beispiel Bau GmbH"}, "Beispiel Bau GmbH"},
      {{"Eins Zwei Drei Vier Fünf Sechs Sieben GmbH"}, "Zwei Drei Vier Fünf Sechs Sieben GmbH"},
      {{"Schmidt und", "Partner GmbH"}, "Schmidt"},
      {{"Schmidt &", "Partner GmbH"}, "Partner GmbH"},
      {{"A GmbH", "Tel 0123 456789", "Holz Meier KG"}, "Holz Meier KG"},
      {{"Bäckerei Sonnenschein", "Brötchen 2,40"}, "Bäckerei Sonnenschein"},
      {{"Tel. 0221 123456", "Firma Krause", "Café am Markt"}, "Café am Markt"},
      // A legal form below the amounts, after a label.
      {{"12,50", "40,00", "Rechnungsbetrag 52,50", "Sitz: Köln",
        "Geschäftsführer: Beispiel Holz AG"},
       "Beispiel Holz AG"},
      {{"Rechnung", "Tel 123", "Firma"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.empty() ? "(keine Zeilen)" : c.lines[0]);
    EXPECT_EQ(_supplierFrom(c.lines, {"Muster Haustechnik GmbH", "abc"}), c.name);
  }
  // An own name of fewer than four characters excludes nothing.
  EXPECT_EQ(_supplierFrom({"Abc Bau GmbH"}, {" Abc "}), "Abc Bau GmbH");
}

TEST(ReceiptSupplier, SamePartyName) {
  EXPECT_TRUE(samePartyName("Beispiel Bau GmbH", "BEISPIEL-BAU"));
  // One long shared word is enough, even if the rest differs.
  EXPECT_TRUE(samePartyName("Beispielbau Nord", "Beispielbau Süd"));
  EXPECT_FALSE(samePartyName("Müller GmbH", "Mueller GmbH"));
  // Names this short don't match even when they are equal.
  EXPECT_FALSE(samePartyName("A&B", "A&B"));
  EXPECT_FALSE(samePartyName("", "Beispiel"));
  // Just the letters a to z remain, in lower case; ü is dropped, not written as ue.
  EXPECT_EQ(_norm("Baustoff-Müller GmbH & Co. KG"), "baustoffmllergmbhcokg");
}

}  // namespace
}  // namespace korvane
