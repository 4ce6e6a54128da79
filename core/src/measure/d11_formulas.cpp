// The calculation columns of a D11 statement: numbers, stations and
// addresses in the value fields, the expression language of formula 91 and
// the catalogue of formula numbers. All in double precision; angles in gon.

#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <system_error>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/measure/d11.h"

namespace korvane {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kGon = 0.015707963267948967;  // pi / 200: one gon in radians

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isAlnum(char c) { return isDigit(c) || isUpper(c) || (c >= 'a' && c <= 'z'); }

std::string_view charSlice(std::string_view s, std::size_t from, std::size_t count) {
  std::size_t b = charOffset(s, from);
  std::size_t e = b + charOffset(s.substr(b), count);
  return s.substr(b, e - b);
}

// A decimal text with a point (and maybe an exponent) as a double; overflow
// gives an infinity and underflow zero, as a floating-point reader does.
std::optional<double> readDouble(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  std::size_t i = 0, digits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    std::size_t e = j;
    while (e < t.size() && isDigit(t[e])) ++e;
    if (e == j) return std::nullopt;
    i = e;
  }
  if (i != t.size()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the magnitude's first digit decides.
    long long exponent = 0;
    std::size_t point = t.find('.'), ePos = t.find_first_of("eE");
    std::string_view mantissa = t.substr(0, ePos);
    if (ePos != std::string_view::npos) {
      std::string_view ex = t.substr(ePos + 1);
      bool neg = !ex.empty() && ex[0] == '-';
      if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) ex.remove_prefix(1);
      for (char c : ex) exponent = std::min(exponent * 10 + (c - '0'), 100000LL);
      if (neg) exponent = -exponent;
    }
    std::size_t first = mantissa.find_first_of("123456789");
    std::size_t intDigits =
        point == std::string_view::npos || point > mantissa.size() ? mantissa.size() : point;
    long long magnitude = static_cast<long long>(intDigits) - static_cast<long long>(first) +
                          (first > intDigits ? 1 : 0) + exponent;
    v = magnitude > 0 ? HUGE_VAL : 0.0;
  } else if (ec != std::errc() || end != t.data() + t.size()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

// The expression language of formula 91 (and of 00 and 30 once assembled).
class Expr {
 public:
  Expr(std::string_view source, const D11::Resolver& resolve)
      : src_(source), text_(trimmedView(source)), resolve_(resolve) {}

  double run() {
    double v = sum();
    skip();
    if (pos_ < src_.size()) throw unexpected();
    return v;
  }

 private:
  void skip() {
    while (pos_ < src_.size() && src_[pos_] == ' ') ++pos_;
  }
  bool at(std::string_view token) const { return src_.substr(pos_).starts_with(token); }

  FormatError unexpected() const {
    return FormatError("Unerwartetes Zeichen „" + std::string(charAt(src_, pos_)) + "“ in „" +
                       std::string(text_) + "“");
  }
  void deeper() {
    if (++depth_ > D11::kMaxDepth) throw FormatError("Ausdruck zu tief verschachtelt");
  }

  double sum() {
    double v = product();
    for (;;) {
      skip();
      if (at("+")) {
        ++pos_;
        v += product();
      } else if (at("-")) {
        ++pos_;
        v -= product();
      } else if (at("\u2013")) {  // en dash
        pos_ += 3;
        v -= product();
      } else {
        return v;
      }
    }
  }

  double product() {
    double v = power();
    for (;;) {
      skip();
      if (at("*")) {
        ++pos_;
        v *= power();
      } else if (at("/")) {
        ++pos_;
        double d = power();
        if (d == 0) throw FormatError("Division durch null");
        v /= d;
      } else {
        return v;
      }
    }
  }

  double power() {
    double x = unary();
    skip();
    if (!at("**")) return x;
    pos_ += 2;
    double y = unary();
    if (y == 0) return 1;
    if (x < 0 && y != std::floor(y)) throw FormatError("Wurzel aus negativem Wert");
    return std::pow(x, y);
  }

  double unary() {
    skip();
    if (at("-") || at("+")) {
      bool negate = at("-");
      ++pos_;
      deeper();
      double v = unary();
      --depth_;
      return negate ? -v : v;
    }
    return atom();
  }

  double atom() {
    skip();
    if (pos_ >= src_.size())
      throw FormatError("Ausdruck unvollständig: „" + std::string(text_) + "“");
    if (at("(")) {
      ++pos_;
      return closed(std::nullopt);
    }
    if (auto fn = function()) return closed(fn);
    if (auto a = address()) return resolve_(*a);
    if (isDigit(src_[pos_])) return number();
    throw unexpected();
  }

  // A bracketed sum, after its "(", with the function applied when there is one.
  double closed(std::optional<std::string> fn) {
    deeper();
    double v = sum();
    skip();
    if (!at(")")) throw FormatError("Klammer nicht geschlossen");
    ++pos_;
    --depth_;
    if (!fn) return v;
    if (*fn == "sin") return std::sin(v * kGon);
    if (*fn == "cos") return std::cos(v * kGon);
    if (*fn == "tan") return std::tan(v * kGon);
    if (*fn == "asin") return std::asin(v) / kGon;
    if (*fn == "acos") return std::acos(v) / kGon;
    return std::atan(v) / kGon;
  }

  // asin, acos, atan, sin, cos or tan in any case, blanks, then "(".
  std::optional<std::string> function() {
    for (std::string_view name : {"asin", "acos", "atan", "sin", "cos", "tan"}) {
      if (src_.size() - pos_ < name.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < name.size() && same; ++k)
        same = (src_[pos_ + k] | 0x20) == name[k];
      if (!same) continue;
      std::size_t p = pos_ + name.size();
      while (p < src_.size() && (src_[p] == ' ' || src_[p] == '\t')) ++p;
      if (p < src_.size() && src_[p] == '(') {
        pos_ = p + 1;
        return std::string(name);
      }
    }
    return std::nullopt;
  }

  // "12A3" not followed by a letter or digit; leading zeros dropped.
  std::optional<std::string> address() {
    std::size_t p = pos_;
    while (p < src_.size() && isDigit(src_[p]) && p - pos_ < 5) ++p;
    std::size_t digits = p - pos_;
    if (digits == 0 || digits > 4 || p + 1 >= src_.size() || !isUpper(src_[p]) ||
        !isDigit(src_[p + 1]) || (p + 2 < src_.size() && isAlnum(src_[p + 2])))
      return std::nullopt;
    std::string a(src_.substr(pos_, p + 2 - pos_));
    pos_ = p + 2;
    std::size_t zeros = 0;
    while (zeros + 1 < a.size() && a[zeros] == '0' && isDigit(a[zeros + 1])) ++zeros;
    return a.substr(zeros);
  }

  double number() {
    std::size_t start = pos_;
    while (pos_ < src_.size() && isDigit(src_[pos_])) ++pos_;
    if (pos_ + 1 < src_.size() && (src_[pos_] == '.' || src_[pos_] == ',') &&
        isDigit(src_[pos_ + 1])) {
      ++pos_;
      while (pos_ < src_.size() && isDigit(src_[pos_])) ++pos_;
    }
    std::string t(src_.substr(start, pos_ - start));
    for (char& c : t)
      if (c == ',') c = '.';
    return *readDouble(t);
  }

  std::string_view src_;
  std::string_view text_;
  const D11::Resolver& resolve_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

// One value field: blank, an address or a D11 number.
struct Field {
  std::string_view text;  // trimmed
  bool blank() const { return text.empty(); }
};

std::string fnPrefix(std::string_view fn) { return "FN " + std::string(fn) + ": "; }

// Rule A (catalogue, blank allowed), B (formula 20, blank unreadable) and C
// (multi-line formulas, blank allowed, message with the formula number).
enum class Rule { a, b, c };

std::optional<double> readField(std::string_view raw, Rule rule, std::string_view fn,
                                const D11::Resolver& resolve) {
  std::string_view f = trimmedView(raw);
  if (f.empty() && rule != Rule::b) return std::nullopt;
  if (D11::isAddress(f)) return resolve(std::string(f));
  if (auto v = D11::fixed(f)) return v;
  throw FormatError((rule == Rule::c ? fnPrefix(fn) : std::string()) + "Wert „" + std::string(f) +
                    "“ unlesbar");
}

// The expression of formulas 00 and 30 from the value fields and operators of all lines.
std::string assemble(const std::vector<std::string_view>& texts) {
  std::string out;
  for (std::string_view text : texts) {
    auto fields = D11::valueFields(text);
    auto ops = D11::operators(text);
    for (std::size_t k = 0; k < 5; ++k) {
      std::string_view f = trimmedView(fields[k]);
      if (f.empty()) continue;
      if (D11::isAddress(f)) {
        out += f;
      } else if (auto v = D11::fixed(f)) {
        out += D11::plainNumber(*v);
      } else {
        throw FormatError("Wert „" + std::string(f) + "“ unlesbar");
      }
      std::string_view op = trimmedView(ops[k]);
      if (!op.empty() && op != "=") out += " " + std::string(op) + " ";
    }
  }
  return out;
}

// The catalogue formulas over W1 to W5 of the first line; a missing W4 or
// W5 reads 0 where the formula allows it.
struct CatalogueFormula {
  std::string_view fn;
  std::string_view required;  // field numbers, in testing order
  int factor;                 // the optional factor's field, 0 for none
  double (*value)(const std::array<double, 5>& w);
};

const CatalogueFormula kCatalogue[] = {
    {"01", "12", 3, [](const auto& w) { return w[0] * w[1] / 2; }},
    {"02", "123", 4, [](const auto& w) { return w[0] * w[1] * std::sin(w[2] * kPi / 200) / 2; }},
    {"03", "123", 4,
     [](const auto& w) {
       double s = (w[0] + w[1] + w[2]) / 2;
       double p = (s - w[0]) * s * (s - w[1]) * (s - w[2]);
       if (p < 0) throw FormatError("FN 03: Seiten bilden kein Dreieck");
       return std::sqrt(p);
     }},
    {"04", "12", 3, [](const auto& w) { return w[0] * w[1]; }},
    {"05", "123", 4, [](const auto& w) { return (w[0] + w[1]) / 2 * w[2]; }},
    {"06", "12", 3, [](const auto& w) { return w[0] * w[1] * kPi / 200; }},
    {"07", "12", 3, [](const auto& w) { return w[0] * w[0] * w[1] * kPi / 400; }},
    {"08", "123", 4, [](const auto& w) { return (w[0] * w[0] - w[1] * w[1]) * w[2] * kPi / 400; }},
    {"09", "12", 3, [](const auto& w) { return w[0] * w[1] * 2 / 3; }},
    {"10", "12", 3,
     [](const auto& w) {
       return w[0] * w[0] * (std::tan(w[1] * kPi / 200 / 2) - w[1] * kPi / 400);
     }},
    {"11", "1243", 0,
     [](const auto& w) {
       return (w[0] + w[1]) * std::sqrt((w[0] - w[1]) * (w[0] - w[1]) + w[3] * w[3]) * w[2] * kPi /
              400;
     }},
    {"12", "1234", 0,
     [](const auto& w) {
       return (w[0] * w[0] + w[0] * w[1] + w[1] * w[1]) * w[2] * w[3] * kPi / 1200;
     }},
    {"13", "12345", 0, [](const auto& w) { return w[0] * w[1] * (w[2] + w[3] + w[4]) / 6; }},
    {"14", "123", 0,
     [](const auto& w) {
       return (2 * w[0] * w[1] + 2 * w[3] * w[4] + w[0] * w[4] + w[3] * w[1]) * w[2] / 12;
     }},
    {"15", "123", 0,
     [](const auto& w) {
       return (2 * w[0] * w[1] + 2 * w[3] * w[4] + w[0] * w[4] + w[3] * w[1]) * w[2] / 6;
     }},
    {"24", "3412", 0,
     [](const auto& w) {
       double d = w[2] * w[2] - w[3] * w[3];
       if (d < 0) throw FormatError("FN 24: m muss größer als n sein");
       return w[0] * w[1] / 2 * (w[0] / w[3] * std::sqrt(d) + w[1] / w[2] * d);
     }},
};

// The formula of a catalogue number; an unknown number is refused before
// its fields are read.
const CatalogueFormula* catalogueFormula(std::string_view fn) {
  for (const CatalogueFormula& f : kCatalogue)
    if (f.fn == fn) return &f;
  throw FormatError("FN " + std::string(fn) +
                    " wird nicht gerechnet (unterstützt: 00–15, 20–25, 30–32, 91)");
}

double catalogue(const CatalogueFormula& f, const std::array<std::optional<double>, 5>& fields) {
  for (char i : f.required)
    if (!fields[i - '1']) throw FormatError(fnPrefix(f.fn) + "Wert " + i + " fehlt");
  std::array<double, 5> w;
  for (std::size_t k = 0; k < 5; ++k) w[k] = fields[k].value_or(0);
  double v = f.value(w);
  return f.factor && fields[f.factor - 1] ? v * w[f.factor - 1] : v;
}

double multiLine(std::string_view fn, const std::vector<std::string_view>& texts,
                 const D11::Resolver& resolve) {
  auto read = [&](std::string_view field) { return readField(field, Rule::c, fn, resolve); };
  if (fn == "21" || fn == "22") {
    struct Point {
      double x, y;
      bool marked;
    };
    std::vector<Point> points;
    std::optional<double> factor;
    for (std::size_t l = 0; l < texts.size(); ++l) {
      auto f = D11::valueFields(texts[l]);
      auto ops = D11::operators(texts[l]);
      if (l + 1 == texts.size()) factor = read(f[0]);
      auto w2 = read(f[1]), w3 = read(f[2]), w4 = read(f[3]), w5 = read(f[4]);
      if (w2 && w3) points.push_back({*w2, *w3, trimmedView(ops[2]) == "-"});
      if (w4 && w5) points.push_back({*w4, *w5, trimmedView(ops[4]) == "-"});
    }
    if (points.size() < 2) throw FormatError(fnPrefix(fn) + "mindestens zwei Punkte nötig");
    double v = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const Point &p = points[i], &q = points[i + 1];
      if (fn == "21") {
        if (!p.marked) v += std::hypot(q.x - p.x, q.y - p.y);
      } else {
        v += (p.x + q.x) * (p.y - q.y);
      }
    }
    if (fn == "22") v = std::abs(v / 2);
    return factor ? v * *factor : v;
  }
  if (fn == "23" || fn == "25") {
    double v = 0, prevStation = 0, prevSection = 0;
    for (std::size_t l = 0; l < texts.size(); ++l) {
      auto f = D11::valueFields(texts[l]);
      auto st = D11::station(trimmedView(f[0]));
      if (!st) throw FormatError(fnPrefix(fn) + "Station fehlt");
      double section;
      if (fn == "23") {
        section = 0;
        for (int k = 1; k < 5; ++k) section += read(f[k]).value_or(0);
      } else {
        auto w2 = read(f[1]), w3 = read(f[2]), w4 = read(f[3]);
        section = (w3.value_or(0) + w4.value_or(0)) / 2 * w2.value_or(0);
      }
      if (l > 0) v += (*st - prevStation) * (section + prevSection) / 2;
      prevStation = *st;
      prevSection = section;
    }
    return v;
  }
  if (fn == "30") {
    double v = D11::expression(assemble(texts), resolve);
    if (v < 0) throw FormatError("FN 30: Wurzel aus negativem Wert");
    return std::sqrt(v);
  }
  // 31 and 32: mean and root mean square of every value.
  std::vector<double> values;
  for (std::string_view text : texts)
    for (std::string_view f : D11::valueFields(text))
      if (auto v = read(f)) values.push_back(*v);
  if (values.empty()) throw FormatError(fnPrefix(fn) + "keine Werte");
  if (values.size() > 100) throw FormatError(fnPrefix(fn) + "mehr als 100 Werte");
  double s = 0;
  for (double v : values) s += fn == "31" ? v : v * v;
  s /= static_cast<double>(values.size());
  return fn == "31" ? s : std::sqrt(s);
}

}  // namespace

