#include "core/src/model/cashbook.h"

#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"

namespace korvane {
namespace {

bool entryBefore(const CashEntry& a, const CashEntry& b) {
  if (a.date.date() != b.date.date()) return a.date.date() < b.date.date();
  return a.number < b.number;
}

std::vector<CashEntry> sortedOf(std::vector<CashEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(), entryBefore);
  return entries;
}

// Semicolons and line feeds would break the listing's fields and lines.
std::string cleanField(std::string s) {
  std::replace(s.begin(), s.end(), ';', ',');
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

std::string joinLines(const std::vector<std::string>& messages) {
  std::string out;
  for (const std::string& m : messages) out += (out.empty() ? "" : "\n") + m;
  return out;
}

}  // namespace

// ---- The rules of the till ----

Decimal CashBook::balance() const {
  Decimal b = openingBalance;
  for (const CashEntry& e : entries) b += e.amount;
  return b;
}

Decimal CashBook::balanceAt(const LocalDateTime& date) const {
  Decimal b = openingBalance;
  for (const CashEntry& e : entries)
    if (!(date.date() < e.date.date())) b += e.amount;
  return b;
}

std::vector<CashEntry> CashBook::sorted() const { return sortedOf(entries); }

std::int64_t CashBook::nextNumber() const {
  std::int64_t highest = 0;
  for (const CashEntry& e : entries) highest = std::max(highest, e.number);
  return highest + 1;
}

std::vector<std::pair<CashEntry, Decimal>> CashBook::journal() const {
  std::vector<std::pair<CashEntry, Decimal>> out;
  Decimal running = openingBalance;
  for (CashEntry& e : sorted()) {
    running += e.amount;
    out.emplace_back(std::move(e), running);
  }
  return out;
}

CashEntry CashBook::draft(CashDraft v) const {
  CashEntry e{.number = nextNumber(),
              .date = v.date,
              .amount = std::move(v.amount),
              .kind = v.kind,
              .text = std::move(v.text),
              .receiptNumber = std::move(v.receiptNumber)};
  if (v.kind == CashKind::income || v.kind == CashKind::expense) e.taxRate = std::move(v.taxRate);
  if (v.kind == CashKind::expense) e.category = v.category;
  if (v.kind == CashKind::sale) e.docId = std::move(v.docId);
  if (v.kind == CashKind::purchase) e.expenseId = std::move(v.expenseId);
  return e;
}

std::vector<std::string> CashBook::validate(const CashEntry& entry) const {
  std::vector<std::string> problems;
  const int s = sign(entry.kind);
  if (entry.amount.isZero()) problems.push_back("Betrag darf nicht 0 sein.");
  if (s > 0 && entry.amount.isNegative())
    problems.push_back(std::string(label(entry.kind)) + " muss eine Einnahme sein.");
  if (s < 0 && entry.amount.sign() > 0)
    problems.push_back(std::string(label(entry.kind)) + " muss eine Ausgabe sein.");
  if (entry.date.date() < openingDate.date())
    problems.push_back("Buchung liegt vor der Kasseneröffnung am " + dateDe(openingDate) + ".");
  if (entry.kind == CashKind::sale && !entry.docId)
    problems.push_back("Bitte die Rechnung wählen.");
  if (entry.kind == CashKind::purchase && !entry.expenseId)
    problems.push_back("Bitte die Ausgabe wählen.");
  if (entry.kind != CashKind::reversal && trimmedView(entry.text).empty())
    problems.push_back("Buchungstext fehlt.");
  // The candidate takes its place by day and number: a back-dated payment
  // must not drop any later balance below zero either.
  std::vector<CashEntry> all = entries;
  all.push_back(entry);
  Decimal running = openingBalance;
  for (const CashEntry& e : sortedOf(std::move(all))) {
    running += e.amount;
    if (running.isNegative()) {
      problems.push_back("Kassenbestand wäre am " + dateDe(e.date) + " negativ (" + fmtDe(running) +
                         " €). Eine Kasse kann keinen Fehlbetrag haben, bitte Datum und Betrag "
                         "prüfen.");
      break;
    }
  }
  return problems;
}

std::vector<std::string> CashBook::warnings(const CashEntry& entry,
                                            const LocalDateTime& now) const {
  std::vector<std::string> hints;
  if (!entries.empty()) {
    const Date last = std::max_element(entries.begin(), entries.end(), entryBefore)->date.date();
    if (entry.date.date() < last)
      hints.push_back("Nachbuchung: Es gibt bereits Buchungen nach dem " + dateDe(entry.date) +
                      ".");
  }
  if (now.date() < entry.date.date()) hints.push_back("Datum liegt in der Zukunft.");
  return hints;
}

CashEntry& CashBook::add(CashEntry entry) {
  const std::int64_t next = nextNumber();
  if (entry.number != next)
    throw StateError("Buchungsnummer muss " + std::to_string(next) + " sein.");
  const std::vector<std::string> problems = validate(entry);
  if (!problems.empty()) throw StateError(joinLines(problems));
  entries.push_back(std::move(entry));
  return entries.back();
}

CashEntry CashBook::reverse(const CashEntry& given, const LocalDateTime& now) {
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const CashEntry& e) { return e.id == given.id; });
  if (it == entries.end()) throw StateError("Die Buchung gehört nicht zu diesem Kassenbuch.");
  if (it->reversedById)
    throw StateError("Buchung " + std::to_string(it->number) + " ist bereits storniert.");
  if (it->kind == CashKind::reversal) throw StateError("Ein Storno kann nicht storniert werden.");
  CashEntry r{.number = nextNumber(),
              .date = it->date > now ? it->date : now,
              .amount = -it->amount,
              .kind = CashKind::reversal,
              .text = "Storno Nr. " + std::to_string(it->number),
              .receiptNumber = it->receiptNumber,
              .docId = it->docId,
              .expenseId = it->expenseId,
              .taxRate = it->taxRate,
              .category = it->category,
              .reversesId = it->id};
  const std::string reversedId = it->id;
  CashEntry added = add(std::move(r));  // may reallocate the entries
  for (CashEntry& e : entries)
    if (e.id == reversedId) e.reversedById = added.id;
  return added;
}

