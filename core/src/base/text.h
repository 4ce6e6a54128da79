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

// One code point of a UTF-8 text and the bytes it takes.
struct Utf8Char {
  char32_t cp;
  std::size_t len;
};
// The code point that starts at byte `at`; a byte that starts no well-formed
// sequence gives U+FFFD and one byte. An encoded surrogate (ED A0..BF xx) is
// given as such, so that writers can escape it.
Utf8Char decodeUtf8At(std::string_view utf8, std::size_t at);
inline bool isUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The UTF-16 code units of a UTF-8 text; a byte that starts no well-formed
// sequence gives U+FFFD, an encoded surrogate stays that code unit.
std::u16string toUtf16(std::string_view utf8);

// Without leading and trailing blanks, tabs and line ends.
std::string_view trimmedView(std::string_view text);

}  // namespace korvane
