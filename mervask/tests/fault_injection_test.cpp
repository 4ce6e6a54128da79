#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "mervask/src/api/database.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/tests/mervask_test_support.h"

namespace korvane::mervask {
namespace {

// Fails the n-th write, sync, close, rename or folder sync; a failing write
// leaves half of its bytes behind, as a full disk would.
class FaultyFileSystemIo : public FileSystemIo {
 public:
  explicit FaultyFileSystemIo(int failAt) : failAt_(failAt) {}
  int operations() const { return ops_; }
  bool failed() const { return ops_ >= failAt_; }

  void tick(const std::string& what, const std::string& path) {
    if (++ops_ == failAt_) {
      failedOp_ = what;
      throw FileSystemException(FileSystemErrorKind::general, "injected " + what, path, EIO);
    }
  }
  const std::string& failedOp() const { return failedOp_; }

  void rename(const std::string& from, const std::string& to) override {
    tick("rename", from);
    FileSystemIo::rename(from, to);
  }
  void syncFolder(const std::string& folder) override {
    tick("folder sync", folder);
    FileSystemIo::syncFolder(folder);
  }
  std::unique_ptr<FileSink> openAppend(const std::string& path) override {
    return std::make_unique<Sink>(this, FileSystemIo::openAppend(path), path);
  }

 private:
  class Sink : public FileSink {
   public:
    Sink(FaultyFileSystemIo* fs, std::unique_ptr<FileSink> inner, std::string path)
        : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}
    void write(std::string_view bytes) override {
      try {
        fs_->tick("write", path_);
      } catch (...) {
        inner_->write(bytes.substr(0, bytes.size() / 2));
        throw;
      }
      inner_->write(bytes);
    }
    void sync() override {
      fs_->tick("sync", path_);
      inner_->sync();
    }
    void close() override {
      fs_->tick("close", path_);
      inner_->close();
    }
    std::uint64_t size() override { return inner_->size(); }
    void truncate(std::uint64_t size) override { inner_->truncate(size); }

   private:
    FaultyFileSystemIo* fs_;
    std::unique_ptr<FileSink> inner_;
    std::string path_;
  };

  int failAt_;
  int ops_ = 0;
  std::string failedOp_;
};

using Model = std::map<std::string, int>;

Model contentOf(MervaskDatabase& db) {
  Model m;
  for (const auto& s : StoreRef("s").find(db)) m[s.key().asText()] = s.value()["i"].get<int>();
  return m;
}

TEST(MervaskFaultInjection, NoFailurePointLosesACommittedRecord) {
  const auto dir = testing::freshDir();
  const std::string path = (dir / "korvane.db").string();
  Model base;
  {
    DatabaseFactoryIo healthy;
    auto db = healthy.openDatabase(path);
    for (int i = 0; i < 4; ++i) {
      StoreRef("s").record("k" + std::to_string(i)).put(db, Json{{"i", i}});
      base["k" + std::to_string(i)] = i;
    }
  }
  const std::string baseFile = testing::readFile(path);

  std::map<std::string, int> failuresByKind;
  for (int failAt = 1;; ++failAt) {
    std::filesystem::remove(dir / "~korvane.db");
    testing::writeFile(path, baseFile);
    FaultyFileSystemIo faulty(failAt);
    Model model = base;
    bool sawCompaction = false;
    {
      DatabaseFactoryIo factory(faulty);
      auto db = factory.openDatabase(path);
      // Six keys written over and over: commits with compactions between them.
      for (int i = 10; i < 40; ++i) {
        const std::string key = "k" + std::to_string(i % 6);
        try {
          StoreRef("s").record(key).put(db, Json{{"i", i}});
          model[key] = i;
        } catch (const DatabaseException& e) {
          EXPECT_EQ(e.code(), DatabaseException::errWriteFailed);
          EXPECT_TRUE(db->writesRefused());
        }
        if (db->exportStat().compactCount > 0) sawCompaction = true;
      }
      EXPECT_EQ(contentOf(*db), model) << "in memory, failure at " << failAt;
      db->close();
    }
    DatabaseFactoryIo healthy;
    auto db = healthy.openDatabase(path);
    EXPECT_EQ(contentOf(*db), model)
        << "after reopening, failure at " << failAt << " (" << faulty.failedOp() << ")";
    EXPECT_EQ(db->openReport().skippedLines, 0) << "failure at " << failAt;
    db->close();
    if (!faulty.failed()) {
      EXPECT_TRUE(sawCompaction);
      break;
    }
    ++failuresByKind[faulty.failedOp()];
  }
  // Every kind of operation was made to fail somewhere.
  for (const char* kind : {"write", "sync", "close", "rename", "folder sync"})
    EXPECT_GT(failuresByKind[kind], 0) << kind;
}

// A disk that fills up: while `full`, a write puts part of its bytes down
// and fails with ENOSPC, as the kernel does.
class FillingFileSystemIo : public FileSystemIo {
 public:
  bool full = false;

