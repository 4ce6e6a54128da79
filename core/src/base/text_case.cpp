#include "core/src/base/text_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace korvane {

std::string lowerText(std::string_view utf8) {
  std::string out(utf8);
  // Fast path for ASCII and Latin-1 letters (German umlauts): À..Þ lower to
  // à..þ by adding 0x20 to their second UTF-8 byte, × (U+00D7) excepted.
  bool fast = true;
  for (std::size_t i = 0; i < out.size() && fast; ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 0x20);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      auto n = static_cast<unsigned char>(out[i + 1]);
      if (n < 0x80 || n > 0xBF) {
        fast = false;
      } else {
        if (n <= 0x9E && n != 0x97) out[i + 1] = static_cast<char>(n + 0x20);
        ++i;
      }
    } else {
      fast = false;
    }
  }
  if (fast) return out;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  u.toLower(icu::Locale::getRoot());
  out.clear();
  u.toUTF8String(out);
  return out;
}

std::string upperText(std::string_view utf8) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace korvane
