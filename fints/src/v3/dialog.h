#pragma once

// One FinTS 3.0 dialog: opens it (HKIDN, HKVVB, optionally HKTAN and
// HKSYN), sends orders with or without HKTAN, submits TANs and polls
// approvals, ends it (HKEND); checks that every answer belongs to the
// message just sent.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fints/src/session/pin_tan_dialog.h"

namespace korvane::fints {

class FinTs3Protocol;

// One HITAN segment.
struct TanResponse {
  std::optional<std::string> process;
  std::optional<std::string> taskReference;  // as written, not decoded
  std::optional<std::string> challenge;
  std::optional<std::string> challengeHhdUc;
  std::optional<LocalDateTime> validUntil;
  std::optional<std::string> mediumName;

  bool isDummy() const { return !taskReference || *taskReference == "noref"; }
  static TanResponse parse(const Segment& segment);
};

class FinTs3Dialog : public PinTanDialog {
 public:
  FinTs3Dialog(FinTs3Protocol& protocol, TanMethod method, std::optional<std::string> tanMedium,
               bool anonymous);

  QCoro::Task<IncomingMessage3> start(bool synchronize = false);
  // The opening step and the order step of a dialog that opens for one order.
  QCoro::Task<IncomingMessage3> startFor(SegmentSpec order);
  QCoro::Task<IncomingMessage3> sendOrder(SegmentSpec order);
  QCoro::Task<IncomingMessage3> send(SegmentSpec order);
  QCoro::Task<IncomingMessage3> sendEnd() override;
  QCoro::Task<IncomingMessage3> requestBankParameters(bool withTan);
  QCoro::Task<IncomingMessage3> submitTan(std::string taskReference, std::string tan);
  QCoro::Task<IncomingMessage3> checkStatus(std::string taskReference);

  bool readDialogData(const IncomingMessage3& message, int messageNumber) override;
  std::optional<std::string> assignedId() const override;
  const Bpd3* bankParameters() const override;
  // FinTsProtocolException where the bank asks for an app approval (3955)
  // under HKTAN version 6.
  std::optional<Approval> approvalIn(const IncomingMessage3& message) override;
  std::optional<std::string> instructionsIn(const IncomingMessage3& message) const override;
  LoginGuard* loginGuard() override;

  bool anonymous() const { return anonymous_; }
  const std::string& systemId() const { return systemId_; }
  const std::string& dialogId() const { return dialogId_; }
  const std::optional<int>& tanSegmentNumber() const { return tanSegmentNumber_; }
  const std::optional<std::string>& orderWithoutTan() const { return orderWithoutTan_; }

  std::optional<std::string> orderRefusedForWantOfTan(const IncomingMessage3& message) const;
  bool refusesOnlyTanRequest(const IncomingMessage3& message) const;
  // The first HITAN of that process.
  static std::optional<TanResponse> tanResponse(const IncomingMessage3& message,
                                                const std::string& process);

 protected:
  bool closing() const override;

 private:
  int tanVersion() const;
  SegmentSpec tanRequest(const std::string& type) const;
  QCoro::Task<IncomingMessage3> sendSegments(std::vector<SegmentSpec> segments,
                                             bool isDialogEnd = false,
                                             std::optional<std::string> tan = std::nullopt);

  FinTs3Protocol& protocol_;
  bool anonymous_;
  std::string systemId_;
  std::string dialogId_ = "0";
  std::optional<int> tanSegmentNumber_;
  std::optional<std::string> orderWithoutTan_;
};

// The HKTAN version the parameter data give the method; 6 without.
int hktanVersion(const Bpd3* bpd, const TanMethod& method);

}  // namespace korvane::fints
