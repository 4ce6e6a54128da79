#pragma once

// Templates for expenses that come again at fixed month intervals (rent,
// insurance, leasing), each due occurrence turned into an ordinary expense.

#include <optional>
#include <string>
#include <vector>

#include "core/src/expense.h"

namespace korvane {

struct RecurringExpense {
  std::string id = newId();
  std::string name{};
  Expense template_{};  // stored as "template"; its day of month fixes the occurrences
  LocalDateTime nextDate{};
  int intervalMonths = 1;
  std::optional<LocalDateTime> endDate{};
  bool active = true;
  std::vector<std::string> createdIds{};  // oldest first

  static RecurringExpense fromJson(const Json& map);
  Json toJson() const;

  // Active, nextDate not after `date`, and not after endDate (as date-times).
  bool isDue(const LocalDateTime& date) const;
  // The expense of the current occurrence; moves nextDate on, records the
  // new id and clears active past endDate. Does not test isDue.
  Expense generate();

  friend bool operator==(const RecurringExpense&, const RecurringExpense&) = default;
};

}  // namespace korvane