bool D11::isAddress(std::string_view t) {
  std::size_t digits = 0;
  while (digits < t.size() && isDigit(t[digits])) ++digits;
  return digits >= 1 && digits <= 4 && t.size() == digits + 2 && isUpper(t[digits]) &&
         isDigit(t[digits + 1]);
}

std::optional<double> D11::fixed(std::string_view text) {
  std::string_view t = trimmedView(text);
  if (t.empty()) return std::nullopt;
  if (t.find_first_of(",.") == std::string_view::npos) {
    std::string plain;
    for (char c : t)
      if (c != ' ') plain += c;
    std::string_view p = plain;
    if (p.starts_with("+") && !p.starts_with("+-")) p.remove_prefix(1);
    long long v = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
    if (ec != std::errc() || end != p.data() + p.size() || p.empty()) return std::nullopt;
    return static_cast<double>(v) / 1000;
  }
  std::string d(t);
  for (char& c : d)
    if (c == ',') c = '.';
  return readDouble(d);
}

std::optional<double> D11::station(std::string_view text) {
  std::string_view t = trimmedView(text);
  std::size_t plus = t.find('+');
  if (plus != std::string_view::npos && plus > 0) {
    std::string_view km = t.substr(0, plus), m = t.substr(plus + 1);
    std::size_t k = km[0] == '-' ? 1 : 0;
    bool kmOk = km.size() > k && km.find_first_not_of("0123456789", k) == std::string_view::npos;
    std::size_t sep = m.find_first_of(".,");
    std::string_view whole = m.substr(0, sep);
    std::string_view frac = sep == std::string_view::npos ? "" : m.substr(sep + 1);
    bool mOk = !whole.empty() && whole.find_first_not_of("0123456789") == std::string_view::npos &&
               (sep == std::string_view::npos ||
                (!frac.empty() && frac.find_first_not_of("0123456789") == std::string_view::npos));
    if (kmOk && mOk) {
      std::string metres(m);
      for (char& c : metres)
        if (c == ',') c = '.';
      auto kmValue = readDouble(km), mValue = readDouble(metres);
      if (kmValue && mValue) return *kmValue * 1000 + *mValue;
    }
  }
  return fixed(t);
}

