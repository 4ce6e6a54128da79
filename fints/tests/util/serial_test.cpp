/*
 * Checks that SerialExecutor runs queued coroutines one after another in the order of the run
 * calls. Each run returns a task with the action's own result or exception. The actions make
 * progress only while the Qt event loop turns, so every test calls qtApp first and then awaits or
 * spins.
 */
#include "fints/src/util/serial.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <qcoro/qcorotimer.h>

#include "fints/tests/support/qt_loop.h"

namespace korvane::fints {
namespace {

using namespace std::chrono_literals;
using testing::spinUntil;

TEST(FintsSerialExecutor, RunsInQueueOrderEvenWhenTheFirstTakesLongest) {
  testing::qtApp();
  SerialExecutor executor;
  std::vector<std::string> log;
  // The pauses shrink from 40 ms to 0, so overlapping runs would end in the reverse order. The
  // action starts after step has returned, which is why name and pause are captured by value.
  auto step = [&](std::string name, std::chrono::milliseconds pause) {
    return executor.run([&log, name, pause]() -> QCoro::Task<std::string> {
      log.push_back(name + " start");
      co_await QCoro::sleepFor(pause);
      log.push_back(name + " end");
      co_return name;
    });
  };
  auto a = step("a", 40ms);
  auto b = step("b", 1ms);
  auto c = step("c", 0ms);
  EXPECT_TRUE(log.empty());  // run never starts the action itself
  // Awaiting only c is enough, because it cannot start before a and b have ended.
  EXPECT_EQ(testing::await(std::move(c)), "c");
  EXPECT_EQ(log,
            (std::vector<std::string>{"a start", "a end", "b start", "b end", "c start", "c end"}));
}

TEST(FintsSerialExecutor, AFailureReachesItsCallerAndTheNextStillRuns) {
  testing::qtApp();
  SerialExecutor executor;
  auto failing = executor.run([]() -> QCoro::Task<int> {
    co_await QCoro::sleepFor(5ms);
    throw std::runtime_error("broken");
  });
  auto next = executor.run([]() -> QCoro::Task<int> { co_return 7; });
  EXPECT_THROW(testing::await(std::move(failing)), std::runtime_error);
  EXPECT_EQ(testing::await(std::move(next)), 7);

  // A task nobody awaits still runs, and the chain goes on behind it.
  bool ran = false;
  executor.run([&ran]() -> QCoro::Task<void> {
    ran = true;
    co_return;
  });
  // Reads ran when its turn comes, not when it is queued, so true proves that the dropped task ran
  // before it.
  auto last = executor.run([&ran]() -> QCoro::Task<bool> { co_return ran; });
  EXPECT_TRUE(testing::await(std::move(last)));
}

TEST(FintsSerialExecutor, LongChainsDoNotGrowTheStack) {
  testing::qtApp();
  SerialExecutor executor;
  int count = 0;
  // All 5000 actions are queued before the loop turns, so they form one long chain; resuming each
  // from inside the one before would nest calls that deep.
  for (int i = 0; i < 5000; ++i) {
    executor.run([&count]() -> QCoro::Task<void> {
      ++count;
      co_return;
    });
  }
  EXPECT_TRUE(spinUntil([&] { return count == 5000; }));
}

}  // namespace
}  // namespace korvane::fints
