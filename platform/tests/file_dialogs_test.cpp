/*
 * Checks the save dialog's helpers against real folders and changed environment variables. Names
 * are resolved without touching the disk, while the listing and start folder tests build a
 * temporary tree, use it and remove it. The tests that change the environment set or unset the
 * variable again at their end.
 */
#include "platform/src/file_dialogs.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The folder need not exist, because a typed name is resolved as text only.
TEST(SaveDialog, TypedNameMeansThisFile) {
  const fs::path folder = "/home/meier/Dokumente";
  struct Case {
    const char* typed;
    const char* suggested;
    fs::path expected;
  };
  const Case cases[] = {
      {"Rechnung_RE-1.pdf", "Rechnung_RE-1.pdf", folder / "Rechnung_RE-1.pdf"},
      // The extension of the suggested name where the typed one has none.
      {"Rechnung", "Rechnung_RE-1.pdf", folder / "Rechnung.pdf"},
      {"  Liste  ", "Rechnungen.csv", folder / "Liste.csv"},
      // A typed extension stays, also another one.
      {"notiz.txt", "Rechnung.pdf", folder / "notiz.txt"},
      {"Archiv/2024/RE-1", "x.xml", folder / "Archiv/2024/RE-1.xml"},
      {"/tmp/out/RE-1.pdf", "x.pdf", "/tmp/out/RE-1.pdf"},
      {"../RE-1", "x.pdf", "/home/meier/RE-1.pdf"},
      {"", "x.pdf", {}},
      {"   ", "x.pdf", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(saveTarget(folder, c.typed, c.suggested), c.expected) << c.typed;
}

TEST(SaveDialog, HomeFolderByTilde) {
  const char* before = std::getenv("HOME");
  // Copied into a string because changing the environment can invalidate the pointer that getenv
  // returned.
  const std::string saved = before ? before : "";
  qputenv("HOME", "/home/meier");
  // The "/x" folder must not appear in the result: a name under the tilde ignores the dialog's
  // folder.
  EXPECT_EQ(saveTarget("/x", "~/Dokumente/RE-1", "a.pdf"),
            fs::path("/home/meier/Dokumente/RE-1.pdf"));
  // An unset variable is removed again rather than left empty, since the two are not the same to a
  // reader of the environment.
  if (before)
    qputenv("HOME", saved.c_str());
  else
    qunsetenv("HOME");
}

TEST(SaveDialog, FoldersFirstInGermanOrderWithoutHiddenOnes) {
  // The process id keeps parallel runs apart; leftovers under the same name are removed first.
  const fs::path dir = fs::temp_directory_path() / ("korvane-folder-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Zahlungen");
  fs::create_directories(dir / "Ärger");
  fs::create_directories(dir / ".versteckt");
  for (const char* f :
       {"Öko.pdf", "Schreinerei.pdf", "apfel.pdf", "Beleg10.pdf", "Beleg9.pdf", ".hidden"})
    std::ofstream(dir / f) << "x";
  std::vector<std::string> names;
  // Brackets mark the folders, so one list of strings checks both the order and the kind of each
  // entry.
  for (const FolderEntry& e : folderEntries(dir))
    names.push_back(std::string(e.folder ? "[" : "") + e.name + (e.folder ? "]" : ""));
  // Covers the sorting rules: "Ärger" before "Zahlungen", "apfel" before "Beleg9" despite its
  // small letter, 9 before 10, and "Öko" before "Schreinerei".
  EXPECT_EQ(names, (std::vector<std::string>{"[Ärger]", "[Zahlungen]", "apfel.pdf", "Beleg9.pdf",
                                             "Beleg10.pdf", "Öko.pdf", "Schreinerei.pdf"}));
  fs::remove_all(dir);
  // The folder is gone by now, so this checks that a missing one gives an empty list and no
  // exception.
  EXPECT_TRUE(folderEntries(dir).empty());
}

TEST(SaveDialog, StartsInTheDocumentsFolderThenInTheLastOneUsed) {
  const fs::path dir = fs::temp_directory_path() / ("korvane-start-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "config");
  fs::create_directories(dir / "Dokumente");
  fs::create_directories(dir / "Ablage");
  // On Linux Qt reads the documents folder from this file under XDG_CONFIG_HOME.
  std::ofstream(dir / "config" / "user-dirs.dirs")
      << "XDG_DOCUMENTS_DIR=\"" << (dir / "Dokumente").string() << "\"\n";
  qputenv("XDG_CONFIG_HOME", (dir / "config").c_str());
  // Holds only while no existing folder is remembered, as that state lasts for the whole process.
  EXPECT_EQ(saveDialogFolder(), dir / "Dokumente");
  rememberSaveFolder(dir / "Ablage");
  EXPECT_EQ(saveDialogFolder(), dir / "Ablage");
  // A folder that went away since: the documents folder again.
  fs::remove_all(dir / "Ablage");
  EXPECT_EQ(saveDialogFolder(), dir / "Dokumente");
  qunsetenv("XDG_CONFIG_HOME");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane
