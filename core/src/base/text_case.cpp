#include "core/src/base/text_case.h"

#include <memory>

#include <unicode/coll.h>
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

bool germanLess(std::string_view a, std::string_view b) {
  // One collator per thread: the stores sort on workers too.
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(
        icu::Collator::createInstance(icu::Locale::getGermany(), status));
    return U_SUCCESS(status) ? std::move(c) : nullptr;
  }();
  if (!collator) return lowerText(a) < lowerText(b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = collator->compareUTF8(
      icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
      icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
  if (U_FAILURE(status)) return a < b;
  return r == UCOL_LESS;
}

std::string searchFold(std::string_view utf8) {
  std::string lower = lowerText(utf8);
  std::string out;
  out.reserve(lower.size() + 8);
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(lower[i]);
    if (c == 0xC3 && i + 1 < lower.size()) {
      const unsigned char n = static_cast<unsigned char>(lower[i + 1]);
      const char* spelt = n == 0xA4   ? "ae"
                          : n == 0xB6 ? "oe"
                          : n == 0xBC ? "ue"
                          : n == 0x9F ? "ss"
                                      : nullptr;
      if (spelt) {
        out += spelt;
        ++i;
        continue;
      }
    }
    out += lower[i];
  }
  return out;
}

}  // namespace korvane
