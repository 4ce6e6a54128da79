/*
 * Checks single steps on the way to a recognised receipt, each called directly with small inputs.
 * OCR words are put back into rows, misread digits are repaired, and an e-invoice is turned into a
 * RecognizedReceipt with hints for the user.
 */
#include <gtest/gtest.h>

#include "core/src/receipts/receipt_recognition.h"

namespace korvane {
namespace {

TEST(ReceiptSteps, OcrRows) {
  // The third field is the vertical place: words 11 apart share a row and are sorted by the second
  // field, so 300 comes before 900. At 13 apart, as in the next check, they form two rows.
  EXPECT_EQ(assembleOcrRows("1\t900\t111\t30\t12,50\n1\t300\t100\t20\tSumme\n"), "Summe 12,50");
  EXPECT_EQ(assembleOcrRows("1\t900\t113\t30\t12,50\r\n1\t300\t100\t20\tSumme"), "Summe\n12,50");
  // The first field outranks the position: both words lie at the same place, and the one marked 1
  // comes first.
  EXPECT_EQ(assembleOcrRows("2\t10\t100\t20\tzwei\n1\t10\t100\t20\teins"), "eins\nzwei");
  // The text may hold tabs; broken lines are left out.
  EXPECT_EQ(
      assembleOcrRows("1\t5\t5\t10\t a\tb \nx\t1\t1\t1\tweg\n1\t1\t1\tweg\n1\t1\tnan\t1\tweg"),
      "a b");
  EXPECT_EQ(assembleOcrRows(""), "");
}

TEST(ReceiptSteps, OcrCorrections) {
  // Letters are turned into digits only next to digits: 1O,5O becomes 10,50, while Oliven keeps
  // its O.
  EXPECT_EQ(cleanOcrText("Summe 1O,5O EUR"), "Summe 10,50 EUR");
  EXPECT_EQ(cleanOcrText("Betrag l2,00"), "Betrag 12,00");
  // A blank beside a decimal comma is removed; the spaced full stop in 4 . 5 stays as it is.
  EXPECT_EQ(cleanOcrText("19 ,99 und 19, 99"), "19,99 und 19,99");
  EXPECT_EQ(cleanOcrText("2O24"), "2024");
  EXPECT_EQ(cleanOcrText("4 . 5"), "4 . 5");
  EXPECT_EQ(cleanOcrText("Oliven Ilse"), "Oliven Ilse");
}

TEST(ReceiptSteps, FromEInvoice) {
  ReceivedInvoice credit;
  credit.isCreditNote = true;
  credit.syntax = "UBL";
  credit.number = "GS-1";
  credit.sellerName = "Beispiel GmbH";
  credit.iban = "de89 3704 0044 0532 0130 00";
  credit.taxes = {{100, 19, 19}};
  // The credit note states positive amounts. Gross and group nets change sign, 119 to -119 and 100
  // to -100, while the rate stays 19.
  credit.grossTotal = 119;
  credit.payableAmount = 119;
  RecognizedReceipt r = receiptFromEInvoice(credit, false);
  EXPECT_EQ(r.source, "XRechnung");
  EXPECT_EQ(r.gross, Decimal(-119));
  EXPECT_EQ(r.taxes, (std::vector<ReceiptTax>{{-100, 19}}));
  EXPECT_EQ(r.iban, "DE89370400440532013000");
  EXPECT_EQ(r.paymentReference, "GS-1");
  EXPECT_EQ(r.hints, (std::vector<std::string>{"Gutschrift: als negative Ausgabe übernommen"}));

  // No payable amount is set, so the total of 50 becomes the gross.
  ReceivedInvoice zeroPayable;
  zeroPayable.isReverseCharge = true;
  zeroPayable.syntax = "CII";
  zeroPayable.number = "R-2";
  zeroPayable.grossTotal = 50;
  r = receiptFromEInvoice(zeroPayable, true);
  EXPECT_EQ(r.source, "ZUGFeRD");
  EXPECT_EQ(r.gross, Decimal(50));
  EXPECT_EQ(r.hints, (std::vector<std::string>{
                         "Keine Steuergruppen in der E-Rechnung",
                         "§ 13b UStG: Steuerschuldnerschaft des Leistungsempfängers, Ausgabe als "
                         "Bauleistung/§ 13b kennzeichnen"}));
}

// The gross is what is left to pay while the groups hold the whole invoice:
// whenever the two differ, the user is told, with the prepayment if stated.
TEST(ReceiptSteps, AmountDueThatDiffersFromTheTotalIsPointedOut) {
  struct Case {
    const char* name;
    const char* total;
    const char* due;
    const char* prepaid;
    const char* gross;
    std::optional<std::string> hint;
  };
  // With 0 due the total stays the gross. The prepayment then tells two cases apart: 119 prepaid
  // gives a hint, 0 prepaid means that no amount due was stated and gives none.
  const Case cases[] = {
      {"prepaid", "1190", "690", "500", "690",
       "E-Rechnung: Rechnungsbetrag 1.190,00 €, bereits gezahlt 500,00 €, zu zahlen 690,00 €, "
       "Beträge prüfen"},
      // As the corpora's minimum Factur-X: 110.00 in total, 100.00 due, no reason given.
      {"no prepayment", "110", "100", "0", "100",
       "E-Rechnung: Rechnungsbetrag 110,00 €, zu zahlen 100,00 €, Beträge prüfen"},
      {"fully prepaid", "119", "0", "119", "119",
       "E-Rechnung: Rechnungsbetrag 119,00 €, bereits gezahlt 119,00 €, zu zahlen 0,00 €, "
       "Beträge prüfen"},
      {"due as total", "119", "119", "0", "119", std::nullopt},
      {"no amount due", "119", "0", "0", "119", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceivedInvoice inv;
    inv.syntax = "CII";
    inv.number = "R-3";
    // One group is enough to keep away the hint about missing tax groups, so the list holds the
    // amount hint or nothing.
    inv.taxes = {{100, 10, 10}};
    inv.grossTotal = Decimal::parse(c.total);
    inv.payableAmount = Decimal::parse(c.due);
    inv.prepaidAmount = Decimal::parse(c.prepaid);
    const RecognizedReceipt r = receiptFromEInvoice(inv, true);
    EXPECT_EQ(r.gross, Decimal::parse(c.gross));
    EXPECT_EQ(r.taxes.size(), 1u);
    if (c.hint) {
      EXPECT_EQ(r.hints, (std::vector<std::string>{*c.hint}));
    } else {
      EXPECT_TRUE(r.hints.empty()) << r.hints.front();
    }
  }
}

}  // namespace
}  // namespace korvane
