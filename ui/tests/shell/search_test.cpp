/*
 * Fills temporary repositories with a few records and runs the global search over them, checking
 * which records match, how hits are grouped and ordered, and what each role gets to see. Three of
 * the four tests go through the local search() helper, which hands the store's collections and its
 * role to globalSearch. The role test and the last one also drive SearchModel, which needs a
 * repository context before a query can find anything. Dates and amounts are fixed so that titles
 * and subtitles can be compared as exact text.
 */
#include "ui/shell/search.h"

#include <gtest/gtest.h>

#include <set>

#include "ui/shell/shell.h"
#include "ui/tests/support_store.h"

namespace korvane::ui {
namespace {

// An invoice in March 2026 that gets no number, so the hits call it "Entwurf". Its one line is 2 ×
// 50 = 100 net; the tests expect 119,00 €, that is 19 % on top, although no rate is set here.
SalesDoc invoice(int day, std::string buyer, std::string subject = "") {
  SalesDoc d;
  d.type = DocType::invoice;
  d.date = LocalDateTime(Date{2026, 3, day});
  d.buyerName = std::move(buyer);
  d.subject = std::move(subject);
  DocLine line;
  line.name = "Fliesen legen";
  line.quantity = 2;
  line.price = Decimal::parse("50");
  d.lines.push_back(line);
  return d;
}

// A small firm: twenty invoices to Meier, one offer, a contact without a
// name, a project, an expense and an article.
struct SearchRepo {
  testing::TestRepository repo;
  explicit SearchRepo(const std::string& name) : repo(name) {
    for (int day = 1; day <= 20; ++day) {
      // The subject on the 7th lets one invoice be singled out of twenty that otherwise differ by
      // date alone.
      SalesDoc d = invoice(day, "Kunde Meier", day == 7 ? "Dach Süd" : "");
      repo.put("documents", d.id, d.toJson());
    }
    // Newer than all the invoices but without "Meier" in it, so it must not take a place among the
    // hits for that name.
    SalesDoc offer = invoice(21, "Schmidt");
    offer.type = DocType::offer;
    repo.put("documents", offer.id, offer.toJson());
    // The name stays empty and the match sits in the contact person, which forces the placeholder
    // title.
    ContactRecord nameless;
    nameless.number = "10001";
    nameless.contactPerson = "Meier";
    repo.put("contacts", nameless.id, nameless.toJson());
    Project p;
    p.number = "P-7";
    p.name = "Schule Meierstraße";
    repo.put("projects", p.id, p.toJson());
    Expense e;
    e.date = LocalDateTime(Date{2026, 2, 3});
    e.supplierName = "Baustoff Krause";
    e.documentNumber = "K-77";
    // "Meier" is in the note and not in the supplier's name, so this one expense answers to
    // "krause" and to "meier".
    e.note = "Meier Fliesen";
    repo.put("expenses", e.id, e.toJson());
    Article a;
    a.number = "A-1";
    a.name = "Fliesenkleber";
    a.price = Decimal::parse("12.5");
    repo.put("articles", a.id, a.toJson());
  }
};

// Builds the figures afresh from the store's books, so each call sees the present documents. The
// search gets pointers to them and to the store's collections; they have to live until
// globalSearch returns.
std::vector<SearchHit> search(Store& s, std::string_view query) {
  BooksFigures figures(s.books());
  return globalSearch(query, {&s.docs, &s.contacts, &s.projects, &s.expenses, &s.articles, &figures,
                              nullptr, s.role()});
}

TEST(Search, NewestTwelveDocumentsThenTheOtherGroupsInOrder) {
  SearchRepo f("search-ranking");
  auto store = f.repo.open();
  auto hits = search(*store, "meier");
  ASSERT_EQ(hits.size(), 12u + 3u);  // no more than 12 of the 20 invoices
  EXPECT_EQ(hits[0].title, "Rechnung Entwurf · Kunde Meier");
  EXPECT_EQ(hits[0].subtitle, "20.03.2026 · 119,00 €");
  // Index 11 is the twelfth newest: 20 − 11 = 9 March. The invoices of 1 to 8 March are cut off.
  EXPECT_EQ(hits[11].subtitle, "09.03.2026 · 119,00 €");
  EXPECT_EQ(hits[0].destination, 3);
  EXPECT_EQ(hits[12].group, "Kontakte");
  EXPECT_EQ(hits[12].title, "10001 (ohne Namen)");
  EXPECT_EQ(hits[12].subtitle, "");
  EXPECT_EQ(hits[13].group, "LV-Projekte");
  EXPECT_EQ(hits[13].destination, kProjectsIndex);
  EXPECT_EQ(hits[14].group, "Ausgaben");
  EXPECT_EQ(hits[14].title, "Baustoff Krause K-77");
  EXPECT_EQ(hits[14].subtitle, "03.02.2026 · 0,00 €");
  EXPECT_EQ(hits[14].destination, kExpensesIndex);

  // Surplus spaces and upper case, umlaut included, make no difference. Both words must match but
  // may do so in different fields: "süd" in the subject, "meier" in the buyer's name.
  auto both = search(*store, "  SÜD   meier ");
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0].subtitle, "07.03.2026 · 119,00 € · Dach Süd");
  auto offer = search(*store, "schmidt");
  ASSERT_EQ(offer.size(), 1u);
  EXPECT_EQ(offer[0].title, "Angebot Entwurf · Schmidt");
  EXPECT_EQ(offer[0].destination, 1);
  auto article = search(*store, "kleber");
  ASSERT_EQ(article.size(), 1u);
  EXPECT_EQ(article[0].subtitle, "12,50 €");
  // A blank query yields nothing rather than all records.
  EXPECT_TRUE(search(*store, "   ").empty());
}

// "mueller" finds the contact Müller and the documents to Müller alike, as
// "müller" and "Mül" do.
TEST(Search, SpeltOutUmlautsFindContactsAndDocuments) {
  testing::TestRepository repo("search-umlauts");
  ContactRecord c;
  c.name = "Müller Bau GmbH";
  c.email = "info@mueller-bau.de";
  repo.put("contacts", c.id, c.toJson());
  // This document has the name with its umlaut alone, while the contact's e-mail address already
  // contains "mueller". The document hit is therefore the stricter proof for the spelt-out
  // queries.
  SalesDoc d = invoice(3, "Müller Bau GmbH");
  repo.put("documents", d.id, d.toJson());
  auto store = repo.open();
  for (const char* query : {"mueller", "Müller", "mül", "MUELLER bau"}) {
    const auto hits = search(*store, query);
    std::set<std::string> groups;
    for (const SearchHit& h : hits) groups.insert(h.group);
    EXPECT_EQ(groups, (std::set<std::string>{"Belege", "Kontakte"})) << query;
  }
  // The document list's own text filter has to treat the spelling the same way as the global
  // search.
  DocQuery q;
  q.types = {DocType::invoice};
  q.text = "mueller";
  EXPECT_EQ(q.apply(BooksFigures(store->books()), store->books().documents(), LocalDateTime::now())
                .size(),
            1u);
}

// The search shows no finance records to a role that may not open them.
TEST(Search, ExpensesOnlyForRolesThatSeeFinance) {
  for (auto [role, seesExpenses] :
       {std::pair{Role::owner, true}, std::pair{Role::accounting, true},
        std::pair{Role::taxAdvisor, true}, std::pair{Role::staff, false}}) {
    SearchRepo f(std::string("search-role-") + std::string(name(role)));
    // The owner is not signed in: a repository without a sync login opens with that role, as the
    // assertion below confirms.
    if (role != Role::owner) f.repo.signInAs(role);
    auto store = f.repo.open();
    ASSERT_EQ(store->role(), role);
    auto hits = search(*store, "krause");
    EXPECT_EQ(hits.size(), seesExpenses ? 1u : 0u) << name(role);
    // "meier" also matches invoices, a contact and a project, so this looks for the expense among
    // other hits instead of counting.
    bool anyExpense = false;
    for (const SearchHit& h : search(*store, "meier")) anyExpense |= h.kind == HitKind::expense;
    EXPECT_EQ(anyExpense, seesExpenses) << name(role);
    EXPECT_EQ(can(role, Permission::financeRead), seesExpenses);
    // The dialog's model searches with the role of its repository.
    auto context = f.repo.context();
    SearchModel model;
    model.setStoreContext(context.get());
    model.setQuery("krause");
    EXPECT_EQ(model.hits().size(), seesExpenses ? 1 : 0) << name(role);
  }
}

TEST(Search, ModelFollowsTheRepositoryOnTheNextQuery) {
  SearchRepo f("search-model");
  auto context = f.repo.context();
  SearchModel m;
  m.setQuery("meier");
  EXPECT_TRUE(m.empty());  // no repository yet
  m.setStoreContext(context.get());
  m.setQuery("schmidt");
  ASSERT_EQ(m.hits().size(), 1);
  QVariantMap first = m.hits()[0].toMap();
  EXPECT_TRUE(first["firstOfGroup"].toBool());
  EXPECT_EQ(first["destination"].toInt(), 1);

  SalesDoc later = invoice(28, "Schmidt");
  // Saved into the open store after the first search. Setting the same text again must still bring
  // up the new invoice, ahead of the offer of 21 March.
  context->store()->saveDoc(later);
  m.setQuery("schmidt");
  ASSERT_EQ(m.hits().size(), 2);
  EXPECT_EQ(m.hits()[0].toMap()["subtitle"].toString().toStdString(), "28.03.2026 · 119,00 €");
  // Invoice and offer share one group, so the second hit does not start a new one.
  EXPECT_FALSE(m.hits()[1].toMap()["firstOfGroup"].toBool());
  m.setQuery("nichts-da");
  EXPECT_TRUE(m.empty());
  m.setQuery("  ");
  // empty() means that a real query found nothing; a blank query has no hits either but does not
  // count as empty.
  EXPECT_FALSE(m.empty());
  EXPECT_TRUE(m.hits().isEmpty());
}

}  // namespace
}  // namespace korvane::ui
