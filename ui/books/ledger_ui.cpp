// The ledger page's state and the tabs that read the ledger of the period:
// journal, account sheet, trial balance, consultant comparison, VAT view.
#include "ui/books/ledger_ui.h"

#include <algorithm>
#include <exception>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text_case.h"
#include "core/src/ledger/vat_ledger.h"
#include "data/src/store.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"

namespace korvane::ui {
namespace {

std::string joinedEvery(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(sep) : "") + parts[i];
  return out;
}

bool isNumber(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ---- pure parts ----

std::string journalHaystack(const LedgerBooking& b) {
  const DatevBooking& d = b.booking;
  return lowerText((b.nr ? std::to_string(*b.nr) : std::string()) + " " + d.account + " " +
                   d.counter + " " + d.document + " " + d.text);
}

std::string journalTitle(const LedgerBooking& b) {
  const DatevBooking& d = b.booking;
  const std::string& debit = d.debit ? d.account : d.counter;
  const std::string& credit = d.debit ? d.counter : d.account;
  return dateDe(d.date) + "  " + debit + " an " + credit + "  " + eur(d.amount);
}

std::string journalSubtitle(const LedgerBooking& b) {
  const DatevBooking& d = b.booking;
  std::vector<std::string> parts{d.document, d.text};
  if (d.tax && !d.tax->isZero()) parts.push_back("darin Steuer " + eur(*d.tax));
  if (d.kost && !d.kost->empty()) parts.push_back("KOST1 " + *d.kost);
  if (d.kost2 && !d.kost2->empty()) parts.push_back("KOST2 " + *d.kost2);
  return joinedEvery(parts, " · ");
}

std::vector<int> ledgerYears(const Ledger& ledger, int current) {
  std::vector<int> years = ledger.bookingYears();
  if (!std::binary_search(years.begin(), years.end(), current))
    years.insert(std::upper_bound(years.begin(), years.end(), current), current);
  return years;
}

void JournalIndex::reset(const Ledger& ledger, const Date& from, const Date& to, bool onlyFixed) {
  clear();
  inPeriod_ = ledger.bookingsIn(from, to);
  if (onlyFixed) std::erase_if(inPeriod_, [](const LedgerBooking* b) { return b->preview; });
  shown_ = inPeriod_;
}

const std::vector<const LedgerBooking*>& JournalIndex::filter(std::string_view query) {
  std::string q = lowerText(query);
  std::replace(q.begin(), q.end(), '\n', ' ');
  if (q.empty()) {
    shown_ = inPeriod_;
    return shown_;
  }
  if (!indexed_) {
    starts_.reserve(inPeriod_.size() + 1);
    for (const LedgerBooking* b : inPeriod_) {
      starts_.push_back(texts_.size());
      texts_ += journalHaystack(*b);
      texts_ += '\n';
    }
    starts_.push_back(texts_.size());
    indexed_ = true;
  }
  // One pass over the texts; a hit moves on to the next booking's text.
  shown_.clear();
  std::size_t at = texts_.find(q);
  while (at != std::string::npos) {
    const auto k = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) -
                                            starts_.begin() - 1);
    shown_.push_back(inPeriod_[k]);
    at = texts_.find(q, starts_[k + 1]);
  }
  return shown_;
}

void JournalIndex::clear() {
  inPeriod_.clear();
  shown_.clear();
  texts_.clear();
  texts_.shrink_to_fit();
  starts_.clear();
  indexed_ = false;
}

