/*
 * Turns finalised invoices, expenses, cash books and bank transactions into double-entry bookings
 * with their VAT. Account numbers come from the fixed SKR03 and SKR04 tables, while the automatic
 * rates that decide a BU key come from the firm's own chart. A generator tests the dates against
 * the period, picks the two sides, and only then sets the BU key, which depends on the account on
 * the tax side. Money that settles a document or expense is booked from that record's payments;
 * the cash book and bank generators skip it, or it would count twice. The generators append to
 * `out` without reading it, so their call order affects only the sequence of bookings.
 */
#include "core/src/ledger/datev_booking.h"

#include <unordered_map>

#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/project.h"
#include "core/src/sales/books.h"

namespace korvane {
namespace {

// `revenueByKey` is read by the numeric value of TaxKey, so its entries must keep the order of
// that enum; a swapped pair books revenue to the wrong account without any error. VAT prepayments
// and withheld construction tax share one account here.
constexpr DatevAccounts kSkr03{
    .chart = "SKR03",
    .revenueByKey = {"8400", "8300", "8290", "8337", "8195", "8100", "8125", "8336", "8120",
                     "8338"},
    .bank = "1200",
    .cash = "1000",
    .transit = "1360",
    .privateDeposits = "1890",
    .privateWithdrawals = "1800",
    .vatPrepayment = "1780",
    .withholdingTax = "1780",
    .badDebt = "2400",
    .discountGranted = "8735",
    .discountGranted7 = "8731",
    .discountGrantedPlain = "8730",
    .discountReceived = "3735",
    .discountReceived7 = "3731",
    .discountReceivedPlain = "3730",
    .otherExpenses = "4900",
    .bankFees = "4970",
    .collectiveDebtor = "69999",
    .collectiveCreditor = "99999",
};

// The same fields in the same order as the SKR03 table. The collective debtor and creditor have
// the same numbers in both charts, every other account differs.
constexpr DatevAccounts kSkr04{
    .chart = "SKR04",
    .revenueByKey = {"4400", "4300", "4290", "4337", "4185", "4100", "4125", "4336", "4120",
                     "4338"},
    .bank = "1800",
    .cash = "1600",
    .transit = "1460",
    .privateDeposits = "2180",
    .privateWithdrawals = "2100",
    .vatPrepayment = "3820",
    .withholdingTax = "3820",
    .badDebt = "6930",
    .discountGranted = "4735",
    .discountGranted7 = "4731",
    .discountGrantedPlain = "4730",
    .discountReceived = "5735",
    .discountReceived7 = "5731",
    .discountReceivedPlain = "5730",
    .otherExpenses = "6300",
    .bankFees = "6855",
    .collectiveDebtor = "69999",
    .collectiveCreditor = "99999",
};

// Keeps an empty cost centre from becoming a present but blank value in the optional fields of a
// booking.
std::optional<std::string> nonEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

}  // namespace

const DatevAccounts& DatevAccounts::skr03() { return kSkr03; }
const DatevAccounts& DatevAccounts::skr04() { return kSkr04; }
// A name that `isSkr04` does not accept falls back to SKR03, so an unknown or empty chart name
// still yields a usable table.
const DatevAccounts& DatevAccounts::of(std::string_view chart) {
  return isSkr04(chart) ? kSkr04 : kSkr03;
}

// Only exactly 19 and 7 have an account of their own. In SKR03 a rate of 7 gives 8731, and 0 or 16
// both give 8730.
std::string DatevAccounts::discountGrantedAt(const Decimal& rate) const {
  return std::string(rate == 19  ? discountGranted
                     : rate == 7 ? discountGranted7
                                 : discountGrantedPlain);
}

std::string DatevAccounts::discountReceivedAt(const Decimal& rate) const {
  return std::string(rate == 19  ? discountReceived
                     : rate == 7 ? discountReceived7
                                 : discountReceivedPlain);
}

// Example: SKR03, rate 7, input VAT gives 1571; the same rate as output VAT gives 1771. A rate of
// 0 also gets the general account, so a caller that wants no VAT account at zero must test for
// that first.
std::string vatAccountFor(std::string_view chart, const Decimal& rate, bool input) {
  const bool skr04 = isSkr04(chart);
  if (rate == 19) return input ? (skr04 ? "1406" : "1576") : (skr04 ? "3806" : "1776");
  if (rate == 7) return input ? (skr04 ? "1401" : "1571") : (skr04 ? "3801" : "1771");
  return input ? (skr04 ? "1400" : "1570") : (skr04 ? "3800" : "1770");
}

std::pair<std::string, std::string> reverseChargeAccounts(std::string_view chart) {
  if (isSkr04(chart)) return {"1407", "3837"};
  return {"1577", "1787"};
}

// The automatic rate is compared first, because a key is needed only where the booking departs
// from it: an account with automatic 19 % booked at 7 % output VAT gets "2", booked at 19 % it
// gets none.
std::string buKeyFor(const LedgerAccount& taxSide, const Decimal& rate, bool input) {
  if (taxSide.vatRate && *taxSide.vatRate == rate) return "";
  if (rate == 19) return input ? "9" : "3";
  if (rate == 7) return input ? "8" : "2";
  return "";
}

std::string reverseChargeBuKey(const Decimal& rate) {
  if (rate == 19) return "94";
  if (rate == 7) return "91";
  return "";
}

// Counts bytes, not characters: a twelve-byte id loses its first four.
std::string randomPartOf(std::string_view id) {
  constexpr std::size_t kRandomDigits = 8;
  return std::string(id.size() > kRandomDigits ? id.substr(id.size() - kRandomDigits) : id);
}

// Each of the four passes hashes the whole text from a different seed and yields 32 bits, eight
// hex digits, highest digit first; the 32 digits are then cut 8-4-4-4-12. The arithmetic relies on
// unsigned wrap-around. Any change to seeds, separator or encoding gives existing records
// different GUIDs. The prefix keeps a document and an expense with equal ids apart.
std::string datevGuid(std::string_view prefix, std::string_view id) {
  std::string text(prefix);
  text += ':';
  text += id;
  const std::u16string units = toUtf16(text);
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string d;
  for (std::uint32_t pass = 0; pass < 4; ++pass) {
    std::uint32_t h = (pass * 0x9E3779B1u) ^ 0x811C9DC5u;
    for (char16_t u : units) h = (h ^ u) * 16777619u;
    for (int shift = 28; shift >= 0; shift -= 4) d += kHexDigits[(h >> shift) & 0xF];
  }
  return d.substr(0, 8) + "-" + d.substr(8, 4) + "-" + d.substr(12, 4) + "-" + d.substr(16, 4) +
         "-" + d.substr(20, 12);
}

DatevExporter::DatevExporter(const Books& books, const DatevAccounts& accounts)
    : books_(&books), accounts_(&accounts), chart_(AccountChart::of(books.company)) {}

std::string DatevExporter::debtorAccount(const ContactRecord* contact) const {
  if (contact && !contact->debtorAccount.empty()) return contact->debtorAccount;
  return std::string(accounts_->collectiveDebtor);
}

std::string DatevExporter::creditorAccount(const ContactRecord* contact) const {
  if (contact && !contact->creditorAccount.empty()) return contact->creditorAccount;
  return std::string(accounts_->collectiveCreditor);
}

// None when there is no project id, no lookup function or no such project. The number wins over
// the name. Quotes are removed before the cut, so they do not use up any of the 36 characters.
std::optional<std::string> DatevExporter::costCenter(
    const BookingContext& context, const std::optional<std::string>& projectId) const {
  if (!projectId || !context.project) return std::nullopt;
  const Project* p = context.project(*projectId);
  if (!p) return std::nullopt;
  std::string s = p->number.empty() ? p->name : p->number;
  std::erase(s, '"');
  return cutChars(s, 36);
}

// The document's date and its payment dates are tested separately: an invoice from March paid in
// April gives its revenue bookings in March and only the payment booking in April.
void DatevExporter::documentBookings(const SalesDoc& doc, const BookingContext& context,
                                     const BookingPeriod& period,
                                     std::vector<DatevBooking>& out) const {
  if (!doc.finalizedAt || !isInvoiceLike(doc.type)) return;
  const bool dated = period.contains(doc.date);
  bool paidInPeriod = false;
  for (const Payment& p : doc.payments) paidInPeriod = paidInPeriod || period.contains(p.date);
  // Leaves before the contact lookup and the tax computation when nothing of the document falls
  // into the period.
  if (!dated && !paidInPeriod) return;

  const ContactRecord* contact =
      doc.contactId && context.contact ? context.contact(*doc.contactId) : nullptr;
  const std::string debtor = debtorAccount(contact);
  // A cost centre set on the document takes precedence over the one derived from its project.
  const std::optional<std::string> kost =
      doc.costCenter.empty() ? costCenter(context, doc.projectId) : nonEmpty(doc.costCenter);
  const std::string chart(accounts_->chart);
  // `groups` refers into the object `taxed` holds, so this shared pointer must live as long as the
  // groups are used, down to the payments.
  const std::shared_ptr<const Books::TaxGroups> taxed = books_->taxGroupsOf({&doc}).front();
  const std::vector<TaxBreakdown>& groups = taxed->groups;

  if (dated) {
    // Credit notes and cancellations swap the sides; the amount itself is booked without a sign.
    const int sign = doc.type == DocType::creditNote || doc.type == DocType::cancellation ? -1 : 1;
    const Decimal& share = taxed->share;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const TaxBreakdown& g = groups[i];
      const TaxKey key = taxed->keys[i];
      // Gross and tax are scaled and rounded, the net is what remains, so the three always add up.
      // A basis of 1000 with 190 tax and a share of 0.5 books 595 with 95 tax.
      const Decimal gross = roundHalfUp((g.basis + g.taxAmount) * share);
      if (gross.isZero()) continue;
      // With several tax groups, the document's own revenue account takes only the 19 % group; the
      // others go to the chart's account for their key. A single group uses it whatever its key.
      const bool ownAccount =
          !doc.revenueAccount.empty() && (groups.size() == 1 || key == TaxKey::standard19);
      // The debtor is debited when the document's sign and the sign of the gross agree. An invoice
      // group of 119 debits him, a credit note group of 119 credits him, and a negative group on
      // an invoice credits him too. Zero was skipped above, so the sign is always definite.
      DatevBooking b{.date = doc.date.date(),
                     .account = debtor,
                     .counter = ownAccount ? doc.revenueAccount.str() : accounts_->revenue(key),
                     .amount = gross.abs(),
                     .debit = (sign > 0) == (gross.sign() > 0),
                     .document = doc.number.value_or(""),
                     .text = std::string(label(doc.type)) + " " + doc.buyerName,
                     .kost = kost,
                     .tax = roundHalfUp(g.taxAmount * share).abs(),
                     .taxAccount = vatAccountFor(chart, g.rate, false),
                     .taxOnCounter = true};
      // Resolved from the counter account actually chosen, since the document's own revenue
      // account may have another automatic rate than the chart's.
      b.bu = buKeyFor(chart_.resolve(b.counter), g.rate, false);
      if (context.linkDocuments) b.guid = datevGuid("doc", doc.id);
      out.push_back(std::move(b));
    }
  }

