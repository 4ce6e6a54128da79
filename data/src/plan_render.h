#pragma once

// A construction plan as an image: pictures as they are, PDF pages rendered.

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

struct PlanImage {
  std::string image;
  int pages = 1;
};

// Bytes that are no PDF come back unchanged as one page; a PDF's page
// (counted from 1) is rendered as PNG. None when rendering fails.
std::optional<PlanImage> planImage(std::string_view bytes, int page);

// The PNG of a letterhead PDF's first page at 300 dpi, its longer side at
// most 3,600 pixels; none when the PDF cannot be rendered.
std::optional<std::string> letterheadFromPdf(std::string_view pdf);

}  // namespace korvane
