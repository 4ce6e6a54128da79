#pragma once

// A page of a PDF as RGB pixels at 72 dpi (one pixel a point), for tests that
// look for colours where a drawing should have put them.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "core/tests/support/pdf_tools.h"

namespace korvane::testing {

struct PagePixels {
  int width = 0, height = 0;
  std::string data;  // RGB rows

  std::uint32_t at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8 |
           static_cast<unsigned char>(data[i + 2]);
  }
};

inline bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        tolerance)
      return false;
  return true;
}

inline PagePixels pagePixels(const std::filesystem::path& pdf, int page) {
  const auto stem = testOutDir("measure") / (pdf.stem().string() + "-p" + std::to_string(page));
  const std::string p = std::to_string(page);
  runPdfTool("pdftoppm -r 72 -f " + p + " -l " + p + " -singlefile '" + pdf.string() + "' '" +
          stem.string() + "'");
  const std::string ppm = readBytes(stem.string() + ".ppm");
  std::istringstream head(ppm);
  std::string magic;
  int max = 0;
  PagePixels out;
  head >> magic >> out.width >> out.height >> max;
  if (magic != "P6" || out.width <= 0 || out.height <= 0) return {};
  out.data = ppm.substr(static_cast<std::size_t>(head.tellg()) + 1);
  return out;
}

// The smallest box around every pixel of a colour; none when no pixel has it.
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom inclusive
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

inline std::optional<PixelBox> boxOf(const PagePixels& px, std::uint32_t rgb, int tolerance) {
  std::optional<PixelBox> b;
  for (int y = 0; y < px.height; ++y)
    for (int x = 0; x < px.width; ++x) {
      if (!near(px.at(x, y), rgb, tolerance)) continue;
      if (!b) b = PixelBox{x, y, x, y};
      b->left = std::min(b->left, x);
      b->right = std::max(b->right, x);
      b->top = std::min(b->top, y);
      b->bottom = std::max(b->bottom, y);
    }
  return b;
}

}  // namespace korvane::testing
