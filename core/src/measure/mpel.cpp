/*
 * Holds billed, checked and earlier quantities against the LV and produces two results.
 * Mpel::build matches the OZ of each source to LV positions through OzMatcher, makes one row per
 * position and collects findings, which MpelReport writes as text, JSON, CSV or XLSX. MpelList
 * instead arranges current and previous quantities under the OZ levels, fed from an invoice or
 * from the measurements. Matching rests on normalised keys, so 01.02.0010 and 1.2.10 meet.
 * Matchers and list rows point into the positions passed in, which must stay in place while they
 * are used.
 */
#include "core/src/measure/mpel.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/src/base/csv_text.h"
#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/measure/counting.h"
#include "core/src/measure/measurement_sheet.h"

namespace korvane {

// ---- OzQuantities ----

OzQuantities::OzQuantities(std::initializer_list<std::pair<std::string, Decimal>> entries) {
  // Goes through add, so an OZ given twice ends up with the sum.
  for (const auto& [oz, q] : entries) add(oz, q);
}

// entries_ keeps the order of first occurrence and index_ the slot of each OZ. Adding 5 and then 3
// to one OZ gives 8.
void OzQuantities::add(const std::string& oz, const Decimal& quantity) {
  auto [it, fresh] = index_.try_emplace(oz, entries_.size());
  if (fresh)
    entries_.emplace_back(oz, quantity);
  else
    entries_[it->second].second += quantity;
}

// Replaces where add sums up: after 8, setting 7 leaves 7. The OZ keeps its slot.
void OzQuantities::set(const std::string& oz, const Decimal& quantity) {
  auto [it, fresh] = index_.try_emplace(oz, entries_.size());
  if (fresh)
    entries_.emplace_back(oz, quantity);
  else
    entries_[it->second].second = quantity;
}

// Points into entries_, so the result must not be kept across an add or set that appends an entry.
const Decimal* OzQuantities::find(std::string_view oz) const {
  auto it = index_.find(std::string(oz));
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// ---- OZ keys ----

namespace {

// Points and white space as "[.\s]+" sees them (not U+0085, which "\s" leaves out).
std::size_t separatorAt(std::string_view s, std::size_t i) {
  // The result is a length in bytes by which callers advance; 0 means that an ordinary character
  // starts at i. The index must lie inside the text.
  if (s[i] == '.') return 1;
  std::size_t n = spaceAt(s, i);
  if (n == 2 && static_cast<unsigned char>(s[i + 1]) == 0x85) return 0;
  return n;
}

// A whole number in decimal notation (optional sign) that fits 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view s) {
  std::size_t at = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    at = 1;
  }
  // Catches empty text and a lone sign.
  if (at == s.size()) return std::nullopt;
  for (std::size_t i = at; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  // Parsed with the sign, so that the most negative number fits too.
  std::string text = (negative ? "-" : "") + std::string(s.substr(at));
  std::int64_t v = 0;
  // from_chars knows no leading plus, which is why only a minus is put back. A run of digits too
  // long for 64 bits sets ec and is then treated as text by _norm.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The characters of a text, one view per code point.
std::vector<std::string_view> characters(std::string_view s) {
  // The views point into s, which must live as long as the result.
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = decodeUtf8At(s, i).len;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string qty(const Decimal& v) { return fmtQtyDe(v, 3); }

}  // namespace

// A run of points and blanks is one break, and none at the start or end yields an empty part: "
// 01. 02..0010 " gives 01, 02 and 0010. The views point into oz.
std::vector<std::string_view> OzMatcher::parts(std::string_view oz) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < oz.size()) {
    for (std::size_t n; i < oz.size() && (n = separatorAt(oz, i)) > 0;) i += n;
    std::size_t b = i;
    while (i < oz.size() && separatorAt(oz, i) == 0) i += decodeUtf8At(oz, i).len;
    if (i > b) out.push_back(oz.substr(b, i - b));
  }
  return out;
}

std::string OzMatcher::_norm(const std::vector<std::string_view>& parts) {
  std::string out;
  bool first = true;
  for (std::string_view raw : parts) {
    std::string part = trimBlanks(raw);
    // Leaves out blank parts together with their point, so no double point gets into the key.
    if (part.empty()) continue;
    if (!first) out += '.';
    first = false;
    if (auto n = wholeNumber(part))
      out += std::to_string(*n);
    else
      out += upperText(part);
  }
  return out;
}

std::string OzMatcher::keyOf(std::string_view oz) { return _norm(parts(oz)); }

// A coarser key without any structure: 01.02.0010 becomes 1020010. Different OZ can fall together,
// as 1.11 and 11.1 both give 111, so it serves only as a fallback in candidates.
std::string OzMatcher::_digits(std::string_view oz) {
  std::string out;
  for (char c : oz) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // Zeros are dropped only until the first kept character; later ones stay.
    if (!alnum || (out.empty() && c == '0')) continue;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
  }
  return out;
}

