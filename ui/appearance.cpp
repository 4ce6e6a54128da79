/*
 * Turns colours into hex text and back; alpha is dropped on writing and set to opaque on reading.
 */
#include "ui/appearance.h"

#include <fmt/format.h>

namespace korvane::ui {

std::string hexOf(Argb colour) { return fmt::format("#{:06X}", colour & 0xFFFFFF); }

std::optional<Argb> parseHex(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  std::string s(text);
  // Only the first "#" goes, so "##0E7C7B" keeps seven characters and is refused below.
  if (auto hash = s.find('#'); hash != std::string::npos) s.erase(hash, 1);
  if (s.size() != 6) return std::nullopt;
  Argb v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // Each digit moves the earlier ones up four bits: "0E" gives 0 * 16 + 14 = 14.
    v = v * 16 + static_cast<Argb>(d);
  }
  return 0xFF000000u | v;
}

}  // namespace korvane::ui
