#include "core/src/base/csv_text.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>

#include "core/src/base/text.h"

namespace korvane {

std::string formulaSafe(std::string_view s) {
  if (!s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@'))
    return "'" + std::string(s);
  return std::string(s);
}

std::string csvText(std::string_view s) {
  std::string out = "\"";
  for (char c : formulaSafe(s)) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

namespace {

// The 27 characters Windows-1252 has at 0x80 to 0x9F.
bool inWindows1252(char32_t c) {
  static constexpr char32_t kUpper[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018,
                                        0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC,
                                        0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return true;
  return std::find(std::begin(kUpper), std::end(kUpper), c) != std::end(kUpper);
}

bool inLatin1(char32_t c) { return c <= 0xFF; }

// The plain forms of typographic characters: dashes as "-" and the euro sign
// as "EUR", as the SEPA texts write them, the arrow as "->".
std::optional<std::string_view> plainForm(char32_t c) {
  switch (c) {
    case 0x2192:
      return "->";
    case 0x2190:
      return "<-";
    case 0x2194:
      return "<->";
    case 0x21D2:
      return "=>";
    case 0x21D0:
      return "<=";
    case 0x21D4:
      return "<=>";
    case 0x20AC:
      return "EUR";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
      return "-";
    case 0x201A:
    case 0x2018:
    case 0x2019:
    case 0x201B:
    case 0x2032:
      return "'";
    case 0x201E:
    case 0x201C:
    case 0x201D:
    case 0x201F:
    case 0x2033:
      return "\"";
    case 0x2039:
      return "<";
    case 0x203A:
      return ">";
    case 0x2026:
      return "...";
    case 0x2022:
    case 0x2023:
    case 0x2043:
      return "*";
    case 0x2020:
      return "+";
    case 0x2021:
      return "++";
    case 0x2030:
      return "o/oo";
    case 0x2122:
      return "(TM)";
    case 0x0152:
      return "OE";
    case 0x0153:
      return "oe";
    case 0x0192:
      return "f";
    case 0x02C6:
      return "^";
    case 0x02DC:
      return "~";
    case 0x2264:
      return "<=";
    case 0x2265:
      return ">=";
    case 0x2260:
      return "!=";
    case 0x2248:
      return "~";
    case 0x0141:
      return "L";
    case 0x0142:
      return "l";
    case 0x0110:
      return "D";
    case 0x0111:
      return "d";
    case 0x0131:
      return "i";
    case 0x1E9E:
      return "SS";
    case 0x200B:
    case 0x200C:
    case 0x200D:
    case 0x2060:
    case 0xFEFF:
      return "";
    default:
      // The other blanks of Unicode (U+2000 to U+200A, U+202F, U+205F, U+3000).
      if (isWhiteSpace(c)) return " ";
      return std::nullopt;
  }
}

// A letter with marks as its letters without them (Š as S, ő as o), when
// the code page holds those; empty otherwise.
std::string baseLetters(char32_t c, bool (*holds)(char32_t)) {
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfkd = unorm2_getNFKDInstance(&err);
  if (U_FAILURE(err)) return {};
  UChar in[2];
  int32_t inLength = 0;
  UBool failed = false;
  U16_APPEND(in, inLength, 2, static_cast<UChar32>(c), failed);
  if (failed) return {};
  UChar parts[32];
  const int32_t n = unorm2_normalize(nfkd, in, inLength, parts, 32, &err);
  if (U_FAILURE(err)) return {};
  std::string out;
  for (int32_t i = 0; i < n;) {
    UChar32 part;
    U16_NEXT(parts, i, n, part);
    if (u_charType(part) == U_NON_SPACING_MARK) continue;
    if (!holds(static_cast<char32_t>(part))) return {};
    appendUtf8(out, static_cast<char32_t>(part));
  }
  return out;
}

// The text with every character the code page lacks in a form it has: the
// typographic ones as their plain forms, accented letters without their
// marks, anything else as its code point ("[U+1F600]"). Bad UTF-8 stays U+FFFD.
std::string fitted(std::string_view text, bool (*holds)(char32_t)) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = nextCodePoint(text, i);
    if (holds(c) || c == 0xFFFD) {
      out.append(text.substr(start, i - start));
    } else if (std::optional<std::string_view> plain = plainForm(c)) {
      out += *plain;
    } else if (std::string base = baseLetters(c, holds); !base.empty()) {
      out += base;
    } else {
      out += fmt::format("[U+{:04X}]", static_cast<std::uint32_t>(c));
    }
  }
  return out;
}

}  // namespace

std::string encodeAnsi(std::string_view utf8) {
  const std::string text = fitted(utf8, inWindows1252);
  UErrorCode err = U_ZERO_ERROR;
  int32_t len16 = 0;
  // Bad UTF-8 becomes U+FFFD, which Windows-1252 writes as "?".
  u_strFromUTF8WithSub(nullptr, 0, &len16, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &err);
  err = U_ZERO_ERROR;
  std::u16string utf16(static_cast<std::size_t>(len16), u'\0');
  u_strFromUTF8WithSub(utf16.data(), len16, &len16, text.data(), static_cast<int32_t>(text.size()),
                       0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return std::string(text.size(), '?');

  std::unique_ptr<UConverter, decltype(&ucnv_close)> conv(ucnv_open("windows-1252", &err),
                                                          &ucnv_close);
  if (U_FAILURE(err)) return std::string(static_cast<std::size_t>(len16), '?');
  ucnv_setSubstChars(conv.get(), "?", 1, &err);
  // Single-byte code page: a code point never takes more than one byte.
  std::string out(static_cast<std::size_t>(len16) + 1, '\0');
  err = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(utf16.data()), len16, &err);
  if (U_FAILURE(err)) return std::string(static_cast<std::size_t>(len16), '?');
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string encodeLatin1(std::string_view utf8) {
  const std::string text = fitted(utf8, inLatin1);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = nextCodePoint(text, i);
    out += c <= 0xFF ? static_cast<char>(c) : '?';
  }
  return out;
}

}  // namespace korvane
