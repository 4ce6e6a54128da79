// Payments, credit notes, open amounts and the payment status.

#include <algorithm>
#include <memory>

#include "core/src/sales/books.h"
#include "core/src/sales/books_internal.h"

namespace korvane {
namespace {

// Works out what is still owed on an invoice and sets its payment status from that. The open
// amount is payable less payments less credit notes; openOf computes it for one document, while
// openOfAll does so for the whole list from the shared index and keeps the result for the next
// call. Both rest on the same two predicates, so a change to what counts as open or credited
// reaches both. updatePaymentStatus has to run after payments change, as addPayment does.
bool isReversal(DocType t) { return t == DocType::creditNote || t == DocType::cancellation; }

bool isOpenItem(const SalesDoc& doc) {
  return isInvoiceLike(doc.type) && doc.status != DocStatus::draft &&
         doc.status != DocStatus::cancelled && !isReversal(doc.type);
}

// Naming the document by source or by number is enough, and a note that does both still counts
// once. Drafts and cancelled notes credit nothing.
bool creditsDoc(const SalesDoc& note, const SalesDoc& doc) {
  if (note.type != DocType::creditNote || !note.finalizedAt ||
      note.status == DocStatus::cancelled || note.id == doc.id)
    return false;
  if (note.sourceDocId && *note.sourceDocId == doc.id) return true;
  return doc.number && std::find(note.precedingNumbers.begin(), note.precedingNumbers.end(),
                                 *doc.number) != note.precedingNumbers.end();
}

}  // namespace

// Adds up every payment whatever its method, so a cash discount or write-off entered as a payment
// lowers the open amount too.
Decimal Books::paidOf(const SalesDoc& doc) const {
  Decimal sum;
  for (const Payment& p : doc.payments) sum += p.amount;
  return sum;
}

// The candidates are tested again here because a note's status decides whether it still counts.
// The pointers refer to documents held by documents_, so they must not outlive them there.
std::vector<const SalesDoc*> Books::creditNotesFor(const SalesDoc& doc) const {
  std::vector<const SalesDoc*> out;
  for (std::size_t i : noteCandidates(doc))
    if (creditsDoc(*documents_[i], doc)) out.push_back(documents_[i].get());
  return out;
}

Decimal Books::creditedOf(const SalesDoc& doc) const {
  Decimal sum;
  for (const SalesDoc* note : creditNotesFor(doc)) sum += grossOf(*note);
  return sum;
}

// Payable 1190, paid 500 and credited 190 leave 500. An overpaid invoice gives a negative amount;
// drafts, cancelled documents and reversals give zero.
Decimal Books::openOf(const SalesDoc& doc) const {
  if (!isOpenItem(doc)) return Decimal();
  return payableOf(doc) - paidOf(doc) - creditedOf(doc);
}

std::shared_ptr<const std::vector<Decimal>> Books::openOfAll() const {
  const bool small = company.smallBusiness;
  std::shared_ptr<std::vector<Decimal>> out;
  std::vector<std::size_t> missing;
  {
    std::unique_lock lock(index_->mutex);
    Index& x = *index_;
    // Reused only while both the list's revision and the small-business setting are unchanged,
    // since either can alter the totals.
    if (x.open && x.openRevision == revision_ && x.openSmallBusiness == small) return x.open;
    out = std::make_shared<std::vector<Decimal>>(documents_.size());
    // Every total and the credit-note links, then one pass under the lock.
    for (;;) {
      // The state is tested anew after each step, because other threads may have worked on the
      // index while this one waited or computed.
      if (x.filling || x.building) {
        x.computed.wait(lock);
      } else if (x.slots.size() != documents_.size()) {
        fillAllTotals(lock);
      } else if (!x.built) {
        buildIndex(lock);
      } else {
        break;
      }
    }
    const auto usable = [&](std::size_t i) {
      const Index::Slot& s = x.slots[i];
      return s.valid && s.smallBusiness == small;
    };
    for (std::size_t i = 0; i < documents_.size(); ++i) {
      const SalesDoc& doc = *documents_[i];
      // Its entry keeps the zero the vector was created with.
      if (!isOpenItem(doc)) continue;
      if (!usable(i)) {
        missing.push_back(i);
        continue;
      }
      // As openOf: payable less paid less credited, the notes in list order.
      Decimal credited;
      bool complete = true;
      for (std::size_t k = x.links.noteStart[i]; k < x.links.noteStart[i + 1]; ++k) {
        const std::size_t n = x.links.notes[k];
        if (!creditsDoc(*documents_[n], doc)) continue;
        // One note without a usable total sends the whole document to the second pass, so no
        // partly credited amount is stored.
        if (!usable(n)) {
          complete = false;
          break;
        }
        credited += x.slots[n].totals.gross;
      }
      if (!complete) {
        missing.push_back(i);
        continue;
      }
      (*out)[i] = x.slots[i].totals.payable - paidOf(doc) - credited;
    }
  }
  // What the fill could not compute, or a slot of another setting, is
  // computed here; an error surfaces here.
  for (std::size_t i : missing) (*out)[i] = openOf(*documents_[i]);
  // The lock is taken again just to store the finished result; the vector is not changed after
  // that, so readers can share it.
  std::lock_guard lock(index_->mutex);
  index_->open = out;
  index_->openRevision = revision_;
  index_->openSmallBusiness = small;
  return out;
}

bool Books::isOverdue(const SalesDoc& doc, const LocalDateTime& today) const {
  if (!doc.dueDate) return false;
  // Compared with the start of today, so an invoice due on the 10th becomes overdue on the 11th,
  // whatever the time of day.
  if (!(*doc.dueDate < LocalDateTime(today.date()))) return false;
  return openOf(doc).sign() > 0;
}

void Books::updatePaymentStatus(SalesDoc& doc) const {
  if (!isInvoiceLike(doc.type) || doc.status == DocStatus::cancelled || !doc.finalizedAt) return;
  // A credit note or cancellation is settled by being issued: finalising
  // marked it paid, and payments never make it open again.
  if (isReversal(doc.type)) return;
  Decimal open = openOf(doc);
  // Credit notes alone can settle an invoice without any payment. Otherwise payments decide, and
  // those that cancel out to zero leave it open.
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

// The part of the gross not yet covered by prepayments: 11900 with 4760 prepaid gives 0.6. A
// caller that already has the invoice passes it to save computing the gross again; null is
// allowed.
Decimal Books::periodShare(const SalesDoc& doc, const Invoice* invoice) const {
  if (!doc.prepaidGross || doc.prepaidGross->isZero()) return Decimal(1);
  Decimal gross;
  if (invoice)
    gross = invoice->taxBasisTotal() + invoice->taxTotal();
  else
    gross = grossOf(doc);
  // Avoids dividing by zero.
  if (gross.isZero()) return Decimal(1);
  return exactOrCut(gross - *doc.prepaidGross, gross);
}

}  // namespace korvane