// Cuts nine columns into fields, one per run of equal mask characters. With mask 11223333I the OZ
// 01020010 is padded by a blank and splits into 01, 02, 0010 and an empty index; that gives
// 1.2.10, the same key that keyOf makes of 01.02.0010.
std::string OzMatcher::keyOfD11(std::string_view oz, std::string_view mask) {
  std::vector<std::string_view> ozChars = characters(oz);
  while (ozChars.size() < 9) ozChars.push_back(" ");
  std::vector<std::string_view> maskChars = characters(mask);
  // Fills a short mask with blanks and cuts a long one, so the loop can read nine entries from
  // both lists.
  maskChars.resize(9, " ");
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < 9;) {
    std::size_t j = i;
    while (j < 9 && maskChars[j] == maskChars[i]) ++j;
    std::string taken;
    for (std::size_t k = i; k < j; ++k) taken += ozChars[k];
    std::string_view m = maskChars[i];
    std::string t = trimBlanks(taken);
    // Columns under a blank or 0 belong to no level. An index field that is blank or 0 is dropped
    // too, or the key would not match an LV OZ written without an index.
    bool drop = m == " " || m == "0" || (m == "I" && (t.empty() || t == "0"));
    if (!drop) kept.push_back(std::move(taken));
    i = j;
  }
  // The views refer to the strings in kept, which therefore has to live until _norm returns.
  return _norm(std::vector<std::string_view>(kept.begin(), kept.end()));
}

// Keeps pointers to the elements of positions, so that vector must outlive the matcher and must
// not be resized. Each position enters both maps, and those sharing a key are collected in one
// list.
OzMatcher::OzMatcher(const std::vector<ProjectPosition>& positions) {
  auto enter = [](std::vector<std::pair<std::string, Positions>>& map,
                  std::unordered_map<std::string, std::size_t>& index, std::string key,
                  const ProjectPosition* p) {
    auto [it, fresh] = index.try_emplace(key, map.size());
    if (fresh) map.emplace_back(std::move(key), Positions{});
    map[it->second].second.push_back(p);
  };
  for (const ProjectPosition& p : positions) {
    enter(byKey_, keyIndex_, keyOf(p.oz), &p);
    enter(byDigits_, digitIndex_, _digits(p.oz), &p);
  }
}

// Compares normalised keys, so 1.1 and 01.01 count as the same OZ. Each such key is reported once,
// in the spelling of its first position.
std::vector<std::string> OzMatcher::duplicates() const {
  std::vector<std::string> out;
  for (const auto& [key, list] : byKey_)
    if (list.size() > 1) out.push_back(list.front()->oz);
  return out;
}

const OzMatcher::Positions* OzMatcher::lookup(
    const std::vector<std::pair<std::string, Positions>>& map,
    const std::unordered_map<std::string, std::size_t>& index, const std::string& key) {
  auto it = index.find(key);
  return it == index.end() ? nullptr : &map[it->second].second;
}

// The structured key goes first; the digits are tried only when it finds nothing. The list may
// hold several positions, and the caller has to decide what that means.
const OzMatcher::Positions* OzMatcher::candidates(std::string_view oz,
                                                  std::string_view mask) const {
  if (const Positions* p = lookup(byKey_, keyIndex_, keyOfD11(oz, mask))) return p;
  return lookup(byDigits_, digitIndex_, _digits(oz));
}

// ---- rows and findings ----

std::string MpelIssue::debugText() const {
  std::string out(art(kind));
  if (!oz.empty()) out += " " + oz;
  return out + ": " + hinweis;
}

// Without a previous quantity the whole billed quantity is the increase.
Decimal MpelRow::increase() const { return billed - previous.value_or(Decimal{}); }

// With a basis of 45 and an LV quantity of 60, 4500 / 60 gives 75.0. An LV quantity of zero has no
// percentage.
std::optional<Decimal> MpelRow::completion() const {
  if (position.quantity.isZero()) return std::nullopt;
  return exactOrCut(basis() * 100, position.quantity, 6).roundHalfUp(1);
}

// The zero case must come first, since any positive basis would otherwise show as a surplus. The
// comparison is exact, so a small excess already counts.
MpelStatus MpelRow::status() const {
  if (position.quantity.isZero()) return MpelStatus::noLv;
  auto c = basis() <=> position.quantity;
  if (c < 0) return MpelStatus::below;
  return c == 0 ? MpelStatus::reached : MpelStatus::surplus;
}

