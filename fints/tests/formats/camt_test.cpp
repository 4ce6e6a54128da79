/*
 * Feeds small camt documents to Camt::_parse and checks the sign, counterparty, purpose, dates and
 * status of the transactions, and the message for each kind of fault. doc() wraps entries in a
 * statement, entry() and detail() supply the usual parts, and read() flattens the parsed
 * statements into one list. error() takes the same path but keeps only the text of the
 * FormatError.
 */
#include "fints/src/formats/camt.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "fints/src/core/errors.h"

namespace korvane::fints {
namespace {

// The statement element has a prefix bound to a different namespace than the document around it,
// so whatever is built on doc() also relies on elements being found by their local name.
std::string doc(const std::string& entries) {
  return "<?xml version=\"1.0\"?><Document "
         "xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.02\">"
         "<BkToCstmrStmt><GrpHdr/><s:Stmt xmlns:s=\"urn:x\">" +
         entries + "</s:Stmt></BkToCstmrStmt></Document>";
}

// Supplies amount, indicator and booking date, with `inner` placed after them. There is no value
// date and no status unless `inner` brings them, which lets tests see the fallbacks.
std::string entry(const std::string& inner, const std::string& amount = "100.00",
                  const std::string& indicator = "CRDT") {
  return "<Ntry><Amt Ccy=\"EUR\">" + amount + "</Amt><CdtDbtInd>" + indicator + "</CdtDbtInd>" +
         "<BookgDt><Dt>2024-03-01</Dt></BookgDt>" + inner + "</Ntry>";
}

std::vector<Transaction> read(const std::string& text,
                              std::optional<TransactionStatus> status = std::nullopt) {
  // A fresh budget for each call, so records read in one call do not count against the next.
  RecordBudget budget;
  std::vector<Transaction> out;
  for (auto& s : Camt::_parse(text, status, budget))
    for (auto& t : s.transactions) out.push_back(t);
  return out;
}

// Gives "ok" when nothing is thrown, so a fault that was let through shows up as a mismatch.
std::string error(const std::string& text) {
  try {
    read(text);
  } catch (const FormatError& e) {
    return e.what();
  }
  return "ok";
}

// The party is set as the debtor, the counterparty of a credit. `more` goes in last and can give
// the detail a direction of its own.
std::string detail(const std::string& amount, const std::string& party,
                   const std::string& more = "") {
  return "<TxDtls><AmtDtls><TxAmt><Amt Ccy=\"EUR\">" + amount + "</Amt></TxAmt></AmtDtls>" +
         "<RltdPties><Dbtr><Nm>" + party + "</Nm></Dbtr></RltdPties>" + more + "</TxDtls>";
}

TEST(Camt, EntriesPartiesAndPurposes) {
  // The counterparty of a credit is the debtor and that of a debit the creditor, so "Wir" must not
  // turn up in either result. The second entry has its name one level deeper, inside Pty, where it
  // must be found too.
  auto t = read(doc(entry("<NtryDtls><TxDtls><Refs><EndToEndId>NOTPROVIDED</EndToEndId>"
                          "<AcctSvcrRef>R9</AcctSvcrRef></Refs>"
                          "<RltdPties><Dbtr><Nm>Kunde AG</Nm></Dbtr><DbtrAcct><Id><IBAN>"
                          "DE89370400440532013000</IBAN></Id></DbtrAcct>"
                          "<Cdtr><Nm>Wir</Nm></Cdtr></RltdPties>"
                          "<RmtInf><Ustrd>EREF+E1 SVWZ+RE-2024-001</Ustrd></RmtInf>"
                          "</TxDtls></NtryDtls>") +
                    entry("<AddtlNtryInf>Lastschrift</AddtlNtryInf><NtryDtls><TxDtls>"
                          "<RltdPties><Dbtr><Nm>Wir</Nm></Dbtr><Cdtr><Pty><Nm>Stadtwerke</Nm>"
                          "</Pty></Cdtr></RltdPties><RmtInf><Ustrd>" +
                              std::string(35, 'a') +
                              "</Ustrd><Ustrd>bc</Ustrd></RmtInf>"
                              "</TxDtls></NtryDtls>",
                          "12.5", "DBIT")));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].amount, Amount(10000, 2, "EUR"));
  EXPECT_EQ(t[0].counterpartyName, "Kunde AG");
  EXPECT_EQ(t[0].counterpartyIban, "DE89370400440532013000");
  // Only the text behind SVWZ is the purpose; the EREF keyword in front is taken off.
  EXPECT_EQ(t[0].purpose, "RE-2024-001");
  // NOTPROVIDED counts as no reference, and the E1 from the purpose text does not take its place.
  EXPECT_EQ(t[0].endToEndId, std::nullopt);
  EXPECT_EQ(t[0].reference, "R9");
  EXPECT_EQ(t[0].valueDate, (Date{2024, 3, 1}));  // no value date: the booking date
  // The single decimal of 12.5 is filled up to two, and DBIT makes the amount negative: -1250
  // hundredths.
  EXPECT_EQ(t[1].amount, Amount(-1250, 2, "EUR"));
  EXPECT_EQ(t[1].counterpartyName, "Stadtwerke");
  EXPECT_EQ(t[1].purpose, std::string(35, 'a') + "bc");  // a full line goes on without a blank
  EXPECT_EQ(t[1].bookingText, "Lastschrift");
}

