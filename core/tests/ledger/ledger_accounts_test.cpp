/*
 * Checks the chart of accounts from the single record up to the merged chart. The first tests take
 * accounts and cost centers through JSON and back, including input of the wrong type. The next
 * ones settle how a number is normalised and which kind it implies in SKR03 or SKR04, and the
 * standard tables are then held against those same two functions. The last test stacks company
 * accounts and contact accounts on the standard ones and looks numbers up in the result. The tests
 * share no state, so they can run in any order.
 */
#include "core/src/ledger/ledger_accounts.h"

#include <gtest/gtest.h>

#include "core/src/model/company_settings.h"
#include "core/src/model/contact_record.h"

namespace korvane {
namespace {

TEST(LedgerAccount, FullAndDefaultRoundTripInKeyOrder) {
  // Function, rate and active flag all differ from their defaults here, so each must appear in the
  // output. The dump is compared as text, which makes the key order part of the stored format.
  LedgerAccount full{.number = "1210",
                     .name = "Bank 2",
                     .kind = AccountKind::asset,
                     .function = AccountFunction::bank,
                     .vatRate = "19"_d,
                     .source = AccountSource::advisor,
                     .active = false};
  Json j = full.toJson();
  EXPECT_EQ(j.dump(),
            R"({"number":"1210","name":"Bank 2","kind":"asset","function":"bank","vatRate":"19",)"
            R"("source":"advisor","active":false})");
  EXPECT_EQ(LedgerAccount::fromJson(j), full);
  EXPECT_EQ(full.copy(), full);

  // With only number and name set, kind and source are still written at their defaults, while
  // function, rate and active are left out. Reading has to restore the omitted three as none, no
  // rate and true.
  LedgerAccount plain{.number = "4900", .name = "Sonstiges"};
  EXPECT_EQ(plain.toJson().dump(),
            R"({"number":"4900","name":"Sonstiges","kind":"expense","source":"own"})");
  EXPECT_EQ(LedgerAccount::fromJson(plain.toJson()), plain);
}

// Unknown or mistyped values fall back to the default for kind, function, vatRate and source, and
// a numeric account number becomes text. Name and active are strict: a missing one gets its
// default, but a value of the wrong type throws.
TEST(LedgerAccount, LenientValues) {
  LedgerAccount a = LedgerAccount::fromJson(Json{{"number", 1200},
                                                 {"kind", "Aktiva"},
                                                 {"function", 3},
                                                 {"vatRate", "neunzehn"},
                                                 {"source", "bank"}});
  EXPECT_EQ(a.number, "1200");
  EXPECT_EQ(a.name, "");
  EXPECT_EQ(a.kind, AccountKind::expense);
  EXPECT_EQ(a.function, AccountFunction::none);
  EXPECT_FALSE(a.vatRate);
  EXPECT_EQ(a.source, AccountSource::own);
  EXPECT_TRUE(a.active);
  // A rate may also arrive as a JSON number; only a text that is no number, like the one above,
  // leaves the rate empty.
  EXPECT_EQ(LedgerAccount::fromJson(Json{{"vatRate", 7}}).vatRate, "7"_d);
  EXPECT_THROW(LedgerAccount::fromJson(Json{{"name", 1}}), TypeError);
  EXPECT_THROW(LedgerAccount::fromJson(Json{{"active", "nein"}}), TypeError);
}

TEST(LedgerAccount, KindsAndCostCenters) {
  // Debtors and creditors count as balance sheet accounts. Statistical accounts do not, although
  // they are neither revenue nor expense, so a false result does not imply a result account.
  for (AccountKind k : {AccountKind::asset, AccountKind::equity, AccountKind::liability,
                        AccountKind::debtor, AccountKind::creditor})
    EXPECT_TRUE(isBalanceSheet(k)) << name(k);
  for (AccountKind k : {AccountKind::revenue, AccountKind::expense, AccountKind::statistical})
    EXPECT_FALSE(isBalanceSheet(k)) << name(k);
  EXPECT_EQ(label(AccountFunction::none), "");
  // The label is a German display text and differs from the stored JSON value, which is "own" for
  // the same source.
  EXPECT_EQ(label(AccountSource::own), "eigenes");

  CostCenter c = CostCenter::fromJson(Json{{"number", 100}});
  EXPECT_EQ(c, (CostCenter{.number = "100", .name = ""}));
  CostCenter full{.number = "K1", .name = "Baustelle"};
  EXPECT_EQ(full.toJson().dump(), R"({"number":"K1","name":"Baustelle"})");
  EXPECT_EQ(CostCenter::fromJson(full.toJson()), full);
}

TEST(AccountChartNumbers, NormalisedAndKinds) {
  // Digits are trimmed, stripped of leading zeros and padded to four places: " 27 " gives 27, then
  // 0027, and 00010000 gives 10000. Text with other characters is only trimmed, and empty input
  // stays empty.
  EXPECT_EQ(normalizeAccountNumber(" 27 "), "0027");
  EXPECT_EQ(normalizeAccountNumber("0027"), "0027");
  EXPECT_EQ(normalizeAccountNumber("400"), "0400");
  EXPECT_EQ(normalizeAccountNumber("1200"), "1200");
  EXPECT_EQ(normalizeAccountNumber("70001"), "70001");
  EXPECT_EQ(normalizeAccountNumber("\t12a "), "12a");
  EXPECT_EQ(normalizeAccountNumber("00010000"), "10000");
  EXPECT_EQ(normalizeAccountNumber(""), "");

  // The same number can differ by chart, as 8400 and 1800 show, while the personal accounts from
  // 10000 on agree in both. 7299 and 7300 sit on either side of a range border in SKR04. Numbers
  // outside the ranges, such as -5 and 100000, are statistical, but a text that is no number
  // becomes an expense.
  struct {
    const char* number;
    const char* chart;
    AccountKind kind;
  } cases[] = {
      {"8400", "SKR03", AccountKind::revenue},
      {"8400", "SKR04", AccountKind::statistical},
      {"3980", "SKR03", AccountKind::asset},
      {"5000", "SKR03", AccountKind::statistical},
      {"5000", "SKR04", AccountKind::expense},
      {"10000", "SKR03", AccountKind::debtor},
      {"10000", "SKR04", AccountKind::debtor},
      {"70000", "SKR03", AccountKind::creditor},
      {"99999", "SKR04", AccountKind::creditor},
      {"kasse", "SKR03", AccountKind::expense},
      {"1800", "SKR03", AccountKind::equity},
      {"1800", "SKR04", AccountKind::asset},
      {"7300", "SKR04", AccountKind::expense},
      {"7299", "SKR04", AccountKind::revenue},
      {"9000", "SKR03", AccountKind::statistical},
      {"-5", "SKR04", AccountKind::statistical},
      {"100000", "SKR03", AccountKind::statistical},
      // Only exactly "SKR04" selects SKR04.
      {"8400", "skr04", AccountKind::revenue},
      {"8400", "", AccountKind::revenue},
  };
  for (const auto& c : cases)
    EXPECT_EQ(accountKindOf(c.number, c.chart), c.kind) << c.number << " " << c.chart;
}

TEST(AccountChartStandard, EveryKindIsTheKindOfItsNumber) {
  for (const char* chart : {"SKR03", "SKR04"}) {
    std::vector<LedgerAccount> accounts = standardAccounts(chart);
    for (const LedgerAccount& a : accounts) {
      // Ties the table to the number ranges: changing a range or adding an account with a
      // different kind fails here, with the chart and number in the message.
      EXPECT_EQ(a.kind, accountKindOf(a.number, chart)) << chart << " " << a.number;
      EXPECT_EQ(a.source, AccountSource::standard);
      EXPECT_TRUE(a.active);
      // Standard numbers must already be in normalised form, because resolve normalises its
      // argument before the lookup: a table entry "27" would not be found under 0027.
      EXPECT_EQ(normalizeAccountNumber(a.number), a.number);
    }
  }
  // The charts' accounts, the zero-rate revenue account, four cash discount
  // accounts and the two collective personal accounts.
  EXPECT_EQ(standardAccounts("SKR03").size(), 84u + 7u);
  EXPECT_EQ(standardAccounts("SKR04").size(), 85u + 7u);
  // An unknown chart name yields the SKR03 accounts, 84 + 7 = 91, rather than an empty list or an
  // error.
  EXPECT_EQ(standardAccounts("irgendwas").size(), 91u);
  AccountChart skr03("SKR03", {});
  AccountChart skr04("SKR04", {});
  EXPECT_EQ(skr03["8400"]->vatRate, "19"_d);
  EXPECT_EQ(skr03["8735"]->function, AccountFunction::discountGranted);
  // A discount corrects the VAT of its rate: one account per rate, and one
  // without automatic VAT for the rest.
  struct Discount {
    const char* chart;
    const char* number;
    const char* name;
    AccountFunction function;
    // Empty means the account must carry no rate at all, which is different from a rate of zero.
    std::optional<const char*> rate;
  };
  const Discount discounts[] = {
      {"SKR03", "8731", "Gewährte Skonti 7 % USt", AccountFunction::discountGranted, "7"},
      {"SKR03", "8730", "Gewährte Skonti", AccountFunction::discountGranted, std::nullopt},
      {"SKR03", "3731", "Erhaltene Skonti 7 % Vorsteuer", AccountFunction::discountReceived, "7"},
      {"SKR03", "3730", "Erhaltene Skonti", AccountFunction::discountReceived, std::nullopt},
      {"SKR04", "4735", "Gewährte Skonti 19 % USt", AccountFunction::discountGranted, "19"},
      {"SKR04", "4731", "Gewährte Skonti 7 % USt", AccountFunction::discountGranted, "7"},
      {"SKR04", "4730", "Gewährte Skonti", AccountFunction::discountGranted, std::nullopt},
      {"SKR04", "5731", "Erhaltene Skonti 7 % Vorsteuer", AccountFunction::discountReceived, "7"},
      {"SKR04", "5730", "Erhaltene Skonti", AccountFunction::discountReceived, std::nullopt},
  };
  for (const Discount& d : discounts) {
    const LedgerAccount* a = (std::string(d.chart) == "SKR04" ? skr04 : skr03)[d.number];
    // Must stop the test on a missing account, since the following lines dereference the pointer.
    ASSERT_NE(a, nullptr) << d.chart << " " << d.number;
    EXPECT_EQ(a->name, d.name);
    EXPECT_EQ(a->function, d.function) << d.number;
    EXPECT_EQ(a->vatRate, d.rate ? std::optional(Decimal::parse(*d.rate)) : std::nullopt)
        << d.number;
  }
  EXPECT_EQ(skr03["8290"]->vatRate, std::nullopt);
  EXPECT_EQ(skr04["4290"]->kind, AccountKind::revenue);
  EXPECT_EQ(skr04["4835"]->name, "Sonstige Erträge (Mahngebühren)");
  EXPECT_EQ(skr03["8650"]->name, "Mahngebühren (Vorgabe)");
  EXPECT_EQ(skr04["1800"]->function, AccountFunction::bank);
  EXPECT_EQ(skr03["69999"]->name, "Diverse Debitoren");
  EXPECT_EQ(skr04["99999"]->kind, AccountKind::creditor);
  EXPECT_EQ(skr03["4835"], nullptr);  // SKR04 only
  EXPECT_EQ(ClosingAccounts("SKR04").wipChange, "4815");
  EXPECT_EQ(ClosingAccounts("SKR03").wipChange, "8970");
  EXPECT_EQ(ClosingAccounts("SKR03").wipInventory, "7080");
}

// Later layers win for the same number: standard, then the company's own accounts, then those of
// the contacts. No chart is set on the company, so SKR03 applies.
TEST(AccountChartLayers, OwnOverStandardAndContactsOverOwn) {
  CompanySettings company;
  company.accounts = {
      LedgerAccount{.number = "1200",
                    .name = "Volksbank",
                    .kind = AccountKind::asset,
                    .function = AccountFunction::bank},
      LedgerAccount{.number = "10009", .name = "Alt", .kind = AccountKind::debtor},
      LedgerAccount{.number = "4711", .name = "Eigenes", .kind = AccountKind::expense}};
  ContactRecord a;
  a.name = "Meier";
  a.debtorAccount = "10009";
  a.creditorAccount = "70009";
  ContactRecord unnamed;
  unnamed.debtorAccount = "10010";
  AccountChart chart = AccountChart::of(company, std::vector<ContactRecord>{a, unnamed});
  EXPECT_EQ(chart.chart(), "SKR03");
  EXPECT_EQ(chart["1200"]->name, "Volksbank");
  EXPECT_EQ(chart["10009"]->name, "Meier");
  EXPECT_EQ(chart["10009"]->source, AccountSource::own);
  EXPECT_EQ(chart["70009"]->kind, AccountKind::creditor);
  EXPECT_EQ(chart["10010"]->name, "(ohne Namen)");
  // 1200 replaces a standard account and adds nothing. The four new numbers are 4711, 10009, 70009
  // and 10010; 10009 counts once although both the company and a contact supply it.
  EXPECT_EQ(chart.size(), 91u + 4u);

  // Despite the variable's name this account exists: 27 normalises to 0027, which SKR03 contains.
  LedgerAccount missing = chart.resolve("27");
  EXPECT_EQ(missing.number, "0027");
  EXPECT_EQ(missing.name, "EDV-Software");
  AccountChart bare("SKR04", {});
  // SKR04 has no 0027, so resolve returns a made-up account with a placeholder name and the kind
  // its number implies. It is not added to the chart, as the unchanged size of 92 below shows.
  LedgerAccount transient = bare.resolve(" 27");
  EXPECT_EQ(transient.number, "0027");
  EXPECT_EQ(transient.name, "(Konto 0027)");
  EXPECT_EQ(transient.kind, AccountKind::asset);
  EXPECT_EQ(transient.source, AccountSource::own);
  EXPECT_EQ(bare["27"], nullptr);
  EXPECT_EQ(bare.size(), 92u);

  std::vector<LedgerAccount> all = chart.all();
  ASSERT_EQ(all.size(), chart.size());
  EXPECT_EQ(all.front().number, "0027");
  EXPECT_EQ(all.back().number, "99999");
  // The order is numeric, not textual: as text, 10009 would come before 1200. The conversion
  // throws on a number that is not numeric, so the accounts set up above must all have digits
  // only.
  for (std::size_t i = 1; i < all.size(); ++i)
    EXPECT_LE(std::stoll(all[i - 1].number), std::stoll(all[i].number));
}

}  // namespace
}  // namespace korvane
