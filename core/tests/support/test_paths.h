#pragma once

// Where tests leave their output files and find the shared sample files.
// Every module's test binary defines KORVANE_BUILD_DIR and KORVANE_CORPORA_DIR.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korvane::testing {

// <build folder>/testout/<topic>/, created on first use.
inline std::filesystem::path testOutDir(const std::string& topic) {
  std::filesystem::path p = std::filesystem::path(KORVANE_BUILD_DIR) / "testout" / topic;
  std::filesystem::create_directories(p);
  return p;
}

// The shared sample files, or an empty path when the folder is missing.
inline std::filesystem::path corporaDir() {
  std::filesystem::path p(KORVANE_CORPORA_DIR);
  return std::filesystem::is_directory(p) ? p : std::filesystem::path();
}

// The bytes of a file; empty when it cannot be read.
inline std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace korvane::testing

namespace korvane::testing {

// A test that reads the sample files carries "Corpus" in its name: that gives
// it the ctest label corpus (cmake/gtest_suites.cmake, ui/CMakeLists.txt), by
// which ./test counts the tests it skips without them.
inline void expectCorpusName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  EXPECT_NE(name.find("Corpus"), std::string::npos)
      << name << " liest die Beispieldateien und braucht „Corpus“ im Namen";
}

}  // namespace korvane::testing

// Use at the start of a corpus test: skips with a message when the folder is missing.
#define KORVANE_REQUIRE_CORPORA(var)                                  \
  ::korvane::testing::expectCorpusName();                             \
  const std::filesystem::path var = ::korvane::testing::corporaDir(); \
  if (var.empty()) GTEST_SKIP() << "Beispieldateien fehlen: " KORVANE_CORPORA_DIR
