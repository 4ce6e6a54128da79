#include "core/src/base/units.h"

#include <array>
#include <utility>

namespace korvane {

std::string unitLabel(std::string_view code) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kUnits{{
      {"C62", "Stk"},
      {"H87", "Stk"},
      {"HUR", "Std"},
      {"MIN", "Min"},
      {"DAY", "Tag"},
      {"MTR", "m"},
      {"MTK", "m²"},
      {"MTQ", "m³"},
      {"KGM", "kg"},
      {"TNE", "t"},
      {"LTR", "l"},
      {"LS", "psch"},
      {"SET", "Satz"},
      {"KMT", "km"},
  }};
  for (const auto& [c, label] : kUnits)
    if (c == code) return std::string(label);
  return std::string(code);
}

}  // namespace korvane
