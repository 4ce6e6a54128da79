#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// Number of Unicode code points of a UTF-8 text (bad bytes count one each).
std::size_t codePointCount(std::string_view utf8);

// The first `maxChars` code points of a UTF-8 text; never splits a sequence.
std::string cutChars(std::string_view utf8, std::size_t maxChars);

// & < > " as entities, for text inside XML or HTML elements and attributes.
std::string escapeMarkup(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool isValidUtf8(std::string_view bytes);

}  // namespace korvane
