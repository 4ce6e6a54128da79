#pragma once

// Dunning: which overdue documents are due for their next reminder, and the
// letter text of each reminder level.

#include <cstdint>
#include <string>
#include <vector>

#include "core/src/model/sales_doc.h"
#include "core/src/sales/books.h"

namespace korvane {

struct DunningProposal {
  SalesDoc doc{};
  ReminderEntry next{};  // the reminder that would be sent now
  Decimal open{};
  std::int64_t daysOverdue = 0;

  // The final reminder was sent already.
  bool exhausted() const;
};

struct DunningBooks {
  const Books& books;

  // Finalised, invoice-like, not cancelled, overdue documents whose last
  // reminder's deadline has passed, sorted by due date, earliest first.
  std::vector<DunningProposal> dunningProposals(const SalesDocs& documents,
                                                const LocalDateTime& today) const;
  // How many proposals dunningProposals gives, without making them.
  std::size_t dunningCount(const SalesDocs& documents,
                           const LocalDateTime& today) const;
  // Whether the document is proposed on the day of `midnight`.
  bool isProposed(const SalesDoc& doc, const LocalDateTime& midnight) const;
  // The firm's own text for the level, else the built-in one.
  std::string reminderText(std::int64_t level) const;
};

}  // namespace korvane
