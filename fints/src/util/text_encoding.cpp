/*
 * Turns bytes and texts from banks into UTF-8 strings and parses or trims the small values found
 * in them. decodeXmlText obeys a declared single-byte encoding and otherwise hands over to
 * decodeBankText, which judges by the bytes alone. decodeBankEntities finds each reference and
 * leaves its meaning to appendReference. Functions that walk characters let nextCodePoint advance
 * their index, so a multi-byte character is never cut.
 */
#include "fints/src/util/text_encoding.h"

#include <charconv>

#include "core/src/base/errors.h"
#include "core/src/base/regex.h"
#include "core/src/base/text_case.h"
#include "fints/src/core/errors.h"

namespace korvane::fints {
namespace {

bool isAscii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Appends the character of a reference (without "&" and ";"), or throws.
void appendReference(std::string& out, std::string_view ref) {
  // Needed for the exceptions only, which show the whole reference, such as &foo;.
  const std::string source = "&" + std::string(ref) + ";";
  if (!ref.empty() && ref[0] == '#') {
    std::string_view digits = ref.substr(1);
    int base = 10;
    // Only a small x marks hexadecimal: in &#X41; the X stays among the digits and fails the check
    // below.
    if (!digits.empty() && digits[0] == 'x') {
      digits.remove_prefix(1);
      base = 16;
    }
    bool ok = !digits.empty();
    for (char c : digits)
      ok = ok && ((c >= '0' && c <= '9') ||
                  (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))));
    std::uint64_t value = 0;
    if (ok) {
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
      // A number too big for 64 bits comes back as an error code, so it ends in the exception, not
      // as a wrapped value.
      ok = ec == std::errc() && end == digits.data() + digits.size();
    }
    // &#x20AC; gives 0x20AC and passes; &#0; and the surrogate &#xD800; throw, as XML allows
    // neither.
    if (!ok || value < 1 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
      throw BankDataFormatException("Invalid XML character reference", source);
    appendUtf8(out, static_cast<char32_t>(value));
    return;
  }
  if (ref == "amp")
    out += '&';
  else if (ref == "apos")
    out += '\'';
  else if (ref == "gt")
    out += '>';
  else if (ref == "lt")
    out += '<';
  else if (ref == "quot")
    out += '"';
  else
    throw BankDataFormatException("Invalid XML: unknown entity", source);
}

}  // namespace

std::string decodeBankText(std::string_view bytes) {
  bool marked = false;
  if (bytes.size() > 2 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
    marked = true;
  }
  // UTF-8 must be tried before ISO 8859-1, which accepts any byte: C3 A4 stays "ä", while a lone
  // E4 is invalid UTF-8 and becomes "ä" below.
  if (isAscii(bytes) || isValidUtf8(bytes)) return std::string(bytes);
  return marked ? decodeUtf8Lenient(bytes) : decodeLatin1(bytes);
}

std::string decodeXmlText(std::string_view bytes) {
  static const Regex kDeclaration(R"(encoding\s*=\s*["']([A-Za-z0-9._\-]+)["'])");
  // ISO 8859-1 leaves ASCII as it is, so the declaration can be read before the encoding is known.
  const std::string head = decodeLatin1(bytes.substr(0, 200));
  if (auto m = kDeclaration.search(head)) {
    const std::string name = lowerText(*m->groups[1]);
    if (name == "windows-1252" || name == "cp1252") return decodeWindows1252(bytes);
    if (name == "iso-8859-1" || name == "iso8859-1" || name == "latin1" || name == "latin-1")
      return decodeLatin1(bytes);
  }
  // Any other declared name, utf-8 included, has no say: the bytes decide.
  return decodeBankText(bytes);
}

std::string withAsciiForms(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = nextCodePoint(text, i);
    // Both ranges run in parallel: U+FF11 less 0xFEE0 is 0x31, the digit 1.
    if (c >= 0xFF01 && c <= 0xFF5E)
      c -= 0xFEE0;
    else if (c == 0x3000)
      c = ' ';
    appendUtf8(out, c);
  }
  return out;
}

std::string maskedId(std::string_view text) {
  const std::size_t n = codePointCount(text);
  // Four characters or fewer would be shown whole, so none are.
  if (n <= 4) return "…";
  std::size_t i = 0;
  for (std::size_t skipped = 0; skipped < n - 4;) {
    nextCodePoint(text, i);
    ++skipped;
  }
  return "…" + std::string(text.substr(i));
}

std::string withoutLeadingZeros(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == '0') ++i;
  // A text of zeros only becomes empty.
  return std::string(text.substr(i));
}

std::optional<std::int64_t> tryParseInt(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string t = trimBlanks(*text);
  std::string_view s = t;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The end check refuses "12a", which from_chars would read as 12.
  if (ec != std::errc() || end != s.data() + s.size() || value > 9007199254740991)
    return std::nullopt;
  return negative ? -value : value;
}

std::string withoutWhitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // nextCodePoint moves i, so the start is kept to copy the character's bytes unchanged.
    std::size_t start = i;
    if (!isWhiteSpace(nextCodePoint(text, i))) out.append(text.substr(start, i - start));
  }
  return out;
}

Bytes decodeBase64Lines(std::string_view text) { return base64Decode(withoutWhitespace(text)); }

std::string decodeBankEntities(std::string_view text) {
  std::size_t amp = text.find('&');
  if (amp == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (amp != std::string_view::npos) {
    out.append(text.substr(from, amp - from));
    std::size_t end = amp + 1;
    while (end < text.size() && text[end] != ';') {
      const char c = text[end];
      if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '&')
        throw FormatError("Invalid XML: unterminated entity reference");
      ++end;
    }
    if (end >= text.size()) throw FormatError("Invalid XML: unterminated entity reference");
    appendReference(out, text.substr(amp + 1, end - amp - 1));
    // The search goes on behind the semicolon in the source, so &amp;lt; becomes &lt; and is not
    // decoded twice.
    from = end + 1;
    amp = text.find('&', from);
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace korvane::fints