  // Reductions of the consideration correct the VAT of each rate.
  std::vector<RateGroup> rates;
  // Collected without `share`, unlike the revenue bookings above; `splitByRate` receives these
  // together with `taxed->gross`.
  for (const TaxBreakdown& g : groups)
    addToGroup(rates, g.rate, g.basis + g.taxAmount, g.taxAmount);
  const Decimal& total = taxed->gross;

  for (const Payment& p : doc.payments) {
    // An "Einbehalt" gets no booking, so the retained amount stays open on the debtor's account.
    if (!period.contains(p.date) || p.method == "Einbehalt") continue;
    std::string_view account, word;
    if (p.method == kWriteOffMethod) {
      account = accounts_->badDebt, word = "Forderungsausfall";
    } else if (p.method == "Skonto") {
      account = accounts_->discountGranted, word = "Skonto";
    } else if (p.method == "Rundung") {
      account = accounts_->discountGranted, word = "Rundungsdifferenz";
    } else if (p.method == "Bauabzugsteuer (§ 48 EStG)") {
      account = accounts_->withholdingTax, word = "Bauabzugsteuer einbehalten";
    } else {
      // Any method not named above counts as a real payment, and the link to a cash entry decides
      // between cash and bank.
      account = p.cashEntryId ? accounts_->cash : accounts_->bank, word = "Zahlung";
    }
    // A negative payment, such as a refund of -50, becomes an amount of 50 with `debit` false: the
    // money account is credited and the debtor debited.
    DatevBooking b{.date = p.date.date(),
                   .account = std::string(account),
                   .counter = debtor,
                   .amount = p.amount.abs(),
                   .debit = p.amount.sign() > 0,
                   .document = doc.number.value_or(""),
                   .text = std::string(word) + " " + doc.buyerName,
                   .kost = kost};
    if (!reducesConsideration(p.method, true) || p.amount.isZero()) {
      out.push_back(std::move(b));
      continue;
    }
    // A discount goes to the discount account of the rate it reduces, so
    // that the VAT return lowers that rate's base; a write-off keeps its one.
    const bool discount = p.method != kWriteOffMethod;
    // One booking per rate, each a copy of `b`. In SKR03 a part of 11.90 at 19 % with 1.90 tax
    // goes to 8735 with that tax. `taxOnCounter` stays false because the debtor is the counter
    // side and the tax belongs to the reduction account.
    for (const RatePart& part : splitByRate(rates, total, p.amount)) {
      DatevBooking r = b;
      if (discount) r.account = accounts_->discountGrantedAt(part.rate);
      r.amount = part.amount.abs();
      r.debit = part.amount.sign() > 0;
      r.tax = part.tax.abs();
      if (!part.rate.isZero()) {
        r.taxAccount = vatAccountFor(chart, part.rate, false);
        r.bu = buKeyFor(chart_.resolve(r.account), part.rate, false);
      }
      out.push_back(std::move(r));
    }
  }
}

