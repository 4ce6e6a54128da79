#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// Number of Unicode code points of a UTF-8 text (bad bytes count one each).
std::size_t codePointCount(std::string_view utf8);

// The first `maxChars` code points of a UTF-8 text; never splits a sequence.
std::string cutChars(std::string_view utf8, std::size_t maxChars);

// Byte offset just past the first `n` code points (the size when there are fewer).
std::size_t charOffset(std::string_view utf8, std::size_t n);
// The whole UTF-8 sequence that starts at byte `at`.
std::string_view charAt(std::string_view utf8, std::size_t at);

// & < > " as entities, for text inside XML or HTML elements and attributes.
std::string escapeMarkup(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool isValidUtf8(std::string_view bytes);

// The text without leading and trailing blanks, tabs and line breaks.
std::string_view trimBlanks(std::string_view text);

// ISO 8859-1 bytes as UTF-8: each byte is the character of its number.
std::string latin1ToUtf8(std::string_view bytes);

// Orders texts as people read numbers in them: runs of digits compare by
// their value («RE-24-9999» before «RE-24-10000»), everything else byte by
// byte. Texts that differ only in leading zeros are ordered by their bytes,
// so the order stays total. Negative, zero or positive like strcmp.
int compareNatural(std::string_view a, std::string_view b);

}  // namespace korvane
