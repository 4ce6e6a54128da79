/*
 * Checks the two functions that turn downloaded data into one list, booked transactions first and
 * pending ones after them. MT940 arrives in pieces that may be cut anywhere, so these are joined
 * before parsing, while camt arrives as whole documents. Both sources of a call share one record
 * budget.
 */
#include "fints/src/formats/statement_readers.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"

namespace korvane::fints {
namespace {

// The opening balance is zero, so the closing balance a test appends is simply the sum of its
// transactions.
const std::string kHead = ":20:A\n:25:X\n:60F:C240101EUR0,00\n";

TEST(StatementReaders, PiecesAreJoinedWhereAPageCutThem) {
  EXPECT_TRUE(mt940Transactions({}, std::nullopt, {}).empty());
  EXPECT_TRUE(camtTransactions({}, {}).empty());
  // Cut in the middle of the :86: line, then a tag without a line end before it.
  auto t = mt940Transactions({kHead + ":61:240102C1,00NTRFX\n:86:Mie", "te\n:61:240102C2,00NTRFX",
                              ":86:B", "\xEF\xBB\xBF:62F:C240102EUR3,00\n", "\xEF\xBB\xBF", ""},
                             std::nullopt, {});
  // The byte order marks and the empty piece leave no trace: :62F: is still found, and 1,00 + 2,00
  // matches its 3,00.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].purpose, "Miete");
  EXPECT_EQ(t[1].purpose, "B");
  // Without any line end the pieces are joined with "@@".
  auto at = mt940Transactions({":20:A@@:34F:USD0,@@:61:240102C1,00NTRFX", ":86:Z"},
                              std::string("EUR"), {":20:P@@:61:240103D1,00NTRFX"});
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0].purpose, "Z");
  // The third argument holds the pending data, and its transactions follow the booked ones.
  EXPECT_EQ(at[1].status, TransactionStatus::pending);
  EXPECT_EQ(at[0].amount.currency(), "USD");
  EXPECT_EQ(at[1].amount.currency(), "EUR");  // a statement without one takes the account's
}

TEST(StatementReaders, BytesThatAreNoUtf8AreDecodedPieceByPiece) {
  // A lone FC byte is not valid UTF-8, so the piece is read as Latin-1, where it is ü.
  auto t = mt940Transactions(
      {kHead + ":61:240102C1,00NTRFX\n:86:M\xFCller\n", ":62F:C240102EUR1,00\n"}, std::nullopt, {});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].purpose, "Müller");
}

TEST(StatementReaders, OneBudgetForBookedAndPending) {
  std::string block = ":20:A\n";
  // 150000 lines stay below the limit by themselves. Booked and pending together make 300000,
  // which only a shared budget notices.
  for (int i = 0; i < 150000; ++i) block += ":61:240102C1,00NTRFX\n";
  try {
    mt940Transactions({block}, std::string("EUR"), {block});
    ADD_FAILURE();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "More than 200000 statements and transactions");
  }
}

TEST(StatementReaders, PendingCamtDocumentsAreAllPending) {
  const std::string camt =
      "<Document><BkToCstmrAcctRpt><Rpt><Ntry><Amt Ccy=\"EUR\">1.00</Amt>"
      "<CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts><ValDt><Dt>2024-01-02</Dt></ValDt></Ntry>"
      "</Rpt></BkToCstmrAcctRpt></Document>";
  // The same document serves as booked and as pending; its BOOK status holds only in the first
  // role.
  auto t = camtTransactions({camt}, {camt});
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].status, TransactionStatus::booked);
  EXPECT_EQ(t[1].status, TransactionStatus::pending);
}

}  // namespace
}  // namespace korvane::fints