// Each line of the expense becomes its own booking against the creditor, since account, rate and
// reverse charge can differ from line to line.
void DatevExporter::expenseBookings(const Expense& e, const BookingContext& context,
                                    const BookingPeriod& period,
                                    std::vector<DatevBooking>& out) const {
  const ContactRecord* contact =
      e.contactId && context.contact ? context.contact(*e.contactId) : nullptr;
  const std::string creditor = creditorAccount(contact);
  const std::optional<std::string> kost = costCenter(context, e.projectId);
  const std::string chart(accounts_->chart);

  if (period.contains(e.date)) {
    for (const ExpenseLine& l : e.lines) {
      const Decimal lineTax = l.tax();
      // With reverse charge the supplier is owed only the net: a net of 1000 with 190 line tax
      // books 1000, `tax` zero and `rcTax` 190. Without it the amount is 1190 and contains 190
      // tax. The explicit zero keeps the ledger from taking VAT out of the 1000.
      DatevBooking b{.date = e.date.date(),
                     .account = l.account(chart),
                     .counter = creditor,
                     .amount = l.reverseCharge ? l.net : l.net + lineTax,
                     .debit = true,
                     .document = e.documentNumber.empty() ? randomPartOf(e.id) : e.documentNumber,
                     .text = l.bookingText() + " " + e.supplierName,
                     .kost = kost,
                     .kost2 = nonEmpty(e.costCenter2),
                     .tax = l.reverseCharge ? Decimal() : lineTax,
                     .taxAccount = vatAccountFor(chart, l.taxRate, true),
                     .taxOnCounter = false};
      if (l.reverseCharge && !lineTax.isZero()) b.rcTax = lineTax;
      b.bu = l.reverseCharge ? reverseChargeBuKey(l.taxRate)
                             : buKeyFor(chart_.resolve(b.account), l.taxRate, true);
      if (context.expensesWithFile.count(e.id)) b.guid = datevGuid("exp", e.id);
      out.push_back(std::move(b));
    }
  }

  // Payments count by their own date, whatever the expense's date.
  for (const Payment& p : e.payments) {
    if (!period.contains(p.date)) continue;
    std::string_view counter, word;
    if (p.method == "Skonto") {
      counter = accounts_->discountReceived, word = "Skonto";
    } else if (p.method == "Rundung") {
      counter = accounts_->discountReceived, word = "Rundungsdifferenz";
    } else if (p.method == "Bauabzugsteuer (§ 48 EStG)") {
      counter = accounts_->withholdingTax, word = "Bauabzugsteuer einbehalten";
    } else if (p.method == "Verrechnung") {
      // An offset moves no cash or bank money, so it goes through the transit account.
      counter = accounts_->transit, word = "Verrechnung";
    } else {
      counter = p.cashEntryId ? accounts_->cash : accounts_->bank, word = "Zahlung";
    }
    DatevBooking b{.date = p.date.date(),
                   .account = creditor,
                   .counter = std::string(counter),
                   .amount = p.amount.abs(),
                   .debit = p.amount.sign() > 0,
                   .document = e.documentNumber,
                   .text = std::string(word) + " " + e.supplierName,
                   .kost = kost};
    if (!reducesExpenseConsideration(p.method) || p.amount.isZero()) {
      out.push_back(std::move(b));
      continue;
    }
    // The mirror image of the sales side: here the creditor is `account` and the discount account
    // is `counter`, hence `taxOnCounter` is set and the VAT account is one for input VAT.
    for (const RatePart& part : expenseReductionByRate(e, p.amount)) {
      DatevBooking r = b;
      r.counter = accounts_->discountReceivedAt(part.rate);
      r.amount = part.amount.abs();
      r.debit = part.amount.sign() > 0;
      r.tax = part.tax.abs();
      r.taxOnCounter = true;
      if (!part.rate.isZero()) {
        r.taxAccount = vatAccountFor(chart, part.rate, true);
        r.bu = buKeyFor(chart_.resolve(r.counter), part.rate, true);
      }
      out.push_back(std::move(r));
    }
  }
}

