#pragma once

// Reading delimited text that other programs wrote (bank exports, contact
// and article lists, time lists).

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct CsvImporter {
  // The rows of the text, each a list of trimmed cell texts; blank lines are
  // dropped. The separator is ";", "," or tab, whichever splits the first
  // line into the most fields (";" on a tie). A quoted field may hold
  // separators and line breaks; a doubled quote inside stands for one.
  static std::vector<std::vector<std::string>> rows(std::string_view text);
};

}  // namespace korvane
