/*
 * Runs databases against real files and compares three views of them: what the API returns, what
 * the open report and the statistics count, and the exact bytes on disk. The usual path is to open
 * through the fixture's factory, write, close, then read the file as text or open it again. The
 * close in between matters, because the factory hands out the same object for a path until that
 * object is closed. Damaged, foreign or too deeply nested files are written by hand first, so that
 * the open itself is what gets tested. Codec tests follow the same path with encoded lines, apart
 * from one that checks signatures without a file.
 */
#include "mervask/src/api/database.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mervask/src/io/database_factory_io.h"
#include "mervask/tests/mervask_test_support.h"
#include "mervask/tests/test_codec.h"

namespace korvane::mervask {
namespace {

using testing::freshDir;
using testing::readFile;
using testing::writeFile;

// Shared by the tests because it holds no database: the open database is passed with every call.
const StoreRef store = stringMapStoreFactory.store("s");

// Counts line feeds, so a last line without its line end is not counted. The meta line is: a new
// database gives 1.
std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Gives a test its own folder, the path of a database in it, and one factory. A second open that
// should compete with the first needs another factory, as this one returns the object it already
// has.
class MervaskDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = freshDir();
    path = (dir / "korvane.db").string();
  }
  // Left out, the arguments reach the factory as empty optionals and a null codec. A missing file
  // is then made at version 1, an existing one keeps its stored version, and damaged lines are
  // repaired during the open.
  std::shared_ptr<MervaskDatabase> open(std::optional<std::int64_t> version = std::nullopt,
                                        std::optional<DatabaseMode> mode = std::nullopt,
                                        std::shared_ptr<const MervaskCodec> codec = nullptr) {
    return factory.openDatabase(path, version, mode, std::move(codec));
  }
  std::filesystem::path dir;
  std::string path;
  DatabaseFactoryIo factory;
};

TEST_F(MervaskDatabaseTest, NewFileHoldsTheMetaLineAndRecordsByteForByte) {
  auto db = open();
  EXPECT_EQ(db->version(), 1);
  // Read while the database is still open: the meta line is on disk as soon as the open returns.
  EXPECT_EQ(readFile(path), "{\"version\":1,\"mervask\":1}\n");
  mainStoreRef().record(1).put(db, Json{{"a", "b"}});
  StoreRef("s").record("k1").put(db, Json::array({1, 2}));
  StoreRef("s").record("k1").delete_(db);
  StoreRef("s").record("f").put(db, Json{{"x", 1.0}, {"ü", "ß"}});
  // Pins the format: a record of the main store has no "store" member, a delete is a line of its
  // own with "deleted" in place of a value, 1.0 keeps its fraction and non-ASCII text stays
  // unescaped. Any change here changes what existing files must be read as.
  EXPECT_EQ(readFile(path),
            "{\"version\":1,\"mervask\":1}\n"
            "{\"key\":1,\"value\":{\"a\":\"b\"}}\n"
            "{\"key\":\"k1\",\"store\":\"s\",\"value\":[1,2]}\n"
            "{\"key\":\"k1\",\"deleted\":true,\"store\":\"s\"}\n"
            "{\"key\":\"f\",\"store\":\"s\",\"value\":{\"x\":1.0,\"ü\":\"ß\"}}\n");
  // Without this close the next open would return the same object, and the reads below would prove
  // nothing about the file.
  db->close();

  // And it reads back after a restart.
  auto again = open();
  EXPECT_EQ(*mainStoreRef().record(1).get(again), (Json{{"a", "b"}}));
  EXPECT_EQ(StoreRef("s").record("k1").get(again), nullptr);
  EXPECT_EQ(StoreRef("s").record("f").get(again)->at("x").dump(), "1.0");
}

TEST_F(MervaskDatabaseTest, OpensInAFolderThatDoesNotExistYet) {
  const std::string nested = (dir / "a" / "b" / "korvane.db").string();
  factory.openDatabase(nested)->close();
  EXPECT_EQ(readFile(nested), "{\"version\":1,\"mervask\":1}\n");
}

