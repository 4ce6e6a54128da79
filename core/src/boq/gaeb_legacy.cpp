#include "core/src/boq/gaeb_legacy.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/src/base/decimal_int.h"
#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/boq/gaeb_internal.h"

namespace korvane {
namespace {

using namespace gaeb;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset of the code point `chars` code points after `from` (the end at most).
std::size_t advance(std::string_view s, std::size_t from, std::size_t chars) {
  std::size_t i = from;
  while (i < s.size() && chars > 0) {
    ++i;
    while (i < s.size() && isContinuation(s[i])) ++i;
    --chars;
  }
  return i;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The left part padded with "0" to the width (widths no OZ has pad nothing).
std::string leftPadded(std::string_view part, std::int64_t width) {
  std::string out(part);
  std::size_t chars = codePointCount(part);
  if (width > 0 && width <= 64 && chars < static_cast<std::size_t>(width))
    out.insert(0, static_cast<std::size_t>(width) - chars, '0');
  return out;
}

// A whole number of digits, with a minus sign allowed, as a Decimal with
// `scale` places: "0000012500" with scale 3 is 12.5. None for anything else.
std::optional<Decimal> scaledInt(std::string_view s, int scale) {
  std::size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  for (std::size_t k = i; k < s.size(); ++k)
    if (!isDigit(s[k])) return std::nullopt;
  Decimal d;
  if (!Decimal::tryParse(s, d)) return std::nullopt;
  return decimalOf(mantissaOf(d), scale);
}

// Writes characters given by number, keeping the output valid UTF-8: a value
// that is no Unicode scalar value becomes U+FFFD, a surrogate pair given as
// two numbers one character.
class CodePointSink {
 public:
  explicit CodePointSink(std::string& out) : out_(out) {}

  // `valid` false for a number that cannot be a code point at all (too long).
  void put(std::int64_t v, bool valid) {
    if (valid && v >= 0xDC00 && v <= 0xDFFF && high_) {
      char32_t c = 0x10000 + ((high_ - 0xD800) << 10) + static_cast<char32_t>(v - 0xDC00);
      high_ = 0;
      appendUtf8(out_, c);
      return;
    }
    flush();
    if (valid && v >= 0xD800 && v <= 0xDBFF) {
      high_ = static_cast<char32_t>(v);
      return;
    }
    bool scalar = valid && v > 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF);
    appendUtf8(out_, scalar ? static_cast<char32_t>(v) : 0xFFFD);
  }
  // Anything else written ends a pending pair.
  void flush() {
    if (high_) appendUtf8(out_, 0xFFFD);
    high_ = 0;
  }

 private:
  std::string& out_;
  char32_t high_ = 0;
};

// The digits at s[i..) as a number, capped; `end` is set past them.
std::int64_t digitsAt(std::string_view s, std::size_t i, std::size_t& end, bool& valid) {
  std::int64_t v = 0;
  valid = true;
  for (end = i; end < s.size() && isDigit(s[end]); ++end) {
    if (v > 0x10FFFF) {
      valid = false;
      continue;
    }
    v = v * 10 + (s[end] - '0');
  }
  if (v > 0x10FFFF) valid = false;
  return v;
}

// The Windows-1252 character of a byte, as UTF-8.
std::string ansiChar(unsigned char b) {
  char c = static_cast<char>(b);
  return decodeCodePage(std::string_view(&c, 1), CodePage::windows1252);
}

// Numeric character references "&#n;"; 128 to 159 name Windows-1252 characters.
std::string entities(std::string_view s) {
  if (s.find("&#") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  CodePointSink sink(out);
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t amp = s.find("&#", i);
    if (amp == std::string_view::npos) break;
    std::size_t end;
    bool valid;
    std::int64_t v = digitsAt(s, amp + 2, end, valid);
    if (end == amp + 2 || end >= s.size() || s[end] != ';') {
      sink.flush();
      out.append(s.data() + i, amp + 2 - i);
      i = amp + 2;
      continue;
    }
    if (amp > i) sink.flush();
    out.append(s.data() + i, amp - i);
    if (valid && v >= 128 && v <= 159) {
      sink.flush();
      out += ansiChar(static_cast<unsigned char>(v));
    } else {
      sink.put(v, valid);
    }
    i = end + 1;
  }
  sink.flush();
  out.append(s.data() + i, s.size() - i);
  return out;
}

std::string trimmed(std::string_view s) { return std::string(trimSpace(s)); }

// ---- GAEB 2000: the section tree ----

struct Section {
  std::string_view name{};
  std::unordered_map<std::string_view, std::string_view> values{};
  std::vector<std::size_t> children{};  // indices into the tree
};

class SectionTree {
 public:
  explicit SectionTree(std::string_view text) {
    nodes_.push_back({.name = "ROOT"});
    tokenize(text);
  }

