/*
 * Checks which open invoices and expenses PaymentMatcher assigns to a bank transaction, as
 * automatic matches, scored suggestions and split proposals. The first tests feed hand-made
 * bookings and mostly compare a compact text of the allocations, so amounts, order and rounding
 * are checked at once. The last test builds random purposes, works out the expected result by slow
 * scans over the documents, and demands the same from the matcher. A matching rule changed in the
 * matcher therefore has to change in those scans too.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/src/bank/bank.h"
#include "core/src/base/regex.h"
#include "core/src/base/text_case.h"
#include "core/tests/support/bank_records.h"

namespace korvane {
namespace {

using testing::bankTx;
using testing::isoDay;
using testing::openExpense;
using testing::openInvoice;

// Each call of auto_ builds a fresh matcher over whatever docs and txs hold at that moment, so a
// test can replace either list between calls.
struct Fixture {
  std::vector<SalesDoc> docs;
  std::vector<BankTransaction> txs;
  Books books{CompanySettings{}, {}};

  // The limit is the largest difference that may be booked as rounding; with 0 the amount has to
  // fit exactly.
  std::vector<AutoMatch> auto_(const char* limit = "0") {
    PaymentMatcher m(books, Decimal::parse(limit));
    return m.autoMatches(refsOf(txs), refsOf(docs));
  }
};

std::string allocationsText(const AutoMatch& m) {
  std::string out;
  for (const auto& a : m.allocations)
    out += a.docId.value_or(a.expenseId.value_or("-")) + "=" + a.amount.toString() + ";";
  for (const auto& [id, v] : m.rounding) out += "r:" + id + "=" + v.toString() + ";";
  return out;
}

TEST(PaymentMatcher, NumbersInThePurposeAsTheyAreWritten) {
  Fixture f;
  f.docs = {openInvoice("a", "RE-2024-001", "100.00"), openInvoice("b", "R-12", "50.00")};
  // Case and separators do not count, so all three contain re2024001. In the last one the 5
  // follows a blank and so does not lengthen the number.
  for (const char* purpose : {"Rechnung RE 2024 001", "re2024/001 danke", "RE-2024-001 5 Stück"}) {
    f.txs = {bankTx("100.00", purpose)};
    auto m = f.auto_();
    ASSERT_EQ(m.size(), 1u) << purpose;
    EXPECT_EQ(allocationsText(m[0]), "a=100;");
  }
  for (const char* purpose : {"RE-2024-0012", "R-12", "Zahlung"}) {
    // The amount fits the invoice meant (50.00 for R-12, whose third character is the 1), so the
    // refusals come from the number alone: 0012 goes on after 001, r12 has fewer than six
    // characters, and Zahlung names nothing.
    f.txs = {bankTx(purpose[0] == 'R' && purpose[2] == '1' ? "50.00" : "100.00", purpose)};
    EXPECT_TRUE(f.auto_().empty()) << purpose;
  }
  EXPECT_TRUE(PaymentMatcher::_containsNumber("Re 2024-001", "re2024001"));
  EXPECT_FALSE(PaymentMatcher::_containsNumber("1re2024001", "re2024001", true));
  EXPECT_TRUE(PaymentMatcher::_hasNumber("Nr. 4711, danke", "4711"));
  EXPECT_FALSE(PaymentMatcher::_hasNumber("Nr. 47110", "4711"));
  // Letters outside a to z are dropped, not transcribed: Müller becomes mller, which equals
  // neither mueller nor muller.
  EXPECT_EQ(PaymentMatcher::_norm("Müller-Bau GmbH & Co."), "mllerbaugmbhco");
  EXPECT_TRUE(PaymentMatcher::_sameParty("Müller GmbH", "MÜLLER GMBH Köln"));
  EXPECT_FALSE(PaymentMatcher::_sameParty("ABC", "ABC GmbH"));
}

TEST(PaymentMatcher, SeveralInvoicesPiecesOfNumbersAndRounding) {
  Fixture f;
  f.docs = {openInvoice("a", "RE2024001", "60.00"), openInvoice("b", "RE2024001-K", "40.00"),
            openInvoice("c", "RE2024777", "40.00")};
  f.txs = {bankTx("40.00", "RE2024001-K")};
  EXPECT_EQ(allocationsText(f.auto_().at(0)), "b=40;");  // the shorter number is a piece of it
  f.txs = {bankTx("100.00", "RE2024001 und RE2024777")};
  EXPECT_EQ(allocationsText(f.auto_().at(0)), "a=60;c=40;");

  f.docs = {openInvoice("a", "RE2024001", "100.00")};
  // 0.05 is missing and lies within 0.10, so the payment is allocated as received and the rest
  // becomes rounding. With limit 0 the same booking finds nothing, and 100.20 is 0.20 too much
  // even for 0.10.
  f.txs = {bankTx("99.95", "RE2024001")};
  EXPECT_EQ(allocationsText(f.auto_("0.10").at(0)), "a=99.95;r:a=0.05;");
  EXPECT_TRUE(f.auto_().empty());
  f.txs = {bankTx("100.20", "RE2024001")};
  EXPECT_TRUE(f.auto_("0.10").empty());
  f.txs = {bankTx("50.00", "RE2024001"), bankTx("50.00", "RE2024001")};
  f.docs = {openInvoice("a", "RE2024001", "50.00")};
  EXPECT_TRUE(f.auto_().empty());  // two credits claim one invoice
}

TEST(PaymentMatcher, ExpensesByNumberOrByPartyAndDate) {
  Books books{CompanySettings{}, {}};
  std::vector<Expense> ex = {openExpense("x", "Baustoff Nord", "4711-A", "80.00"),
                             openExpense("y", "Baustoff Nord", "9999", "80.00")};
  auto run = [&](BankTransaction t) {
    std::vector<BankTransaction> txs{std::move(t)};
    return PaymentMatcher(books).autoMatchesExpenses(refsOf(txs), refsOf(ex));
  };
  // The number decides here, although both expenses share party and amount. Allocations of an
  // outgoing payment keep its minus sign.
  EXPECT_EQ(allocationsText(run(bankTx("-80.00", "Re 4711-A", "Baustoff Nord")).at(0)), "x=-80;");
  EXPECT_TRUE(run(bankTx("-80.00", "Einkauf", "Baustoff Nord")).empty());  // two candidates
  ex.pop_back();
  // With y gone, party and amount point to one expense. These are the outermost dates accepted;
  // the next loop goes one day further on either side.
  for (const char* date : {"2025-02-19", "2025-06-29"})
    EXPECT_EQ(run(bankTx("-80.00", "Einkauf", "Baustoff Nord GmbH", date)).size(), 1u) << date;
  for (const char* date : {"2025-02-18", "2025-06-30"})
    EXPECT_TRUE(run(bankTx("-80.00", "Einkauf", "Baustoff Nord GmbH", date)).empty()) << date;
}

TEST(PaymentMatcher, PreparedTransfers) {
  Books books{CompanySettings{}, {}};
  std::vector<Expense> ex = {openExpense("x", "Fliesen AG", "F-100", "70.00"),
                             openExpense("y", "Fliesen AG", "F-101", "30.00")};
  for (auto& e : ex) {
    e.transferId = "t1";
    e.transferPart = e.gross();
    e.transferPreparedAt = LocalDateTime(Date{2025, 3, 1}, 16);
  }
  auto run = [&](const char* date, const char* amount = "-100.00") {
    std::vector<BankTransaction> txs{bankTx(amount, "Sammelueberweisung", "Fliesen AG", date)};
    return PaymentMatcher(books).autoMatchesTransfers(refsOf(txs), refsOf(ex));
  };
  // The transfer was prepared on 1 March at 16:00, yet a booking dated that day counts, so days
  // are compared and not times. The last accepted day is 30 days later.
  for (const char* ok : {"2025-03-01", "2025-03-31"}) {
    auto m = run(ok);
    ASSERT_EQ(m.size(), 1u) << ok;
    EXPECT_EQ(m[0].transferId, "t1");
    EXPECT_EQ(allocationsText(m[0]), "x=-70;y=-30;");
  }
  for (const char* late : {"2025-02-28", "2025-04-01"}) EXPECT_TRUE(run(late).empty()) << late;
  EXPECT_TRUE(run("2025-03-05", "-90.00").empty());
}

TEST(PaymentMatcher, SuggestionsScoreAndExplain) {
  Fixture f;
  SalesDoc skonto = openInvoice("s", "RE-5001", "1000.00", "2025-03-01", "Hansen");
  skonto.skontoPercent = "2"_d;
  f.docs = {openInvoice("a", "RE-2024-001", "119.00", "2025-03-01", "Kunde Schmidt"), skonto};
  PaymentMatcher m(f.books);
  auto s = m.suggest(bankTx("119.00", "Danke", "Kunde Schmidt"), refsOf(f.docs));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].score, 45);
  EXPECT_EQ(s[0].reason, "Betrag entspricht offenem Betrag, Name des Zahlers passt");
  // 60 points for the number, 30 for the amount and 15 for the name would be 105; the score stops
  // at 100.
  s = m.suggest(bankTx("119.00", "RE-2024-001", "Kunde Schmidt"), refsOf(f.docs));
  EXPECT_EQ(s[0].score, 100);
  // 001 is the run of digits that ends RE-2024-001 and stands alone in the purpose. That gives 40
  // points, and a suggestion needs 30.
  s = m.suggest(bankTx("5.00", "Rechnung 001"), refsOf(f.docs));
  EXPECT_EQ(s[0].reason, "Nummer 001 im Verwendungszweck");
  EXPECT_TRUE(m.suggest(bankTx("980.04", "Zahlung"), refsOf(f.docs)).empty());  // 25 alone
  // 2 % off 1000.00 leaves 980.00, and 980.04 is near enough for 25 points; the name adds 15. At
  // 979.90 the discount no longer counts, and 15 points are too few.
  s = m.suggest(bankTx("980.04", "Zahlung", "Hansen"), refsOf(f.docs));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].reason,
            "Betrag entspricht offenem Betrag abzüglich Skonto, Name des Zahlers passt");
  EXPECT_TRUE(m.suggest(bankTx("979.90", "Zahlung", "Hansen"), refsOf(f.docs)).empty());
  EXPECT_TRUE(m.suggest(bankTx("-119.00", "RE-2024-001"), refsOf(f.docs)).empty());
}

TEST(PaymentMatcher, SplitProposals) {
  Fixture f;
  f.docs = {openInvoice("a", "RE-100", "100", "2025-01-01", "Meier Bau"),
            openInvoice("b", "RE-200", "200", "2025-01-02", "Meier Bau"),
            openInvoice("c", "RE-300", "300", "2025-01-03", "Meier Bau")};
  PaymentMatcher m(f.books);
  auto text = [](const std::vector<BankAllocation>& parts) {
    std::string out;
    for (const auto& p : parts) out += *p.docId + "=" + p.amount.toString() + ";";
    return out;
  };
  EXPECT_EQ(text(m.suggestSplit(bankTx("500", "Sammelzahlung", "Meier Bau GmbH"), refsOf(f.docs))),
            "b=200;c=300;");
  f.docs[2] = openInvoice("c", "RE-050", "50", "2025-01-03", "Meier Bau");
  // The purpose names all three invoices, so the money is handed out in turn until it is gone: 100
  // to a, the remaining 150 to b, nothing to c. That b and c together are exactly 250 does not
  // change this.
  EXPECT_EQ(text(m.suggestSplit(bankTx("250", "RE-100 RE-200 RE-050", "X"), refsOf(f.docs))),
            "a=100;b=150;");
  std::vector<SalesDoc> many;
  for (int i = 0; i < 21; ++i)
    many.push_back(openInvoice("d" + std::to_string(i), "N" + std::to_string(i), "10", "2025-01-01",
                               "Meier Bau"));
  // Any two of these add up to 20, but with 21 candidates no combination is proposed. The number
  // of combinations doubles with each further document.
  EXPECT_TRUE(m.suggestSplit(bankTx("20", "Zahlung", "Meier Bau"), refsOf(many)).empty());
  many.resize(20);
  EXPECT_EQ(m.suggestSplit(bankTx("20", "Zahlung", "Meier Bau"), refsOf(many)).size(), 2u);
}

// ---- The plain definitions, scanning every document, against the indexed matcher ----

bool referenceContains(const std::string& text, const std::string& number, bool strictStart) {
  // The number has to be normalised already: only the text is lowered here, and the characters
  // enter the pattern unescaped. For re1 the pattern is r[^a-z0-9]*e[^a-z0-9]*1(?![0-9]). An empty
  // number would leave a pattern that matches almost any text.
  if (number.empty()) return false;
  std::string pattern = strictStart ? "(?<![0-9])" : "";
  for (std::size_t i = 0; i < number.size(); ++i)
    pattern += (i ? "[^a-z0-9]*" : "") + std::string(1, number[i]);
  pattern += "(?![0-9])";
  return Regex(pattern).search(lowerText(text)).has_value();
}

std::string randomPurpose(std::mt19937& rng, const std::vector<std::string>& numbers) {
  static const std::vector<std::string> pieces = {
      " ", "-", "/", "ä", "Ü", "ß", "1", "9", "0", "Rechnung ", "RE", "Nr.", "KD", "  ", "é"};
  std::string out;
  const int n = static_cast<int>(rng() % 6);
  for (int i = 0; i < n; ++i) {
    if (rng() % 3 == 0) {
      // A number with separators sprinkled between its characters.
      const std::string& number = numbers[rng() % numbers.size()];
      for (char c : number) {
        out += c;
        if (rng() % 4 == 0) out += pieces[rng() % 3];
      }
    } else {
      out += pieces[rng() % pieces.size()];
    }
  }
  return out;
}

TEST(PaymentMatcher, IndexedMatchingGivesThePartsResults) {
  // The seed is fixed and choices are remainders of the generator's own output, so each run sees
  // the same purposes.
  std::mt19937 rng(20250301);
  std::vector<SalesDoc> docs;
  // RE-2024-001 and RE2024001 normalise to the same text, 123456 is contained in KD123456, and
  // Ä-77 shrinks to 77, too short for an automatic match.
  std::vector<std::string> raw = {"RE-2024-001",  "RE2024001", "2024-0010", "A-1000001",
                                  "RE 2024 0012", "Ä-77",      "KD123456",  "123456"};
  for (std::size_t i = 0; i < raw.size(); ++i)
    docs.push_back(openInvoice("d" + std::to_string(i), raw[i], i % 2 ? "50.00" : "100.00",
                               "2025-01-01", i % 3 ? "Bau GmbH" : "Müller"));
  Books books{CompanySettings{}, {}};
  int matched = 0, suggested = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string purpose = randomPurpose(rng, raw);
    const std::string counterparty = round % 2 ? "Müller" : "";
    for (const std::string& number : raw) {
      const std::string norm = PaymentMatcher::_norm(number);
      for (bool strict : {false, true})
        ASSERT_EQ(PaymentMatcher::_containsNumber(purpose, norm, strict),
                  referenceContains(purpose, norm, strict))
            << purpose << " / " << number;
    }
    // autoMatches by its plain definition: hits of six or more characters, pieces dropped.
    std::vector<const SalesDoc*> hits;
    for (const SalesDoc& d : docs) {
      const std::string norm = PaymentMatcher::_norm(*d.number);
      if (norm.size() >= 6 && referenceContains(purpose, norm, false)) hits.push_back(&d);
    }
    std::vector<const SalesDoc*> kept;
    // A hit contained in another hit is dropped: KD123456 in the purpose also finds 123456, and
    // the longer one stays. Two documents with the same normalised number contain each other, so
    // both go.
    for (const SalesDoc* h : hits) {
      const std::string nh = PaymentMatcher::_norm(*h->number);
      bool piece = false;
      for (const SalesDoc* g : hits)
        piece =
            piece || (g != h && PaymentMatcher::_norm(*g->number).find(nh) != std::string::npos);
      if (!piece) kept.push_back(h);
    }
    // The booking gets exactly the sum of the kept invoices, so a missing match cannot be due to
    // the amount.
    Decimal sum;
    for (const SalesDoc* k : kept) sum += books.openOf(*k);
    std::vector<BankTransaction> txs{
        bankTx(kept.empty() ? "100.00" : sum.toString().c_str(), purpose, counterparty)};
    auto found = PaymentMatcher(books).autoMatches(refsOf(txs), refsOf(docs));
    ASSERT_EQ(found.size(), kept.empty() || PaymentMatcher::_norm(purpose).empty() ? 0u : 1u)
        << purpose;
    matched += found.empty() ? 0 : 1;
    if (!found.empty()) {
      ASSERT_EQ(found[0].allocations.size(), kept.size()) << purpose;
      for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(found[0].allocations[i].docId, kept[i]->id) << purpose;
    }
    // suggest by its plain definition: every open document scored.
    std::vector<std::pair<std::string, int>> expected;
    for (const SalesDoc& d : docs) {
      const Decimal open = books.openOf(d);
      int points = 0;
      const std::string norm = PaymentMatcher::_norm(*d.number);
      static const Regex tail("\\d{3,}$");
      auto t = tail.search(*d.number);
      // The full number may also stand in the counterparty's name, the tail of digits counts in
      // the purpose alone, and the two never add up.
      if (referenceContains(purpose + " " + counterparty, norm, false))
        points += 60;
      else if (t && Regex("(^|[^0-9])" + std::string(t->text()) + "([^0-9]|$)").search(purpose))
        points += 40;
      if (txs[0].amount == open) points += 30;
      const std::string buyer = PaymentMatcher::_norm(d.buyerName);
      if (buyer.size() >= 4 &&
          PaymentMatcher::_norm(counterparty).find(buyer.substr(0, 10)) != std::string::npos)
        points += 15;
      if (points >= 30) expected.emplace_back(d.id, std::min(points, 100));
    }
    // Equal scores stay in document order, and the comparison below holds the matcher to that as
    // well.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    auto got = PaymentMatcher(books).suggest(txs[0], refsOf(docs));
    suggested += got.empty() ? 0 : 1;
    ASSERT_EQ(got.size(), expected.size()) << purpose;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].doc->id, expected[i].first) << purpose;
      EXPECT_EQ(got[i].score, expected[i].second) << purpose;
    }
  }
  // The generated purposes reach both sides of every rule.
  EXPECT_GT(matched, 40);
  EXPECT_LT(matched, 360);
  EXPECT_GT(suggested, 40);
}

}  // namespace
}  // namespace korvane
