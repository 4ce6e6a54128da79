#pragma once

// Pieces of hand-written bank segments for the tests.

#include <map>
#include <string>

namespace korvane::fints::testing {

// One TAN method block of an HITANS: `fields` by position, the rest empty.
inline std::string methodBlock(std::size_t size, const std::map<std::size_t, std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    if (i > 0) out += ':';
    if (auto it = fields.find(i); it != fields.end()) out += it->second;
  }
  return out;
}

}  // namespace korvane::fints::testing