  const Section& root() const { return nodes_[0]; }
  const Section* child(const Section* s, std::string_view name) const {
    if (s == nullptr) return nullptr;
    for (std::size_t c : s->children)
      if (nodes_[c].name == name) return &nodes_[c];
    return nullptr;
  }
  const Section& at(std::size_t i) const { return nodes_[i]; }

 private:
  static bool keyStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  }
  static bool keyChar(char c) { return keyStart(c) || isDigit(c); }

  // One plain scan: every search resumes past what it found, so the work is
  // linear in the text whatever it holds.
  void tokenize(std::string_view t) {
    std::vector<std::size_t> open{0};
    std::size_t p = 0;
    while (p < t.size()) {
      std::size_t q = t.find_first_of("#[", p);
      if (q == std::string_view::npos) return;
      if (t[q] == '#') {
        if (startsWith(t.substr(q), "#begin[")) {
          std::size_t close = t.find(']', q + 7);
          if (close == std::string_view::npos) return;
          if (open.size() > kMaxDepth) tooDeep();
          std::size_t index = nodes_.size();
          nodes_.push_back({.name = t.substr(q + 7, close - q - 7)});
          nodes_[open.back()].children.push_back(index);
          open.push_back(index);
          p = close + 1;
        } else if (startsWith(t.substr(q), "#end[")) {
          std::size_t close = t.find(']', q + 5);
          if (close == std::string_view::npos) return;
          if (open.size() > 1) open.pop_back();
          p = close + 1;
        } else {
          p = q + 1;
        }
        continue;
      }
      // "[key]value[end]": a key is a name of letters, digits and "_".
      std::size_t k = q + 1;
      if (k < t.size() && keyStart(t[k]))
        while (k < t.size() && keyChar(t[k])) ++k;
      std::string_view key = t.substr(q + 1, k - q - 1);
      if (key.empty() || k >= t.size() || t[k] != ']' || key == "end") {
        p = q + 1;
        continue;
      }
      std::size_t end = t.find("[end]", k + 1);
      if (end == std::string_view::npos) return;
      nodes_[open.back()].values.try_emplace(key, t.substr(k + 1, end - k - 1));
      p = end + 5;
    }
  }

  std::vector<Section> nodes_;
};

std::string_view value(const Section* s, std::string_view key) {
  if (s == nullptr) return {};
  auto it = s->values.find(key);
  return it == s->values.end() ? std::string_view() : it->second;
}

bool hasValue(const Section* s, std::string_view key) {
  return s != nullptr && s->values.count(key) > 0;
}

std::optional<Decimal> germanNumber(std::string_view s) {
  return GaebLegacyImporter::_dec(trimSpace(s));
}

class Gaeb2000Reader {
 public:
  explicit Gaeb2000Reader(std::string_view text) : tree_(text) {}

  GaebBoq read() {
    const Section* file = tree_.child(&tree_.root(), "GAEB");
    if (file == nullptr) file = &tree_.root();
    const Section* prjInfo = tree_.child(file, "PrjInfo");
    const Section* award = tree_.child(file, "Vergabe");
    if (award == nullptr) throw FormatError("GAEB 2000: Abschnitt Vergabe fehlt");
    const Section* lv = tree_.child(award, "LV");
    if (lv == nullptr) throw FormatError("GAEB 2000: Leistungsverzeichnis fehlt");
    const Section* lvInfo = tree_.child(lv, "LVInfo");
    if (lvInfo != nullptr) {
      for (std::size_t c : lvInfo->children) {
        const Section& glied = tree_.at(c);
        if (glied.name != "LVGlied") continue;
        std::int64_t width = parseInt(trimSpace(value(&glied, "Laenge"))).value_or(0);
        std::string_view type = trimSpace(value(&glied, "Typ"));
        if (type == "LVStufe" || type == "Los") widths_.levels.push_back(width);
        if (type == "Position") widths_.item = width;
      }
    }
    walk(*lv);
    headerTotalCheck(lvInfo, *lv);

    boq_.phase = parseInt(trimSpace(value(award, "DP"))).value_or(0);
    boq_.projectName = entities(trimmed(value(prjInfo, "Name")));
    const Section* label = hasValue(prjInfo, "Bez") ? prjInfo : lvInfo;
    boq_.projectLabel = entities(trimmed(value(label, "Bez")));
    return std::move(boq_);
  }

