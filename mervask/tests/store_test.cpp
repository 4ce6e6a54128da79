/*
 * Checks stores, records and transactions through the public calls, on a database backed by a real
 * file. Each test starts with a new database and works through store references that take the
 * database or a transaction as an argument: with the database they see committed content, with a
 * transaction also its pending changes. Several tests compare the file's text before and after, or
 * reopen it, to prove that memory and disk agree. Key generation, rollback and the refusal of bad
 * calls are covered as well.
 */
#include "mervask/src/api/store.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "mervask/src/api/database.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/tests/mervask_test_support.h"

namespace korvane::mervask {
namespace {

using testing::freshDir;
using testing::readFile;

// The path is kept beside the database so that a test can read the file or close and reopen it.
// The store references hold no database, so they still work after db has been replaced.
class MervaskStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = (freshDir() / "db").string();
    db = factory.openDatabase(path);
  }
  // Keeps the order of the result and turns keys into text, so an integer key 1 is compared as
  // "1".
  std::vector<std::string> keysOf(const std::vector<MervaskRecordSnapshot>& found) {
    std::vector<std::string> out;
    for (const auto& s : found) out.push_back(s.key().text());
    return out;
  }
  DatabaseFactoryIo factory;
  std::string path;
  std::shared_ptr<MervaskDatabase> db;
  StoreRef texts = stringMapStoreFactory.store("texts");
  StoreRef ints = intMapStoreFactory.store("audit");
};

TEST_F(MervaskStoreTest, PutCopiesInAndGivesReadOnlyValues) {
  Json value = {{"a", Json::array({1, 2})}};
  ValuePtr stored = texts.record("k").put(db, value);
  // Changes a nested list after the put. If the store had kept a reference or a shallow copy, the
  // checks below would see [1,2,3].
  value["a"].push_back(3);
  EXPECT_EQ(*texts.record("k").get(db), (Json{{"a", Json::array({1, 2})}}));
  EXPECT_EQ(*stored, (Json{{"a", Json::array({1, 2})}}));
  // Read only by type: a caller cannot change what the engine holds.
  static_assert(std::is_same_v<ValuePtr, std::shared_ptr<const Json>>);
  auto snap = texts.record("k").getSnapshot(db);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->key(), Key("k"));
  EXPECT_EQ(snap->getValue("a.1"), Json(2));
}

TEST_F(MervaskStoreTest, FieldPaths) {
  // Holds both a nested a, b and a field literally named "a.b", so that the two readings of the
  // same path give different numbers.
  texts.record("k").put(db, Json::parse(R"({"a":{"b":1},"a.b":2,"l":[5,6],"x":3})"));
  auto snap = *texts.record("k").getSnapshot(db);
  EXPECT_EQ(snap.getValue("a.b"), Json(1));
  // Backticks make the dot part of the name, so this finds 2 where the bare path above finds 1.
  EXPECT_EQ(snap.getValue("`a.b`"), Json(2));
  EXPECT_EQ(snap.getValue("l.1"), Json(6));
  // A list index may have blanks around it and be written in hexadecimal: " 0x1 " is index 1, the
  // element 6.
  EXPECT_EQ(snap.getValue("l. 0x1 "), Json(6));
  // An index past the end gives the list itself, while a step below a plain number, as in "x.y",
  // gives nothing.
  EXPECT_EQ(snap.getValue("l.5"), Json::array({5, 6}));
  EXPECT_EQ(snap.getValue("x.y"), std::nullopt);
  EXPECT_EQ(snap.getValue("_key"), Json("k"));
  EXPECT_EQ(snap.getValue("missing"), std::nullopt);
}

TEST_F(MervaskStoreTest, IntegerKeysAreGeneratedAfterTheHighest) {
  EXPECT_EQ(ints.add(db, Json{{"n", 1}}), Key(1));
  EXPECT_EQ(ints.add(db, Json{{"n", 2}}), Key(2));
  // A key given by hand moves the generator forward too: after 10 the next generated key is 11,
  // not 3.
  ints.record(10).put(db, Json{{"n", 10}});
  EXPECT_EQ(ints.add(db, Json{{"n", 11}}), Key(11));
  // Key 12 is handed out inside a transaction that fails. The number is not given out again, so
  // the next add gets 13, which is then the highest key in the file when it is reopened.
  EXPECT_THROW(db->transaction([&](MervaskTransaction& txn) {
    EXPECT_EQ(ints.add(txn, Json{{"n", 12}}), Key(12));
    throw std::runtime_error("abgebrochen");
  }),
               std::runtime_error);
  EXPECT_EQ(ints.add(db, Json{{"n", 13}}), Key(13));
  db->close();
  // The highest key comes back from the file.
  db = factory.openDatabase(path);
  EXPECT_EQ(ints.add(db, Json{{"n", 14}}), Key(14));
}

