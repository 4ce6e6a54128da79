#include "core/src/base/csv_text.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>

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

std::string encodeAnsi(std::string_view text) {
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

}  // namespace korvane
