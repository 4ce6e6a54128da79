// The tab "Abschluss": the open closing proposals of the fiscal year, its
// balance sheet and income statement beside the previous year's.
#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "data/src/store.h"
#include "ui/books/ledger_ui.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"

namespace korvane::ui {
namespace {

QVariantMap statementRow(const StatementRow& r) {
  return {{"position", qstr(r.position)},
          {"accounts", qstr(accountsLine(r.accounts))},
          {"year", qstr(fmtDe(r.amount) + " €")},
          {"previous", qstr(fmtDe(r.previousAmount) + " €")},
          {"bold", r.level == 0}};
}

// The total adds up the current year's amounts only, never the previous year's. With total false
// the text stays empty, as for the income statement.
QVariantMap statementTable(const std::string& title, const std::vector<StatementRow>& rows,
                           bool total) {
  QVariantList list;
  Decimal sum;
  for (const StatementRow& r : rows) {
    list << statementRow(r);
    sum += r.amount;
  }
  return {{"title", qstr(title)}, {"rows", list}, {"total", total ? qstr(eur(sum)) : QString()}};
}

}  // namespace

// Lists at most twelve accounts and marks the rest with an ellipsis: of 14 accounts the first 12
// appear, followed by " …". No accounts give an empty string, without the word "Konten".
std::string accountsLine(const std::vector<std::string>& accounts) {
  std::string out;
  for (std::size_t i = 0; i < accounts.size() && i < 12; ++i) out += (i ? ", " : "") + accounts[i];
  if (out.empty()) return out;
  return "Konten " + out + (accounts.size() > 12 ? " …" : "");
}

ClosingViewModel::ClosingViewModel(LedgerPageState* state) : QObject(state), state_(state) {}

QString ClosingViewModel::intro() const {
  return qstr(
      "Vorbereitung des Jahresabschlusses " + std::to_string(year_) +
      ": Vorschläge für Abschlussbuchungen zum Ende des Wirtschaftsjahres, Bilanz (§ 266 "
      "HGB, verkürzt) und GuV (§ 275 Abs. 2 HGB) aus dem Hauptbuch, mit Vorjahr. Konten und "
      "Bewertung vor dem Buchen mit der Kanzlei abstimmen. Den verbindlichen Abschluss, die "
      "E-Bilanz und die Steuererklärungen erstellt die Kanzlei.");
}

// The ticks are derived from excluded_, so a proposal that turns up for the first time starts
// ticked. The order is that of proposals_, which setChecked() relies on for its index.
QVariantList ClosingViewModel::proposals() const {
  QVariantList out;
  for (const ClosingProposal& p : proposals_) {
    const ManualBooking& b = p.booking;
    out << QVariantMap{{"title", qstr(b.text + ": " + b.account + " an " + b.counter + "  " +
                                      fmtDe(b.amount) + " €")},
                       {"reason", qstr(p.reason)},
                       {"checked", excluded_.count(proposalKey(p)) == 0}};
  }
  return out;
}

std::vector<ClosingProposal> ClosingViewModel::chosen() const {
  std::vector<ClosingProposal> out;
  for (const ClosingProposal& p : proposals_)
    if (!excluded_.count(proposalKey(p))) out.push_back(p);
  return out;
}

bool ClosingViewModel::canBook() const { return canWrite_ && !busy_ && !chosen().empty(); }

// Recomputes the whole tab from the store. The texts and lists are emptied first, so notes from an
// earlier year cannot linger. excluded_ is left alone: it holds keys, not positions, so what the
// user unticked stays unticked after a recalculation.
void ClosingViewModel::compute(LedgerPageState& state) {
  year_ = state.year();
  proposals_.clear();
  tables_.clear();
  difference_.clear();
  unassigned_.clear();
  Store* s = state.store();
  canWrite_ = s && s->can(Permission::financeWrite);
  if (!s) {
    emit changed();
    return;
  }
  // With start month 7 and year 2024 the fiscal year begins on 1 July 2024; both statements are
  // built from this date.
  const Date start{year_, static_cast<int>(s->company().fiscalYearStartMonth), 1};
  // Users without write permission get no proposals, only the statements.
  if (canWrite_) proposals_ = s->closingProposalsFor(year_);
  const Ledger& ledger = s->ledger();
  sheet_ = balanceSheet(ledger, start);
  pnl_ = profitAndLoss(ledger, start);
  tables_ << statementTable("Bilanz zum " + dateDe(sheet_->date) + ": Aktiva", sheet_->assets, true)
          << statementTable("Passiva", sheet_->liabilities, true)
          << statementTable(
                 "Gewinn- und Verlustrechnung " + std::to_string(year_) + " (Vorjahr rechts)", pnl_,
                 false);
  // Both notes stay empty when there is nothing to report, that is, when the two sides agree and
  // each balance has a position.
  if (!sheet_->difference().isZero())
    difference_ = qstr("Differenz Aktiva/Passiva " + eur(sheet_->difference()) +
                       ": Saldenvorträge oder Kontenzuordnung prüfen.");
  if (!sheet_->unassigned.empty()) {
    std::string items;
    for (const auto& [account, balance] : sheet_->unassigned)
      items += (items.empty() ? "" : "; ") + account + " " + eur(balance);
    unassigned_ = qstr("Ohne Bilanzposition: " + items);
  }
  emit changed();
}

void ClosingViewModel::setChecked(int index, bool checked) {
  if (index < 0 || index >= static_cast<int>(proposals_.size())) return;
  // The index is turned into a key at once, because positions can shift when compute() replaces
  // the list.
  const ProposalKey key = proposalKey(proposals_[static_cast<std::size_t>(index)]);
  if (checked)
    excluded_.erase(key);
  else
    excluded_.insert(key);
  emit changed();
}

// Asks first and books in the callback. Only the keys of the ticked proposals are carried over,
// since proposals_ may be recomputed while the question is open.
void ClosingViewModel::bookChosen() {
  const std::vector<ClosingProposal> picked = chosen();
  // An empty selection must stop here: the question reads the date from picked.front().
  if (picked.empty() || busy_) return;
  std::set<ProposalKey> confirmed;
  for (const ClosingProposal& p : picked) confirmed.insert(proposalKey(p));
  QVariantMap question{
      {"title", "Abschlussbuchungen buchen?"},
      {"message",
       qstr(counted(picked.size(), "Buchung", "Buchungen") + " zum " +
            dateDe(picked.front().booking.date) + ". Bis zur Festschreibung " +
            (picked.size() == 1 ? "lässt sie" : "lassen sie") + " sich ändern oder löschen.")},
      {"ok", "Buchen"}};
  state_->ask("confirm", question, [this, confirmed](bool yes, const QVariantMap&) {
    Store* s = state_->store();
    if (!yes || !s) return;
    // What the user confirmed and is still open, however the list moved meanwhile.
    std::vector<ClosingProposal> book;
    // A proposal must be confirmed, still listed and still ticked. If A and B were confirmed, but
    // B has vanished and C is new, only A is booked.
    for (const ClosingProposal& p : proposals_)
      if (confirmed.count(proposalKey(p)) && !excluded_.count(proposalKey(p))) book.push_back(p);
    // Set and announced before the store call, so canBook() is false while it runs. The flag is
    // reset whether or not the booking succeeded; otherwise the button would stay disabled.
    busy_ = true;
    emit changed();
    std::size_t count = 0;
    const bool booked = storeCall(state_->storeContext(), [&] { count = s->bookClosing(book); });
    busy_ = false;
    excluded_.clear();
    emit changed();
    if (booked)
      state_->toast(counted(count, "Abschlussbuchung", "Abschlussbuchungen") + " gebucht.");
  });
}

// Exports the statements kept from the last compute() without reading the ledger again, so the
// file matches the tables on display. Before the first calculation there is no sheet and the
// result is empty.
QByteArray ClosingViewModel::csvBytes() const {
  if (!sheet_) return {};
  return ansiBytes(closingCsv(*sheet_, pnl_, year_));
}

QString ClosingViewModel::csvName() const {
  return fileName("Abschluss_" + std::to_string(year_), ".csv");
}

}  // namespace korvane::ui
