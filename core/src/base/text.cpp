#include "core/src/base/text.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace korvane {
namespace {

bool isContinuation(unsigned char c) { return isUtf8Continuation(c); }

// Byte offset just past `n` code points.
std::size_t offsetOf(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (i < s.size() && n > 0) {
    ++i;
    while (i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) ++i;
    --n;
  }
  return i;
}

}  // namespace

std::size_t charOffset(std::string_view s, std::size_t n) { return offsetOf(s, n); }

std::string_view charAt(std::string_view s, std::size_t at) {
  std::size_t end = at + 1;
  while (end < s.size() && isContinuation(static_cast<unsigned char>(s[end]))) ++end;
  return s.substr(at, end - at);
}

std::size_t codePointCount(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if (!isContinuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

std::string cutChars(std::string_view s, std::size_t maxChars) {
  return std::string(s.substr(0, offsetOf(s, maxChars)));
}

std::string escapeMarkup(std::string_view text) { return escapeChars(text, "&<>\""); }

std::string escapeChars(std::string_view text, std::string_view which) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const char* entity = nullptr;
    if (which.find(c) != std::string_view::npos) {
      switch (c) {
        case '&':
          entity = "&amp;";
          break;
        case '<':
          entity = "&lt;";
          break;
        case '>':
          entity = "&gt;";
          break;
        case '"':
          entity = "&quot;";
          break;
        case '\'':
          entity = "&apos;";
          break;
        default:
          break;
      }
    }
    if (entity)
      out += entity;
    else
      out += c;
  }
  return out;
}

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // ASCII 32 or 8 bytes at a time: whole files are checked before they are read.
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    if (i + 32 <= s.size()) {
      std::uint64_t w[4];
      std::memcpy(w, s.data() + i, 32);
      if (((w[0] | w[1] | w[2] | w[3]) & kHigh) == 0) {
        i += 32;
        continue;
      }
    }
    if (i + 8 <= s.size()) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if ((w & kHigh) == 0) {
        i += 8;
        continue;
      }
    }
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if (!isContinuation(cc)) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::size_t spaceAt(std::string_view s, std::size_t i) {
  auto at = [&s, i](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = at(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c < 0xC2 || i + 1 >= s.size()) return 0;
  if (c == 0xC2) return at(1) == 0x85 || at(1) == 0xA0 ? 2 : 0;
  if (i + 2 >= s.size()) return 0;
  unsigned char c1 = at(1), c2 = at(2);
  bool hit = false;
  if (c == 0xE1) hit = c1 == 0x9A && c2 == 0x80;  // U+1680
  if (c == 0xE2 && c1 == 0x80)
    hit = (c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 ||
          c2 == 0xAF;                             // U+2000..200A, 2028, 2029, 202F
  if (c == 0xE2 && c1 == 0x81) hit = c2 == 0x9F;  // U+205F
  if (c == 0xE3) hit = c1 == 0x80 && c2 == 0x80;  // U+3000
  if (c == 0xEF) hit = c1 == 0xBB && c2 == 0xBF;  // U+FEFF
  return hit ? 3 : 0;
}

std::string_view trimSpace(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    std::size_t n = spaceAt(s, b);
    if (n == 0) break;
    b += n;
  }
  return trimSpaceEnd(s.substr(b));
}

std::string_view trimSpaceEnd(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0) {
    // The start of the last character: back over continuation bytes, at most three.
    std::size_t start = e - 1;
    while (start > 0 && e - start < 4 && isContinuation(static_cast<unsigned char>(s[start])))
      --start;
    std::size_t n = spaceAt(s, start);
    if (n == 0 || start + n != e) break;
    e = start;
  }
  return s.substr(0, e);
}

namespace {

using ConverterPtr = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

ConverterPtr openConverter(const std::string& name) {
  UErrorCode err = U_ZERO_ERROR;
  ConverterPtr conv(ucnv_open(name.c_str(), &err), &ucnv_close);
  if (U_FAILURE(err)) conv.reset();
  return conv;
}

// UTF-8 of the bytes 0x80..0xFF of a code page, asked of ICU once per byte.
struct HighHalf {
  std::array<std::string, 128> utf8;

