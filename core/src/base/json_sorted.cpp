#include "core/src/base/json_sorted.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/src/base/text.h"

namespace korvane {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

void appendUnicodeEscape(std::string& out, std::uint32_t unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// The code units of a code point: the second is 0 for one that takes one unit.
std::pair<char16_t, char16_t> utf16Units(char32_t cp) {
  if (cp < 0x10000) return {static_cast<char16_t>(cp), 0};
  cp -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))};
}

void writeValue(std::string& out, const Json& v);

void writeObject(std::string& out, const Json& v) {
  using Item = std::pair<const std::string*, const Json*>;
  std::vector<Item> items;
  items.reserve(v.size());
  for (auto it = v.begin(); it != v.end(); ++it) items.emplace_back(&it.key(), &it.value());
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return utf16Less(*a.first, *b.first); });
  out += '{';
  bool first = true;
  for (const auto& [key, value] : items) {
    if (!first) out += ',';
    first = false;
    jsonQuoteInto(out, *key);
    out += ':';
    writeValue(out, *value);
  }
  out += '}';
}

void writeValue(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::object:
      writeObject(out, v);
      break;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json& e : v) {
        if (!first) out += ',';
        first = false;
        writeValue(out, e);
      }
      out += ']';
      break;
    }
    case Json::value_t::string:
      jsonQuoteInto(out, v.get_ref<const std::string&>());
      break;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      out += std::to_string(v.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      out += std::to_string(v.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      out += v.dump();  // shortest form that reads back, "1.0" for a whole value
      break;
    default:  // null, and what JSON cannot hold
      out += "null";
      break;
  }
}

}  // namespace

void jsonQuoteInto(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs of plain characters are copied in one go.
    std::size_t run = i;
    while (run < s.size()) {
      const auto c = static_cast<unsigned char>(s[run]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++run;
    }
    out.append(s.data() + i, run - i);
    i = run;
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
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
          appendUnicodeEscape(out, c);
          break;
      }
      ++i;
      continue;
    }
    auto [cp, len] = decodeUtf8At(s, i);
    if (isSurrogate(cp))
      appendUnicodeEscape(out, cp);
    else if (cp == kReplacement && len == 1)
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is no UTF-8
    else
      out.append(s.data() + i, len);
    i += len;
  }
  out += '"';
}

bool utf16Less(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() < b.size();
  // Back to the start of the character that differs.
  while (i > 0 && isUtf8Continuation(static_cast<unsigned char>(a[i]))) --i;
  const char32_t ca = decodeUtf8At(a, i).cp;
  const char32_t cb = decodeUtf8At(b, i).cp;
  if (isSurrogate(ca) || isSurrogate(cb)) return toUtf16(a.substr(i)) < toUtf16(b.substr(i));
  if (ca == cb)  // both no UTF-8 here: by their bytes
    return a.substr(i) < b.substr(i);
  return utf16Units(ca) < utf16Units(cb);
}

void jsonEncodeSortedInto(std::string& out, const Json& value) { writeValue(out, value); }

std::string jsonEncodeSorted(const Json& value) {
  std::string out;
  writeValue(out, value);
  return out;
}

}  // namespace korvane
