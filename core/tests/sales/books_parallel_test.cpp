// The totals cache filled on several threads at the first use of a large
// document list gives exactly the figures of one invoice at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/src/base/decimal_int.h"
#include "core/src/sales/books.h"
#include "core/src/sales/books_internal.h"
#include "core/tests/support/checked_invoice.h"

namespace korvane {
namespace {

using testing::checkedInvoice;

// Same value and same scale: what every later sum and text depends on.
::testing::AssertionResult identical(const Decimal& a, const Decimal& b) {
  if (a.scale() == b.scale() && mantissaOf(a) == mantissaOf(b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.toFixed(a.scale()) << " (scale " << a.scale() << ") vs "
                                       << b.toFixed(b.scale()) << " (scale " << b.scale() << ")";
}

class Generator {
 public:
  explicit Generator(unsigned seed) : rnd_(seed) {}

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rnd_); }

  // Mostly money-sized values of 0 to 4 places; now and then one far beyond 64 bits.
  Decimal amount(bool negative) {
    int scale = below(5);
    DecimalInt m = below(2'000'000);
    if (below(40) == 0) m *= DecimalInt("100000000000000000000000");
    if (negative) m = -m;
    return decimalOf(m, scale);
  }

  DocLine line(bool credit) {
    static constexpr LineKind kinds[] = {LineKind::item, LineKind::item, LineKind::item,
                                         LineKind::text, LineKind::subtotal};
    DocLine l;
    l.kind = kinds[below(5)];
    l.optional = below(10) == 0;
    l.oz = std::vector<std::string>{"", "01.1", " 02.3 ", "02.10", "03", "021.1"}[below(6)];
    l.quantity = Decimal(below(5000) - (credit ? 4000 : 500), below(4));
    l.price = amount(credit && below(2) == 0);
    l.taxKey = static_cast<TaxKey>(below(10));
    if (below(4) == 0) l.discountPercent = Decimal(below(1000), below(3));
    return l;
  }

  SalesDoc document(std::size_t i) {
    static constexpr DocType types[] = {DocType::invoice,      DocType::partialInvoice,
                                        DocType::finalInvoice, DocType::creditNote,
                                        DocType::cancellation, DocType::offer};
    SalesDoc d;
    d.type = types[below(6)];
    bool credit = d.type == DocType::creditNote || d.type == DocType::cancellation;
    d.id = (below(4) == 0 ? "lex-inv-" : "doc-") + std::to_string(i);
    d.number = "RE-" + std::to_string(i);
    d.status = DocStatus::open;
    d.finalizedAt = d.date;
    int lines = below(12);
    for (int l = 0; l < lines; ++l) d.lines.push_back(line(credit));
    if (below(3) == 0) d.discountPercent = Decimal(below(300), below(2));
    for (int k = below(3); k > 0; --k) {
      DocDiscount disc;
      disc.scopeOz = std::vector<std::string>{"", "01", "02", "03"}[below(4)];
      if (below(2))
        disc.amount = amount(false);
      else
        disc.percent = Decimal(below(2000), below(3));
      d.discounts.push_back(disc);
    }
    if (below(5) == 0) d.prepaidGross = amount(false);
    if (below(3) == 0) {
      // Near the computed gross, so some corrections apply and some do not.
      Decimal gross = Books().grossOf(d);
      d.sourceGross = gross + Decimal(below(13) - 6, 2);
    }
    return d;
  }

 private:
  std::mt19937 rnd_;
};

std::vector<SalesDoc> generated(std::size_t count, unsigned seed) {
  Generator g(seed);
  std::vector<SalesDoc> docs;
  docs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) docs.push_back(g.document(i));
  return docs;
}

TEST(BooksParallelTest, FirstUseFillsExactlyTheSequentialTotals) {
  for (bool smallBusiness : {false, true}) {
    CompanySettings company;
    company.smallBusiness = smallBusiness;
    std::vector<SalesDoc> docs = generated(4000, smallBusiness ? 7 : 11);
    Books books(company, docs);
    Books single(company);  // no list: one document at a time
    for (std::size_t i = 0; i < docs.size(); ++i) {
      const SalesDoc& listed = books.documents()[i];
      Invoice inv = checkedInvoice(single, docs[i]);
      SCOPED_TRACE(docs[i].id);
      EXPECT_TRUE(identical(books.grossOf(listed), inv.grandTotal()));
      EXPECT_TRUE(identical(books.netOf(listed), inv.taxBasisTotal()));
      EXPECT_TRUE(identical(books.payableOf(listed), inv.duePayable()));
      EXPECT_TRUE(identical(books.grossOf(listed), single.grossOf(docs[i])));
      if (HasFailure()) return;
    }
  }
}

TEST(BooksParallelTest, ChangesAfterTheParallelFillAreSeen) {
  std::vector<SalesDoc> docs = generated(3000, 3);
  Books books(CompanySettings{}, docs);
  Decimal before = books.grossOf(books.documents()[10]);

  SalesDoc changed = docs[10];
  changed.lines.clear();
  changed.sourceGross.reset();
  books.upsertDocument(changed);
  EXPECT_TRUE(identical(books.grossOf(books.documents()[10]), Decimal()));

  books.editDocuments([&](std::vector<SalesDoc>& list) { list[10] = docs[10]; });
  EXPECT_TRUE(identical(books.grossOf(books.documents()[10]), before));

  // A new list of the same length: no figure of the old one survives.
  std::vector<SalesDoc> other = generated(3000, 4);
  books.setDocuments(other);
  Books single{CompanySettings{}};
  for (std::size_t i = 0; i < other.size(); i += 7)
    EXPECT_TRUE(identical(books.grossOf(books.documents()[i]), single.grossOf(other[i])));

  books.removeDocument(other[0].id);
  EXPECT_TRUE(identical(books.grossOf(books.documents()[0]), single.grossOf(other[1])));

  // Appended to a list whose slots end on a full block.
  std::vector<SalesDoc> longer = generated(2049, 6);
  SalesDoc extra = longer.back();
  longer.pop_back();
  books.setDocuments(longer);
  EXPECT_TRUE(identical(books.grossOf(books.documents()[2047]), single.grossOf(longer[2047])));
  books.upsertDocument(extra);
  EXPECT_TRUE(identical(books.grossOf(books.documents().back()), single.grossOf(extra)));
  EXPECT_TRUE(identical(books.grossOf(books.documents()[2047]), single.grossOf(longer[2047])));
}

// Every few documents a credit note naming the one before it by source and
// by number, so that the credit-note links have something to find.
std::vector<SalesDoc> linked(std::size_t count, unsigned seed) {
  std::vector<SalesDoc> docs = generated(count, seed);
  for (std::size_t i = 1; i < docs.size(); i += 5) {
    docs[i].type = DocType::creditNote;
    docs[i].sourceDocId = docs[i - 1].id;
    docs[i].precedingNumbers = {*docs[i - 1].number};
    docs[i - 1].type = DocType::invoice;
  }
  return docs;
}

TEST(BooksParallelTest, ReadersOnSeveralThreadsSeeTheFiguresOfOneReader) {
  std::vector<SalesDoc> docs = linked(6000, 5);
  const Books one(CompanySettings{}, docs);
  std::vector<Decimal> open, gross;
  std::vector<std::size_t> notes;
  for (const SalesDoc& d : one.documents()) {
    open.push_back(one.openOf(d));
    gross.push_back(one.grossOf(d));
    notes.push_back(one.creditNotesFor(d).size());
  }

  // All readers start on a list with nothing cached: some fill the totals
  // or build the links while others wait for them.
  const Books shared(CompanySettings{}, docs);
  constexpr std::size_t kReaders = 4;
  struct Seen {
    std::vector<Decimal> open, gross;
    std::vector<std::size_t> notes;
  };
  std::vector<Seen> seen(kReaders);
  std::vector<std::thread> readers;
  for (std::size_t r = 0; r < kReaders; ++r)
    readers.emplace_back([&, r] {
      Seen& s = seen[r];
      for (std::size_t i = 0; i < docs.size(); ++i) {
        const SalesDoc& d = shared.documents()[i];
        if (r % 2) s.notes.push_back(shared.creditNotesFor(d).size());
        s.open.push_back(shared.openOf(d));
        s.gross.push_back(shared.grossOf(d));
        if (r % 2 == 0) s.notes.push_back(shared.creditNotesFor(d).size());
      }
    });
  for (std::thread& t : readers) t.join();

  for (std::size_t r = 0; r < kReaders; ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(seen[r].open.size(), docs.size());
    for (std::size_t i = 0; i < docs.size(); ++i) {
      ASSERT_TRUE(identical(seen[r].open[i], open[i])) << docs[i].id;
      ASSERT_TRUE(identical(seen[r].gross[i], gross[i])) << docs[i].id;
      ASSERT_EQ(seen[r].notes[i], notes[i]) << docs[i].id;
    }
  }
  std::size_t credited = 0;
  for (std::size_t n : notes) credited += n;
  EXPECT_GT(credited, 500u);
}

// The open amounts and VAT groups the books keep for their whole list are
// those of one document at a time, also after a payment, a credit note or
// another small-business setting came after they were kept.
TEST(BooksParallelTest, KeptOpenAmountsAndVatGroupsFollowEveryChange) {
  std::vector<SalesDoc> docs = linked(3000, 9);
  for (std::size_t i = 0; i < docs.size(); i += 3)
    docs[i].payments.push_back(Payment{.amount = Decimal(i, 1)});
  Books books(CompanySettings{}, docs);
  const auto expectAsOneByOne = [&](const std::string& after) {
    SCOPED_TRACE(after);
    const Books fresh(books.company, books.documents().copies());
    const auto open = books.openOfAll();
    std::vector<const SalesDoc*> listed;
    for (const SalesDoc& d : books.documents()) listed.push_back(&d);
    const auto groups = books.taxGroupsOf(listed);
    ASSERT_EQ(open->size(), books.documents().size());
    ASSERT_EQ(groups.size(), books.documents().size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const SalesDoc& d = fresh.documents()[i];
      ASSERT_TRUE(identical((*open)[i], fresh.openOf(d))) << d.id;
      const Invoice inv = fresh.toInvoice(d);
      const std::vector<TaxBreakdown> want = inv.taxBreakdown();
      const Books::TaxGroups& got = *groups[i];
      ASSERT_EQ(got.groups.size(), want.size()) << d.id;
      for (std::size_t g = 0; g < want.size(); ++g) {
        ASSERT_TRUE(identical(got.groups[g].basis, want[g].basis)) << d.id;
        ASSERT_TRUE(identical(got.groups[g].taxAmount, want[g].taxAmount)) << d.id;
        ASSERT_TRUE(identical(got.groups[g].rate, want[g].rate)) << d.id;
        ASSERT_EQ(got.groups[g].category, want[g].category) << d.id;
        ASSERT_EQ(got.keys[g], fresh.taxKeyOf(d, want[g])) << d.id;
      }
      ASSERT_TRUE(identical(got.gross, inv.taxBasisTotal() + inv.taxTotal())) << d.id;
      ASSERT_TRUE(identical(got.share, fresh.periodShare(d, &inv))) << d.id;
    }
  };
  expectAsOneByOne("first use");
  const auto kept = books.openOfAll();
  EXPECT_EQ(books.openOfAll(), kept);  // nothing changed: the same figures

  SalesDoc paid = books.documents()[10];
  paid.type = DocType::invoice;
  paid.payments.push_back(Payment{.amount = Decimal(250)});
  books.upsertDocument(paid);
  expectAsOneByOne("a payment");
  EXPECT_NE(books.openOfAll(), kept);

  SalesDoc note = books.documents()[1];
  note.id = "note-new";
  note.sourceDocId = books.documents()[20].id;
  note.number = "GS-new";
  books.upsertDocument(note);
  SalesDoc repriced = books.documents()[30];
  repriced.lines.push_back(
      DocLine{.name = "Mehr", .quantity = 2, .price = 7, .taxKey = TaxKey::reduced7});
  books.upsertDocument(repriced);
  expectAsOneByOne("a new credit note and new lines");

  books.company.smallBusiness = true;
  expectAsOneByOne("another small-business setting");
  books.editDocuments([](std::vector<SalesDoc>& list) { list.erase(list.begin()); });
  expectAsOneByOne("a document removed");
}

TEST(BooksParallelTest, EveryBlockRunsOnceAndAnErrorReachesTheCaller) {
  struct Case {
    std::size_t n, size;
  };
  for (Case c : {Case{0, 512}, Case{1, 512}, Case{1000, 1}, Case{5000, 512}, Case{100'000, 777}}) {
    SCOPED_TRACE(std::to_string(c.n) + " in blocks of " + std::to_string(c.size));
    const std::size_t blocks = (c.n + c.size - 1) / c.size;
    // Each block writes only its own entries: a block run twice or out of
    // place shows here, a block run twice at once also under a race checker.
    std::vector<int> runs(blocks), covered(c.n);
    forBlocks(c.n, c.size, [&](std::size_t k, std::size_t from, std::size_t to) {
      ++runs[k];
      EXPECT_EQ(from, k * c.size);
      EXPECT_EQ(to, std::min(c.n, from + c.size));
      for (std::size_t i = from; i < to; ++i) ++covered[i];
    });
    EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), static_cast<std::ptrdiff_t>(blocks));
    EXPECT_EQ(std::count(covered.begin(), covered.end(), 1), static_cast<std::ptrdiff_t>(c.n));
  }

  // One failing block, and every block failing at once: one exception, on
  // the calling thread, after all threads have stopped.
  for (bool all : {false, true}) {
    try {
      forBlocks(100'000, 512, [&](std::size_t k, std::size_t, std::size_t) {
        if (all || k == 37) throw std::runtime_error("Block " + std::to_string(k));
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Block ", 0), 0u) << e.what();
      if (!all) {
        EXPECT_STREQ(e.what(), "Block 37");
      }
    }
  }
}

}  // namespace
}  // namespace korvane
