/*
 * Checks how a BankConnection winds down: abortRequestsAfter() starts a grace time in which posts
 * still work, and when it is over, running and new requests end as aborted. close() ends the wait
 * early. The tests use real time, so the pauses must stay clearly on their side of each grace
 * time.
 */
#include "fints/src/session/bank_connection.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include "fints/src/core/errors.h"
#include "fints/tests/support/loopback_bank.h"
#include "fints/tests/support/qt_loop.h"

namespace korvane::fints {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::HttpAnswer;
using testing::LoopbackBank;

// Gives the answer or the failure text as one string, so both can be compared in the same way.
std::string outcome(QCoro::Task<std::string>&& task) {
  try {
    return await(std::move(task));
  } catch (const FinTsTransportException& e) {
    return e.message();
  }
}

// Waits on the event loop, so the grace timer can fire during the pause. The connection is held by
// reference and has to outlive the task.
QCoro::Task<std::string> later(std::chrono::milliseconds pause, BankConnection& c) {
  co_await QCoro::sleepFor(pause);
  co_return co_await c.post("x");
}

TEST(FintsBankConnection, GraceTimeOfClosing) {
  bool hang = false;
  LoopbackBank bank([&](const std::string&, const std::string& body) {
    return HttpAnswer{.body = "re " + body, .hang = hang};
  });
  HttpTransportOptions tls{.tls = bank.clientTls()};
  std::vector<std::string> log;
  BankConnection idle(
      bank.url(), [&](MessageDirection, const std::string& t) { log.push_back(t); }, tls, 300ms);
  idle.log(MessageDirection::outgoing, [] { return std::string("text"); });
  EXPECT_EQ(log, std::vector<std::string>{"text"});
  idle.abortRequestsAfter();
  EXPECT_EQ(outcome(idle.post("end")), "re end");  // within the grace time
  // The pause of 400 ms outlasts the grace time of 300 ms, so even a post begun afterwards is
  // refused.
  EXPECT_EQ(outcome(later(400ms, idle)), "Request aborted");

  // A request that never answers is aborted when the grace time is over.
  hang = true;
  BankConnection busy(bank.url(), nullptr, tls, 100ms);
  // The task runs from its creation, so the request is already waiting for its answer when the
  // grace time begins.
  auto pending = busy.post("a");
  busy.abortRequestsAfter();
  EXPECT_EQ(outcome(std::move(pending)), "Request aborted");

  // close() right after closing began cancels the grace timers.
  hang = false;
  BankConnection closed(bank.url(), nullptr, tls, 50ms);
  closed.abortRequestsAfter();
  closed.close();
  EXPECT_FALSE(closed.requestsAborted());
  // The condition never holds, so this just runs the event loop for 100 ms, twice the grace time.
  // A timer that was still set would fire here and change the flag.
  testing::spinUntil([] { return false; }, 100);
  EXPECT_FALSE(closed.requestsAborted());
}

}  // namespace
}  // namespace korvane::fints
