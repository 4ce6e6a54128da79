/*
 * Checks how ReceiptInbox lists the receipts waiting in a folder and moves finished ones into its
 * subfolder "Verarbeitet" without overwriting anything. The tests work in the fixture's folder dir
 * and give files different contents, so that a later read shows which file ended up under which
 * name. Where a race, a second volume or a failing rename is needed, markDone gets a substitute
 * for its rename step, which reports its outcome as an errno value.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "data/src/receipt_inbox_io.h"
#include "data/tests/db_file_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;

class ReceiptInboxTest : public testing::TempDbFolder {
 protected:
  // Needs "Verarbeitet" to exist, as directory_iterator throws otherwise. Names sort by byte: a
  // space comes before a dot, so "Rechnung (2).pdf" stands before "Rechnung.pdf", and capitals
  // come before small letters.
  std::vector<std::string> processed() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir / "Verarbeitet"))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ReceiptInboxTest, PendingListsReceiptFilesOldestFirst) {
  const auto now = fs::file_time_type::clock::now();
  // Ages in seconds. The names run against the ages, z-alt.pdf being oldest and a-neu.xml nearly
  // newest, so sorting by name would fail.
  const std::vector<std::pair<std::string, int>> files = {
      {"z-alt.pdf", 300}, {"Beleg.PDF", 200}, {"foto.JPEG", 100},    {"a-neu.xml", 10},
      {"scan.png", 50},   {".beleg.pdf", 0},  {"~$Rechnung.pdf", 0}, {"scan.tif", 0},
      {"notiz.txt", 0},   {"bild.jpg", 20}};
  for (const auto& [name, age] : files) {
    spit(dir / name, "x");
    // Set after writing, since writing renews the time; one shared now keeps the gaps exact.
    fs::last_write_time(dir / name, now - std::chrono::seconds(age));
  }
  fs::create_directories(dir / "Verarbeitet");
  spit(dir / "Verarbeitet" / "alt.pdf", "x");
  // A folder and a symlink with a receipt's extension: neither may be listed, nor the file inside
  // "Verarbeitet".
  fs::create_directories(dir / "ordner.pdf");
  fs::create_symlink(dir / "z-alt.pdf", dir / "link.pdf");

  std::vector<std::string> names;
  for (const std::string& p : ReceiptInbox::pending(dir.string()))
    names.push_back(ReceiptInbox::nameOf(p));
  EXPECT_EQ(names, (std::vector<std::string>{"z-alt.pdf", "Beleg.PDF", "foto.JPEG", "scan.png",
                                             "bild.jpg", "a-neu.xml"}));

  EXPECT_TRUE(ReceiptInbox::pending("").empty());
  EXPECT_TRUE(ReceiptInbox::pending((dir / "fehlt").string()).empty());
}

TEST_F(ReceiptInboxTest, MarkDoneTakesTheNextFreeName) {
  // The first pass finds no "Verarbeitet", so markDone has to create it. r0 keeps the name, r1
  // becomes "Rechnung (2).pdf" and r2 "Rechnung (3).pdf".
  for (int i = 0; i < 3; ++i) {
    spit(dir / "Rechnung.pdf", "r" + std::to_string(i));
    ReceiptInbox::markDone((dir / "Rechnung.pdf").string());
  }
  // The number goes before the last extension only; a name without one, which includes a
  // leading-dot name such as ".profil", gets it at the end.
  for (const char* name : {"beleg.final.pdf", "Scan", ".profil"}) {
    spit(dir / "Verarbeitet" / name, "alt");
    spit(dir / name, "neu");
    ReceiptInbox::markDone((dir / name).string());
  }
  EXPECT_EQ(processed(),
            (std::vector<std::string>{".profil", ".profil (2)", "Rechnung (2).pdf",
                                      "Rechnung (3).pdf", "Rechnung.pdf", "Scan", "Scan (2)",
                                      "beleg.final (2).pdf", "beleg.final.pdf"}));
  EXPECT_EQ(slurp(dir / "Verarbeitet" / "Rechnung (3).pdf"), "r2");
  EXPECT_EQ(slurp(dir / "Verarbeitet" / "Scan"), "alt");
  EXPECT_FALSE(fs::exists(dir / "Rechnung.pdf"));

  // A file the user already moved or deleted.
  EXPECT_NO_THROW(ReceiptInbox::markDone((dir / "weg.pdf").string()));
}

TEST_F(ReceiptInboxTest, AFilePlacedAtTheFreeNameJustBeforeTheMoveIsKept) {
  spit(dir / "Rechnung.pdf", "neu");
  fs::create_directories(dir / "Verarbeitet");
  spit(dir / "Verarbeitet" / "Rechnung.pdf", "alt");
  // The scanner drops a file at the free name between our check and the move.
  bool raced = false;
  // Strikes once, at the first target that is still free, then calls the real rename. That must
  // refuse the name now taken, and markDone must go on to "(3)".
  auto racing = [&](const fs::path& from, const fs::path& to) {
    if (!raced && !fs::exists(to)) {
      spit(to, "von nebenan");
      raced = true;
    }
    return ReceiptInbox::renameNoReplace(from, to);
  };
  ReceiptInbox::markDone((dir / "Rechnung.pdf").string(), racing);
  EXPECT_EQ(slurp(dir / "Verarbeitet" / "Rechnung (2).pdf"), "von nebenan");
  EXPECT_EQ(slurp(dir / "Verarbeitet" / "Rechnung (3).pdf"), "neu");
}

TEST_F(ReceiptInboxTest, AcrossVolumesTheFileIsCopiedThenDeleted) {
  // Reports another volume without moving anything, so only a copy can bring the file over. The
  // "alt" file shows that the copy respects taken names too.
  auto otherVolume = [](const fs::path&, const fs::path&) { return EXDEV; };
  fs::create_directories(dir / "Verarbeitet");
  spit(dir / "Verarbeitet" / "Rechnung.pdf", "alt");
  spit(dir / "Rechnung.pdf", "neu");
  ReceiptInbox::markDone((dir / "Rechnung.pdf").string(), otherVolume);
  EXPECT_EQ(slurp(dir / "Verarbeitet" / "Rechnung.pdf"), "alt");
  EXPECT_EQ(slurp(dir / "Verarbeitet" / "Rechnung (2).pdf"), "neu");
  EXPECT_FALSE(fs::exists(dir / "Rechnung.pdf"));
}

TEST_F(ReceiptInboxTest, AFailedCopyLeavesTheSourceAndNoPartialTarget) {
  auto otherVolume = [](const fs::path&, const fs::path&) { return EXDEV; };
  // Opening succeeds, reading fails: the copy breaks off after creating its target.
  fs::create_directories(dir / "Ordner.pdf");
  EXPECT_THROW(ReceiptInbox::markDone((dir / "Ordner.pdf").string(), otherVolume),
               std::runtime_error);
  EXPECT_TRUE(fs::is_directory(dir / "Ordner.pdf"));
  // Empty means the target begun by the failed copy was removed again.
  EXPECT_TRUE(processed().empty());
}

TEST_F(ReceiptInboxTest, OtherRenameFailuresArePassedOn) {
  // Only EXDEV leads to copying; another error must throw and leave the source where it was.
  auto busy = [](const fs::path&, const fs::path&) { return EBUSY; };
  spit(dir / "Rechnung.pdf", "neu");
  EXPECT_THROW(ReceiptInbox::markDone((dir / "Rechnung.pdf").string(), busy), std::runtime_error);
  EXPECT_EQ(slurp(dir / "Rechnung.pdf"), "neu");
}

}  // namespace
}  // namespace korvane
