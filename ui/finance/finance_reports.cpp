/*
 * Computes the figures, lists and export archives of a reporting period and feeds them to the
 * models of a finance reports page. Periods run from a first day that counts to an end day that
 * does not, and the free functions take these two bounds together with the store or a copied
 * input. The page model's rebuild passes the period to the result card, fills the tax card and
 * turns everything into display texts, and then emits its change signal. An archive export first
 * copies what it needs from the store on the calling thread; a worker then renders and zips from
 * that copy alone. The page and the result card both listen to the store context, so each
 * refreshes itself when records change.
 */
#include "ui/finance/finance_reports.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/src/base/csv_text.h"
#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/datev/datev.h"
#include "core/src/datev/datev_upload.h"
#include "core/src/files/zip_writer.h"
#include "core/src/ledger/datev_booking.h"
#include "core/src/render/render.h"
#include "core/src/staff/bauabzug.h"
#include "data/src/store.h"
#include "ui/common/dialogs.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"
#include "ui/documents/documents.h"
#include "ui/settings/sealed_ui.h"

namespace korvane::ui {

namespace {

// Period shifts and period ends rely on the carry: month 15 of 2024 is March 2025, and month 0 of
// 2024 is December 2023.
Date firstDayOfMonth(int year, int month) {
  // Month numbers outside 1 to 12 carry into the years around.
  int m = month - 1;
  // Integer division truncates toward zero, so negative months need a formula of their own. Month
  // 0 gives m = -1 and -((11 + 1) / 12) = -1 year; month -11 gives m = -12 and -(23 / 12) = -1,
  // which is still January of the year before.
  int y = year + (m >= 0 ? m / 12 : -((11 - m) / 12));
  // The remainder keeps the sign of its left side in C++: -1 % 12 is -1, and adding 12 makes it
  // 11, which is December counted from zero.
  m = ((m % 12) + 12) % 12;
  return Date{y, m + 1, 1};
}

Date yearEarlier(const Date& d) { return d.addMonths(-12); }

// The start counts and the end does not, so neighbouring periods never share a record: for March,
// 1 April 00:00 is already outside. Callers must pass the first day after the period as the end.
bool inDateRange(const LocalDateTime& at, const Date& start, const Date& end) {
  // A local time compares by its fields, so its day decides; the blocks ask
  // this of every record on each period shift.
  if (!at.isUtc()) return !(at.date() < start) && at.date() < end;
  // The date fields of a UTC time can name another day than the local one, so it is compared as a
  // moment with the local midnights of both bounds.
  return at >= LocalDateTime(start) && at < LocalDateTime(end);
}

// Payment × part ÷ whole, rounded half away from zero to cents.
Decimal share(const Decimal& amount, const Decimal& part, const Decimal& whole) {
  // Multiplying first leaves a single rounding at the end: 50.00 paid on an invoice of 119.00
  // gross and 100.00 net gives 5000 / 119 = 42.02. The whole must not be zero, which callers check
  // beforehand.
  return (amount * part).div(whole, 2);
}

QString eurQ(const Decimal& v) { return qstr(eur(v)); }

// Revenue subtracts the net of these types, and the search for referenced invoices treats them as
// documents that point to an invoice, never as the invoice itself.
bool isCreditSide(DocType t) { return t == DocType::creditNote || t == DocType::cancellation; }

}  // namespace

// ---- period ----

Date ReportPeriod::start() const {
  // The day of the anchor never matters, and for a year its month does not either. For a quarter,
  // integer division finds the first month: August gives (8 - 1) / 3 * 3 + 1 = 7, so July.
  switch (kind) {
    case PeriodKind::month:
      return firstDayOfMonth(anchor.year, anchor.month);
    case PeriodKind::quarter:
      return firstDayOfMonth(anchor.year, (anchor.month - 1) / 3 * 3 + 1);
    case PeriodKind::year:
      break;
  }
  return Date{anchor.year, 1, 1};
}

// Returns the first day after the period, which is also the start of the next one. December and
// the fourth quarter ask for month 13, which carries into January of the next year.
Date ReportPeriod::end() const {
  const Date s = start();
  switch (kind) {
    case PeriodKind::month:
      return firstDayOfMonth(s.year, s.month + 1);
    case PeriodKind::quarter:
      return firstDayOfMonth(s.year, s.month + 3);
    case PeriodKind::year:
      break;
  }
  return Date{s.year + 1, 1, 1};
}

// Gives "03/2024", "Q3/2024" or "2024". The text is for display and contains a slash for months
// and quarters, so file names take fileLabel() instead.
std::string ReportPeriod::label() const {
  char buf[40];
  switch (kind) {
    case PeriodKind::month:
      std::snprintf(buf, sizeof buf, "%02d/%04d", anchor.month, anchor.year);
      return buf;
    case PeriodKind::quarter:
      std::snprintf(buf, sizeof buf, "Q%d/%04d", (anchor.month - 1) / 3 + 1, anchor.year);
      return buf;
    case PeriodKind::year:
      break;
  }
  std::snprintf(buf, sizeof buf, "%04d", anchor.year);
  return buf;
}

// A slash in a file name would be read as a folder, so "03/2024" becomes "03-2024".
std::string ReportPeriod::fileLabel() const {
  std::string s = label();
  std::replace(s.begin(), s.end(), '/', '-');
  return s;
}

// Moves the anchor by whole periods and puts it on the first of a month. It need not be the first
// month of a quarter: from May 2024 one quarter back lands on February, and start() derives
// January from it.
ReportPeriod ReportPeriod::shifted(int delta) const {
  const int step = kind == PeriodKind::month ? 1 : kind == PeriodKind::quarter ? 3 : 12;
  return {kind, firstDayOfMonth(anchor.year, anchor.month + step * delta)};
}

// Boxes that are not in the table give an empty text; the caller still shows such a row with its
// box number and amount.
std::string vatBoxLabel(std::string_view kennzahl) {
  static const std::array<std::pair<std::string_view, std::string_view>, 9> kLabels{{
      {"81", "Lieferungen und Leistungen 19 %"},
      {"86", "Lieferungen und Leistungen 7 %"},
      {"87", "Nullsteuersatz Photovoltaik (§ 12 Abs. 3)"},
      {"60", "Leistungen nach § 13b, Steuer schuldet Empfänger"},
      {"41", "Innergemeinschaftliche Lieferungen"},
      {"21", "Nicht steuerbare sonstige Leistungen EU (§ 18b)"},
      {"43", "Steuerfreie Umsätze mit Vorsteuerabzug (Ausfuhr)"},
      {"48", "Steuerfreie Umsätze ohne Vorsteuerabzug"},
      {"45", "Übrige nicht steuerbare Umsätze"},
  }};
  for (const auto& [box, text] : kLabels)
    if (box == kennzahl) return std::string(text);
  return {};
}

// ---- overview ----

Overview reportOverview(const Store& store, const Books& books, const Date& start,
                        const Date& end) {
  // Revenue follows the document date, while income and expenses follow the payment dates. An
  // invoice of December that is paid in January is revenue of the old year and income of the new
  // one.
  Overview o;
  // The books' own list: their cached totals serve it.
  for (const SalesDoc& d : books.documents()) {
    // Drafts and documents that are not invoice-like, such as offers, count neither as revenue nor
    // as income, even if payments are attached to them.
    if (!d.finalizedAt || !isInvoiceLike(d.type)) continue;
    if (inDateRange(d.date, start, end)) {
      const Decimal net = books.netOf(d);
      o.revenue += isCreditSide(d.type) ? -net : net;
    }
    // The payments are scanned before any total is asked for, so documents without a payment in
    // the period cost no gross or net calculation.
    bool anyPayment = false;
    for (const Payment& p : d.payments) anyPayment |= inDateRange(p.date, start, end);
    if (!anyPayment) continue;
    const Decimal gross = books.grossOf(d);
    // The gross is the divisor of share(), so a document that adds up to zero has to be left out
    // here.
    if (gross.isZero()) continue;
    const Decimal net = books.netOf(d);
    for (const Payment& p : d.payments) {
      // Write-offs, discounts and roundings move no money.
      if (!inDateRange(p.date, start, end) || p.method == "Forderungsausfall" ||
          reducesExpenseConsideration(p.method))
        continue;
      // Income is shown net, so a payment counts only with the net part of the gross it settles:
      // the full 119.00 on a net of 100.00 adds 100.00.
      o.income += share(p.amount, net, gross);
    }
  }
  for (const Expense& e : store.expenses) {
    // Works like the sales side: only payments dated in the period count, in proportion of net to
    // gross. The date of the expense itself plays no part.
    bool anyPayment = false;
    for (const Payment& p : e.payments) anyPayment |= inDateRange(p.date, start, end);
    if (!anyPayment) continue;
    const Decimal gross = e.gross();
    if (gross.isZero()) continue;
    const Decimal net = e.net();
    for (const Payment& p : e.payments) {
      if (!inDateRange(p.date, start, end) || reducesExpenseConsideration(p.method)) continue;
      o.expenses += share(p.amount, net, gross);
    }
  }
  for (const CashBook& b : store.cashBooks) {
    // The index covers the whole cash book and not only the period, because a reversal may undo an
    // entry of an earlier month. Its keys are views into the entries' own identifiers, so the
    // entries must not change while it is in use; on duplicates the first entry wins.
    std::unordered_map<std::string_view, const CashEntry*> byId;
    for (const CashEntry& e : b.entries) byId.emplace(e.id, &e);
    for (const CashEntry& e : b.entries) {
      if (!inDateRange(e.date, start, end)) continue;
      // An entry is classed by its own kind, but a reversal by the kind of the entry it undoes, so
      // that it corrects the same figure. The amount and date always come from the reversal
      // itself.
      const CashEntry* decides = &e;
      if (e.kind == CashKind::reversal) {
        auto it = e.reversesId ? byId.find(*e.reversesId) : byId.end();
        // Without its original a reversal cannot be assigned to income or expenses and is left
        // out. Only one step is followed: a reversal of a reversal matches no kind below and
        // counts nowhere either.
        if (it == byId.end()) continue;
        decides = it->second;
      }
      if (decides->kind == CashKind::income)
        o.income += e.net();
      else if (decides->kind == CashKind::expense || decides->kind == CashKind::difference)
        o.expenses -= e.net();
    }
  }
  return o;
}

// A change from zero has no percentage, so it reads "neu", or stays empty if both values are zero.
std::string changeText(const Decimal& current, const Decimal& previous) {
  if (previous.isZero()) return current.isZero() ? std::string() : std::string("neu");
  // Dividing by the absolute previous value keeps the sign as the direction of the change even
  // below zero: from -200 to -100 is 100 / 200, shown as "+50,0 %". Floating point is enough here,
  // as the result is only displayed.
  const double q =
      (current.toDouble() - previous.toDouble()) / std::abs(previous.toDouble()) * 100.0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%.1f %%", q >= 0 ? "+" : "", q);
  std::string s = buf;
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// Rows are paired by position and not by label, so both reports must list their rows in the same
// order. Any mode other than "guv" takes the BWA rows.
std::vector<CompareRow> resultRows(const ResultReport& report, const ResultReport& previous,
                                   const std::string& mode) {
  const auto now = mode == "guv" ? report.guvRows() : report.bwaRows();
  const auto before = mode == "guv" ? previous.guvRows() : previous.bwaRows();
  std::vector<CompareRow> out;
  out.reserve(now.size());
  // A row that the previous report lacks is compared with zero instead of reading past its end.
  for (std::size_t i = 0; i < now.size(); ++i)
    out.push_back({now[i].label, now[i].amount, i < before.size() ? before[i].amount : Decimal(),
                   now[i].total});
  return out;
}

std::string resultCsv(const std::vector<CompareRow>& rows, const ResultReport& report,
                      const std::string& label) {
  // The fields are written without quotes, so a semicolon inside a label would start a new column.
  auto clean = [](std::string s) {
    std::replace(s.begin(), s.end(), ';', ',');
    return s;
  };
  std::string out = "Position;" + label + ";Vorjahr\n";
  for (const CompareRow& r : rows)
    out += clean(r.label) + ";" + fmtDe(r.current) + ";" + fmtDe(r.previous) + "\n";
  // The empty line separates two tables with different columns: the rows of the report and, below,
  // each account behind them.
  out += "\nKonto;Bezeichnung;Gruppe;Betrag\n";
  for (const auto& [account, a] : report.accounts()) {
    auto g = report.accountGroups().find(account);
    // The parameter named label hides the function of that name, hence the full qualification. An
    // account without a group keeps an empty column, so that the amount stays in its place.
    const std::string group =
        g == report.accountGroups().end() ? std::string() : std::string(korvane::label(g->second));
    out += account + ";" + clean(a.label) + ";" + group + ";" + fmtDe(a.amount) + "\n";
  }
  return out;
}

// Mode "bwa" with the label "03/2024" gives "BWA_03-2024.csv".
std::string resultFileName(const std::string& mode, const std::string& label) {
  std::string upper = mode;
  // toupper is undefined for negative values, which a plain char can have; the cast through
  // unsigned char prevents that.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string l = label;
  std::replace(l.begin(), l.end(), '/', '-');
  return upper + "_" + l + ".csv";
}

QVariantList compareRowsFor(const std::vector<CompareRow>& rows) {
  QVariantList out;
  // The change is worked out from the exact amounts, not from the formatted texts beside it.
  for (const CompareRow& r : rows)
    out.push_back(QVariantMap{{"label", qstr(r.label)},
                              {"current", eurQ(r.current)},
                              {"previous", eurQ(r.previous)},
                              {"change", qstr(changeText(r.current, r.previous))},
                              {"emphasised", r.emphasised}});
  return out;
}

// ---- construction withholding tax ----

ConstructionTaxCardView constructionTaxCard(const Store& store, const Date& start, const Date& end,
                                            const Date& today) {
  ConstructionTaxCardView v;
  // A finished line holds only text and amount, so the payment's time travels beside it until the
  // lists are sorted.
  struct Dated {
    LocalDateTime at;
    TaxCardLine line;
  };
  std::vector<Dated> firm, clients;
  // The yearly totals rest on construction services alone: only those are copied.
  std::vector<Expense> services;
  for (const Expense& e : store.expenses)
    if (e.isConstructionService()) services.push_back(e);
  // Built from the services of all periods before the loop starts, because the check of a single
  // expense depends on yearly totals and not only on the period shown.
  const ConstructionTaxYears years(services);
  for (const Expense& e : store.expenses) {
    // Payments are looked at before the expense's own date, since tax can be withheld in this
    // period on an expense of an earlier one. Swapping the two date tests would lose such
    // withholdings.
    for (const Payment& p : e.payments) {
      if (p.method != kWithholdingMethod || !inDateRange(p.date, start, end)) continue;
      firm.push_back({p.date,
                      {e.supplierName + " " + e.documentNumber + ", Zahlung " + dateDe(p.date) +
                           ", fällig " + dateDe(Bauabzug::dueDateFor(p.date.date())),
                       p.amount}});
    }
    // From here on the expense's own date decides: a missing withholding is listed in the period
    // of the expense.
    if (!inDateRange(e.date, start, end)) continue;
    const ConstructionTaxCheck check = years.check(e, store.contact(e.contactId));
    if (check.status == ConstructionTaxStatus::required)
      v.missing.push_back({e.supplierName + " " + e.documentNumber + ", abzuführen bis " +
                               dateDe(check.dueDate.value_or(Date{})),
                           check.amount.value_or(Decimal())});
  }
  // The opposite direction: amounts that customers withheld from the firm's own finalised
  // documents, again by payment date.
  for (const SalesDoc& d : store.docs) {
    if (!d.finalizedAt) continue;
    for (const Payment& p : d.payments) {
      if (p.method != kWithholdingMethod || !inDateRange(p.date, start, end)) continue;
      clients.push_back(
          {p.date, {d.number.value_or("") + " " + d.buyerName + ", " + dateDe(p.date), p.amount}});
    }
  }
  auto byDate = [](const Dated& a, const Dated& b) { return a.at < b.at; };
  // The stable sort leaves payments of the same time in the order of the records, so the card does
  // not reshuffle between rebuilds.
  std::stable_sort(firm.begin(), firm.end(), byDate);
  std::stable_sort(clients.begin(), clients.end(), byDate);
  for (Dated& f : firm) {
    // The amount has to be added before the line is moved away in the next statement.
    v.withheldSum += f.line.amount;
    v.withheld.push_back(std::move(f.line));
  }
  for (Dated& c : clients) {
    v.byClientsSum += c.line.amount;
    v.byClients.push_back(std::move(c.line));
  }
  // The warning is about the present day, not the chosen period, so it stays the same when the
  // user pages through earlier months.
  v.warning = Bauabzug::ownCertificateWarning(store.company(), today);
  return v;
}

// ---- booking batch ----

std::string bookingBatchCsv(Store& store, const Date& start, const Date& end) {
  // Any chart setting other than "SKR04" falls back to SKR03; datevPackage() makes the same
  // choice, and both have to agree for the accounts of the two exports to match.
  const DatevAccounts& accounts =
      store.company().chartOfAccounts == "SKR04" ? DatevAccounts::skr04() : DatevAccounts::skr03();
  const DatevExporter exporter(store.books(), accounts);
  // Called without options, so unlike packageInput() this batch does not ask for links to
  // documents.
  const std::vector<DatevBooking> bookings = store.datevBookings(start, end);
  return datevCsv(exporter, bookings, start, end);
}

// ---- receipts archive and DATEV package ----

namespace {

// Compares plain ASCII ranges, so the result does not depend on the locale. The bytes of a UTF-8
// umlaut are not word characters.
bool wordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Runs of other characters than word characters and "-" become one "_".
std::string wordName(std::string_view text) {
  // Both bytes of the "ü" in "Müller" form one run, so the name becomes "M_ller" and not
  // "M__ller". An underscore already in the text is a word character and is kept as it is.
  std::string out;
  bool run = false;
  for (char c : text) {
    if (wordChar(c) || c == '-') {
      out += c;
      run = false;
    } else if (!run) {
      out += '_';
      run = true;
    }
  }
  return out;
}

// The lists quote no fields, so the text itself is changed instead. Works on its own copy; the
// record keeps its text.
std::string fieldText(std::string s) {
  // A ";" or a line break would shift the columns of the list.
  for (char& c : s) {
    if (c == ';') c = ',';
    if (c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

// The index is the position in the list of exported documents, to which the contacts run parallel,
// not the position in the documents. The pointer refers into the input and is valid only as long
// as that lives.
const ContactRecord* contactOf(const ArchiveInput& in, std::size_t k) {
  return k < in.contacts.size() && in.contacts[k] ? &*in.contacts[k] : nullptr;
}

std::string docBase(const SalesDoc& d) {
  return wordName(std::string(label(d.type)) + "_" + d.number.value_or(""));
}

}  // namespace

// Cleans one part of a path. Slashes are replaced in either mode, so a part can never open a
// folder; dots survive only on request, to keep file endings. "../x.pdf" first becomes ".._x.pdf"
// and then "_._x.pdf".
std::string archivePart(std::string_view text, bool dots) {
  std::string out;
  bool run = false;
  for (char c : text) {
    if (wordChar(c) || c == '-' || (dots && c == '.')) {
      out += c;
      run = false;
    } else if (!run) {
      out += '_';
      run = true;
    }
  }
  // No part of a path may climb out of its folder or hide itself.
  if (!out.empty() && out.front() == '.') out.front() = '_';
  return out;
}

// Day and supplier come first so that receipts sort by date in the folder. "Müller GmbH" with
// "Scan 1.pdf" ends in "_M_ller_GmbH_Scan_1.pdf". Different receipts can get the same path, so the
// caller has to make the names unique.
std::string receiptPath(const Date& day, std::string_view supplier, std::string_view fileName) {
  return "Eingangsbelege/" + archivePart(day.toIso() + "_" + std::string(supplier) + "_", false) +
         archivePart(fileName, true);
}

namespace {

// Positions in the books' list of what the exports' figures of the chosen
// documents rest on besides themselves: the credit notes that count for
// their open amounts, and the invoices their PDFs name (the one a credit
// note or cancellation refers to, those whose progress billing a final
// invoice deducts, through their own preceding numbers). Each is looked up
// as the PDF does, as the first finalised invoice of its identifier or
// number; more than needed does no harm, as nothing looked up comes before it.
std::vector<std::size_t> restingOn(const Books& books, const std::vector<std::size_t>& chosen) {
  const SalesDocs& all = books.documents();
  // The largest value of the type, which no position in a list can reach, stands for "not found".
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> out;
  bool indexed = false;
  std::unordered_map<std::string_view, std::size_t> byId, byNumber;
  // The two maps are built only when a credit note, a cancellation or a progress billing chain
  // needs them, so a period without any skips the pass over all documents. Their keys are views
  // into the documents, which must stay unchanged meanwhile.
  const auto index = [&] {
    if (indexed) return;
    indexed = true;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const SalesDoc& d = all[i];
      if (!d.isFinal() || !isInvoiceLike(d.type) || isCreditSide(d.type)) continue;
      // emplace leaves an existing key alone, and that is what makes the first finalised invoice
      // win on a duplicate identifier or number.
      byId.emplace(d.id, i);
      if (d.number) byNumber.emplace(*d.number, i);
    }
  };
  const auto find = [&](const std::unordered_map<std::string_view, std::size_t>& map,
                        const std::string* key) {
    if (!key) return kNone;
    auto it = map.find(*key);
    return it == map.end() ? kNone : it->second;
  };
  std::vector<std::size_t> chains;
  for (std::size_t i : chosen) {
    const SalesDoc& d = all[i];
    // The open amount of an invoice depends on its credit notes, which may be dated after the
    // period. Without them the copied books would show too much as open.
    for (const SalesDoc* note : books.creditNotesFor(d))
      if (auto at = books.documentPosition(*note)) out.push_back(*at);
    if (isCreditSide(d.type)) {
      index();
      // A credit note or cancellation can name its invoice in up to three ways. All hits are
      // taken, as a needless copy costs less than a missing reference in the PDF.
      const std::string* number =
          d.precedingNumbers.empty() ? nullptr : &d.precedingNumbers.front();
      for (std::size_t ref :
           {find(byId, d.cancelsId ? &*d.cancelsId : nullptr),
            find(byId, d.sourceDocId ? &*d.sourceDocId : nullptr), find(byNumber, number)})
        if (ref != kNone) out.push_back(ref);
    }
    if (d.prepaidGross && !d.precedingNumbers.empty()) chains.push_back(i);
  }
  // Marks what the walk has already collected. Numbers that refer to each other in a circle
  // therefore end it instead of looping, and a chain shared by two invoices is followed once.
  std::vector<bool> seen(chains.empty() ? 0 : all.size());
  while (!chains.empty()) {
    const std::size_t i = chains.back();
    chains.pop_back();
    index();
    for (const std::string& n : all[i].precedingNumbers) {
      const std::size_t earlier = find(byNumber, &n);
      if (earlier == kNone || seen[earlier]) continue;
      seen[earlier] = true;
      out.push_back(earlier);
      // The found invoice may itself name earlier ones, so it joins the work list: a final invoice
      // naming number 4, which in turn names number 3, brings in both.
      chains.push_back(earlier);
    }
  }
  // The result is unsorted and may contain duplicates or chosen documents; archiveInput() sorts
  // and thins it out.
  return out;
}

}  // namespace

// Must run where the store may be read. Afterwards the input holds its own copies, so a worker can
// build the archive while the user goes on changing records.
ArchiveInput archiveInput(Store& store, const Date& start, const Date& end,
                          const std::string& label, bool invoicesOnly) {
  ArchiveInput in{.company = store.company(), .start = start, .end = end, .label = label};
  // Only what the worker reads is copied, not all documents.
  const Books& books = store.books();
  const SalesDocs& all = books.documents();
  std::vector<std::size_t> chosen, taken;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const SalesDoc& d = all[i];
    if (!d.finalizedAt || !inDateRange(d.date, start, end)) continue;
    // For the package only invoice-like documents that were not taken over get an image. The
    // taken-over ones are copied for the count in the notes but never enter the list of exported
    // documents.
    if (invoicesOnly && (!isInvoiceLike(d.type) || d.isTakenOver())) {
      // The package's notes count the period's taken-over invoices.
      if (isInvoiceLike(d.type)) taken.push_back(i);
      continue;
    }
    chosen.push_back(i);
  }
  std::vector<std::size_t> copied = restingOn(books, chosen);
  copied.insert(copied.end(), chosen.begin(), chosen.end());
  copied.insert(copied.end(), taken.begin(), taken.end());
  // Sorting restores the order of the books, so "the first invoice with this number" means the
  // same in the copy as in the original list. Both unique and the lower_bound below need the
  // sorted order.
  std::sort(copied.begin(), copied.end());
  copied.erase(std::unique(copied.begin(), copied.end()), copied.end());
  in.documents.reserve(copied.size());
  for (std::size_t i : copied) in.documents.push_back(all[i]);
  for (std::size_t i : chosen) {
    // Translates positions in the books into positions in the copy: with 2, 5 and 9 copied, a
    // chosen 5 becomes 1. The search always hits, because everything chosen was copied.
    in.exported.push_back(static_cast<std::size_t>(
        std::lower_bound(copied.begin(), copied.end(), i) - copied.begin()));
    const ContactRecord* c = store.contact(all[i].contactId);
    // A document without a contact gets an empty slot, so contacts and exported documents keep the
    // same index.
    in.contacts.push_back(c ? std::optional<ContactRecord>(*c) : std::nullopt);
  }
  for (const Expense& e : store.expenses) {
    if (!inDateRange(e.date, start, end)) continue;
    in.expenses.push_back(e);
    // Pushed for every copied expense, with or without a file, as the builders read expenses and
    // receipts by one shared index.
    in.receipts.push_back(store.expenseFile(e.id));
  }
  // The books are copied with all their entries; the period is applied only when their lists are
  // written.
  in.cashBooks.assign(store.cashBooks.begin(), store.cashBooks.end());
  return in;
}

// Paid and open amounts come from books built over the copied documents, which is why the input
// also carries credit notes from outside the period. The text is not yet encoded; the caller does
// that.
std::string outgoingList(const ArchiveInput& in, const Books& books) {
  std::string out = "Belegart;Nummer;Datum;Empfänger;Netto;USt;Brutto;Bezahlt;Offen;Status\n";
  for (std::size_t i : in.exported) {
    const SalesDoc& d = in.documents[i];
    const Invoice inv = books.toInvoice(d);
    const Decimal net = inv.taxBasisTotal(), tax = inv.taxTotal();
    out += std::string(label(d.type)) + ";" + fieldText(d.number.value_or("")) + ";" +
           dateDe(d.date) + ";" + fieldText(d.buyerName) + ";" + fmtDe(net) + ";" + fmtDe(tax) +
           ";" + fmtDe(net + tax) + ";" + fmtDe(books.paidOf(d)) + ";" + fmtDe(books.openOf(d)) +
           ";" + std::string(label(d.status)) + "\n";
  }
  return out;
}

// Paths run parallel to the expenses, and an empty one stands for an expense without a receipt.
std::string incomingList(const ArchiveInput& in, const std::vector<std::string>& paths) {
  std::string out = "Datum;Lieferant;Belegnummer;Netto;Vorsteuer;Brutto;Kategorie;Datei\n";
  for (std::size_t k = 0; k < in.expenses.size(); ++k) {
    const Expense& e = in.expenses[k];
    // An expense can have several lines, but the list has one category column, which shows the
    // first line's. Without lines it stays empty.
    const std::string category =
        e.lines.empty() ? std::string() : std::string(label(e.lines.front().category));
    out += dateDe(e.date) + ";" + fieldText(e.supplierName) + ";" + fieldText(e.documentNumber) +
           ";" + fmtDe(e.net()) + ";" + fmtDe(e.tax()) + ";" + fmtDe(e.gross()) + ";" + category +
           ";" + (k < paths.size() ? paths[k] : std::string()) + "\n";
  }
  return out;
}

ArchiveResult receiptsArchive(const ArchiveInput& in, const PdfResources& resources,
                              const LocalDateTime& now) {
  // Everything below works on the copied input, never on the store, so the function can run on a
  // worker.
  const Books books(in.company, in.documents);
  const DocumentRenderer renderer(books, resources);
  ZipWriter zip;
  for (std::size_t k = 0; k < in.exported.size(); ++k) {
    const SalesDoc& d = in.documents[in.exported[k]];
    const std::string folder = isInvoiceLike(d.type) ? "Ausgangsrechnungen" : "Angebote_Auftraege";
    const std::string base = folder + "/" + archivePart(docBase(d), false);
    zip.add(base + ".pdf", renderer.pdf(d, contactOf(in, k)), d.date);
    // Only invoice-like documents also get the structured XML invoice; offers and orders are
    // stored as PDF alone.
    if (isInvoiceLike(d.type))
      zip.add(base + "_XRechnung.xml", renderer.xrechnung(d, contactOf(in, k)), d.date);
  }
  // Receipts whose names clean alike get their own names.
  std::vector<std::string> wanted;
  // Remembers which expense each wanted name belongs to. If expenses 0 and 2 have receipts, this
  // holds 0 and 2, the second unique name goes to expense 2, and the path of expense 1 stays
  // empty.
  std::vector<std::size_t> with;
  for (std::size_t k = 0; k < in.expenses.size(); ++k) {
    if (!in.receipts[k]) continue;
    wanted.push_back(receiptPath(in.expenses[k].date.date(), in.expenses[k].supplierName,
                                 in.receipts[k]->first));
    with.push_back(k);
  }
  // All names are passed at once, since a clash can only be noticed with the others in view.
  const std::vector<std::string> unique = datevUniqueNames(wanted);
  std::vector<std::string> paths(in.expenses.size());
  for (std::size_t j = 0; j < with.size(); ++j) {
    paths[with[j]] = unique[j];
    zip.add(unique[j], in.receipts[with[j]]->second, in.expenses[with[j]].date);
  }
  zip.add("Ausgangsbelege.csv", encodeAnsi(outgoingList(in, books)), now);
  // Has to follow the loop above, which fills in the paths this list prints as the files' place in
  // the archive.
  zip.add("Eingangsbelege.csv", encodeAnsi(incomingList(in, paths)), now);
  std::vector<std::string> cashNames;
  for (const CashBook& b : in.cashBooks)
    cashNames.push_back("Kassenbuch_" + wordName(b.name) + ".csv");
  const std::vector<std::string> cashUnique = datevUniqueNames(cashNames);
  for (std::size_t i = 0; i < in.cashBooks.size(); ++i)
    zip.add(cashUnique[i],
            encodeAnsi(in.cashBooks[i].csv(LocalDateTime(in.start), LocalDateTime(in.end))), now);
  const Bytes built = zip.build();
  // The two zeros are the counts of bookings and document images, which only the DATEV package
  // has.
  return {std::string(built.begin(), built.end()), in.exported.size(), in.expenses.size(), 0, 0};
}

PackageInput packageInput(Store& store, const Date& start, const Date& end,
                          const std::string& label) {
  // Takes invoices only; offers and orders have no place in the package.
  PackageInput p{.archive = archiveInput(store, start, end, label, true)};
  DatevBookingOptions options;
  options.linkDocuments = true;
  // The bookings are made with links, so the options must name the expenses that really have a
  // file before datevBookings() is called.
  for (std::size_t k = 0; k < p.archive.expenses.size(); ++k)
    if (p.archive.receipts[k]) options.expensesWithFile.insert(p.archive.expenses[k].id);
  p.bookings = store.datevBookings(start, end, options);
  return p;
}

ArchiveResult datevPackage(const PackageInput& p, const PdfResources& resources,
                           const LocalDateTime& now) {
  const ArchiveInput& in = p.archive;
  const Books books(in.company, in.documents);
  const DocumentRenderer renderer(books, resources);
  std::vector<DatevDocumentFile> files;
  std::size_t withoutReceipt = 0;
  for (std::size_t k = 0; k < in.expenses.size(); ++k) {
    const Expense& e = in.expenses[k];
    // An expense without a receipt adds no image but is counted, so that the notes can tell the
    // consultant about it.
    if (!in.receipts[k]) {
      ++withoutReceipt;
      continue;
    }
    // Derived from the record's kind and identifier, so it is not tied to the position in the
    // export.
    const std::string guid = datevGuid("exp", e.id);
    std::string description = e.supplierName + " " + e.documentNumber;
    const auto b = description.find_first_not_of(" \t\r\n");
    const auto last = description.find_last_not_of(" \t\r\n");
    // Trims the ends, since either the supplier or the number may be empty. " R-7" has its first
    // character at 1 and its last at 3, which gives "R-7". A text of blanks alone has no first
    // character, and substr would throw on npos.
    description = b == std::string::npos ? std::string() : description.substr(b, last - b + 1);
    files.push_back({guid, DatevDocumentPackage::safeName(guid, in.receipts[k]->first), description,
                     in.receipts[k]->second, true, e.date});
  }
  // Taken before the sales documents join the same list; later the size would count both kinds.
  const std::size_t receipts = files.size();
  for (std::size_t k = 0; k < in.exported.size(); ++k) {
    const SalesDoc& d = in.documents[in.exported[k]];
    const std::string guid = datevGuid("doc", d.id);
    files.push_back({guid,
                     DatevDocumentPackage::safeName(
                         guid, std::string(label(d.type)) + "_" + d.number.value_or("") + ".pdf"),
                     d.number.value_or("") + " " + d.buyerName, renderer.pdf(d, contactOf(in, k)),
                     false, d.date});
  }
  std::size_t takenOver = 0;
  // The copied documents also include ones from outside the period that others merely refer to, so
  // date and state have to be tested again here.
  for (const SalesDoc& d : in.documents)
    if (d.finalizedAt && isInvoiceLike(d.type) && inDateRange(d.date, in.start, in.end) &&
        d.isTakenOver())
      ++takenOver;
  // Needs the complete list of files, so it comes after both loops that fill it.
  const std::vector<DatevBooking> bookings = DatevDocumentPackage::linkedTo(p.bookings, files);
  const DatevAccounts& accounts =
      in.company.chartOfAccounts == "SKR04" ? DatevAccounts::skr04() : DatevAccounts::skr03();
  const DatevExporter exporter(books, accounts);
  std::string fileLabel = in.label;
  std::replace(fileLabel.begin(), fileLabel.end(), '/', '-');
  ZipWriter zip;
  zip.add("EXTF_Buchungsstapel_" + fileLabel + ".csv",
          encodeAnsi(datevCsv(exporter, bookings, in.start, in.end, now)), now);
  zip.add("document.xml", DatevDocumentPackage::documentXml(in.company, files, now), now);
  // Stored under the same names that document.xml was written from; changing a name in between
  // would break the reference.
  for (const DatevDocumentFile& f : files) zip.add(f.fileName, f.bytes, f.date);
  std::vector<std::string> notes{
      "DATEV-Paket " + fileLabel + " aus Korvane",
      "Buchungen: " + std::to_string(bookings.size()) +
          ", Belegbilder: " + std::to_string(files.size()) + " (" +
          counted(in.exported.size(), "Ausgangsrechnung", "Ausgangsrechnungen") + ", " +
          counted(receipts, "Ausgabe", "Ausgaben") + ")"};
  if (takenOver > 0)
    notes.push_back(counted(takenOver, "übernommene Rechnung", "übernommene Rechnungen") +
                    " ohne Belegbild (Original liegt im Vorsystem).");
  if (withoutReceipt > 0)
    notes.push_back(counted(withoutReceipt, "Ausgabe", "Ausgaben") + " ohne angehängten Beleg.");
  notes.push_back(
      "Beleglink im Buchungsstapel: BEDI \"GUID\", gleiche GUID in document.xml. KOST1 = "
      "Projektnummer.");
  notes.push_back("Kontenzuordnung und Import vor produktiver Nutzung mit der Kanzlei testen.");
  std::string text;
  // The line break goes before each note but the first, so the text does not end with an empty
  // line.
  for (std::size_t i = 0; i < notes.size(); ++i) text += (i ? "\r\n" : "") + notes[i];
  zip.add("Hinweise.txt", text, now);
  const Bytes built = zip.build();
  return {std::string(built.begin(), built.end()), in.exported.size(), in.expenses.size(),
          bookings.size(), files.size()};
}

// ---- result card ----

void ResultCardModel::setStoreContext(StoreContext* context) {
  // Setting the same context again must not connect a second time, as each change would then
  // rebuild twice.
  if (context_ == context) return;
  // Without this a former context would go on triggering rebuilds of the card.
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) connect(context_, &StoreContext::changed, this, &ResultCardModel::rebuild);
  emit storeContextChanged();
  rebuild();
}

void ResultCardModel::setMode(const QString& mode) {
  const std::string m = mode.toStdString();
  // Unknown modes are ignored, so the mode is always one of the three that the title, the rebuild
  // and the file name tell apart.
  if (m == mode_ || (m != "bwa" && m != "guv" && m != "susa")) return;
  mode_ = m;
  rebuild();
}

void ResultCardModel::setShowAccounts(bool on) {
  if (on == showAccounts_) return;
  showAccounts_ = on;
  rebuild();
}

void ResultCardModel::setPeriod(const Date& start, const Date& end, const std::string& label) {
  // The card follows the records' changes itself: the page's own rebuild
  // after a change would compute it twice.
  if (start == start_ && end == end_ && label == label_) return;
  start_ = start;
  end_ = end;
  label_ = label;
  rebuild();
}

QString ResultCardModel::title() const {
  if (mode_ == "guv") return qstr("Gewinn- und Verlustrechnung " + label_ + " (vorläufig)");
  if (mode_ == "susa") return qstr("Summen- und Saldenliste " + label_);
  return qstr("BWA " + label_ + " (vorläufig)");
}

QString ResultCardModel::note() const {
  if (mode_ == "susa")
    return "Aus dem Hauptbuch: Steuer auf den Steuerkonten, Saldo mit EB-Wert ab Beginn des "
           "Wirtschaftsjahres. * = enthält noch nicht festgeschriebene Buchungen. Kontoblatt und "
           "Journal unter Auswertungen › Hauptbuch.";
  // The note also has to read sensibly before a store is there, so it then names SKR03.
  Store* s = context_ ? context_->store() : nullptr;
  const std::string chart = s ? s->company().chartOfAccounts : std::string("SKR03");
  return qstr(
      "Periodengerecht nach Beleg- und Rechnungsdatum, netto. Zuordnung nach "
      "Kontenbereich (" +
      chart +
      "), Abschreibungen aus dem Anlagenverzeichnis, ohne Bestandsveränderungen, "
      "Rückstellungen und Steuern vom Ertrag. Die verbindliche BWA und den "
      "Jahresabschluss erstellt die Kanzlei.");
}

void ResultCardModel::rebuild() {
  Store* s = context_ ? context_->store() : nullptr;
  // Everything is emptied first, so that without a store or with an empty range the card shows
  // nothing instead of the former period's figures.
  rows_.clear();
  groups_.clear();
  susaRows_.clear();
  compare_.clear();
  susa_.clear();
  report_ = ResultReport();
  if (s && start_ < end_) {
    // The report and the ledger take the last day itself, whereas the period's end is the day
    // after: for March, 1 April becomes 31 March.
    const Date last = end_.addDays(-1);
    // The SuSa comes from the ledger alone.
    if (mode_ != "susa") report_ = s->resultReport(start_, last);
    if (mode_ == "susa") {
      susa_ = s->ledger().shownTrialBalance(start_, last);
      for (const SusaRow& r : susa_) {
        const Decimal b = r.balance();
        // A row without an account number shows its description alone, with no leading blank.
        const std::string account = r.konto.empty() ? r.bezeichnung : r.konto + " " + r.bezeichnung;
        susaRows_.push_back(
            QVariantMap{{"account", qstr(account + (r.vorschau ? " *" : ""))},
                        {"debit", eurQ(r.sollZeitraum)},
                        {"credit", eurQ(r.habenZeitraum)},
                        {"balance", qstr(eur(b.abs()) + (b.sign() < 0 ? " H" : " S"))}});
      }
    } else {
      // Both bounds move back a year, so the comparison covers the same stretch of the previous
      // year.
      const ResultReport previous = s->resultReport(yearEarlier(start_), yearEarlier(last));
      compare_ = resultRows(report_, previous, mode_);
      rows_ = compareRowsFor(compare_);
      if (showAccounts_) {
        for (const auto& entry : kBwaGroups) {
          // A group whose total is zero is left out even if it has accounts that cancel each other
          // out.
          if (entry.value == BwaGroup::none || report_.of(entry.value).isZero()) continue;
          // The pointers refer into report_, which is not touched again before this rebuild ends;
          // the list itself lives only for one group.
          std::vector<std::pair<std::string, const ResultReport::AccountAmount*>> in;
          for (const auto& [account, a] : report_.accounts()) {
            auto g = report_.accountGroups().find(account);
            if (g != report_.accountGroups().end() && g->second == entry.value)
              in.emplace_back(account, &a);
          }
          // Largest amounts first; equal ones keep the report's order of accounts.
          std::stable_sort(in.begin(), in.end(), [](const auto& a, const auto& b) {
            return b.second->amount < a.second->amount;
          });
          QVariantList accounts;
          for (const auto& [account, a] : in)
            accounts.push_back(QVariantMap{
                {"number", qstr(account)}, {"name", qstr(a->label)}, {"amount", eurQ(a->amount)}});
          groups_.push_back(
              QVariantMap{{"label", qstr(std::string(entry.label))}, {"accounts", accounts}});
        }
      }
    }
  }
  emit changed();
}

// Writes out what the last rebuild kept, without asking the store again, so the file matches the
// card on screen.
QByteArray ResultCardModel::csvBytes() const {
  const std::string text =
      mode_ == "susa" ? trialBalanceCsv(susa_) : resultCsv(compare_, report_, label_);
  const std::string bytes = encodeAnsi(text);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString ResultCardModel::csvName() const { return qstr(resultFileName(mode_, label_)); }

// ---- construction withholding tax card ----

namespace {
QVariantList linesFor(const std::vector<TaxCardLine>& lines) {
  QVariantList out;
  for (const TaxCardLine& l : lines)
    out.push_back(QVariantMap{{"label", qstr(l.label)}, {"amount", qstr(l.amount.toFixed(2))}});
  return out;
}
}  // namespace

// No warning is passed on as an empty text.
QString ConstructionTaxCardModel::warning() const { return qstr(view_.warning.value_or("")); }
QVariantList ConstructionTaxCardModel::missing() const { return linesFor(view_.missing); }
QVariantList ConstructionTaxCardModel::withheld() const { return linesFor(view_.withheld); }
QVariantList ConstructionTaxCardModel::byClients() const { return linesFor(view_.byClients); }
QString ConstructionTaxCardModel::withheldSum() const { return qstr(view_.withheldSum.toFixed(2)); }
QString ConstructionTaxCardModel::byClientsSum() const {
  return qstr(view_.byClientsSum.toFixed(2));
}

// Swaps the whole view at once and signals once, so lists and sums never come from different
// periods.
void ConstructionTaxCardModel::take(ConstructionTaxCardView view) {
  view_ = std::move(view);
  emit changed();
}

// ---- page ----

ReportsPageModel::ReportsPageModel(QObject* parent)
    : QObject(parent),
      card_(new ResultCardModel(this)),
      taxCard_(new ConstructionTaxCardModel(this)) {}

void ReportsPageModel::componentComplete() {
  // Must be set before rebuild(), which otherwise clears the page instead of filling it. Qt calls
  // this method after the initial properties are set, so the first calculation runs once and not
  // for each property.
  complete_ = true;
  if (context_) {
    const Date today = context_->now().date();
    period_.anchor = Date{today.year, today.month, 1};
  }
  rebuild();
}

void ReportsPageModel::setStoreContext(StoreContext* context) {
  if (context_ == context) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  // The model is given as the connection's receiver, which lets the disconnect above find the
  // lambda and ends the connection when the model is destroyed.
  if (context_) connect(context_, &StoreContext::changed, this, [this] { rebuild(); });
  card_->setStoreContext(context);
  emit storeContextChanged();
  // Before the component is complete the context is only stored; componentComplete() then sets the
  // anchor and does the first rebuild.
  if (complete_) {
    const Date today = context_ ? context_->now().date() : Date::today();
    period_.anchor = Date{today.year, today.month, 1};
    rebuild();
  }
}

void ReportsPageModel::setPeriod(int kind) {
  // The range test comes before the cast below, so no number outside 0 to 2 becomes a period kind.
  if (kind < 0 || kind > 2 || kind == period()) return;
  period_.kind = static_cast<PeriodKind>(kind);
  // Passing false says that no record has changed, which lets the rebuild keep the open items. The
  // anchor stays too: from August the quarter shows Q3, and switching back shows August again.
  rebuild(false);
}

void ReportsPageModel::setAnchor(const Date& day) {
  period_.anchor = Date{day.year, day.month, 1};
  rebuild(false);
}

void ReportsPageModel::shift(int delta) {
  // Only the sign counts: each call moves a single period, and zero goes forward.
  period_ = period_.shifted(delta < 0 ? -1 : 1);
  rebuild(false);
}

QString ReportsPageModel::overviewTitle() const {
  return qstr("Überblick " + period_.label() + " mit Vorjahr");
}

QString ReportsPageModel::openTitle() const {
  return qstr("Offene Posten (" + std::to_string(openItems_.size()) + ")");
}

// Tells the view which of the optional screens are connected. The methods below test their hook
// again and do nothing if it is unset.
QVariantMap ReportsPageModel::hooks() const {
  const ScreenHooks& h = screenHooks();
  return {{"auditLog", static_cast<bool>(h.openAuditLogPage)},
          {"procedureDoc", static_cast<bool>(h.createProcedureDoc)},
          {"taxAudit", static_cast<bool>(h.exportForTaxAudit)},
          {"ledger", static_cast<bool>(h.openLedgerPage)},
          {"liquidity", static_cast<bool>(h.openLiquidityPage)},
          {"controlling", static_cast<bool>(h.openControllingPage)}};
}

void ReportsPageModel::openAuditLog(QQuickItem* page) {
  if (screenHooks().openAuditLogPage) screenHooks().openAuditLogPage(page);
}
void ReportsPageModel::procedureDoc(QQuickItem* page) {
  if (screenHooks().createProcedureDoc) screenHooks().createProcedureDoc(page);
}
void ReportsPageModel::taxAudit(QQuickItem* page) {
  if (screenHooks().exportForTaxAudit)
    screenHooks().exportForTaxAudit(page, period_.start(), period_.end(), period_.label());
}
void ReportsPageModel::openLedger(QQuickItem* page) {
  if (screenHooks().openLedgerPage) screenHooks().openLedgerPage(page);
}
void ReportsPageModel::openLiquidity(QQuickItem* page) {
  if (screenHooks().openLiquidityPage) screenHooks().openLiquidityPage(page);
}
void ReportsPageModel::openControlling(QQuickItem* page) {
  if (screenHooks().openControllingPage) screenHooks().openControllingPage(page);
}

void ReportsPageModel::exportBookings(QQuickItem* page) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  std::string bytes;
  // The batch is built directly on the calling thread, with the store at hand. If the call reports
  // failure, no file is offered.
  if (!storeCall(context_,
                 [&] { bytes = encodeAnsi(bookingBatchCsv(*s, period_.start(), period_.end())); }))
    return;
  saveForConsultant(page, "EXTF_Buchungsstapel_" + period_.fileLabel() + ".csv", bytes);
}

namespace {

// Runs `make` on a worker; afterwards, while `page` is still shown, offers
// the archive for the consultant and tells `toast` once a file was saved.
// The worker's result, or the text of what went wrong on it.
struct Built {
  // An empty pointer marks a failure, and only then does the error text count. Sharing the result
  // spares copying the archive's bytes when it is fetched from the future and passed on to the
  // save step.
  std::shared_ptr<ArchiveResult> result{};
  std::string error{};
};

template <class Make>
void exportAsync(QPointer<StoreContext> context, QQuickItem* item, std::string fileName, Make make,
                 std::function<QString(const ArchiveResult&)> toast) {
  // The page can be closed while the worker runs. The guarded pointer then turns null, whereas a
  // plain one would dangle.
  QPointer<QQuickItem> page(item);
  // Created without a parent so that it outlives the page; the finished handler deletes it.
  auto* watcher = new QFutureWatcher<Built>();
  QObject::connect(
      watcher, &QFutureWatcherBase::finished, watcher,
      [watcher, page, context, fileName = std::move(fileName), toast = std::move(toast)] {
        watcher->deleteLater();
        const Built built = watcher->result();
        if (!built.result) {
          // What the global error hooks do with it; the user sees it too.
          reportUnexpected(std::runtime_error(built.error));
          if (page && page->window() && context) context->toast(qstr(built.error), true);
          return;
        }
        // A page that was closed or has left its window gets no save dialog, and the finished
        // archive is dropped.
        if (!page || !page->window()) return;
        const std::shared_ptr<ArchiveResult> result = built.result;
        // Saving reports back later, so the callback holds the result itself and checks page and
        // context once more before it shows the message.
        saveForConsultant(page, fileName, result->bytes,
                          [page, context, result, toast](bool saved) {
                            if (saved && page && page->window() && context)
                              context->toast(toast(*result));
                          });
      });
  // Started only after the handler is connected, so even a very quick worker cannot finish
  // unnoticed. Exceptions are caught on the worker and travel back as text.
  watcher->setFuture(QtConcurrent::run([make = std::move(make)]() mutable {
    try {
      return Built{std::make_shared<ArchiveResult>(make()), {}};
    } catch (const std::exception& e) {
      return Built{nullptr, e.what()};
    }
  }));
}

}  // namespace

void ReportsPageModel::exportArchive(QQuickItem* page) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  // Filled inside the guarded call and read only after that has succeeded, so the dereference
  // below always finds a value.
  std::optional<ArchiveInput> in;
  if (!storeCall(context_, [&] {
        in.emplace(archiveInput(*s, period_.start(), period_.end(), period_.label(), false));
      }))
    return;
  // Resources and the time are fetched here because the worker must not touch the context. It
  // holds the resources by reference, so they have to stay alive until it is done.
  const PdfResources& resources = Resources::pdf();
  const LocalDateTime now = context_->now();
  exportAsync(
      context_, page, "Belege_" + period_.fileLabel() + ".zip",
      [in = std::move(*in), &resources, now] { return receiptsArchive(in, resources, now); },
      [](const ArchiveResult& r) {
        return qstr(counted(r.documents, "Ausgangsbeleg", "Ausgangsbelege") + " und " +
                    counted(r.expenses, "Ausgabe", "Ausgaben") + " exportiert");
      });
}

void ReportsPageModel::exportPackage(QQuickItem* page) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s) return;
  std::optional<PackageInput> in;
  // As for the archive, all reading from the store happens in this call; the worker gets the
  // bookings ready-made and only links and formats them.
  if (!storeCall(context_, [&] {
        in.emplace(packageInput(*s, period_.start(), period_.end(), period_.label()));
      }))
    return;
  const PdfResources& resources = Resources::pdf();
  const LocalDateTime now = context_->now();
  exportAsync(
      context_, page, "DATEV_Paket_" + period_.fileLabel() + ".zip",
      [in = std::move(*in), &resources, now] { return datevPackage(in, resources, now); },
      [](const ArchiveResult& r) {
        return qstr("DATEV-Paket: " + counted(r.bookings, "Buchung", "Buchungen") + ", " +
                    counted(r.files, "Belegbild", "Belegbilder"));
      });
}