TEST_F(MervaskDatabaseTest, SamePathGivesSameObjectUntilClosed) {
  auto a = open();
  // The version and mode of a second open have no effect while the first is open: the version
  // stays 1, not 7.
  auto b = open(7, DatabaseMode::create);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(b->version(), 1);
  a->close();
  a->close();  // twice does no harm
  try {
    store.record("x").put(a, Json{{"a", 1}});
    FAIL();
  } catch (const DatabaseException& e) {
    EXPECT_EQ(e.code(), 3);
    EXPECT_EQ(e.message(), "database is closed");
  }
  auto c = open();
  // The closed object is still held by a, so its address cannot be reused and a different pointer
  // proves a new object.
  EXPECT_NE(c.get(), a.get());
}

// A new version is appended as a second meta line and the later one counts. An open that names no
// version keeps the stored 2 and must leave the file byte for byte alone.
TEST_F(MervaskDatabaseTest, VersionChangesAppendAMetaLine) {
  open()->close();
  auto db = open(2);
  EXPECT_EQ(db->version(), 2);
  db->close();
  EXPECT_EQ(readFile(path), "{\"version\":1,\"mervask\":1}\n{\"version\":2,\"mervask\":1}\n");
  db = open();
  EXPECT_EQ(db->version(), 2);
  db->close();
  const std::string before = readFile(path);
  open()->close();
  EXPECT_EQ(readFile(path), before);
}

TEST_F(MervaskDatabaseTest, ModesForMissingFiles) {
  for (auto mode : {DatabaseMode::existing, DatabaseMode::readOnly}) {
    try {
      open(std::nullopt, mode);
      FAIL();
    } catch (const DatabaseException& e) {
      EXPECT_EQ(e.code(), 1);
      EXPECT_EQ(e.message(), "Database (open existing or read-only) " + path + " not found");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // The file is still missing here, yet the error is about the argument: asking for a version in
  // read-only mode is refused before the missing file is reported.
  EXPECT_THROW(open(1, DatabaseMode::readOnly), ArgumentError);
  open(std::nullopt, DatabaseMode::create)->close();
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(MervaskDatabaseTest, ReadOnlyReadsAndRefusesWrites) {
  auto db = open();
  store.record("a").put(db, Json{{"v", 1}});
  db->close();
  const std::string before = readFile(path);
  db = open(std::nullopt, DatabaseMode::readOnly);
  EXPECT_EQ(*store.record("a").get(db), (Json{{"v", 1}}));
  try {
    store.record("b").put(db, Json{{"v", 2}});
    FAIL();
  } catch (const DatabaseException& e) {
    EXPECT_EQ(e.code(), 0);
    EXPECT_EQ(e.message(), "Read-only database");
  }
  // The refused put must not stay in memory either, or reads would show a record that the file
  // does not have.
  EXPECT_EQ(store.record("b").get(db), nullptr);
  db->close();
  EXPECT_EQ(readFile(path), before);
}

TEST_F(MervaskDatabaseTest, EmptyModeStartsOver) {
  auto db = open();
  store.record("a").put(db, Json{{"v", 1}});
  db->close();
  db = open(std::nullopt, DatabaseMode::empty);
  EXPECT_EQ(store.count(db), 0);
  // The old record's line is gone from the file too, not just hidden by a later line.
  EXPECT_EQ(readFile(path), "{\"version\":1,\"mervask\":1}\n");
}

TEST_F(MervaskDatabaseTest, CompactionAfterSixObsoleteLines) {
  auto db = open();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 6; ++i) store.record("k" + std::to_string(i)).put(db, Json{{"r", round}});
  }
  // 6 obsolete of 13 lines: compacted to the meta line and 6 records.
  EXPECT_EQ(db->exportStat().compactCount, 1);
  // Round 0 adds 6 lines to the meta line, round 1 makes them obsolete one by one. The sixth
  // replacement brings 13 lines with 6 obsolete, and compaction leaves 1 + 6 = 7.
  EXPECT_EQ(lineCount(readFile(path)), 7u);
  // The "~" file must be gone, since a leftover one is taken over as the database when the main
  // file is missing.
  EXPECT_FALSE(std::filesystem::exists(dir / "~korvane.db"));
  db->close();
  db = open();
  EXPECT_EQ(*store.record("k5").get(db), (Json{{"r", 1}}));
  EXPECT_EQ(db->exportStat().lineCount, 7);
}

// Held (twice, as nested runs would), commits leave the file as it grows;
// the last release compacts it once.
TEST_F(MervaskDatabaseTest, HeldCompactionWaitsForTheLastRelease) {
  auto db = open();
  db->holdCompaction();
  db->holdCompaction();
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 6; ++i) store.record("k" + std::to_string(i)).put(db, Json{{"r", round}});
  }
  EXPECT_EQ(db->exportStat().compactCount, 0);
  // 1 meta line and 4 rounds of 6 puts make 25 lines. 18 of them are obsolete, far past the limit
  // of 6, so only the hold prevents compaction.
  EXPECT_EQ(lineCount(readFile(path)), 25u);
  // Holds are counted: after two of them the first release must change nothing, so that an inner
  // run cannot end the hold of an outer one.
  db->releaseCompaction();
  EXPECT_EQ(db->exportStat().compactCount, 0);
  db->releaseCompaction();
  EXPECT_EQ(db->exportStat().compactCount, 1);
  EXPECT_EQ(lineCount(readFile(path)), 7u);
  // Released: the rule holds again at every commit; a stray release changes nothing.
  db->releaseCompaction();
  // Six replacements on the 7 compacted lines give 13 lines with 6 obsolete again, hence the
  // second compaction. Had the stray release pushed the hold count out of step, this would not
  // show.
  for (int i = 0; i < 6; ++i) store.record("k" + std::to_string(i)).put(db, Json{{"r", 9}});
  EXPECT_EQ(db->exportStat().compactCount, 2);
  db->close();
  db = open();
  EXPECT_EQ(*store.record("k3").get(db), (Json{{"r", 9}}));
}