// The index over all entries is built first, regardless of the period, so that a reversal finds
// its original even when that lies in an earlier period.
void DatevExporter::cashBookBookings(const CashBook& book, const BookingPeriod& period,
                                     std::vector<DatevBooking>& out) const {
  std::unordered_map<std::string_view, const CashEntry*> byId;
  for (const CashEntry& e : book.entries) byId.emplace(e.id, &e);
  const std::string chart(accounts_->chart);
  for (const CashEntry& e : book.entries) {
    if (!period.contains(e.date)) continue;
    const CashEntry* governing = &e;
    if (e.kind == CashKind::reversal) {
      // A reversal without a reference, or whose original is not in this book, is left out,
      // because its counter account cannot be determined.
      auto it = e.reversesId ? byId.find(*e.reversesId) : byId.end();
      if (it == byId.end()) continue;
      governing = it->second;
    }
    std::string counter;
    bool taxed = false;  // income and other expenses carry their VAT
    bool input = false;
    switch (governing->kind) {
      case CashKind::sale:
      case CashKind::purchase:
      case CashKind::reversal:  // a reversal of a reversal books nothing
        continue;               // booked as payments of the invoice or expense
      case CashKind::income:
        // Only a rate of exactly 7 selects the reduced revenue account; any other rate, or none,
        // uses the standard one.
        counter = accounts_->revenue(
            governing->taxRate && *governing->taxRate == 7 ? TaxKey::reduced7 : TaxKey::standard19);
        taxed = true;
        break;
      case CashKind::expense: {
        // A temporary line that serves only to map the category to an account; a missing category
        // counts as `other`.
        ExpenseLine line{.category = governing->category.value_or(ExpenseCategory::other)};
        counter = line.account(chart);
        taxed = true;
        input = true;
        break;
      }
      case CashKind::privateIn:
        counter = accounts_->privateDeposits;
        break;
      case CashKind::privateOut:
        counter = accounts_->privateWithdrawals;
        break;
      case CashKind::transitIn:
      case CashKind::transitOut:
        counter = accounts_->transit;
        break;
      case CashKind::difference:
        counter = accounts_->otherExpenses;
        break;
    }
    // Date, amount and side come from the entry itself, only the counter account from the
    // governing one. Money in debits cash, money out credits it. Entry 7 without a receipt number
    // is booked as "K7".
    DatevBooking b{
        .date = e.date.date(),
        .account = std::string(accounts_->cash),
        .counter = std::move(counter),
        .amount = e.amount.abs(),
        .debit = e.amount.sign() > 0,
        .document = e.receiptNumber.empty() ? "K" + std::to_string(e.number) : e.receiptNumber,
        .text = e.text};
    if (taxed) {
      // Explicit, so that no automatic rate of the counter account takes VAT
      // off an entry that has none.
      b.tax = (e.amount - e.net()).abs();
      b.taxOnCounter = true;
      // Without a rate there is neither VAT account nor BU key, but `tax` stays set.
      if (e.taxRate) {
        b.taxAccount = vatAccountFor(chart, *e.taxRate, input);
        b.bu = buKeyFor(chart_.resolve(b.counter), *e.taxRate, input);
      }
    }
    out.push_back(std::move(b));
  }
}

