#pragma once

// A disk that has filled up, for the writes of the program under test: while
// a FullDisk lives, a file of this process grows to at most `room` bytes
// beyond the size the given file has now (the kernel's file size limit; a
// write that would pass it fails, as a full disk's does, and a part of it
// may reach the file), and writes within that go through.

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace korvane::testing {

class FullDisk {
 public:
  explicit FullDisk(const std::filesystem::path& file, std::uintmax_t room = 0) {
    // A write past the limit fails with an error instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    current() = std::filesystem::file_size(file) + room;
    setLimit(current());
  }
  ~FullDisk() {
    current().reset();
    setLimit(std::nullopt);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // Runs `write` with room on the disk, for what the test itself writes.
  template <class F>
  static void withRoom(F&& write) {
    const std::optional<std::uintmax_t> limit = current();
    if (limit) setLimit(std::nullopt);
    write();
    if (limit) setLimit(limit);
  }

 private:
  static std::optional<std::uintmax_t>& current() {
    static std::optional<std::uintmax_t> limit;
    return limit;
  }
  // None: as high as the process may go.
  static void setLimit(std::optional<std::uintmax_t> bytes) {
    rlimit l{};
    getrlimit(RLIMIT_FSIZE, &l);
    l.rlim_cur = bytes ? static_cast<rlim_t>(*bytes) : l.rlim_max;
    if (setrlimit(RLIMIT_FSIZE, &l) != 0)
      throw std::runtime_error(std::string("setrlimit: ") + std::strerror(errno));
  }
};

}  // namespace korvane::testing
