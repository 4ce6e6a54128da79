#pragma once

// Slow clients for the fairness test and benchmark of the local API's
// server: connections that trickle a request head and never end it, and a
// client with one whole request.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvane::testing {

// Connections that each send a request head one byte a second and never end
// it, connecting again when the server drops them.
class SlowHeads {
 public:
  SlowHeads(int port, int count) : port_(port), fds_(static_cast<std::size_t>(count), -1) {
    for (int& fd : fds_) fd = open();
    thread_ = std::thread([this] { run(); });
  }
  ~SlowHeads() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    for (int fd : fds_) ::close(fd);
  }
  // Waits until every connection has sent `rounds` bytes more; false after the deadline.
  bool waitRounds(int rounds) {
    std::unique_lock lock(mutex_);
    const int until = rounds_ + rounds;
    return done_.wait_for(lock, std::chrono::minutes(3), [&] { return rounds_ >= until; });
  }

 private:
  int open() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  void run() {
    static const std::string kHead = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Langsam: ";
    std::vector<std::size_t> sent(fds_.size(), 0);
    std::unique_lock lock(mutex_);
    while (!stop_) {
      lock.unlock();
      for (std::size_t i = 0; i < fds_.size(); ++i) {
        char answer[512];
        const ssize_t got = fds_[i] < 0 ? 0 : ::recv(fds_[i], answer, sizeof answer, MSG_DONTWAIT);
        const char byte = sent[i] < kHead.size() ? kHead[sent[i]] : 'a';
        // Dropped or answered: a new connection, as an attacker's client does.
        if ((got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || got >= 0 ||
            ::send(fds_[i], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
          if (fds_[i] >= 0) ::close(fds_[i]);
          fds_[i] = open();
          sent[i] = 0;
          continue;
        }
        ++sent[i];
      }
      lock.lock();
      ++rounds_;
      done_.notify_all();
      // The attack's pace (one byte a second), not a wait of the test.
      wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stop_; });
    }
  }
  int port_;
  std::vector<int> fds_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool stop_ = false;
  int rounds_ = 0;
  std::thread thread_;
};

// The status of a whole request on a new connection; 0 when none came within
// a minute (still waiting in the system's queue, say).
inline int statusOfOneRequest(int port, const std::string& token = "x",
                              const std::string& target = "/") {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const timeval minute{.tv_sec = 60, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &minute, sizeof minute);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int status = 0;
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(port) + "\r\nAuthorization: Bearer " + token +
                              "\r\nConnection: close\r\n\r\n";
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    std::string answer;
    char chunk[512];
    ssize_t got;
    while (answer.find("\r\n") == std::string::npos &&
           (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
      answer.append(chunk, static_cast<std::size_t>(got));
    if (answer.starts_with("HTTP/1.1 ")) status = std::atoi(answer.c_str() + 9);
  }
  ::close(fd);
  return status;
}

}  // namespace korvane::testing
