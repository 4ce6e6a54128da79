#pragma once

// One page of a PDF plan rasterised with poppler.

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

struct RenderedPage {
  int pages = 0;    // of the document
  std::string png;  // on an opaque white background
};

// The page (counted from 1, clamped to the document) at `dpi`, its longer
// side at most `maxSide` pixels. None for bytes poppler cannot open, a
// locked document or one without pages.
std::optional<RenderedPage> renderPdfPage(std::string_view bytes, int page, int dpi = 200,
                                          int maxSide = 3000);

}  // namespace korvane