// At most one of rest and surplusQty is above zero. For an LV quantity of 60, a basis of 45 leaves
// a rest of 15, and a basis of 66 a surplus of 6.
Decimal MpelRow::rest() const {
  return basis() < position.quantity ? position.quantity - basis() : Decimal{};
}

Decimal MpelRow::surplusQty() const {
  return basis() > position.quantity ? basis() - position.quantity : Decimal{};
}

// Empty means that no checked quantity was supplied, which differs from one checked as zero.
std::optional<Decimal> MpelRow::checkedValue() const {
  if (!checked) return std::nullopt;
  return checked->timesRounded(position.unitPrice, 2);
}

// Rounds the price of the difference once, so it can differ by a cent from the difference of two
// rounded values.
Decimal MpelRow::increaseValue() const { return increase().timesRounded(position.unitPrice, 2); }
Decimal MpelRow::surplusValue() const { return surplusQty().timesRounded(position.unitPrice, 2); }
Decimal MpelRow::lvValue() const { return position.quantity.timesRounded(position.unitPrice, 2); }
Decimal MpelRow::billedValue() const { return billed.timesRounded(position.unitPrice, 2); }

namespace {

template <class F>
Decimal sumRows(const std::vector<MpelRow>& rows, F value) {
  Decimal sum;
  for (const MpelRow& r : rows) sum += value(r);
  return sum;
}

// A source's totals per position and the positions it marks as estimates.
struct SourceTotals {
  // Keyed by address, so positions with the same OZ stay apart. It works only while readSource and
  // build use the same positions vector.
  std::unordered_map<const ProjectPosition*, Decimal> totals;
  std::set<const ProjectPosition*> estimates;

  // Null says that nothing in the source was matched to this position.
  const Decimal* of(const ProjectPosition& p) const {
    auto it = totals.find(&p);
    return it == totals.end() ? nullptr : &it->second;
  }
};

// A D11 sum in floating point, as a Decimal of its 9-decimal text rounded to 3 places.
Decimal d11Quantity(double q) {
  // Infinity and NaN have no decimal text to parse and become zero.
  if (!std::isfinite(q)) return Decimal{};
  // The text drops binary noise before the half-up rounding. A sum of 1.00049999999999999 reads
  // 1.000500000 and becomes 1.001; rounded directly it would fall to 1.000.
  return Decimal::parse(fmt::format("{:.9f}", q)).roundHalfUp(3);
}

SourceTotals readSource(const MpelSource& source, const OzMatcher& matcher,
                        const std::vector<ProjectPosition>& positions,
                        std::vector<MpelIssue>& issues) {
  SourceTotals out;
  // A quantity without a position enters no total and shows up only as a finding.
  auto missing = [&](std::string oz, const Decimal& q) {
    issues.push_back({MpelIssueKind::missingLv, std::move(oz),
                      source.label + ": " + qty(q) + " ohne passende LV-Position"});
  };
  // A D11 file is matched by its mask; a plain quantity list, further down, first by exact
  // spelling.
  if (source.d11) {
    const D11File& file = *source.d11;
    for (const D11Issue& i : file.issues)
      issues.push_back({MpelIssueKind::d11, std::string(trimmedView(i.oz)),
                        source.label + ", " + i.debugText()});
    const std::string mask = file.header.effectiveMask();
    for (const D11Position& p : file.positions) {
      Decimal q = d11Quantity(p.quantity);
      std::string oz(trimmedView(p.oz));
      // Gets the untrimmed OZ, because the mask counts columns and a removed leading blank would
      // shift every field. The trimmed text is for messages only.
      const OzMatcher::Positions* c = matcher.candidates(p.oz, mask);
      if (!c) {
        missing(std::move(oz), q);
      } else if (c->size() == 1) {
        // Several D11 entries may hit the same position and add up; one S mark among them makes
        // the whole quantity an estimate.
        out.totals[c->front()] += q;
        if (p.sMarked) out.estimates.insert(c->front());
      } else {
        // With several candidates the quantity goes to none of them, and the finding names them
        // all.
        std::string names;
        for (const ProjectPosition* pos : *c) names += (names.empty() ? "" : ", ") + pos->oz;
        issues.push_back(
            {MpelIssueKind::unclearOz, std::move(oz), source.label + ": passt zu " + names});
      }
    }
    return out;
  }
  std::unordered_map<std::string_view, const ProjectPosition*> exact;
  for (const ProjectPosition& p : positions) exact[p.oz] = &p;  // the later one wins
  for (const auto& [oz, q] : source.quantities.entries()) {
    const ProjectPosition* target = nullptr;
    // The exact spelling wins even if other positions share the normalised key. Only without it
    // are the candidates asked, and then just a single hit counts.
    if (auto it = exact.find(oz); it != exact.end()) {
      target = it->second;
    } else if (const OzMatcher::Positions* c = matcher.candidates(oz, D11Header::kDefaultMask);
               c && c->size() == 1) {
      target = c->front();
    }
    if (!target) {
      missing(oz, q);
      continue;
    }
    out.totals[target] += q;
    // The estimates of a list are kept under the source's own spelling, hence the lookup by oz and
    // not by the position's OZ.
    if (source.estimates.contains(oz)) out.estimates.insert(target);
  }
  return out;
}

// Expects a finished row including its position. One row can produce several findings.
void addFindings(const MpelRow& row, std::vector<MpelIssue>& issues) {
  const ProjectPosition& p = row.position;
  auto add = [&](MpelIssueKind kind, std::string hinweis) {
    issues.push_back({kind, p.oz, std::move(hinweis)});
  };
  // Skipped when nothing was checked. For 95 checked, 100 billed and a price of 12.50 the
  // difference is -5 and -62.50 €; only a positive one needs its sign added.
  if (row.checked && *row.checked != row.billed) {
    Decimal diff = *row.checked - row.billed;
    add(MpelIssueKind::difference, "geprüft " + qty(*row.checked) + " statt abgerechnet " +
                                       qty(row.billed) + " " + p.unit + " (" +
                                       (diff.sign() > 0 ? "+" : "") + qty(diff) + ", " +
                                       fmtDe(diff.timesRounded(p.unitPrice, 2)) + " €)");
  }
  const Decimal& basis = row.basis();
  // The zero test also covers the dereference of completion(), which is empty for an LV quantity
  // of zero.
  if (!p.quantity.isZero() && basis > p.quantity) {
    add(MpelIssueKind::surplus, qty(basis) + " von " + qty(p.quantity) + " " + p.unit + " (" +
                                    fmtQtyDe(*row.completion(), 1) + " %), Mehrmenge " +
                                    qty(row.surplusQty()) + ", " + fmtDe(row.surplusValue()) +
                                    " €: Prüfung, Freigabe bzw. Nachtrag klären");
  } else if (p.quantity.isZero() && basis.sign() > 0) {
    add(MpelIssueKind::surplus, "Menge " + qty(basis) + " " + p.unit + " bei LV-Menge 0");
  }
  // Quantities are cumulative, so a total below the previous one would mean a negative increase.
  if (row.previous && row.billed < *row.previous)
    add(MpelIssueKind::decrease,
        "Abrechnungsmenge " + qty(row.billed) + " kleiner als Vorabrechnung " + qty(*row.previous));
  if (row.estimate) add(MpelIssueKind::estimate, "Menge enthält eine Schätzmenge (Kennzeichen S)");
}

}  // namespace

