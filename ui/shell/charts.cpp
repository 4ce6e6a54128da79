/*
 * Sums the documents and expenses of a store into the chart cards' figures for one year and holds
 * them as values a page can bind to. The documents are read in blocks, each filling its own
 * ChartBlock; the blocks are then added up, the expenses joined in, and totals and ranking derived
 * from the sums. The view model gathers store notices and activation in schedule(), while the year
 * buttons call refresh() directly. refresh() rebuilds the bound lists from a single ChartFigures,
 * so the cards agree with each other.
 */
#include "ui/shell/charts.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <unordered_map>

#include <QTimer>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/model/recurring_plan.h"
#include "data/src/store.h"
#include "ui/common/qstr.h"
#include "ui/documents/documents.h"
#include "ui/shell/dashboard.h"

namespace korvane::ui {

// Builds its own figures of the documents; a caller that already holds a ListFigures takes the
// other overload.
ChartFigures chartFigures(Store& store, int year, const LocalDateTime& now) {
  const ListFigures figures(store.books());
  return chartFigures(store, figures, year, now);
}

namespace {

// What one block of the documents adds to the charts.
struct ChartBlock {
  // The slots must exist from the start: fillCharts() adds by index and never grows the vector.
  explicit ChartBlock(std::size_t names) : customers(names) {}
  std::array<Decimal, 12> revenue{};
  std::array<Decimal, 4> ages{};
  std::vector<Decimal> customers;  // by the slot of the customer's name
  std::set<int> years;
};

// Reads the positions from `from` up to but not including `to` and writes to its own block alone,
// so a block's sums do not depend on the others.
void fillCharts(ChartBlock& b, const Books& books, const ListFigures& figures,
                const CustomerNames& names, int year, std::int64_t today, std::size_t from,
                std::size_t to) {
  const SalesDocs& docs = books.documents();
  // Open amounts up to and including this one count as settled. The same test drops overpaid
  // invoices, whose open amount is negative.
  const Decimal listed = Decimal::parse("0.005");
  // Remembers the year inserted last, so a run of documents from one year touches the set once. A
  // list that jumps between years stays correct, as the set drops repeats.
  int lastYear = 0;
  for (std::size_t i = from; i < to; ++i) {
    const SalesDoc& d = docs[i];
    // Skipped before the year is noted: a year known only from drafts or offers does not become
    // selectable through them.
    if (!d.finalizedAt || !isInvoiceLike(d.type)) continue;
    const Date day = localDay(d.date);
    if (day.year != lastYear) b.years.insert(lastYear = day.year);
    if (day.year == year) {
      // periodNet() is negative for credit notes and cancellations, so these lower both the month
      // and the customer.
      const Decimal net = periodNet(books, figures.netAt(i), d);
      b.revenue[static_cast<std::size_t>(day.month - 1)] += net;
      b.customers[names.slotAt(i)] += net;
    }
    // The ages do not look at the selected year: an invoice still open from an earlier year counts
    // here too.
    const Decimal open = figures.openAt(i);
    if (open <= listed) continue;
    // Whole days from the due date's midnight to now: for a due date before
    // today the calendar days between them, the time of day never adds one.
    const std::int64_t days = today - localDay(d.dueDate.value_or(d.date)).days();
    // Without a due date the age runs from the document's own date. Due today or later gives
    // bucket 0, 1 and 30 days give 1, 31 and 60 give 2, and 61 gives 3.
    const std::size_t bucket = days > 60 ? 3 : days > 30 ? 2 : days > 0 ? 1 : 0;
    b.ages[bucket] += open;
  }
}

}  // namespace

// `figures` must belong to the books of this store, as both are read by the same positions.
ChartFigures chartFigures(Store& store, const ListFigures& figures, int year,
                          const LocalDateTime& now) {
  ChartFigures f;
  f.year = year;
  const Books& books = store.books();
  const std::int64_t today = localDay(now).days();
  // Starting with the current year keeps it selectable in a store without any documents.
  std::set<int> years{localDay(now).year};
  // The names come before the blocks because their number sizes each block's customer vector. With
  // true, a contact without a name leaves the buyer name of the document in place.
  const CustomerNames names(store, figures, true);
  std::vector<Decimal> customers(names.names().size());
  std::vector<ChartBlock> blocks = partsOfBlocks<ChartBlock>(
      books.documents().size(), [&] { return ChartBlock(names.names().size()); },
      [&](ChartBlock& b, std::size_t from, std::size_t to) {
        fillCharts(b, books, figures, names, year, today, from, to);
      });
  // Slots a block never touched are still zero and are skipped.
  for (const ChartBlock& b : blocks) {
    for (std::size_t m = 0; m < 12; ++m) f.revenue[m] += b.revenue[m];
    for (std::size_t k = 0; k < 4; ++k) f.ages[k].second += b.ages[k];
    for (std::size_t k = 0; k < customers.size(); ++k)
      if (!b.customers[k].isZero()) customers[k] += b.customers[k];
    years.insert(b.years.begin(), b.years.end());
  }
  // The current year is already in the set, so it serves as the first remembered year.
  int lastYear = localDay(now).year;
  for (const Expense& e : store.expenses) {
    const Date day = localDay(e.date);
    if (day.year != lastYear) years.insert(lastYear = day.year);
    if (day.year == year) f.expenses[static_cast<std::size_t>(day.month - 1)] += e.net();
  }
  for (std::size_t m = 0; m < 12; ++m) {
    f.revenueTotal += f.revenue[m];
    f.expenseTotal += f.expenses[m];
  }
  f.result = f.revenueTotal - f.expenseTotal;
  // A customer whose credit notes use up the revenue drops out: 500 invoiced and 500 credited
  // leave 0 and no bar.
  for (std::size_t k = 0; k < customers.size(); ++k)
    if (customers[k].sign() > 0)
      f.topCustomers.emplace_back(std::string(names.names()[k]), customers[k]);
  // By value, equal values by name, so that the order does not depend on the hash.
  std::sort(f.topCustomers.begin(), f.topCustomers.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  if (f.topCustomers.size() > 6) f.topCustomers.resize(6);
  f.years.assign(years.begin(), years.end());
  return f;
}

// The unit follows the absolute value, so negative amounts shorten like positive ones: 2,500,000
// gives "2,5 Mio" and -25,000 gives "-25 T".
std::string kurz(double value) {
  const double a = std::fabs(value);
  char buf[64];
  if (a >= 1'000'000) {
    std::snprintf(buf, sizeof buf, "%.1f Mio", value / 1'000'000);
    std::string s = buf;
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
  }
  if (a >= 1'000) {
    std::snprintf(buf, sizeof buf, "%.0f T", value / 1'000);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.0f", value);
  // Values such as -0.4, and a negative zero from the axis steps, print as "-0"; the label drops
  // the sign.
  return std::string(buf) == "-0" ? "0" : buf;
}

// The top starts at 1.0, so a year without amounts still gets an axis of 1.15 and refresh() never
// steps by zero. The factor leaves 15 percent of headroom: a best month of 10,000 gives 11,500.
std::pair<double, double> monthBarsRange(const std::array<Decimal, 12>& revenue,
                                         const std::array<Decimal, 12>& expenses) {
  double top = 1.0, lowest = 0;
  for (std::size_t m = 0; m < 12; ++m) {
    top = std::max({top, revenue[m].toDouble(), expenses[m].toDouble()});
    lowest = std::min(lowest, revenue[m].toDouble());
  }
  return {top * 1.15, lowest < 0 ? lowest * 1.15 : 0.0};
}

// ---- DashboardChartsModel ----

namespace {
std::string chartMoney(const Decimal& v) { return fmtDe(v.roundHalfUp(2)) + " €"; }
QVariantList bars(const std::vector<std::pair<std::string, Decimal>>& pairs) {
  QVariantList out;
  for (const auto& [label, value] : pairs)
    out.push_back(QVariantMap{{"label", qstr(label)},
                              {"value", value.roundHalfUp(2).toDouble()},
                              {"text", qstr(chartMoney(value))}});
  return out;
}
}  // namespace

DashboardChartsModel::DashboardChartsModel(QObject* parent) : QObject(parent) {}

// The old context is disconnected first, or its notices would go on triggering rounds for a store
// no longer shown.
void DashboardChartsModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &DashboardChartsModel::schedule);
    connect(context_, &StoreContext::storeChanged, this, &DashboardChartsModel::schedule);
  }
  emit storeContextChanged();
  schedule();
}

void DashboardChartsModel::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  schedule();
  emit changed();
}

