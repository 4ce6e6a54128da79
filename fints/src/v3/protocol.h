#pragma once

// The FinTS 3.0 side of the PIN/TAN client: the bank access data, what the
// bank told about itself and the user (BPD, UPD, system id, TAN demands, TAN
// medium names), the writing and posting of every message, and the saved
// state.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/src/base/json.h"
#include "fints/src/core/config.h"
#include "fints/src/session/bank_connection.h"
#include "fints/src/session/login_guard.h"
#include "fints/src/session/query.h"
#include "fints/src/v3/bpd.h"
#include "fints/src/v3/dialog.h"
#include "fints/src/v3/message.h"
#include "fints/src/v3/upd.h"

namespace korvane::fints {

enum class BankParametersBrought { none, unchanged, renewed };

// What the protocol draws from outside; tests inject all of it.
struct ProtocolEnvironment {
  MessageLogSink log = nullptr;  // off without a sink
  HttpTransportOptions transport{};
  std::chrono::milliseconds grace{std::chrono::seconds(5)};
  MessageEnvironment message{};
  std::function<LocalDateTime()> clock = [] { return LocalDateTime::nowUtc(); };
};

// The security function and system id of a signed message.
struct Signing {
  std::string securityFunction;
  std::string systemId;
};

class FinTs3Protocol {
 public:
  // Checks the access data and the PIN (FinTsArgumentError).
  FinTs3Protocol(FinTsConfig config, std::string pin, ProtocolEnvironment environment = {});
  ~FinTs3Protocol();

  const FinTsConfig& config() const { return config_; }
  // The BPD; FinTsProtocolException "No bank parameter data available" without.
  const Bpd3& bpd() const;
  const std::shared_ptr<const Bpd3>& bpdRef() const { return bpd_; }
  const Upd3* upd() const { return upd_ ? &*upd_ : nullptr; }
  const std::optional<std::string>& systemId() const { return systemId_; }
  bool bpdAnonymous() const { return bpdAnonymous_; }
  BankParametersBrought bankParametersBrought() const { return brought_; }
  const TanDemands& tanDemands() const { return tanDemands_; }
  LoginGuard& guard() { return guard_; }
  MessageLimits& limits() { return limits_; }
  bool closing() const { return closing_; }
  LocalDateTime now() const { return environment_.clock(); }

  // The TAN, or FinTsTanException for characters outside ISO 8859-1.
  const std::string& sendableTan(const std::string& tan) const;
  QCoro::Task<std::string> post(std::string dialogId, int messageNumber,
                                std::vector<SegmentSpec> segments, std::optional<Signing> signing,
                                std::optional<std::string> tan);
  std::vector<SegmentSpec> initSegments(const std::string& systemId, bool anonymous = false) const;
  std::unique_ptr<FinTs3Dialog> newDialog(const TanMethod& method,
                                          std::optional<std::string> tanMedium = std::nullopt);
  SpecValue tanMediumToSend(const std::string& name) const;
  static std::string orderBytes(const SegmentSpec& segment) { return segment.build(1); }
  static std::string rawOf(const IncomingMessage3& message);

  // The BPD version HKVVB reports; 0 asks the bank for fresh parameters.
  int reportedBpdVersion() const;
  int reportedUpdVersion() const;
  void keepParameterData(const IncomingMessage3& message);
  QCoro::Task<IncomingMessage3> fetchBankParametersAnonymously();
  QCoro::Task<IncomingMessage3> refreshLimitsAnonymously();
  bool expireBankParameters();
  bool forgetSystemId();
  bool requiresTan(const std::string& segmentType) const;
  void rememberTanDemanded(const std::string& segmentType) { tanDemands_.remember(segmentType); }
  const std::map<std::string, std::string>& tanMediumNames() const { return tanMediumNames_; }
  void setTanMediumNames(std::map<std::string, std::string> names) {
    tanMediumNames_ = std::move(names);
  }

  // Queries; none where the bank does not offer them.
  std::optional<Query<std::vector<TanMedium>>> tanMedia();
  std::optional<Query<std::vector<Account>>> sepaAccounts();
  // From the first day asked for up to `now`; card bookings where the
  // account lists neither HKCAZ nor HKKAZ. FinTsUnsupportedException where
  // the bank offers nothing fitting.
  Query<std::vector<Transaction>> transactions(const Account& account, const Date& from,
                                               const LocalDateTime& now);

  Json saveState() const;
  // FormatError on a broken state; nothing changes then.
  void restoreState(const Json& map, const std::optional<std::string>& tanMedium);

  void beginClose();
  void close();

 private:
  QCoro::Task<IncomingMessage3> anonymousExchange();
  QCoro::Task<IncomingMessage3> anonymousAttempt(bool withTan);
  void keepBpd(std::optional<Bpd3> bpd, bool anonymous);
  std::optional<int> version(const std::string& type, const std::set<int>& versions,
                             const Account* account = nullptr, bool requiresEntry = false) const;
  std::optional<Query<std::vector<Transaction>>> cardBookings(const Account& account,
                                                              const Date& from,
                                                              const LocalDateTime& now);

  FinTsConfig config_;
  ProtocolEnvironment environment_;
  BankConnection connection_;
  LoginGuard guard_;
  MessageLimits limits_;
  TanDemands tanDemands_;
  std::optional<std::string> systemId_;
  std::shared_ptr<const Bpd3> bpd_;
  bool bpdAnonymous_ = false;
  std::optional<LocalDateTime> bpdFetchedAt_;
  BankParametersBrought brought_ = BankParametersBrought::none;
  std::optional<Upd3> upd_;
  std::map<std::string, std::string> tanMediumNames_;
  bool closing_ = false;
};

}  // namespace korvane::fints