std::string accountSheetCsv(const AccountSheet& sheet, const Date& from) {
  CsvLines csv;
  for (const char* h :
       {"Datum", "Buchungsnr.", "Gegenkonto", "Beleg", "Text", "Soll", "Haben", "Saldo"})
    csv.cell(h);
  csv.end();
  csv.cell(dateDe(from)).cell("").cell("").cell("").cell("Anfangssaldo").cell("").cell("");
  csv.cell(sideAmount(sheet.anfang)).end();
  for (const auto& [p, balance] : sheet.rows) {
    // A quote in the text becomes an apostrophe, as the sheet always wrote it.
    std::string text = p.text;
    std::replace(text.begin(), text.end(), '"', '\'');
    csv.cell(dateDe(p.date)).cell(p.nr ? std::to_string(*p.nr) : std::string());
    csv.cell(p.gegenkonto).text(p.beleg).text(text).amount(p.soll).amount(p.haben);
    csv.cell(sideAmount(balance)).end();
  }
  return csv.str();
}

std::string comparisonCsv(const std::vector<BalanceDifference>& rows) {
  CsvLines csv;
  for (const char* h : {"Konto", "Bezeichnung", "Korvane", "Kanzlei", "Differenz"}) csv.cell(h);
  csv.end();
  for (const BalanceDifference& d : rows)
    csv.cell(d.account).text(d.name).amount(d.own).amount(d.advisor).amount(d.difference()).end();
  return csv.str();
}

std::string closingCsv(const BalanceSheet& sheet, const std::vector<StatementRow>& pnl, int year) {
  CsvLines csv;
  csv.cell("Position").cell(std::to_string(year)).cell(std::to_string(year - 1)).end();
  for (const auto* rows : {&sheet.assets, &sheet.liabilities, &pnl})
    for (const StatementRow& r : *rows)
      csv.text(r.position).amount(r.amount).amount(r.previousAmount).end();
  return csv.str();
}

ProposalKey proposalKey(const ClosingProposal& p) {
  const ManualBooking& b = p.booking;
  return {b.text, normalizeAccountNumber(b.account), normalizeAccountNumber(b.counter),
          b.amount.toFixed(2), b.date.days()};
}

// ---- tabs ----

LedgerRowsTab::LedgerRowsTab(LedgerPageState* state) : BookRowsModel(state), state_(state) {}

void LedgerAccountRowsTab::open(int row) {
  if (row < 0 || row >= size()) return;
  if (const BookRow r = this->row(row); r.tappable) state_->showSheet(ss(r.key));
}

// ---- journal ----

void JournalModel::setQuery(const QString& query) {
  std::string q = ss(query);
  if (q == query_) return;
  query_ = std::move(q);
  emit queryChanged();
  begin();
  index_.filter(query_);
  finish();
}

BookRow JournalModel::row(int i) const {
  const LedgerBooking& b = index_.at(static_cast<std::size_t>(i));
  BookRow r{.title = qstr(journalTitle(b)), .subtitle = qstr(journalSubtitle(b))};
  r.leading = b.nr ? QString::number(*b.nr) : QString("Vorschau");
  r.leadingMuted = !b.nr;
  return r;
}

void JournalModel::compute(LedgerPageState& state) {
  begin();
  if (Store* s = state.store()) {
    const auto [from, to] = state.range();
    index_.reset(s->ledger(), from, to, state.onlyFixed());
    index_.filter(query_);
  } else {
    index_.clear();
  }
  finish();
}

void JournalModel::drop() {
  begin();
  index_.clear();
  finish();
}

// ---- account sheet ----

BookRow AccountSheetModel::row(int i) const {
  const auto& [p, balance] = sheet_->rows[static_cast<std::size_t>(i)];
  std::string counterName;
  auto it = std::lower_bound(counterNames_.begin(), counterNames_.end(), p.gegenkonto,
                             [](const auto& e, const std::string& n) { return e.first < n; });
  if (it != counterNames_.end() && it->first == p.gegenkonto) counterName = it->second;
  BookRow r;
  r.leading = qstr(dateDe(p.date));
  r.title = qstr(p.text + "  ·  Gegenkonto " + p.gegenkonto +
                 (counterName.empty() ? "" : " " + counterName));
  r.subtitle =
      qstr((p.nr ? "Nr. " + std::to_string(*p.nr) : std::string("Vorschau")) + " · " + p.beleg);
  r.trailing = qstr(!p.soll.isZero() ? "S " + fmtDe(p.soll) : "H " + fmtDe(p.haben));
  r.strong = qstr(sideAmount(balance));
  return r;
}

