#include "fints/src/formats/sepa_purpose.h"

#include <algorithm>
#include <array>

#include "core/src/base/text.h"

namespace korvane::fints {
namespace {

constexpr std::array<std::string_view, 14> kKeywords{"EREF", "KREF", "MREF", "CRED", "DEBT",
                                                     "COAM", "OAMT", "SVWZ", "ABWA", "ABWE",
                                                     "IBAN", "BIC",  "PURP", "SQTP"};

bool isFreeText(std::string_view k) { return k == "SVWZ" || k == "ABWA" || k == "ABWE"; }

struct Hit {
  std::size_t at;
  std::size_t index;  // in kKeywords
  std::string_view keyword;
};

// Where a keyword with its "+" starts, when one ends at the "+" at q: no
// keyword contains "+", so each "+" closes at most one and matches never
// overlap; looking at the "+" signs finds them in the order a scan would.
std::optional<Hit> keywordBefore(std::string_view t, std::size_t q) {
  for (std::size_t i = 0; i < kKeywords.size(); ++i) {
    const std::string_view k = kKeywords[i];
    if (q >= k.size() && t.compare(q - k.size(), k.size(), k) == 0) return Hit{q - k.size(), i, k};
  }
  return std::nullopt;
}

// Calls `f` for each keyword of the text in order: one at the start, after
// a character that is no capital letter, or at the start of a line.
template <class F>
void eachKeyword(std::string_view t, const std::vector<std::size_t>& lineStarts, F f) {
  for (std::size_t q = t.find('+'); q != std::string_view::npos; q = t.find('+', q + 1)) {
    auto hit = keywordBefore(t, q);
    if (!hit) continue;
    const std::size_t p = hit->at;
    const bool capitalBefore = p > 0 && t[p - 1] >= 'A' && t[p - 1] <= 'Z';
    if (p == 0 || !capitalBefore || std::binary_search(lineStarts.begin(), lineStarts.end(), p))
      f(*hit);
  }
}

// Two passes and no list of the keywords: a text of nothing but keywords
// reads in linear time and constant memory.
KeywordMap split(std::string_view t, const std::vector<std::size_t>& lineStarts) {
  // A keyword that stands more than once gives no value.
  std::array<std::size_t, kKeywords.size()> counts{};
  eachKeyword(t, lineStarts, [&](const Hit& h) { ++counts[h.index]; });
  KeywordMap map;
  // Each separator's value runs up to the next separator; inside free text
  // only another free-text keyword separates.
  std::optional<Hit> open;
  auto close = [&](std::size_t to) {
    if (!open || counts[open->index] != 1) return;
    const std::size_t from = open->at + open->keyword.size() + 1;
    map.add(std::string(open->keyword), trimBlanks(t.substr(from, to - from)));
  };
  bool inFreeText = false;
  eachKeyword(t, lineStarts, [&](const Hit& h) {
    if (inFreeText && !isFreeText(h.keyword)) return;
    close(h.at);
    open = h;
    inFreeText = inFreeText || isFreeText(h.keyword);
  });
  close(t.size());
  return map;
}

bool isBlankLine(std::string_view line) { return trimBlanks(line).empty(); }

}  // namespace

std::optional<std::string> KeywordMap::get(std::string_view keyword) const {
  for (const auto& [k, v] : entries_)
    if (k == keyword) return v;
  return std::nullopt;
}

std::vector<std::string> cutLineParts(const std::vector<std::string>& lines, std::size_t width) {
  std::vector<std::string> out;
  bool previousShort = false;
  bool first = true;
  for (const std::string& line : lines) {
    if (isBlankLine(line)) continue;
    const bool isShort = codePointCount(line) < width;
    std::string part = isShort ? trimBlanks(line, false) : line;
    if (!first && previousShort) part = " " + trimBlanks(part);
    out.push_back(std::move(part));
    previousShort = isShort;
    first = false;
  }
  return out;
}

KeywordMap SepaPurpose::parse(std::string_view text) { return split(text, {}); }

KeywordMap SepaPurpose::parseParts(const std::vector<std::string>& lines) {
  std::string joined;
  std::vector<std::size_t> starts;
  for (const std::string& line : lines) {
    starts.push_back(joined.size());
    joined += line;
  }
  return split(joined, starts);
}

std::optional<std::string> providedReference(const std::optional<std::string>& reference) {
  if (!reference || *reference == "NOTPROVIDED") return std::nullopt;
  return reference;
}

}  // namespace korvane::fints
