#include "core/src/base/regex.h"

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <memory>

#include "core/src/base/errors.h"

namespace korvane {

Regex::Regex(std::string_view pattern, unsigned flags) {
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (flags & kIgnoreCase) options |= PCRE2_CASELESS;
  if (flags & kDotAll) options |= PCRE2_DOTALL;
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                        &error, &offset, nullptr);
  if (code_ == nullptr) {
    PCRE2_UCHAR msg[256];
    pcre2_get_error_message(error, msg, sizeof msg);
    throw ArgumentError("Ungültiger regulärer Ausdruck \"" + std::string(pattern) +
                        "\": " + reinterpret_cast<const char*>(msg));
  }
}

Regex::~Regex() { pcre2_code_free(code_); }

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t from) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
      pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
  int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, 0,
                       md.get(), nullptr);
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
  std::uint32_t count = pcre2_get_ovector_count(md.get());
  Match m;
  m.begin = ov[0];
  m.end = ov[1];
  for (std::uint32_t i = 0; i < count; ++i) {
    if (ov[2 * i] == PCRE2_UNSET)
      m.groups.emplace_back(std::nullopt);
    else
      m.groups.emplace_back(subject.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]));
  }
  return m;
}

namespace {

// Past an empty match, one whole UTF-8 character further.
std::size_t stepPast(std::string_view s, std::size_t at) {
  ++at;
  while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
  return at;
}

}  // namespace

std::string Regex::replaceAll(std::string_view subject,
                              const std::function<std::string(const Match&)>& with) const {
  std::string out;
  std::size_t pos = 0, copied = 0;
  while (pos <= subject.size()) {
    auto m = search(subject, pos);
    if (!m) break;
    out.append(subject.substr(copied, m->begin - copied));
    out += with(*m);
    copied = m->end;
    if (m->end == m->begin) {
      if (m->end >= subject.size()) break;
      std::size_t next = stepPast(subject, m->end);
      out.append(subject.substr(m->end, next - m->end));
      copied = pos = next;
    } else {
      pos = m->end;
    }
  }
  if (copied < subject.size()) out.append(subject.substr(copied));
  return out;
}

std::string Regex::replaceAll(std::string_view subject, std::string_view literal) const {
  return replaceAll(subject, [literal](const Match&) { return std::string(literal); });
}

std::vector<std::string> Regex::split(std::string_view subject) const {
  std::vector<std::string> out;
  std::size_t pos = 0, start = 0;
  while (pos <= subject.size()) {
    auto m = search(subject, pos);
    if (!m) break;
    if (m->end == m->begin) {  // an empty match does not split
      if (m->end >= subject.size()) break;
      pos = stepPast(subject, m->end);
      continue;
    }
    out.emplace_back(subject.substr(start, m->begin - start));
    start = pos = m->end;
  }
  out.emplace_back(subject.substr(start));
  return out;
}

}  // namespace korvane
