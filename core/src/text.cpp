/*
 * Counts and cuts UTF-8 text by code points, telling them apart by their continuation bytes alone,
 * without validating.
 */
#include "core/src/text.h"

namespace korvane {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset just past `n` code points.
std::size_t offsetOf(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (i < s.size() && n > 0) {
    // The first byte is always consumed, so the loop advances; "Für" cut to 2 gives 3 bytes.
    ++i;
    while (i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) ++i;
    --n;
  }
  return i;
}

}  // namespace

std::size_t codePointCount(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if (!isContinuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

std::string cutChars(std::string_view s, std::size_t maxChars) {
  return std::string(s.substr(0, offsetOf(s, maxChars)));
}

}  // namespace korvane
