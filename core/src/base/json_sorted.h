#pragma once

// The canonical JSON text of a value: object keys sorted by UTF-16 code
// units, no white space, a fixed set of escapes. The journal hashes it, so
// equal content always gives equal bytes, whatever order the keys were built in.

#include <string>

#include "core/src/base/json.h"

namespace korvane {

std::string jsonEncodeSorted(const Json& value);

}  // namespace korvane
