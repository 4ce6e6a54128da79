#pragma once

// A fresh folder per test and small readers and writers of database files.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "data/src/db_encryption.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/utils/export_import.h"

namespace korvane::testing {

class TempDbFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("korvane-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
           std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = (dir / "korvane.db").string();
    dbCryptStatus() = DbCryptStatus{};
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  std::string db;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Writes {"n": i} under "k<i>" in the store "documents", i from 0 to count-1.
inline void writeRecords(const std::string& path,
                         std::shared_ptr<const mervask::MervaskCodec> codec, int count) {
  auto db = mervask::databaseFactoryIo().openDatabase(path, std::nullopt, std::nullopt, codec);
  mervask::StoreRef store("documents");
  db->transaction([&](mervask::MervaskTransaction& txn) {
    for (int i = 0; i < count; ++i)
      store.record("k" + std::to_string(i)).put(txn, Json{{"n", i}, {"text", "Rechnung äöü"}});
  });
  db->close();
}

// The export's "stores" member, to compare contents.
inline Json storesOf(const std::string& path, std::shared_ptr<const mervask::MervaskCodec> codec) {
  auto db = mervask::databaseFactoryIo().openDatabase(path, std::nullopt,
                                                      mervask::DatabaseMode::existing, codec);
  Json stores = mervask::exportDatabase(*db)["stores"];
  db->close();
  return stores;
}

}  // namespace korvane::testing
