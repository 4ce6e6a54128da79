#include "core/src/measure/formula.h"

#include <string>

#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"

namespace korvane {
namespace {

bool isFormulaDigit(char c) { return c >= '0' && c <= '9'; }
bool isNumberChar(char c) { return isFormulaDigit(c) || c == '.' || c == ','; }

// Blanks go; "×" and "x" multiply, ":" divides.
std::string cleaned(std::string_view formula) {
  std::string out;
  out.reserve(formula.size());
  for (std::size_t i = 0; i < formula.size(); ++i) {
    char c = formula[i];
    if (c == ' ') continue;
    if (c == 'x') {
      out += '*';
    } else if (c == ':') {
      out += '/';
    } else if (c == '\xC3' && i + 1 < formula.size() && formula[i + 1] == '\x97') {  // ×
      out += '*';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

class Parser {
 public:
  explicit Parser(std::string source) : src_(std::move(source)) {}

  Decimal run() {
    Decimal v = expr();
    if (pos_ < src_.size())
      throw FormatError("Unerwartetes Zeichen „" + std::string(charAt(src_, pos_)) +
                        "“ an Stelle " +
                        std::to_string(codePointCount(std::string_view(src_).substr(0, pos_)) + 1));
    return v;
  }

 private:
  Decimal expr() {
    Decimal v = term();
    while (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-')) {
      char op = src_[pos_++];
      Decimal r = term();
      v = op == '+' ? v + r : v - r;
    }
    return v;
  }

  Decimal term() {
    Decimal v = factor();
    while (pos_ < src_.size() && (src_[pos_] == '*' || src_[pos_] == '/')) {
      char op = src_[pos_++];
      Decimal r = factor();
      if (op == '*') {
        v *= r;
      } else {
        if (r.isZero()) throw FormatError("Division durch null");
        v = exactOrCut(v, r, 10);
      }
    }
    return v;
  }

  Decimal factor() {
    if (pos_ >= src_.size()) throw FormatError("Ausdruck unvollständig");
    char c = src_[pos_];
    if (c == '-' || c == '(') {
      if (++depth_ > MeasureFormula::kMaxDepth) throw FormatError("Ausdruck zu tief verschachtelt");
      ++pos_;
      Decimal v;
      if (c == '-') {
        v = -factor();
      } else {
        v = expr();
        if (pos_ >= src_.size() || src_[pos_] != ')')
          throw FormatError("Klammer nicht geschlossen");
        ++pos_;
      }
      --depth_;
      return v;
    }
    if (isNumberChar(c)) return number();
    throw FormatError("Unerwartetes Zeichen „" + std::string(charAt(src_, pos_)) + "“");
  }

  // With a comma the points group thousands; without one a point is the decimal point.
  Decimal number() {
    std::size_t start = pos_;
    while (pos_ < src_.size() && isNumberChar(src_[pos_])) ++pos_;
    std::string run = src_.substr(start, pos_ - start);
    if (run.find(',') != std::string::npos) {
      std::string plain;
      for (char c : run)
        if (c != '.') plain += c == ',' ? '.' : c;
      run = std::move(plain);
    }
    std::size_t point = run.find('.');
    std::string whole = run.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : run.substr(point + 1);
    if (whole.size() + fraction.size() == 0 || fraction.find('.') != std::string::npos)
      throw FormatError("Zahl „" + run + "“ nicht lesbar");
    return Decimal::parse((whole.empty() ? "0" : whole) + (fraction.empty() ? "" : "." + fraction));
  }

  std::string src_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

Decimal MeasureFormula::evaluate(std::string_view formula) {
  std::string source = cleaned(formula);
  if (codePointCount(source) > kMaxLength) throw FormatError("Ausdruck zu lang");
  return roundHalfUp(Parser(std::move(source)).run(), 3);
}

std::optional<Decimal> MeasureFormula::tryEvaluate(std::string_view formula) {
  if (trimmedView(formula).empty()) return std::nullopt;
  try {
    return evaluate(formula);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

}  // namespace korvane
