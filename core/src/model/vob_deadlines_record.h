#pragma once

// VOB/B contract terms of a project and the deadline records computed from
// them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/dates.h"
#include "core/src/base/json.h"
#include "core/src/base/model.h"
#include "core/src/model/sales_doc.h"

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

enum class DeadlineState { done, open, dueSoon, overdue, info };

inline constexpr std::array<EnumEntry<DeadlineState>, 5> kDeadlineStates{{
    {DeadlineState::done, "done", ""},
    {DeadlineState::open, "open", ""},
    {DeadlineState::dueSoon, "dueSoon", ""},
    {DeadlineState::overdue, "overdue", ""},
    {DeadlineState::info, "info", ""},
}};

inline std::string_view name(DeadlineState s) { return enumName(kDeadlineStates, s); }
// "DeadlineState.dueSoon"
inline std::string debugText(DeadlineState s) { return "DeadlineState." + std::string(name(s)); }

// One statutory period or event of a VOB/B contract.
struct VobDeadline {
  Date date{};
  std::string title{};  // what is due, in German
  std::string basis{};  // "§ 16 Abs. 1 Nr. 3 VOB/B"
  std::string note{};   // how the date was found; may be empty
  DeadlineState state = DeadlineState::open;
  std::optional<SalesDoc> doc{};  // the invoice it belongs to
  bool needsAction = false;       // the firm has to act now

  friend bool operator==(const VobDeadline&, const VobDeadline&) = default;
};

}  // namespace korvane