 private:
  // Cuts an OZ written without points into parts of the breakdown's widths.
  std::string splitOz(std::string_view raw, bool item) const {
    std::string_view oz = trimSpace(raw);
    if (oz.find('.') != std::string_view::npos || widths_.levels.empty()) return std::string(oz);
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    std::size_t left = codePointCount(oz);
    for (std::int64_t w : widths_.levels) {
      if (w <= 0 || static_cast<std::uint64_t>(w) > left) break;
      std::size_t end = advance(oz, pos, static_cast<std::size_t>(w));
      pieces.emplace_back(oz.substr(pos, end - pos));
      pos = end;
      left -= static_cast<std::size_t>(w);
    }
    std::string_view rest = oz.substr(pos);
    if (!rest.empty()) {
      if (item && widths_.item > 0) {
        std::size_t end = advance(rest, 0, static_cast<std::size_t>(widths_.item));
        pieces.emplace_back(rest.substr(0, end));
        // The index character behind the item part keeps items apart.
        std::string_view index = trimSpace(rest.substr(end, advance(rest, end, 1) - end));
        if (!index.empty()) pieces.emplace_back(index);
      } else {
        pieces.emplace_back(rest);
      }
    }
    return joinOz(pieces);
  }

  void walk(const Section& s) {
    for (std::size_t c : s.children) {
      const Section& sub = tree_.at(c);
      if (sub.name == "LVBereich") {
        std::string title = entities(trimmed(value(&sub, "Bez")));
        std::string_view percent = trimSpace(
            hasValue(&sub, "NLProz") ? value(&sub, "NLProz") : value(&sub, "NachlassProz"));
        boq_.categories.push_back({.oz = splitOz(value(&sub, "OZ"), false),
                                   .title = title,
                                   .discountPercent = germanNumber(percent)});
        titles_.push_back(std::move(title));
        walk(sub);
        titles_.pop_back();
      } else if (sub.name == "Position") {
        position(sub);
      } else if (sub.name != "Hinweis" && sub.name != "LVInfo") {
        walk(sub);  // a lot or another wrapper
      }
    }
  }

  void position(const Section& s) {
    GaebItem it;
    it.oz = splitOz(value(&s, "OZ"), true);
    const Section* text = tree_.child(&s, "Beschreibung");
    it.longText = entities(GaebLegacyImporter::rtfToText(value(text, "Langtext")));
    std::string shortText = entities(GaebLegacyImporter::rtfToText(value(text, "Kurztext")));
    it.shortText = trimmed(std::string_view(shortText).substr(0, shortText.find('\n')));
    if (it.shortText.empty()) it.shortText = firstTextLine(it.longText);
    it.unit = entities(trimmed(value(&s, "ME")));
    std::string marks =
        upperAscii(std::string(value(&s, "PosArt")) + std::string(value(&s, "PosArt1")) +
                   std::string(value(&s, "PosArt2")));
    if (marks.find('E') != std::string::npos || trimSpace(value(&s, "Bedarf")) == "1")
      it.kind = GaebItemKind::provisionalWithoutTotal;
    it.quantity = germanNumber(value(&s, "Menge"));
    it.unitPrice = germanNumber(value(&s, "EP"));
    it.total = germanNumber(value(&s, "GB"));
    it.lumpSum = startsWith(lowerText(it.unit), "psch") || trimSpace(value(&s, "Pauschal")) == "1";
    it.categoryPath = titles_;
    checkTotal(it, boq_.warnings);
    checkText(it, boq_.warnings);
    repeats_.note(it.oz, boq_.warnings);
    boq_.items.push_back(std::move(it));
  }

  void headerTotalCheck(const Section* lvInfo, const Section& lv) {
    std::optional<Decimal> header = germanNumber(value(lvInfo, "SummeNachNL"));
    if (!header) header = germanNumber(value(lvInfo, "Summe"));
    Decimal sum;
    bool any = false;
    for (std::size_t c : lv.children) {
      const Section& sub = tree_.at(c);
      if (sub.name != "LVBereich") continue;
      std::optional<Decimal> part = germanNumber(value(&sub, "Summe"));
      if (!part) return;
      sum += *part;
      any = true;
    }
    if (!any || !header || *header == sum) return;
    boq_.warnings.push_back("Gesamtsumme im Dateikopf (" + fmtDe(*header) +
                            " €) passt nicht zu den Titelsummen (" + fmtDe(sum) +
                            " €); die Titelsummen werden verwendet");
  }