void AccountSheetModel::compute(LedgerPageState& state) {
  begin();
  sheet_.reset();
  heading_.clear();
  accounts_.clear();
  counterNames_.clear();
  if (Store* s = state.store()) {
    const Ledger& ledger = s->ledger();
    for (const LedgerAccount& a : ledger.chart().all()) {
      std::string text = a.number + " " + a.name;
      accounts_.emplace_back(text, lowerText(text));
      counterNames_.emplace_back(a.number, a.name);
    }
    std::sort(counterNames_.begin(), counterNames_.end());
    if (!state.accountNumber().empty()) {
      const auto [from, to] = state.range();
      sheet_ = ledger.sheet(state.accountNumber(), from, to, !state.onlyFixed());
      const AccountSheet& sh = *sheet_;
      heading_ = qstr(sh.account.number + " " + sh.account.name + " (" +
                      std::string(label(sh.account.kind)) + ") · Anfang " + sideAmount(sh.anfang) +
                      " · Soll " + eur(sh.debit()) + " · Haben " + eur(sh.credit()) + " · Ende " +
                      sideAmount(sh.closing()));
    }
  }
  finish();
  emit sheetChanged();
}

void AccountSheetModel::drop() {
  begin();
  sheet_.reset();
  finish();
}

QStringList AccountSheetModel::suggestions(const QString& text) const {
  QStringList out;
  const std::string q = lowerText(ss(text));
  if (q.empty()) return out;
  for (const auto& [shown, lower] : accounts_) {
    if (lower.find(q) == std::string::npos) continue;
    out << qstr(shown);
    if (out.size() == 30) break;
  }
  return out;
}

void AccountSheetModel::enter(const QString& text) {
  const QString first = text.trimmed().section(' ', 0, 0, QString::SectionSkipEmpty);
  state_->showSheet(ss(first));
}

void AccountSheetModel::choose(const QString& suggestion) { enter(suggestion); }

QByteArray AccountSheetModel::csvBytes() const {
  if (!sheet_) return {};
  return ansiBytes(accountSheetCsv(*sheet_, state_->range().first));
}

QString AccountSheetModel::csvName() const {
  return fileName("Kontoblatt_" + state_->accountNumber() + "_" + std::to_string(state_->year()),
                  ".csv");
}

// ---- trial balance ----

BookRow TrialBalanceModel::row(int i) const {
  const SusaRow& r = rows_[static_cast<std::size_t>(i)];
  BookRow b;
  b.leading = qstr(r.konto);
  b.title = qstr(r.bezeichnung + (r.vorschau ? " *" : ""));
  b.subtitle = qstr("EB " + sideAmount(r.eb) + " · Zeitraum S " + fmtDe(r.sollZeitraum) + " / H " +
                    fmtDe(r.habenZeitraum) + " · kumuliert S " + fmtDe(r.sollKumuliert) + " / H " +
                    fmtDe(r.habenKumuliert));
  b.strong = qstr(sideAmount(r.balance()));
  b.key = qstr(r.konto);
  b.tappable = !r.konto.empty();  // the carried result has no sheet
  return b;
}

void TrialBalanceModel::compute(LedgerPageState& state) {
  begin();
  rows_.clear();
  if (Store* s = state.store()) {
    const auto [from, to] = state.range();
    rows_ = s->ledger().shownTrialBalance(from, to, !state.onlyFixed());
  }
  Decimal sum;
  std::size_t accounts = 0;
  for (const SusaRow& r : rows_) {
    sum += r.balance();
    if (!r.konto.empty()) ++accounts;
  }
  heading_ = qstr(counted(accounts, "Konto", "Konten") + " · Summe der Salden " + eur(sum) +
                  (sum.isZero() ? " (ausgeglichen)" : ""));
  finish();
  emit rowsChanged();
}

