/*
 * Turns the text of a WebVTT file into a list of cues. parseWebVtt() first unifies the line
 * breaks, then splits the text into lines and walks over blocks separated by blank lines. In a cue
 * block, timing() reads the two timestamps and plainCueText() cleans the joined text. A wrong
 * first line fails the whole file, whereas an unreadable block is merely skipped.
 */
#include "ui/help/help_video_captions.h"

#include <optional>
#include <string>

#include "ui/common/qstr.h"

namespace korvane::ui {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Reads `n` digits or more (exactly `n` unless `more`); nullopt otherwise.
std::optional<std::int64_t> digits(std::string_view s, std::size_t& at, std::size_t n,
                                   bool more = false) {
  // Scans ahead with its own index; `at` moves only on success, so a failed read leaves the
  // caller's position alone.
  std::size_t end = at;
  while (end < s.size() && isAsciiDigit(s[end]) && (more || end - at < n)) ++end;
  // Hours beyond ten digits would overflow the milliseconds.
  if (end - at < n || end - at > 10) return std::nullopt;
  std::int64_t v = 0;
  for (std::size_t i = at; i < end; ++i) v = v * 10 + (s[i] - '0');
  at = end;
  return v;
}

// "[hh:]mm:ss.ttt" at `at`, in milliseconds.
std::optional<std::int64_t> timestamp(std::string_view s, std::size_t& at) {
  // The first number is taken as minutes until a second colon shows that it was hours. "01:15.250"
  // gives (0 * 60 + 1) * 60 + 15 = 75 s, so 75 250 ms.
  auto first = digits(s, at, 2, true);
  if (!first || at >= s.size() || s[at] != ':') return std::nullopt;
  ++at;
  auto second = digits(s, at, 2);
  if (!second) return std::nullopt;
  std::int64_t hours = 0, minutes = *first, seconds = 0;
  if (at < s.size() && s[at] == ':') {
    ++at;
    auto third = digits(s, at, 2);
    if (!third) return std::nullopt;
    hours = *first;
    minutes = *second;
    seconds = *third;
  } else {
    // Without hours the minutes have exactly two digits.
    if (*first > 99) return std::nullopt;
    seconds = *second;
  }
  if (minutes > 59 || seconds > 59 || at >= s.size() || s[at] != '.') return std::nullopt;
  ++at;
  // Exactly three digits are read. A fourth one stays in the line and makes timing() reject it.
  auto millis = digits(s, at, 3);
  if (!millis) return std::nullopt;
  return ((hours * 60 + minutes) * 60 + seconds) * 1000 + *millis;
}

// Writes start and end only when the whole line is readable. After the second timestamp the line
// must end or go on with a space or tab, behind which settings may follow.
bool timing(std::string_view line, std::int64_t& start, std::int64_t& end) {
  std::size_t at = 0;
  auto a = timestamp(line, at);
  if (!a) return false;
  while (at < line.size() && isSpace(line[at])) ++at;
  if (line.substr(at, 3) != "-->") return false;
  at += 3;
  while (at < line.size() && isSpace(line[at])) ++at;
  auto b = timestamp(line, at);
  if (!b || (at < line.size() && !isSpace(line[at]))) return false;
  start = *a;
  end = *b;
  return true;
}

// Tags dropped, the common entities read.
std::string plainCueText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<') {
      const std::size_t close = s.find('>', i);
      // A tag that is never closed swallows the rest of the text.
      if (close == std::string_view::npos) break;
      i = close;
      continue;
    }
    if (s[i] == '&') {
      static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", "\xC2\xA0"}};
      bool read = false;
      for (const auto& [name, value] : kEntities)
        if (s.substr(i, name.size()) == name) {
          out.append(value);
          // Jumps to the entity's last character, and the loop steps past it. What was read is not
          // read again, so "&amp;lt;" becomes "&lt;" and no "<".
          i += name.size() - 1;
          read = true;
          break;
        }
      if (read) continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

// The word must stand alone: "WEBVTT - Intro" passes and "WEBVTTX" does not.
bool startsWord(std::string_view line, std::string_view word) {
  return line.starts_with(word) && (line.size() == word.size() || isSpace(line[word.size()]));
}

}  // namespace

std::vector<CaptionCue> parseWebVtt(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      // A CR LF pair becomes one line break; two would look like a blank line and tear the blocks
      // apart.
      clean.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\0') {
      clean.append("\xEF\xBF\xBD");
    } else {
      clean.push_back(text[i]);
    }
  }
  // The lines are views into `clean`, which must stay unchanged from here on. Even an empty text
  // yields one line, so front() below is valid.
  std::vector<std::string_view> lines;
  for (std::string_view rest = clean;;) {
    const std::size_t nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (!startsWord(lines.front(), "WEBVTT"))
    throw CaptionsError("Die Untertitel sind keine WebVTT-Datei.");

  std::vector<CaptionCue> cues;
  std::size_t i = 1;
  // The header block ends at the first blank line.
  while (i < lines.size() && !lines[i].empty()) ++i;
  while (i < lines.size()) {
    while (i < lines.size() && lines[i].empty()) ++i;
    const std::size_t begin = i;
    while (i < lines.size() && !lines[i].empty()) ++i;
    // No block followed the blank lines, so the end of the text is reached.
    if (begin == i) break;
    const std::string_view head = lines[begin];
    // Index i already stands behind the block, so `continue` moves on to the next one.
    if (startsWord(head, "NOTE") || startsWord(head, "STYLE") || startsWord(head, "REGION"))
      continue;
    std::size_t t = begin;
    if (head.find("-->") == std::string_view::npos) ++t;  // an identifier first
    std::int64_t start = 0, end = 0;
    // A lone identifier line has no timing line after it, which the first test catches before
    // lines[t] is read. Cues of zero length are dropped too.
    if (t >= i || !timing(lines[t], start, end) || end <= start) continue;
    std::string joined;
    for (std::size_t k = t + 1; k < i; ++k) {
      if (k > t + 1) joined.push_back('\n');
      joined.append(lines[k]);
    }
    // Tags are removed after joining, so one that spans two lines disappears as a whole. Cues keep
    // the order of the file.
    cues.push_back({start, end, plainCueText(joined)});
  }
  return cues;
}

}  // namespace korvane::ui
