#pragma once

// VOB/B contract terms of a project. The deadlines computed from them belong
// to the measurement logic and are added here when it is built.

#include <cstdint>
#include <optional>

#include "core/src/dates.h"
#include "core/src/json.h"

namespace korvane {

struct VobTerms {
  bool enabled = true;  // false: no deadlines at all
  std::int64_t finalPaymentDays = 30;
  std::int64_t warrantyYears = 4;
  std::int64_t securityReturnYears = 2;
  std::optional<Date> acceptanceRequested{};
  std::optional<Date> completionNotice{};
  std::optional<Date> acceptance{};
  std::optional<Date> finalInvoiceReceived{};
  std::optional<Date> finalPaymentNotice{};
  std::optional<Date> reservationDeclared{};
  std::optional<Date> reservationSubstantiated{};
  std::optional<Date> securityReturned{};

  // Every key may be missing or null (the default); a wrong type fails.
  static VobTerms fromJson(const Json& map);
  // All twelve keys; dates as YYYY-MM-DD or null.
  Json toJson() const;
  // Null gives none; otherwise an ISO 8601 date or date-time text.
  static std::optional<Date> _d(const Json& value);

  friend bool operator==(const VobTerms&, const VobTerms&) = default;
};

}  // namespace korvane