  static std::string upperAscii(std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  }

  SectionTree tree_;
  OzWidths widths_;
  GaebBoq boq_;
  std::vector<std::string> titles_;
  OzRepeats repeats_;
};

// ---- GAEB 90 ----

// Columns a to b (from 1, inclusive) of a line, counted in characters.
std::string_view col(std::string_view line, std::size_t a, std::size_t b) {
  std::size_t from = advance(line, 0, a - 1);
  return line.substr(from, advance(line, from, b - a + 1) - from);
}

class Gaeb90Reader {
 public:
  GaebBoq read(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t begin = 0; begin < text.size();) {
      std::size_t end = text.find('\n', begin);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(begin, end - begin);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (advance(line, 0, 1) < line.size()) lines.push_back(line);  // two characters at least
      begin = end + 1;
    }
    for (std::string_view line : lines) {
      if (startsWith(line, "00")) {
        header(line);
        break;
      }
    }
    for (std::string_view line : lines) record(line);
    flush();

    for (const GaebItem& it : boq_.items) checkText(it, boq_.warnings);
    for (const GaebItem& it : boq_.items) checkTotal(it, boq_.warnings);
    OzRepeats repeats;
    for (const GaebItem& it : boq_.items) repeats.note(it.oz, boq_.warnings);
    if (boq_.projectLabel.empty()) boq_.projectLabel = boq_.projectName;
    return std::move(boq_);
  }

 private:
  // Phase digits and the OZ mask, such as "1122PPPPI": levels 2 and 2, items 4.
  void header(std::string_view line) {
    std::size_t i = 2, n;
    bool blank = false;
    while (i < line.size() && (n = spaceAt(line, i)) > 0) {
      i += n;
      blank = true;
    }
    if (blank && i + 1 < line.size() && line[i] == '8' && isDigit(line[i + 1]))
      boq_.phase = (line[i] - '0') * 10 + (line[i + 1] - '0');
    widths_.item = 4;
    auto levelDigit = [](char c) { return c >= '1' && c <= '9'; };
    for (std::size_t k = 0; k < line.size();) {
      if (!levelDigit(line[k])) {
        ++k;
        continue;
      }
      std::size_t runEnd = k;
      while (runEnd < line.size() && levelDigit(line[runEnd])) ++runEnd;
      std::size_t pEnd = runEnd;
      while (pEnd < line.size() && line[pEnd] == 'P') ++pEnd;
      if (pEnd == runEnd) {
        k = runEnd;
        continue;
      }
      for (std::size_t r = k; r < runEnd;) {
        std::size_t same = r;
        while (same < runEnd && line[same] == line[r]) ++same;
        widths_.levels.push_back(static_cast<std::int64_t>(same - r));
        r = same;
      }
      widths_.item = static_cast<std::int64_t>(pEnd - runEnd);
      return;
    }
  }

  // Cuts, trims and zero-pads the parts of an OZ field.
  std::string splitOz(std::string_view field, bool item) const {
    std::vector<std::string> pieces;
    std::size_t pos = 0;
    for (std::int64_t w : widths_.levels) {
      if (pos >= field.size()) break;
      std::size_t end = advance(field, pos, static_cast<std::size_t>(w));
      std::string_view piece = trimSpace(field.substr(pos, end - pos));
      pos = end;
      if (piece.empty()) break;
      pieces.push_back(leftPadded(piece, w));
    }
    if (item && pos < field.size()) {
      std::size_t end = advance(field, pos, static_cast<std::size_t>(widths_.item));
      std::string_view piece = trimSpace(field.substr(pos, end - pos));
      if (!piece.empty()) pieces.push_back(leftPadded(piece, widths_.item));
      // The index character behind the item part keeps items apart; "0" is none.
      std::string_view index = trimSpace(field.substr(end, advance(field, end, 1) - end));
      if (!index.empty() && index != "0") pieces.emplace_back(index);
    }
    return joinOz(pieces);
  }