// Checks both sides of the limit at open. Ten record lines for five keys leave 5 obsolete and the
// file as it is; one more line for key 0 makes it 6, and compaction leaves the meta line and 5
// records.
TEST_F(MervaskDatabaseTest, FiveObsoleteLinesDoNotCompactAtOpen) {
  std::string text = "{\"version\":1,\"mervask\":1}\n";
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 5; ++i)
      text += "{\"key\":" + std::to_string(i) + ",\"value\":" + std::to_string(round) + "}\n";
  }
  writeFile(path, text);
  auto db = open();
  EXPECT_EQ(db->exportStat().obsoleteLineCount, 5);
  EXPECT_EQ(db->exportStat().compactCount, 0);
  db->close();
  text += "{\"key\":0,\"value\":2}\n";
  writeFile(path, text);
  db = open();
  EXPECT_EQ(db->exportStat().compactCount, 1);
  EXPECT_EQ(lineCount(readFile(path)), 6u);
  // The last line for a key wins: key 0 was written as 0, 1 and 2.
  EXPECT_EQ(*mainStoreRef().record(0).get(db), 2);
}

// A file without a meta line fails in create mode. The default mode starts over with a new file
// but first keeps the old bytes as a copy, so a wrong path costs no data.
TEST_F(MervaskDatabaseTest, AFileThatIsNoDatabaseIsKeptAsideNotDeleted) {
  writeFile(path, "{\"key\":1,\"value\":2}\n");
  try {
    open(std::nullopt, DatabaseMode::create);
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "Invalid database format");
  }
  auto db = open();
  EXPECT_EQ(db->version(), 1);
  EXPECT_EQ(db->openReport().skippedLines, 1);
  EXPECT_EQ(readFile(path), "{\"version\":1,\"mervask\":1}\n");
  ASSERT_FALSE(db->openReport().keptCopyPath.empty());
  EXPECT_EQ(readFile(db->openReport().keptCopyPath), "{\"key\":1,\"value\":2}\n");
}

TEST_F(MervaskDatabaseTest, DamagedLinesAreSkippedCountedAndKept) {
  const std::string original =
      "{\"version\":1,\"mervask\":1}\n"
      "{\"key\":1,\"value\":\"a\"}\n"
      "{\"x\":1}\n"                        // a stray object
      "{\"key\":2,\"value\":\"b\xFF\"}\n"  // bad UTF-8
      "{\"key\":3}\n"                      // no value
      "{\"key\":4,\"value\":\"d\"}\n"
      "{\"key\":5,\"val";  // cut during an append
  writeFile(path, original);
  auto db = open();
  // Of seven lines, the meta line and keys 1 and 4 are good. The stray object, the bad UTF-8, the
  // record without a value and the cut line make 4.
  EXPECT_EQ(db->openReport().skippedLines, 4);
  EXPECT_EQ(readFile(db->openReport().keptCopyPath), original);
  EXPECT_EQ(*mainStoreRef().record(1).get(db), "a");
  EXPECT_EQ(*mainStoreRef().record(4).get(db), "d");
  EXPECT_EQ(mainStoreRef().count(db), 2);
  db->close();
  // The open has already rewritten the file without the damaged lines, which is why their only
  // trace is the kept copy.
  EXPECT_EQ(
      readFile(path),
      "{\"version\":1,\"mervask\":1}\n{\"key\":1,\"value\":\"a\"}\n{\"key\":4,\"value\":\"d\"}\n");
  // Clean now: the next open skips nothing and keeps no copy.
  db = open();
  EXPECT_EQ(db->openReport().skippedLines, 0);
  EXPECT_TRUE(db->openReport().keptCopyPath.empty());
}

