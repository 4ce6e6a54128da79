#pragma once

// A compiled PCRE2 pattern in UTF mode: \w, \d and \s stay ASCII as in the
// patterns' origin; invalid UTF-8 in a subject never matches inside a bad byte.
// Every pattern is JIT-compiled and matched within a step and depth limit, so
// a pattern that backtracks without end on some text gives no match there
// instead of hanging.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

namespace korvane {

class Regex {
 public:
  enum Flags : unsigned {
    kNone = 0,
    kIgnoreCase = 1,
    kDotAll = 2,
    // \s and \S with Unicode white space (U+00A0, U+2000..U+200A, U+3000, …),
    // as isWhiteSpace counts it; \d, \w and \b stay ASCII. \S inside a
    // character class is refused.
    kUnicodeSpace = 4,
    // $ matches at the very end only, not before a final line feed.
    kDollarEndOnly = 8,
    // ^ and $ match at every line break too.
    kMultiline = 16,
    // The regular expressions of scripts (ECMAScript without the Unicode flag).
    kScript = kUnicodeSpace | kDollarEndOnly,
  };

  struct Match {
    std::size_t begin = 0;
    std::size_t end = 0;
    // Group 0 is the whole match; a group that did not take part is none.
    std::vector<std::optional<std::string_view>> groups;
    std::string_view text() const { return *groups[0]; }
  };

  // Throws ArgumentError for a pattern PCRE2 refuses.
  explicit Regex(std::string_view pattern, unsigned flags = kNone);
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  ~Regex();

  std::optional<Match> search(std::string_view subject, std::size_t from = 0) const;
  // Every match, left to right, replaced by what `with` returns for it.
  std::string replaceAll(std::string_view subject,
                         const std::function<std::string(const Match&)>& with) const;
  std::string replaceAll(std::string_view subject, std::string_view literal) const;
  // The pieces between the matches (like splitting at a separator).
  std::vector<std::string> split(std::string_view subject) const;

 private:
  pcre2_real_code_8* code_ = nullptr;
};

}  // namespace korvane
