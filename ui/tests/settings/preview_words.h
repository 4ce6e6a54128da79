#pragma once

// Where the design preview's lines stand, read back by pdftotext.

#include <filesystem>
#include <string>

#include "core/tests/support/run_tool.h"

namespace korvane::testing {

// The left edge, in points, of the first word "Beispielposition" in the PDF.
inline double firstLineLeft(const std::filesystem::path& pdf) {
  const std::string html = runTool("pdftotext -bbox " + shellQuote(pdf.string()) + " -").output;
  const std::size_t word = html.find(">Beispielposition</word>");
  if (word == std::string::npos) return -1;
  const std::string key = "<word xMin=\"";
  const std::size_t start = html.rfind(key, word);
  if (start == std::string::npos) return -1;
  return std::stod(html.substr(start + key.size()));
}

}  // namespace korvane::testing
