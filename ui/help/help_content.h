#pragma once

// The built-in manual: its fixed chapter list, the texts packed with the
// program, the chapter of a main-window destination, the full-text search and
// the release notes.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::ui {

struct HelpChapter {
  std::string_view id;
  std::string_view title;
  std::string_view icon;  // Material icon name

  std::string asset() const;
};

// The twenty chapters in the manual's order. Chapters compare by identity:
// every chapter is an element of this list.
std::span<const HelpChapter> helpChapters();

// The text of an asset (a path below the asset root, "assets/hilfe/…").
// Read once per process; a missing asset gives the fallback text, cached too.
std::string loadHelpText(const std::string& path);
// Puts `text` in that cache as the asset at `path`, replacing what was read,
// and drops its search form; for benchmarks and tests that need chapters of
// a given size.
void seedHelpTextForTesting(const std::string& path, std::string text);
// The text shown for a chapter or legal text that is not there.
std::string_view helpFallbackText();

// The chapter titled exactly `label`, or none.
const HelpChapter* chapterForTab(std::string_view label);

// The markdown reduced for searching: line-start markers and "**" removed.
std::string plainHelpText(std::string_view markdown);

struct HelpHit {
  const HelpChapter* chapter = nullptr;
  std::string snippet;
  int score = 0;
};

// Chapters holding every term of the query, best first.
std::vector<HelpHit> searchHelp(std::string_view query);
// The same over given texts, one per chapter of helpChapters().
std::vector<HelpHit> searchHelpTexts(std::string_view query,
                                     std::span<const std::string> chapterTexts);

struct ReleaseNote {
  std::string version;
  std::string datum;
  std::string titel;
  std::vector<std::string> neu;
  std::vector<std::string> verbessert;
  std::vector<std::string> behoben;

  // Throws std::invalid_argument when the entry breaks the format.
  static ReleaseNote fromJson(const nlohmann::json& entry);
};

// The release notes, newest first; empty when the file is missing or broken
// in any part.
std::vector<ReleaseNote> loadReleaseNotes();
std::vector<ReleaseNote> parseReleaseNotes(std::string_view json);

}  // namespace korvane::ui
