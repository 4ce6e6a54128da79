#pragma once

// A process of its own that holds the engine's lock of a database file, as
// another program with the database open holds it; it lets go when the
// object goes (or on release). The child only makes system calls, so it may
// be forked from the threads of a Qt program.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace korvane::testing {

class HeldLock {
 public:
  explicit HeldLock(const std::string& lockFile) {
    int ready[2], stop[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(stop[1]);
      const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
      if (::write(ready[1], &held, 1) != 1) ::_exit(1);
      char c;
      while (::read(stop[0], &c, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    stop_ = stop[1];
    char held = '0';
    if (pid_ > 0 && ::read(ready[0], &held, 1) == 1) holding_ = held == '1';
    ::close(ready[0]);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() { release(); }

  // True once the child has the lock.
  bool holding() const { return holding_; }
  void release() {
    if (pid_ <= 0) return;
    ::close(stop_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    holding_ = false;
  }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  bool holding_ = false;
};

}  // namespace korvane::testing
