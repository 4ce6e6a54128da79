#include "core/src/measure/position_billing.h"

#include <algorithm>
#include <unordered_map>

#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/measure/counting.h"

namespace korvane {
namespace {

// Item lines with an OZ, the last line of an OZ winning.
std::unordered_map<std::string, const DocLine*> linesByOz(const SalesDoc* doc) {
  std::unordered_map<std::string, const DocLine*> out;
  if (!doc) return out;
  for (const DocLine& l : doc->lines)
    if (l.kind == LineKind::item && !l.oz.empty()) out[l.oz] = &l;
  return out;
}

template <class F>
Decimal sumOf(const std::vector<PositionBilling>& positions, F amount) {
  Decimal s;
  for (const PositionBilling& p : positions) s += amount(p);
  return s;
}

}  // namespace

Decimal PositionBilling::billedAmount() const {
  return roundHalfUp(billedQuantity * billedUnitPrice, 2);
}

std::optional<Decimal> PositionBilling::approvedAmount() const {
  if (!approvedQuantity) return std::nullopt;
  return roundHalfUp(*approvedQuantity * approvedUnitPrice.value_or(billedUnitPrice), 2);
}

Decimal PositionBilling::cutAmount() const {
  if (!approvedQuantity) return Decimal();
  return reviewedAmount.value_or(billedAmount()) - *approvedAmount();
}

Decimal PositionBilling::contractAmount() const {
  return roundHalfUp(position->quantity * position->unitPrice, 2);
}

Decimal PositionBilling::openAmount() const {
  return position->isProvisional ? Decimal() : contractAmount() - billedAmount();
}

Decimal ProjectBillingState::cut() const {
  return sumOf(positions, [](const PositionBilling& p) { return p.cutAmount(); });
}

int ProjectBillingState::cutCount() const {
  return static_cast<int>(
      std::count_if(positions.begin(), positions.end(),
                    [](const PositionBilling& p) { return !p.cutAmount().isZero(); }));
}

Decimal ProjectBillingState::approved() const {
  return sumOf(positions,
               [](const PositionBilling& p) { return p.approvedAmount().value_or(Decimal()); });
}

Decimal ProjectBillingState::open() const {
  return sumOf(positions, [](const PositionBilling& p) { return p.openAmount(); });
}

Decimal ProjectBillingState::billed() const {
  return sumOf(positions, [](const PositionBilling& p) { return p.billedAmount(); });
}

Decimal ProjectBillingState::measured() const {
  return sumOf(positions, [](const PositionBilling& p) {
    return roundHalfUp(p.measuredQuantity * p.position->unitPrice, 2);
  });
}

Decimal ProjectBillingState::contract() const {
  return sumOf(positions, [](const PositionBilling& p) {
    return p.position->isProvisional ? Decimal() : p.contractAmount();
  });
}

std::vector<const SalesDoc*> billingInvoices(const Project& project,
                                             const SalesDocs& documents) {
  std::vector<const SalesDoc*> out;
  for (const SalesDoc& d : documents)
    if (d.projectId == project.id && d.finalizedAt && d.status != DocStatus::cancelled &&
        (d.type == DocType::partialInvoice || d.type == DocType::finalInvoice))
      out.push_back(&d);
  // On equal dates the greater number is the later invoice, RE-24-10000 after RE-24-9999.
  std::stable_sort(out.begin(), out.end(), [](const SalesDoc* a, const SalesDoc* b) {
    if (int c = LocalDateTime::compare(a->date, b->date); c != 0) return c < 0;
    return compareNatural(a->number.value_or(""), b->number.value_or("")) < 0;
  });
  return out;
}

ProjectBillingState positionBilling(const Books& books, const Project& project,
                                    const SalesDocs& documents) {
  ProjectBillingState state;
  std::vector<const SalesDoc*> invoices = billingInvoices(project, documents);
  if (!invoices.empty()) state.latestInvoice = invoices.back();
  const InvoiceReview* review = nullptr;
  for (auto it = invoices.rbegin(); it != invoices.rend() && !review; ++it)
    if ((review = project.reviewOf((*it)->id))) state.reviewedInvoice = *it;
  auto latest = linesByOz(state.latestInvoice);
  auto reviewed = linesByOz(state.reviewedInvoice);

  std::unordered_map<std::string, Decimal> measured;
  CountingRecords counts(project);
  for (const MeasurementRecord& m : project.measurements)
    if (counts(m)) measured[m.oz] += m.quantity;

  state.positions.reserve(project.positions.size());
  for (const ProjectPosition& p : project.positions) {
    PositionBilling b{.position = &p, .billedUnitPrice = p.unitPrice};
    if (auto it = measured.find(p.oz); it != measured.end()) b.measuredQuantity = it->second;
    if (auto it = latest.find(p.oz); it != latest.end()) {
      b.billedQuantity = it->second->quantity;
      b.billedUnitPrice = it->second->price;
    }
    const DocLine* reviewedLine = nullptr;
    if (auto it = reviewed.find(p.oz); it != reviewed.end()) reviewedLine = it->second;
    const ReviewLine* rl = review ? review->lineOf(p.oz) : nullptr;
    if (review) {
      b.reviewedAmount =
          reviewedLine ? roundHalfUp(reviewedLine->quantity * reviewedLine->price, 2) : Decimal();
      if (rl)
        b.approvedQuantity = rl->quantity;
      else if (reviewedLine)
        b.approvedQuantity = reviewedLine->quantity;
    }
    if (rl && rl->unitPrice)
      b.approvedUnitPrice = rl->unitPrice;
    else if (reviewedLine)
      b.approvedUnitPrice = reviewedLine->price;
    if (rl) b.reason = rl->reason;
    state.positions.push_back(std::move(b));
  }

  for (const SalesDoc& d : documents) {
    if (d.projectId != project.id || !d.finalizedAt || !isInvoiceLike(d.type) ||
        d.status == DocStatus::cancelled || d.cancelsId)
      continue;
    bool negative = d.type == DocType::creditNote || d.type == DocType::cancellation;
    Decimal due = books.payableOf(d);
    state.invoicedGross += negative ? -due : due;
    state.paidTotal += books.paidOf(d);
  }
  return state;
}

}  // namespace korvane
