#pragma once

#include <string>
#include <string_view>

#include "mervask/src/api/value.h"

namespace korvane::mervask {

// Compact JSON of one line: no blanks, members in insertion order, UTF-8 as
// is, 1.0 stays 1.0. Invalid UTF-8 in a text or a NaN is an argument error.
std::string jsonText(const Json& value);
void appendJsonText(std::string& out, const Json& value);

// One line's JSON; a format error when it is no JSON text.
Json parseJsonText(std::string_view text);

}  // namespace korvane::mervask
