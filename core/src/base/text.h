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

// ---- Text from other programs' files ----

// Appends one code point as UTF-8.
void appendUtf8(std::string& out, char32_t cp);
// The code point at byte `i`, which moves past it; a malformed sequence gives
// U+FFFD and moves one byte.
char32_t nextCodePoint(std::string_view utf8, std::size_t& i);
// UTF-8 with each malformed sequence replaced by U+FFFD.
std::string decodeUtf8Lenient(std::string_view bytes);
// ISO 8859-1: every byte is the code point of its value.
std::string decodeLatin1(std::string_view bytes);
// Windows-1252 by the WHATWG table; the five bytes the code page leaves open
// keep the control character of their number, as Windows does.
std::string decodeWindows1252(std::string_view bytes);

// White space as regular expressions of other systems know \s: tab, line
// feed, VT, FF, CR, blank, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000, U+FEFF (not U+0085).
bool isWhiteSpace(char32_t c);
// isWhiteSpace or U+0085 (NEXT LINE): what trimming removes.
bool isBlank(char32_t c);
// The text without blanks at its start (unless `left` is false) and at its
// end (unless `right` is false).
std::string trimBlanks(std::string_view utf8, bool left = true, bool right = true);

}  // namespace korvane
