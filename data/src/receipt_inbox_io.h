#pragma once

// The receipt inbox: a folder into which scanners, mail programs and users
// put receipt files. Saved receipts move on into its subfolder "Verarbeitet",
// so the folder holds only what is still to be done.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace korvane {

struct ReceiptInbox {
  // A rename that never replaces an existing target: 0, or the errno of the
  // failure (EEXIST when the target exists, EXDEV across volumes).
  using RenameNoReplace =
      std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;
  static int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

  // The receipt files (PDF, XML, PNG, JPEG) lying directly in the folder,
  // oldest first by modification time; hidden and Office lock files ("." or
  // "~" first), subfolders and links are passed over. Empty for an empty path
  // or a missing folder; a failure while listing throws std::runtime_error.
  static std::vector<std::string> pending(const std::string& folder);

  // The file name of a path.
  static std::string nameOf(const std::string& path);

  // Moves the file into "Verarbeitet" beside it, under its name or the first
  // free "stem (n).ext" from n = 2. Nothing happens when the file is gone.
  // The move never replaces a file there, even one placed a moment before;
  // across volumes the file is copied to the free name, synced, and only then
  // deleted. Throws std::runtime_error when the file cannot be moved.
  static void markDone(const std::string& path, const RenameNoReplace& rename = renameNoReplace);
};

}  // namespace korvane
