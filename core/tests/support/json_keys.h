#pragma once

// The keys of a JSON map in their stored order, for checking a record's
// fixed key order.

#include <string>
#include <vector>

#include "core/src/base/json.h"

namespace korvane::testing {

inline std::vector<std::string> keysOf(const Json& map) {
  std::vector<std::string> keys;
  for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace korvane::testing
