/*
 * Does the engine's file work with POSIX calls and turns failed calls, through fail, into a
 * FileSystemException whose kind follows from errno. Ranged reads and positioned writes open and
 * close their descriptor within one call, while openAppend and lock hand out objects that own
 * theirs. Reads and writes run in loops, since the system may move fewer bytes than asked or be
 * interrupted by a signal. FileSystemIo has no data of its own, so one object serves all callers.
 */
#include "mervask/src/io/file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "mervask/src/api/exception.h"

namespace korvane::mervask {

namespace fs = std::filesystem;

namespace {

const char* kindText(FileSystemErrorKind k) {
  switch (k) {
    case FileSystemErrorKind::pathNotFound:
      return "path not found";
    case FileSystemErrorKind::pathExists:
      return "path exists already";
    case FileSystemErrorKind::accessDenied:
      return "access denied";
    default:
      return "file system failure";
  }
}

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
  FileSystemErrorKind kind = FileSystemErrorKind::general;
  // ENOTDIR counts as not found because a part of the path that is no folder means nothing can
  // exist below it. Codes not listed stay general.
  if (err == ENOENT || err == ENOTDIR) kind = FileSystemErrorKind::pathNotFound;
  if (err == EEXIST) kind = FileSystemErrorKind::pathExists;
  if (err == EACCES || err == EPERM || err == EROFS) kind = FileSystemErrorKind::accessDenied;
  throw FileSystemException(kind, what, path, err);
}

class PosixSink : public FileSink {
 public:
  PosixSink(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void write(std::string_view bytes) override {
    // A write may take only part of the bytes, so the rest is offered again. If a later round
    // fails, the bytes already taken stay in the file.
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("cannot write", path_, errno);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void sync() override {
    if (::fdatasync(fd_) != 0) fail("cannot sync", path_, errno);
  }
  void close() override {
    const int fd = fd_;
    // Cleared before the close, so that the destructor does not close the same number again after
    // a failure, when it may already belong to another file.
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) fail("cannot close", path_, errno);
  }
  std::uint64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) fail("cannot stat", path_, errno);
    return static_cast<std::uint64_t>(st.st_size);
  }
  void truncate(std::uint64_t size) override {
    // The descriptor from openAppend is in append mode, so the next write lands at the new end,
    // not where the last one stopped.
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail("cannot truncate", path_, errno);
  }

 private:
  int fd_;
  std::string path_;
};

class PosixLock : public FileLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  // The flock belongs to this open descriptor, and closing it gives the lock up.
  ~PosixLock() override { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

void createPrivateFolders(const std::filesystem::path& folder, std::error_code& ec) {
  ec.clear();
  // Ends the recursion at an empty path or the first folder that exists. For a/b/c with only a
  // present, a/b is made first, then a/b/c.
  if (folder.empty() || fs::is_directory(folder, ec)) return;
  ec.clear();
  createPrivateFolders(folder.parent_path(), ec);
  if (ec) return;
  // EEXIST is no failure: another process may have made the folder since the test, or the path
  // ends in a slash and the parent call has just made it.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    ec = std::error_code(errno, std::generic_category());
}

// A missing file reads like "FileSystemException: path not found: cannot open, path = 'a.db' (OS
// Error: No such file or directory, errno = 2)".
FileSystemException::FileSystemException(FileSystemErrorKind kind, const std::string& message,
                                         const std::string& path, int osError)
    : std::runtime_error(std::string("FileSystemException: ") + kindText(kind) + ": " + message +
                         ", path = '" + path + "' (OS Error: " + std::strerror(osError) +
                         ", errno = " + std::to_string(osError) + ")"),
      kind_(kind),
      osError_(osError) {}

FileIo FileSystemIo::file(const std::string& path) { return FileIo(this, path); }

FileIo FileIo::rename(const std::string& newPath) const {
  // The result carries the normalised path, a/./b/../c as a/c, while this object keeps the old
  // one.
  const std::string target = fs::path(newPath).lexically_normal().string();
  fs_->rename(path_, target);
  return FileIo(fs_, target);
}

bool FileSystemIo::isFile(const std::string& path) {
  struct stat st;
  // Follows symbolic links. Any failure of stat, a denied folder included, reads as false.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FileSystemIo::absolute(const std::string& path) {
  // Works on the text alone: the file need not exist and links are not resolved.
  fs::path p = fs::path(path).lexically_normal();
  if (p.is_relative()) p = (fs::current_path() / p).lexically_normal();
  return p.string();
}

void FileSystemIo::createFile(const std::string& path, bool recursive) {
  if (recursive) {
    const fs::path parent = fs::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty()) createPrivateFolders(parent, ec);
    if (ec) fail("cannot create folder", parent.string(), ec.value());
  }
  // O_EXCL makes test and creation one step, so of two callers one gets pathExists and no existing
  // file is touched.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot create file", path, errno);
  ::close(fd);
}

