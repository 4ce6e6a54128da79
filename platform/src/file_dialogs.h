#pragma once

// The program's own save dialog, in place of the system's: where it starts,
// what the folder holds, and which file a typed name means.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Where a save dialog opens: the folder of the last save of this run, else
// the user's documents folder, else the home folder.
std::filesystem::path saveDialogFolder();
// The folder of a save that went through, for the next dialog.
void rememberSaveFolder(const std::filesystem::path& folder);

struct FolderEntry {
  std::string name;
  bool folder = false;
};
// What the dialog lists of a folder: its folders, then its files, each in
// German alphabetical order; hidden entries (a leading dot) left out.
std::vector<FolderEntry> folderEntries(const std::filesystem::path& folder);

// The file a name typed into the dialog means: the name in `folder`, or the
// path itself when it is absolute ("~/" for the home folder). Without an
// extension of its own it takes that of the suggested name, so "Rechnung"
// becomes "Rechnung.pdf". Empty for a name that is empty or only blanks.
std::filesystem::path saveTarget(const std::filesystem::path& folder, std::string_view typed,
                                 std::string_view suggested);

}  // namespace korvane
