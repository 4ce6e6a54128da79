/*
 * Checks the global search by its visible results: the tests fill the lists of a Fixture, pass
 * them on as SearchSources and compare the hits by number, group, title and subtitle. The sources
 * hold pointers into the fixture, so it has to outlive the searches made with them. The last test
 * goes through SearchModel instead, which gets its sources first and then one query after another.
 */
#include "ui/search.h"

#include <gtest/gtest.h>

namespace korvane::ui {
namespace {

// Fixed figures, so the test needs no invoice model.
class FlatFigures : public DocFigures {
 public:
  Decimal netOf(const SalesDoc&) const override { return "100"_d; }
  // Differs from the net figure, so the 119,00 € expected in the subtitles shows that the gross
  // amount is displayed.
  Decimal grossOf(const SalesDoc&) const override { return "119"_d; }
  Decimal openOf(const SalesDoc&) const override { return 0; }
  bool isOverdue(const SalesDoc&, const LocalDateTime&) const override { return false; }
};

// The month is fixed, so the day alone decides which document is newer; std::nullopt as number
// gives a draft.
SalesDoc doc(int day, std::optional<std::string> number, std::string buyer,
             std::string subject = "") {
  SalesDoc d;
  d.type = DocType::invoice;
  d.number = std::move(number);
  d.date = LocalDateTime(Date{2026, 3, day});
  d.buyerName = std::move(buyer);
  d.subject = std::move(subject);
  return d;
}

struct Fixture {
  std::vector<SalesDoc> docs;
  std::vector<ContactRecord> contacts;
  std::vector<Project> projects;
  std::vector<Expense> expenses;
  std::vector<Article> articles;
  FlatFigures books;
  SearchSources sources(Role role = Role::owner) const {
    return {&docs, &contacts, &projects, &expenses, &articles, &books, role};
  }
};

TEST(Search, TokensMustAllMatchInAnyOrderAndCase) {
  Fixture f;
  f.docs = {doc(1, "RE-2026-001", "Müller Bau"), doc(2, "RE-2025-009", "Schmidt"),
            doc(3, std::nullopt, "Müller Bau", "Dach")};
  // RE-2025-009 contains "re" but has 2026 only in its date, so a single hit also shows that the
  // date is not searched.
  auto hits = globalSearch("2026 re", f.sources());
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].group, "Belege");
  EXPECT_EQ(hits[0].title, "Rechnung RE-2026-001 · Müller Bau");
  EXPECT_EQ(hits[0].subtitle, "01.03.2026 · 119,00 €");
  auto drafts = globalSearch("MÜLLER dach", f.sources());
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0].title, "Rechnung Entwurf · Müller Bau");
  EXPECT_EQ(drafts[0].subtitle, "03.03.2026 · 119,00 € · Dach");
  EXPECT_TRUE(globalSearch("   ", f.sources()).empty());
}

TEST(Search, NewestTwelveDocumentsThenTheOtherGroups) {
  Fixture f;
  // Added oldest first. Twelve of the twenty remain, days 20 down to 9, so hits[11] is RE-9 and
  // the contact follows at index 12.
  for (int day = 1; day <= 20; ++day) {
    f.docs.push_back(doc(day, "RE-" + std::to_string(day), "Kunde Meier"));
  }
  ContactRecord nameless;
  nameless.number = "10001";
  nameless.contactPerson = "Meier";
  f.contacts = {nameless};
  auto hits = globalSearch("meier", f.sources());
  ASSERT_EQ(hits.size(), 13u);
  EXPECT_EQ(hits[0].title, "Rechnung RE-20 · Kunde Meier");
  EXPECT_EQ(hits[11].title, "Rechnung RE-9 · Kunde Meier");
  EXPECT_EQ(hits[12].group, "Kontakte");
  EXPECT_EQ(hits[12].title, "10001 (ohne Namen)");
  EXPECT_EQ(hits[12].subtitle, "");
}

TEST(Search, ExpensesOnlyForRolesThatMaySeeFinance) {
  Fixture f;
  Expense e;
  e.supplierName = "Baustoff Krause";
  e.documentNumber = "K-77";
  f.expenses = {e};
  EXPECT_EQ(globalSearch("krause", f.sources(Role::owner)).size(), 1u);
  EXPECT_TRUE(globalSearch("krause", f.sources(Role::staff)).empty());
}

TEST(Search, ModelMarksGroupHeadingsOnce) {
  Fixture f;
  f.docs = {doc(1, "A-1", "Kunde"), doc(2, "A-2", "Kunde")};
  SearchModel m;
  m.setSources(f.sources());
  m.setQuery("kunde");
  ASSERT_EQ(m.hits().size(), 2);
  EXPECT_TRUE(m.hits()[0].toMap()["firstOfGroup"].toBool());
  EXPECT_FALSE(m.hits()[1].toMap()["firstOfGroup"].toBool());
  m.setQuery("nichts-da");
  EXPECT_TRUE(m.empty());
  // A blank query also has no hits, but empty() is true only for a real query that found nothing.
  m.setQuery("  ");
  EXPECT_FALSE(m.empty());
}

}  // namespace
}  // namespace korvane::ui