// The findings come in a fixed order: duplicate OZ, then those from reading the billed, previous
// and checked sources, then those of each row in LV order.
MpelReport Mpel::build(const std::vector<ProjectPosition>& positions, const MpelSource& billed,
                       const MpelSource* checked, bool onlyWithQuantity, const MpelSource* previous,
                       const std::string& title) {
  MpelReport report;
  report.title = title;
  OzMatcher matcher(positions);
  for (const std::string& oz : matcher.duplicates())
    report.issues.push_back(
        {MpelIssueKind::duplicateOz, oz, "OZ kommt im LV mehrfach vor, Zuordnung nicht eindeutig"});
  SourceTotals b = readSource(billed, matcher, positions, report.issues);
  // Left empty when the source was not given. The rows thereby tell a missing source from one that
  // lacks the position.
  std::optional<SourceTotals> v, c;
  if (previous) v = readSource(*previous, matcher, positions, report.issues);
  if (checked) c = readSource(*checked, matcher, positions, report.issues);

  for (const ProjectPosition& p : positions) {
    // A position the source does not mention counts as zero. If 10 are billed and the checked
    // source omits the position, the row shows a difference of -10.
    auto valueOf = [&p](const SourceTotals& t) {
      const Decimal* q = t.of(p);
      return q ? *q : Decimal{};
    };
    MpelRow row;
    row.billed = valueOf(b);
    if (c) row.checked = valueOf(*c);
    if (v) row.previous = valueOf(*v);
    // Left out before addFindings, so such a position gives no row findings; those from reading
    // the sources remain.
    if (onlyWithQuantity && row.billed.isZero() && (!row.checked || row.checked->isZero()) &&
        (!row.previous || row.previous->isZero()))
      continue;
    // Only the billed and checked sources count here; an estimate in the previous one does not
    // mark the row.
    row.estimate = b.estimates.contains(&p) || (c && c->estimates.contains(&p));
    row.position = p;
    report.rows.push_back(std::move(row));
    // Uses the stored row, since the local one has been moved from.
    addFindings(report.rows.back(), report.issues);
  }
  return report;
}

