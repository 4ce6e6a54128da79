/*
 * Computes what the dashboard shows: the to-dos, the sums of the tiles, the debtors, the project
 * in progress, and the texts, icons and targets around them. dashboardTodos() narrows expenses and
 * contacts to those the rules can use and lets DashboardTodoBooks answer their questions from the
 * shared ListFigures. dashboardFigures() gives each customer name a slot, sums the documents in
 * blocks, merges the blocks and then derives rankings and shares; bank, expenses and cash books
 * follow. A ListFigures is read by the positions of books.documents(), so both must come from the
 * same store and the list must not change in between.
 */
#include "ui/shell/dashboard.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/measure/vob_deadlines.h"
#include "core/src/model/project.h"
#include "core/src/staff/staff_calc.h"
#include "core/src/staff/staff_inspections.h"
#include "data/src/store.h"
#include "ui/documents/documents.h"
#include "ui/shell/shell.h"

namespace korvane::ui {

// With figures at hand the answer comes from their pass over the documents, otherwise from the
// books. isOverdue() chooses in the same way.
Decimal DashboardTodoBooks::openOf(const SalesDoc& doc) const {
  return figures_ ? figures_->openOf(doc) : books_.openOf(doc);
}

bool DashboardTodoBooks::isOverdue(const SalesDoc& doc, const LocalDateTime& now) const {
  return figures_ ? figures_->isOverdue(doc, now) : books_.isOverdue(doc, now);
}

// Without figures this falls back to the base class, not to the books.
std::shared_ptr<const SalesDoc> DashboardTodoBooks::copyOf(const SalesDoc& doc) const {
  return figures_ ? figures_->copyOf(doc) : TodoBooks::copyOf(doc);
}

// Called once per project, so the documents are grouped by project on the first call and later
// calls only look their group up. The groups hold pointers into `docs`: the list must stay
// unchanged while this object is in use.
std::vector<VobDeadline> DashboardTodoBooks::vobDeadlines(const Project& project,
                                                          const SalesDocs& docs,
                                                          const LocalDateTime& now) const {
  // The list is known by its first document.
  const void* list = docs.empty() ? nullptr : &docs.front();
  // Another first document means another list, and the groups are built anew. Documents without a
  // project are in no group.
  if (vobList_ != list) {
    docsByProject_.clear();
    for (const SalesDoc& d : docs)
      if (d.projectId) docsByProject_[*d.projectId].push_back(&d);
    vobList_ = list;
  }
  // Static, because the conditional below needs an existing vector to refer to for a project
  // without documents.
  static const std::vector<const SalesDoc*> kNone;
  auto it = docsByProject_.find(project.id);
  // The namespace is spelled out because the plain name would find this member function instead of
  // the free one.
  return korvane::vobDeadlines(books_, project, it == docsByProject_.end() ? kNone : it->second,
                               now);
}

std::optional<std::string> DashboardTodoBooks::ownCertificateWarning(const Date& today) const {
  return Bauabzug::ownCertificateWarning(books_.company, today);
}

std::optional<Decimal> DashboardTodoBooks::constructionTaxToWithhold(
    const Expense& expense, const ContactRecord* supplier,
    const std::vector<Expense>& expenses) const {
  // The yearly view of the expenses is built once per list, known by its address, and then answers
  // for each expense of it. A caller must therefore pass the same vector throughout and leave it
  // unchanged.
  if (taxList_ != &expenses) {
    taxYears_.emplace(expenses);
    taxList_ = &expenses;
  }
  ConstructionTaxCheck check = taxYears_->check(expense, supplier);
  // An amount is returned only where withholding is required; any other status counts as nothing
  // to withhold.
  if (check.status != ConstructionTaxStatus::required) return std::nullopt;
  return check.amount;
}

// Contacts without inspections are left out before copying, as they have nothing that could fall
// due.
std::vector<Todo> inspectionAndStaffTodos(const Store& store, const LocalDateTime& now) {
  std::vector<ContactRecord> contacts;
  for (const ContactRecord& c : store.contacts)
    if (!c.inspections.empty()) contacts.push_back(c);
  std::vector<Todo> out = inspectionTodos(contacts, _day(now));
  // Without the right to read personnel data the employees are not even copied, and the list ends
  // with the inspections.
  if (store.can(Permission::personnelRead)) {
    std::vector<Employee> employees(store.employees.begin(), store.employees.end());
    for (Todo& t : staffTodos(store.staff(), employees, now)) out.push_back(std::move(t));
  }
  return out;
}

// For callers without figures of their own; they are built here and live until the to-dos are
// returned.
std::vector<Todo> dashboardTodos(Store& store, const LocalDateTime& now) {
  const ListFigures figures(store.books());
  return dashboardTodos(store, figures, now);
}

std::vector<Todo> dashboardTodos(Store& store, const ListFigures& figures,
                                 const LocalDateTime& now) {
  // The right works in two places: without it the bank transactions stay uncounted, and the
  // construction tax to-dos are removed after the rules have run.
  const bool finance = store.can(Permission::financeRead);
  Books& books = store.books();
  DashboardTodoBooks todoBooks(books, &figures);
  std::int64_t unmatched = 0;
  if (finance)
    for (const BankTransaction& t : store.bankTx) unmatched += t.isMatched() ? 0 : 1;
  // The rules read only this year's construction services (the limits of
  // the construction tax are yearly, and no other expense leads to a to-do),
  // and of the contacts those a task, such an expense or a supplier's
  // certificate names: copies of the rest would change nothing.
  const int year = localDay(now).year;
  std::vector<Expense> expenses;
  // The views point into the store's own expenses and tasks, not into the copies in `expenses`: a
  // growing vector moves its elements, and a view of a short string inside one would then dangle.
  std::unordered_set<std::string_view> named;
  for (const Expense& e : store.expenses)
    if (localDay(e.date).year == year && e.isConstructionService()) {
      expenses.push_back(e);
      if (e.contactId) named.insert(*e.contactId);
    }
  for (const ManualTask& t : store.tasks)
    if (t.contactId) named.insert(*t.contactId);
  // Suppliers are taken even when nothing names them, since their certificates can lead to a to-do
  // by themselves.
  std::vector<ContactRecord> contacts;
  for (const ContactRecord& c : store.contacts)
    if (c.role == ContactRole::supplier || named.count(c.id)) contacts.push_back(c);
  std::vector<Todo> out =
      todos(todoBooks, books.documents(), {store.plans.begin(), store.plans.end()}, unmatched, now,
            contacts, expenses, {store.projects.begin(), store.projects.end()},
            {store.tasks.begin(), store.tasks.end()});
  if (!finance)
    std::erase_if(out, [](const Todo& t) { return t.kind == TodoKind::constructionTax; });
  for (Todo& t : inspectionAndStaffTodos(store, now)) out.push_back(std::move(t));
  return out;
}

// ---- Figures of the tiles ----

namespace {

// The year is compared too, so March of last year is not this month.
bool sameMonth(const Date& a, const Date& b) { return a.year == b.year && a.month == b.month; }

// Payments that do not bring money in.
bool receivesMoney(const Payment& p) {
  // The list names the exceptions, so a method not mentioned here counts as money received.
  return p.method != "Forderungsausfall" && p.method != "Skonto" && p.method != "Rundung" &&
         p.method != "Einbehalt";
}

// Picks the project with the most recent invoice. The documents are grouped by project beforehand,
// so the whole list is not walked again for each project.
std::optional<LvStand> shownProject(Store& store, const ListFigures& figures) {
  const Books& books = store.books();
  if (store.projects.empty()) return std::nullopt;
  std::unordered_map<std::string_view, std::vector<const SalesDoc*>> byProject;
  for (const SalesDoc& d : books.documents())
    if (d.projectId) byProject[*d.projectId].push_back(&d);
  std::optional<LvStand> shown;
  // Stands in for a missing date in the comparison below. A project with an invoice therefore
  // replaces one without, and as the comparison is strict, equal dates keep the project that comes
  // first in the store.
  const Date never{1900, 1, 1};
  static const std::vector<const SalesDoc*> kNone;
  for (const Project& project : store.projects) {
    // The contract total rests on the positions and discounts alone.
    const Decimal contract = books.lvOf(project, {}).contractTotal();
    // Without a positive contract total there is nothing to measure the billed amount against.
    if (contract.sign() <= 0) continue;
    const auto it = byProject.find(project.id);
    LvStand s{project.name, Decimal(), contract, std::nullopt};
    for (const SalesDoc* own : it == byProject.end() ? kNone : it->second) {
      const SalesDoc& d = *own;
      // Both halves of a cancellation are left out, the cancelled invoice and the document that
      // cancels it. Dropping only the invoice of 1,000 would leave its -1,000 in the billed sum.
      if (!d.finalizedAt || !isInvoiceLike(d.type) || d.status == DocStatus::cancelled ||
          d.cancelsId)
        continue;
      // A credit note that cancels no document stays in and lowers the billed sum.
      s.billed += periodNet(books, figures, d);
      const Date day = localDay(d.date);
      if (!s.lastDate || *s.lastDate < day) s.lastDate = day;
    }
    if (!shown || s.lastDate.value_or(never) > shown->lastDate.value_or(never))
      shown = std::move(s);
  }
  return shown;
}

}  // namespace

// Gives each distinct name one slot, so per-customer sums fit in a plain vector instead of a map.
// Contacts that share a name share the slot, and their amounts are added together.
CustomerNames::CustomerNames(const Store& store, const ListFigures& figures, bool namedContactsOnly)
    : figures_(figures) {
  // The loop below and slotAt() both rely on the customers taken here.
  figures.takeCustomers();
  // The keys are views of text held by the figures and the store; the loop changes neither.
  std::unordered_map<std::string_view, std::size_t> byName;
  for (const ListFigures::Customer& c : figures.customers()) {
    std::string_view name =
        c.buyerName.empty() ? std::string_view("ohne Name") : std::string_view(c.buyerName);
    // The contact's present name wins over the one on the document. If the contact is no longer
    // found, the buyer name stays; the flag extends this to contacts whose name is empty.
    if (c.contactId)
      if (const ContactRecord* contact = store.contacts.find(*c.contactId);
          contact && !(namedContactsOnly && contact->name.empty()))
        name = contact->name;
    // The next free slot is the current number of names, and a known name keeps its old one: the
    // names A, B, A get the slots 0, 1, 0. slotOf_ runs parallel to the customers of the figures.
    auto [it, fresh] = byName.try_emplace(name, names_.size());
    if (fresh) names_.push_back(name);
    slotOf_.push_back(it->second);
  }
}

// Goes from the document's position to its customer and from there to the slot of the name,
// without comparing any text.
std::size_t CustomerNames::slotAt(std::size_t position) const {
  return slotOf_[figures_.customerAt(position)];
}

Decimal periodNet(const Books& books, const ListFigures& figures, const SalesDoc& d) {
  return periodNet(books, figures.netOf(d), d);
}

// The net counted for the document's own period. With a prepaid amount only the period's share
// counts, so a net of 1,000 at a share of 0.4 gives 400. The sign turns afterwards: a credit note
// of 1,000 without prepayment gives -1,000.
Decimal periodNet(const Books& books, Decimal net, const SalesDoc& d) {
  if (d.prepaidGross && !d.prepaidGross->isZero()) net = net * books.periodShare(d);
  return d.type == DocType::creditNote || d.type == DocType::cancellation ? -net : net;
}

// Returns points of a smooth curve through y, with x running from 0 to n - 1. Each gap yields
// `steps` points and the last value one more: 12 values at 8 steps make 11 * 8 + 1 = 89 points.
std::vector<std::pair<double, double>> monotoneCurve(const std::vector<double>& y, int steps) {
  const std::size_t n = y.size();
  std::vector<std::pair<double, double>> out;
  if (n == 0) return out;
  // A single value has no gap, so the slope code below would read outside its arrays; fewer than
  // one step leaves nothing to interpolate. The values are returned as they are.
  if (n == 1 || steps < 1) {
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(static_cast<double>(i), y[i]);
    return out;
  }
  // Fritsch and Carlson: the slopes at the points, limited so that no
  // segment overshoots; flat where the values stand still or turn.
  std::vector<double> d(n - 1), m(n);
  // Neighbouring points are 1 apart in x, so the difference is already the slope of the gap.
  for (std::size_t i = 0; i + 1 < n; ++i) d[i] = y[i + 1] - y[i];
  m[0] = d[0];
  m[n - 1] = d[n - 2];
  // Inner points take the mean of both slopes, or 0 if these differ in sign or one is flat. For 0,
  // 4, 2 the slopes are 4 and -2, so the curve is level at the peak of 4.
  for (std::size_t i = 1; i + 1 < n; ++i) m[i] = d[i - 1] * d[i] <= 0 ? 0 : (d[i - 1] + d[i]) / 2;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Keeps an even stretch even, and the division below away from zero.
    if (d[i] == 0) {
      m[i] = m[i + 1] = 0;
      continue;
    }
    const double a = m[i] / d[i], b = m[i + 1] / d[i];
    if (a < 0) m[i] = 0;
    if (b < 0) m[i + 1] = 0;
    const double s = a * a + b * b;
    // Scales both end slopes down together until a and b lie within a circle of radius 3. For 0,
    // 1, 10 the first gap has a = 1 and b = 5, so s = 26 and t is about 0.59: the slopes 1 and 5
    // become about 0.59 and 2.94.
    if (s > 9) {
      const double t = 3 / std::sqrt(s);
      m[i] = t * a * d[i];
      m[i + 1] = t * b * d[i];
    }
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // k stops before `steps`, because the end of a gap is the start of the next; otherwise inner
    // points would appear twice.
    for (int k = 0; k < steps; ++k) {
      const double t = static_cast<double>(k) / steps, t2 = t * t, t3 = t2 * t;
      // The cubic Hermite form: at t = 0 it gives y[i], towards t = 1 it approaches y[i + 1], and
      // the limited slopes shape the way between.
      const double v = (2 * t3 - 3 * t2 + 1) * y[i] + (t3 - 2 * t2 + t) * m[i] +
                       (-2 * t3 + 3 * t2) * y[i + 1] + (t3 - t2) * m[i + 1];
      // Rounding never leaves the range of the two values.
      out.emplace_back(static_cast<double>(i) + t,
                       std::clamp(v, std::min(y[i], y[i + 1]), std::max(y[i], y[i + 1])));
    }
  }
  // No gap starts at the last value, so it is added here.
  out.emplace_back(static_cast<double>(n - 1), y[n - 1]);
  return out;
}