TEST_F(MervaskStoreTest, AddAfterTheHighestPossibleKeyIsRefused) {
  ints.record(1).put(db, Json{{"a", 1}});
  db->close();
  // As a file may hold it: the largest key there is.
  testing::writeFile(path, readFile(path) +
                               "{\"key\":9223372036854775807,\"store\":\"audit\","
                               "\"value\":{\"a\":0}}\n");
  db = factory.openDatabase(path);
  const std::string before = readFile(path);
  // The second round shows that the first failure changed nothing: the generator neither wraps
  // around nor moves on, and the same error comes again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      db->transaction([&](MervaskTransaction& txn) {
        // This put succeeds before the add fails, so it has to be undone with the transaction. Key
        // 2 must appear neither in the file nor in the find below.
        ints.record(2).put(txn, Json{{"a", 2}});
        ints.add(txn, Json{{"a", 3}});
      });
      FAIL();
    } catch (const StateError& e) {
      EXPECT_STREQ(e.what(), "key space exhausted");
    }
  }
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(keysOf(ints.find(db)), (std::vector<std::string>{"1", "9223372036854775807"}));
}

TEST_F(MervaskStoreTest, PushIdsOrderByTimeAndStep) {
  // The characters stand in ascending ASCII order, so comparing two ids as strings gives the same
  // result as comparing them digit by digit.
  const std::string alphabet = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  std::string prev = PushIdGenerator::generatePushChildName();
  bool sameMillisecond = false;
  // Runs until two neighbouring ids share their first eight characters, the time part. The limit
  // ends the loop if that does not happen, and the check after it then fails.
  for (int i = 0; i < 100000 && !sameMillisecond; ++i) {
    const std::string next = PushIdGenerator::generatePushChildName();
    ASSERT_EQ(next.size(), 20u);
    EXPECT_GT(next, prev);
    if (next.substr(0, 8) == prev.substr(0, 8)) {
      sameMillisecond = true;
      std::string expected = prev;
      // Positions 8 to 19 act as a number that goes up by one within the same millisecond.
      // Trailing z digits turn into "-" and the digit before them rises: an id ending in "Azz" is
      // followed by one ending in "B--". The loop stops at 8, so the time part is not touched.
      int pos = 19;
      for (; pos >= 8 && expected[pos] == 'z'; --pos) expected[pos] = '-';
      if (pos >= 8) expected[pos] = alphabet[alphabet.find(expected[pos]) + 1];
      EXPECT_EQ(next, expected);
    }
    prev = next;
  }
  EXPECT_TRUE(sameMillisecond);
  Key k = texts.add(db, Json{{"v", 1}});
  EXPECT_TRUE(k.isText());
  EXPECT_EQ(k.asText().size(), 20u);
}

