/*
 * Checks the MT940 and MT942 reader from the bottom up: withLineFeeds unifies the line ends,
 * SwiftFields cuts the text at its tags, and Mt940::parse builds statements and transactions from
 * the fields. statement() sets the inner fields between two balances, and since the parser adds up
 * the transactions, a test has to pass the closing balance that follows from them. mt940Error()
 * gives the text of the FormatError for input that must be refused.
 */
#include "fints/src/formats/mt940.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "fints/src/core/errors.h"

namespace korvane::fints {
namespace {

// A statement with the given inner fields between balances of 100,00 EUR
// and `closing`.
std::string statement(const std::string& inner, const std::string& closing = "100,00",
                      const std::string& from = "231227", const std::string& to = "240102") {
  // Both balances are credits, and `from` and `to` are their dates as YYMMDD. The parser checks
  // their order and needs them to place booking dates, which have only a month and a day.
  return ":20:REF1\r\n:25:DE12 3456 7890 1234 5678 90\r\n:28C:1/1\r\n:60F:C" + from +
         "EUR100,00\r\n" + inner + ":62F:C" + to + "EUR" + closing + "\r\n-\r\n";
}

// Gives "ok" when the text is accepted, which the limit test below also uses as its expected
// result.
std::string mt940Error(const std::string& text) {
  try {
    Mt940::parse(text);
  } catch (const FormatError& e) {
    return e.what();
  }
  return "ok";
}

TEST(Mt940, FieldsAndLineEnds) {
  // CRLF and a lone CR both become a line feed, and blanks before the first text are dropped.
  EXPECT_EQ(withLineFeeds("  a\r\nb\rc"), "a\nb\nc");
  // "@@" stands for a line end only where the text has no real one. The next line contains a line
  // feed, so its "@@" stays as content.
  EXPECT_EQ(withLineFeeds(":20:X@@:25:Y"), ":20:X\n:25:Y");
  EXPECT_EQ(withLineFeeds("a\nb@@c"), "a\nb@@c");
  // Text before the first tag is skipped, and a line without a tag belongs to the field above it.
  // The dash before :62F: neither hides that tag nor ends up in the content of :20:.
  SwiftFields f("junk\n:20:A\nmore\n-:62F:C\n");
  auto a = f.next();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->tag, "20");
  EXPECT_EQ(a->content, "A\nmore\n");
  auto b = f.next();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->tag, "62F");
  EXPECT_FALSE(f.next());