TEST(Camt, ReversalsReturnsAndStatus) {
  // The status is read both from a nested Cd and from plain text in Sts. INFO comes out as
  // pending, just as PDNG does.
  auto t = read(
      doc(entry("<RvslInd>1</RvslInd><NtryDtls>" + detail("5.00", "Zahler") + "</NtryDtls>", "5.00",
                "DBIT") +
          entry("<Sts><Cd>PDNG</Cd></Sts>") + entry("<Sts>INFO</Sts>") + entry("<Sts>BOOK</Sts>")));
  ASSERT_EQ(t.size(), 4u);
  // The indicator already gives the final direction: DBIT stays negative, and the reversal flag is
  // noted without turning the sign again.
  EXPECT_EQ(t[0].amount, Amount(-500, 2, "EUR"));
  EXPECT_TRUE(t[0].isReversal);
  EXPECT_EQ(t[0].counterpartyName, "Zahler");  // a reversed debit names the debtor
  EXPECT_EQ(t[1].status, TransactionStatus::pending);
  EXPECT_EQ(t[2].status, TransactionStatus::pending);
  EXPECT_EQ(t[3].status, TransactionStatus::booked);
  // A status given by the caller wins over the BOOK in the document.
  for (const auto& p : read(doc(entry("<Sts>BOOK</Sts>")), TransactionStatus::pending))
    EXPECT_EQ(p.status, TransactionStatus::pending);
}

TEST(Camt, BatchEntriesSplitOnlyWhenTheyAddUp) {
  // 60 + 40 makes the 100.00 of the entry, so each detail becomes a transaction of its own.
  auto split =
      read(doc(entry("<NtryDtls>" + detail("60.00", "A") + detail("40.00", "B") + "</NtryDtls>")));
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[1].counterpartyName, "B");
  // 60 + 30 is only 90, so the entry stays one transaction with its full 100.00. It has two
  // different parties, so no counterparty is named.
  auto whole =
      read(doc(entry("<NtryDtls>" + detail("60.00", "A") + detail("30.00", "B") + "</NtryDtls>")));
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].amount, Amount(10000, 2, "EUR"));
  EXPECT_EQ(whole[0].counterpartyName, std::nullopt);
  // A detail of the other direction takes its own sign: 110 - 10 = 100.
  auto mixed =
      read(doc(entry("<NtryDtls>" + detail("110.00", "A") +
                     detail("10.00", "B", "<CdtDbtInd>DBIT</CdtDbtInd>") + "</NtryDtls>")));
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(mixed[1].amount, Amount(-1000, 2, "EUR"));
}

TEST(Camt, FaultsRejectTheWholeDocument) {
  // A message element without a statement and a statement without its message element fail with
  // the same text.
  EXPECT_EQ(error("<Document><BkToCstmrStmt><GrpHdr/></BkToCstmrStmt></Document>"),
            "camt document without report, statement or notification");
  EXPECT_EQ(error("<Stmt><Ntry/></Stmt>"),
            "camt document without report, statement or notification");
  // The next entries grow step by step: each supplies what the one before lacked or had wrong, up
  // to the missing date, so each check is reached in turn.
  EXPECT_EQ(error(doc("<Ntry><CdtDbtInd>CRDT</CdtDbtInd></Ntry>")), "camt entry without amount");
  EXPECT_EQ(error(doc("<Ntry><Amt>1</Amt></Ntry>")), "camt amount without currency");
  EXPECT_EQ(error(doc("<Ntry><Amt Ccy=\"eur\">1</Amt></Ntry>")), "Invalid camt currency");
  EXPECT_EQ(error(doc("<Ntry><Amt Ccy=\"EUR\">1</Amt></Ntry>")),
            "camt entry without credit/debit indicator");
  EXPECT_EQ(error(doc("<Ntry><Amt Ccy=\"EUR\">1</Amt><CdtDbtInd>X</CdtDbtInd></Ntry>")),
            "camt credit/debit indicator is neither CRDT nor DBIT");
  EXPECT_EQ(error(doc("<Ntry><Amt Ccy=\"EUR\">1</Amt><CdtDbtInd>CRDT</CdtDbtInd></Ntry>")),
            "camt entry without date");
  // The booking date that entry() adds is valid, yet it must not stand in for a value date that is
  // present but wrong. 2024 is a leap year, but its February still ends on the 29th.
  EXPECT_EQ(error(doc(entry("<ValDt><Dt>2024-02-30</Dt></ValDt>"))), "Unreadable camt date");
  // The direction belongs to the indicator alone, so the amount may not carry a sign.
  EXPECT_EQ(error(doc(entry("", "-1.00"))), "Negative camt amount");
  // Text beyond the length limit is an error; cutting it short would lose part of the purpose
  // unnoticed.
  EXPECT_EQ(error(doc(entry("<NtryDtls><TxDtls><RmtInf><Ustrd>" + std::string(65537, 'x') +
                            "</Ustrd></RmtInf></TxDtls></NtryDtls>"))),
            "camt remittance information too long");
  // Only the start is compared, because the position in the document follows. The part before <x/>
  // is valid, so the failure comes from what stands after the root element.
  EXPECT_EQ(
      error(doc(entry("")) + "<x/>").rfind("Invalid XML: a second root element at position", 0),
      0u);
}

}  // namespace
}  // namespace korvane::fints
