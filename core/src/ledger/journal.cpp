#include "core/src/ledger/journal.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/src/base/de_format.h"
#include "core/src/base/json_sorted.h"
#include "core/src/base/model.h"
#include "core/src/base/parallel.h"
#include "core/src/files/extras.h"

namespace korvane {
namespace {

// Entry and batch numbers beyond this are no numbers we wrote; keeping them
// small keeps every sum of numbers and counts exact.
constexpr std::int64_t kMaxNumber = std::int64_t{1} << 53;

std::int64_t numberOf(const Json& v, std::string_view key) {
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

LocalDateTime dateTimeOf(const Json& v, std::string_view key) {
  if (!v.is_string()) throw TypeError("Feld \"" + std::string(key) + "\" ist kein Datum");
  return LocalDateTime::parse(v.get_ref<const std::string&>());
}

Date dateOf(const Json& v, std::string_view key) {
  // The stored form is a plain date; date-times are read too.
  if (v.is_string() && v.get_ref<const std::string&>().size() == 10)
    return Date::parse(v.get_ref<const std::string&>());
  return dateTimeOf(v, key).date();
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

// The rules on the batch and, with a readable previous batch, on the chain;
// `hashMatches` tells whether the batch's hash is that of its content.
std::optional<std::string> violation(const JournalBatch* previous, const JournalBatch& batch,
                                     bool hashMatches) {
  if (!hashMatches) return "Prüfsumme des Journalstapels stimmt nicht";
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
  if (!map.is_object()) throw TypeError("Datensatz ist keine Map");
  // One pass over the keys: a batch holds thousands of entries.
  JournalEntry e;
  bool hasNr = false, hasDate = false;
  auto text = [](const Json& v, std::string_view key) -> const std::string& {
    if (!v.is_string()) throw TypeError("Feld \"" + std::string(key) + "\" ist kein Text");
    return v.get_ref<const std::string&>();
  };
  auto flag = [](const Json& v, std::string_view key) {
    if (!v.is_boolean())
      throw TypeError("Feld \"" + std::string(key) + "\" ist kein Wahrheitswert");
    return v.get<bool>();
  };
  using namespace std::string_view_literals;
  for (auto it = map.begin(); it != map.end(); ++it) {
    const std::string_view key = it.key();
    const Json& v = it.value();
    if (v.is_null()) continue;  // as if missing
    if (key == "nr"sv) {
      e.nr = numberOf(v, key), hasNr = true;
    } else if (key == "date"sv) {
      e.date = dateOf(v, key), hasDate = true;
    } else if (key == "account"sv) {
      e.account = text(v, key);
    } else if (key == "counter"sv) {
      e.counter = text(v, key);
    } else if (key == "amount"sv) {
      e.amount = _decZ(v);
    } else if (key == "debit"sv) {
      e.debit = flag(v, key);
    } else if (key == "document"sv) {
      e.document = text(v, key);
    } else if (key == "text"sv) {
      e.text = text(v, key);
    } else if (key == "kost"sv) {
      e.kost = text(v, key);
    } else if (key == "kost2"sv) {
      e.kost2 = text(v, key);
    } else if (key == "tax"sv) {
      e.tax = _dec(v);
    } else if (key == "taxAccount"sv) {
      e.taxAccount = text(v, key);
    } else if (key == "taxOnCounter"sv) {
      e.taxOnCounter = flag(v, key);
    } else if (key == "rcTax"sv) {
      e.rcTax = _dec(v);
    }
  }
  if (!hasNr) throw TypeError("Feld \"nr\" ist keine Nummer");
  if (!hasDate) throw TypeError("Feld \"date\" ist kein Datum");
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
  b.from = dateOf(field(map, "from"), "from");
  b.to = dateOf(field(map, "to"), "to");
  b.firstNumber = numberOf(field(map, "firstNumber"), "firstNumber");
  b.createdAt = dateTimeOf(field(map, "createdAt"), "createdAt").toUtc();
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

namespace {

// The canonical text of toJson without "hash", written straight from the
// fields: jsonEncodeSorted of that map gives the same bytes (the keys are
// ASCII, so their order is fixed), without building the map first.
class CanonicalWriter {
 public:
  explicit CanonicalWriter(std::string& out) : out_(out) {}
  // A nested map ends with first_ false, which is right for its parent too:
  // the parent has written the nested map's key.
  void open() { out_ += '{', first_ = true; }
  void close() { out_ += '}'; }
  void key(std::string_view k) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += k;
    out_ += "\":";
  }
  void text(std::string_view k, std::string_view v) {
    key(k);
    jsonQuoteInto(out_, v);
  }
  void number(std::string_view k, std::int64_t v) {
    key(k);
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  }
  void date(std::string_view k, const Date& d) {
    key(k);
    if (d.year < 0 || d.year > 9999) {  // not from a stored text; as toIso writes it
      jsonQuoteInto(out_, d.toIso());
      return;
    }
    char buf[12] = {'"',
                    char('0' + d.year / 1000),
                    char('0' + d.year / 100 % 10),
                    char('0' + d.year / 10 % 10),
                    char('0' + d.year % 10),
                    '-',
                    char('0' + d.month / 10),
                    char('0' + d.month % 10),
                    '-',
                    char('0' + d.day / 10),
                    char('0' + d.day % 10),
                    '"'};
    out_.append(buf, sizeof buf);
  }
  void boolean(std::string_view k, bool v) {
    key(k);
    out_ += v ? "true" : "false";
  }
  void entry(const JournalEntry& e) {
    open();
    text("account", e.account);
    text("amount", e.amount.toString());
    text("counter", e.counter);
    date("date", e.date);
    boolean("debit", e.debit);
    text("document", e.document);
    if (e.kost) text("kost", *e.kost);
    if (e.kost2) text("kost2", *e.kost2);
    number("nr", e.nr);
    if (e.rcTax) text("rcTax", e.rcTax->toString());
    if (e.tax) text("tax", e.tax->toString());
    if (e.taxAccount) text("taxAccount", *e.taxAccount);
    if (e.taxOnCounter) boolean("taxOnCounter", true);
    text("text", e.text);
    close();
  }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace

std::string JournalBatch::canonicalContent() const {
  std::string out;
  out.reserve(256 + entries.size() * 200);
  CanonicalWriter w(out);
  w.open();
  w.text("chart", chart);
  w.text("createdAt", createdAt.toUtc().toIso());
  w.key("entries");
  out += '[';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ',';
    w.entry(entries[i]);
  }
  out += ']';
  w.number("firstNumber", firstNumber);
  w.date("from", from);
  w.text("previousHash", previousHash);
  w.date("to", to);
  w.text("user", user);
  w.close();
  return out;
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
  return violation(p ? &*p : nullptr, *b, b->hash == b->computeHash());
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
  // Reading and hashing a batch needs nothing of the others: the long part
  // runs on several threads, the chain is then followed in order.
  struct Read {
    std::optional<JournalBatch> batch;
    bool hashMatches = false;
  };
  std::vector<Read> read(sorted.size());
  std::size_t entries = 0;
  for (const Json* m : sorted)
    if (auto it = m->is_object() ? m->find("entries") : m->end(); it != m->end())
      entries += it->is_array() ? it->size() : 0;
  const std::size_t perThread =
      std::max<std::size_t>(1, sorted.size() * 4096 / std::max<std::size_t>(1, entries));
  forBlocks(
      sorted.size(), 1,
      [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          read[i].batch = tryRead(*sorted[i]);
          if (read[i].batch)
            read[i].hashMatches = read[i].batch->hash == read[i].batch->computeHash();
        }
      },
      perThread);

  JournalCheck check;
  bool runOpen = true;
  for (Read& r : read) {
    if (!r.batch) {
      check.problems.push_back("Stapel: Journalstapel unlesbar");
      continue;
    }
    JournalBatch& b = *r.batch;
    const JournalBatch* previous = check.batches.empty() ? nullptr : &check.batches.back();
    const std::string name = "Stapel " + dmy(b.from) + " bis " + dmy(b.to) + ": ";
    if (auto message = violation(previous, b, r.hashMatches))
      check.problems.push_back(name + *message);
    if (runOpen && previous && b.from != previous->to.addDays(1)) {
      runOpen = false;
      check.problems.push_back(name + "Zeitraum schließt nicht an den " + dmy(previous->to) +
                               " an; das Hauptbuch nimmt ab dem " + dmy(previous->to.addDays(1)) +
                               " die Buchungen der Belege");
    }
    check.batches.push_back(std::move(b));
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
