/*
 * Checks what searches over a store return: which records a filter lets through, in which order
 * they come, and how both follow later writes and pauses. The fixture opens a database in a fresh
 * folder for each of its tests, and its helpers reduce a result to key texts, so expectations are
 * plain lists in result order. Searches go through the database for committed records or through a
 * transaction for its own view. The pausing tests put a callback into the global cooperator, spin
 * until a pause is due, search, and clear the callback; the last test drives a cooperator of its
 * own.
 */
#include "mervask/src/api/finder.h"

#include <gtest/gtest.h>

#include "mervask/src/api/cooperator.h"
#include "mervask/src/api/database.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/tests/mervask_test_support.h"

namespace korvane::mervask {
namespace {

class MervaskFinderTest : public ::testing::Test {
 protected:
  // Inside this namespace `testing` means korvane::mervask::testing, which is why GoogleTest's own
  // names are written with leading colons.
  void SetUp() override { db = factory.openDatabase((testing::freshDir() / "db").string()); }
  std::vector<std::string> find(const Finder& finder) {
    std::vector<std::string> out;
    for (const auto& s : store.find(db, finder)) out.push_back(s.key().text());
    return out;
  }
  // The second search of a field reads it from the store's columns.
  std::vector<std::string> findTwice(const Finder& finder) {
    // Three searches run in all, and the later two must repeat the keys and the order of the
    // first. As the first result is returned, a caller's expectation covers all three.
    const auto first = find(finder);
    EXPECT_EQ(find(finder), first);
    EXPECT_EQ(find(finder), first);
    return first;
  }
  DatabaseFactoryIo factory;
  std::shared_ptr<MervaskDatabase> db;
  // Names the store only; the database or transaction to work on is passed with each call.
  StoreRef store = stringMapStoreFactory.store("s");
};

// No case sorts, so matches come in key order: the empty and_ gives l, x, z although x was put
// first. A null operand matches nothing, not even z, whose owner is null. The integer 1 finds the
// stored 1.0. `tags.@` looks at any element of the list, `tags.1` only at the second.
TEST_F(MervaskFinderTest, EqualsFilterWalksMapsAndLists) {
  store.record("x").put(db, Json{{"owner", "x"}, {"tags", {"b", "a"}}, {"n", 1.0}});
  store.record("l").put(db, Json{{"owner", {"x"}}, {"tags", {"c"}}, {"n", 2}});
  store.record("z").put(db, Json{{"owner", nullptr}});
  struct Case {
    Filter filter;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {Filter::equals("owner", "x"), {"x"}},
      {Filter::equals("owner", nullptr), {}},
      {Filter::equals("tags.@", "a"), {"x"}},
      {Filter::equals("tags.1", "a"), {"x"}},
      {Filter::equals("tags.5", "a"), {}},
      {Filter::equals("n", 1), {"x"}},
      {Filter::equals("_key", "l"), {"l"}},
      {Filter::and_({}), {"l", "x", "z"}},
      {Filter::and_({Filter::equals("owner", "x"), Filter::equals("n", 2)}), {}},
      {Filter::custom([](const MervaskRecordRawSnapshot& r) {
         // A predicate that throws counts as no match for that record alone: l is left out and the
         // search goes on.
         if (r.key() == Key("l")) throw std::runtime_error("kaputt");
         return true;
       }),
       {"x", "z"}},
  };
  for (const auto& c : cases) EXPECT_EQ(find(Finder{c.filter, {}}), c.keys) << c.filter.debugText();
}

TEST_F(MervaskFinderTest, EqualsOnKeyMatchesRecordsOfAnyValue) {
  StoreRef main("_main");
  main.record(1).put(db, Json::array({1}));
  main.record(2).put(db, "text");
  // Neither value is a map with fields to look into, so the match rests on the key alone.
  auto found = main.find(db, Finder{Filter::equals("_key", 2), {}});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].value(), "text");
}

