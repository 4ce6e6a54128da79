#pragma once

// JSON that arrives from the sync server or out of a sealed text.

#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/json.h"

namespace korvane {

// Deeper answers are refused before parsing, since every later walk recurses.
inline constexpr std::size_t kMaxAnswerDepth = 200;

// The JSON value of the text; none when it is no JSON text (invalid UTF-8
// included) or nests lists and maps deeper than kMaxAnswerDepth.
std::optional<Json> parseAnswerJson(std::string_view text);

// A required text field: TypeError naming the key when missing or no text.
std::string requireText(const Json& map, std::string_view key);

}  // namespace korvane
