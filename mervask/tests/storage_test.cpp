/*
 * Checks the line-based file storage against real files: how bytes split into lines, how appends
 * join what is already there, and how a leftover temporary file is taken over. Two helpers collect
 * what the strict and the tolerant reader hand to their callbacks, so one file content can be
 * compared under both. Contents are mostly set up and inspected directly on disk, so a mistake
 * shared by the storage's reading and writing cannot hide itself.
 */
#include "mervask/src/io/storage.h"

#include <gtest/gtest.h>

#include "mervask/src/api/exception.h"
#include "mervask/tests/mervask_test_support.h"

namespace korvane::mervask {
namespace {

using testing::freshDir;
using testing::readFile;
using testing::writeFile;

// Copies each line out of its view, so the result does not depend on how long the reader's buffer
// lives. The returned count of dropped lines is passed on when the caller gives a place for it.
std::vector<std::string> safeLines(const FsDatabaseStorage& s, std::size_t* dropped = nullptr) {
  std::vector<std::string> out;
  const std::size_t n = s.readSafeLines([&](std::string_view l) { out.emplace_back(l); });
  if (dropped) *dropped = n;
  return out;
}

std::vector<std::string> strictLines(const FsDatabaseStorage& s) {
  std::vector<std::string> out;
  s.readLines([&](std::string_view l) { out.emplace_back(l); });
  return out;
}

TEST(MervaskStorage, ReadingSplitsLinesStrictAndTolerant) {
  const auto dir = freshDir();
  FsDatabaseStorage s(defaultFileSystemIo(), (dir / "db").string());
  // Mixes CRLF, LF, a lone CR and a tail without a line end. CRLF counts as one break, or an empty
  // line would follow "a". The tolerant reader leaves out the empty line that the strict one
  // reports.
  writeFile(dir / "db", "a\r\nb\n\nc\rd\npartial");
  EXPECT_EQ(strictLines(s), (std::vector<std::string>{"a", "b", "", "c", "d", "partial"}));
  EXPECT_EQ(safeLines(s), (std::vector<std::string>{"a", "b", "c", "d", "partial"}));

  // A line end at the end of the file does not open a further, empty line.
  writeFile(dir / "db", "a\nb\n");
  EXPECT_EQ(strictLines(s), (std::vector<std::string>{"a", "b"}));

  // The byte 0xFF cannot occur in UTF-8. The tolerant reader gives up that whole line and counts
  // it, the strict one throws.
  writeFile(dir / "db", "good\nbad\xFF\nalso good\n");
  std::size_t dropped = 0;
  EXPECT_EQ(safeLines(s, &dropped), (std::vector<std::string>{"good", "also good"}));
  EXPECT_EQ(dropped, 1u);
  EXPECT_THROW(strictLines(s), FormatError);
}

TEST(MervaskStorage, LinesLongerThanOneReadChunk) {
  const auto dir = freshDir();
  FsDatabaseStorage s(defaultFileSystemIo(), (dir / "db").string());
  // 9 << 20 is 9,437,184 bytes. The long line has to be put together without loss, and the CRLF
  // behind it still has to count as a single break.
  const std::string big(9 << 20, 'x');
  writeFile(dir / "db", "a\r\n" + big + "\r\nb");
  EXPECT_EQ(strictLines(s), (std::vector<std::string>{"a", big, "b"}));
  EXPECT_EQ(safeLines(s), (std::vector<std::string>{"a", big, "b"}));
}

TEST(MervaskStorage, AppendWritesLinesWithLineFeeds) {
  const auto dir = freshDir();
  FsDatabaseStorage s(defaultFileSystemIo(), (dir / "sub" / "db").string());
  s.findOrCreate();
  s.appendLines({"{\"version\":1,\"mervask\":1}", "{\"key\":1,\"value\":\"ä\"}"});
  s.appendLine("x");
  EXPECT_EQ(readFile(dir / "sub" / "db"),
            "{\"version\":1,\"mervask\":1}\n{\"key\":1,\"value\":\"ä\"}\nx\n");
  const std::string before = readFile(dir / "sub" / "db");
  // An empty batch must not leave even a bare line feed.
  s.appendLines({});
  EXPECT_EQ(readFile(dir / "sub" / "db"), before);

  // A last line whose line feed never reached the disk stays a line of its own.
  writeFile(dir / "sub" / "db", "{\"version\":1,\"mervask\":1}\n{\"key\":1}");
  // Without a line feed put in first, the file would hold {"key":1}{"key":2} on one line, which is
  // not valid JSON, and both records would be unreadable.
  s.appendLine("{\"key\":2}");
  EXPECT_EQ(strictLines(s), (std::vector<std::string>{"{\"version\":1,\"mervask\":1}",
                                                      "{\"key\":1}", "{\"key\":2}"}));
}

TEST(MervaskStorage, FindOrCreateRecoversTheTemporaryFile) {
  const auto dir = freshDir();
  FsDatabaseStorage s(defaultFileSystemIo(), (dir / "korvane.db").string());
  EXPECT_EQ(s.tmpPath(), (dir / "~korvane.db").string());
  writeFile(dir / "~korvane.db", "tmp content\n");
  s.findOrCreate();
  EXPECT_EQ(readFile(dir / "korvane.db"), "tmp content\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "~korvane.db"));

  // The temporary storage itself never recovers.
  FsDatabaseStorage tmp = s.tmpStorage();
  EXPECT_TRUE(tmp.temporary());
  // This is the name the temporary storage would look for if it applied the "~" rule to its own
  // path. It stays, and the temporary file is created empty.
  writeFile(dir / "~~korvane.db", "x");
  tmp.findOrCreate();
  EXPECT_EQ(readFile(dir / "~korvane.db"), "");
  EXPECT_TRUE(std::filesystem::exists(dir / "~~korvane.db"));
}

TEST(MervaskStorage, DeleteOfMissingFileAndFailingRename) {
  const auto dir = freshDir();
  FsDatabaseStorage s(defaultFileSystemIo(), (dir / "none").string());
  EXPECT_NO_THROW(s.remove());
  try {
    defaultFileSystemIo().file((dir / "none").string()).rename((dir / "other").string());
    // Reached when rename does not throw; without it the test would pass with the error kind
    // unchecked.
    FAIL();
  } catch (const FileSystemException& e) {
    EXPECT_EQ(e.kind(), FileSystemErrorKind::pathNotFound);
    EXPECT_NE(std::string(e.what()).find("path not found"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace korvane::mervask