DashboardFigures dashboardFigures(Store& store, const LocalDateTime& now, bool financeRead) {
  const ListFigures figures(store.books());
  return dashboardFigures(store, figures, now, financeRead);
}

namespace {

// What one block of the documents adds to the tiles.
struct TileBlock {
  explicit TileBlock(std::size_t names) : perCustomer(names) {}
  Decimal openReceivables, creditsOwed, openOfferNet, paymentsThisMonth, invoicedThisMonth,
      paidOfThisMonth, overdueSum;
  std::array<Decimal, 12> monthRevenue{};
  std::int64_t openOfferCount = 0, overdueCount = 0;
  std::vector<Decimal> perCustomer;  // by the slot of the customer's name
  // Positions with the time they are ordered by: due date, creation.
  std::vector<std::pair<LocalDateTime, std::size_t>> overdue, drafts;
};

// Handles the positions from `from` up to but not including `to` and writes to its block alone.
// The positions it stores count from the start of the whole list, so lists of several blocks can
// simply be joined.
void fillTiles(TileBlock& b, const Books& books, const ListFigures& figures,
               const CustomerNames& names, const LocalDateTime& now, std::size_t from,
               std::size_t to) {
  const SalesDocs& docs = books.documents();
  const Date today = localDay(now);
  const Decimal listed = Decimal::parse("0.005");
  for (std::size_t i = from; i < to; ++i) {
    const SalesDoc& d = docs[i];
    // A draft ends here: it is listed but adds to no sum, whatever its type.
    if (!d.finalizedAt) {
      b.drafts.emplace_back(d.createdAt, i);
      continue;
    }
    // Offers are counted ahead of the next test, which lets only invoice-like documents through.
    if (d.type == DocType::offer && d.status == DocStatus::open) {
      ++b.openOfferCount;
      b.openOfferNet += figures.netAt(i);
    }
    if (!isInvoiceLike(d.type)) continue;
    // An open amount of -50 adds 50 to creditsOwed and leaves openReceivables alone.
    const Decimal open = figures.openAt(i);
    // Paid beyond its sum, an invoice owes the customer: no receivable, and
    // no lower debt of the other customers.
    if (open.sign() > 0)
      b.openReceivables += open;
    else
      b.creditsOwed -= open;
    // Leftovers of up to half a cent make nobody a debtor, and one customer's overpaid invoice
    // does not reduce what the same name owes on another.
    if (open > listed) b.perCustomer[names.slotAt(i)] += open;
    const Date day = localDay(d.date);
    if (day.year == today.year)
      b.monthRevenue[static_cast<std::size_t>(day.month - 1)] += periodNet(books, figures.netAt(i), d);
    // Payments count by their own date, so money received this month for an old invoice is
    // included. The month's invoiced sum, in contrast, goes by the date of the document.
    if (d.type != DocType::creditNote && d.type != DocType::cancellation &&
        d.status != DocStatus::cancelled) {
      for (const Payment& p : d.payments)
        if (sameMonth(localDay(p.date), today) && receivesMoney(p)) b.paymentsThisMonth += p.amount;
      if (sameMonth(day, today)) {
        // The paid part is the gross less the open amount, the latter held between 0 and the
        // gross. A gross of 100 gives 70 paid with 30 open, 100 with -20 open and 0 with 120 open.
        const Decimal gross = figures.grossAt(i);
        b.invoicedThisMonth += gross;
        // Never more paid than invoiced.
        b.paidOfThisMonth += gross - std::max(Decimal(0), std::min(open, gross));
      }
    }
    if (figures.isOverdueAt(i, now)) {
      ++b.overdueCount;
      b.overdueSum += open;
      b.overdue.emplace_back(d.dueDate.value_or(d.date), i);
    }
  }
}

// The first ten positions by `before` of their times, ties in list order.
template <class Before>
std::vector<std::size_t> firstTen(std::vector<std::pair<LocalDateTime, std::size_t>>& list,
                                  Before before) {
  // The end shrinks with the list, so fewer than ten entries are handled and an empty list gives
  // an empty result.
  const auto end =
      list.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(10, list.size()));
  // partial_sort does not keep the order of equal elements, so equal times are decided by
  // position. Entries behind `end` are left in no particular order.
  std::partial_sort(list.begin(), end, list.end(), [&](const auto& a, const auto& b) {
    return before(a.first, b.first) || (!before(b.first, a.first) && a.second < b.second);
  });
  std::vector<std::size_t> out;
  for (auto it = list.begin(); it != end; ++it) out.push_back(it->second);
  return out;
}

}  // namespace