// The zero timer fires once control is back in the event loop, so several notices in a row lead to
// one refresh. The flag is cleared before refresh(), so a notice arriving during it queues another
// round. With `this` as context the timer is dropped if the model is destroyed.
void DashboardChartsModel::schedule() {
  if (!active_ || scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    scheduled_ = false;
    refresh();
  });
}

// Computes nothing itself: the next refresh() is the first to read the new source.
void DashboardChartsModel::setSource(DashboardModel* source) {
  if (source == source_) return;
  source_ = source;
  emit changed();
}

// The years are ascending, so the front is the earliest. Years without data in between can still
// be reached: with 2021 and 2023 in the list, 2022 is selectable.
bool DashboardChartsModel::canPrevious() const {
  return !figures_.years.empty() && figures_.years.front() < year_;
}
bool DashboardChartsModel::canNext() const { return year_ < currentYear_; }

void DashboardChartsModel::previousYear() {
  if (!canPrevious()) return;
  --year_;
  refresh();
}

void DashboardChartsModel::nextYear() {
  if (!canNext()) return;
  ++year_;
  refresh();
}

QString DashboardChartsModel::barsTitle() const {
  return qstr("Umsatz und Ausgaben " + std::to_string(year_) + " (netto)");
}
QString DashboardChartsModel::customersTitle() const {
  return qstr("Umsatzstärkste Kunden " + std::to_string(year_));
}
QString DashboardChartsModel::noCustomers() const {
  return qstr("Noch keine Rechnungen in " + std::to_string(year_) + ".");
}

