/*
 * Lowercases UTF-8 text, handling pure ASCII directly and leaving the rest to ICU.
 */
#include "core/src/text_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace korvane {

std::string lowerText(std::string_view utf8) {
  std::string out(utf8);
  bool ascii = true;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ascii) return out;
  // Starts again from the untouched input; the root locale keeps the result independent of the
  // user's language.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  u.toLower(icu::Locale::getRoot());
  out.clear();
  u.toUTF8String(out);
  return out;
}

}  // namespace korvane
