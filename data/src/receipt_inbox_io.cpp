/*
 * Lists the receipt files of a folder by age, and moves a finished one into a subfolder without
 * overwriting anything. `markDone` tries one name after another; the rename, or the exclusive copy
 * where a rename is impossible, reports EEXIST for a taken name and so drives the loop. Errors
 * travel as errno values up to `markDone`, where they become exceptions. A replacement passed as
 * `rename` must keep to the same codes.
 */
#include "data/src/receipt_inbox_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "core/src/base/text_case.h"

namespace korvane {
namespace fs = std::filesystem;
namespace {

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

[[noreturn]] void fail(const std::string& what, int err) {
  throw std::runtime_error(what + " (" + reason(err) + ")");
}

bool isReceiptName(const std::string& name) {
  if (name.empty() || name[0] == '.' || name[0] == '~') return false;
  const std::string lower = lowerText(name);
  // Only the end of the lowered name counts: "Scan.PDF" passes, a half-finished "scan.pdf.part"
  // does not.
  for (const char* ext : {".pdf", ".xml", ".png", ".jpg", ".jpeg"}) {
    const std::string_view e(ext);
    if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0)
      return true;
  }
  return false;
}

// The n-th name tried: the name itself, then "stem (n).ext" from 2.
std::string candidateName(const std::string& name, int n) {
  // "Rechnung.pdf" with n = 2 becomes "Rechnung (2).pdf". Only the last dot separates the
  // extension, and a dot in first place does not count as one.
  if (n == 1) return name;
  const std::size_t dot = name.rfind('.');
  const bool hasExt = dot != std::string::npos && dot > 0;
  const std::string stem = hasExt ? name.substr(0, dot) : name;
  const std::string ext = hasExt ? name.substr(dot) : "";
  return stem + " (" + std::to_string(n) + ")" + ext;
}

// Owns a file descriptor and closes it at the end of the scope; -1 means it owns none. `release`
// gives it up, so a caller can close it and look at the result without a second close following.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Copies into a target created here (never one that exists) and syncs it;
// 0 or an errno. A failed copy leaves no partial target behind.
int copyExclusive(const fs::path& from, const fs::path& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return errno;
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return errno;
  // O_EXCL makes creating and claiming the name one step: an existing target fails with EEXIST and
  // stays untouched. That is also why `abandon` may delete the target, as past this point it was
  // created here.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777));
  if (out.get() < 0) return errno;
  // Takes the error by value, because close and unlink may overwrite errno.
  auto abandon = [&](int err) {
    ::close(out.release());
    ::unlink(to.c_str());
    return err;
  };
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    if (n == 0) break;
    // A write may take fewer bytes than offered, so it goes on from where it stopped.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buf + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return abandon(errno);
      }
      done += w;
    }
  }
  // The caller deletes the source after a result of 0, so the data has to be on the disk before
  // that.
  if (::fsync(out.get()) != 0) return abandon(errno);
  // Closing can still report a failed write; errno is kept before unlink can change it.
  if (::close(out.release()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    return err;
  }
  return 0;
}

}  // namespace

int ReceiptInbox::renameNoReplace(const fs::path& from, const fs::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0
                                                                                          : errno;
}

std::vector<std::string> ReceiptInbox::pending(const std::string& folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  std::vector<std::pair<fs::file_time_type, std::string>> files;
  try {
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      // `is_regular_file` follows links, so links need a test of their own.
      if (!e.is_regular_file() || e.is_symlink()) continue;
      const std::string path = e.path().string();
      if (!isReceiptName(nameOf(path))) continue;
      files.emplace_back(e.last_write_time(), path);
    }
  } catch (const fs::filesystem_error& err) {
    throw std::runtime_error("Belegeingang „" + folder + "“ ließ sich nicht lesen (" +
                             err.code().message() + ")");
  }
  // Compares times only; files of equal time keep the order in which the folder listed them.
  std::stable_sort(files.begin(), files.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(files.size());
  for (auto& f : files) out.push_back(std::move(f.second));
  return out;
}

std::string ReceiptInbox::nameOf(const std::string& path) {
  return fs::path(path).filename().string();
}

void ReceiptInbox::markDone(const std::string& path, const RenameNoReplace& rename) {
  const fs::path source(path);
  std::error_code ec;
  // Looks at the entry itself, not at what a link points to.
  if (!fs::exists(fs::symlink_status(source, ec))) return;
  const fs::path folder = source.parent_path() / "Verarbeitet";
  fs::create_directories(folder, ec);
  if (ec) {
    throw std::runtime_error("Ordner „" + folder.string() + "“ ließ sich nicht anlegen (" +
                             ec.message() + ")");
  }
  const std::string name = nameOf(path);
  const std::string what = "Beleg „" + name + "“ ließ sich nicht nach „Verarbeitet“ verschieben";
  // The free name is claimed by the move itself, never checked before it:
  // another process may fill a name between a check and a rename.
  for (int n = 1;; ++n) {
    // Ends the search with an error should every name tried be taken.
    if (n > 100000) fail(what, EEXIST);
    const fs::path target = folder / candidateName(name, n);
    int err = rename(source, target);
    if (err == 0) return;
    if (err == EEXIST) continue;
    // The source vanished between the check above and the move, so this ends as quietly as a file
    // missing from the start. With the source still there, ENOENT is a real failure.
    if (err == ENOENT && !fs::exists(fs::symlink_status(source, ec))) return;
    // Another volume, or a file system without the no-replace rename.
    if (err != EXDEV && err != EINVAL && err != ENOSYS) fail(what, err);
    err = copyExclusive(source, target);
    if (err == EEXIST) continue;
    if (err != 0) fail(what, err);
    // Only now, with the copy complete and synced, may the source go. If deleting fails, the file
    // exists in both places and the caller gets the error.
    if (::unlink(source.c_str()) != 0) fail(what, errno);
    return;
  }
}

}  // namespace korvane
