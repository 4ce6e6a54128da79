#include "core/src/ledger/journal.h"

#include <algorithm>
#include <cmath>

#include "core/src/base/de_format.h"
#include "core/src/base/json_sorted.h"
#include "core/src/base/model.h"
#include "core/src/files/extras.h"

namespace korvane {
namespace {

// Entry and batch numbers beyond this are no numbers we wrote; keeping them
// small keeps every sum of numbers and counts exact.
constexpr std::int64_t kMaxNumber = std::int64_t{1} << 53;

std::int64_t numberField(const Json& map, std::string_view key) {
  const Json& v = field(map, key);
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= -kMaxNumber && n <= kMaxNumber) return n;
  } else if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(kMaxNumber)) return static_cast<std::int64_t>(n);
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= static_cast<double>(kMaxNumber))
      return static_cast<std::int64_t>(d);
  }
  throw TypeError("Feld \"" + std::string(key) + "\" ist keine Nummer");
}

LocalDateTime dateTimeField(const Json& map, std::string_view key) {
  const Json& v = field(map, key);
  if (!v.is_string()) throw TypeError("Feld \"" + std::string(key) + "\" ist kein Datum");
  return LocalDateTime::parse(v.get_ref<const std::string&>());
}

Date dateField(const Json& map, std::string_view key) { return dateTimeField(map, key).date(); }

std::optional<Decimal> optDecimal(const Json& map, std::string_view key) {
  return _dec(field(map, key));
}

std::string dmy(const Date& d) { return dateDe(d); }