// Works from the allocations, so a transaction without any books nothing.
void DatevExporter::bankBookings(const BankTransaction& tx, const BookingPeriod& period,
                                 std::vector<DatevBooking>& out) const {
  if (!period.contains(tx.date)) return;
  for (const BankAllocation& a : tx.allocations) {
    std::string counter;
    switch (a.kind) {
      case AllocationKind::document:
      case AllocationKind::expense:
        continue;  // booked as payments of the document or expense
      case AllocationKind::privateUse:
        // The sign decides between withdrawal and deposit; an amount of zero counts as a
        // withdrawal.
        counter = a.amount.sign() <= 0 ? accounts_->privateWithdrawals : accounts_->privateDeposits;
        break;
      case AllocationKind::transit:
        counter = accounts_->transit;
        break;
      case AllocationKind::fee:
        counter = accounts_->bankFees;
        break;
      case AllocationKind::taxOffice:
        counter = accounts_->vatPrepayment;
        break;
      case AllocationKind::account:
        counter = a.account;
        break;
    }
    // A fee of -12.50 in SKR03 credits 1200 and debits 4970 with 12.50. `tax` is left unset,
    // unlike in the cash book, so the ledger may derive VAT from an automatic account given in the
    // allocation.
    out.push_back(
        {.date = tx.date.date(),
         .account = std::string(accounts_->bank),
         .counter = std::move(counter),
         .amount = a.amount.abs(),
         .debit = a.amount.sign() > 0,
         .document = randomPartOf(tx.id),
         .text = std::string(label(a.kind)) + " " + (a.note.empty() ? tx.counterparty : a.note)});
  }
}

}  // namespace korvane
