// A file that lost its end at a line's end: every line left reads, so only
// what the engine noted of the file when it last left it, or an earlier copy
// of it, tells that something is missing. The file as the engine left it, or
// one put in its place, is never called cut, also after a crash at any point
// of a commit or a compaction.
#include "mervask/src/io/file_note.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "mervask/src/api/database.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/tests/mervask_test_support.h"
#include "mervask/tests/test_codec.h"

namespace korvane::mervask::note_tests {
namespace {

namespace fs = std::filesystem;
using testing::freshDir;
using testing::readFile;
using testing::writeFile;

const StoreRef store = stringMapStoreFactory.store("s");

using Model = std::map<std::string, int>;

Model contentOf(MervaskDatabase& db) {
  Model m;
  for (const auto& r : store.find(db)) m[r.key().asText()] = r.value()["i"].get<int>();
  return m;
}

// The beginning of the file up to the last line feed before its middle.
std::string cutAtALineEnd(const std::string& file) {
  return file.substr(0, file.rfind('\n', file.size() / 2) + 1);
}

std::int64_t recordLines(const std::string& file) {
  return static_cast<std::int64_t>(std::count(file.begin(), file.end(), '\n')) - 1;
}

class FileNoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = freshDir();
    path = (dir / "korvane.db").string();
  }
  std::shared_ptr<MervaskDatabase> openDeferred(
      std::shared_ptr<const MervaskCodec> codec = nullptr,
      std::function<std::string(MervaskDatabase&)> earlierCopy = nullptr) {
    DatabaseOpenOptions options;
    options.codec = std::move(codec);
    options.deferRepair = true;
    options.earlierCopy = std::move(earlierCopy);
    return factory.openDatabaseWithOptions(path, options);
  }
  // A firm of `n` records written one commit each, then closed.
  void firmOf(int n, std::shared_ptr<const MervaskCodec> codec = nullptr) {
    auto db = factory.openDatabase(path, std::nullopt, std::nullopt, std::move(codec));
    for (int i = 0; i < n; ++i) store.record("k" + std::to_string(i)).put(db, Json{{"i", i}});
    db->close();
  }
  fs::path dir;
  std::string path;
  DatabaseFactoryIo factory;
};

// The marks taken as lines are appended are those of the file read back,
// however the bytes came, across every mark and the window before the end.
TEST_F(FileNoteTest, MarksOfAppendsAreThoseOfTheFile) {
  std::string bytes;
  for (int i = 0; bytes.size() < 300000; ++i)
    bytes += std::string(static_cast<std::size_t>(i * 37 % 9000), static_cast<char>('a' + i % 26));
  writeFile(path, bytes);
  FileSystemIo& io = defaultFileSystemIo();
  for (const std::size_t length : {std::size_t{0}, std::size_t{15}, std::size_t{16},
                                   std::size_t{4097}, std::size_t{65536}, bytes.size()}) {
    SCOPED_TRACE(length);
    FileMarks appended;
    for (std::size_t at = 0, step = 1; at < length; at += step, step = step * 3 % 10007 + 1)
      appended.add(std::string_view(bytes).substr(at, std::min(step, length - at)));
    const FileMarks read = FileMarks::ofFile(io, path, length);
    const FileMarks whole = FileMarks::ofBytes(std::string_view(bytes).substr(0, length));
    EXPECT_EQ(appended.length(), length);
    EXPECT_EQ(appended.marks(), read.marks());
    EXPECT_EQ(appended.marks(), whole.marks());
    EXPECT_EQ(appended.end(), read.end());
    EXPECT_EQ(appended.end(), whole.end());
    const FileNote note = FileNote::of(appended, std::nullopt);
    EXPECT_EQ(judgeFile(io, path, read, note), NoteVerdict::whole);
  }
}

