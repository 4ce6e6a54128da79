/*
 * Checks how FinTS bookings and MT940 text become BankTransaction records. Most of it concerns the
 * identifier, a hash over the booking's content: it must come out the same on every reading, yet
 * differ between bookings and between identical repeats.
 */
#include "bank/src/fints_mapping.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

using fints::Amount;
using fints::Transaction;

// The texts carry stray blanks and the IBAN is in lower case with spaces, to show what the mapping
// tidies. The amount is 1250 with two decimals, that is 12.50.
Transaction booking() {
  return Transaction{.bookingDate = Date{2024, 3, 5},
                     .valueDate = Date{2024, 3, 6},
                     .amount = Amount(1250, 2, "EUR"),
                     .purpose = " Miete März ",
                     .counterpartyName = " Hausverwaltung ",
                     .counterpartyIban = "de89 3704 0044 0532 0130 00",
                     .endToEndId = "E1",
                     .reference = "B1"};
}

TEST(FintsMapping, RecognisesMt940Text) {
  EXPECT_TRUE(looksLikeMt940(":20:X\n:61:Y"));
  // A :20: tag alone is not enough; this text has no :61: booking line.
  EXPECT_FALSE(looksLikeMt940(":20:X\n:25:Y"));
  EXPECT_FALSE(looksLikeMt940("Buchungstag;Betrag"));
}

TEST(FintsMapping, StableIdentifiersFromTheContent) {
  const std::string account = "DE02120300000000202051";
  BankTransaction b = mapFintsTransaction(booking(), account);
  // The key joins account, booking date, amount, IBAN, purpose, end-to-end id and reference. 12.50
  // enters as 12.5 and the purpose trimmed, but the IBAN as delivered, although the record stores
  // it tidied. Any change to this form gives known bookings new ids.
  const std::string key =
      "DE02120300000000202051|2024-03-05|12.5|de89 3704 0044 0532 0130 00|Miete März|E1|B1";
  EXPECT_EQ(b.id, "fints-" + _hash(key));
  EXPECT_EQ(b.date, LocalDateTime(Date{2024, 3, 5}));
  EXPECT_EQ(b.amount, Decimal::parse("12.5"));
  EXPECT_EQ(b.counterparty, "Hausverwaltung");
  EXPECT_EQ(b.counterpartyIban, "DE89370400440532013000");
  EXPECT_EQ(b.purpose, "Miete März");
  EXPECT_EQ(b.accountIban, account);
  EXPECT_EQ(mapFintsTransaction(booking(), account).id, b.id);
  // The plus turns each lambda into a plain function pointer; without it the two would have
  // different types and could not share a list.
  for (auto change : {+[](Transaction& t) { t.purpose = "Miete April"; },
                      +[](Transaction& t) { t.endToEndId = "E2"; }}) {
    Transaction t = booking();
    change(t);
    EXPECT_NE(mapFintsTransaction(t, account).id, b.id);
  }
  EXPECT_NE(mapFintsTransaction(booking(), "DE1").id, b.id);

  Transaction debit = booking();
  debit.amount = Amount(-10000, 2, "EUR");
  // Without a booking date the value date, 6 March, steps in; a blank purpose gives way to the
  // booking text.
  debit.bookingDate.reset();
  debit.purpose = "  ";
  debit.bookingText = "Abschluss";
  BankTransaction d = mapFintsTransaction(debit, "");
  EXPECT_EQ(d.id, "fints-" + _hash("|2024-03-06|-100|de89 3704 0044 0532 0130 00|Abschluss|E1|B1"));
  EXPECT_EQ(d.purpose, "Abschluss");
  // The checks above call _hash on both sides and would not notice a changed function; these fixed
  // results do.
  EXPECT_EQ(_hash(""), "cbf29ce484222325");
  EXPECT_EQ(_hash("a"), "af63dc4c8601ec8c");
}

TEST(FintsMapping, RepeatedBookingsKeepTheirOwnIdentifiers) {
  Transaction pending = booking();
  pending.status = fints::TransactionStatus::pending;
  auto mapped = mapFintsTransactions({booking(), pending, booking(), booking()}, "A");
  // Four go in, three come out: the pending one is dropped.
  ASSERT_EQ(mapped.size(), 3u);
  EXPECT_EQ(mapped[0].id, mapFintsTransaction(booking(), "A").id);
  EXPECT_EQ(mapped[1].id, mapFintsTransaction(booking(), "A", 2).id);
  EXPECT_EQ(mapped[2].id, mapFintsTransaction(booking(), "A", 3).id);
  EXPECT_NE(mapped[1].id, mapped[0].id);
  // The same ids without the pending booking, so it does not shift the numbering of the repeats.
  EXPECT_EQ(mapFintsTransactions({booking(), booking(), booking()}, "A")[2].id, mapped[2].id);
}

TEST(FintsMapping, Mt940FilesNameTheirAccountOnlyByIban) {
  const std::string body =
      ":28C:1\n:60F:C240101EUR0,00\n:61:240105C12,50NTRFNONREF//B1\n"
      ":86:166?20SVWZ+Miete?32Mieter\n:62F:C240105EUR12,50\n";
  auto byIban = parseMt940(":20:A\n:25:DE12 3456 7890 1234 5678 90\n" + body);
  ASSERT_EQ(byIban.size(), 1u);
  EXPECT_EQ(byIban[0].accountIban, "DE12345678901234567890");
  EXPECT_EQ(byIban[0].purpose, "Miete");
  auto byNumber = parseMt940(":20:A\n:25:12345678/0123456789\n" + body);
  // Bank code and account number are no IBAN, so the account stays empty. As it is part of the
  // key, the ids differ too.
  EXPECT_EQ(byNumber[0].accountIban, "");
  EXPECT_NE(byNumber[0].id, byIban[0].id);
  try {
    parseMt940(":20:A\n:25:X\n:25:Y\n");
    // Reached only if the parser accepts two accounts in one statement.
    ADD_FAILURE();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "MT940-Datei nicht lesbar: MT940 statement with two accounts");
  }
}

}  // namespace
}  // namespace korvane