  void record(std::string_view line) {
    std::string_view type = line.substr(0, 2);
    if (type == "01") {
      boq_.projectName = trimmed(col(line, 3, 74));
    } else if (type == "02") {
      boq_.projectLabel = trimmed(col(line, 3, 74));
    } else if (type == "11") {
      flush();
      std::string oz = splitOz(col(line, 3, 11), false);
      std::size_t depth = static_cast<std::size_t>(std::count(oz.begin(), oz.end(), '.')) + 1;
      while (ozStack_.size() >= depth) {
        ozStack_.pop_back();
        titleStack_.pop_back();
      }
      std::string title = trimmed(col(line, 17, 74));
      ozStack_.push_back(oz);
      titleStack_.push_back(title);
      boq_.categories.push_back({.oz = oz, .title = title});
      awaitedTitle_ = oz;
    } else if (type == "12") {
      if (!awaitedTitle_) return;
      std::string title = trimmed(col(line, 3, 74));
      // Only the category just opened: after its record 31 there is no top to replace.
      if (!ozStack_.empty() && ozStack_.back() == *awaitedTitle_) titleStack_.back() = title;
      for (auto c = boq_.categories.rbegin(); c != boq_.categories.rend(); ++c) {
        if (c->oz == *awaitedTitle_) {
          c->title = title;
          break;
        }
      }
      awaitedTitle_.reset();
    } else if (type == "31") {
      flush();
      std::string oz = splitOz(col(line, 3, 11), false);
      for (std::size_t k = 0; k < ozStack_.size(); ++k) {
        if (ozStack_[k] == oz) {
          ozStack_.resize(k);
          titleStack_.resize(k);
          break;
        }
      }
    } else if (type == "21") {
      flush();
      open_ = Open{.oz = splitOz(col(line, 3, 11), true),
                   .unit = trimmed(col(line, 35, 38)),
                   .quantity = scaledInt(trimSpace(col(line, 24, 34)), 3),
                   .provisional = col(line, 13, 13) == "E" || col(line, 62, 62) == "R"};
    } else if (type == "23") {
      if (!open_) return;
      open_->unitPrice = scaledInt(withoutBlanks(col(line, 12, 22)), 2);
      open_->total = scaledInt(withoutBlanks(col(line, 24, 36)), 2);
    } else if (type == "25") {
      if (!open_) return;
      open_->shortText += trimmed(col(line, 3, 74));
      open_->shortText += ' ';
    } else if (type == "26") {
      if (!open_) return;
      open_->longText += trimSpaceEnd(col(line, 6, 74));
      open_->longText += '\n';
    }
  }

  static std::string withoutBlanks(std::string_view s) {
    std::string out;
    for (char c : s)
      if (c != ' ') out += c;
    return out;
  }

  void flush() {
    if (!open_) return;
    Open& o = *open_;
    GaebItem it;
    it.oz = std::move(o.oz);
    std::string longText;
    for (std::size_t begin = 0; begin < o.longText.size();) {
      std::size_t end = o.longText.find('\n', begin);
      if (end == std::string::npos) end = o.longText.size();
      if (begin > 0) longText += '\n';
      longText += trimSpaceEnd(std::string_view(o.longText).substr(begin, end - begin));
      begin = end + 1;
    }
    it.longText = trimmed(longText);
    it.shortText = trimmed(o.shortText);
    if (it.shortText.empty()) it.shortText = firstTextLine(it.longText);
    it.unit = std::move(o.unit);
    it.quantity = o.quantity;
    it.unitPrice = o.unitPrice;
    if (!it.unitPrice && o.total && (!o.quantity || *o.quantity == Decimal(1)))
      it.unitPrice = o.total;
    it.total = o.total;
    it.lumpSum = startsWith(lowerText(it.unit), "psch");
    if (o.provisional) it.kind = GaebItemKind::provisionalWithoutTotal;
    it.categoryPath = titleStack_;
    boq_.items.push_back(std::move(it));
    open_.reset();
  }

  struct Open {
    std::string oz;
    std::string unit;
    std::optional<Decimal> quantity;
    bool provisional = false;
    std::optional<Decimal> unitPrice{};
    std::optional<Decimal> total{};
    std::string shortText{};
    std::string longText{};
  };

  GaebBoq boq_;
  OzWidths widths_{.levels = {}, .item = 4};
  std::vector<std::string> ozStack_;
  std::vector<std::string> titleStack_;
  std::optional<std::string> awaitedTitle_;
  std::optional<Open> open_;
};

}  // namespace

bool GaebLegacyImporter::isGaeb2000(std::string_view head) {
  return startsWith(trimSpace(head), "#begin[GAEB]");
}

bool GaebLegacyImporter::isGaeb90(std::string_view head) {
  std::string_view t = trimSpace(head);
  if (!startsWith(t, "00")) return false;
  std::size_t i = 2;
  while (i < t.size() && t[i] == ' ') ++i;
  return i >= 4 && i + 1 < t.size() && t[i] == '8' && isDigit(t[i + 1]);
}

