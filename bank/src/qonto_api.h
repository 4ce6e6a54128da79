#pragma once

// The business bank Qonto's read-only REST interface: the organisation's
// accounts with balances and the completed transactions of an account. The
// API login and secret key live in the secure credential store.

#include <QSslConfiguration>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/src/base/dates.h"
#include "core/src/base/json.h"
#include "core/src/model/bank_transaction.h"

namespace korvane {

using QontoKey = std::pair<std::string, std::string>;  // login, secret key

struct QontoAccount {
  std::string balance;
  std::string iban;
  std::string id;
  std::string name;
};

class QontoClient {
 public:
  std::function<std::optional<QontoKey>()> readKey;
  std::function<void(std::optional<std::string>, std::optional<std::string>)> writeKey;
  std::string baseUrl;

  static constexpr std::size_t kMaxBody = 16 * 1024 * 1024;
  static constexpr int kMaxPages = 10'000;

  static QontoClient forConnection(const std::string& id);
  std::optional<QontoKey> key() const;
  void setKey(std::optional<std::string> login, std::optional<std::string> secret) const;
  static std::optional<QontoKey> legacyKey();
  static void clearLegacyKey();

  QCoro::Task<Json> _get(std::string path) const;
  QCoro::Task<std::vector<QontoAccount>> accounts() const;
  QCoro::Task<std::vector<BankTransaction>> transactionsOf(std::string accountId, std::string iban,
                                                           LocalDateTime since) const;

  // Test seam: another base address and the TLS trust for it; none restores
  // the bank's own address and the system's certificates.
  static void _setTestAccess(std::optional<std::string> baseUrl,
                             std::optional<QSslConfiguration> tls);
  // Test seam: the time to reach the server and for the whole answer
  // (20 s and 90 s unless set).
  static void _setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds whole);
};

struct QontoMapper {
  static std::optional<BankTransaction> fromJson(const Json& object,
                                                 const std::string& accountIban);
};

}  // namespace korvane
