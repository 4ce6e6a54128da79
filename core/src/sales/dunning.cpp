#include "core/src/sales/dunning.h"

#include <algorithm>

#include "core/src/base/money.h"

namespace korvane {
namespace {

bool emptyText(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

bool DunningProposal::exhausted() const {
  return std::any_of(doc.reminders.begin(), doc.reminders.end(),
                     [](const ReminderEntry& r) { return r.level > 2; });
}

ReminderEntry Books::nextReminder(const SalesDoc& doc, std::optional<LocalDateTime> today) const {
  LocalDateTime day = today ? *today : LocalDateTime::now();
  std::int64_t highest = 0;
  for (const ReminderEntry& r : doc.reminders) highest = std::max(highest, r.level);
  std::int64_t n = highest + 1;
  ReminderEntry e;
  e.level = std::min<std::int64_t>(n, 3);
  e.date = day;
  e.fee = reminderFee(n);
  e.dueDate = LocalDateTime(day.date().addDays(company.reminderDays));
  return e;
}

Decimal Books::reminderFee(std::int64_t level) const {
  const std::string& text = level == 1   ? company.reminderFee1
                            : level == 2 ? company.reminderFee2
                                         : company.reminderFee3;
  return Decimal::parse(text);
}

Decimal Books::defaultInterest(const Decimal& amount, const Decimal& baseRate, std::int64_t days,
                               bool consumer) {
  Decimal points = consumer ? Decimal(5) : Decimal(9);
  return (amount * (baseRate + points) * Decimal(days)).div(Decimal(36500), 2);
}

bool DunningBooks::isProposed(const SalesDoc& doc, const LocalDateTime& midnight) const {
  if (!doc.finalizedAt || !isInvoiceLike(doc.type) || doc.status == DocStatus::cancelled)
    return false;
  if (!books.isOverdue(doc, midnight)) return false;
  if (!doc.reminders.empty()) {
    const auto& due = doc.reminders.back().dueDate;
    if (due && due->date() >= midnight.date()) return false;
  }
  return true;
}

std::size_t DunningBooks::dunningCount(const SalesDocs& documents,
                                       const LocalDateTime& today) const {
  const LocalDateTime midnight(today.date());
  return static_cast<std::size_t>(
      std::count_if(documents.begin(), documents.end(),
                    [&](const SalesDoc& doc) { return isProposed(doc, midnight); }));
}

std::vector<DunningProposal> DunningBooks::dunningProposals(const SalesDocs& documents,
                                                            const LocalDateTime& today) const {
  const LocalDateTime midnight(today.date());
  // Sorted as pointers: each proposal holds a whole document, moved about
  // once rather than at every step of the sort.
  std::vector<const SalesDoc*> proposed;
  for (const SalesDoc& doc : documents)
    if (isProposed(doc, midnight)) proposed.push_back(&doc);
  std::stable_sort(proposed.begin(), proposed.end(),
                   [](const SalesDoc* a, const SalesDoc* b) { return *a->dueDate < *b->dueDate; });
  std::vector<DunningProposal> out;
  out.reserve(proposed.size());
  for (const SalesDoc* doc : proposed)
    out.push_back({*doc, books.nextReminder(*doc, midnight), books.openOf(*doc),
                   midnight.date().days() - doc->dueDate->date().days()});
  return out;
}

std::string DunningBooks::reminderText(std::int64_t level) const {
  auto own = books.company.reminderTexts.find(std::to_string(level));
  if (own != books.company.reminderTexts.end() && !emptyText(own->second)) return own->second;
  static constexpr std::string_view kOpening = "Sehr geehrte Damen und Herren,\n";
  switch (std::clamp<std::int64_t>(level, 1, 3)) {
    case 1:
      return std::string(kOpening) +
             "sicher ist Ihnen im Tagesgeschäft entgangen, dass {Rechnungen} noch nicht "
             "vollständig beglichen ist. Wir bitten um Zahlung bis zum {Frist}.";
    case 2:
      return std::string(kOpening) +
             "trotz unserer Zahlungserinnerung ist {Rechnungen} weiterhin offen. Bitte überweisen "
             "Sie den Betrag bis zum {Frist}.";
    default:
      return std::string(kOpening) +
             "{Rechnungen} ist trotz Mahnung weiterhin offen. Wir fordern Sie letztmalig auf, den "
             "Betrag bis zum {Frist} zu zahlen. Andernfalls werden wir ohne weitere Ankündigung "
             "gerichtliche Schritte einleiten.";
  }
}

}  // namespace korvane
