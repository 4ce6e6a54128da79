// Payments, credit notes, open amounts and the payment status.

#include <algorithm>

#include "core/src/sales/books.h"
#include "core/src/sales/books_internal.h"

namespace korvane {
namespace {

bool isReversal(DocType t) { return t == DocType::creditNote || t == DocType::cancellation; }

bool isOpenItem(const SalesDoc& doc) {
  return isInvoiceLike(doc.type) && doc.status != DocStatus::draft &&
         doc.status != DocStatus::cancelled && !isReversal(doc.type);
}

bool creditsDoc(const SalesDoc& note, const SalesDoc& doc) {
  if (note.type != DocType::creditNote || !note.finalizedAt ||
      note.status == DocStatus::cancelled || note.id == doc.id)
    return false;
  if (note.sourceDocId && *note.sourceDocId == doc.id) return true;
  return doc.number && std::find(note.precedingNumbers.begin(), note.precedingNumbers.end(),
                                 *doc.number) != note.precedingNumbers.end();
}

}  // namespace

Decimal Books::paidOf(const SalesDoc& doc) const {
  Decimal sum;
  for (const Payment& p : doc.payments) sum += p.amount;
  return sum;
}

std::vector<const SalesDoc*> Books::creditNotesFor(const SalesDoc& doc) const {
  std::vector<const SalesDoc*> out;
  for (std::size_t i : noteCandidates(doc))
    if (creditsDoc(documents_[i], doc)) out.push_back(&documents_[i]);
  return out;
}

Decimal Books::creditedOf(const SalesDoc& doc) const {
  Decimal sum;
  for (const SalesDoc* note : creditNotesFor(doc)) sum += grossOf(*note);
  return sum;
}

Decimal Books::openOf(const SalesDoc& doc) const {
  if (!isOpenItem(doc)) return Decimal();
  return payableOf(doc) - paidOf(doc) - creditedOf(doc);
}

bool Books::isOverdue(const SalesDoc& doc, const LocalDateTime& today) const {
  if (!doc.dueDate) return false;
  if (!(*doc.dueDate < LocalDateTime(today.date()))) return false;
  return openOf(doc).sign() > 0;
}

void Books::updatePaymentStatus(SalesDoc& doc) const {
  if (!isInvoiceLike(doc.type) || doc.status == DocStatus::cancelled || !doc.finalizedAt) return;
  // A credit note or cancellation is settled by being issued: finalising
  // marked it paid, and payments never make it open again.
  if (isReversal(doc.type)) return;
  Decimal open = openOf(doc);
  if (open.sign() <= 0 && creditedOf(doc).sign() > 0)
    doc.status = DocStatus::paid;
  else if (!doc.payments.empty() && !paidOf(doc).isZero())
    doc.status = open.sign() <= 0 ? DocStatus::paid : DocStatus::partiallyPaid;
  else
    doc.status = DocStatus::open;
}

void Books::addPayment(SalesDoc& doc, Payment payment) const {
  doc.payments.push_back(std::move(payment));
  updatePaymentStatus(doc);
}

Decimal Books::periodShare(const SalesDoc& doc, const Invoice* invoice) const {
  if (!doc.prepaidGross || doc.prepaidGross->isZero()) return Decimal(1);
  Decimal gross;
  if (invoice)
    gross = invoice->taxBasisTotal() + invoice->taxTotal();
  else
    gross = grossOf(doc);
  if (gross.isZero()) return Decimal(1);
  return exactOrCut(gross - *doc.prepaidGross, gross);
}

}  // namespace korvane
