#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

// The one seam between the engine and the disk. Every file operation of the
// engine goes through FileSystemIo, so tests can make the n-th write, sync or
// rename fail and check what survives.
namespace korvane::mervask {

enum class FileSystemErrorKind { general, pathNotFound, pathExists, accessDenied };

// A failure of the platform's file system, with the kind named in its text.
class FileSystemException : public std::runtime_error {
 public:
  FileSystemException(FileSystemErrorKind kind, const std::string& message, const std::string& path,
                      int osError);
  FileSystemErrorKind kind() const { return kind_; }
  int osError() const { return osError_; }

 private:
  FileSystemErrorKind kind_;
  int osError_;
};

// An open append handle; write, then sync (fdatasync) to have the bytes on disk.
class FileSink {
 public:
  virtual ~FileSink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void sync() = 0;
  // Reports a failing close; the destructor closes silently when not called.
  virtual void close() = 0;
  virtual std::uint64_t size() = 0;
  virtual void truncate(std::uint64_t size) = 0;
};

// Held while a database is open; released when destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

class FileIo;

class FileSystemIo {
 public:
  virtual ~FileSystemIo() = default;

  FileIo file(const std::string& path);
  // The normalised path names an existing regular file.
  virtual bool isFile(const std::string& path);
  // Normalised, then made absolute against the current folder.
  virtual std::string absolute(const std::string& path);
  // The new file (and a new folder) can be read by this user only.
  virtual void createFile(const std::string& path, bool recursive);
  // Removes a file or, with recursive, a folder tree; a missing path is no error.
  virtual void remove(const std::string& path, bool recursive);
  // Atomic: an existing file at `to` is replaced in one step.
  virtual void rename(const std::string& from, const std::string& to);
  // Gives the bytes in chunks until the callback answers false or the file ends.
  virtual void readChunks(const std::string& path,
                          const std::function<bool(std::string_view)>& chunk);
  // Up to `length` bytes from `offset` on; fewer at the end of the file.
  virtual std::string readRange(const std::string& path, std::uint64_t offset, std::size_t length);
  // Creates the file when missing, readable and writable by this user only.
  virtual std::unique_ptr<FileSink> openAppend(const std::string& path);
  // Writes the bytes at the offset (the file made as openAppend makes it),
  // then syncs them when asked.
  virtual void writeAt(const std::string& path, std::uint64_t offset, std::string_view bytes,
                       bool sync);
  // The size of a regular file.
  virtual std::uint64_t fileSize(const std::string& path);
  // Makes a rename or creation inside the folder durable.
  virtual void syncFolder(const std::string& folder);
  // An advisory lock on the file at path (created when missing); throws
  // DatabaseException code 5 when another open holds it.
  virtual std::unique_ptr<FileLock> lock(const std::string& path, bool exclusive);

  std::string debugText() const { return "io"; }
};

// The platform file system.
FileSystemIo& defaultFileSystemIo();

// Creates the missing folders of the path, each open to this user only;
// folders that exist keep their modes.
void createPrivateFolders(const std::filesystem::path& folder, std::error_code& ec);

// A path on a file system: the path as passed.
class FileIo {
 public:
  FileIo(FileSystemIo* fs, std::string path) : fs_(fs), path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  bool exists() const { return fs_->isFile(path_); }
  void create(bool recursive) const { fs_->createFile(path_, recursive); }
  void remove(bool recursive = false) const { fs_->remove(path_, recursive); }
  FileIo rename(const std::string& newPath) const;
  void openRead(const std::function<bool(std::string_view)>& chunk) const {
    fs_->readChunks(path_, chunk);
  }
  std::unique_ptr<FileSink> openWrite() const { return fs_->openAppend(path_); }
  std::string debugText() const { return "FileIo: '" + path_ + "'"; }

 private:
  FileSystemIo* fs_;
  std::string path_;
};

}  // namespace korvane::mervask