TEST_F(MervaskFinderTest, SortOrdersThenKey) {
  StoreRef audit = intMapStoreFactory.store("audit");
  for (int i = 1; i <= 3; ++i) audit.record(i).put(db, Json{{"i", i}});
  std::vector<std::string> keys;
  for (const auto& s : audit.find(db, Finder{std::nullopt, {SortOrder("_key", false)}}))
    keys.push_back(s.key().text());
  EXPECT_EQ(keys, (std::vector<std::string>{"3", "2", "1"}));

  store.record("a").put(db, Json{{"g", 2}, {"d", "x"}});
  store.record("b").put(db, Json{{"g", 1}, {"d", "y"}});
  store.record("c").put(db, Json{{"g", 2}, {"d", "z"}});
  store.record("d").put(db, Json{{"d", "w"}});
  store.record("e").put(db, Json{{"g", 1}, {"d", "y"}});
  // d has no g and comes first in ascending order. b and e tie on g 1 and on "y", so the key
  // decides. Within g 2 the descending second order puts "z" (c) before "x" (a).
  EXPECT_EQ(find(Finder{std::nullopt, {SortOrder("g"), SortOrder("d", false)}}),
            (std::vector<std::string>{"d", "b", "e", "c", "a"}));
  // Both records tie on g, and the descending order does not carry over to the tie-break: keys
  // still ascend.
  EXPECT_EQ(find(Finder{Filter::equals("g", 2), {SortOrder("g", false)}}),
            (std::vector<std::string>{"a", "c"}));
}

// The kinds rank null, bool, number, text, list. Numbers compare by value whatever their type: -1,
// then 2.5, then the largest unsigned 64-bit integer.
TEST_F(MervaskFinderTest, SortAcrossKindsFollowsTheTotalOrder) {
  const std::vector<std::pair<std::string, Json>> values = {
      {"e", "a"},    {"d", std::uint64_t{18446744073709551615u}},
      {"c", 2.5},    {"b", -1},
      {"a", true},   {"f", Json::array({1})},
      {"g", nullptr}};
  for (const auto& [k, v] : values) store.record(k).put(db, Json{{"n", v}});
  const Finder finder{std::nullopt, {SortOrder("n")}};
  EXPECT_EQ(findTwice(finder), (std::vector<std::string>{"g", "a", "b", "c", "d", "e", "f"}));
  // This operand has the same 64 bits as the -1 stored in b, yet only d may match.
  EXPECT_EQ(findTwice(Finder{Filter::equals("n", std::uint64_t{18446744073709551615u}), {}}),
            (std::vector<std::string>{"d"}));
}

TEST_F(MervaskFinderTest, LargeSortsAgreeWithASimpleSort) {
  db->transaction([&](MervaskTransaction& txn) {
    for (int i = 0; i < 3000; ++i) {
      // With only 13 values of a over 3000 records, most places are decided by b or the key. Every
      // fifth record has no b, and the others mix numbers and texts.
      Json v = {{"a", (i * 7919) % 13}};
      if (i % 5) v["b"] = (i % 3 == 0) ? Json((i * 31) % 17) : Json("t" + std::to_string(i % 11));
      store.record("k" + std::to_string(i)).put(txn, v);
    }
  });
  auto found = store.find(db, Finder{std::nullopt, {SortOrder("a"), SortOrder("b", false)}});
  ASSERT_EQ(found.size(), 3000u);
  for (std::size_t i = 1; i < found.size(); ++i) {
    const auto& p = found[i - 1];
    const auto& n = found[i];
    int c = compareValue(p.value()["a"], n.value()["a"]);
    if (c == 0) {
      const auto pb = p.getValue("b");
      const auto nb = n.getValue("b");
      // A missing b ranks below any present one. The negation that follows turns this around too,
      // so records without b come last in their group of equal a.
      c = (!pb && !nb) ? 0 : (!pb ? -1 : (!nb ? 1 : compareValue(*pb, *nb)));
      c = -c;
    }
    // The key breaks ties in ascending order whatever the sort orders say. Keys are distinct, so
    // no two neighbours may compare equal, hence the strict check below.
    if (c == 0) c = p.key().compare(n.key());
    EXPECT_LT(c, 0) << i;
  }
}