// A text field of a CSV line: in quotes, inner quotes doubled.
void quoted(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string germanAmount(const Decimal& v) {
  std::string s = v.toFixed(2);
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

// The "to" text a map is ordered by; empty for a map without one.
std::string_view toText(const Json& map) {
  if (!map.is_object()) return {};
  auto it = map.find("to");
  return it != map.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                            : std::string_view();
}

std::optional<JournalBatch> tryRead(const Json& map) {
  try {
    return JournalBatch::fromJson(map);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The rules on the batch and, with a readable previous batch, on the chain.
std::optional<std::string> violation(const JournalBatch* previous, const JournalBatch& batch) {
  if (batch.hash != batch.computeHash()) return "Prüfsumme des Journalstapels stimmt nicht";
  for (std::size_t i = 0; i < batch.entries.size(); ++i) {
    const JournalEntry& e = batch.entries[i];
    if (e.nr != batch.firstNumber + static_cast<std::int64_t>(i))
      return "Buchungsnummern nicht fortlaufend";
    if (e.date < batch.from || batch.to < e.date)
      return "Buchung " + std::to_string(e.nr) + " liegt außerhalb des Zeitraums";
  }
  if (batch.to < batch.from) return "Zeitraum endet vor dem Beginn";
  if (previous) {
    const std::int64_t next =
        previous->firstNumber + static_cast<std::int64_t>(previous->entries.size());
    if (batch.firstNumber != next)
      return "Buchungsnummer " + std::to_string(batch.firstNumber) + " schließt nicht an " +
             std::to_string(next - 1) + " an (ein anderes Gerät hat schon festgeschrieben)";
    if (batch.from != previous->to.addDays(1))
      return "Zeitraum schließt nicht an den " + dmy(previous->to) + " an";
    if (batch.previousHash != previous->hash)
      return "Journalstapel verweist auf eine andere Vorgänger-Prüfsumme";
  } else if (batch.firstNumber != 1 || !batch.previousHash.empty()) {
    return "Das Journal muss mit Buchung 1 beginnen";
  }
  return std::nullopt;
}

}  // namespace

// ---- entries ----

JournalEntry JournalEntry::of(const DatevBooking& b, std::int64_t nr) {
  return JournalEntry{.nr = nr,
                      .date = b.date,
                      .account = b.account,
                      .counter = b.counter,
                      .amount = b.amount,
                      .debit = b.debit,
                      .document = b.document,
                      .text = b.text,
                      .kost = b.kost,
                      .kost2 = b.kost2,
                      .tax = b.tax,
                      .taxAccount = b.taxAccount,
                      .taxOnCounter = b.taxOnCounter,
                      .rcTax = b.rcTax};
}

JournalEntry JournalEntry::fromJson(const Json& map) {
  JournalEntry e;
  e.nr = numberField(map, "nr");
  e.date = dateField(map, "date");
  e.account = readText(map, "account");
  e.counter = readText(map, "counter");
  e.amount = _decZ(field(map, "amount"));
  e.debit = readBool(map, "debit", true);
  e.document = readText(map, "document");
  e.text = readText(map, "text");
  e.kost = readOptText(map, "kost");
  e.kost2 = readOptText(map, "kost2");
  e.tax = optDecimal(map, "tax");
  e.taxAccount = readOptText(map, "taxAccount");
  e.taxOnCounter = readBool(map, "taxOnCounter", false);
  e.rcTax = optDecimal(map, "rcTax");
  return e;
}

Json JournalEntry::toJson() const {
  Json j = Json::object();
  j["nr"] = nr;
  j["date"] = date.toIso();
  j["account"] = account;
  j["counter"] = counter;
  j["amount"] = amount.toString();
  j["debit"] = debit;
  j["document"] = document;
  j["text"] = text;
  if (kost) j["kost"] = *kost;
  if (kost2) j["kost2"] = *kost2;
  if (tax) j["tax"] = tax->toString();
  if (taxAccount) j["taxAccount"] = *taxAccount;
  if (taxOnCounter) j["taxOnCounter"] = true;
  if (rcTax) j["rcTax"] = rcTax->toString();
  return j;
}

DatevBooking JournalEntry::booking() const {
  return DatevBooking{.date = date,
                      .account = account,
                      .counter = counter,
                      .amount = amount,
                      .debit = debit,
                      .document = document,
                      .text = text,
                      .kost = kost,
                      .kost2 = kost2,
                      .tax = tax,
                      .taxAccount = taxAccount,
                      .taxOnCounter = taxOnCounter,
                      .rcTax = rcTax};
}

// ---- batches ----

JournalBatch JournalBatch::fromJson(const Json& map) {
  JournalBatch b;
  b.from = dateField(map, "from");
  b.to = dateField(map, "to");
  b.firstNumber = numberField(map, "firstNumber");
  b.createdAt = dateTimeField(map, "createdAt").toUtc();
  b.user = readText(map, "user");
  b.chart = readText(map, "chart");
  b.previousHash = readText(map, "previousHash");
  b.entries = readList<JournalEntry>(map, "entries");
  b.hash = readText(map, "hash");
  return b;
}

Json JournalBatch::toJson() const {
  Json j = Json::object();
  j["from"] = from.toIso();
  j["to"] = to.toIso();
  j["firstNumber"] = firstNumber;
  j["createdAt"] = createdAt.toUtc().toIso();
  j["user"] = user;
  j["chart"] = chart;
  j["previousHash"] = previousHash;
  j["entries"] = listJson(entries);
  j["hash"] = hash;
  return j;
}

std::string JournalBatch::canonicalContent() const {
  Json content = toJson();
  content.erase("hash");
  return jsonEncodeSorted(content);
}

std::string JournalBatch::computeHash() const { return fileSha256Hex(canonicalContent()); }

std::string JournalBatch::id() const { return journalBatchId(to); }

Decimal JournalBatch::total() const {
  Decimal sum;
  for (const JournalEntry& e : entries) sum += e.amount;
  return sum;
}

std::int64_t JournalCheck::entries() const {
  std::int64_t n = 0;
  for (const JournalBatch& b : batches) n += static_cast<std::int64_t>(b.entries.size());
  return n;
}

std::optional<Date> JournalCheck::until() const {
  if (ledgerRun == 0) return std::nullopt;
  return batches[ledgerRun - 1].to;
}

std::string journalBatchId(const Date& to) {
  std::string iso = to.toIso();
  std::erase(iso, '-');
  return "j-" + iso;
}

JournalBatch buildJournalBatch(const std::vector<DatevBooking>& bookings, const std::string& chart,
                               const Date& from, const JournalBatch* previous, const Date& to,
                               const std::string& user, const LocalDateTime& createdAt) {
  if (to < from) throw StateError("Zeitraum endet vor dem Beginn");
  if (previous && from != previous->to.addDays(1))
    throw StateError("Der Stapel muss am " + dmy(previous->to.addDays(1)) + " beginnen.");
  std::vector<const DatevBooking*> sorted;
  sorted.reserve(bookings.size());
  for (const DatevBooking& b : bookings) sorted.push_back(&b);
  std::stable_sort(sorted.begin(), sorted.end(), [](const DatevBooking* a, const DatevBooking* b) {
    if (a->date != b->date) return a->date < b->date;
    return a->document < b->document;
  });
  const std::int64_t last = previous ? previous->lastNumber() : 0;
  JournalBatch batch{.from = from,
                     .to = to,
                     .firstNumber = last + 1,
                     .createdAt = createdAt.toUtc(),
                     .user = user,
                     .chart = chart,
                     .previousHash = previous ? previous->hash : std::string()};
  batch.entries.reserve(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i)
    batch.entries.push_back(JournalEntry::of(*sorted[i], last + 1 + static_cast<std::int64_t>(i)));
  batch.hash = batch.computeHash();
  return batch;
}

std::optional<std::string> journalAppendViolation(const Json* previous, const Json& batch) {
  const std::optional<JournalBatch> b = tryRead(batch);
  if (!b) return "Journalstapel unlesbar";
  std::optional<JournalBatch> p;
  if (previous) {
    p = tryRead(*previous);
    // Nothing can follow on from a batch that does not read.
    if (!p) return "Journalstapel unlesbar";
  }
  return violation(p ? &*p : nullptr, *b);
}

const Json* lastJournalBatch(const std::vector<Json>& maps) {
  const Json* best = nullptr;
  for (const Json& m : maps)
    if (!best || toText(m) > toText(*best)) best = &m;
  return best;
}

JournalCheck verifyJournal(const std::vector<Json>& maps) {
  std::vector<const Json*> sorted;
  sorted.reserve(maps.size());
  for (const Json& m : maps) sorted.push_back(&m);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Json* a, const Json* b) { return toText(*a) < toText(*b); });
  JournalCheck check;
  bool runOpen = true;
  for (const Json* m : sorted) {
    std::optional<JournalBatch> b = tryRead(*m);
    if (!b) {
      check.problems.push_back("Stapel: Journalstapel unlesbar");
      continue;
    }
    const JournalBatch* previous = check.batches.empty() ? nullptr : &check.batches.back();
    const std::string name = "Stapel " + dmy(b->from) + " bis " + dmy(b->to) + ": ";
    if (auto message = violation(previous, *b)) check.problems.push_back(name + *message);
    if (runOpen && previous && b->from != previous->to.addDays(1)) {
      runOpen = false;
      check.problems.push_back(name + "Zeitraum schließt nicht an den " + dmy(previous->to) +
                               " an; das Hauptbuch nimmt ab dem " + dmy(previous->to.addDays(1)) +
                               " die Buchungen der Belege");
    }
    check.batches.push_back(std::move(*b));
    if (runOpen) check.ledgerRun = check.batches.size();
  }
  return check;
}

std::string journalCsv(std::span<const JournalBatch> batches) {
  std::string out =
      "Buchungsnr.;Datum;Konto;Gegenkonto;Soll/Haben;Betrag;Beleg;Buchungstext;Kostenstelle;"
      "Festgeschrieben am;Prüfsumme Stapel\r\n";
  for (const JournalBatch& b : batches) {
    const std::string committed = dateDe(b.createdAt.toLocal());
    for (const JournalEntry& e : b.entries) {
      out += std::to_string(e.nr);
      out += ';';
      out += dmy(e.date);
      out += ';';
      out += e.account;
      out += ';';
      out += e.counter;
      out += ';';
      out += e.debit ? "S" : "H";
      out += ';';
      out += germanAmount(e.amount);
      out += ';';
      quoted(out, e.document);
      out += ';';
      quoted(out, e.text);
      out += ';';
      quoted(out, e.kost.value_or(""));
      out += ';';
      out += committed;
      out += ';';
      out += b.hash;
      out += "\r\n";
    }
  }
  return out;
}

}  // namespace korvane