QByteArray TrialBalanceModel::csvBytes() const { return ansiBytes(trialBalanceCsv(rows_)); }

QString TrialBalanceModel::csvName() const {
  return fileName("SuSa_" + dateDe(state_->range().second), ".csv");
}

// ---- comparison ----

bool ComparisonModel::loaded() const { return state_->advisor().has_value(); }

BookRow ComparisonModel::row(int i) const {
  const BalanceDifference& d = rows_[static_cast<std::size_t>(i)];
  BookRow r;
  r.leading = qstr(d.account);
  r.title = qstr(d.name);
  r.subtitle = qstr("Korvane " + sideAmount(d.own) + " · Kanzlei " + sideAmount(d.advisor));
  r.strong = qstr(eur(d.difference()));
  r.error = true;
  r.key = qstr(d.account);
  r.tappable = isNumber(d.account);
  return r;
}

void ComparisonModel::compute(LedgerPageState& state) {
  begin();
  rows_.clear();
  status_.clear();
  Store* s = state.store();
  if (s && state.advisor()) {
    const AdvisorBalanceImport& a = *state.advisor();
    const auto [from, to] = state.range();
    const Ledger& ledger = s->ledger();
    rows_ = compareBalances(ledger.trialBalance(from, to, !state.onlyFixed()), a.balances,
                            ledger.chart(), state.personsAsSum());
    std::string text = state.advisorFile() + ": " + counted(a.balances.size(), "Konto", "Konten") +
                       " gelesen" + (a.columns.empty() ? "" : " (" + a.columns + ")");
    // Without a balance read, the one message says why, not which lines went.
    if (!a.balances.empty() && !a.skipped.empty())
      text += ", " + counted(a.skipped.size(), "Zeile", "Zeilen") + " übersprungen";
    text += ". " + (rows_.empty() ? std::string("Keine Abweichung.")
                                  : counted(rows_.size(), "Abweichung", "Abweichungen") + ".");
    status_ = qstr(text);
  }
  finish();
  emit rowsChanged();
}

QByteArray ComparisonModel::csvBytes() const { return ansiBytes(comparisonCsv(rows_)); }

QString ComparisonModel::csvName() const {
  return fileName("Abgleich_Kanzlei_" + dateDe(state_->range().second), ".csv");
}

// ---- VAT view ----

