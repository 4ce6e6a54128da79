/*
 * Gives tests an empty folder of their own and whole-file reads and writes that keep bytes
 * unchanged.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korvane::mervask::testing {

// A fresh, empty folder for the running test: <build>/testout/mervask/<suite>.<test>/.
inline std::filesystem::path freshDir() {
  // Null outside a running test, so call this from a test body or its SetUp.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path p = std::filesystem::path(KORVANE_BUILD_DIR) / "testout" / "mervask" /
                            (std::string(info->test_suite_name()) + "." + info->name());
  // A second call within one test deletes what the first call's folder has gathered.
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace korvane::mervask::testing