TEST_F(FileNoteTest, AFileCutAtALineEndWaitsForTheChoiceAndIsThenTakenAsItIs) {
  for (const auto& codec : {std::shared_ptr<const MervaskCodec>(), testing::xorCodec(7)}) {
    SCOPED_TRACE(codec ? "encoded" : "plain");
    fs::remove_all(dir);
    fs::create_directories(dir);
    firmOf(40, codec);
    const std::string whole = readFile(path);
    const std::string cut = cutAtALineEnd(whole);
    writeFile(path, cut);
    const std::int64_t left = recordLines(cut);

    // Asked twice: nothing is written while the choice waits.
    for (int start = 0; start < 2; ++start) {
      auto db = openDeferred(codec);
      EXPECT_TRUE(db->repairPending());
      const OpenReport& report = db->openReport();
      EXPECT_EQ(report.skippedLines, 0);
      EXPECT_FALSE(report.cutShort);
      EXPECT_EQ(report.leftLength, whole.size());
      ASSERT_TRUE(report.leftRecords);
      EXPECT_EQ(report.leftRecords->at("s"), 40);
      EXPECT_EQ(store.count(db), left);
      EXPECT_THROW(store.record("neu").put(db, Json{{"i", 99}}), DatabaseException);
      db->close();
      EXPECT_EQ(readFile(path), cut);
    }

    // Going on with it: the file stays as it is, with what comes after it.
    auto db = openDeferred(codec);
    db->repair();
    EXPECT_FALSE(db->repairPending());
    EXPECT_EQ(db->openReport().keptCopyPath, "");
    store.record("neu").put(db, Json{{"i", 99}});
    db->close();
    EXPECT_EQ(readFile(path).rfind(cut, 0), 0u);
    db = openDeferred(codec);
    EXPECT_FALSE(db->repairPending());
    EXPECT_FALSE(db->openReport().lostItsEnd());
    EXPECT_EQ(store.count(db), left + 1);
    db->close();
  }
}

// Opened without asking, the engine says so and takes the file as it is.
TEST_F(FileNoteTest, WithoutDeferredRepairTheCutIsReportedOnce) {
  firmOf(30);
  const std::string whole = readFile(path);
  writeFile(path, cutAtALineEnd(whole));
  auto db = factory.openDatabase(path);
  EXPECT_FALSE(db->repairPending());
  EXPECT_EQ(db->openReport().leftLength, whole.size());
  db->close();
  db = factory.openDatabase(path);
  EXPECT_FALSE(db->openReport().lostItsEnd());
  db->close();
}

// Compaction, a file grown by an older version, another database or an older
// copy of this one from before a compaction put in its place: never called
// cut. An older copy from after the last compaction is the beginning of the
// file as it was left and cannot be told from a cut one: it is named, to be
// taken as it is by choice.
TEST_F(FileNoteTest, OnlyTheBeginningOfTheFileAsItWasLeftIsCalledCut) {
  firmOf(10);
  const std::string early = readFile(path);
  {
    // Six keys written over and over: compacted on the way.
    auto db = factory.openDatabase(path);
    for (int i = 0; i < 60; ++i) store.record("k" + std::to_string(i % 6)).put(db, Json{{"i", i}});
    EXPECT_GT(db->exportStat().compactCount, 0);
    db->close();
  }
  const std::string compacted = readFile(path);
  {
    auto db = openDeferred();
    EXPECT_FALSE(db->openReport().lostItsEnd());
    EXPECT_FALSE(db->repairPending());
    store.record("more").put(db, Json{{"i", 1}});
    db->close();
  }
  const std::string left = readFile(path);
  ASSERT_LT(early.size(), left.size());

  DatabaseFactoryIo other;
  const std::string elsewhere = (dir / "other.db").string();
  {
    auto db = other.openDatabase(elsewhere);
    store.record("x").put(db, Json{{"i", 7}});
    db->close();
  }
  const struct {
    const char* name;
    std::string file;
    bool cut;
  } cases[] = {
      {"as left", left, false},
      {"grown by an older version", left + "{\"key\":\"z\",\"store\":\"s\",\"value\":{\"i\":3}}\n",
       false},
      {"another database", readFile(elsewhere), false},
      {"a copy from before the compaction", early, false},
      {"a copy from after it", compacted, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, left);
    factory.openDatabase(path)->close();  // the note of the file as left
    writeFile(path, c.file);
    auto db = openDeferred();
    EXPECT_EQ(db->openReport().lostItsEnd(), c.cut);
    EXPECT_EQ(db->repairPending(), c.cut);
    db->close();
    EXPECT_EQ(readFile(path), c.file);
  }
  // A new file where the old one went (set aside), though its first line is
  // the beginning of the old one.
  writeFile(path, left);
  factory.openDatabase(path)->close();
  fs::rename(path, dir / "beiseite.db");
  auto db = openDeferred();
  EXPECT_FALSE(db->repairPending());
  EXPECT_FALSE(db->openReport().lostItsEnd());
  db->close();
}

