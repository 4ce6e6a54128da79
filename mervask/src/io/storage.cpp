#include "mervask/src/io/storage.h"

#include <cstring>
#include <filesystem>

#include "mervask/src/api/exception.h"
#include "mervask/src/api/value.h"

namespace korvane::mervask {

void DatabaseStorageSink::appendLines(const std::vector<std::string>& lines) {
  std::string buffer;
  for (const auto& l : lines) {
    buffer += l;
    buffer += '\n';
  }
  sink_->write(buffer);
}

void DatabaseStorageSink::close() {
  sink_->sync();
  sink_->close();
}

std::string FsDatabaseStorage::tmpPath() const {
  const std::filesystem::path p(path());
  std::string name = "~";
  name += p.filename().string();
  return (p.parent_path() / name).string();
}

bool FsDatabaseStorage::findOrCreate() const {
  if (find()) return false;
  if (!temporary_ && tmpRecover()) return false;
  try {
    file_.create(true);
  } catch (...) {
    if (find()) return false;  // made at the same moment by someone else
    throw;
  }
  // The new name must survive a crash as well as the lines written into it.
  fs_->syncFolder(std::filesystem::path(path()).parent_path().string());
  return true;
}

void FsDatabaseStorage::remove() const {
  try {
    if (file_.exists()) file_.remove();
  } catch (...) {
    // deleting is best effort
  }
}

bool FsDatabaseStorage::tmpRecover() const {
  const std::string tmp = tmpPath();
  if (!fs_->isFile(tmp)) return false;
  try {
    if (file_.exists()) file_.remove();
  } catch (...) {
    // the rename below replaces it anyway
  }
  fs_->rename(tmp, path());
  return true;
}

void FsDatabaseStorage::readLines(const std::function<void(std::string_view)>& line) const {
  std::string carry;
  bool afterCr = false;
  auto emit = [&](std::string_view l) {
    if (!isValidUtf8(l)) throw FormatError("Invalid UTF-8 in " + path());
    line(l);
  };
  file_.openRead([&](std::string_view chunk) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < chunk.size();) {
      if (afterCr) {
        afterCr = false;
        if (chunk[i] == '\n') {
          start = ++i;
          continue;
        }
      }
      const void* hit = std::memchr(chunk.data() + i, '\n', chunk.size() - i);
      std::size_t end = hit ? static_cast<const char*>(hit) - chunk.data() : chunk.size();
      // A carriage return before the line feed ends a line of its own.
      const void* cr = std::memchr(chunk.data() + i, '\r', end - i);
      if (cr) end = static_cast<const char*>(cr) - chunk.data();
      if (end == chunk.size()) {
        carry.append(chunk.substr(start));
        return true;
      }
      if (carry.empty()) {
        emit(chunk.substr(start, end - start));
      } else {
        carry.append(chunk.substr(start, end - start));
        emit(carry);
        carry.clear();
      }
      afterCr = chunk[end] == '\r';
      i = start = end + 1;
    }
    return true;
  });
  if (!carry.empty()) emit(carry);
}

std::size_t FsDatabaseStorage::readSafeLines(
    const std::function<void(std::string_view)>& line) const {
  std::size_t dropped = 0;
  readRawLines([&](std::string_view l) {
    if (!isValidUtf8(l)) {
      ++dropped;
      return;
    }
    line(l);
  });
  return dropped;
}

bool FsDatabaseStorage::readRawLines(const std::function<void(std::string_view)>& line) const {
  std::string carry;
  auto emit = [&](std::string_view l) {
    if (!l.empty()) line(l);
  };
  file_.openRead([&](std::string_view chunk) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      // Lines end at LF; a CR is rare, so look for it only up to the next LF.
      const void* lf = std::memchr(chunk.data() + i, '\n', chunk.size() - i);
      const std::size_t end = lf ? static_cast<const char*>(lf) - chunk.data() : chunk.size();
      const void* cr = std::memchr(chunk.data() + i, '\r', end - i);
      i = cr ? static_cast<const char*>(cr) - chunk.data() : end;
      if (i == chunk.size()) break;
      if (carry.empty()) {
        emit(chunk.substr(start, i - start));
      } else {
        carry.append(chunk.substr(start, i - start));
        emit(carry);
        carry.clear();
      }
      start = i + 1;
    }
    carry.append(chunk.substr(start));
    return true;
  });
  emit(carry);
  return !carry.empty();
}

void FsDatabaseStorage::appendLines(const std::vector<std::string>& lines,
                                    std::optional<std::uint64_t>* sizeBefore,
                                    std::string* written) const {
  if (lines.empty()) return;
  std::string buffer;
  for (const auto& l : lines) {
    buffer += l;
    buffer += '\n';
  }
  auto sink = file_.openWrite();
  std::uint64_t before = 0;
  bool haveSize = false;
  try {
    before = sink->size();
    haveSize = true;
    if (sizeBefore) *sizeBefore = before;
    // A whole last line without its line feed (a write torn just before
    // it) is read as a line; glued to the next one, both would be lost.
    if (before > 0 && fs_->readRange(path(), before - 1, 1) != "\n") buffer.insert(0, 1, '\n');
    sink->write(buffer);
    sink->sync();
    sink->close();
    if (written) *written = std::move(buffer);
  } catch (...) {
    if (haveSize) {
      try {
        sink->truncate(before);
      } catch (...) {
        // the reader skips a cut line; the caller refuses further writes
      }
    }
    throw;
  }
}

bool FsDatabaseStorage::repairTail(std::uint64_t size) const {
  auto sink = file_.openWrite();
  const std::uint64_t now = sink->size();
  if (now < size) return false;
  if (now > size) {
    sink->truncate(size);
    sink->sync();
  }
  sink->close();
  return size == 0 || fs_->readRange(path(), size - 1, 1) == "\n";
}

std::string FsDatabaseStorage::debugText() const {
  std::string s = "{file: " + file_.debugText() + ", fs: " + fs_->debugText();
  if (temporary_) s += ", tmp: true";
  return s + "}";
}

}  // namespace korvane::mervask
