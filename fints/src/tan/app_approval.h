#pragma once

// The wait for an approval in the banking app: the challenge is shown
// through the TAN callback and the bank is asked for the task's status
// until it stops answering 3956 ("still pending"), within the bank's and
// our own limits. Two ways: polling on a timer while the challenge is shown
// (a report of the user only shortens the current wait), or asking only
// after each report of the user.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "fints/src/tan/tan_types.h"
#include "fints/src/util/serial.h"
#include "fints/src/v3/message.h"

namespace korvane::fints {

class AppApprovalWait {
 public:
  using AskTan = std::function<QCoro::Task<TanAnswer>(TanChallenge)>;
  // Ends after the duration, or early when the gate (if any) opens.
  using Pause = std::function<QCoro::Task<void>(std::chrono::milliseconds, std::shared_ptr<Gate>)>;
  // Reads a status response; fails on a bank error in it.
  using OnResponse = std::function<void(const IncomingMessage3&)>;

  static constexpr std::chrono::milliseconds kDefaultDelay{2000};
  static constexpr std::chrono::milliseconds kLongestDelay{60000};
  static constexpr std::chrono::milliseconds kUnshortenedPart{1000};
  static constexpr std::chrono::milliseconds kMostCountedTime{600000};
  static constexpr int kDefaultMaxStatusRequests = 60;

  // Chooses the way of waiting from the method and the bank's response.
  static std::unique_ptr<AppApprovalWait> create(Approval approval, AskTan askTan, Pause pause,
                                                 OnResponse onResponse);
  virtual ~AppApprovalWait() = default;

  // The bank's last status response, the one without 3956.
  virtual QCoro::Task<IncomingMessage3> run() = 0;
  virtual bool pollsWhileShown() const = 0;

  int statusRequests() const { return statusRequests_; }
  std::chrono::milliseconds elapsed() const { return elapsed_; }

 protected:
  AppApprovalWait(Approval approval, AskTan askTan, Pause pause, OnResponse onResponse);

  const TanMethod& method() const { return approval_.challenge.method; }
  std::chrono::milliseconds firstWait() const;
  std::chrono::milliseconds nextWait() const;
  QCoro::Task<IncomingMessage3> requestStatus();
  static std::chrono::milliseconds clamp(std::chrono::milliseconds duration,
                                         std::chrono::milliseconds least);

  Approval approval_;
  AskTan askTan_;
  Pause pause_;
  OnResponse onResponse_;
  int statusRequests_ = 0;
  std::chrono::milliseconds elapsed_{0};
};

// 3956: the approval is still pending.
bool isPendingApproval(const IncomingMessage3& response);

}  // namespace korvane::fints
