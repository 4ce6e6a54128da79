#include "core/src/base/regex.h"

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#include <pcre2.h>

#include <memory>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

// Bounds of one match: far beyond what any of our patterns needs on a
// receipt or an import, small enough that a runaway ends within a second.
constexpr std::uint32_t kMatchLimit = 5'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;

// The members of isWhiteSpace as a character class body.
constexpr std::string_view kSpaceMembers =
    "\\t-\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}"
    "\\x{feff}";

// \s and \S spelled out as classes of Unicode white space.
std::string withUnicodeSpace(std::string_view pattern) {
  std::string out;
  bool inClass = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      const char e = pattern[++i];
      if (e == 's') {
        out += inClass ? std::string(kSpaceMembers) : "[" + std::string(kSpaceMembers) + "]";
      } else if (e == 'S') {
        if (inClass) throw ArgumentError("\\S in einer Zeichenklasse wird nicht unterstützt");
        out += "[^" + std::string(kSpaceMembers) + "]";
      } else {
        out += c;
        out += e;
      }
      continue;
    }
    if (c == '[' && !inClass) {
      inClass = true;
    } else if (c == ']' && inClass) {
      inClass = false;
    }
    out += c;
  }
  return out;
}

// Per thread: the limits and a JIT stack larger than the default 32 KiB.
struct MatchContext {
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
  MatchContext() {
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
    if (stack != nullptr) pcre2_jit_stack_assign(context, nullptr, stack);
  }
  ~MatchContext() {
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(context);
  }
};

pcre2_match_context* matchContext() {
  thread_local MatchContext ctx;
  return ctx.context;
}

}  // namespace

Regex::Regex(std::string_view pattern, unsigned flags) {
  std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (flags & kIgnoreCase) options |= PCRE2_CASELESS;
  if (flags & kDotAll) options |= PCRE2_DOTALL;
  if (flags & kDollarEndOnly) options |= PCRE2_DOLLAR_ENDONLY;
  if (flags & kMultiline) options |= PCRE2_MULTILINE;
  const std::string spelled = flags & kUnicodeSpace ? withUnicodeSpace(pattern) : std::string();
  const std::string_view source = flags & kUnicodeSpace ? std::string_view(spelled) : pattern;
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &error,
                        &offset, nullptr);
  if (code_ == nullptr) {
    PCRE2_UCHAR msg[256];
    pcre2_get_error_message(error, msg, sizeof msg);
    throw ArgumentError("Ungültiger regulärer Ausdruck \"" + std::string(pattern) +
                        "\": " + reinterpret_cast<const char*>(msg));
  }
  // Without JIT support the interpreter runs, within the same limits.
  pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
}

Regex::~Regex() { pcre2_code_free(code_); }

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t from) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
      pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
  // A limit reached counts as no match, like any other error.
  int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, 0,
                       md.get(), matchContext());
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
