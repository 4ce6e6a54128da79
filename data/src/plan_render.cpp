/*
 * Passes pictures through and hands PDFs to `renderPdfPage`, whose failure becomes an empty
 * result.
 */
#include "data/src/plan_render.h"

#include "data/src/plan_render_io.h"

namespace korvane {

std::optional<PlanImage> planImage(std::string_view bytes, int page) {
  // Without the PDF header the bytes are not examined and `page` is ignored.
  if (bytes.size() <= 4 || !bytes.starts_with("%PDF")) return PlanImage{std::string(bytes), 1};
  auto rendered = renderPdfPage(bytes, page);
  if (!rendered) return std::nullopt;
  return PlanImage{std::move(rendered->png), rendered->pages};
}

std::optional<std::string> letterheadFromPdf(std::string_view pdf) {
  auto page = renderPdfPage(pdf, 1, 300, 3600);
  if (!page) return std::nullopt;
  return std::move(page->png);
}

}  // namespace korvane
