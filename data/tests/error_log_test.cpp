#include "data/src/error_log.h"

#include <gtest/gtest.h>

#include "core/src/base/text.h"
#include "data/tests/db_file_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;

class ErrorLogTest : public testing::TempDbFolder {
 protected:
  std::string log() const { return (dir / "fehler.log").string(); }
  void TearDown() override {
    ErrorLog::usePath(log());
    ErrorLog::_flush();
    ErrorLog::usePath(std::nullopt);
    TempDbFolder::TearDown();
  }
};

TEST_F(ErrorLogTest, EntriesAreWrittenInRecordingOrder) {
  ErrorLog::usePath(log());
  ErrorLog::record("Oberfläche", "erster");
  ErrorLog::record("Hintergrund", "zweiter", "");
  std::string trace;
  for (int i = 1; i <= 40; ++i) trace += "  #" + std::to_string(i) + " frame\n";
  ErrorLog::record("Blockade", "dritter", trace);
  std::string text = slurp(log());
  auto a = text.find(" [Oberfläche] erster\n"), b = text.find(" [Hintergrund] zweiter\n"),
       c = text.find(" [Blockade] dritter\n#1 frame\n");
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(text.find("#25 frame\n"), std::string::npos);
  EXPECT_EQ(text.find("#26 frame"), std::string::npos);
  EXPECT_EQ(text[4], '-');
  EXPECT_EQ(text[10], 'T');
}

// What an entry quotes may be any bytes (a foreign file's head, a parser's
// text cut inside a character): the log stays UTF-8, the rest as it was.
TEST_F(ErrorLogTest, StaysUtf8WhateverAnEntryQuotes) {
  ErrorLog::usePath(log());
  ErrorLog::record("Datenbank", "Kopfzeile: last read: '\x89'", "Zeile \xC3\n\xF0\x9F\x98");
  ErrorLog::record("Oberfläche", "Schlüssel \xE2\x82\xAC");
  const std::string text = slurp(log());
  EXPECT_TRUE(isValidUtf8(text)) << text;
  EXPECT_NE(text.find(" [Datenbank] Kopfzeile: last read: '\xEF\xBF\xBD'\nZeile \xEF\xBF\xBD\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" [Oberfläche] Schlüssel €\n"), std::string::npos) << text;
}

TEST_F(ErrorLogTest, RotatesAboveOneMebibyte) {
  ErrorLog::usePath(log());
  spit(log(), std::string(ErrorLog::kRotateAbove, 'x'));
  ErrorLog::record("Oberfläche", "bleibt");
  EXPECT_FALSE(fs::exists(dir / "fehler.alt.log"));
  spit(log(), std::string(ErrorLog::kRotateAbove + 1, 'x'));
  spit(dir / "fehler.alt.log", "alt");
  ErrorLog::record("Oberfläche", "neu");
  EXPECT_EQ(fs::file_size(dir / "fehler.alt.log"), ErrorLog::kRotateAbove + 1);
  EXPECT_TRUE(slurp(log()).ends_with(" [Oberfläche] neu\n"));
}

TEST_F(ErrorLogTest, TheQueueIsBoundedWhileThereIsNoFolder) {
  ErrorLog::usePath(std::nullopt);
  for (std::size_t i = 0; i < ErrorLog::kMaxPending + 200; ++i)
    ErrorLog::record("Hintergrund", "Fehler " + std::to_string(i));
  EXPECT_EQ(ErrorLog::pendingCount(), ErrorLog::kMaxPending);
  EXPECT_EQ(ErrorLog::droppedCount(), 200u);
  ErrorLog::usePath(log());
  ErrorLog::_flush();
  std::string text = slurp(log());
  EXPECT_NE(text.find("] Fehler 999\n"), std::string::npos);
  EXPECT_EQ(text.find("] Fehler 1000\n"), std::string::npos);
  EXPECT_NE(text.find("[Fehlerprotokoll] 200 weitere Einträge verworfen"), std::string::npos);
  EXPECT_EQ(ErrorLog::pendingCount(), 0u);
}

TEST(ErrorLogWatchdog, ReportsStallsAboveFiveSeconds) {
  EXPECT_EQ(ErrorLog::stallText(8'000'000), "Oberfläche reagierte etwa 7 s nicht");
  EXPECT_FALSE(ErrorLog::stallText(6'000'000));
  EXPECT_FALSE(ErrorLog::stallText(1'000'000));
}

}  // namespace
}  // namespace korvane
