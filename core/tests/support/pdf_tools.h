#pragma once

// Debian's PDF tools as oracles for the PDF tests, and the files those tests leave behind.

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane::testing {

inline const std::string kInterRegular = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
inline const std::string kInterSemiBold = "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf";
inline const std::string kSrgbProfile = "/usr/share/color/icc/sRGB.icc";

// Runs a shell command line built from our own fixed texts and test file paths;
// the output holds stderr as well unless left out.
inline ToolResult runPdfTool(const std::string& command, bool withStderr = true) {
  ToolResult r;
  FILE* p = popen((command + (withStderr ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Leaves the PDF in <build>/testout/pdf/<name>.pdf beside a PNG of its first page; returns
// the PDF's path.
inline std::filesystem::path keepPdf(const std::string& name, const std::string& bytes) {
  auto dir = testOutDir("pdf");
  auto pdf = dir / (name + ".pdf");
  writeBytes(pdf, bytes);
  runPdfTool("pdftoppm -png -r 100 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" +
          (dir / name).string() + "'");
  return pdf;
}

// The text of one page (or all pages with page 0), laid out as on the page.
inline std::string pdfText(const std::filesystem::path& pdf, int page = 0) {
  std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  return runPdfTool("pdftotext -layout" + range + " '" + pdf.string() + "' -").output;
}

// The text with every run of white space (non-breaking spaces too) made one
// blank, for checks that ignore layout.
inline std::string flatText(std::string s) {
  for (std::size_t at; (at = s.find("\xC2\xA0")) != std::string::npos;) s.replace(at, 2, " ");
  std::istringstream in(s);
  std::string w, out;
  while (in >> w) out += (out.empty() ? "" : " ") + w;
  return out;
}

// How often `needle` stands in `haystack`.
inline int countOf(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (auto p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1))
    ++n;
  return n;
}

inline std::set<std::string> wordSet(const std::string& s) {
  std::istringstream in(s);
  std::set<std::string> out;
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

// One word as pdftotext -bbox places it: points from the page's top-left corner.
struct PdfWord {
  std::string text;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The words of one page, in reading order.
inline std::vector<PdfWord> pdfWords(const std::filesystem::path& pdf, int page = 1) {
  std::string p = std::to_string(page);
  std::string html =
      runPdfTool("pdftotext -bbox -f " + p + " -l " + p + " '" + pdf.string() + "' -", false).output;
  std::vector<PdfWord> out;
  auto attr = [](const std::string& tag, const char* name) {
    auto at = tag.find(std::string(name) + "=\"");
    return at == std::string::npos ? 0.0 : std::stod(tag.substr(at + std::strlen(name) + 2));
  };
  for (auto at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    auto close = html.find('>', at);
    auto end = html.find("</word>", close);
    if (close == std::string::npos || end == std::string::npos) break;
    std::string tag = html.substr(at, close - at);
    std::string text = html.substr(close + 1, end - close - 1);
    for (auto [from, to] : {std::pair<const char*, const char*>{"&amp;", "&"},
                            {"&lt;", "<"},
                            {"&gt;", ">"},
                            {"&quot;", "\""}}) {
      for (auto q = text.find(from); q != std::string::npos; q = text.find(from, q + 1))
        text.replace(q, std::strlen(from), to);
    }
    out.push_back(
        {text, attr(tag, "xMin"), attr(tag, "yMin"), attr(tag, "xMax"), attr(tag, "yMax")});
  }
  return out;
}

// The first word with this text, or null.
inline const PdfWord* findWord(const std::vector<PdfWord>& words, std::string_view text) {
  for (const PdfWord& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

// Heights (points from the top) of the horizontal lines on a page between `top` and
// `bottom`: pixel rows of a 72 dpi grey rendering of which at least `fraction` of the width
// between `left` and `right` is dark. Neighbouring rows count as one line.
inline std::vector<double> horizontalRules(const std::filesystem::path& pdf, int page, double top,
                                           double bottom, double left, double right,
                                           double fraction = 0.6) {
  auto stem = testOutDir("pdf") / (pdf.stem().string() + "-rules");
  std::string p = std::to_string(page);
  runPdfTool("pdftoppm -gray -r 72 -f " + p + " -l " + p + " -singlefile '" + pdf.string() + "' '" +
          stem.string() + "'");
  std::string pgm = readBytes(stem.string() + ".pgm");
  std::istringstream head(pgm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  head >> magic >> w >> h >> max;
  std::vector<double> out;
  if (magic != "P5" || w <= 0 || h <= 0) return out;
  const std::size_t data = static_cast<std::size_t>(head.tellg()) + 1;
  bool inLine = false;
  for (int y = std::max(0, static_cast<int>(top)); y < std::min(h, static_cast<int>(bottom)); ++y) {
    int dark = 0, span = 0;
    for (int x = std::max(0, static_cast<int>(left)); x < std::min(w, static_cast<int>(right));
         ++x, ++span) {
      auto v = static_cast<unsigned char>(pgm[data + static_cast<std::size_t>(y) * w + x]);
      if (v < 235) ++dark;
    }
    const bool line = span > 0 && dark >= fraction * span;
    if (line && !inLine) out.push_back(y);
    inLine = line;
  }
  return out;
}

// qpdf finds nothing to complain of, and pdffonts lists every font as embedded.
inline void expectSoundPdf(const std::filesystem::path& pdf) {
  auto check = runPdfTool("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  std::istringstream lines(runPdfTool("pdffonts '" + pdf.string() + "'").output);
  int fonts = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.rfind("name", 0) == 0 || line.rfind("----", 0) == 0) continue;
    ++fonts;
    EXPECT_NE(line.find(" yes "), std::string::npos) << "font not embedded: " << line;
  }
  EXPECT_GT(fonts, 0);
}

}  // namespace korvane::testing