// ---- the report's sums and outputs ----

Decimal MpelReport::lvValue() const {
  return sumRows(rows, [](const MpelRow& r) { return r.lvValue(); });
}
Decimal MpelReport::billedValue() const {
  return sumRows(rows, [](const MpelRow& r) { return r.billedValue(); });
}
Decimal MpelReport::increaseValue() const {
  return sumRows(rows, [](const MpelRow& r) { return r.increaseValue(); });
}
Decimal MpelReport::checkedValue() const {
  // Rows without a checked quantity add zero.
  return sumRows(rows, [](const MpelRow& r) { return r.checkedValue().value_or(Decimal{}); });
}
Decimal MpelReport::surplusValue() const {
  return sumRows(rows, [](const MpelRow& r) { return r.surplusValue(); });
}

int MpelReport::surplusCount() const {
  int n = 0;
  for (const MpelRow& r : rows) n += r.status() == MpelStatus::surplus ? 1 : 0;
  return n;
}

std::string MpelReport::reportText() const {
  std::string out = "Prüfbericht MPEL";
  if (!title.empty()) out += " – " + title;
  out += "\n";
  out += "Positionen: " + std::to_string(rows.size()) +
         ", davon Mengenmehrung: " + std::to_string(surplusCount()) + "\n";
  out += "Abrechnungswert " + fmtDe(billedValue()) + " €, Zuwachs " + fmtDe(increaseValue()) +
         " €, Mehrungswert " + fmtDe(surplusValue()) + " €\n";
  out += "\n";
  // Looping over the kinds fixes the order of the sections, and a kind without findings gets no
  // heading.
  for (const auto& entry : kMpelIssueKinds) {
    std::size_t count = 0;
    for (const MpelIssue& i : issues) count += i.kind == entry.value ? 1 : 0;
    if (count == 0) continue;
    out += std::string(entry.label) + " (" + std::to_string(count) + ")\n";
    for (const MpelIssue& i : issues) {
      if (i.kind != entry.value) continue;
      out += "  - " + (i.oz.empty() ? std::string() : i.oz + ": ") + i.hinweis + "\n";
    }
    out += "\n";
  }
  if (issues.empty()) out += "Keine Auffälligkeiten.\n";
  return out;
}

// The order is shared with _cells, which supplies the values by the same index, and with the fixed
// sum columns in toXlsx. A change here has to be made in all three.
const std::array<std::string_view, 19>& MpelReport::columns() {
  static constexpr std::array<std::string_view, 19> kColumns{"OZ",
                                                             "Kurztext",
                                                             "Einheit",
                                                             "LV-Menge",
                                                             "Abrechnungsmenge",
                                                             "Vorabrechnung",
                                                             "Rechnungszuwachs",
                                                             "Geprüfte Menge",
                                                             "Fertigstellungsgrad %",
                                                             "Status",
                                                             "Restmenge",
                                                             "Mehrmenge",
                                                             "EP",
                                                             "LV-Wert",
                                                             "Abrechnungswert",
                                                             "Zuwachswert",
                                                             "Geprüfter Wert",
                                                             "Mehrungswert",
                                                             "Schätzmenge"};
  return kColumns;
}

std::vector<XlsxCell> MpelReport::_cells(const MpelRow& row) {
  auto dec = [](const std::optional<Decimal>& d) -> XlsxCell {
    // An empty cell, which turns into null in JSON and into empty text in CSV.
    if (!d) return std::monostate{};
    return *d;
  };
  const ProjectPosition& p = row.position;
  return {p.oz,
          p.shortText,
          p.unit,
          p.quantity,
          row.billed,
          dec(row.previous),
          row.increase(),
          dec(row.checked),
          dec(row.completion()),
          std::string(label(row.status())),
          row.rest(),
          row.surplusQty(),
          p.unitPrice,
          row.lvValue(),
          row.billedValue(),
          row.increaseValue(),
          dec(row.checkedValue()),
          row.surplusValue(),
          std::string(row.estimate ? "ja" : "")};
}

