#pragma once

// The user as a script for the tests: a clock whose timers fire when the
// loop has nothing else to do, and callbacks that answer from a script
// (choices, one TAN answer per challenge with delays, throws and calls back
// into the client) and record what the client showed.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <qcoro/qcorotask.h>

#include "core/src/base/json.h"
#include "fints/src/session/user_prompts.h"
#include "fints/tests/support/fints_bank.h"
#include "fints/tests/support/qt_loop.h"

namespace korvane::fints::testing {

// Virtual time: a timer fires only when the event loop is idle, and the
// clock jumps to it, so minutes of polling pass in milliseconds.
class VirtualTimers {
 public:
  TimerStart timers() {
    return [this](std::chrono::milliseconds delay, std::shared_ptr<Gate> gate) {
      const auto id = nextId_++;
      due_.emplace(Key{now_ + delay, id}, std::move(gate));
      started_.push_back(delay);
      return std::function<void()>([this, id] {
        for (auto it = due_.begin(); it != due_.end(); ++it)
          if (it->first.id == id) {
            due_.erase(it);
            return;
          }
      });
    };
  }

  std::chrono::milliseconds now() const { return now_; }
  // Every delay a timer was started with, in order.
  const std::vector<std::chrono::milliseconds>& started() const { return started_; }
  std::size_t waiting() const { return due_.size(); }

  // Runs the loop until idle, then fires the earliest timer; false when
  // idle with no timer left.
  bool step() {
    drain();
    if (due_.empty()) return false;
    auto first = due_.begin();
    now_ = first->first.at;
    auto gate = first->second;
    due_.erase(first);
    gate->open();
    drain();
    return true;
  }

  // The task's value or error, time running virtually; fails when the task
  // cannot go on.
  template <typename T>
  T run(QCoro::Task<T>&& task) {
    qtApp();
    detail::Outcome<T> out;
    QEventLoop unused;
    auto runner = detail::settle<T>(std::move(task), out, unused);
    // Real events (a bank's answer over the network) are waited for; a
    // task that waits for neither a timer nor an event fails after 60 s.
    QElapsedTimer real;
    real.start();
    QTimer heartbeat;  // wakes the wait below now and then
    heartbeat.start(200);
    while (!out.done) {
      if (step()) continue;
      QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
      if (real.elapsed() > 60000)
        throw std::logic_error("the task waits for something that never comes");
    }
    if (out.error) std::rethrow_exception(out.error);
    if constexpr (!std::is_void_v<T>) return std::move(*out.value);
  }

  static void drain() {
    qtApp();
    auto* dispatcher = QAbstractEventDispatcher::instance();
    for (int idle = 0; idle < 3;) {
      QCoreApplication::sendPostedEvents();
      idle = dispatcher->processEvents(QEventLoop::AllEvents) ? 0 : idle + 1;
    }
  }

 private:
  struct Key {
    std::chrono::milliseconds at;
    std::uint64_t id;
    bool operator<(const Key& o) const { return at != o.at ? at < o.at : id < o.id; }
  };
  std::chrono::milliseconds now_{0};
  std::uint64_t nextId_ = 0;
  std::map<Key, std::shared_ptr<Gate>> due_;
  std::vector<std::chrono::milliseconds> started_;
};

// One scripted answer to one challenge.
struct ScriptedTan {
  TanAnswer answer = CancelledTan{};
  // The user takes this long to answer.
  std::chrono::milliseconds delay{0};
  // The user never answers; the prompt closes only when the client resolves
  // the challenge (then answering CancelledTan, which the client ignores).
  bool never = false;
  // Thrown instead of answering.
  std::optional<std::string> fails{};
  // Run before answering (a call back into the client); its error is kept.
  std::function<QCoro::Task<void>()> during{};
};

class ScriptedPrompts {
 public:
  explicit ScriptedPrompts(TimerStart timers = qtTimers()) : timers_(std::move(timers)) {}
  ScriptedPrompts(const ScriptedPrompts&) = delete;
  // Lets every answer still held back end, so that no prompt outlives the script.
  ~ScriptedPrompts() {
    release();
    VirtualTimers::drain();
  }
  void release() {
    for (auto& weak : std::exchange(waits_, {}))
      if (auto wait = weak.lock()) wait->complete(true);
  }

  // Method by code, medium by name; none leaves the choice to the client.
  std::optional<std::string> methodChoice{};
  std::optional<std::string> mediumChoice{};
  // Answers for the challenges in turn; without one left, CancelledTan.
  std::deque<ScriptedTan> tans{};
  // Thrown by the bank message callback.
  std::optional<std::string> bankMessageFails{};

  // What the client showed.
  std::vector<std::vector<TanMethod>> methodLists{};
  std::vector<std::vector<TanMedium>> mediumLists{};
  std::vector<TanChallenge> challenges{};
  std::vector<BankMessage> bankMessages{};
  // How each challenge's prompt ended: "answered", "resolved" (closed by
  // the client before the user answered) or "failed".
  std::vector<std::string> endings{};
  std::vector<std::exception_ptr> duringErrors{};