  std::unique_ptr<FileSink> openAppend(const std::string& path) override {
    return std::make_unique<Sink>(this, FileSystemIo::openAppend(path), path);
  }

 private:
  class Sink : public FileSink {
   public:
    Sink(FillingFileSystemIo* fs, std::unique_ptr<FileSink> inner, std::string path)
        : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}
    void write(std::string_view bytes) override {
      if (!fs_->full) return inner_->write(bytes);
      inner_->write(bytes.substr(0, bytes.size() / 3));
      throw FileSystemException(FileSystemErrorKind::general, "cannot write", path_, ENOSPC);
    }
    void sync() override { inner_->sync(); }
    void close() override { inner_->close(); }
    std::uint64_t size() override { return inner_->size(); }
    void truncate(std::uint64_t size) override {
      // A cut that fails leaves the partial line behind; a later write must cut it.
      if (fs_->full)
        throw FileSystemException(FileSystemErrorKind::general, "cannot truncate", path_, ENOSPC);
      inner_->truncate(size);
    }

   private:
    FillingFileSystemIo* fs_;
    std::unique_ptr<FileSink> inner_;
    std::string path_;
  };
};

// The repair a damaged file waited for fails at each step in turn: the file
// stays as it was, no partial copy passes for it, the repair still waits,
// and once it succeeds the copy beside the file is the file as it was.
TEST(MervaskFaultInjection, AFailedRepairLeavesTheDamagedFileAsItWas) {
  const auto dir = testing::freshDir();
  const std::string path = (dir / "korvane.db").string();
  const std::string damaged =
      "{\"version\":1,\"mervask\":1}\n{\"key\":\"a\",\"store\":\"s\",\"value\":{\"i\":1}}\n"
      "{\"key\":\"b\",\"store\":\"s\",\"val";
  const std::string mended =
      "{\"version\":1,\"mervask\":1}\n{\"key\":\"a\",\"store\":\"s\",\"value\":{\"i\":1}}\n";
  DatabaseOpenOptions deferred;
  deferred.deferRepair = true;
  auto copies = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string().find(".beschaedigt-") != std::string::npos)
        out.push_back(testing::readFile(e.path()));
    return out;
  };
  for (int failAt = 1;; ++failAt) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    testing::writeFile(path, damaged);
    FaultyFileSystemIo faulty(failAt);
    DatabaseFactoryIo factory(faulty);
    auto db = factory.openDatabaseWithOptions(path, deferred);
    ASSERT_TRUE(db->repairPending());
    try {
      db->repair();
    } catch (const FileSystemException&) {
      // Before the mended file took the path: as it was, still waiting.
      const std::string now = testing::readFile(path);
      EXPECT_EQ(db->repairPending(), now == damaged) << "failure at " << failAt;
      EXPECT_TRUE(now == damaged || now == mended) << "failure at " << failAt;
      for (const std::string& copy : copies())
        EXPECT_EQ(copy, damaged) << "failure at " << failAt << " (" << faulty.failedOp() << ")";
      db->close();
      continue;
    }
    EXPECT_FALSE(db->repairPending());
    EXPECT_EQ(contentOf(*db), (Model{{"a", 1}}));
    db->close();
    EXPECT_EQ(copies(), std::vector<std::string>{damaged});
    EXPECT_EQ(testing::readFile(path), mended);
    if (!faulty.failed()) break;
  }
}

TEST(MervaskFullDisk, WritesWorkAgainOnceSpaceIsFree) {
  const auto dir = testing::freshDir();
  const std::string path = (dir / "korvane.db").string();
  FillingFileSystemIo disk;
  {
    DatabaseFactoryIo factory(disk);
    auto db = factory.openDatabase(path);
    StoreRef("s").record("before").put(db, Json{{"i", 1}});
    disk.full = true;
    for (const char* key : {"lost1", "lost2"}) {
      try {
        StoreRef("s").record(key).put(db, Json{{"i", 2}});
        ADD_FAILURE() << key << " written on a full disk";
      } catch (const DatabaseException& e) {
        EXPECT_EQ(e.code(), DatabaseException::errWriteFailed);
        EXPECT_TRUE(e.message().starts_with("Kein Speicherplatz mehr auf dem Datenträger"))
            << e.message();
        // The user's text names neither the file nor the system's words; the detail does.
        EXPECT_EQ(e.message().find(path), std::string::npos);
        EXPECT_NE(e.detail().find(path), std::string::npos) << e.detail();
        EXPECT_NE(e.detail().find(std::strerror(ENOSPC)), std::string::npos) << e.detail();
      }
      EXPECT_TRUE(db->writesRefused());
    }
    disk.full = false;
    StoreRef("s").record("after").put(db, Json{{"i", 3}});
    EXPECT_FALSE(db->writesRefused());
    EXPECT_EQ(contentOf(*db), (Model{{"after", 3}, {"before", 1}}));
    db->close();
  }
  DatabaseFactoryIo healthy;
  auto db = healthy.openDatabase(path);
  EXPECT_EQ(contentOf(*db), (Model{{"after", 3}, {"before", 1}}));
  EXPECT_EQ(db->openReport().skippedLines, 0);
}

