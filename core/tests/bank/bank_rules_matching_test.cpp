#include <gtest/gtest.h>

#include "core/src/bank/bank.h"
#include "core/src/bank/bank_rules.h"
#include "core/tests/support/bank_records.h"

namespace korvane {
namespace {

using testing::bankTx;

TEST(BankRules, FiltersOfARule) {
  BankRule blank{.counterpartyContains = "  ", .purposeContains = "", .iban = " "};
  EXPECT_FALSE(blank.matches(bankTx("-10", "x", "y")));
  BankRule in{.counterpartyContains = "x", .direction = "in"};
  BankRule out{.counterpartyContains = "x", .direction = "out"};
  EXPECT_TRUE(in.matches(bankTx("0", "", "x")));
  EXPECT_TRUE(out.matches(bankTx("0", "", "x")));
  EXPECT_FALSE(in.matches(bankTx("-1", "", "x")));
  BankRule fifty{.counterpartyContains = "x", .minAmount = "50"_d, .maxAmount = "50"_d};
  EXPECT_TRUE(fifty.matches(bankTx("-50.00", "", "x")));
  EXPECT_TRUE(fifty.matches(bankTx("50.00", "", "x")));
  EXPECT_FALSE(fifty.matches(bankTx("50.01", "", "x")));
  BankRule spaced{.counterpartyContains = "stadtwerke nord gmbh"};
  EXPECT_TRUE(spaced.matches(bankTx("-1", "", "STADTWERKE\t  NORD GMBH")));
  BankRule byIban{.iban = "de02 1203 0000 0000 2020 51"};
  BankTransaction t = bankTx("-1", "", "");
  t.counterpartyIban = "DE02120300000000202051";
  EXPECT_TRUE(byIban.matches(t));
  BankRule wages{.purposeContains = "Lohn", .expenseCategory = ExpenseCategory::personnel};
  EXPECT_FALSE(wages.matches(bankTx("-100", "Lohnvorschuss März", "")));
  BankRule advance{.purposeContains = "Vorschuss", .expenseCategory = ExpenseCategory::personnel};
  EXPECT_TRUE(advance.matches(bankTx("-100", "Lohnvorschuss März", "")));
  BankRule off = spaced;
  off.enabled = false;
  EXPECT_FALSE(off.matches(bankTx("-1", "", "Stadtwerke Nord GmbH")));

  // Counted for many transactions at once, each rule fits the same ones.
  const std::vector<BankRule> rules{blank, in, out, fifty, spaced, byIban, wages, advance, off};
  const std::vector<BankTransaction> txs{bankTx("0", "", "x"),
                                         bankTx("-1", "", "x"),
                                         bankTx("-50.00", "", "x"),
                                         bankTx("50.01", "", "x"),
                                         t,
                                         bankTx("-1", "", "STADTWERKE\t  NORD GMBH"),
                                         bankTx("-100", "Lohnvorschuss März", ""),
                                         bankTx("-100", "Lohn März", "")};
  const std::vector<std::size_t> counts = matchCounts(rules, refsOf(txs));
  for (std::size_t i = 0; i < rules.size(); ++i) {
    std::size_t one = 0;
    for (const BankTransaction& x : txs) one += rules[i].matches(x) ? 1 : 0;
    EXPECT_EQ(counts[i], one) << i;
  }
}

TEST(BankRules, FirstMatchingRuleForWhatIsOpen) {
  std::vector<BankRule> rules{{.name = "A", .counterpartyContains = "bank"},
                              {.name = "B", .counterpartyContains = "bank"}};
  BankTransaction t = bankTx("-5.00", "Kontoführung", "Bank");
  EXPECT_EQ(ruleFor(t, rules)->name, "A");
  rules[0].enabled = false;
  EXPECT_EQ(ruleFor(t, rules)->name, "B");
  t.ignored = true;
  EXPECT_EQ(ruleFor(t, rules), nullptr);
  t.ignored = false;
  t.allocations.push_back({.kind = AllocationKind::fee, .amount = "-5"_d});
  EXPECT_EQ(ruleFor(t, rules), nullptr);
}

TEST(BankRules, WhatARuleBooksAndHowItReads) {
  BankRule fee{.name = "Gebühren",
               .counterpartyContains = "Sparkasse",
               .direction = "out",
               .minAmount = "1.5"_d,
               .kind = AllocationKind::account,
               .account = "4970"};
  BankTransaction t = bankTx("-12.00", "Entgelt", "Sparkasse");
  t.allocations.push_back({.kind = AllocationKind::fee, .amount = "-2"_d});
  BankAllocation a = fee.allocationFor(t);
  EXPECT_EQ(a.kind, AllocationKind::account);
  EXPECT_EQ(a.amount, "-10"_d);
  EXPECT_EQ(a.account, "4970");
  EXPECT_EQ(a.note, "Regel: Gebühren");
  EXPECT_EQ(fee.summary(),
            "Empfänger enthält „Sparkasse“, Ausgang, ab 1,5 € → Sonstiges Konto 4970");
  BankRule phone{.counterpartyContains = "Stadtwerke",
                 .direction = "out",
                 .kind = AllocationKind::expense,
                 .expenseCategory = ExpenseCategory::phone,
                 .expenseTaxRate = "19"_d};
  EXPECT_EQ(phone.summary(),
            "Empfänger enthält „Stadtwerke“, Ausgang → Ausgabe Telefon und Internet, 19 % USt");
  BankRule r = BankRule::fromTransaction(bankTx("-1", "x", ""), AllocationKind::fee);
  EXPECT_EQ(r.name, "Regel");
  EXPECT_EQ(r.direction, "out");
  EXPECT_FALSE(r.isValid());
  EXPECT_EQ(BankRule::fromTransaction(bankTx("1", "x", " Kunde "), AllocationKind::fee)
                .counterpartyContains,
            " Kunde ");
}

TEST(BankRules, ExpensesOfARuleAddUpToTheBankAmount) {
  BankRule rule{.name = "Telefon",
                .kind = AllocationKind::expense,
                .expenseCategory = ExpenseCategory::phone,
                .expenseTaxRate = "19"_d};
  BankTransaction t = bankTx("-119.00", "Rechnung 4711", "Telekom");
  t.counterpartyIban = "DE02";
  Expense e = rule.expenseFor(t);
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_EQ(e.lines[0].net, "100"_d);
  EXPECT_EQ(e.supplierName, "Telekom");
  EXPECT_EQ(e.note, "Aus Bankregel „Telefon“, Beleg fehlt");
  EXPECT_EQ(e.paymentReference, "Rechnung 4711");
  EXPECT_EQ(e.iban, "DE02");
  EXPECT_EQ(e.date, t.date);
  rule.expenseTaxRate = "7"_d;
  EXPECT_EQ(rule.expenseFor(bankTx("-10.00", "", "")).lines[0].net, "9.35"_d);
  rule.expenseTaxRate.reset();
  EXPECT_EQ(rule.expenseFor(bankTx("-10.00", "", "")).lines[0].net, "10"_d);
  // -10.18 at 19 %: 8.55 + 1.62 = 10.17; the missing cent stands at 0 %.
  rule.expenseTaxRate = "19"_d;
  Expense odd = rule.expenseFor(bankTx("-10.18", "", ""));
  ASSERT_EQ(odd.lines.size(), 2u);
  EXPECT_EQ(odd.lines[1].net, "0.01"_d);
  EXPECT_EQ(odd.lines[1].taxRate, "0"_d);
  EXPECT_EQ(odd.lines[1].category, ExpenseCategory::phone);
  for (const char* rate : {"7", "19"}) {
    rule.expenseTaxRate = Decimal::parse(rate);
    for (int cents = 1; cents <= 200000; ++cents) {
      BankTransaction debit;
      debit.amount = -Decimal(cents, 2);
      const Decimal gross = rule.expenseFor(debit).gross();
      if (gross != -debit.amount)
        FAIL() << rate << " % " << debit.amount.toString() << ": " << gross.toString();
    }
  }
}

// ---- Suggestions ----

struct History {
  std::vector<BankTransaction> txs;
  std::vector<Expense> expenses;