std::string GaebLegacyImporter::decodeAnsi(std::string_view bytes) {
  return decodeCodePage(bytes, CodePage::windows1252);
}

std::string GaebLegacyImporter::decodeCp850(std::string_view bytes) {
  return decodeCodePage(bytes, CodePage::cp850);
}

GaebBoq GaebLegacyImporter::parseGaeb2000(std::string_view text) {
  return Gaeb2000Reader(text).read();
}

GaebBoq GaebLegacyImporter::parseGaeb90(std::string_view text) { return Gaeb90Reader().read(text); }

std::optional<Decimal> GaebLegacyImporter::_dec(std::string_view text) {
  std::string_view t = trimSpace(text);
  if (t.empty()) return std::nullopt;
  std::string s;
  for (char c : t) {
    if (c == '.') continue;
    s += c == ',' ? '.' : c;
  }
  Decimal d;
  if (!Decimal::tryParse(s, d)) return std::nullopt;
  return d;
}

std::string GaebLegacyImporter::rtfToText(std::string_view t) {
  if (!startsWith(trimSpace(t), "{\\rtf")) return std::string(t);
  static constexpr std::string_view kIgnored[] = {"\\fonttbl",    "\\colortbl", "\\*",
                                                  "\\stylesheet", "\\info",     "\\pntext"};
  std::string out;
  out.reserve(t.size());
  CodePointSink sink(out);
  std::int64_t depth = 0;
  std::vector<std::int64_t> ignored;  // depths at which an ignored group began
  auto write = [&](std::string_view s) {
    if (!ignored.empty()) return;
    sink.flush();
    out += s;
  };
  std::size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    if (c == '{') {
      ++depth;
      std::string_view after = t.substr(i + 1);
      for (std::string_view word : kIgnored) {
        if (startsWith(after, word)) {
          ignored.push_back(depth);
          break;
        }
      }
      ++i;
    } else if (c == '}') {
      if (!ignored.empty() && ignored.back() == depth) ignored.pop_back();
      --depth;
      ++i;
    } else if (c == '\r' || c == '\n') {
      ++i;
    } else if (c != '\\') {
      std::size_t end = advance(t, i, 1);
      write(t.substr(i, end - i));
      i = end;
    } else if (i + 1 >= t.size()) {
      break;
    } else if (char d = t[i + 1]; d == '\\' || d == '{' || d == '}') {
      write(t.substr(i + 1, 1));
      i += 2;
    } else if (d == '\'') {
      std::size_t end = advance(t, i + 2, 2);
      std::string_view hex = t.substr(i + 2, end - i - 2);
      auto nibble = [](char h) {
        if (h >= '0' && h <= '9') return h - '0';
        if (h >= 'a' && h <= 'f') return h - 'a' + 10;
        if (h >= 'A' && h <= 'F') return h - 'A' + 10;
        return -1;
      };
      if (hex.size() == 2 && nibble(hex[0]) >= 0 && nibble(hex[1]) >= 0)
        write(ansiChar(static_cast<unsigned char>(nibble(hex[0]) * 16 + nibble(hex[1]))));
      i = end;
    } else if (d == '~') {
      write(" ");
      i += 2;
    } else if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
      std::size_t j = i + 1;
      while (j < t.size() && ((t[j] >= 'a' && t[j] <= 'z') || (t[j] >= 'A' && t[j] <= 'Z'))) ++j;
      std::string_view word = t.substr(i + 1, j - i - 1);
      bool negative = j + 1 < t.size() && t[j] == '-' && isDigit(t[j + 1]);
      bool hasNumber = negative || (j < t.size() && isDigit(t[j]));
      std::int64_t number = 0;
      bool valid = true;
      if (hasNumber) number = digitsAt(t, negative ? j + 1 : j, j, valid);
      if (negative) number = -number;
      if (j < t.size() && t[j] == ' ') ++j;
      if (word == "par" || word == "line") {
        write("\n");
      } else if (word == "tab") {
        write("\t");
      } else if (word == "u" && hasNumber) {
        if (number < 0) number += 65536;
        if (ignored.empty()) sink.put(number, valid);
        if (j < t.size() && t[j] == '?') ++j;  // the fallback character
      }
      i = j;
    } else {
      i = advance(t, i + 1, 1);  // "\-", "\_" and the like
    }
  }
  sink.flush();
  return tidyLines(out, Runs::blanksAndTabs);
}

}  // namespace korvane
