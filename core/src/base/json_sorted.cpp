#include "core/src/base/json_sorted.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvane {
namespace {

// Next code point of UTF-8 text, advancing `i`; a byte that starts no
// well-formed sequence comes back alone with `raw` set. Encoded surrogates
// (as some writers leave them) are taken as code points.
std::uint32_t nextCodePoint(std::string_view s, std::size_t& i, bool& raw) {
  auto c = static_cast<unsigned char>(s[i]);
  raw = false;
  std::size_t len = c < 0x80             ? 1
                    : (c & 0xE0) == 0xC0 ? 2
                    : (c & 0xF0) == 0xE0 ? 3
                    : (c & 0xF8) == 0xF0 ? 4
                                         : 0;
  std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  bool ok = len > 0 && i + len <= s.size();
  for (std::size_t k = 1; ok && k < len; ++k) {
    auto cc = static_cast<unsigned char>(s[i + k]);
    ok = (cc & 0xC0) == 0x80;
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (!ok || cp < kMin[len] || cp > 0x10FFFF) {
    raw = true;
    return static_cast<unsigned char>(s[i++]);
  }
  i += len;
  return cp;
}

std::u16string utf16Units(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    bool raw;  // a stray byte counts as the unit of its value
    std::uint32_t cp = nextCodePoint(s, i, raw);
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

void writeString(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto unicodeEscape = [&](std::uint32_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
  };
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    std::size_t start = i;
    bool raw;
    std::uint32_t cp = nextCodePoint(s, i, raw);
    if (raw) {
      out += s[start];
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (cp < 0x20 || (cp >= 0xD800 && cp <= 0xDFFF))
          unicodeEscape(cp);
        else
          out.append(s.substr(start, i - start));
    }
  }
  out += '"';
}

void write(const Json& v, std::string& out) {
  if (v.is_object()) {
    std::vector<std::pair<std::u16string, Json::const_iterator>> keys;
    keys.reserve(v.size());
    for (auto it = v.begin(); it != v.end(); ++it) keys.emplace_back(utf16Units(it.key()), it);
    std::sort(keys.begin(), keys.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    out += '{';
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (k > 0) out += ',';
      writeString(keys[k].second.key(), out);
      out += ':';
      write(keys[k].second.value(), out);
    }
    out += '}';
  } else if (v.is_array()) {
    out += '[';
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (k > 0) out += ',';
      write(v[k], out);
    }
    out += ']';
  } else if (v.is_string()) {
    writeString(v.get_ref<const std::string&>(), out);
  } else {
    out += v.dump();
  }
}

}  // namespace

std::string jsonEncodeSorted(const Json& value) {
  std::string out;
  write(value, out);
  return out;
}

}  // namespace korvane
