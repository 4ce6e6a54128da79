#include "core/src/model/numbering.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/format.h>
#include <pcre2.h>

#include <charconv>
#include <limits>
#include <memory>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

// Widths beyond this are typing errors; padding to them would only exhaust memory.
constexpr std::int64_t kMaxWidth = 100;

void replaceAll(std::string& s, std::string_view what, std::string_view with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

// Year and month placeholders, in the order the format language fixes.
void replaceDate(std::string& s, const LocalDateTime& date) {
  const Date& d = date.date();
  replaceAll(s, "%YYYY", std::to_string(d.year));
  replaceAll(s, "%YY", fmt::format("{:02}", ((d.year % 100) + 100) % 100));
  replaceAll(s, "%MM", fmt::format("{:02}", d.month));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Replaces every %NUMBER and its width digits by what `make(width)` gives.
template <typename F>
std::string replaceNumber(const std::string& s, F make) {
  static constexpr std::string_view kTag = "%NUMBER";
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at = s.find(kTag); at != std::string::npos; at = s.find(kTag, pos)) {
    out.append(s, pos, at - pos);
    std::size_t end = at + kTag.size();
    std::int64_t width = 0;
    while (end < s.size() && isDigit(s[end])) {
      if (width <= kMaxWidth) width = width * 10 + (s[end] - '0');
      ++end;
    }
    out += make(width);
    pos = end;
  }
  out.append(s, pos, std::string::npos);
  return out;
}

std::string escapeRegex(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (std::string_view("\\^$.|?*+()[]{}#-/ ").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string NumberSequence::_render(std::int64_t n, const LocalDateTime& date) const {
  std::string s = pattern;
  replaceDate(s, date);
  return replaceNumber(s, [n](std::int64_t width) {
    if (width > kMaxWidth)
      throw FormatError("Nummernformat: mehr als " + std::to_string(kMaxWidth) + " Stellen");
    std::string digits = std::to_string(n);
    if (static_cast<std::int64_t>(digits.size()) < width)
      digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
  });
}

std::string NumberSequence::take(const LocalDateTime& date) {
  if (next == std::numeric_limits<std::int64_t>::max())
    throw StateError("Der Nummernkreis ist erschöpft.");
  std::string s = _render(next, date);
  ++next;
  return s;
}

std::optional<std::int64_t> sequenceNumberOf(std::string_view pattern, std::string_view number,
                                             const LocalDateTime& date) {
  std::string re = escapeRegex(pattern);
  replaceDate(re, date);
  re = "\\A" + replaceNumber(re, [](std::int64_t) { return std::string("(\\d+)"); }) + "\\z";

  int err = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(re.data()), re.size(), 0, &err, &offset, nullptr),
      &pcre2_code_free);
  if (!code) return std::nullopt;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
      pcre2_match_data_create_from_pattern(code.get(), nullptr), &pcre2_match_data_free);
  int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(number.data()), number.size(), 0, 0,
                       md.get(), nullptr);
  if (rc < 2) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
  std::string_view digits = number.substr(ov[2], ov[3] - ov[2]);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  std::int64_t value = 0;
  // Twenty or more digits do not fit: refuse rather than wrap.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace korvane