std::vector<std::string_view> D11::valueFields(std::string_view text) {
  return {charSlice(text, 0, 9), charSlice(text, 10, 6), charSlice(text, 17, 6),
          charSlice(text, 24, 6), charSlice(text, 31, 6)};
}

std::vector<std::string_view> D11::operators(std::string_view text) {
  return {charSlice(text, 9, 1), charSlice(text, 16, 1), charSlice(text, 23, 1),
          charSlice(text, 30, 1), charSlice(text, 37, 1)};
}

std::string D11::plainNumber(double v) {
  char buf[1200];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

double D11::expression(std::string_view text, const Resolver& resolve) {
  return Expr(text, resolve).run();
}

double D11::formulaValue(std::string_view fn, const std::vector<std::string_view>& texts,
                         const Resolver& resolve) {
  if (fn == "91") {
    std::string joined;
    for (std::string_view t : texts) {
      if (!joined.empty()) joined += ' ';
      joined += trimmedView(t);
    }
    std::string_view e = trimmedView(joined);
    if (e.ends_with('=')) e.remove_suffix(1);
    return expression(e, resolve);
  }
  if (fn == "21" || fn == "22" || fn == "23" || fn == "25" || fn == "30" || fn == "31" ||
      fn == "32")
    return multiLine(fn, texts, resolve);
  if (fn == "00") return expression(assemble(texts), resolve);
  auto fields = valueFields(texts.at(0));
  if (fn == "20") {
    double a = *readField(fields[0], Rule::b, fn, resolve);
    double b = *readField(fields[1], Rule::b, fn, resolve);
    double r = trimmedView(operators(texts[0])[0]) == "-" ? a * a - b * b : a * a + b * b;
    if (r < 0) throw FormatError("FN 20: Wurzel aus negativem Wert");
    return std::sqrt(r);
  }
  const CatalogueFormula* formula = catalogueFormula(fn);
  std::array<std::optional<double>, 5> w;
  for (std::size_t k = 0; k < 5; ++k) w[k] = readField(fields[k], Rule::a, fn, resolve);
  return catalogue(*formula, w);
}

}  // namespace korvane