// Without a note (a file of an older version), an earlier copy such as a
// backup is the measure, where the file is its beginning and shorter.
TEST_F(FileNoteTest, WithoutANoteTheFileIsMeasuredByAnEarlierCopy) {
  firmOf(30);
  const std::string whole = readFile(path);
  const std::string copy = (dir / "sicherung.db").string();
  writeFile(copy, whole);
  int asked = 0;
  auto earlier = [&](const std::string& copyPath) {
    return [&, copyPath](MervaskDatabase& db) {
      ++asked;
      EXPECT_GT(db.exportStat().lineCount, 0);  // read before it is asked for
      return copyPath;
    };
  };
  const struct {
    const char* name;
    std::string file;
    std::string copy;
    bool cut;
  } cases[] = {
      {"the copy's beginning", cutAtALineEnd(whole), whole, true},
      {"the copy itself", whole, whole, false},
      {"longer than the copy", whole, cutAtALineEnd(whole), false},
      {"another beginning", "{\"version\":1,\"mervask\":1}\n{\"key\":\"x\",\"value\":1}\n", whole,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, c.file);
    writeFile(copy, c.copy);
    fs::remove(notePath(path));
    auto db = openDeferred(nullptr, earlier(copy));
    EXPECT_EQ(db->openReport().shorterThanCopy, c.cut ? copy : "");
    EXPECT_EQ(db->repairPending(), c.cut);
    db->close();
    EXPECT_EQ(readFile(path), c.file);
  }
  // A note that vouches for the file needs no copy.
  asked = 0;
  writeFile(path, whole);
  fs::remove(notePath(path));
  factory.openDatabase(path)->close();
  writeFile(copy, whole + "{\"key\":\"y\",\"store\":\"s\",\"value\":{\"i\":1}}\n");
  auto db = openDeferred(nullptr, earlier(copy));
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(db->repairPending());
  db->close();
}

// A file read only for what it holds (a backup) keeps nothing beside it.
TEST_F(FileNoteTest, AReadOnlyOpenLeavesNoFileBehind) {
  firmOf(3);
  const std::string copy = (dir / "Sicherungen" / "korvane-2027-01-02.db").string();
  fs::create_directories(fs::path(copy).parent_path());
  fs::copy_file(path, copy);
  auto db = factory.openDatabase(copy, std::nullopt, DatabaseMode::readOnly);
  EXPECT_EQ(store.count(db), 3);
  db->close();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(copy).parent_path()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"korvane-2027-01-02.db"});
}

struct Crash : std::runtime_error {
  Crash() : std::runtime_error("crash") {}
};

// The process ends at the n-th operation that changes a file: no later one
// reaches the disk, and a note being written then is written by half. What the disk holds after a
// power cut as well: what was never synced may be gone, or half there.
class CrashingFileSystemIo : public FileSystemIo {
 public:
  CrashingFileSystemIo(int crashAt, std::string dbPath)
      : crashAt_(crashAt), db_(std::move(dbPath)) {
    for (const std::string& path : files())
      if (fs::exists(path)) synced_[path] = readFile(path);
  }
  bool crashed() const { return dead_; }

  void createFile(const std::string& path, bool recursive) override {
    step();
    FileSystemIo::createFile(path, recursive);
  }
  void remove(const std::string& path, bool recursive) override {
    step();
    FileSystemIo::remove(path, recursive);
  }
  void rename(const std::string& from, const std::string& to) override {
    step();
    FileSystemIo::rename(from, to);
    synced_[to] = synced_[from];
  }
  void syncFolder(const std::string& folder) override {
    step();
    FileSystemIo::syncFolder(folder);
  }
  void writeAt(const std::string& path, std::uint64_t offset, std::string_view bytes,
               bool sync) override {
    try {
      step();
    } catch (const Crash&) {
      FileSystemIo::writeAt(path, offset, bytes.substr(0, bytes.size() / 2), false);
      throw;
    }
    FileSystemIo::writeAt(path, offset, bytes, false);
    if (sync) {
      synced_[path] = readFile(path);
      lastUnsynced_.reset();
    } else {
      lastUnsynced_ = {path, offset, std::string(bytes)};
    }
  }
  std::unique_ptr<FileSink> openAppend(const std::string& path) override {
    step();
    return std::make_unique<Sink>(this, FileSystemIo::openAppend(path), path);
  }

  // The disk after a power cut: every file as last synced (a note never
  // synced is gone), and with `torn`, the last unsynced note write by half.
  void powerCut(bool torn) {
    for (const std::string& path : files()) {
      auto it = synced_.find(path);
      if (it == synced_.end()) {
        fs::remove(path);
      } else {
        writeFile(path, it->second);
      }
    }
    if (torn && lastUnsynced_ && fs::exists(lastUnsynced_->path)) {
      const auto& w = *lastUnsynced_;
      FileSystemIo::writeAt(w.path, w.offset,
                            std::string_view(w.bytes).substr(0, w.bytes.size() / 2), false);
    }
  }

