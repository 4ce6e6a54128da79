#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

using Bytes = std::vector<std::uint8_t>;

// RFC 4648 standard alphabet with "=" padding, no line breaks.
std::string base64Encode(const std::uint8_t* data, std::size_t size);
inline std::string base64Encode(const Bytes& b) { return base64Encode(b.data(), b.size()); }
inline std::string base64Encode(std::string_view s) {
  return base64Encode(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Strict: the length must be a multiple of 4 and padding only at the end.
// Throws FormatError "Ungültiges Base64" otherwise.
Bytes base64Decode(std::string_view text);

// RFC 4648 URL alphabet, padding left off (texts that users copy).
std::string base64UrlEncode(const Bytes& b);
// Either alphabet, padding optional; FormatError "Ungültiges Base64" otherwise.
Bytes base64UrlDecode(std::string_view text);

}  // namespace korvane
