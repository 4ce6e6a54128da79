#pragma once

// Fetching the firm's bank connections one after the other into the books:
// each connection's result, a failure of one not stopping the others.

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "bank/src/connector.h"
#include "core/src/base/json.h"

namespace korvane {

class Store;

struct BankFetchResult {
  BankConnection connection;
  std::int64_t gelesen = 0;
  std::int64_t neu = 0;
  std::int64_t perRegel = 0;
  std::optional<std::string> fehler{};

  std::string summary() const;
  Json toJson() const;
};

// All stored connections, or only `onlyId`; from `since` or from each
// connection's last fetch. One fetch at a time.
QCoro::Task<std::vector<BankFetchResult>> fetchBanks(
    Store& store, BankPrompts& prompts, std::optional<std::string> onlyId = std::nullopt,
    std::optional<LocalDateTime> since = std::nullopt);

bool bankFetchRunning();

// Saves the device's preferences with its bank connections. They are on disk
// even when the keyring refuses the API key saved with them: that failure is
// the API settings' to report, and the connections stay as saved.
void saveBankConnections(Store& store);

}  // namespace korvane