 private:
  class Sink : public FileSink {
   public:
    Sink(CrashingFileSystemIo* fs, std::unique_ptr<FileSink> inner, std::string path)
        : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}
    // A line torn by the crash is damage of its own, named as such; here
    // the lines of a commit are written whole or not at all.
    void write(std::string_view bytes) override {
      fs_->step();
      inner_->write(bytes);
    }
    void sync() override {
      fs_->step();
      inner_->sync();
      fs_->synced_[path_] = readFile(path_);
    }
    void close() override {
      fs_->step();
      inner_->close();
    }
    std::uint64_t size() override { return inner_->size(); }
    void truncate(std::uint64_t size) override {
      fs_->step();
      inner_->truncate(size);
    }

   private:
    CrashingFileSystemIo* fs_;
    std::unique_ptr<FileSink> inner_;
    std::string path_;
  };

  std::vector<std::string> files() const {
    const fs::path db(db_);
    return {db_, notePath(db_), (db.parent_path() / ("~" + db.filename().string())).string()};
  }
  void step() {
    if (dead_ || ++ops_ == crashAt_) {
      dead_ = true;
      throw Crash();
    }
  }

  struct Write {
    std::string path;
    std::uint64_t offset;
    std::string bytes;
  };
  int crashAt_;
  int ops_ = 0;
  bool dead_ = false;
  std::string db_;
  std::map<std::string, std::string> synced_;
  std::optional<Write> lastUnsynced_;
};

// Six keys written over and over, with new values and with the same ones:
// commits with compactions between them, some of which give the beginning of
// the file they replace (the same values again), which the note of that
// longer file would call cut.
TEST(MervaskFileNoteCrash, AWholeFileIsNeverCalledCutAfterACrashAtAnyPoint) {
  const auto dir = freshDir();
  const std::string path = (dir / "korvane.db").string();
  Model base;
  {
    DatabaseFactoryIo healthy;
    auto db = healthy.openDatabase(path);
    for (int i = 0; i < 6; ++i) {
      store.record("k" + std::to_string(i)).put(db, Json{{"i", i}});
      base["k" + std::to_string(i)] = i;
    }
    db->close();
  }
  const std::string baseFile = readFile(path);
  const std::string baseNote = readFile(notePath(path));
  DatabaseOpenOptions deferred;
  deferred.deferRepair = true;
  for (const bool sameValues : {false, true}) {
    for (int crashAt = 1;; ++crashAt) {
      bool done = false;
      for (int cut = 0; cut < 3 && !done; ++cut) {
        SCOPED_TRACE(std::string(sameValues ? "the same values" : "new values") + ", crash at " +
                     std::to_string(crashAt) + ", " +
                     (cut == 0   ? "process ended"
                      : cut == 1 ? "power cut"
                                 : "power cut, note torn"));
        fs::remove(dir / "~korvane.db");
        writeFile(path, baseFile);
        writeFile(notePath(path), baseNote);
        CrashingFileSystemIo crashing(crashAt, path);
        Model acknowledged = base;
        std::optional<std::pair<std::string, int>> unsure;
        {
          DatabaseFactoryIo factory(crashing);
          std::shared_ptr<MervaskDatabase> db;
          try {
            db = factory.openDatabaseWithOptions(path, deferred);
            for (int i = 10; i < 40 && !crashing.crashed(); ++i) {
              const std::string key = "k" + std::to_string(i % 6);
              const int value = sameValues ? i % 6 : i;
              try {
                store.record(key).put(db, Json{{"i", value}});
                // Where the crash came after the lines, the put may still have landed.
                if (crashing.crashed()) {
                  unsure = {key, value};
                } else {
                  acknowledged[key] = value;
                }
              } catch (const std::exception&) {
                unsure = {key, value};
              }
            }
          } catch (const std::exception&) {
            // the crash ended the open
          }
          if (db) db->close();  // nothing of it reaches the disk after the crash
          done = !crashing.crashed();
        }
        if (done) {
          EXPECT_EQ(cut, 0);  // every point tried
          break;
        }
        if (cut > 0) crashing.powerCut(cut == 2);
        DatabaseFactoryIo healthy;
        auto db = healthy.openDatabaseWithOptions(path, deferred);
        EXPECT_FALSE(db->openReport().lostItsEnd());
        EXPECT_EQ(db->openReport().skippedLines, 0);
        EXPECT_FALSE(db->repairPending());
        Model found = contentOf(*db);
        if (unsure && found != acknowledged) acknowledged[unsure->first] = unsure->second;
        EXPECT_EQ(found, acknowledged);
        db->close();
      }
      if (done) break;
    }
  }
}

}  // namespace
}  // namespace korvane::mervask::note_tests