// The clock is read once, so the current year and the ages of the receivables rest on the same
// moment.
void DashboardChartsModel::refresh() {
  const LocalDateTime at = now();
  currentYear_ = localDay(at).year;
  // 0 means that no year was chosen yet. Later rounds keep the selection, even when the current
  // year moves on.
  if (year_ == 0) year_ = currentYear_;
  Store* s = context_ ? context_->store() : nullptr;
  // The dashboard's figures are shared only if it shows the same context; positions from another
  // store's documents would not fit.
  if (s && source_ && source_->storeContext() == context_) {
    figures_ = chartFigures(*s, source_->passFigures(), year_, at);
  } else if (s) {
    figures_ = chartFigures(*s, year_, at);
  } else {
    figures_ = ChartFigures();
    figures_.year = year_;
    figures_.years = {currentYear_};
  }
  legend_ = {
      QVariantMap{{"label", "Umsatz"},
                  {"value", qstr(chartMoney(figures_.revenueTotal))},
                  {"color", "primary"}},
      QVariantMap{{"label", "Ausgaben"},
                  {"value", qstr(chartMoney(figures_.expenseTotal))},
                  {"color", "outline"}},
      QVariantMap{
          {"label", "Ergebnis"}, {"value", qstr(chartMoney(figures_.result))}, {"color", ""}}};
  revenue_.clear();
  expenses_.clear();
  for (std::size_t m = 0; m < 12; ++m) {
    revenue_.push_back(figures_.revenue[m].toDouble());
    expenses_.push_back(figures_.expenses[m].toDouble());
  }
  std::tie(axisTop_, axisBottom_) = monthBarsRange(figures_.revenue, figures_.expenses);
  axisLabels_.clear();
  const double interval = axisTop_ / 4;
  // Starts at the lowest multiple of the interval inside the axis. A top of 11,500 gives steps of
  // 2,875 and labels at 0, 2,875, 5,750 and 8,625; with a bottom of -3,450 they begin at -2,875.
  // Stopping half a step early leaves out the top line even if the additions round slightly low.
  for (double v = std::ceil(axisBottom_ / interval) * interval; v < axisTop_ - interval / 2;
       v += interval)
    axisLabels_.push_back(QVariantMap{{"value", v}, {"text", qstr(kurz(v))}});
  ages_ = bars({figures_.ages.begin(), figures_.ages.end()});
  customers_ = bars(figures_.topCustomers);
  emit changed();
}

}  // namespace korvane::ui