void FileSystemIo::remove(const std::string& path, bool recursive) {
  std::error_code ec;
  if (recursive) {
    fs::remove_all(path, ec);
  } else {
    // A missing path sets no error here, which noteFileToCome and moveFileNote rely on when there
    // may be no note.
    fs::remove(path, ec);
  }
  if (ec) fail("cannot delete", path, ec.value());
}

void FileSystemIo::rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) fail("cannot rename to '" + to + "'", from, errno);
}

void FileSystemIo::readChunks(const std::string& path,
                              const std::function<bool(std::string_view)>& chunk) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open", path, errno);
  // Closed also when the reader throws from inside the callback.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Chunks are at most 4 MiB and end wherever the read ended, so a line may be split between two.
  // The view given to the callback is valid only during that call, as the buffer is used again.
  std::vector<char> buffer(4 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read", path, errno);
    }
    if (n == 0 || !chunk(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
  }
}

std::string FileSystemIo::readRange(const std::string& path, std::uint64_t offset,
                                    std::size_t length) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open", path, errno);
  std::string out(length, '\0');
  std::size_t done = 0;
  // pread may return less than asked before the end of the file; only 0 means the end. The result
  // is then cut to what was read, and is empty for an offset beyond the end.
  while (done < length) {
    const ssize_t n =
        ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before the close, which may change errno.
      const int err = errno;
      ::close(fd);
      fail("cannot read", path, err);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(done);
  return out;
}

std::unique_ptr<FileSink> FileSystemIo::openAppend(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot open for appending", path, errno);
  // A file of an older version may still be readable by others: it holds the
  // firm's data, encrypted or not.
  struct stat st;
  // The mode given to open applies only to a file it creates, so an existing one is narrowed here:
  // 0644 has bits in 077 and becomes 0600.
  if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0700);
  return std::make_unique<PosixSink>(fd, path);
}

void FileSystemIo::writeAt(const std::string& path, std::uint64_t offset, std::string_view bytes,
                           bool sync) {
  // Without O_TRUNC the bytes outside the range stay, so one note slot can be written beside the
  // other. Writing past the end leaves zeros before the offset, as when a new note starts with an
  // odd sequence; readSlot refuses that slot for lack of its magic.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot open for writing", path, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", path, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  if (sync && ::fdatasync(fd) != 0) fail("cannot sync", path, errno);
}

std::uint64_t FileSystemIo::fileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) fail("cannot stat", path, errno);
  return static_cast<std::uint64_t>(st.st_size);
}

void FileSystemIo::syncFolder(const std::string& folder) {
  // The parent path of a bare file name is empty and means the current folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail("cannot open folder", folder, errno);
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0) fail("cannot sync folder", folder, err);
}

std::unique_ptr<FileLock> FileSystemIo::lock(const std::string& path, bool exclusive) {
  // The lock comes before the database file, so its folder may be new.
  const fs::path parent = fs::path(path).parent_path();
  // Not looked at afterwards: if a folder could not be made, the open below fails and reports it.
  std::error_code ec;
  if (!parent.empty()) createPrivateFolders(parent, ec);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot open lock file", path, errno);
  // LOCK_NB answers at once instead of waiting. Shared locks go together, an exclusive one with no
  // other. Each call opens the file anew, so a second open within this process conflicts as well.
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      throw DatabaseException(DatabaseException::errDatabaseLocked,
                              "Die Datenbank ist schon geöffnet, von diesem oder einem anderen "
                              "Programm: " +
                                  path);
    }
    fail("cannot lock", path, err);
  }
  return std::make_unique<PosixLock>(fd);
}

FileSystemIo& defaultFileSystemIo() {
  // Made at the first call and kept until the process ends, so pointers to it, as FileIo holds,
  // stay valid.
  static FileSystemIo io;
  return io;
}

}  // namespace korvane::mervask