// Builds the text directly, so depths far beyond what a value may have cost no recursion here.
// nestedText(2, "1") gives [[1]].
std::string nestedText(std::size_t depth, const std::string& inner) {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Wraps the text "x" from the inside out: depth 0 gives the bare text, depth 2 gives [["x"]]. The
// depth is thus the number of lists around it.
Json nestedValue(std::size_t depth) {
  Json v = "x";
  for (std::size_t i = 0; i < depth; ++i) v = Json::array({std::move(v)});
  return v;
}

// Looks only at the folder itself, not below it, and counts names containing the marker that kept
// copies carry. Each match adds 1, as true converts to 1.
std::size_t keptCopies(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    n += e.path().filename().string().find(".beschaedigt-") != std::string::npos;
  return n;
}

// Opened so that the caller may ask first: a damaged file is read, but
// stays byte for byte as it was, also across a close and another open, until
// repair() keeps its copy and compacts it.
TEST_F(MervaskDatabaseTest, ADamagedFileWaitsUnchangedForItsRepair) {
  const std::string head = "{\"version\":1,\"mervask\":1}\n";
  // One damaged file and what its open must report. cutShort means the file ends inside an
  // unfinished line; records counts what is still readable in the main store.
  struct Case {
    const char* name;
    std::string file;
    std::int64_t skipped;
    bool cutShort;
    std::int64_t records;
  };
  // In the second case the broken key 2 line and the key 3 line without a value give 2 skipped,
  // and the final line feed rules out a cut. The first ten bytes of the head end inside the meta
  // line, so no record is left and the file counts as cut.
  const Case cases[] = {
      {"cut inside a line", head + "{\"key\":1,\"value\":\"a\"}\n{\"key\":2,\"val", 1, true, 1},
      {"damaged line inside", head + "{\"key\":1,\"value\":\"a\"}\n{\"key\":2,\"v\n{\"key\":3}\n",
       2, false, 1},
      {"first ten bytes", head.substr(0, 10), 1, true, 0},
      {"other JSON", "{\"hallo\": \"welt\"}\n", 1, false, 0},
      // A whole line that is no record is no cut, with its line end or without.
      {"other JSON without line end", "{\"hallo\": \"welt\"}", 1, false, 0},
      {"a last line of other JSON", head + "{\"key\":1,\"value\":\"a\"}\n{\"hallo\": \"welt\"}", 1,
       false, 1},
      {"a last line of no JSON", head + "{\"key\":1,\"value\":\"a\"}\n{kein JSON", 1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case in an empty folder; copies kept by the case before would otherwise spoil
    // the count of kept copies.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    writeFile(path, c.file);
    DatabaseOpenOptions deferred;
    deferred.deferRepair = true;
    // The second pass shows that a close neither repairs the file nor forgets the damage: the next
    // open finds the same state.
    for (int start = 0; start < 2; ++start) {
      auto db = factory.openDatabaseWithOptions(path, deferred);
      EXPECT_TRUE(db->repairPending());
      EXPECT_EQ(db->openReport().skippedLines, c.skipped);
      EXPECT_EQ(db->openReport().cutShort, c.cutShort);
      EXPECT_EQ(mainStoreRef().count(db), c.records);
      EXPECT_EQ(db->version(), 1);
      try {
        mainStoreRef().record(9).put(db, Json{{"neu", 1}});
        ADD_FAILURE() << "written before the repair";
      } catch (const DatabaseException& e) {
        EXPECT_EQ(e.code(), DatabaseException::errReadOnly);
      }
      // Compaction would drop the damaged lines without a copy, so it is refused like any write
      // until repair() has run.
      EXPECT_THROW(db->txnCompact(), DatabaseException);
      EXPECT_EQ(mainStoreRef().count(db), c.records);
      db->close();
      EXPECT_EQ(readFile(path), c.file);
      EXPECT_EQ(keptCopies(dir), 0u);
    }
    auto db = factory.openDatabaseWithOptions(path, deferred);
    db->repair();
    EXPECT_FALSE(db->repairPending());
    EXPECT_EQ(readFile(db->openReport().keptCopyPath), c.file);
    mainStoreRef().record(9).put(db, Json{{"neu", 1}});
    db->close();
    db = factory.openDatabaseWithOptions(path, deferred);
    EXPECT_FALSE(db->repairPending());
    EXPECT_EQ(db->openReport().skippedLines, 0);
    // Key 9 occurs in none of the files, so the put after the repair adds exactly one record.
    EXPECT_EQ(mainStoreRef().count(db), c.records + 1);
    db->close();
    EXPECT_EQ(readFile(path).rfind(head, 0), 0u);
    // Still one copy after the second open: the repaired file is clean and gives no reason for
    // another.
    EXPECT_EQ(keptCopies(dir), 1u);
  }
}

TEST_F(MervaskDatabaseTest, TooDeeplyNestedLinesAreDamagedAndTheNextStartIsClean) {
  // Deep lists with and without a tag inside, just too deep, in the store
  // name, in a meta line; the deepest value that may be stored; a stray line.
  std::string original;
  // Eight lines: the meta line and key 5, nested exactly to the limit, are good. Five lines nest
  // too deep and the last is no JSON, which makes 6 skipped.
  for (const std::string& line :
       {std::string("{\"version\":1,\"mervask\":1}"),
        "{\"key\":1,\"value\":" + nestedText(40000, "\"@\"") + "}",
        "{\"key\":2,\"value\":" + nestedText(40000, "") + "}",
        "{\"key\":3,\"value\":" + nestedText(maxValueDepth + 1, "") + "}",
        "{\"key\":4,\"store\":" + nestedText(40000, "") + "}",
        "{\"version\":" + nestedText(40000, "") + "}",
        "{\"key\":5,\"value\":" + nestedText(maxValueDepth, "1") + "}", std::string("x")})
    original += line + "\n";
  for (auto mode : {DatabaseMode::create, DatabaseMode::existing, DatabaseMode::readOnly}) {
    // Written anew for each mode, so that every one starts from the same damaged file whatever the
    // mode before did.
    writeFile(path, original);
    EXPECT_THROW(open(std::nullopt, mode), FormatError);
  }
  writeFile(path, original);
  auto db = open();
  EXPECT_EQ(db->openReport().skippedLines, 6);
  EXPECT_EQ(readFile(db->openReport().keptCopyPath), original);
  EXPECT_EQ(mainStoreRef().count(db), 1);
  EXPECT_EQ(*mainStoreRef().record(5).get(db), Json::parse(nestedText(maxValueDepth, "1")));
  db->close();
  // Opened twice more: the rewritten file must read without damage each time, or every start would
  // keep another copy.
  for (int start = 0; start < 2; ++start) {
    db = open();
    EXPECT_EQ(db->openReport().skippedLines, 0);
    EXPECT_EQ(mainStoreRef().count(db), 1);
    db->close();
  }
  EXPECT_EQ(keptCopies(dir), 1u);
}

TEST_F(MervaskDatabaseTest, TooDeeplyNestedEncodedLinesAreDamaged) {
  auto codec = testing::xorCodec(0x44);
  // Makes the file first, so that it has a valid meta line with this codec's signature and only
  // the appended lines are at fault.
  open(std::nullopt, std::nullopt, codec)->close();
  const Json deep = Json::parse(nestedText(maxValueDepth + 1, ""));
  std::string text = readFile(path);
  // Encoded with the codec directly, because a put would refuse such a value before it reached the
  // file. Both lines decode; the second hides its depth under the escape key "@", which must not
  // get it past the limit.
  text += codec->codec->encode(Json{{"key", 1}, {"value", deep}}) + "\n";
  text += codec->codec->encode(Json{{"key", 2}, {"value", {{"@", deep}}}}) + "\n";
  writeFile(path, text);
  auto db = open(std::nullopt, std::nullopt, codec);
  EXPECT_EQ(db->openReport().skippedLines, 2);
  EXPECT_EQ(mainStoreRef().count(db), 0);
}

TEST_F(MervaskDatabaseTest, TooDeeplyNestedValuesAreRefusedBeforeAnythingIsStored) {
  auto db = open();
  EXPECT_THROW(mainStoreRef().record(1).put(db, nestedValue(maxValueDepth + 1)), FormatError);
  // The map counts as a level of its own: maxValueDepth lists inside it make one too many,
  // although the same lists alone are stored below.
  EXPECT_THROW(mainStoreRef().add(db, Json{{"a", nestedValue(maxValueDepth)}}), FormatError);
  EXPECT_EQ(mainStoreRef().count(db), 0);
  // Only the meta line: the depth is checked before anything is written, so no half-stored record
  // needs undoing.
  EXPECT_EQ(lineCount(readFile(path)), 1u);
  mainStoreRef().record(2).put(db, nestedValue(maxValueDepth));
  // The deepest allowed value must pass through compaction and a fresh read as well as through the
  // put.
  db->txnCompact();
  db->close();
  db = open();
  EXPECT_EQ(*mainStoreRef().record(2).get(db), nestedValue(maxValueDepth));
}

// A version of the wrong type is not treated as a damaged line to skip: even neverFails throws,
// and the file stays as it was instead of being started over.
TEST_F(MervaskDatabaseTest, NonIntegerVersionFailsEveryMode) {
  writeFile(path, "{\"version\":\"1\",\"mervask\":1}\n");
  for (auto mode : {DatabaseMode::create, DatabaseMode::neverFails, DatabaseMode::readOnly})
    EXPECT_THROW(open(std::nullopt, mode), FormatError);
  EXPECT_EQ(readFile(path), "{\"version\":\"1\",\"mervask\":1}\n");
}

// Only the "~" file exists, as after a stop between removing the old file and the rename in
// tmpRecover. The open must move it into place instead of making an empty database.
TEST_F(MervaskDatabaseTest, LeftoverTemporaryFileIsTakenOver) {
  writeFile(dir / "~korvane.db", "{\"version\":1,\"mervask\":1}\n{\"key\":1,\"value\":7}\n");
  auto db = open();
  EXPECT_EQ(*mainStoreRef().record(1).get(db), 7);
  EXPECT_FALSE(std::filesystem::exists(dir / "~korvane.db"));
}

TEST_F(MervaskDatabaseTest, SecondOpenElsewhereIsRefused) {
  auto db = open();
  // Another factory in this process.
  DatabaseFactoryIo other;
  try {
    other.openDatabase(path);
    FAIL();
  } catch (const DatabaseException& e) {
    EXPECT_EQ(e.code(), DatabaseException::errDatabaseLocked);
  }
  // Another process.
  const pid_t pid = fork();
  // The child reports through its exit code: 42 for the expected lock error, 1 for another
  // database error, 2 for any other exception, 0 if the open succeeded.
  if (pid == 0) {
    int rc = 0;
    try {
      DatabaseFactoryIo child;
      child.openDatabase(path);
    } catch (const DatabaseException& e) {
      rc = e.code() == DatabaseException::errDatabaseLocked ? 42 : 1;
    } catch (...) {
      rc = 2;
    }
    // Ends the child at once, without exit handlers or the rest of the test run, which belong to
    // the parent.
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 42);
  db->close();
  // The close gives the lock up, so the factory refused before can now open the same path.
  EXPECT_NO_THROW(other.openDatabase(path)->close());
}

TEST_F(MervaskDatabaseTest, CodecSignatureChecks) {
  auto codec = testing::xorCodec(0x21);
  auto db = open(std::nullopt, std::nullopt, codec);
  store.record("a").put(db, Json{{"geheim", "x"}});
  db->close();
  const std::string text = readFile(path);
  EXPECT_EQ(text.find("geheim"), std::string::npos);
  // The meta line itself is plain JSON; only the signature in its "codec" member is encoded. That
  // lets an open detect a wrong codec before it reads any record.
  EXPECT_EQ(Json::parse(text.substr(0, text.find('\n')))["codec"],
            codec->codec->encode(Json{{"signature", "test-xor-v1"}}));

  // A wrong codec must fail with code 2 and leave the file untouched. The default mode used here
  // repairs or restarts damaged files, so taking undecodable lines for damage would cost the whole
  // database.
  auto expectCode2 = [&](std::shared_ptr<const MervaskCodec> c) {
    const std::string before = readFile(path);
    try {
      open(std::nullopt, std::nullopt, std::move(c));
      FAIL();
    } catch (const DatabaseException& e) {
      EXPECT_EQ(e.code(), 2);
      EXPECT_EQ(e.message(), "Invalid codec signature");
    }
    EXPECT_EQ(readFile(path), before);
  };
  expectCode2(nullptr);                              // encoded file, no codec
  expectCode2(testing::xorCodec(0x22));              // another key
  expectCode2(testing::xorCodec(0x21, "other-v1"));  // another signature
  db = open(std::nullopt, std::nullopt, codec);
  EXPECT_EQ(*store.record("a").get(db), (Json{{"geheim", "x"}}));
  db->close();

  std::filesystem::remove(path);
  open()->close();
  expectCode2(codec);  // plain file, with a codec
}

TEST(MervaskCodecSignature, ChecksTheDecodedMap) {
  // This codec encodes to plain JSON, so the expected signatures can be written out as text.
  auto plain = std::make_shared<MervaskCodec>(
      MervaskCodec{"korvane-aes256gcm-v1", std::make_shared<JsonContentCodec>(), nullptr});
  EXPECT_EQ(getCodecEncodedSignature(plain.get()), "{\"signature\":\"korvane-aes256gcm-v1\"}");
  EXPECT_NO_THROW(checkCodecEncodedSignature(nullptr, std::nullopt));
  EXPECT_NO_THROW(
      checkCodecEncodedSignature(plain.get(), "{\"signature\":\"korvane-aes256gcm-v1\"}"));
  // The decoded signature must match as a whole: an extra member, a list, text that is no JSON and
  // another name are all refused.
  for (const char* bad : {"{\"signature\":\"korvane-aes256gcm-v1\",\"y\":1}", "[1]", "kaputt",
                          "{\"signature\":\"x\"}"}) {
    EXPECT_THROW(checkCodecEncodedSignature(plain.get(), std::string(bad)), DatabaseException)
        << bad;
  }
  // A codec without a stored signature and a stored signature without a codec are both mismatches;
  // only having neither passes, as above.
  EXPECT_THROW(checkCodecEncodedSignature(plain.get(), std::nullopt), DatabaseException);
  EXPECT_THROW(checkCodecEncodedSignature(nullptr, std::string("x")), DatabaseException);
}

TEST_F(MervaskDatabaseTest, EncodedFileTakesOnlyPlainMetaLines) {
  auto codec = testing::xorCodec(0x33);
  auto db = open(std::nullopt, std::nullopt, codec);
  store.record("a").put(db, Json{{"v", 1}});
  db->close();
  // Someone without the key appends a plain record and a plain meta line.
  std::string text = readFile(path);
  // In an encoded file a plain record is skipped and counted, so it cannot add or replace data. A
  // plain meta line is accepted when its signature decodes properly, and its version 4 takes
  // effect.
  text += "{\"key\":\"evil\",\"store\":\"s\",\"value\":{\"v\":666}}\n";
  text += "{\"version\":4,\"mervask\":1,\"codec\":" +
          Json(codec->codec->encode(Json{{"signature", "test-xor-v1"}})).dump() + "}\n";
  writeFile(path, text);
  db = open(std::nullopt, std::nullopt, codec);
  EXPECT_EQ(store.record("evil").get(db), nullptr);
  EXPECT_EQ(db->openReport().skippedLines, 1);
  EXPECT_EQ(db->version(), 4);
  EXPECT_EQ(*store.record("a").get(db), (Json{{"v", 1}}));
}

// An encoded line cut short is named as a cut; a whole last line of other
// JSON, without its line end, is only skipped.
TEST_F(MervaskDatabaseTest, AnEncodedFileCutInsideALineIsToldFromAStrayLastLine) {
  auto codec = testing::xorCodec(0x33);
  auto db = open(std::nullopt, std::nullopt, codec);
  store.record("a").put(db, Json{{"v", 1}});
  store.record("b").put(db, Json{{"v", 2}});
  db->close();
  const std::string whole = readFile(path);
  // The text ends with a line feed, so the search starts one byte before it and finds the end of
  // the line before; one further is where the last line begins.
  const std::size_t lastLine = whole.rfind('\n', whole.size() - 2) + 1;
  for (const auto& [name, file, cut] : {
           // Dropping 9 bytes takes the line feed and the last 8 bytes of the encoded line. The
           // third case replaces that line instead, so each case has exactly one bad line.
           std::tuple{"cut inside the last line", whole.substr(0, whole.size() - 9), true},
           std::tuple{"other JSON after it", whole + "{\"hallo\": \"welt\"}", false},
           std::tuple{"no JSON after it", whole.substr(0, lastLine) + "{kein JSON", false},
       }) {
    SCOPED_TRACE(name);
    writeFile(path, file);
    DatabaseOpenOptions deferred;
    deferred.codec = codec;
    deferred.deferRepair = true;
    db = factory.openDatabaseWithOptions(path, deferred);
    EXPECT_EQ(db->openReport().skippedLines, 1);
    EXPECT_EQ(db->openReport().cutShort, cut);
    db->close();
  }
}

TEST_F(MervaskDatabaseTest, ValuesTheFileCannotHoldAreRefusedAtPut) {
  auto db = open();
  EXPECT_THROW(store.record("n").put(db, nullptr), ArgumentError);
  EXPECT_THROW(store.record("n").put(db, Json{{"x", std::nan("")}}), ArgumentError);
  EXPECT_THROW(store.record("n").put(db, Json{{"x", "\xFF"}}), ArgumentError);
  EXPECT_THROW(store.record("n").put(db, Json{{"x", Json::binary({1}, 9)}}), ArgumentError);
  // None of the refused puts left a line behind: the file still holds just its meta line.
  EXPECT_EQ(lineCount(readFile(path)), 1u);

  // Timestamp(1, 5) is 1 second and 5 nanoseconds, hence 00:00:01.000000005Z, and the bytes 1, 2,
  // 3 are AQID in Base64. The key "@x" stands beside other members, so the map is no lookalike of
  // a tag and is written unescaped.
  const Json tagged = {
      {"at", Timestamp(1, 5).toValue()}, {"b", Blob({1, 2, 3}).toValue()}, {"@x", 1}};
  store.record("t").put(db, tagged);
  db->close();
  EXPECT_NE(
      readFile(path).find(
          R"({"at":{"@Timestamp":"1970-01-01T00:00:01.000000005Z"},"b":{"@Blob":"AQID"},"@x":1})"),
      std::string::npos);
  db = open();
  EXPECT_EQ(*store.record("t").get(db), tagged);
}

TEST_F(MervaskDatabaseTest, LookalikesHoldingTaggedValuesReadBackAfterCompaction) {
  // Escaped, a lookalike keeps its members as they are; one that holds a
  // Blob or Timestamp is written unescaped with them tagged, as a file may
  // hold it too.
  const std::string line =
      R"({"key":"f","store":"s","value":{"a":{"@x":{"@Blob":"AQID"}},"b":{"@Blob":{"@Blob":"AQ=="}}}})";
  writeFile(path, "{\"version\":1,\"mervask\":1}\n" + line + "\n");
  auto db = open();
  // AQID decodes to the bytes 1, 2, 3 and AQ== to the byte 1. The outer "@x" and "@Blob" stay
  // ordinary keys, because what they hold is itself a tagged value.
  const Json fromFile = {{"a", {{"@x", Blob({1, 2, 3}).toValue()}}},
                         {"b", {{"@Blob", Blob({1}).toValue()}}}};
  EXPECT_EQ(*store.record("f").get(db), fromFile);
  const Json put = {{"@y", {{"at", Json::array({Timestamp(1, 5).toValue(), "@z"})}}}};
  store.record("p").put(db, put);
  // Rewrites the file from the values in memory, so finding the same line afterwards shows that
  // writing is the exact reverse of reading.
  db->txnCompact();
  db->close();
  EXPECT_NE(readFile(path).find(line), std::string::npos);
  // Existing mode throws on damaged lines instead of dropping them, so this open also shows that
  // compaction wrote lines that read back.
  db = open(std::nullopt, DatabaseMode::existing);
  EXPECT_EQ(*store.record("f").get(db), fromFile);
  EXPECT_EQ(*store.record("p").get(db), put);
  // Under the escape key itself no tag could be told apart: refused.
  EXPECT_THROW(store.record("e").put(db, Json{{"@", Blob({1}).toValue()}}), ArgumentError);
  EXPECT_EQ(store.record("e").get(db), nullptr);
}

}  // namespace
}  // namespace korvane::mervask
