/*
 * Checks the messages validateSplit gives for a bank transaction divided into parts, and the pairs
 * reversalPairs forms from a debit and the credit that returns it. Messages are compared as whole
 * lists, so their order and German wording are part of what is tested. Pairs are compared as text,
 * debit id before credit id.
 */
#include <gtest/gtest.h>

#include "core/src/bank/bank.h"
#include "core/tests/support/bank_records.h"

namespace korvane {
namespace {

using testing::bankTx;
using testing::openExpense;
using testing::openInvoice;

BankAllocation part(AllocationKind kind, const char* amount, std::optional<std::string> id = {},
                    std::string account = "") {
  // The id goes to the field that fits the kind; for kinds other than document and expense it is
  // ignored.
  BankAllocation a{.kind = kind, .amount = Decimal::parse(amount), .account = std::move(account)};
  if (kind == AllocationKind::document) a.docId = id;
  if (kind == AllocationKind::expense) a.expenseId = id;
  return a;
}

using Messages = std::vector<std::string>;

TEST(SplitValidation, EveryProblemOfASplit) {
  Books books{CompanySettings{}, {}};
  std::vector<SalesDoc> docs{openInvoice("d1", "RE-1", "100.00")};
  std::vector<Expense> ex{openExpense("e1", "Baustoff Nord", "B-7", "60.00")};
  auto check = [&](const BankTransaction& t, const std::vector<BankAllocation>& parts) {
    return validateSplit(t, parts, books, refsOf(docs), refsOf(ex));
  };
  const BankTransaction credit = bankTx("100.00", "RE-1");
  EXPECT_EQ(check(credit, {}), Messages{"Keine Anteile angegeben."});
  // 105 - 5 equals the credit of 100, so the sum is fine. The fee still fails because each part
  // needs the sign of the transaction, and 105 is more than the invoice has open.
  EXPECT_EQ(check(credit, {part(AllocationKind::document, "105.00", "d1"),
                           part(AllocationKind::fee, "-5.00")}),
            (Messages{"Anteil 2: Vorzeichen passt nicht zum Umsatz (Eingang).",
                      "RE-1: 105,00 € übersteigt den offenen Betrag 100,00 €."}));
  EXPECT_EQ(check(bankTx("-50.00", "x"), {part(AllocationKind::transit, "-30.00"),
                                          part(AllocationKind::account, "-20.00", {}, "  ")}),
            Messages{"Anteil 2: Konto fehlt."});
  EXPECT_EQ(check(bankTx("-100.00", "x"), {part(AllocationKind::expense, "-100.00", "e1")}),
            Messages{"Baustoff Nord B-7: 100,00 € übersteigt den offenen Betrag 60,00 €."});
  // An id that is not among the given documents brings no message, since there is no open amount
  // to compare with.
  EXPECT_TRUE(check(credit, {part(AllocationKind::document, "50.00", "unknown")}).empty());
  EXPECT_EQ(check(credit, {part(AllocationKind::privateUse, "120.00")}),
            Messages{"Summe der Anteile (120,00 €) ist größer als der offene Umsatz (100,00 €)."});
  // An ignored transaction has nothing open, so even 1.00 is too much.
  BankTransaction ignored = credit;
  ignored.ignored = true;
  EXPECT_EQ(check(ignored, {part(AllocationKind::privateUse, "1.00")}),
            Messages{"Summe der Anteile (1,00 €) ist größer als der offene Umsatz (0,00 €)."});
  // A single part can bring several messages. A sum of 0 is not a credit, hence the third one.
  EXPECT_EQ(check(credit, {part(AllocationKind::document, "0")}),
            (Messages{"Anteil 1: Betrag ist 0.", "Anteil 1: Rechnung fehlt.",
                      "Die Summe der Anteile muss wie der Umsatz ein Eingang sein."}));
}

std::string pairsText(const std::vector<BankTransaction>& txs) {
  std::string out;
  for (auto [d, c] : reversalPairs(refsOf(txs))) out += d->id + "/" + c->id + ";";
  return out;
}

TEST(SplitValidation, ReversalPairs) {
  auto tx = [](const char* id, const char* amount, const char* date, const char* party,
               const char* account = "DE1", const char* iban = "") {
    BankTransaction t = bankTx(amount, "Lastschrift", party, date, id);
    t.accountIban = account;
    t.counterpartyIban = iban;
    return t;
  };
  // Nine days between debit and credit still make a pair; the 15 days of the next case do not. The
  // case after that fails because the two bookings lie on different accounts of the company.
  EXPECT_EQ(pairsText({tx("d", "-49.90", "2025-03-01", "Stadtwerke Nord GmbH"),
                       tx("c", "49.90", "2025-03-10", "Stadtwerke Nord GmbH")}),
            "d/c;");
  EXPECT_EQ(pairsText({tx("d", "-49.90", "2025-03-01", "Stadtwerke Nord GmbH"),
                       tx("c", "49.90", "2025-03-16", "Stadtwerke Nord GmbH")}),
            "");
  EXPECT_EQ(pairsText({tx("d", "-49.90", "2025-03-01", "Stadtwerke"),
                       tx("c", "49.90", "2025-03-02", "Stadtwerke", "DE2")}),
            "");
  // The first word of the name is enough, whatever its case, as long as no IBANs contradict it.
  EXPECT_EQ(pairsText({tx("d", "-49.90", "2025-03-01", "Müller GmbH"),
                       tx("c", "49.90", "2025-03-02", "MÜLLER-Bau")}),
            "d/c;");
  // First words alone would pair a supplier with a customer: their IBANs differ.
  EXPECT_EQ(pairsText({tx("d", "-49.90", "2025-03-01", "Müller GmbH", "DE1", "DE11 1111"),
                       tx("c", "49.90", "2025-03-02", "Müller Bau", "DE1", "DE222222")}),
            "");
  // The IBANs are equal once blanks and case are removed, so the pair stands.
  EXPECT_EQ(pairsText({tx("d", "-49.90", "2025-03-01", "Müller GmbH", "DE1", "de11 1111"),
                       tx("c", "49.90", "2025-03-02", "Müller Bau", "DE1", "DE111111")}),
            "d/c;");
  EXPECT_EQ(pairsText({tx("d", "-5", "2025-03-01", "AB"), tx("c", "5", "2025-03-01", "AB")}), "");
  // One credit returns one debit, and the nearest earlier one wins: d2 is a day before it, d1 five
  // days.
  EXPECT_EQ(
      pairsText({tx("d1", "-20", "2025-03-01", "Kiosk"), tx("d2", "-20", "2025-03-05", "Kiosk"),
                 tx("c", "20", "2025-03-06", "Kiosk")}),
      "d2/c;");
  // d2 is as near as d1 but booked after the credit, so it cannot be what was returned.
  EXPECT_EQ(pairsText({tx("d1", "-20", "2025-03-04", "Kiosk"), tx("c", "20", "2025-03-06", "Kiosk"),
                       tx("d2", "-20", "2025-03-08", "Kiosk")}),
            "d1/c;");
}

}  // namespace
}  // namespace korvane
