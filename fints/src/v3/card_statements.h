#pragma once

// Credit card bookings as some banks send them in segments of their own
// (HIKKU for HKKKU, DIKKU for DKKKU).

#include <vector>

#include "fints/src/core/accounts.h"
#include "fints/src/core/syntax.h"

namespace korvane::fints {

inline constexpr std::size_t kMaxCardBookings = 200'000;

// Every booking group of every answer segment, in order; all or nothing.
// BankDataFormatException for malformed data, FinTsProtocolException for
// the bookings of another card.
std::vector<Transaction> parseCardBookings(const std::vector<const Segment*>& segments,
                                           const Account& account);

}  // namespace korvane::fints
