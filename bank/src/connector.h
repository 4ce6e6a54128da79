#pragma once

// One small interface over the two ways to a firm's bank: FinTS with PIN/TAN
// and the business bank's REST interface. A connector lists accounts, fetches
// booked transactions and is closed after use.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/src/base/dates.h"
#include "core/src/model/bank_transaction.h"
#include "data/src/bank_connection.h"

namespace korvane {

namespace fints {
class Gate;
}

// What the TAN prompt shows.
struct TanRequest {
  std::string methodName{};
  std::string challenge{};
  std::optional<std::string> image{};  // bytes
  bool decoupled = false;
  bool canConfirm = true;
  // Opens when the client saw the approval of a decoupled challenge.
  std::shared_ptr<fints::Gate> approval{};
  std::optional<int> maxLength{};
  bool alphanumeric = false;
};

struct BankAccountInfo {
  std::string iban{};
  std::string name{};
  std::string owner{};
  std::optional<std::string> balance{};

  std::string label() const;
  friend bool operator==(const BankAccountInfo&, const BankAccountInfo&) = default;
};

// How a connector asks the user; the screens answer with dialogs.
class BankPrompts {
 public:
  virtual ~BankPrompts() = default;
  // None or empty: cancelled. May write the user's savePin choice back.
  virtual QCoro::Task<std::optional<std::string>> pin(BankConnection& connection) = 0;
  // None: cancelled; empty: approved in the banking app; else the TAN.
  virtual QCoro::Task<std::optional<std::string>> tan(const BankConnection& connection,
                                                      TanRequest request) = 0;
  virtual QCoro::Task<std::optional<int>> choose(std::string title,
                                                 std::vector<std::string> options) = 0;
  virtual QCoro::Task<void> notice(std::string text) = 0;
};

// Passes every prompt on; the PIN prompt's savePin choice also reaches
// `target` (a connector asks on a copy of the connection).
class SavePinKeeper : public BankPrompts {
 public:
  SavePinKeeper(BankPrompts& inner, BankConnection& target) : inner_(inner), target_(target) {}
  QCoro::Task<std::optional<std::string>> pin(BankConnection& connection) override;
  QCoro::Task<std::optional<std::string>> tan(const BankConnection& connection,
                                              TanRequest request) override {
    return inner_.tan(connection, std::move(request));
  }
  QCoro::Task<std::optional<int>> choose(std::string title,
                                         std::vector<std::string> options) override {
    return inner_.choose(std::move(title), std::move(options));
  }
  QCoro::Task<void> notice(std::string text) override { return inner_.notice(std::move(text)); }

 private:
  BankPrompts& inner_;
  BankConnection& target_;
};

class BankConnector {
 public:
  virtual ~BankConnector() = default;
  virtual QCoro::Task<std::vector<BankAccountInfo>> accounts() = 0;
  virtual QCoro::Task<std::vector<BankTransaction>> transactions(LocalDateTime since) = 0;
  virtual QCoro::Task<void> close() = 0;
  // Set when the bank delivered only part of the transactions (FinTS only).
  virtual std::optional<std::string> warning() const { return std::nullopt; }
};

using BankConnectorOpener =
    std::function<std::unique_ptr<BankConnector>(const BankConnection&, BankPrompts&)>;

namespace connector {
// "fints" or "qonto"; any other kind is a StateError.
std::unique_ptr<BankConnector> open(const BankConnection& connection, BankPrompts& prompts);
}  // namespace connector

// Every caller opens connectors through this (tests put their own in).
extern BankConnectorOpener openBankConnector;

}  // namespace korvane
