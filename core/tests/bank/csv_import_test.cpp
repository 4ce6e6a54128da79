#include "core/src/bank/csv_import.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(CsvImporter, Rows) {
  struct Case {
    const char* what;
    const char* text;
    Rows rows;
  };
  const Case cases[] = {
      {"semicolons, CRLF, blank lines", "a;b\r\n\r\n  \n c ; d \r\n", {{"a", "b"}, {"c", "d"}}},
      {"commas win with more fields", "a,b,c;d\n1,2,3;4", {{"a", "b", "c;d"}, {"1", "2", "3;4"}}},
      {"semicolon on a tie", "a;b,c\n1;2,3", {{"a", "b,c"}, {"1", "2,3"}}},
      {"tabs", "a\tb\tc\r1\t2\t3", {{"a", "b", "c"}, {"1", "2", "3"}}},
      {"quotes and doubled quotes", "\"x;y\";\"sag \"\"ja\"\"\"\n", {{"x;y", "sag \"ja\""}}},
      {"a quoted line break",
       "a;\"eins\nzwei\";c\nd;e;f",
       {{"a", "eins\nzwei", "c"}, {"d", "e", "f"}}},
      {"an unclosed quote", "a;\"b\nc", {{"a", "b\nc"}}},
      {"empty", " \r\n\t\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvImporter::rows(c.text), c.rows) << c.what;
}

}  // namespace
}  // namespace korvane