  // One line per challenge shown since the last call (never the TAN), kept
  // in the running test's own file <testout>/session/challenges/<test>.jsonl
  // (emptied by the test's first write); then every test's file is joined
  // into <testout>/session/challenges.jsonl. Under a lock, so that tests
  // running side by side in several processes lose no line.
  void writeChallenges(const std::string& caseName) {
    const auto dir = testOut() / "session";
    std::filesystem::create_directories(dir / "challenges");
    ChallengeFileLock lock(dir / "challenges.lock");
    static std::set<std::string> begun;  // this process's tests
    const std::string test = runningTestName();
    const bool fresh = begun.insert(test).second;
    {
      std::ofstream out(dir / "challenges" / (test + ".jsonl"),
                        fresh ? std::ios::trunc : std::ios::app);
      for (std::size_t i = written_; i < challenges.size(); ++i)
        out << challengeLine(caseName, challenges[i]).dump() << "\n";
    }
    written_ = challenges.size();
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir / "challenges"))
      if (e.path().extension() == ".jsonl") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    const auto joined = dir / ("challenges.jsonl." + std::to_string(::getpid()));
    {
      std::ofstream out(joined, std::ios::trunc);
      for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        out << std::string(std::istreambuf_iterator<char>(in), {});
      }
    }
    std::filesystem::rename(joined, dir / "challenges.jsonl");
  }
  // The challenges not written yet, under the running test's name; for
  // destructors, so it reports a failure instead of throwing.
  void writeChallenges() noexcept {
    if (written_ == challenges.size()) return;
    try {
      writeChallenges(runningTestName());
    } catch (const std::exception& e) {
      ADD_FAILURE() << "challenges.jsonl: " << e.what();
    }
  }

  static Json challengeLine(const std::string& caseName, const TanChallenge& c) {
    Json line = Json::object();
    line["case"] = caseName;
    if (c.challengeHhdUc) {
      const std::string& hhd = *c.challengeHhdUc;
      const bool printable =
          std::all_of(hhd.begin(), hhd.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; });
      line["source"] = printable ? hhd : "base64:" + base64Encode(hhd);
    } else {
      line["source"] = c.message ? Json(*c.message) : Json(nullptr);
    }
    const auto plain = c.plainMessage();
    line["plainMessage"] = plain ? Json(*plain) : Json(nullptr);
    if (c.flickerCode) {
      line["flicker"] = Json{{"version", debugText(c.flickerCode->version())},
                             {"payload", c.flickerCode->payload()}};
    } else {
      line["flicker"] = nullptr;
    }
    if (c.image) {
      static const char* hex = "0123456789abcdef";
      std::string head;
      for (std::size_t i = 0; i < c.image->bytes.size() && i < 8; ++i) {
        head += hex[c.image->bytes[i] >> 4];
        head += hex[c.image->bytes[i] & 15];
      }
      line["image"] = head;
    } else {
      line["image"] = nullptr;
    }
    line["decoupled"] = c.decoupled;
    line["attempt"] = c.attempt;
    line["suspendable"] = c.suspendable;
    return line;
  }

  PromptCallbacks callbacks() {
    return {
        .tanMethodSelector =
            [this](std::vector<TanMethod> methods) -> QCoro::Task<std::optional<TanMethod>> {
          methodLists.push_back(methods);
          if (!methodChoice) co_return std::nullopt;
          for (const auto& m : methods)
            if (m.securityFunction == *methodChoice) co_return m;
          TanMethod other = methods.front();
          other.securityFunction = *methodChoice;
          co_return other;
        },
        .tanMediumSelector =
            [this](std::vector<TanMedium> media) -> QCoro::Task<std::optional<TanMedium>> {
          mediumLists.push_back(media);
          if (!mediumChoice) co_return std::nullopt;
          TanMedium picked{.mediumClass = "M", .name = mediumChoice};
          co_return picked;
        },
        .tanCallback = [this](TanChallenge challenge) { return answer(std::move(challenge)); },
        .bankMessageCallback =
            [this](const BankMessage& message) {
              bankMessages.push_back(message);
              if (bankMessageFails) throw std::runtime_error(*bankMessageFails);
            },
    };
  }

 private:
  QCoro::Task<TanAnswer> answer(TanChallenge challenge) {
    challenges.push_back(challenge);
    const std::size_t index = endings.size();
    endings.push_back("open");
    ScriptedTan script = tans.empty() ? ScriptedTan{} : tans.front();
    if (!tans.empty()) tans.pop_front();
    if (script.during) {
      try {
        co_await script.during();
      } catch (...) {
        duringErrors.push_back(std::current_exception());
      }
    }
    if (script.never || script.delay.count() > 0) {
      auto done = std::make_shared<Pending<bool>>();
      waits_.push_back(done);
      std::function<void()> stop = [] {};
      auto wake = [weak = std::weak_ptr<Pending<bool>>(done)] {
        if (auto d = weak.lock()) d->complete(true);
      };
      if (!script.never) {
        auto timer = std::make_shared<Gate>();
        timer->whenOpen(wake);
        stop = timers_(script.delay, timer);
      }
      if (challenge.resolved) challenge.resolved->whenOpen(wake);
      co_await done->result();
      stop();
      if (challenge.resolved && challenge.resolved->isOpen()) {
        endings[index] = "resolved";
        co_return CancelledTan{};
      }
    }
    if (script.fails) {
      endings[index] = "failed";
      throw std::runtime_error(*script.fails);
    }
    endings[index] = "answered";
    co_return script.answer;
  }

  // "Suite.Test", parameters and all, fit for a file name.
  static std::string runningTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("none");
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
  }

  // An exclusive lock on a file, held for the object's life.
  class ChallengeFileLock {
   public:
    explicit ChallengeFileLock(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
      if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock " + path.string());
    }
    ChallengeFileLock(const ChallengeFileLock&) = delete;
    ~ChallengeFileLock() { ::close(fd_); }  // closing releases the lock

   private:
    int fd_;
  };

  TimerStart timers_;
  std::vector<std::weak_ptr<Pending<bool>>> waits_;
  std::size_t written_ = 0;  // challenges already in the file
};

}  // namespace korvane::fints::testing
