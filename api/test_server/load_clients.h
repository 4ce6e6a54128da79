#pragma once

// Many keep-alive clients against the local API at once, half of them
// creating contacts and quotes, for the load test and the load benchmark: how many
// answers came, how fast, whether every client was served, and whether
// every write the server acknowledged is in the firm exactly once.

#include <sys/socket.h>
#include <sys/time.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/src/base/json.h"
#include "core/tests/support/event_loop.h"
#include "data/src/store.h"

namespace korvane::testing {

struct LoadFigures {
  int clients = 0;
  double seconds = 0;
  long answers = 0;
  int served = 0;  // clients that got at least one answer
  double p50ms = 0;
  double p99ms = 0;
  double maxMs = 0;
  long acknowledged = 0;  // contacts the server answered 201 for
  long present = 0;       // of them, those the firm holds
  long duplicates = 0;    // names of the run the firm holds more than once
  long failures = 0;      // resets, broken pipes, time-outs
  long refused = 0;       // answers of 400 and above
  std::vector<std::string> acknowledgedNames;

  double answersPerSecond() const {
    return seconds > 0 ? static_cast<double>(answers) / seconds : 0;
  }
  Json toJson() const {
    return Json{{"clients", clients},
                {"seconds", seconds},
                {"answers", answers},
                {"answersPerSecond", answersPerSecond()},
                {"served", served},
                {"p50ms", p50ms},
                {"p99ms", p99ms},
                {"maxMs", maxMs},
                {"acknowledged", acknowledged},
                {"present", present},
                {"duplicates", duplicates},
                {"failures", failures},
                {"refused", refused}};
  }
};

namespace load {

namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

// One client: a connection reopened whenever the server closes it.
class Client {
 public:
  Client(int port, std::string token, int id, bool writes)
      : port_(port), token_(std::move(token)), id_(id), writes_(writes) {}

  // Requests until `until`; the milliseconds of each answer go to `ms`.
  void run(std::chrono::steady_clock::time_point until, std::vector<double>& ms,
           std::vector<std::string>& acknowledged, long& failures, long& refused) {
    int n = 0;
    while (std::chrono::steady_clock::now() < until) {
      try {
        if (!socket_) connect();
        http::request<http::string_body> req;
        std::string name;
        if (writes_) {
          // Contacts and draft quotes by turns: contacts alone would run out
          // of personal account numbers in a long run.
          const bool contact = n % 2 == 0;
          name = "Last " + std::to_string(id_) + "-" + std::to_string(n);
          req = http::request<http::string_body>(
              http::verb::post, contact ? "/api/v1/kontakte" : "/api/v1/belege", 11);
          req.body() = contact ? Json{{"name", name}, {"ort", "Köln"}}.dump()
                               : Json{{"empfaenger", {{"name", name}}}, {"betreff", name}}.dump();
          req.set(http::field::content_type, "application/json");
          req.prepare_payload();
        } else {
          req = http::request<http::string_body>(
              http::verb::get, n % 2 ? "/api/v1/status" : "/api/v1/kontakte?limit=20", 11);
        }
        ++n;
        req.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
        req.set(http::field::authorization, "Bearer " + token_);
        const auto start = std::chrono::steady_clock::now();
        http::write(*socket_, req);
        http::response<http::string_body> res;
        http::read(*socket_, buffer_, res);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (writes_ && res.result_int() == 201) acknowledged.push_back(name);
        if (res.result_int() >= 400) ++refused;
        if (!res.keep_alive()) socket_.reset();
      } catch (const std::exception&) {
        ++failures;
        socket_.reset();
      }
    }
  }

 private:
  void connect() {
    socket_.emplace(io_);
    socket_->connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port_)});
    // A request that waits longer than this counts as a failure.
    timeval wait{30, 0};
    ::setsockopt(socket_->native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(socket_->native_handle(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    buffer_.clear();
  }

  int port_;
  std::string token_;
  int id_;
  bool writes_;
  boost::asio::io_context io_;
  std::optional<tcp::socket> socket_;
  boost::beast::flat_buffer buffer_;
};

inline double percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

}  // namespace load

// Runs the clients on threads of their own while this thread, the
// application thread, serves the event loop; every second client writes.
inline LoadFigures runLoad(int port, const std::string& token, int clients,
                           std::chrono::milliseconds duration) {
  std::vector<std::vector<double>> ms(static_cast<std::size_t>(clients));
  std::vector<std::vector<std::string>> acknowledged(static_cast<std::size_t>(clients));
  std::vector<long> failures(static_cast<std::size_t>(clients), 0);
  std::vector<long> refused(static_cast<std::size_t>(clients), 0);
  std::atomic<int> running = clients;
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + duration;
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&, i] {
      load::Client c(port, token, i, i % 2 == 0);
      const auto k = static_cast<std::size_t>(i);
      c.run(until, ms[k], acknowledged[k], failures[k], refused[k]);
      --running;
    });
  while (running > 0) testing::turnLoop(1);
  for (auto& t : threads) t.join();

  LoadFigures f;
  f.clients = clients;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<double> all;
  for (std::size_t i = 0; i < ms.size(); ++i) {
    all.insert(all.end(), ms[i].begin(), ms[i].end());
    if (!ms[i].empty()) ++f.served;
    f.failures += failures[i];
    f.refused += refused[i];
    for (auto& name : acknowledged[i]) f.acknowledgedNames.push_back(std::move(name));
  }
  std::sort(all.begin(), all.end());
  f.answers = static_cast<long>(all.size());
  f.p50ms = load::percentile(all, 0.50);
  f.p99ms = load::percentile(all, 0.99);
  f.maxMs = all.empty() ? 0 : all.back();
  f.acknowledged = static_cast<long>(f.acknowledgedNames.size());
  return f;
}

// Looks up the run's contacts and quotes in a firm (opened again from its
// file, so the figures are those of the disk). Each name stands for one
// contact or one quote, by the turns of its client.
inline void countWrites(LoadFigures& f, const Store& store) {
  std::map<std::string, int> held;
  for (const ContactRecord& c : store.contacts)
    if (c.name.starts_with("Last ")) ++held[c.name];
  for (const SalesDoc& d : store.docs)
    if (d.subject.view().starts_with("Last ")) ++held[d.subject];
  f.present = 0;
  for (const std::string& name : f.acknowledgedNames)
    if (held.count(name)) ++f.present;
  f.duplicates = static_cast<long>(
      std::count_if(held.begin(), held.end(), [](const auto& e) { return e.second > 1; }));
}

}  // namespace korvane::testing
