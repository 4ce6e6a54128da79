#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/ledger/ledger_accounts.h"
#include "core/src/model/contact_record.h"
#include "core/tests/support/printers.h"

namespace korvane {
namespace {

std::vector<std::string> numbersOf(const AccountImport& r) {
  std::vector<std::string> out;
  for (const LedgerAccount& a : r.accounts) out.push_back(a.number + " " + a.name);
  return out;
}

TEST(AccountListSplit, QuotesSeparatorsAndEmptyFields) {
  using V = std::vector<std::string>;
  EXPECT_EQ(_splitCsv("", ';'), V{""});
  EXPECT_EQ(_splitCsv("a;b;", ';'), (V{"a", "b", ""}));
  EXPECT_EQ(_splitCsv("\"a;b\";\"x\"\"y\"; c ", ';'), (V{"a;b", "x\"y", " c "}));
  EXPECT_EQ(_splitCsv("1200\tBank", '\t'), (V{"1200", "Bank"}));
}

TEST(AccountListParse, EmptyAndWrongDatevCategory) {
  AccountImport empty = parseAccountList(" \r\n\t\n", "SKR03");
  EXPECT_TRUE(empty.accounts.empty());
  EXPECT_EQ(empty.skipped, std::vector<std::string>{"Datei ist leer"});
  EXPECT_EQ(empty.format, "");

  AccountImport batch = parseAccountList(
      "\"EXTF\";700;21;\"Buchungsstapel\";13\r\nUmsatz;Soll/Haben\r\n100;S\r\n", "SKR03");
  EXPECT_TRUE(batch.accounts.empty());
  EXPECT_EQ(batch.format, "DATEV");
  EXPECT_EQ(batch.skipped,
            std::vector<std::string>{
                "Keine DATEV-Kontenbeschriftungen (Datenkategorie 21, erwartet 20)"});

  // Two header fields only: no category to check.
  AccountImport two = parseAccountList("EXTF;700\nKonto;Kontenbeschriftung\n1200;Bank\n", "SKR03");
  EXPECT_EQ(two.format, "DATEV Kontenbeschriftungen");
  EXPECT_EQ(numbersOf(two), std::vector<std::string>{"1200 Bank"});
}

TEST(AccountListParse, HeadersAndColumns) {
  struct Case {
    const char* text;
    std::vector<std::string> accounts;
  };
  const Case cases[] = {
      {"1200;Bank\n1000;Kasse\n", {"1200 Bank", "1000 Kasse"}},
      {"Konto;Bezeichnung\n1200;Bank\n", {"1200 Bank"}},
      {"Kontonummer;Beschriftung;Sprach-ID\n4930;Bürobedarf;de-DE\n", {"4930 Bürobedarf"}},
      {"Name;Konto\nBank;1200\n", {"1200 Bank"}},
      {"Konto,Text\n1200,Bank\n", {"1200 Bank"}},
      {"\"EXTF\";700;20;\"Kontenbeschriftungen\";3\nKonto;Kontenbeschriftung;Sprach-ID\n"
       "\"1200\";\"Bank, Sparkasse\";\"de-DE\"\n",
       {"1200 Bank, Sparkasse"}},
      // 27 is 0027, personal accounts stay out, the first name wins.
      {"27;Kleinkonto\n10000;Kunde\n70000;Lieferant\n0027;Zweiter Name\n1800; \n",
       {"0027 Kleinkonto"}},
  };
  for (const Case& c : cases) {
    const AccountImport r = parseAccountList(c.text, "SKR03");
    EXPECT_EQ(numbersOf(r), c.accounts) << c.text;
    EXPECT_TRUE(r.skipped.empty()) << c.text;
  }
}

TEST(AccountListParse, RejectedLinesAreNamed) {
  const AccountImport r = parseAccountList(
      "Konto;Name\n1200;Bank\nabc;Falsch\n1400\n-200;Minus\n+1300;Plus\n", "SKR04");
  EXPECT_EQ(r.format, "Liste");
  EXPECT_EQ(numbersOf(r), std::vector<std::string>{"1200 Bank"});
  // A sign makes no account number (it once gave the account "-200").
  EXPECT_EQ(r.skipped, (std::vector<std::string>{"Zeile 3: „abc“ ist keine Kontonummer",
                                                 "Zeile 4: zu wenige Spalten",
                                                 "Zeile 5: „-200“ ist keine Kontonummer",
                                                 "Zeile 6: „+1300“ ist keine Kontonummer"}));
}

TEST(AccountListParse, StandardAccountGivesKindAndFunction) {
  const AccountImport r = parseAccountList("1200;Hausbank\n4711;Eigenes\n", "SKR03");
  ASSERT_EQ(r.accounts.size(), 2u);
  EXPECT_EQ(r.accounts[0].function, AccountFunction::bank);
  EXPECT_EQ(r.accounts[0].kind, AccountKind::asset);
  EXPECT_EQ(r.accounts[0].source, AccountSource::advisor);
  EXPECT_EQ(r.accounts[1].function, AccountFunction::none);
  EXPECT_EQ(r.accounts[1].kind, accountKindOf("4711", "SKR03"));
  EXPECT_FALSE(r.accounts[1].vatRate.has_value());
}

TEST(AccountListParse, Latin1AndByteOrderMark) {
  EXPECT_EQ(numbersOf(parseAccountList("4930;B\xFC"
                                       "robedarf\n",
                                       "SKR03")),
            std::vector<std::string>{"4930 Bürobedarf"});
  EXPECT_EQ(numbersOf(parseAccountList("\xEF\xBB\xBF"
                                       "4930;Bürobedarf\n",
                                       "SKR03")),
            std::vector<std::string>{"4930 Bürobedarf"});
}

TEST(AccountListMerge, AddsRenamesAndKeepsTheRest) {
  std::vector<LedgerAccount> own{
      {.number = "4930", .name = "Büro", .kind = AccountKind::expense, .active = false},
      {.number = "1200", .name = "Bank", .kind = AccountKind::asset}};
  const std::vector<LedgerAccount> imported{
      {.number = "4930",
       .name = "Bürobedarf",
       .kind = AccountKind::revenue,
       .source = AccountSource::advisor},
      {.number = "1200", .name = "Bank", .source = AccountSource::advisor},
      {.number = "0027", .name = "Neu", .source = AccountSource::advisor}};
  EXPECT_EQ(mergeAccounts(own, imported), (std::pair<std::size_t, std::size_t>{1, 1}));
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(own[0].number, "0027");
  EXPECT_EQ(own[1].number, "1200");
  EXPECT_EQ(own[1].source, AccountSource::own);
  EXPECT_EQ(own[2].name, "Bürobedarf");
  EXPECT_EQ(own[2].source, AccountSource::advisor);
  EXPECT_EQ(own[2].kind, AccountKind::expense);
  EXPECT_FALSE(own[2].active);
  EXPECT_EQ(mergeAccounts(own, {imported[0]}), (std::pair<std::size_t, std::size_t>{0, 0}));
}

ContactRecord contact(const char* id, const char* name, ContactRole role, const char* number,
                      const char* debtor = "", const char* creditor = "") {
  ContactRecord c;
  c.id = id;
  c.name = name;
  c.role = role;
  c.number = number;
  c.debtorAccount = debtor;
  c.creditorAccount = creditor;
  return c;
}

std::vector<std::string> idsOf(const std::vector<ContactRecord*>& changed) {
  std::vector<std::string> out;
  for (const ContactRecord* c : changed) out.push_back(c->id);
  return out;
}

TEST(AccountListPersonal, OwnNumberFirstThenLowestFreeInSortedOrder) {
  std::vector<ContactRecord> all{
      contact("z", "zeta", ContactRole::customer, "K-7"),
      contact("a", "Alpha", ContactRole::customer, "5"),
      contact("own", "Eigene Nummer", ContactRole::customer, "10005"),
      contact("held", "Hat schon", ContactRole::customer, "3", "10000"),
      contact("both", "Beides", ContactRole::both, ""),
      contact("sup", "Lieferant", ContactRole::supplier, "69999"),
      contact("b", "alpha", ContactRole::customer, "K-8"),
  };
  const std::vector<ContactRecord*> changed = assignPersonalAccounts(all);
  // The own number first; then by number (5, 69999), then by lower-cased name.
  EXPECT_EQ(idsOf(changed), (std::vector<std::string>{"own", "a", "sup", "b", "both", "z"}));
  EXPECT_EQ(all[2].debtorAccount, "10005");
  EXPECT_EQ(all[1].debtorAccount, "10001");
  EXPECT_EQ(all[6].debtorAccount, "10002");  // "alpha" with id b before "Beides"
  EXPECT_EQ(all[4].debtorAccount, "10003");
  EXPECT_EQ(all[4].creditorAccount, "70001");
  EXPECT_EQ(all[5].debtorAccount, "");
  EXPECT_EQ(all[5].creditorAccount, "70000");  // its 69999 is no creditor number
  EXPECT_EQ(all[0].debtorAccount, "10004");
  EXPECT_EQ(all[3].debtorAccount, "10000");
  EXPECT_TRUE(assignPersonalAccounts(all).empty());
}

TEST(AccountListPersonal, FullRangeIsAnErrorAndTheCollectiveStaysFree) {
  std::vector<ContactRecord> all;
  for (int n = 70000; n < 99999; ++n)
    all.push_back(contact(("s" + std::to_string(n)).c_str(), "L", ContactRole::supplier, "", "",
                          std::to_string(n).c_str()));
  all.push_back(contact("k", "Kunde", ContactRole::customer, "1"));
  all.push_back(contact("new", "Neu", ContactRole::supplier, "99999"));
  try {
    assignPersonalAccounts(all);
    FAIL() << "no error";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Keine freie Kontonummer zwischen 70000 und 99999.");
  }
  EXPECT_EQ(all[all.size() - 2].debtorAccount, "10000");  // kept in memory
  EXPECT_EQ(all.back().creditorAccount, "");
}

TEST(AccountListPersonal, SharedNumbers) {
  const std::vector<ContactRecord> all{
      contact("a", "A", ContactRole::both, "", "10000", "10000"),
      contact("b", "B", ContactRole::customer, "", "10001"),
      contact("c", "C", ContactRole::both, "", "10000", "70000"),
      contact("d", "D", ContactRole::supplier, "", "", "70000"),
      contact("e", "E", ContactRole::supplier, "", "", "70001"),
  };
  const auto shared = duplicatePersonalAccounts(all);
  ASSERT_EQ(shared.size(), 2u);
  EXPECT_EQ(shared[0].first, "10000");
  EXPECT_EQ(shared[0].second, (std::vector<const ContactRecord*>{&all[0], &all[2]}));
  EXPECT_EQ(shared[1].first, "70000");
  EXPECT_EQ(shared[1].second, (std::vector<const ContactRecord*>{&all[2], &all[3]}));
}

}  // namespace
}  // namespace korvane
