#pragma once

#include <cstddef>
#include <optional>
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
// Only those of & < > " ' that `which` names, as entities (the XML files of
// other systems each escape their own set).
std::string escapeChars(std::string_view text, std::string_view which);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool isValidUtf8(std::string_view bytes);

// White space as other programs' texts carry it: the ASCII blanks and line
// breaks, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000 and U+FEFF. Byte length of such a character at s[i], 0 when
// there is none there.
std::size_t spaceAt(std::string_view utf8, std::size_t i);
// The text without that white space at both ends, or at its end only.
std::string_view trimSpace(std::string_view utf8);
std::string_view trimSpaceEnd(std::string_view utf8);

// ---- Text decoder: bytes of other programs to UTF-8 ----

// The single-byte code pages that files from other programs arrive in.
enum class CodePage {
  latin1,       // ISO 8859-1
  windows1252,  // the full table, 0x80..0x9F included
  cp850,        // DOS code page 850 of GAEB 90 files
};

// The bytes read by the code page, as UTF-8. The table comes from ICU; bytes
// below 0x80 stay as they are (ICU's code page 850 would swap 0x1A, 0x1C and
// 0x7F), and a byte the code page leaves undefined becomes the character of
// its number. Never fails.
std::string decodeCodePage(std::string_view bytes, CodePage page);

// The bytes as they are when they are well-formed UTF-8, else read by `fallback`.
std::string utf8Or(std::string_view bytes, CodePage fallback);

// UTF-8 with every malformed sequence replaced by U+FFFD; valid text unchanged.
std::string lenientUtf8(std::string_view bytes);

// The bytes read by ICU's converter of that charset name (any ICU knows);
// none when ICU does not know the name or cannot read the bytes.
std::optional<std::string> decodeCharset(std::string_view charset, std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value (U+FFFD for anything else).
void appendUtf8(std::string& out, char32_t codePoint);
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

// A text as part of a file name: every run of characters other than ASCII
// letters, digits, "_" and "-" becomes one "_" (umlauts too).
std::string fileNamePart(std::string_view text);

// The code point at byte `i`, which moves past it; a malformed sequence gives
// U+FFFD and moves one byte.
char32_t nextCodePoint(std::string_view utf8, std::size_t& i);
// The names the bank readers use for the decoder above.
inline std::string decodeUtf8Lenient(std::string_view bytes) { return lenientUtf8(bytes); }
inline std::string decodeLatin1(std::string_view bytes) {
  return decodeCodePage(bytes, CodePage::latin1);
}
inline std::string decodeWindows1252(std::string_view bytes) {
  return decodeCodePage(bytes, CodePage::windows1252);
}

// White space as regular expressions of other systems know \s: tab, line
// feed, VT, FF, CR, blank, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000, U+FEFF (not U+0085).
bool isWhiteSpace(char32_t c);
// isWhiteSpace or U+0085 (NEXT LINE): what trimming removes.
bool isBlank(char32_t c);
// The text without blanks at its start (unless `left` is false) and at its
// end (unless `right` is false).
std::string trimBlanks(std::string_view utf8, bool left = true, bool right = true);

// Orders texts as people read numbers in them: runs of digits compare by
// their value («RE-24-9999» before «RE-24-10000»), everything else byte by
// byte. Texts that differ only in leading zeros are ordered by their bytes,
// so the order stays total. Negative, zero or positive like strcmp.
int compareNatural(std::string_view a, std::string_view b);

}  // namespace korvane