DashboardFigures dashboardFigures(Store& store, const ListFigures& figures,
                                  const LocalDateTime& now, bool financeRead) {
  DashboardFigures f;
  const Books& books = store.books();
  const Date today = localDay(now);
  // With false, a contact found for the customer lends its name even if that name is empty.
  const CustomerNames names(store, figures, false);
  std::vector<Decimal> perCustomer(names.names().size());
  std::vector<std::pair<LocalDateTime, std::size_t>> overdue, drafts;
  std::vector<TileBlock> blocks = partsOfBlocks<TileBlock>(
      books.documents().size(), [&] { return TileBlock(names.names().size()); },
      [&](TileBlock& b, std::size_t from, std::size_t to) {
        fillTiles(b, books, figures, names, now, from, to);
      });
  // Amounts and counts add up, while the overdue and draft entries are joined and not yet ordered;
  // firstTen() does that below.
  for (TileBlock& b : blocks) {
    f.openReceivables += b.openReceivables;
    f.creditsOwed += b.creditsOwed;
    f.openOfferNet += b.openOfferNet;
    f.paymentsThisMonth += b.paymentsThisMonth;
    f.invoicedThisMonth += b.invoicedThisMonth;
    f.paidOfThisMonth += b.paidOfThisMonth;
    f.overdueSum += b.overdueSum;
    for (std::size_t m = 0; m < 12; ++m) f.monthRevenue[m] += b.monthRevenue[m];
    f.openOfferCount += b.openOfferCount;
    f.overdueCount += b.overdueCount;
    for (std::size_t k = 0; k < perCustomer.size(); ++k)
      if (!b.perCustomer[k].isZero()) perCustomer[k] += b.perCustomer[k];
    overdue.insert(overdue.end(), b.overdue.begin(), b.overdue.end());
    drafts.insert(drafts.end(), b.drafts.begin(), b.drafts.end());
  }
  // Only open amounts above 0.005 were added: a name with any has a sum above 0.
  for (std::size_t k = 0; k < perCustomer.size(); ++k)
    if (perCustomer[k].sign() > 0)
      f.debtors.push_back({std::string(names.names()[k]), perCustomer[k]});
  // Equal amounts go by name, so the order does not depend on how the slots were given out.
  std::sort(f.debtors.begin(), f.debtors.end(), [](const Debtor& a, const Debtor& b) {
    return a.amount != b.amount ? a.amount > b.amount : a.name < b.name;
  });
  // The year's revenue takes in every month, but the best month is sought only up to the current
  // one. It is kept as 1 to 12, needs positive revenue, and on a tie the earlier month stays.
  for (int m = 1; m <= 12; ++m) {
    const Decimal& v = f.monthRevenue[static_cast<std::size_t>(m - 1)];
    f.yearRevenue += v;
    if (m <= today.month && v.sign() > 0 &&
        (!f.bestMonth || v > f.monthRevenue[static_cast<std::size_t>(*f.bestMonth - 1)]))
      f.bestMonth = m;
  }
  // Without a positive invoiced sum there is nothing to divide by, and paidShare keeps its initial
  // value.
  if (f.invoicedThisMonth.sign() > 0)
    f.paidShare =
        std::clamp(exactOrCut(f.paidOfThisMonth, f.invoicedThisMonth), Decimal(0), Decimal(1));
  // Only the first ten of each list are shown: they alone are put in order.
  f.drafts = static_cast<std::int64_t>(drafts.size());
  // Overdue invoices come with the longest overdue first, drafts with the newest first.
  f.overdueDocs = firstTen(overdue, std::less<LocalDateTime>());
  f.draftDocs = firstTen(drafts, std::greater<LocalDateTime>());

  // The unmatched count takes in transactions of any date and direction. The unassigned figures
  // are narrower: incoming money of the current month, and only with the right to read finances.
  for (const BankTransaction& t : store.bankTx) {
    if (t.isMatched()) continue;
    ++f.unmatchedCount;
    if (financeRead && t.amount.sign() > 0 && sameMonth(localDay(t.date), today)) {
      ++f.unassignedCount;
      f.unassignedSum += t.openAmount();
    }
  }
  // Overpaid expenses do not offset others: 100 open and -20 open give 100.
  for (const Expense& e : store.expenses) {
    const Decimal open = e.open();
    if (open.sign() > 0) f.openExpenses += open;
  }
  // The flag tells a balance of zero apart from having no cash book at all.
  for (const CashBook& c : store.cashBooks) {
    f.cashBalance += c.balance();
    f.hasCashBook = true;
  }
  f.contacts = static_cast<std::int64_t>(store.contacts.size());
  f.project = shownProject(store, figures);
  const CompanySettings& company = store.company();
  // A bank account is required on top of complete company data.
  f.setupNeeded = !company.isComplete() || company.bankAccounts.empty();
  return f;
}

