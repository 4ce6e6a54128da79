#pragma once

#include <string>
#include <string_view>

#include "mervask/src/api/value.h"

namespace korvane::mervask {

// Compact JSON of one line: no blanks, members in insertion order, UTF-8 as
// is, 1.0 stays 1.0. Invalid UTF-8 in a text or a NaN is an argument error,
// nesting deeper than maxEncodedDepth a format error.
std::string jsonText(const Json& value);
// The same without the checks, for values known to pass them (held records).
void appendJsonText(std::string& out, const Json& value);

// One line's JSON; a format error when it is no JSON text or nests deeper
// than maxEncodedDepth.
Json parseJsonText(std::string_view text);

// False when the text cannot nest lists and maps more than `depth` levels
// deep: it holds no more openers than that. One cheap pass over the bytes.
bool mayNestDeeperThan(std::string_view text, std::size_t depth);

}  // namespace korvane::mervask