void ReportsPageModel::rebuild(bool storeChanged) {
  Store* s = context_ ? context_->store() : nullptr;
  vatRows_.clear();
  vatSums_.clear();
  overviewRows_.clear();
  if (storeChanged) openItemsDay_.reset();
  const Date start = period_.start(), end = period_.end();
  const std::string label = period_.label();
  // Comes before the early return below, so the result card knows its period and title even while
  // there is no store.
  card_->setPeriod(start, end, label);
  // Without a store, or before the component is complete, the page shows empty lists, and the
  // forgotten day forces the open items to be built anew next time.
  if (!s || !complete_) {
    openItems_.clear();
    openItemsDay_.reset();
    taxCard_->take({});
    emit changed();
    return;
  }
  const CompanySettings& c = s->company();
  Books& books = s->books();

  // VAT advance return.
  vatTitle_ = qstr("Umsatzsteuer-Voranmeldung " + label + " (" +
                   (c.cashAccounting ? "Ist" : "Soll") + "-Versteuerung)");
  // Over the records themselves, the documents from the books' list, whose
  // VAT groups they keep.
  std::vector<const SalesDoc*> docs;
  docs.reserve(books.documents().size());
  for (const SalesDoc& d : books.documents()) docs.push_back(&d);
  std::vector<const Expense*> expenses;
  expenses.reserve(s->expenses.size());
  for (const Expense& e : s->expenses) expenses.push_back(&e);
  std::vector<const CashBook*> cash;
  for (const CashBook& b : s->cashBooks) cash.push_back(&b);
  const VatReturn vat = books.vatReturn(docs, expenses, start, end, cash);
  for (const auto& [box, amount] : vat.kennzahlen) {
    // Boxes without an amount are left out, so the list contains only what there is to report.
    if (amount.isZero()) continue;
    vatRows_.push_back(QVariantMap{{"box", qstr("Kz. " + box)},
                                   {"label", qstr(vatBoxLabel(box))},
                                   {"amount", qstr(fmtDe(amount) + " €")}});
  }
  auto sum = [this](const std::string& l, const Decimal& v, bool bold = false) {
    vatSums_.push_back(
        QVariantMap{{"label", qstr(l)}, {"amount", qstr(v.toFixed(2))}, {"bold", bold}});
  };
  sum("Umsatzsteuer", vat.umsatzsteuer);
  if (!vat.reverseChargeTax.isZero()) {
    // The reverse charge tax is owed and deductible at once, so it appears with both signs: 190
    // and -190 leave the sum unchanged.
    sum("Steuer aus bezogenen Leistungen § 13b (Kz. 84/85)", vat.reverseChargeTax);
    sum("Vorsteuer aus § 13b (Kz. 67)", -vat.reverseChargeTax);
  }
  sum("Vorsteuer (Kz. 66)", -vat.vorsteuer);
  const Decimal payable = vat.payable();
  // The label follows the sign, zero counting as payable; the amount keeps its minus sign in the
  // case of a refund.
  sum(payable.sign() >= 0 ? "Zahllast" : "Erstattung", payable, true);

  // Overview beside the previous year.
  const Overview now = reportOverview(*s, books, start, end);
  // The end moves back a year as well and stays exclusive, so both overviews cover matching
  // periods.
  const Overview before = reportOverview(*s, books, yearEarlier(start), yearEarlier(end));
  // Expenses are shown as negative amounts, so rising costs give a falling percentage: from -100
  // to -150 reads "-50,0 %". The surplus uses the unsigned expenses and subtracts them itself.
  overviewRows_ = compareRowsFor({
      {"Umsatz netto (Rechnungsdatum)", now.revenue, before.revenue, false},
      {"Betriebseinnahmen netto (Zahlungseingang)", now.income, before.income, false},
      {"Betriebsausgaben netto (Zahlungsausgang)", -now.expenses, -before.expenses, false},
      {"Überschuss (vereinfacht, ohne AfA)", now.income - now.expenses,
       before.income - before.expenses, true},
  });

  taxCard_->take(constructionTaxCard(*s, start, end, context_->now().date()));

  lockText_ = c.lockedUntil ? qstr("Festgeschrieben bis " + dateDe(*c.lockedUntil))
                            : QString("Nichts festgeschrieben");
  financeRead_ = s->can(Permission::financeRead);
  consultantMissing_ = c.datevConsultant.empty();
  // A key made up of blanks counts as no key.
  const bool keyed = c.consultantKey.find_first_not_of(" \t\r\n") != std::string::npos;
  sealingText_ = keyed ? QString(
                             "Ende-zu-Ende verschlüsselt für den Steuerberater "
                             "(.korvane-versiegelt).")
                       : QString(
                             "Unverschlüsselt: Schlüssel des Steuerberaters in den "
                             "Einstellungen hinterlegen, dann werden diese Exporte "
                             "Ende-zu-Ende verschlüsselt.");

  // Open items, by due date or else date. They do not depend on the period:
  // kept until the records change or the day turns.
  const LocalDateTime at = context_->now();
  // Moving between periods ends here with the former list, count and sum still in place. The day
  // is compared because whether an item is overdue depends on today.
  if (openItemsDay_ && *openItemsDay_ == at.date()) {
    emit changed();
    return;
  }
  openItems_.clear();
  openItemsDay_ = at.date();
  // The books keep every document's open amount until the records change.
  const std::shared_ptr<const std::vector<Decimal>> amounts = books.openOfAll();
  const SalesDocs& all = books.documents();
  std::vector<std::pair<const SalesDoc*, Decimal>> open;
  // Settled documents and those with a negative balance are no open items.
  for (std::size_t i = 0; i < all.size(); ++i)
    if ((*amounts)[i].sign() > 0) open.emplace_back(&all[i], (*amounts)[i]);
  // Sorts pointers beside their amounts, so the documents themselves are neither copied nor moved.
  // Items due on the same day keep the order of the books.
  std::stable_sort(open.begin(), open.end(), [](const auto& a, const auto& b) {
    return a.first->dueDate.value_or(a.first->date) < b.first->dueDate.value_or(b.first->date);
  });
  Decimal openSum;
  for (const auto& [d, o] : open) {
    const DocTileTexts t = docTileTexts(*d, books, at);
    openItems_.push_back(QVariantMap{{"docId", qstr(d->id)},
                                     {"title", qstr(t.title)},
                                     {"subtitle", qstr(t.subtitle)},
                                     {"status", qstr(std::string(name(d->status)))},
                                     {"overdue", t.overdue},
                                     {"expired", t.expired},
                                     {"amount", qstr(t.amount)},
                                     {"openText", qstr(t.open)}});
    // Sums the exact amounts instead of the tile texts, which are only meant for display.
    openSum += o;
  }
  openSum_ = qstr(openSum.toFixed(2));
  emit changed();
}

}  // namespace korvane::ui