// The limits belong to the later greeting: 10:59 is still morning, 11:00 is day and 18:00 is
// evening. The hours after midnight count as morning.
std::string greeting(const LocalDateTime& now) {
  if (now.hour() < 11) return "Guten Morgen";
  if (now.hour() < 18) return "Guten Tag";
  return "Guten Abend";
}

std::string dateLine(const std::string& firm, const Date& today) {
  static constexpr std::array<std::string_view, 7> kDays = {
      "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
  // The weekday is used as 1 for Monday to 7 for Sunday, so 1 is taken off for the index.
  std::string date = std::string(kDays[static_cast<std::size_t>(today.weekday() - 1)]) + ", " +
                     std::to_string(today.day) + ". " + std::string(monthNameDe(today.month));
  // An empty firm name leaves out the separator as well.
  return firm.empty() ? date : firm + " · " + date;
}

// Rounds to whole percent, halves up: 0.125 becomes 12.5 and then "13 %".
std::string percentText(const Decimal& fraction) {
  return (fraction * Decimal(100)).roundHalfUp(0).toString() + " %";
}

// Each limit belongs to the wider arrangement: 1050 is wide, 1049 medium, 640 medium and 639
// narrow.
DashboardArrangement dashboardArrangement(double width) {
  if (width >= 1050) return DashboardArrangement::wide;
  if (width >= 640) return DashboardArrangement::medium;
  return DashboardArrangement::narrow;
}

// ---- To-do rows ----

std::string_view todoIcon(TodoKind kind) {
  // With no default here, compilers can warn when a new kind has no icon. The return after the
  // switch covers values outside the enumeration.
  switch (kind) {
    case TodoKind::manual:
      return "task_alt";
    case TodoKind::reminderDue:
      return "mark_email_unread";
    case TodoKind::inspectionDue:
      return "fact_check";
    case TodoKind::staff:
      return "badge";
    case TodoKind::overdue:
      return "hourglass_bottom";
    case TodoKind::offerExpired:
    case TodoKind::offerExpiring:
      return "request_quote";
    case TodoKind::recurringDue:
      return "event_repeat";
    case TodoKind::unmatchedBank:
      return "account_balance";
    case TodoKind::draft:
      return "edit_note";
    case TodoKind::constructionTax:
      return "gavel";
    case TodoKind::exemptionCertificate:
      return "verified_user";
    case TodoKind::vobDeadline:
      return "event_note";
  }
  return "task_alt";
}

TodoTarget openTodoTarget(const Todo& todo) {
  using T = TodoTarget;
  // The order decides: kinds settled here ignore a document or use it in their own way, then a
  // document wins, and only then does the kind name a page. A vobDeadline with a document opens
  // that document, one without it the projects page.
  switch (todo.kind) {
    case TodoKind::manual:
      return {todo.doc ? T::doc : T::task};
    case TodoKind::reminderDue:
      return {T::dunning};
    case TodoKind::staff:
      return {T::nav, 14};
    default:
      break;
  }
  // Comes before the document test, so an inspection with a contact leads to the offer even if a
  // document is attached.
  if (todo.kind == TodoKind::inspectionDue && todo.contact) return {T::inspectionOffer};
  if (todo.doc) return {T::doc};
  switch (todo.kind) {
    case TodoKind::recurringDue:
      return {T::nav, 12};
    case TodoKind::unmatchedBank:
      return {T::nav, 7};
    case TodoKind::vobDeadline:
      return {T::nav, kProjectsIndex};
    case TodoKind::constructionTax:
      return {T::nav, kExpensesIndex};
    case TodoKind::exemptionCertificate:
      // Own and supplier certificates share one kind and are told apart by the first word of the
      // text alone. Whoever rewords that to-do has to adapt this test.
      return {T::nav, todo.text.starts_with("Eigene") ? kSettingsIndex : kContactsIndex};
    // Kinds that normally carry a document end here when it is absent, with a default-built
    // target.
    default:
      return {};
  }
}

}  // namespace korvane::ui
