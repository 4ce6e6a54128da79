#include "ui/common/common.h"

#include <algorithm>

#include "core/src/base/money.h"

namespace korvane::ui {

std::string qtyDe(const Decimal& v) {
  std::string s = fmtQty(v);
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::string decimalText(const Decimal& v) { return qtyDe(v); }

std::string priceText(const Decimal& v) {
  std::string t = decimalText(v);
  auto comma = t.find(',');
  if (comma != std::string::npos && t.size() - comma - 1 > 2) return t;
  return fmtDe(v);
}

std::optional<Decimal> parseDecimal(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  std::string s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "€") == 0) {
      i += 2;
      continue;
    }
    if (text[i] == '%' || text[i] == ' ') continue;
    s += text[i];
  }
  if (s.empty()) return std::nullopt;
  if (s.find(',') != std::string::npos) {
    s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
    std::replace(s.begin(), s.end(), ',', '.');
  }
  Decimal d;
  if (!Decimal::tryParse(s, d)) return std::nullopt;
  return d;
}

}  // namespace korvane::ui