// When the file is no longer as the last good commit left it, nothing more is
// appended to it: what the database holds may not be what the file holds.
TEST(MervaskFullDisk, AFileCutAfterTheFailureStaysRefused) {
  const auto dir = testing::freshDir();
  const std::string path = (dir / "korvane.db").string();
  FillingFileSystemIo disk;
  DatabaseFactoryIo factory(disk);
  auto db = factory.openDatabase(path);
  for (int i = 0; i < 3; ++i) StoreRef("s").record("k" + std::to_string(i)).put(db, Json{{"i", i}});
  disk.full = true;
  EXPECT_THROW(StoreRef("s").record("x").put(db, Json{{"i", 9}}), DatabaseException);
  disk.full = false;
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      StoreRef("s").record("y").put(db, Json{{"i", 9}});
      ADD_FAILURE() << "written into a cut file";
    } catch (const DatabaseException& e) {
      EXPECT_EQ(e.code(), DatabaseException::errWriteFailed);
      EXPECT_NE(e.message().find("Neustart"), std::string::npos) << e.message();
    }
  }
  EXPECT_TRUE(db->writesRefused());
}

// Whatever the umask, the database, its compacted copy and its lock are this
// user's alone, and so is a folder the engine creates for them.
TEST(MervaskFiles, AreReadableByTheirOwnerOnly) {
  const auto dir = testing::freshDir();
  const std::string path = (dir / "neu" / "korvane.db").string();
  const mode_t old = ::umask(0);
  {
    DatabaseFactoryIo factory;
    auto db = factory.openDatabase(path);
    for (int i = 0; i < 20; ++i) StoreRef("s").record("k").put(db, Json{{"i", i}});
    EXPECT_GT(db->exportStat().compactCount, 0);
    db->close();
  }
  ::umask(old);
  auto mode = [](const std::filesystem::path& p) {
    return std::filesystem::status(p).permissions() & std::filesystem::perms::all;
  };
  using std::filesystem::perms;
  EXPECT_EQ(mode(dir / "neu"), perms::owner_all);
  EXPECT_EQ(mode(path), perms::owner_read | perms::owner_write);
  EXPECT_EQ(mode(path + ".lock"), perms::owner_read | perms::owner_write);
}

// A child commits in a loop and reports each commit once it returned; it is
// killed at a random moment. Whatever it reported must be there, and the
// file must open without any repair.
TEST(MervaskCrashSafety, KilledWriterLosesNoReportedCommit) {
  const auto dir = testing::freshDir();
  const std::string path = (dir / "korvane.db").string();
  std::mt19937 random(12345);
  std::int64_t next = 0;
  std::vector<std::int64_t> reported;
  for (int round = 0; round < 6; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      DatabaseFactoryIo factory;
      auto db = factory.openDatabase(path);
      for (std::int64_t n = next;; ++n) {
        db->transaction([&](MervaskTransaction& txn) {
          StoreRef("log").record(n).put(txn, Json{{"n", n}});
          StoreRef("hot").record("k" + std::to_string(n % 20)).put(txn, Json{{"n", n}});
        });
        if (write(fds[1], &n, sizeof n) != sizeof n) _exit(3);
      }
    }
    close(fds[1]);
    // The kill comes at a random moment after the first commit, however long
    // the open takes on a loaded machine.
    std::int64_t first;
    if (read(fds[0], &first, sizeof first) == sizeof first) reported.push_back(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 200));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::int64_t n;
    while (read(fds[0], &n, sizeof n) == sizeof n) reported.push_back(n);
    close(fds[0]);
    ASSERT_FALSE(reported.empty());
    next = reported.back() + 1000;

    DatabaseFactoryIo factory;
    auto db = factory.openDatabase(path);
    EXPECT_EQ(db->openReport().skippedLines, 0) << "round " << round;
    for (std::int64_t r : reported) {
      ASSERT_NE(StoreRef("log").record(r).get(db), nullptr) << "commit " << r << " lost";
    }
    const std::int64_t last = reported.back();
    const auto hot = StoreRef("hot").record("k" + std::to_string(last % 20)).get(db);
    ASSERT_NE(hot, nullptr);
    EXPECT_GE(hot->at("n").get<std::int64_t>(), last);
    db->close();
  }
}

}  // namespace
}  // namespace korvane::mervask