std::optional<CashEntry> CashBook::count(const LocalDateTime& date, const Decimal& counted) const {
  if (counted.isNegative()) throw ArgumentError("Gezählter Bestand kann nicht negativ sein.");
  const Decimal difference = counted - balanceAt(date);
  if (difference.isZero()) return std::nullopt;
  return CashEntry{.number = nextNumber(),
                   .date = date,
                   .amount = difference,
                   .kind = CashKind::difference,
                   .text = "Kassendifferenz laut Kassensturz (gezählt " + fmtDe(counted) + " €)"};
}

std::string CashBook::csv(const std::optional<LocalDateTime>& from,
                          const std::optional<LocalDateTime>& to) const {
  std::string out = "Nr;Datum;Beleg;Art;Text;Einnahme;Ausgabe;USt-Satz;Bestand;Storniert durch\n";
  Decimal start = openingBalance;
  if (from)
    for (const CashEntry& e : entries)
      if (e.date.date() < from->date()) start += e.amount;
  out += ";" + dateDe(from ? *from : openingDate) + ";;Anfangsbestand;" +
         (from ? "Übertrag" : "Eröffnung") + ";;;;" + fmtDe(start) + ";\n";
  for (const auto& [e, running] : journal()) {
    if (from && e.date.date() < from->date()) continue;
    if (to && !(e.date.date() < to->date())) continue;
    std::string reversedBy;
    if (e.reversedById) {
      reversedBy = "Nr. ";
      for (const CashEntry& x : entries)
        if (x.id == *e.reversedById) reversedBy += std::to_string(x.number);
    }
    out += std::to_string(e.number) + ";" + dateDe(e.date) + ";" + cleanField(e.receiptNumber) +
           ";" + std::string(label(e.kind)) + ";" + cleanField(e.text) + ";" +
           (e.amount.sign() > 0 ? fmtDe(e.amount) : "") + ";" +
           (e.amount.isNegative() ? fmtDe(-e.amount) : "") + ";" +
           (e.taxRate ? e.taxRate->toString() + " %" : "") + ";" + fmtDe(running) + ";" +
           reversedBy + "\n";
  }
  return out;
}

}  // namespace korvane