TEST_F(MervaskFinderTest, RepeatedSearchesFollowEveryChange) {
  const Finder byStatus{Filter::equals("status", "open"), {SortOrder("n", false)}};
  store.record("a").put(db, Json{{"status", "open"}, {"n", 1}});
  store.record("b").put(db, Json{{"status", "paid"}, {"n", 2}});
  EXPECT_EQ(findTwice(byStatus), (std::vector<std::string>{"a"}));
  // b turns from paid to open after earlier searches have read both fields, so their results no
  // longer hold.
  store.record("b").put(db, Json{{"status", "open"}, {"n", 2}});
  EXPECT_EQ(findTwice(byStatus), (std::vector<std::string>{"b", "a"}));
  db->transaction([&](MervaskTransaction& txn) {
    store.record("c").put(txn, Json{{"status", "open"}, {"n", 3}});
    store.record("a").put(txn, Json{{"status", "open"}, {"n", 9}});
    std::vector<std::string> keys;
    // A search through the transaction sees its own writes: n is 9 for a, 3 for c and 2 for b.
    for (const auto& s : store.find(txn, byStatus)) keys.push_back(s.key().text());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "c", "b"}));
    // A search through the database still sees the committed state while the transaction is open:
    // b with 2, a with 1 and no c.
    EXPECT_EQ(findTwice(byStatus), (std::vector<std::string>{"b", "a"}));
  });
  store.record("a").delete_(db);
  EXPECT_EQ(findTwice(byStatus), (std::vector<std::string>{"c", "b"}));
  // Long texts: equal beyond the inline prefix, different at the end.
  const std::string longText(40, 'x');
  store.record("l1").put(db, Json{{"status", longText + "1"}});
  store.record("l2").put(db, Json{{"status", longText + "2"}});
  EXPECT_EQ(findTwice(Finder{Filter::equals("status", longText + "2"), {}}),
            (std::vector<std::string>{"l2"}));
  EXPECT_EQ(findTwice(Finder{Filter::equals("status", longText + "2"), {SortOrder("status")}}),
            (std::vector<std::string>{"l2"}));
  EXPECT_EQ(
      findTwice(Finder{std::nullopt, {SortOrder("status", false), SortOrder("_key")}}).front(),
      "l2");
}

TEST_F(MervaskFinderTest, LongSearchesPause) {
  db->transaction([&](MervaskTransaction& txn) {
    for (int i = 0; i < 20000; ++i)
      store.record("k" + std::to_string(i)).put(txn, Json{{"n", i % 7}});
  });
  int pauses = 0;
  // The cooperator is global but the callback refers to a local of this test, so it has to be
  // cleared before the test returns.
  globalCooperator().setPause([&](std::chrono::microseconds) { ++pauses; });
  const auto start = std::chrono::steady_clock::now();
  // Spins for 5 ms so that a pause is already due when the search begins, however fast the search
  // itself runs.
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(5)) {
  }
  const auto found = store.find(db, Finder{Filter::equals("n", 3), {SortOrder("_key", false)}});
  globalCooperator().setPause({});
  // The matches are i = 3, 10, … 19995, which makes 19992 / 7 + 1 = 2857.
  EXPECT_EQ(found.size(), 2857u);
  EXPECT_GT(pauses, 0);
}

TEST_F(MervaskFinderTest, ASearchThatPausesKeepsTheListItStartedWith) {
  db->transaction([&](MervaskTransaction& txn) {
    for (int i = 0; i < 20000; ++i)
      store.record("k" + std::to_string(i)).put(txn, Json{{"n", i % 7}});
  });
  const Finder finder{Filter::equals("n", 3), {SortOrder("n")}};
  EXPECT_EQ(findTwice(finder).size(), 2857u);
  bool changed = false;
  // Other work runs in the pause and changes the store.
  globalCooperator().setPause([&](std::chrono::microseconds) {
    if (changed) return;
    // Set before the writes, so that a pause reached during them does not change the store a
    // second time.
    changed = true;
    store.record("k0").put(db, Json{{"n", 3}});
    store.record("k3").delete_(db);
  });
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(5)) {
  }
  const auto found = store.find(db, finder);
  globalCooperator().setPause({});
  EXPECT_TRUE(changed);
  // A mix of the two states would show here: k0 already in with k3 still there makes 2858, k3 gone
  // without k0 makes 2856.
  EXPECT_EQ(found.size(), 2857u);
  EXPECT_EQ(find(finder).size(), 2857u);  // k0 joined, k3 left
  // All matches tie on n, so key order decides, and "k0" sorts before "k10".
  EXPECT_EQ(find(finder).front(), "k0");
}

TEST(MervaskCooperator, PausesAfterFourMillisecondsOfWork) {
  Cooperator c;
  int pauses = 0;
  c.setPause([&](std::chrono::microseconds us) {
    // The callback only records the requested pause of 100 µs; it does not sleep.
    EXPECT_EQ(us.count(), 100);
    ++pauses;
  });
  c.cooperate();
  EXPECT_EQ(pauses, 0);  // a fresh period of work does not pause
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(5)) {
  }
  EXPECT_TRUE(c.needCooperate());
  c.cooperate();
  EXPECT_EQ(pauses, 1);
  // The pause has started a new period of work.
  EXPECT_FALSE(c.needCooperate());
}

}  // namespace
}  // namespace korvane::mervask
