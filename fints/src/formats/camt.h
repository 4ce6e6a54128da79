#pragma once

// ISO 20022 cash management documents (camt.052 reports, camt.053
// statements, camt.054 notifications) into transactions. All or nothing.

#include <optional>
#include <string_view>
#include <vector>

#include "fints/src/core/accounts.h"
#include "fints/src/formats/mt940.h"

namespace korvane::fints {

struct CamtStatement {
  std::vector<Transaction> transactions{};
};

struct Camt {
  // Every report, statement or notification of the document. Without a
  // status each entry decides its own (PDNG and INFO are pending); with one,
  // every entry gets it. Faults are format errors with English messages.
  static std::vector<CamtStatement> _parse(std::string_view text,
                                           std::optional<TransactionStatus> status,
                                           RecordBudget& budget);
};

}  // namespace korvane::fints
