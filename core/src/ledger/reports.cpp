#include "core/src/ledger/reports.h"

#include <cstdint>

#include "core/src/ledger/ledger_accounts.h"

namespace korvane {
namespace {

struct GroupRange {
  std::int64_t from;
  std::int64_t to;
  BwaGroup group;
};

// The first matching range decides.
constexpr std::array<GroupRange, 13> kSkr04Groups{{
    {4000, 4499, BwaGroup::revenue},
    {4500, 4999, BwaGroup::otherIncome},
    {5000, 5999, BwaGroup::material},
    {6000, 6199, BwaGroup::personnel},
    {6200, 6299, BwaGroup::depreciation},
    {6305, 6349, BwaGroup::rooms},
    {6400, 6449, BwaGroup::insurance},
    {6450, 6499, BwaGroup::repairs},
    {6500, 6599, BwaGroup::vehicle},
    {6600, 6699, BwaGroup::travel},
    {6300, 6999, BwaGroup::other},  // 6305-6349 and 6400-6699 are taken above
    {7300, 7399, BwaGroup::interest},
    {7600, 7699, BwaGroup::incomeTax},
}};

// 4400-4499 is in no group.
constexpr std::array<GroupRange, 16> kSkr03Groups{{
    {8000, 8599, BwaGroup::revenue},
    {8600, 8999, BwaGroup::otherIncome},
    {3000, 3999, BwaGroup::material},
    {4100, 4199, BwaGroup::personnel},
    {4200, 4299, BwaGroup::rooms},
    {4360, 4399, BwaGroup::insurance},
    {4500, 4599, BwaGroup::vehicle},
    {4600, 4699, BwaGroup::travel},
    {4800, 4819, BwaGroup::repairs},
    {4820, 4899, BwaGroup::depreciation},
    {4000, 4099, BwaGroup::other},
    {4300, 4359, BwaGroup::other},
    {4700, 4799, BwaGroup::other},
    {4900, 4999, BwaGroup::other},
    {2100, 2149, BwaGroup::interest},
    {2200, 2299, BwaGroup::incomeTax},
}};

template <std::size_t N>
BwaGroup groupIn(const std::array<GroupRange, N>& ranges, std::int64_t n) {
  for (const GroupRange& r : ranges)
    if (n >= r.from && n <= r.to) return r.group;
  return BwaGroup::none;
}

}  // namespace

BwaGroup bwaGroupOf(std::string_view account, std::string_view chart) {
  auto n = accountInteger(account);
  if (!n) return BwaGroup::none;
  return isSkr04(chart) ? groupIn(kSkr04Groups, *n) : groupIn(kSkr03Groups, *n);
}

}  // namespace korvane
