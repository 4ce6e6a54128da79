#pragma once

// The repository on a firm database in a real file, for the tests of every
// part of the Store.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/support/draft_invoice.h"
#include "core/tests/support/test_paths.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/src/io/file_system.h"

namespace korvane::testing {

// Local midnight of an ISO date.
inline LocalDateTime day(const char* iso) { return LocalDateTime(Date::parse(iso)); }

// The disk, with writes that fail while `failWrites` is set, as on a full disk.
class FlakyFileSystem : public mervask::FileSystemIo {
 public:
  bool failWrites = false;

  std::unique_ptr<mervask::FileSink> openAppend(const std::string& path) override {
    return std::make_unique<Sink>(*this, FileSystemIo::openAppend(path), path);
  }

 private:
  class Sink : public mervask::FileSink {
   public:
    Sink(FlakyFileSystem& fs, std::unique_ptr<mervask::FileSink> inner, std::string path)
        : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}
    void write(std::string_view bytes) override {
      if (fs_.failWrites)
        throw mervask::FileSystemException(mervask::FileSystemErrorKind::general,
                                           "Datenträger voll", path_, 28);
      inner_->write(bytes);
    }
    void sync() override { inner_->sync(); }
    void close() override { inner_->close(); }
    std::uint64_t size() override { return inner_->size(); }
    void truncate(std::uint64_t size) override { inner_->truncate(size); }

   private:
    FlakyFileSystem& fs_;
    std::unique_ptr<mervask::FileSink> inner_;
    std::string path_;
  };
};

// A firm database in a real file, opened, closed and opened again as the
// program does, so every check reads what is on disk.
class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ =
        testOutDir("store") / (std::string(info->test_suite_name()) + "." + info->name() + ".db");
    std::filesystem::remove(path_);
    reopen();
    putRaw("settings", "company", initialCompany().toJson());
    reopen();
  }
  // The firm's settings the database starts with.
  virtual CompanySettings initialCompany() const { return readyFirm(); }
  void TearDown() override { closeStore(); }

  void closeStore() {
    if (store_) store_->close();
    store_.reset();
    db_.reset();
  }
  Store& reopen() {
    closeStore();
    db_ = factory_.openDatabase(path_.string());
    problems_.clear();
    store_ = Store::_load(db_, [this](const std::string& line) { problems_.push_back(line); });
    return *store_;
  }
  // Writes a raw record as another device or an older version would have.
  void putRaw(const std::string& store, const std::string& key, const Json& value) {
    textStore(store).record(key).put(mervask::DatabaseClient(*db_), value);
  }
  void signInAs(Role role) {
    putRaw("settings", "sync",
           Json{{"serverUrl", "https://sync.example"},
                {"user", {{"email", "kim@example.de"}, {"role", std::string(name(role))}}}});
    reopen();
  }
  static SalesDoc invoice() { return draftInvoice(); }
  std::optional<Json> stored(const std::string& store, const std::string& key) {
    return store_->_read(store, key);
  }
  // Whether the database file holds the text anywhere, old lines included.
  bool fileHolds(const std::string& text) {
    closeStore();
    return fileBytes(path_).find(text) != std::string::npos;
  }

  FlakyFileSystem fs_;
  mervask::DatabaseFactoryIo factory_{fs_};
  std::filesystem::path path_;
  std::shared_ptr<mervask::MervaskDatabase> db_;
  std::unique_ptr<Store> store_;
  std::vector<std::string> problems_;
};

}  // namespace korvane::testing
