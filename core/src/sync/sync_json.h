#pragma once

// JSON that arrives from the sync server or out of a sealed text.

#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/json_bounded.h"

namespace korvane {

// The JSON value of the text; none when it is no JSON text (invalid UTF-8,
// a NUL byte or a byte order mark included), holds a number beyond a
// double's range or nests lists and maps deeper than kJsonDepthLimit, as the
// server refuses them: every later walk of a tree recurses.
std::optional<Json> parseAnswerJson(std::string_view text);

// As parseAnswerJson, for a whole answer of the server: where a change of
// its "changes" nests too deep, that change's field is a discarded value and
// the rest of the answer is read, so that the one change is set aside and
// the others arrive.
std::optional<Json> parseServerAnswer(std::string_view text);

// A required text field: TypeError naming the key when missing or no text.
std::string requireText(const Json& map, std::string_view key);

}  // namespace korvane
