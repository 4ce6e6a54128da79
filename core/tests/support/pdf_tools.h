#pragma once

// Debian's PDF tools as oracles for the PDF tests, and the files those tests leave behind.

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/tests/support/test_paths.h"

namespace korvane::testing {

inline const std::string kInterRegular = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
inline const std::string kInterSemiBold = "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf";
inline const std::string kSrgbProfile = "/usr/share/color/icc/sRGB.icc";

struct ToolResult {
  int exitCode = -1;
  std::string output;  // stdout, and stderr unless left out
};

// Runs a shell command line built from our own fixed texts and test file paths.
inline ToolResult runTool(const std::string& command, bool withStderr = true) {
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
  runTool("pdftoppm -png -r 100 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" +
          (dir / name).string() + "'");
  return pdf;
}

// The text of one page (or all pages with page 0), laid out as on the page.
inline std::string pdfText(const std::filesystem::path& pdf, int page = 0) {
  std::string range = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  return runTool("pdftotext -layout" + range + " '" + pdf.string() + "' -").output;
}

// The text with every run of white space made one blank, for checks that ignore layout.
inline std::string flatText(const std::string& s) {
  std::istringstream in(s);
  std::string w, out;
  while (in >> w) out += (out.empty() ? "" : " ") + w;
  return out;
}

inline std::set<std::string> wordSet(const std::string& s) {
  std::istringstream in(s);
  std::set<std::string> out;
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

// qpdf finds nothing to complain of, and pdffonts lists every font as embedded.
inline void expectSoundPdf(const std::filesystem::path& pdf) {
  auto check = runTool("qpdf --check '" + pdf.string() + "'");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  std::istringstream lines(runTool("pdffonts '" + pdf.string() + "'").output);
  int fonts = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.rfind("name", 0) == 0 || line.rfind("----", 0) == 0) continue;
    ++fonts;
    EXPECT_NE(line.find(" yes "), std::string::npos) << "font not embedded: " << line;
  }
  EXPECT_GT(fonts, 0);
}

}  // namespace korvane::testing