void VatViewModel::compute(LedgerPageState& state) {
  boxes_.clear();
  payable_.clear();
  cashNote_.clear();
  agreement_.clear();
  unassigned_.clear();
  deviates_ = false;
  Store* s = state.store();
  if (!s) {
    emit changed();
    return;
  }
  const auto [from, to] = state.range();
  const LedgerVatReturn ledger = vatReturnFromLedger(s->ledger(), from, to, !state.onlyFixed());
  const std::vector<Expense> expenses(s->expenses.begin(), s->expenses.end());
  const std::vector<CashBook> cash(s->cashBooks.begin(), s->cashBooks.end());
  const VatReturn records =
      s->books().vatReturn(s->books().documents(), expenses, from, to.addDays(1), cash);
  auto line = [&](const std::string& kz, const std::string& label,
                  const std::optional<Decimal>& base, const std::optional<Decimal>& tax) {
    boxes_ << QVariantMap{{"kz", qstr(kz)},
                          {"label", qstr(label)},
                          {"base", base ? qstr(eur(*base)) : QString()},
                          {"tax", tax ? qstr(eur(*tax)) : QString()}};
  };
  for (const VatBox& b : ledger.boxes)
    line(b.kz,
         b.bezeichnung + (b.konten.empty() ? "" : " (Konten " + joinedEvery(b.konten, ", ") + ")"),
         b.bemessungsgrundlage, b.steuer);
  if (!ledger.kz85.isZero())
    line("84/85", "Leistungen nach § 13b UStG (Empfänger), Bemessungsgrundlage zurückgerechnet",
         ledger.kz84, ledger.kz85);
  line("66", "Vorsteuer aus Rechnungen anderer Unternehmer", std::nullopt, ledger.kz66);
  if (!ledger.kz67.isZero()) line("67", "Vorsteuer nach § 13b UStG", std::nullopt, ledger.kz67);
  payable_ = {{"kz", "83"},
              {"label", "Verbleibende Umsatzsteuer-Vorauszahlung (Überschuss negativ)"},
              {"base", QString()},
              {"tax", qstr(eur(ledger.payable()))}};
  if (s->company().cashAccounting)
    cashNote_ =
        "Ist-Versteuerung ist eingestellt: maßgeblich ist die Voranmeldung unter Auswertungen "
        "(nach Zahlungseingang). Diese Ansicht dient nur zum Vergleich.";
  const Decimal deviation = ledger.payable() - records.payable();
  deviates_ = !deviation.isZero();
  agreement_ = deviates_
                   ? qstr("Abweichung zur Voranmeldung aus den Vorgängen (" +
                          eur(records.payable()) + "): " + eur(deviation) +
                          ". Ursachen können freie Buchungen, Kasse, Skonti oder Buchungen auf "
                          "Konten ohne Steuerautomatik sein.")
                   : qstr("Stimmt mit der Voranmeldung aus den Vorgängen überein (" +
                          eur(records.payable()) + ").");
  if (!ledger.unassigned.empty()) {
    std::vector<std::string> items;
    for (const UnassignedRevenue& u : ledger.unassigned)
      items.push_back(u.account + " " + u.name + " " + eur(u.amount));
    unassigned_ = qstr("Erlöskonten ohne Kennzahl: " + joinedEvery(items, "; ") +
                       ". Kennzahl mit der Kanzlei klären.");
  }
  emit changed();
}

// ---- the page state ----

LedgerPageState::LedgerPageState(QObject* parent)
    : QObject(parent),
      journal_(this),
      sheet_(this),
      susa_(this),
      bookings_(this),
      comparison_(this),
      closing_(this) {
  vat_.setParent(this);
}

void LedgerPageState::componentComplete() {
  complete_ = true;
  if (year_ == 0) year_ = (context_ ? context_->now() : LocalDateTime::now()).date().year;
  changedOutside();
}

void LedgerPageState::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &LedgerPageState::changedOutside);
  emit storeContextChanged();
  if (complete_) {
    if (year_ == 0 && context_) year_ = context_->now().date().year;
    changedOutside();
  }
}

Store* LedgerPageState::store() const { return context_ ? context_->store() : nullptr; }

bool LedgerPageState::canWrite() const {
  Store* s = store();
  return s && s->can(Permission::financeWrite);
}

void LedgerPageState::setTab(int tab) {
  if (tab < journalTab || tab > closingTab || tab == tab_) return;
  tab_ = tab;
  emit tabChanged();
  refresh();
}

void LedgerPageState::setYear(int year) {
  if (year <= 0 || year == year_) return;
  year_ = year;
  periodMoved();
}

void LedgerPageState::setMonth(int month) {
  if (month < 0 || month > 12) month = 0;
  if (month == month_) return;
  month_ = month;
  periodMoved();
}

void LedgerPageState::setOnlyFixed(bool on) {
  if (on == onlyFixed_) return;
  onlyFixed_ = on;
  periodMoved();
}

void LedgerPageState::setPersonsAsSum(bool on) {
  if (on == personsAsSum_) return;
  personsAsSum_ = on;
  periodMoved();
}

std::pair<Date, Date> LedgerPageState::range() const {
  Store* s = store();
  const int start = s ? static_cast<int>(s->company().fiscalYearStartMonth) : 1;
  return ledgerPeriod(year_, month_, start);
}

