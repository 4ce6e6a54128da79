/*
 * Feeds short receipt texts to parseReceiptText() and checks the amounts, number, dates, bank data
 * and hints it derives. The helper parse() fixes the firm's own data and the current day, so a
 * case consists of a text, sometimes a source or file name, and the expected result. The source
 * matters because some readings are accepted from OCR only. Hints tell the user what is missing or
 * was guessed.
 */
#include <gtest/gtest.h>

#include "core/src/receipts/receipt_recognition.h"

namespace korvane {
namespace {

// Stands for today: the accepted range of dates and a missing year are worked out from it, so the
// results don't depend on the clock.
const Date kReceiptDay{2024, 6, 15};

// The IBAN, name and VAT id given here are the firm's own. They may appear on a receipt but must
// not be taken for the supplier's.
RecognizedReceipt parse(std::string_view text, std::string_view source = kSourcePdfText,
                        std::string_view fileName = "") {
  return parseReceiptText(text, fileName, {"DE02120300000000202051"}, {"Muster Haustechnik GmbH"},
                          {"DE111111111"}, source, kReceiptDay);
}

using Hints = std::vector<std::string>;
const std::string kNoIban =
    "Keine IBAN des Lieferanten gefunden (Lastschrift, Karte oder bereits bezahlt?)";

TEST(ReceiptText, EmptyTextSaysWhatIsMissing) {
  RecognizedReceipt r = parse("");
  EXPECT_EQ(r.source, "PDF-Text");
  EXPECT_TRUE(r.supplierName.empty() && r.documentNumber.empty() && r.iban.empty());
  EXPECT_FALSE(r.date || r.dueDate || r.gross);
  EXPECT_TRUE(r.taxes.empty());
  EXPECT_EQ(r.hints, (Hints{kNoIban, "Belegnummer nicht gefunden", "Belegdatum nicht gefunden",
                            "Gesamtbetrag nicht gefunden"}));
  // The OCR warning is placed second, between the missing IBAN and the other missing fields.
  EXPECT_EQ(parse("", kSourceOcr).hints[1],
            "Per Texterkennung aus dem Scan gelesen: Zahlen genau prüfen");
}

struct GrossCase {
  const char* text;
  // Null if no gross is expected.
  const char* gross;
  std::vector<ReceiptTax> taxes;
  const char* taxHint;  // empty: none of the tax hints
};

// With several rates each net follows from its tax: 19 / 0.19 = 100 and 0.70 / 0.07 = 10. Together
// with the taxes that makes 129.70, so of a gross of 139.70 another 10 is left over and goes into
// a group at 0 %.
TEST(ReceiptText, GrossAndTaxes) {
  // A net is worked back from the gross, 50 / 1.19 = 42.02. A table row counts only if it adds up:
  // 25 is not 19 % of 100, so that case falls back to 125 / 1.19 = 105.04. Without a gross label
  // the rows are summed, 119 + 10.70 = 129.70. Against amounts below a column header, a labelled
  // gross that is one cent off stays, while 150 gives way to 119.
  const std::vector<GrossCase> cases = {
      {"Gesamtbetrag: 119,00 EUR\nMwSt 19 % 19,00", "119", {{100, 19}}, ""},
      {"Summe 50,00",
       "50",
       {{Decimal::parse("42.02"), 19}},
       "Steuersatz nicht gefunden, 19 % angenommen"},
      {"Kleinunternehmer\nSumme 50,00", "50", {{50, 0}}, ""},
      // A gross label alone on its line takes the amount of the next line.
      {"Gesamtbetrag\n119,00 EUR\nMwSt 19 %", "119", {{100, 19}}, ""},
      {"Gesamtbetrag\nBetrag 119,00\nMwSt 19 %", nullptr, {}, "Gesamtbetrag nicht gefunden"},
      // Of two gross labels the larger wins; a subtotal is no gross.
      {"Zwischensumme 100,00\nGesamtbetrag 119,00\nMwSt 19 %", "119", {{100, 19}}, ""},
      {"Summe 10,00\nGesamtbetrag 119,00\nMwSt 19 %", "119", {{100, 19}}, ""},
      // Tax table rows.
      {"Gesamtbetrag 119,00\n19 % 100,00 19,00 119,00", "119", {{100, 19}}, ""},
      {"Gesamtbetrag 125,00\n19 % 100,00 25,00\nMwSt 19 %",
       "125",
       {{Decimal::parse("105.04"), 19}},
       ""},
      {"19 % 100,00 19,00\n7 % 10,00 0,70",
       "129.7",
       {{100, 19}, {10, 7}},
       "Mehrere Steuersätze aus der Steuertabelle übernommen"},
      // A column header with the amounts below.
      {"Netto MwSt Brutto\n100,00 19,00 119,00", "119", {{100, 19}}, ""},
      {"Gesamtbetrag 119,01\nNetto MwSt Brutto\n100,00 19,00 119,00", "119.01", {{100, 19}}, ""},
      {"Gesamtbetrag 150,00\nNetto MwSt Brutto\n100,00 19,00 119,00", "119", {{100, 19}}, ""},
      // Several rates mentioned: split by their tax amounts, the rest at 0 %.
      {"Gesamtbetrag 139,70\nMwSt 19 % 19,00\nMwSt 7 % 0,70",
       "139.7",
       {{100, 19}, {10, 7}, {10, 0}},
       "Mehrere Steuersätze: Aufteilung prüfen"},
      {"Gesamtbetrag 129,70\nMwSt 19 % 19,00\nMwSt 7 % 0,70",
       "129.7",
       {{100, 19}, {10, 7}},
       "Mehrere Steuersätze: Aufteilung prüfen"},
      // A net label with the rate's tax gives the gross.
      {"Nettobetrag 100,00\nMwSt 19 % 19,00", "119", {{100, 19}}, ""},
      {"Summe 107,00\n7 % MwSt", "107", {{100, 7}}, ""},
  };
  // Other hints, such as the one about the missing IBAN, also appear in these cases and are
  // deliberately not compared.
  const Hints taxHints = {
      "Steuersatz nicht gefunden, 19 % angenommen", "Mehrere Steuersätze: Aufteilung prüfen",
      "Mehrere Steuersätze aus der Steuertabelle übernommen", "Gesamtbetrag nicht gefunden"};
  for (const GrossCase& c : cases) {
    SCOPED_TRACE(c.text);
    RecognizedReceipt r = parse(c.text);
    if (c.gross) {
      ASSERT_TRUE(r.gross);
      EXPECT_EQ(*r.gross, Decimal::parse(c.gross));
    } else {
      EXPECT_FALSE(r.gross);
    }
    EXPECT_EQ(r.taxes, c.taxes);
    for (const std::string& h : taxHints) {
      const bool has = std::find(r.hints.begin(), r.hints.end(), h) != r.hints.end();
      // Works both ways: the expected hint must be present and the others absent. An empty taxHint
      // equals none of them and so demands that all are absent.
      EXPECT_EQ(has, h == c.taxHint) << h;
    }
  }
}

TEST(ReceiptText, DocumentNumber) {
  struct Case {
    const char* text;
    const char* fileName;
    const char* number;
  };
  // Blanks within a labelled number and a full stop after it are dropped. If the label stands
  // alone, the value is looked for further down, past other labels such as Datum. Without a label
  // the file name helps, but only with a number that the text contains too, at least in part:
  // 2024-0815 is accepted for RE-2024-0815.pdf, Betrag 99 gives nothing. A bare year or a date is
  // not taken for a number.
  const std::vector<Case> cases = {
      {"Rechnungsnummer: 2024 0815", "", "20240815"},
      {"Rechnung Nr. 12", "", ""},
      {"Rechnungsnummer\nRE-4711", "", "RE-4711"},
      {"Rechnungsnummer\nDatum\nRE-4711\n01.03.2024", "", "RE-4711"},
      {"Invoice No. INV-2024-77.", "", "INV-2024-77"},
      {"Betrag RE-2024-0815", "RE-2024-0815.pdf", "RE-2024-0815"},
      {"Betrag 2024-0815", "RE-2024-0815.pdf", "2024-0815"},
      {"Betrag 99", "RE-2024-0815.pdf", ""},
      {"Jahr 2024 und 2024-03-01", "2024.pdf", ""},
      {"Am 2024-03-01", "scan_2024-03-01.pdf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecognizedReceipt r = parse(c.text, kSourcePdfText, c.fileName);
    EXPECT_EQ(r.documentNumber, c.number);
    const bool hint =
        std::find(r.hints.begin(), r.hints.end(), "Belegnummer nicht gefunden") != r.hints.end();
    // Number and hint exclude each other: the hint appears exactly when the number is empty.
    EXPECT_EQ(hint, std::string(c.number).empty());
  }
  // OCR misreadings of "Nr" and of the label itself.
  EXPECT_EQ(parse("Beleg-llr. 4711").documentNumber, "4711");
  // A wrong letter inside Beleg loses the label, while stray letters after it, as in the next
  // check, do no harm.
  EXPECT_EQ(parse("Belcg 123456", kSourceOcr).documentNumber, "");
  EXPECT_EQ(parse("Belegxy 123456", kSourceOcr).documentNumber, "123456");
}

TEST(ReceiptText, ReceiptDate) {
  struct Case {
    const char* text;
    std::string_view source;
    std::optional<Date> date;
    const char* hint;  // the date hint, empty for none
  };
  const std::optional<Date> none;
  // Seen from 15 June 2024, a date in 2014 or at the start of 2026 is rejected, and 1 January 2025
  // is still accepted. A date under a label for the receipt date gives no hint; Lieferdatum is no
  // such label, so its date counts as a guess. Commas in a date are read as points in the OCR
  // cases. The year is added only for OCR: 12.03 becomes 2024, 12.09 would lie ahead and becomes
  // 2023, and the same text from a PDF gives no date.
  const std::vector<Case> cases = {
      {"Rechnungsdatum: 01.02.24", kSourcePdfText, Date{2024, 2, 1}, ""},
      {"Datum 05.03.2024", kSourcePdfText, Date{2024, 3, 5}, ""},
      {"Lieferdatum 05.03.2024", kSourcePdfText, Date{2024, 3, 5},
       "Belegdatum geschätzt (erstes Datum im Beleg)"},
      {"Rechnungsdatum 01.01.2014", kSourcePdfText, none, "Belegdatum nicht gefunden"},
      {"Rechnungsdatum 01.01.2026", kSourcePdfText, none, "Belegdatum nicht gefunden"},
      {"Rechnungsdatum 01.01.2025", kSourcePdfText, Date{2025, 1, 1}, ""},
      // An impossible day is no date: the next stage applies.
      {"Rechnungsdatum 31.04.2024\nLieferung 02.05.2024", kSourcePdfText, Date{2024, 5, 2},
       "Belegdatum geschätzt (erstes Datum im Beleg)"},
      {"Rechnungsdatum 30.02.2024", kSourcePdfText, none, "Belegdatum nicht gefunden"},
      {"Rechnungsdatum\nKundennummer\n07.03.2024\n4711", kSourcePdfText, Date{2024, 3, 7}, ""},
      {"Datum: 07,03 2024", kSourceOcr, Date{2024, 3, 7}, ""},
      {"Datum: 31,04 2024", kSourceOcr, none, "Belegdatum nicht gefunden"},
      // A till receipt without a year: this year, or the last when the day is still ahead.
      {"Bon 12.03 14:22", kSourceOcr, Date{2024, 3, 12},
       "Belegdatum ohne Jahr auf dem Bon: Jahr ergänzt"},
      {"Bon 12.09 14:22", kSourceOcr, Date{2023, 9, 12},
       "Belegdatum ohne Jahr auf dem Bon: Jahr ergänzt"},
      {"Bon 12.03 14:22", kSourcePdfText, none, "Belegdatum nicht gefunden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RecognizedReceipt r = parse(c.text, c.source);
    EXPECT_EQ(r.date, c.date);
    // Counts the hints that begin with Belegdatum, so a second one, say both guessed and not
    // found, fails the test as well.
    int dateHints = 0;
    for (const std::string& h : r.hints) {
      if (h.rfind("Belegdatum", 0) == 0) {
        ++dateHints;
        EXPECT_EQ(h, c.hint);
      }
    }
    EXPECT_EQ(dateHints, std::string(c.hint).empty() ? 0 : 1);
  }
}

TEST(ReceiptText, DueDate) {
  // A term in days runs from the receipt date: 1 March plus 14 days is 15 March. Without that
  // date, as in the next check, there is nothing to count from and no due date.
  EXPECT_EQ(parse("Rechnungsdatum 01.03.2024\nzahlbar innerhalb von 14 Tagen").dueDate,
            (Date{2024, 3, 15}));
  EXPECT_EQ(parse("zahlbar innerhalb von 14 Tagen").dueDate, std::nullopt);
  EXPECT_EQ(parse("Rechnungsdatum 01.03.2024\nFällig am 31.03.2024").dueDate, (Date{2024, 3, 31}));
}

TEST(ReceiptText, IbanBicAndVatId) {
  // The firm's own VAT id comes first and is recognised despite its blanks. The French number is
  // passed over too, which leaves the third one.
  RecognizedReceipt r = parse(
      "IBAN: DE02 1203 0000 0000 2020 51\nIBAN DE89 3704 0044 0532 0130 00\n"
      "BIC: COBADEFFXXX\nUSt-IdNr. DE 111 111 111, FR12345678901, DE 123 456 789");
  EXPECT_EQ(r.iban, "DE89370400440532013000");  // the own IBAN is skipped
  EXPECT_EQ(r.bic, "COBADEFFXXX");
  EXPECT_EQ(r.supplierVatId, "DE123456789");
  // The hint about a missing IBAN would stand first, so looking at the front is enough.
  EXPECT_NE(r.hints.front(), kNoIban);
  // Run together with what follows: shortened until it validates.
  EXPECT_EQ(parse("IBAN DE89370400440532013000123").iban, "DE89370400440532013000");
  // The label may be spelt in other ways, and an eight-character code in lower case is returned in
  // upper case.
  EXPECT_EQ(parse("swift-code: cobadeff").bic, "COBADEFF");
}

TEST(ReceiptText, IbanCheck) {
  // Blanks and lower case are accepted, so the input needs no tidying before the check.
  EXPECT_TRUE(ibanValid("de89 3704 0044 0532 0130 00"));
  EXPECT_TRUE(ibanValid("GB82WEST12345698765432"));
  EXPECT_FALSE(ibanValid("DE89370400440532013001"));  // check digits wrong
  // German IBANs have 22 characters even when the digits fit.
  EXPECT_FALSE(ibanValid("DE8937040044053201300"));
  EXPECT_FALSE(ibanValid("DE893704004405320130000"));
  EXPECT_FALSE(ibanValid(""));
  // Letters beyond ASCII make the number invalid.
  EXPECT_FALSE(ibanValid("DE89 3704 ÄÖ"));
}

TEST(ReceiptText, CreditNotesPaymentNotesAndReference) {
  RecognizedReceipt credit = parse("Gutschrift\nGesamtbetrag 119,00\nMwSt 19 % 19,00");
  EXPECT_EQ(credit.gross, Decimal(-119));
  EXPECT_EQ(credit.taxes, (std::vector<ReceiptTax>{{-100, 19}}));
  EXPECT_EQ(credit.hints.back(), "Gutschrift: als negative Ausgabe übernommen");
  // Only the word Gutschrift itself turns the amounts negative, not the plural in running text.
  // The compound beside the total, checked next, does so as well.
  RecognizedReceipt notCredit = parse("Ihre Gutschriften\nGesamtbetrag 119,00");
  EXPECT_EQ(notCredit.gross, Decimal(119));
  EXPECT_EQ(parse("Gesamtbetrag (Gutschriftsbetrag) 10,00").gross, Decimal(-10));

  // The text speaks of direct debit and of being paid already; the debit hint wins and the other
  // is left out.
  const Hints debit =
      parse("Summe 5,00\nDer Betrag wird per Lastschrift eingezogen. Bereits bezahlt").hints;
  EXPECT_NE(std::find(debit.begin(), debit.end(), "Wird per Lastschrift eingezogen"), debit.end());
  EXPECT_EQ(std::find(debit.begin(), debit.end(), "Laut Beleg bereits bezahlt (Karte oder bar)"),
            debit.end());

  // A stated payment reference takes precedence, even from the line below its label. Otherwise the
  // document number is used.
  EXPECT_EQ(parse("Rechnungsnummer 4711\nVerwendungszweck:\nKD 99 RE 4711").paymentReference,
            "KD 99 RE 4711");
  EXPECT_EQ(parse("Rechnungsnummer 4711").paymentReference, "4711");
  // The head is made of the first six lines that aren't empty, trimmed of non-breaking spaces too,
  // so the line with 7 is cut off.
  EXPECT_EQ(parse("\u00a0Zeile eins\u00a0\r\n\r\nzwei\n3\n4\n5\n6\n7").headText,
            "Zeile eins\nzwei\n3\n4\n5\n6");
}

TEST(ReceiptText, HintsInTheirOrder) {
  // One text that sets off many hints at once pins down their order. The credit note hint comes
  // last and appears even though there is no total to turn negative.
  RecognizedReceipt r =
      parse("§ 19 UStG\nSteuerschuldnerschaft des Leistungsempfängers\nGutschrift\nbar bezahlt",
            kSourceOcr);
  EXPECT_EQ(r.hints,
            (Hints{kNoIban, "Per Texterkennung aus dem Scan gelesen: Zahlen genau prüfen",
                   "Belegnummer nicht gefunden", "Belegdatum nicht gefunden",
                   "Kleinunternehmer (§ 19 UStG): ohne Umsatzsteuer",
                   "Hinweis auf § 13b UStG (Steuerschuldnerschaft des "
                   "Leistungsempfängers) im Beleg: Zeile prüfen",
                   "Gesamtbetrag nicht gefunden", "Gutschrift: als negative Ausgabe übernommen"}));
}

}  // namespace
}  // namespace korvane
