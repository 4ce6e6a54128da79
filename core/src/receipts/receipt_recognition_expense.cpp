// A recognised receipt as an expense proposal, and the merge of two readings.

#include <algorithm>

#include "core/src/base/regex.h"
#include "core/src/base/text.h"
#include "core/src/receipts/receipt_recognition.h"

namespace korvane {

// Turns a recognised receipt into an expense proposal and completes one reading from another. For
// the supplier, toExpense asks contactFor first, then looks for a known name like the one read,
// then tries knownInHead, and last keeps the name as read. fillFrom fills only gaps in a copy and
// then removes the hints that the second reading has answered. The receipt itself is not changed
// by any of these methods.
bool RecognizedReceipt::fromEInvoice() const {
  return source == kSourceXRechnung || source == kSourceZugferd;
}

bool RecognizedReceipt::structured() const { return fromEInvoice() && eInvoiceDefect.empty(); }

const ContactRecord* RecognizedReceipt::contactFor(
    const std::vector<ContactRecord>& contacts) const {
  // Contacts that are customers only can never be the supplier.
  auto supplierSide = [](const ContactRecord& c) { return c.role != ContactRole::customer; };
  // The VAT id is checked against all contacts before any name, so a match by id further down the
  // list beats an earlier match by name. An id that matches nobody still leaves the name to try.
  if (!supplierVatId.empty()) {
    const std::string vat = _compact(supplierVatId);
    for (const ContactRecord& c : contacts) {
      // The pointer leads into the caller's list and is valid only as long as that list is
      // unchanged.
      if (supplierSide(c) && !c.vatId.empty() && _compact(c.vatId) == vat) return &c;
    }
  }
  if (supplierName.empty()) return nullptr;
  for (const ContactRecord& c : contacts) {
    if (supplierSide(c) && samePartyName(c.name, supplierName)) return &c;
  }
  return nullptr;
}

std::optional<std::string> RecognizedReceipt::knownInHead(
    const std::vector<std::string>& knownSuppliers) const {
  static const Regex separators("[\\s,]+", Regex::kScript);
  const std::string head = _norm(headText);
  if (head.empty()) return std::nullopt;
  std::optional<std::string> candidate;
  for (const std::string& name : knownSuppliers) {
    std::string first;
    for (const std::string& part : separators.split(name)) {
      // Words of one or two characters say too little: "AB Muster GmbH" is searched for as
      // "Muster".
      if (codePointCount(part) > 2) {
        first = part;
        break;
      }
    }
    const std::string key = _norm(first);
    // The key may shrink when normalised; under three characters it would turn up in almost any
    // text.
    if (key.size() < 3 || head.find(key) == std::string::npos) continue;
    // Of several hits the shortest normalised name stays, and on a tie the earlier one.
    if (candidate && _norm(name).size() >= _norm(*candidate).size()) continue;
    candidate = name;
  }
  return candidate;
}

Expense RecognizedReceipt::toExpense(const std::vector<ContactRecord>& contacts,
                                     const std::vector<std::string>& knownSuppliers,
                                     const LocalDateTime& now) const {
  Expense e;
  const ContactRecord* contact = contactFor(contacts);
  if (contact != nullptr) {
    e.supplierName = contact->name;
    e.contactId = contact->id;
  } else {
    auto known = std::find_if(knownSuppliers.begin(), knownSuppliers.end(),
                              [&](const std::string& k) { return samePartyName(k, supplierName); });
    if (known != knownSuppliers.end()) {
      e.supplierName = *known;
    } else {
      e.supplierName = knownInHead(knownSuppliers).value_or(supplierName);
    }
  }
  e.date = date ? LocalDateTime(*date) : now;
  if (dueDate) e.dueDate = LocalDateTime(*dueDate);
  e.documentNumber = documentNumber;
  for (const ReceiptTax& t : taxes) e.lines.push_back(ExpenseLine{.net = t.net, .taxRate = t.rate});
  // An expense gets at least one line, even when no tax split was found.
  if (e.lines.empty()) e.lines.push_back(ExpenseLine{});
  e.iban = iban;
  e.bic = bic;
  e.paymentReference = paymentReference;
  return e;
}

RecognizedReceipt RecognizedReceipt::fillFrom(const RecognizedReceipt& other) const {
  RecognizedReceipt r = *this;
  // Both helpers take a value only where this reading has none, and report whether they did, which
  // later decides on the hints.
  auto text = [](std::string& mine, const std::string& theirs) {
    if (!mine.empty() || theirs.empty()) return false;
    mine = theirs;
    return true;
  };
  auto optional = [](auto& mine, const auto& theirs) {
    if (mine || !theirs) return false;
    mine = theirs;
    return true;
  };
  text(r.supplierName, other.supplierName);
  text(r.supplierVatId, other.supplierVatId);
  const bool numberTaken = text(r.documentNumber, other.documentNumber);
  text(r.iban, other.iban);
  text(r.bic, other.bic);
  const bool dateTaken = optional(r.date, other.date);
  optional(r.dueDate, other.dueDate);
  const bool grossTaken = optional(r.gross, other.gross);
  // Must follow the document number above, since a number just taken over may serve as the
  // reference.
  if (r.paymentReference.empty())
    r.paymentReference = other.paymentReference.empty() ? r.documentNumber : other.paymentReference;
  // The tax lines are replaced as a whole, never mixed. When the gross came from the other reading
  // its lines come too, so that both fit together.
  if (taxes.empty() || grossTaken) r.taxes = other.taxes;
  // Hints are recognised by their first word, so rewording them in the text reader means changing
  // these prefixes as well. "Belegdatum nicht gefunden" goes once the other reading supplied a
  // date.
  auto dropped = [&](const std::string& hint) {
    auto starts = [&](std::string_view p) { return hint.compare(0, p.size(), p) == 0; };
    return (numberTaken && starts("Belegnummer")) || (dateTaken && starts("Belegdatum")) ||
           (grossTaken && starts("Gesamtbetrag"));
  };
  r.hints.erase(std::remove_if(r.hints.begin(), r.hints.end(), dropped), r.hints.end());
  return r;
}

}  // namespace korvane