  const std::string crlf =
      statement(":61:2312281229D12,50NTRFNONREF//B1\r\n:86:Miete\r\n", "87,50");
  std::string lf = crlf, at = crlf;
  // Neither replacement contains a carriage return, so both loops come to an end.
  for (std::size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.replace(p, 2, "\n");
  for (std::size_t p; (p = at.find("\r\n")) != std::string::npos;) at.replace(p, 2, "@@");
  auto s1 = Mt940::parse(crlf), s2 = Mt940::parse(lf), s3 = Mt940::parse(at);
  ASSERT_EQ(s1.size(), 1u);
  // The three texts differ only in their line ends, so their transactions must be equal.
  EXPECT_EQ(s1[0].transactions, s2[0].transactions);
  EXPECT_EQ(s1[0].transactions, s3[0].transactions);
  EXPECT_EQ(s1[0].account, "DE12 3456 7890 1234 5678 90");
}

TEST(Mt940, TransactionLinesAndBookingDates) {
  // From 100,00 the lines give -12,50, +10,00, +1,00 and -1,00, which makes 97,50. The sum comes
  // out only if RD counts as a credit and RC as a debit.
  auto s =
      Mt940::parse(statement(":61:2312281229D12,50NTRFNONREF//B1\r\n"
                             ":61:2312280102C10,00NTRFX\r\n"
                             ":86:166?00GUTSCHRIFT?20EREF+E1?21SVWZ+Rechnung 1?31DE893704"
                             "00440532013000?32Muster GmbH\r\n"
                             ":61:231230RD1,00NMSCX\r\n:86:Miete Januar\r\n"
                             ":61:231231RC1,00NMSCX\r\n",
                             "97,50"));
  ASSERT_EQ(s[0].transactions.size(), 4u);
  const Transaction& t = s[0].transactions[0];
  EXPECT_EQ(t.valueDate, (Date{2023, 12, 28}));
  EXPECT_EQ(t.bookingDate, (Date{2023, 12, 29}));
  EXPECT_EQ(t.amount, Amount(-1250, 2, "EUR"));
  // The reference is what follows the //; the second transaction has none and so gives no value.
  EXPECT_EQ(t.reference, "B1");
  const Transaction& u = s[0].transactions[1];
  // 0102 has no year of its own. Next to the value date 2023-12-28 it means 2 January 2024, not a
  // day almost a year earlier.
  EXPECT_EQ(u.bookingDate, (Date{2024, 1, 2}));
  // In the structured :86: the subfield ?00 holds the booking text, ?20 and ?21 the purpose with
  // its SEPA keywords, ?31 the IBAN and ?32 the name. Without subfields, as in the third
  // transaction, the whole text is the purpose.
  EXPECT_EQ(u.bookingText, "GUTSCHRIFT");
  EXPECT_EQ(u.endToEndId, "E1");
  EXPECT_EQ(u.purpose, "Rechnung 1");
  EXPECT_EQ(u.counterpartyName, "Muster GmbH");
  EXPECT_EQ(u.counterpartyIban, "DE89370400440532013000");
  EXPECT_EQ(u.reference, std::nullopt);
  EXPECT_EQ(s[0].transactions[2].amount, Amount(100, 2, "EUR"));  // RD: positive
  EXPECT_TRUE(s[0].transactions[2].isReversal);
  EXPECT_EQ(s[0].transactions[2].purpose, "Miete Januar");
  EXPECT_EQ(s[0].transactions[3].amount, Amount(-100, 2, "EUR"));  // RC: negative
  EXPECT_TRUE(s[0].transactions[3].isReversal);

  // 2023 has no 29 February, so the booking date 0229 is drawn back to the 28th. The impossible
  // 1332 in the next check is an error instead.
  auto feb = Mt940::parse(statement(":61:2302280229C1,00NTRFX\r\n", "101,00", "230201", "230228"));
  EXPECT_EQ(feb[0].transactions[0].bookingDate, (Date{2023, 2, 28}));
  EXPECT_EQ(mt940Error(statement(":61:2302281332C1,00NTRFX\r\n", "101,00", "230201", "230228")),
            "Invalid booking date");
  auto notProvided =
      Mt940::parse(statement(":61:231228C1,00NTRFX\r\n:86:166?20EREF+NOTPROVIDED\r\n", "101,00"));
  EXPECT_EQ(notProvided[0].transactions[0].endToEndId, std::nullopt);
}

TEST(Mt940, StatementsAndBalances) {
  // Empty or blank data simply means no statements, whereas text in which no field can be found is
  // refused.
  EXPECT_TRUE(Mt940::parse("").empty());
  EXPECT_TRUE(Mt940::parse(" \r\n\t").empty());
  EXPECT_EQ(mt940Error("Kontoauszug"), "MT940 data without fields");
  EXPECT_EQ(Mt940::parse(statement("") + statement("")).size(), 2u);
  EXPECT_EQ(mt940Error(":20:A\n:25:X\n:25:Y\n"), "MT940 statement with two accounts");
  // 100,00 + 10,00 is 110,00, so a difference of a single cent is enough to refuse the statement.
  EXPECT_EQ(mt940Error(statement(":61:231228C10,00NTRFX\r\n", "110,01")),
            "MT940 transactions do not add up to the closing balance");
  EXPECT_EQ(mt940Error(statement("", "100,00", "240102", "231227")),
            "MT940 closing balance dated before the opening balance");
  EXPECT_EQ(mt940Error(":20:A\n:60F:C231227EUR1,00\n"), "MT940 statement with only one of its balances");
  // An amount in :61: names no currency, so it has to come from a balance or from :34F:, and here
  // there is neither.
  EXPECT_EQ(mt940Error(":20:A\n:61:231228C1,00NTRFX\n"), "MT940 statement without currency");
  EXPECT_EQ(mt940Error(":20:A\n:60F:X231227EUR1,00\n"), "Unreadable MT940 balance");
  EXPECT_EQ(mt940Error(":20:A\n:60F:C231232EUR1,00\n"), "Invalid balance date");
  EXPECT_EQ(mt940Error(":20:A\n:13D:2313011200+0100\n"), "Invalid MT940 creation date");
  EXPECT_EQ(mt940Error(":20:A\n:34F:EUR0,\n:61:23122X8C1,00NTRFX\n"),
            "Unreadable MT940 transaction line (:61:)");
  // The statement-level :86: is dropped; MT942 takes its currency from :34F:.
  auto s = Mt940::parse(
      ":20:A\n:34F:EUR0,\n:13D:2312281200+0100\n:61:231228C1,00NTRFX\n"
      ":86:first\n:86:statement info\n");
  ASSERT_EQ(s[0].transactions.size(), 1u);
  EXPECT_EQ(s[0].transactions[0].purpose, "first");
  // A balance date "0": the span falls back to the value and creation dates.
  EXPECT_EQ(Mt940::parse(":20:A\n:60F:C0EUR1,00\n:61:2312280101C1,00NTRFX\n:62F:C0EUR2,00\n")[0]
                .transactions[0]
                .bookingDate,
            (Date{2024, 1, 1}));
}

TEST(Mt940, LimitsOfFieldsAndRecords) {
  // The content runs to the next tag line, its line feed included.
  EXPECT_EQ(mt940Error(":20:A\n:86:" + std::string(65535, 'x') + "\n"), "ok");
  EXPECT_EQ(mt940Error(":20:A\n:86:" + std::string(65537, 'x')), "MT940 field :86: too long");
  std::string many = ":20:A\n:34F:EUR0,\n";
  // The statement counts as a record too, so 200000 transactions make 200001 and exceed the limit
  // by one.
  for (int i = 0; i < 200000; ++i) many += ":61:231228C1,00NTRFX\n";
  EXPECT_EQ(mt940Error(many), "More than 200000 statements and transactions");
}

}  // namespace
}  // namespace korvane::fints