  explicit HighHalf(const char* icuName) {
    ConverterPtr conv = openConverter(icuName);
    for (int b = 0x80; b <= 0xFF; ++b) {
      std::string& out = utf8[static_cast<std::size_t>(b - 0x80)];
      if (conv) {
        UErrorCode err = U_ZERO_ERROR;
        ucnv_reset(conv.get());
        ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        char in = static_cast<char>(b);
        UChar u[4];
        std::int32_t n = ucnv_toUChars(conv.get(), u, 4, &in, 1, &err);
        if (U_SUCCESS(err) && n == 1 && u[0] != 0xFFFD) {
          appendUtf8(out, u[0]);
          continue;
        }
      }
      appendUtf8(out, static_cast<char32_t>(b));  // undefined in the code page
    }
  }
};

const HighHalf& highHalf(CodePage page) {
  static const HighHalf kLatin1("ISO-8859-1");
  static const HighHalf kWindows1252("windows-1252");
  static const HighHalf kCp850("ibm-850");
  switch (page) {
    case CodePage::latin1:
      return kLatin1;
    case CodePage::windows1252:
      return kWindows1252;
    case CodePage::cp850:
      break;
  }
  return kCp850;
}

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string decodeCodePage(std::string_view bytes, CodePage page) {
  const HighHalf& high = highHalf(page);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  std::size_t run = 0;  // start of the pending run of ASCII bytes
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) continue;
    out.append(bytes.data() + run, i - run);
    out += high.utf8[b - 0x80];
    run = i + 1;
  }
  out.append(bytes.data() + run, bytes.size() - run);
  return out;
}

std::string utf8Or(std::string_view bytes, CodePage fallback) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return decodeCodePage(bytes, fallback);
}

std::string lenientUtf8(std::string_view s) {
  if (isValidUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  auto len = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < len;) {
    UChar32 c;
    U8_NEXT(p, i, len, c);
    appendUtf8(out, c < 0 ? 0xFFFD : static_cast<char32_t>(c));
  }
  return out;
}

std::optional<std::string> decodeCharset(std::string_view charset, std::string_view bytes) {
  ConverterPtr conv = openConverter(std::string(charset));
  if (!conv) return std::nullopt;
  UErrorCode err = U_ZERO_ERROR;
  icu::UnicodeString u(bytes.data(), static_cast<std::int32_t>(bytes.size()), conv.get(), err);
  if (U_FAILURE(err)) return std::nullopt;
  std::string out;
  u.toUTF8String(out);
  return out;
}

Utf8Char decodeUtf8At(std::string_view s, std::size_t at) {
  constexpr char32_t kReplacement = 0xFFFD;
  const auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (at + len > s.size()) return {kReplacement, 1};
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[at + k]);
    if (!isContinuation(c)) return {kReplacement, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF) return {kReplacement, 1};
  return {cp, len};
}

std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto [cp, len] = decodeUtf8At(s, i);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string_view trimmedView(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string fileNamePart(std::string_view text) {
  std::string out;
  bool inRun = false;
  for (char c : text) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    if (kept)
      out += c;
    else if (!inRun)
      out += '_';
    inRun = !kept;
  }
  return out;
}

char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  auto at = static_cast<std::int32_t>(i);
  UChar32 c;
  U8_NEXT(p, at, static_cast<std::int32_t>(s.size()), c);
  i = static_cast<std::size_t>(at);
  return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

bool isWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

bool isBlank(char32_t c) { return c == 0x85 || isWhiteSpace(c); }

std::string trimBlanks(std::string_view s, bool left, bool right) {
  std::size_t begin = 0;
  while (left && begin < s.size()) {
    std::size_t i = begin;
    if (!isBlank(nextCodePoint(s, i))) break;
    begin = i;
  }
  std::size_t end = s.size();
  while (right && end > begin) {
    std::size_t start = end - 1;
    while (start > begin && isContinuation(static_cast<unsigned char>(s[start]))) --start;
    std::size_t i = start;
    if (!isBlank(nextCodePoint(s, i)) || i != end) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

int compareNatural(std::string_view a, std::string_view b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      std::size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      if (int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj)); c != 0) return c;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace korvane