  void bookedAs(const char* amount, const char* purpose, const char* party, const char* date,
                ExpenseCategory category, const char* rate = "19") {
    Expense e = testing::openExpense("e" + std::to_string(expenses.size()), party, "", "1", date);
    e.lines[0].category = category;
    e.lines[0].taxRate = Decimal::parse(rate);
    BankTransaction t = bankTx(amount, purpose, party, date);
    t.allocations.push_back(
        {.kind = AllocationKind::expense, .amount = t.amount, .expenseId = e.id});
    expenses.push_back(e);
    txs.push_back(t);
  }
  void bookedAsKind(const char* amount, const char* purpose, const char* party, const char* date,
                    AllocationKind kind, const char* account = "") {
    BankTransaction t = bankTx(amount, purpose, party, date);
    t.allocations.push_back({.kind = kind, .amount = t.amount, .account = account});
    txs.push_back(t);
  }
  void open(const char* amount, const char* purpose, const char* party,
            const char* date = "2025-06-01") {
    txs.push_back(bankTx(amount, purpose, party, date));
  }
  std::vector<BankRuleSuggestion> suggest(const std::set<std::string>& dismissed = {},
                                          const std::vector<BankRule>& rules = {}) const {
    return suggestBankRules(refsOf(txs), refsOf(expenses), rules, dismissed);
  }
};

TEST(BankRules, SuggestionsFromBookingHistory) {
  History h;
  h.bookedAs("-39.90", "Rechnung Mobilfunk Januar", "Telekom Deutschland GmbH", "2025-01-05",
             ExpenseCategory::phone);
  h.bookedAs("-41.20", "Rechnung Mobilfunk Februar", "TELEKOM Bonn", "2025-02-05",
             ExpenseCategory::phone);
  h.bookedAs("-40.10", "Rechnung Festnetz", "Telekom", "2025-03-05", ExpenseCategory::phone, "7");
  h.open("-40.00", "Rechnung Mobilfunk Juni", "Telekom Deutschland GmbH");
  h.open("-52.00", "Rechnung Mobilfunk Juli", "Telekom Deutschland GmbH");
  auto s = h.suggest();
  ASSERT_EQ(s.size(), 1u);
  const BankRuleSuggestion& p = s[0];
  EXPECT_EQ(p.key, "telekom|mobilfunk|e:phone");
  EXPECT_EQ(p.rule.name, "Telekom Mobilfunk");
  EXPECT_EQ(p.rule.counterpartyContains, "Telekom");
  EXPECT_EQ(p.rule.purposeContains, "mobilfunk");
  EXPECT_EQ(p.rule.kind, AllocationKind::expense);
  EXPECT_EQ(p.rule.expenseCategory, ExpenseCategory::phone);
  EXPECT_EQ(p.rule.expenseTaxRate, "19"_d);
  EXPECT_EQ(p.rule.maxAmount, "65"_d);  // 52.00 × 1.25
  EXPECT_EQ(p.transactions.size(), 2u);
  EXPECT_EQ(p.openSum(), "92"_d);
  EXPECT_EQ(p.reason,
            "2 von 2 früheren Umsätzen wurden als Ausgabe „Telefon und Internet“ gebucht");
  EXPECT_TRUE(h.suggest({p.key}).empty());
}

TEST(BankRules, SuggestionsNeedAClearMajorityAndAFittingCategory) {
  auto withHistory = [](int same, int other, ExpenseCategory category = ExpenseCategory::rent) {
    History h;
    for (int i = 0; i < same; ++i)
      h.bookedAs("-500", "Miete Lager", "Hausverwaltung Kruse", "2025-01-01", category);
    for (int i = 0; i < other; ++i)
      h.bookedAsKind("-500", "Miete Lager", "Hausverwaltung Kruse", "2025-01-01",
                     AllocationKind::privateUse);
    h.open("-500", "Miete Lager", "Hausverwaltung Kruse");
    return h.suggest().size();
  };
  EXPECT_EQ(withHistory(2, 1), 1u);  // 67 %
  EXPECT_EQ(withHistory(3, 2), 1u);  // exactly 60 %
  EXPECT_EQ(withHistory(2, 2), 0u);  // 50 %
  EXPECT_EQ(withHistory(1, 0), 0u);
  EXPECT_EQ(withHistory(3, 0, ExpenseCategory::material), 0u);
  EXPECT_EQ(withHistory(3, 0, ExpenseCategory::office), 0u);

  History advance;
  for (int i = 0; i < 3; ++i)
    advance.bookedAs("-500", "Abschlag Strom", "Stadtwerke Nord", "2025-01-01",
                     ExpenseCategory::rent);
  advance.open("-500", "Abschlag Strom", "Stadtwerke Nord");
  EXPECT_TRUE(advance.suggest().empty());
}

TEST(BankRules, TaxOfficeSuggestions) {
  History h;
  h.open("-1200.00", "Umsatzsteuer 05/2025", "Finanzamt Köln-Mitte");
  h.open("-300.00", "Steuernummer 123", "Finanzkasse Bonn");
  auto s = h.suggest();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].rule.kind, AllocationKind::taxOffice);
  EXPECT_EQ(s[0].rule.name, "Finanzamt Umsatzsteuer");
  EXPECT_EQ(s[0].rule.purposeContains, "umsatzsteuer");
  EXPECT_EQ(s[0].rule.maxAmount, std::nullopt);
  EXPECT_EQ(s[0].reason,
            "Umsatzsteuer an das Finanzamt ist keine Ausgabe, sondern eine Steuerzahlung");
}

TEST(BankRules, UnevenRatesAskForACheck) {
  History h;
  h.bookedAs("-20.00", "Beitrag Verband", "Handwerkskammer", "2025-01-01", ExpenseCategory::fees,
             "19");
  h.bookedAs("-20.00", "Beitrag Verband", "Handwerkskammer", "2025-02-01", ExpenseCategory::fees,
             "7");
  h.bookedAs("-20.00", "Beitrag Verband", "Handwerkskammer", "2025-03-01", ExpenseCategory::fees,
             "7");
  h.open("-20.00", "Beitrag Verband", "Handwerkskammer");
  auto s = h.suggest();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].rule.expenseTaxRate, "7"_d);
  EXPECT_EQ(s[0].reason,
            "3 von 3 früheren Umsätzen wurden als Ausgabe „Gebühren und Beiträge“ gebucht; "
            "Steuersatz war uneinheitlich (19 %, 7 %), bitte prüfen");
}

}  // namespace
}  // namespace korvane
