#pragma once

// korvane-sync as the administrator starts it, in a process of its own: its
// output read as it comes, its descriptor limit set before it starts.

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane::testing {

class ServerProcess {
 public:
  // Started with the umask of an administrator's shell; `soft` and `hard`
  // 0: the limits of this process.
  ServerProcess(const std::vector<std::string>& args, rlim_t soft = 0, rlim_t hard = 0,
                const std::string& binary = KORVANE_SYNC_BINARY) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::close(out[0]);
      ::close(out[1]);
      const rlimit limit{soft, hard};
      if (soft || hard) ::setrlimit(RLIMIT_NOFILE, &limit);
      ::umask(022);
      std::vector<char*> argv{const_cast<char*>(binary.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    output_ = out[0];
  }
  // Stopped as the service manager stops it; killed where that fails.
  ~ServerProcess() {
    stop(std::chrono::seconds(30));
    ::close(output_);
  }
  // The port from "korvane-sync lauscht auf …:PORT", 0 when it does not come.
  std::uint16_t port() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      const auto at = said_.find("lauscht auf ");
      const auto end = said_.find(" (", at);
      if (at != std::string::npos && end != std::string::npos)
        return static_cast<std::uint16_t>(std::stoi(said_.substr(said_.rfind(':', end) + 1)));
      pollfd p{output_, POLLIN, 0};
      if (::poll(&p, 1, 1000) > 0 && !readFor(std::chrono::milliseconds(0))) return 0;
    }
    return 0;
  }
  // SIGTERM, then the exit awaited until the deadline: its wait status, or
  // none when it was still running (it is killed then). The output until
  // then is in said().
  std::optional<int> stop(std::chrono::milliseconds deadline) {
    if (pid_ <= 0) return std::nullopt;
    ::kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::optional<int> ended;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended = status;
        break;
      }
      if (std::chrono::steady_clock::now() > until) break;
      readFor(std::chrono::milliseconds(20));
    }
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    while (readFor(std::chrono::milliseconds(0))) {
    }
    return ended;
  }
  const std::string& said() const { return said_; }
  pid_t pid() const { return pid_; }

 private:
  // Output that comes within the time into said(); false at its end or
  // when none came.
  bool readFor(std::chrono::milliseconds wait) {
    pollfd p{output_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char buffer[512];
    const ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n <= 0) return false;
    said_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int output_ = -1;
  std::string said_{};
};

}  // namespace korvane::testing