TEST_F(MervaskStoreTest, TransactionSeesItsOwnWritesOthersDoNot) {
  texts.record("a").put(db, Json{{"v", "a"}});
  texts.record("b").put(db, Json{{"v", "b"}});
  texts.record("c").put(db, Json{{"v", "c"}});
  db->transaction([&](MervaskTransaction& txn) {
    texts.record("d").put(txn, Json{{"v", "d"}});
    texts.record("a").delete_(txn);
    texts.record("b").put(txn, Json{{"v", "B"}});
    // The pending changes are merged into key order: a is gone, b is replaced, d is added. The
    // same find through the database still sees the committed a, b and c.
    EXPECT_EQ(keysOf(texts.find(txn)), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(keysOf(texts.find(db)), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(*texts.record("b").get(txn), (Json{{"v", "B"}}));
    EXPECT_EQ(*texts.record("b").get(db), (Json{{"v", "b"}}));
    // Both counts are 3 for different reasons: 3 + 1 - 1 inside the transaction, the untouched 3
    // outside.
    EXPECT_EQ(texts.count(txn), 3);
    EXPECT_EQ(texts.count(db), 3);
    // Deleting what this transaction deleted already does nothing.
    EXPECT_EQ(texts.record("a").delete_(txn), std::nullopt);
    EXPECT_EQ(texts.record("zz").delete_(txn), std::nullopt);
  });
  EXPECT_EQ(keysOf(texts.find(db)), (std::vector<std::string>{"b", "c", "d"}));
}

TEST_F(MervaskStoreTest, CountAfterTwoAddsAndOneDelete) {
  for (const char* k : {"x", "y"}) texts.record(k).put(db, Json{{"v", 1}});
  db->transaction([&](MervaskTransaction& txn) {
    texts.add(txn, Json{{"v", 2}});
    texts.add(txn, Json{{"v", 3}});
    texts.record("x").delete_(txn);
    // Two committed records plus two adds minus one delete, counted before the commit.
    EXPECT_EQ(texts.count(txn), 3);
  });
}

TEST_F(MervaskStoreTest, PutTwiceKeepsFirstPositionAndLastValue) {
  db->transaction([&](MervaskTransaction& txn) {
    texts.record("z").put(txn, Json{{"v", 1}});
    texts.record("a").put(txn, Json{{"v", 2}});
    texts.record("z").put(txn, Json{{"v", 3}});
  });
  // The lines follow the first put of each key, not key order. The second put of "z" replaces its
  // value in place, so z stands before a with v 3 and no line with v 1 lies between them.
  const std::string text = readFile(path);
  EXPECT_NE(text.find("{\"key\":\"z\",\"store\":\"texts\",\"value\":{\"v\":3}}\n"
                      "{\"key\":\"a\",\"store\":\"texts\",\"value\":{\"v\":2}}\n"),
            std::string::npos)
      << text;
}

TEST_F(MervaskStoreTest, FailedTransactionLeavesNothing) {
  const std::string before = readFile(path);
  EXPECT_THROW(db->transaction([&](MervaskTransaction& txn) {
    texts.record("a").put(txn, Json{{"v", 1}});
    texts.record("b").put(txn, Json{{"v", 2}});
    throw std::runtime_error("Fehler");
  }),
               std::runtime_error);
  EXPECT_EQ(texts.count(db), 0);
  EXPECT_EQ(readFile(path), before);
  // A transaction that only reads writes nothing either.
  db->transaction([&](MervaskTransaction& txn) { texts.find(txn); });
  EXPECT_EQ(readFile(path), before);
}

TEST_F(MervaskStoreTest, TransactionsAreNumberedAndEnd) {
  const std::int64_t before = db->transactionCounter();
  EXPECT_EQ(before, 1);  // the version setting of the new file
  // Carries a copy of the transaction out of its block, to use it after the end.
  std::optional<MervaskTransaction> kept;
  db->transaction([&](MervaskTransaction& txn) {
    EXPECT_EQ(txn.id(), before + 1);
    EXPECT_EQ(txn.debugText(), "txn 2");
    kept = txn;
  });
  // The copy was taken while the transaction was active and still reports the end, so copies share
  // that state.
  EXPECT_EQ(kept->debugText(), "txn 2 completed");
  try {
    texts.record("late").put(*kept, Json{{"v", 1}});
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(),
                 "The transaction is no longer active. Make sure you (a)wait all pending "
                 "operations in your transaction block");
  }
  // A write through the database inside an action would wait forever in the
  // original design; here it is refused.
  EXPECT_THROW(db->transaction([&](MervaskTransaction&) {
    texts.record("x").put(db, Json{{"v", 1}});
  }),
               StateError);
  // Covers both refused writes, the late one and the one through the database.
  EXPECT_EQ(texts.count(db), 0);
}

TEST_F(MervaskStoreTest, DeleteOfAStoreEmptiesIt) {
  for (const char* k : {"a", "b", "c"}) texts.record(k).put(db, Json{{"v", k}});
  EXPECT_EQ(texts.delete_(db), 3);
  EXPECT_EQ(texts.count(db), 0);
  // Deleting the records leaves the store itself known to the database, and a second delete counts
  // 0.
  EXPECT_NE(db->findStore("texts"), nullptr);
  EXPECT_EQ(texts.delete_(db), 0);
}

TEST_F(MervaskStoreTest, ValuesOfUnsupportedKindsAreRefused) {
  try {
    // The binary value lies one level down, so the check has to look into nested values. It
    // refuses before anything is stored.
    texts.record("x").put(db, Json{{"set", Json::binary({1, 2}, 3)}});
    FAIL();
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(), "type binary not supported");
  }
  EXPECT_EQ(texts.count(db), 0);
}

}  // namespace
}  // namespace korvane::mervask