QString LedgerPageState::periodText() const {
  const auto [from, to] = range();
  return qstr(dateDe(from) + " bis " + dateDe(to));
}

QVariantList LedgerPageState::years() const {
  QVariantList out;
  for (int y : years_) out << y;
  return out;
}

QStringList LedgerPageState::months() const {
  QStringList out{"ganzes Wirtschaftsjahr"};
  for (int m = 1; m <= 12; ++m) out << qstr(monthNameDe(m));
  return out;
}

LedgerTab* LedgerPageState::tabModel(int tab) {
  switch (tab) {
    case journalTab:
      return &journal_;
    case sheetTab:
      return &sheet_;
    case susaTab:
      return &susa_;
    case bookingsTab:
      return &bookings_;
    case comparisonTab:
      return &comparison_;
    case vatTab:
      return &vat_;
    default:
      return &closing_;
  }
}

void LedgerPageState::refresh() {
  if (!complete_ || !stale_[static_cast<std::size_t>(tab_)]) return;
  stale_[static_cast<std::size_t>(tab_)] = false;
  try {
    tabModel(tab_)->compute(*this);
  } catch (const std::exception& e) {
    // The tab shows what it had; the log learns why.
    reportUnexpected(e);
  }
}

void LedgerPageState::periodMoved() {
  for (int t = journalTab; t <= closingTab; ++t) {
    stale_[static_cast<std::size_t>(t)] = true;
    if (t != tab_) tabModel(t)->drop();
  }
  emit periodChanged();
  refresh();
}

void LedgerPageState::changedOutside() {
  if (!complete_) return;
  Store* s = store();
  const int current = (context_ ? context_->now() : LocalDateTime::now()).date().year;
  years_ = s ? ledgerYears(s->ledger(), current) : std::vector<int>{current};
  emit yearsChanged();
  emit rightsChanged();
  periodMoved();
}

void LedgerPageState::showSheet(const std::string& account) {
  setAccount(account);
  setTab(sheetTab);
}

void LedgerPageState::setAccount(const std::string& account) {
  const std::string normalized = normalizeAccountNumber(account);
  if (normalized == account_) return;
  account_ = normalized;
  emit accountChanged();
  stale_[sheetTab] = true;
  if (tab_ != sheetTab) sheet_.drop();
  refresh();
}

void LedgerPageState::toast(const std::string& text, bool error) const {
  if (context_) context_->toast(qstr(text), error);
}

void LedgerPageState::ask(const QString& kind, QVariantMap content, Asker::Resume resume) {
  const Question q = asker_.ask(kind, std::move(content), std::move(resume));
  emit ask(q.id, q.kind, q.content);
}

void LedgerPageState::answer(int id, bool confirmed, const QVariantMap& values) {
  if (Asker::Resume resume = asker_.take(id)) resume(confirmed, values);
}

void LedgerPageState::loadAdvisor() { emit chooseFile("advisor"); }

void LedgerPageState::fileChosen(const QString& purpose, const QUrl& file) {
  if (file.isEmpty()) return;
  std::optional<QByteArray> bytes = readChosenFile(context_, file);
  if (!bytes) return;
  if (purpose == "opening") {
    openingBytes(*bytes);
  } else if (purpose == "advisor") {
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    advisorBytes(*bytes, ss(path.section('/', -1)));
  }
}

void LedgerPageState::advisorBytes(const QByteArray& bytes, const std::string& fileName) {
  advisor_ = parseAdvisorBalances(std::string_view(bytes.constData(), bytes.size()));
  advisorFile_ = fileName;
  if (advisor_->balances.empty())
    toast(advisor_->skipped.empty() ? "Keine Salden gelesen." : advisor_->skipped.front(), true);
  stale_[comparisonTab] = true;
  if (tab_ != comparisonTab) comparison_.drop();
  refresh();
}

}  // namespace korvane::ui
