#pragma once

// Templates for expenses that come again at fixed month intervals (rent,
// insurance, leasing), each due occurrence turned into an ordinary expense.

#include <optional>
#include <string>
#include <vector>

#include "core/src/model/expense.h"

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

// The user's own to-do item, store "tasks".
struct ManualTask {
  std::string id = newId();
  std::string title{};
  std::string note{};
  std::optional<LocalDateTime> due{};
  bool done = false;
  std::optional<LocalDateTime> doneAt{};
  std::optional<std::string> docId{};      // the sales document it belongs to
  std::optional<std::string> contactId{};  // the contact it belongs to
  LocalDateTime createdAt = LocalDateTime::now();

  static ManualTask fromJson(const Json& map);
  // Every key always, null for none.
  Json toJson() const;

  friend bool operator==(const ManualTask&, const ManualTask&) = default;
};

}  // namespace korvane
