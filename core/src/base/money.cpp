#include "core/src/base/money.h"

namespace korvane {
namespace {

// "-1234.50" to "-1.234,50"; a value rounded to zero loses its sign.
std::string germanize(const std::string& fixed) {
  std::string_view s = fixed;
  bool neg = !s.empty() && s.front() == '-';
  if (neg) s.remove_prefix(1);
  auto point = s.find('.');
  std::string_view intPart = s.substr(0, point);
  std::string_view frac =
      point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
  std::string out;
  out.reserve(fixed.size() + intPart.size() / 3 + 1);
  if (neg) out += '-';
  for (std::size_t i = 0; i < intPart.size(); ++i) {
    if (i > 0 && (intPart.size() - i) % 3 == 0) out += '.';
    out += intPart[i];
  }
  if (!frac.empty()) {
    out += ',';
    out += frac;
  }
  return out;
}

}  // namespace

std::string fmtDe(const Decimal& v) { return germanize(v.toFixed(2)); }

std::string fmtQtyDe(const Decimal& v, int places) { return germanize(v.toFixed(places)); }

std::string fmtQty(const Decimal& v) {
  std::string s = v.toFixed(4);
  auto point = s.find('.');
  if (point == std::string::npos) return s;
  std::size_t end = s.size();
  while (end > point + 1 && s[end - 1] == '0') --end;
  if (end == point + 1) end = point;
  s.resize(end);
  return s;
}

}  // namespace korvane
