/*
 * Converts between bytes and base64 text, three bytes to four characters. The URL variants only
 * swap two characters and handle the padding, and leave the work to the standard pair. Decoding
 * failures all end in badBase64.
 */
#include "core/src/base/base64.h"

#include <array>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet, computed at compile time; -1 marks bytes outside it, "=" included.
constexpr std::array<std::int8_t, 256> decodeTable() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i)
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}

[[noreturn]] void badBase64() { throw FormatError("Ungültiges Base64"); }

}  // namespace

std::string base64Encode(const std::uint8_t* data, std::size_t size) {
  // Written into place: a file of 100 MB is 133 MB of text, four characters at a time.
  std::string out((size + 2) / 3 * 4, '=');
  char* to = out.data();
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3, to += 4) {
    std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    to[0] = kAlphabet[v >> 18];
    to[1] = kAlphabet[(v >> 12) & 63];
    to[2] = kAlphabet[(v >> 6) & 63];
    to[3] = kAlphabet[v & 63];
  }
  if (std::size_t rest = size - i; rest > 0) {
    // One or two bytes are left over. "Ma" gives "TWE=": 19, 22 and 4 are looked up, and the last
    // place keeps the "=" from the fill.
    std::uint32_t v = data[i] << 16;
    if (rest == 2) v |= data[i + 1] << 8;
    to[0] = kAlphabet[v >> 18];
    to[1] = kAlphabet[(v >> 12) & 63];
    if (rest == 2) to[2] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

Bytes base64Decode(std::string_view s) {
  static constexpr auto kTable = decodeTable();
  if (s.size() % 4 != 0) badBase64();
  Bytes out(s.size() / 4 * 3);
  std::size_t at = 0;
  for (std::size_t i = 0; i < s.size(); i += 4) {
    bool last = i + 4 == s.size();
    int pad = 0;
    // Padding counts only in the last group and only from its end. Elsewhere "=" meets -1 in the
    // table, so "TW=E" and "TQ==TQ==" both fail.
    if (last) pad = (s[i + 3] == '=') + (s[i + 2] == '=' && s[i + 3] == '=');
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if (k >= 4 - pad) {
        v <<= 6;
        continue;
      }
      std::int8_t d = kTable[c];
      if (d < 0) badBase64();
      v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    out[at++] = static_cast<std::uint8_t>(v >> 16);
    if (pad < 2) out[at++] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    if (pad < 1) out[at++] = static_cast<std::uint8_t>(v & 0xFF);
  }
  out.resize(at);
  return out;
}

std::string base64UrlEncode(const Bytes& b) {
  std::string s = base64Encode(b);
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char& c : s) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return s;
}

Bytes base64UrlDecode(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = c == '-' ? '+' : c == '_' ? '/' : c;
  // One character left over holds 6 bits, too few for a byte; two or three can be padded to a full
  // group.
  if (s.size() % 4 == 1) badBase64();
  while (s.size() % 4 != 0) s += '=';
  return base64Decode(s);
}

}  // namespace korvane
