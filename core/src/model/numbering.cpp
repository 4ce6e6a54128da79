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

// The digits as a running number: leading zeros dropped, none beyond 64 bits.
std::optional<std::int64_t> runningNumber(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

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

std::optional<std::string> numberFormatProblem(const std::string& format) {
  // Without a running number every document would get the same number.
  if (format.find("%NUMBER") == std::string::npos) return "Format braucht %NUMBER";
  try {
    (void)NumberSequence{format}._render(1000, LocalDateTime());
  } catch (const FormatError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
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
  // Twenty or more digits do not fit: refuse rather than wrap.
  return runningNumber(number.substr(ov[2], ov[3] - ov[2]));
}

NumberReader::NumberReader(std::string pattern) : pattern_(std::move(pattern)) {
  static constexpr std::string_view kTag = "%NUMBER";
  const std::size_t at = pattern_.find(kTag);
  if (at == std::string::npos) return;
  std::size_t end = at + kTag.size();
  while (end < pattern_.size() && isDigit(pattern_[end])) ++end;
  // Date placeholders never reach into %NUMBER, so each side can be dated alone.
  single_ = pattern_.find(kTag, end) == std::string::npos;
  before_ = pattern_.substr(0, at);
  after_ = pattern_.substr(end);
}

std::optional<std::int64_t> NumberReader::read(std::string_view number,
                                               const LocalDateTime& date) const {
  if (!single_) return sequenceNumberOf(pattern_, number, date);
  const Date& d = date.date();
  auto [it, made] = dated_.try_emplace(d.year * 12 + d.month);
  if (made) {
    it->second = {before_, after_};
    replaceDate(it->second.first, date);
    replaceDate(it->second.second, date);
  }
  const auto& [before, after] = it->second;
  // Both ends are fixed, so the digits between them are the only reading.
  if (number.size() <= before.size() + after.size() || !number.starts_with(before) ||
      !number.ends_with(after))
    return std::nullopt;
  const std::string_view digits =
      number.substr(before.size(), number.size() - before.size() - after.size());
  for (char c : digits)
    if (!isDigit(c)) return std::nullopt;
  return runningNumber(digits);
}

}  // namespace korvane
