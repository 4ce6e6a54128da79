#pragma once

// A booking entered by hand in the journal, an opening booking of a fiscal
// year or a closing booking. Stored as a record of its own ("bookings") and
// turned into a DatevBooking whenever bookings are gathered.

#include <array>
#include <optional>
#include <string>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/json.h"
#include "core/src/base/model.h"
#include "core/src/ledger/datev_booking.h"
#include "core/src/ledger/ledger_accounts.h"

namespace korvane {

enum class ManualBookingKind { manual, opening, closing };

inline constexpr std::array<EnumEntry<ManualBookingKind>, 3> kManualBookingKinds{{
    {ManualBookingKind::manual, "manual", "Buchung"},
    {ManualBookingKind::opening, "opening", "Eröffnungsbuchung"},
    {ManualBookingKind::closing, "closing", "Abschlussbuchung"},
}};

inline std::string_view name(ManualBookingKind k) { return enumName(kManualBookingKinds, k); }
inline std::string_view label(ManualBookingKind k) { return enumLabel(kManualBookingKinds, k); }

struct ManualBooking {
  std::string id = newId();
  Date date{};
  std::string account{};  // debited
  std::string counter{};  // credited
  Decimal amount{};       // gross when a tax rate is given
  std::string text{};
  std::string document{};
  std::optional<Decimal> taxRate{};  // percent contained in the amount
  ManualBookingKind kind = ManualBookingKind::manual;
  std::optional<std::string> reversesId{};
  std::string user{};  // e-mail of the user who entered it
  LocalDateTime createdAt = LocalDateTime::now();
  std::string costCenter{};
  std::string costCenter2{};

  // "id" and "date" are required texts; texts missing read as empty, a
  // missing amount as 0, an unknown kind as manual, a missing or unreadable
  // "createdAt" as now.
  static ManualBooking fromJson(const Json& map);
  Json toJson() const;

  // The booking under the chart; without text the kind's label, without
  // document "B-" and the random end of the id.
  DatevBooking toBooking(const AccountChart& chart) const;
  // A new booking (new id, now) that cancels this one on `date`.
  ManualBooking reversal(const Date& date, const std::string& user) const;
  // The first rule the booking breaks, as a German message, or none.
  std::optional<std::string> validate(const AccountChart& chart) const;
  // true: the tax belongs to the counter account, false: to the account,
  // none: neither side may carry a tax.
  std::optional<bool> taxSide(const AccountChart& chart) const;

  bool isReversal() const { return reversesId.has_value(); }

  friend bool operator==(const ManualBooking&, const ManualBooking&) = default;
};

}  // namespace korvane