namespace {

Json jsonCell(const XlsxCell& cell) {
  // Written as text, so that no digits are lost in a floating-point number.
  if (const auto* d = std::get_if<Decimal>(&cell)) return d->toString();
  if (const auto* s = std::get_if<std::string>(&cell)) return *s;
  return nullptr;
}

std::string csvCell(const XlsxCell& cell) {
  if (const auto* d = std::get_if<Decimal>(&cell)) {
    std::string s = d->toString();
    // Uses the decimal comma. The separator is a semicolon, so numbers need no quotes.
    for (char& c : s)
      if (c == '.') c = ',';
    return s;
  }
  const auto* text = std::get_if<std::string>(&cell);
  if (!text) return {};
  // Runs on texts only and before the quoting, so that the quoting sees the final text.
  std::string s = formulaSafe(*text);
  if (s.find_first_of(";\"\n\r") == std::string::npos) return s;
  // Inner quotes are doubled: 1/2"; verzinkt becomes "1/2""; verzinkt".
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

Json MpelReport::toJson() const {
  Json j = Json::object();
  j["titel"] = title;
  Json zeilen = Json::array();
  for (const MpelRow& r : rows) {
    Json row = Json::object();
    std::vector<XlsxCell> cells = _cells(r);
    // Takes the keys from columns(), so JSON and CSV share their names and order.
    for (std::size_t i = 0; i < cells.size(); ++i)
      row[std::string(columns()[i])] = jsonCell(cells[i]);
    zeilen.push_back(std::move(row));
  }
  j["zeilen"] = std::move(zeilen);
  Json summen = Json::object();
  summen["LV-Wert"] = lvValue().toString();
  summen["Abrechnungswert"] = billedValue().toString();
  summen["Zuwachswert"] = increaseValue().toString();
  summen["Geprüfter Wert"] = checkedValue().toString();
  summen["Mehrungswert"] = surplusValue().toString();
  j["summen"] = std::move(summen);
  Json bericht = Json::array();
  for (const MpelIssue& i : issues)
    bericht.push_back({{"art", std::string(art(i.kind))}, {"oz", i.oz}, {"hinweis", i.hinweis}});
  j["pruefbericht"] = std::move(bericht);
  return j;
}

std::string MpelReport::toJsonText() const {
  // Texts come from other parties' files: a broken byte becomes U+FFFD instead of an error.
  return toJson().dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string MpelReport::toCsv() const {
  std::string out;
  for (std::size_t i = 0; i < columns().size(); ++i)
    out += (i ? ";" : "") + std::string(columns()[i]);
  out += "\n";
  for (const MpelRow& r : rows) {
    std::vector<XlsxCell> cells = _cells(r);
    for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? ";" : "") + csvCell(cells[i]);
    out += "\n";
  }
  return out;
}

Bytes MpelReport::toXlsx() const {
  std::vector<XlsxRow> main;
  XlsxRow head;
  for (std::string_view c : columns()) head.emplace_back(std::string(c));
  main.push_back(std::move(head));
  for (const MpelRow& r : rows) main.push_back(_cells(r));
  // Eighteen cells, because the last of the 19 columns, the estimate mark, has no sum. Indices 13
  // to 17 are the value columns from LV-Wert to Mehrungswert.
  XlsxRow sum(18);
  sum[0] = std::string("Summe");
  sum[13] = lvValue();
  sum[14] = billedValue();
  sum[15] = increaseValue();
  sum[16] = checkedValue();
  sum[17] = surplusValue();
  main.push_back(std::move(sum));

  std::vector<XlsxRow> findings{{std::string("Art"), std::string("OZ"), std::string("Hinweis")}};
  for (const MpelIssue& i : issues) findings.push_back({std::string(art(i.kind)), i.oz, i.hinweis});
  return Xlsx::build({{"MPEL", std::move(main)}, {"Prüfbericht", std::move(findings)}});
}

// ---- the list ----

Decimal MpelListRow::lvAmount() const {
  return position->quantity.timesRounded(position->unitPrice, 2);
}
Decimal MpelListRow::previousAmount() const {
  return previous.timesRounded(position->unitPrice, 2);
}
Decimal MpelListRow::currentAmount() const { return current.timesRounded(position->unitPrice, 2); }
// Subtracts rounded amounts, so the three columns agree to the cent. At a price of 1.00, going
// from 0.004 to 0.008 gives 0.01 - 0.00 = 0.01, although the increase of 0.004 alone would round
// to 0.00.
Decimal MpelListRow::increaseAmount() const { return currentAmount() - previousAmount(); }

// Rounds to two places, unlike MpelRow::completion: 30 of 90 gives 33.33.
std::optional<Decimal> MpelListRow::percent() const {
  if (position->quantity.isZero()) return std::nullopt;
  return exactOrCut(current * 100, position->quantity, 6).roundHalfUp(2);
}

namespace {

template <class F>
Decimal sumOf(const std::vector<std::shared_ptr<const MpelListRow>>& rows, F value) {
  Decimal sum;
  for (const auto& r : rows) sum += value(*r);
  return sum;
}

}  // namespace

// The rows of a group include those of its subgroups. Adding up groups of different levels would
// therefore count rows twice.
Decimal MpelListGroup::previousAmount() const {
  return sumOf(rows, [](const MpelListRow& r) { return r.previousAmount(); });
}
Decimal MpelListGroup::currentAmount() const {
  return sumOf(rows, [](const MpelListRow& r) { return r.currentAmount(); });
}
Decimal MpelListGroup::increaseAmount() const {
  return sumOf(rows, [](const MpelListRow& r) { return r.increaseAmount(); });
}

// The totals of the list run over its own rows and not over the groups, which overlap.
Decimal MpelList::lvAmount() const {
  return sumOf(rows_, [](const MpelListRow& r) { return r.lvAmount(); });
}
Decimal MpelList::previousAmount() const {
  return sumOf(rows_, [](const MpelListRow& r) { return r.previousAmount(); });
}
Decimal MpelList::currentAmount() const {
  return sumOf(rows_, [](const MpelListRow& r) { return r.currentAmount(); });
}
Decimal MpelList::increaseAmount() const {
  return sumOf(rows_, [](const MpelListRow& r) { return r.increaseAmount(); });
}

// Compares the exact spelling of the group's OZ; nothing is normalised here.
const MpelListGroup* MpelList::group(std::string_view oz) const {
  auto it = groupIndex_.find(std::string(oz));
  return it == groupIndex_.end() ? nullptr : it->second.get();
}

// Keeps pointers to the project and its positions, so the project must outlive the list. The steps
// build on each other: quantities are brought to the LV's spelling, then each position becomes a
// row and is hung into its groups.
MpelList::MpelList(std::string client, const OzQuantities& current, LocalDateTime date,
                   std::string period, const OzQuantities& previous, const Project& project,
                   std::string quantitySource, std::string billingLabel, std::string kind,
                   bool onlyWithQuantity)
    : project_(&project),
      kind_(std::move(kind)),
      billingLabel_(std::move(billingLabel)),
      period_(std::move(period)),
      date_(date),
      client_(std::move(client)),
      quantitySource_(std::move(quantitySource)),
      onlyWithQuantity_(onlyWithQuantity) {
  std::unordered_map<std::string, const std::string*> ozByNorm;
  std::unordered_map<std::string_view, bool> written;
  for (const ProjectPosition& p : project.positions) {
    ozByNorm[OzMatcher::keyOf(p.oz)] = &p.oz;  // the later one wins
    written[p.oz] = true;
  }
  // Translates each OZ to the LV's spelling: an exact match stays, otherwise the normalised key
  // decides. With 01.01.0010 in the LV, a quantity under 1.1.10 goes there, and add merges several
  // spellings. An OZ without a match keeps its text and reaches no row.
  auto norm = [&](const OzQuantities& q) {
    OzQuantities out;
    for (const auto& [oz, v] : q.entries()) {
      if (written.contains(oz)) {
        out.add(oz, v);
      } else if (auto it = ozByNorm.find(OzMatcher::keyOf(oz)); it != ozByNorm.end()) {
        out.add(*it->second, v);
      } else {
        out.add(oz, v);
      }
    }
    return out;
  };
  const OzQuantities cur = norm(current), prev = norm(previous);
  std::unordered_map<std::string, const ProjectCategory*> categoryByNorm;
  for (const ProjectCategory& c : project.categories) categoryByNorm[OzMatcher::keyOf(c.oz)] = &c;
  std::unordered_map<std::string, std::shared_ptr<MpelListGroup>> building;

  for (const ProjectPosition& p : project.positions) {
    const Decimal* c = cur.find(p.oz);
    const Decimal* v = prev.find(p.oz);
    auto row = std::make_shared<MpelListRow>();
    row->position = &p;
    row->current = c ? *c : Decimal{};
    row->previous = v ? *v : Decimal{};
    // Comes before the groups are created, so no group is left without rows.
    if (onlyWithQuantity_ && row->current.isZero() && row->previous.isZero()) continue;

    std::vector<std::string_view> parts = OzMatcher::parts(p.oz);
    // _norm leaves out blank parts too; removing them here keeps the level number in step with its
    // key.
    std::erase_if(parts, [](std::string_view s) { return trimBlanks(s).empty(); });
    std::vector<std::shared_ptr<MpelListGroup>> chain;
    std::string prefix;
    // Stops before the last part, which is the position itself: 01.02.0010 gives the groups 01 and
    // 01.02. An OZ of one part gets no group.
    for (std::size_t i = 1; i < parts.size(); ++i) {
      prefix += (i > 1 ? "." : "") + std::string(parts[i - 1]);
      auto cat = categoryByNorm.find(
          OzMatcher::_norm(std::vector<std::string_view>(parts.begin(), parts.begin() + i)));
      const ProjectCategory* category = cat == categoryByNorm.end() ? nullptr : cat->second;
      auto [it, fresh] = building.try_emplace(prefix);
      if (fresh) {
        auto g = std::make_shared<MpelListGroup>();
        g->oz = prefix;
        // The title is set once, by the first position that opens the group: the category's label,
        // or else the position's own path at this level.
        if (category)
          g->title = category->label;
        else if (p.categoryPath.size() >= i)
          g->title = p.categoryPath[i - 1];
        it->second = g;
        groups_.push_back(g);
      }
      // Runs from the outer to the inner level, so the deepest category with a discount decides.
      if (category && category->discountPercent) row->discountPercent = category->discountPercent;
      chain.push_back(it->second);
    }
    // The same row is shared by each group on its path, which lets a group sum its rows directly.
    for (const auto& g : chain) g->rows.push_back(row);
    rows_.push_back(row);
    // Records the innermost group, or null for a position without one.
    entries_.push_back({chain.empty() ? nullptr : chain.back(), row});
  }
  // Has to come last, as it moves the pointers out of building; groups_ holds its own.
  for (auto& [oz, g] : building) groupIndex_.emplace(oz, std::move(g));
}

OzQuantities invoiceQuantities(const Project& project, const SalesDoc& invoice) {
  OzQuantities out;
  for (const DocLine& l : invoice.lines)
    if (l.kind == LineKind::item && !l.oz.empty()) out.add(l.oz, l.quantity);
  // A review replaces the invoiced quantity of an OZ. Lines of 5 and 3 give 8, and a review line
  // of 7 makes it 7; an OZ found only in the review is added.
  if (const InvoiceReview* review = project.reviewOf(invoice.id))
    for (const ReviewLine& l : review->lines) out.set(l.oz, l.quantity);
  return out;
}

// Takes only records that CountingRecords accepts, from all sheets together.
OzQuantities measuredQuantities(const Project& project) {
  CountingRecords counts(project);
  OzQuantities out;
  for (const MeasurementRecord& m : project.measurements)
    if (counts(m)) out.add(m.oz, m.quantity);
  return out;
}

MpelList mpelForInvoice(const Project& project, const SalesDoc& invoice,
                        const SalesDocs& documents, const std::string& client) {
  std::vector<const SalesDoc*> progress = MeasurementSheets::progressInvoices(project, documents);
  auto at = std::find_if(progress.begin(), progress.end(),
                         [&](const SalesDoc* d) { return d->id == invoice.id; });
  const SalesDoc* before = nullptr;
  // Ends with the last finalised invoice ahead of this one and passes over drafts. If the invoice
  // is not in the list, the search runs to the end and the latest finalised one is used.
  for (auto it = progress.begin(); it != at; ++it)
    if ((*it)->finalizedAt) before = *it;
  const bool isFinal = invoice.type == DocType::finalInvoice;
  const InvoiceReview* review = project.reviewOf(invoice.id);
  return MpelList(
      client, invoiceQuantities(project, invoice), invoice.date,
      isFinal
          ? "Schlussrechnung"
          : std::to_string(MeasurementSheets::invoiceOrdinal(project, invoice, documents)) + ". AZ",
      before ? invoiceQuantities(project, *before) : OzQuantities{}, project,
      review ? "geprüft laut Prüfvermerk vom " + dateDe(review->date) : "laut Rechnung",
      MeasurementSheets::invoiceTitle(project, invoice, documents) + " " +
          invoice.number.value_or("Entwurf"),
      isFinal ? "Schluss" : "Abschlag", true);
}

MpelList mpelForMeasurements(const Project& project, const SalesDocs& documents,
                             const std::string& client, const LocalDateTime& now) {
  const SalesDoc* last = nullptr;
  int partials = 0;
  for (const SalesDoc* d : MeasurementSheets::progressInvoices(project, documents)) {
    // Drafts have no part in the comparison. As the list is sorted, last ends up as the latest
    // finalised invoice.
    if (!d->finalizedAt) continue;
    last = d;
    // A final invoice does not raise the number. After two partial invoices the period reads "3.
    // AZ (Stand Aufmaß)".
    partials += d->type == DocType::partialInvoice ? 1 : 0;
  }
  std::string label = "Aufmaß, noch nicht abgerechnet";
  // Trimming removes the blank that is left at the end when the invoice has no number.
  if (last)
    label = trimBlanks("Aufmaß seit " + MeasurementSheets::invoiceTitle(project, *last, documents) +
                       " " + last->number.value_or(""));
  return MpelList(client, measuredQuantities(project), now,
                  std::to_string(partials + 1) + ". AZ (Stand Aufmaß)",
                  last ? invoiceQuantities(project, *last) : OzQuantities{}, project,
                  "freigegebene Aufmaßblätter", std::move(label), "Abschlag", true);
}

}  // namespace korvane
