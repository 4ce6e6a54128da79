#pragma once

// The staff calculations of the firm. They are bound to its federal state,
// which decides the public holidays; the repository hands out a new one for
// the current company settings whenever one is needed, so nothing is cached.

#include <string>

namespace korvane {

struct Staff {
  std::string state{};  // as stored in the company settings
};

}  // namespace korvane
