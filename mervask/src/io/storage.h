#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mervask/src/io/file_system.h"

namespace korvane::mervask {

// One open append handle of compaction: many lines, then close.
class DatabaseStorageSink {
 public:
  explicit DatabaseStorageSink(std::unique_ptr<FileSink> sink) : sink_(std::move(sink)) {}
  void appendLines(const std::vector<std::string>& lines);
  // Syncs and closes; a failure is reported, so a short file never replaces the database.
  void close();

 private:
  std::unique_ptr<FileSink> sink_;
};

// The database file (or, with temporary set, its "~" file) on a file system.
class FsDatabaseStorage {
 public:
  FsDatabaseStorage(FileSystemIo& fs, std::string path, bool temporary = false)
      : fs_(&fs), file_(fs.file(path)), temporary_(temporary) {}

  const std::string& path() const { return file_.path(); }
  FileSystemIo& fileSystem() const { return *fs_; }
  bool temporary() const { return temporary_; }
  std::string tmpPath() const;
  FsDatabaseStorage tmpStorage() const { return FsDatabaseStorage(*fs_, tmpPath(), true); }

  bool find() const { return file_.exists(); }
  // True when it made a new, empty file.
  bool findOrCreate() const;
  // Never reports a failure.
  void remove() const;
  // Moves a leftover "~" file into place when the database file is missing.
  bool tmpRecover() const;

  // Lines split at LF, CRLF or a lone CR; empty lines inside are given; any
  // malformed UTF-8 fails the whole read with a format error.
  void readLines(const std::function<void(std::string_view)>& line) const;
  // Lines split at every LF or CR, empty ones dropped; a line of malformed
  // UTF-8 is dropped and counted, the count is the result.
  std::size_t readSafeLines(const std::function<void(std::string_view)>& line) const;
  // As readSafeLines, without the UTF-8 check: for a reader whose parser
  // refuses malformed UTF-8 itself (the open), which saves a pass. True when
  // the file ends inside a line (its last line has no line end).
  bool readRawLines(const std::function<void(std::string_view)>& line) const;

  // Appends each line and a line feed in one write, then fdatasync. On a
  // failure the file is cut back to its size before, as far as that works;
  // `sizeBefore` gets that size as soon as it is known, `written` the bytes
  // once they are on disk.
  void appendLines(const std::vector<std::string>& lines,
                   std::optional<std::uint64_t>* sizeBefore = nullptr,
                   std::string* written = nullptr) const;
  void appendLine(const std::string& line) const { appendLines({line}); }
  // After a failed append: cuts what is beyond `size` away and checks that
  // the file then ends with a whole line. False when the file is shorter
  // than `size` or does not end with a line feed.
  bool repairTail(std::uint64_t size) const;
  DatabaseStorageSink openAppend() const { return DatabaseStorageSink(file_.openWrite()); }

  std::string debugText() const;

 private:
  FileSystemIo* fs_;
  FileIo file_;
  bool temporary_;
};

}  // namespace korvane::mervask
