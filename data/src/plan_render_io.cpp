/*
 * Opens a PDF from memory with poppler, renders one page at a size worked out beforehand, and
 * repacks the pixels as RGB for `encodePng`. `ensurePdfEngine` runs before the first poppler call.
 * Each poppler result is checked before use, and a failure at any step gives none.
 */
#include "data/src/plan_render_io.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "data/src/image_tools.h"
#include "data/src/receipt_text_io.h"

namespace korvane {

std::optional<RenderedPage> renderPdfPage(std::string_view bytes, int page, int dpi, int maxSide) {
  ensurePdfEngine();
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc || doc->is_locked() || doc->pages() <= 0) return std::nullopt;
  const int pages = doc->pages();
  // Page 0 shows the first page, page 7 of a 3-page document the last.
  std::unique_ptr<poppler::page> p(doc->create_page(std::clamp(page - 1, 0, pages - 1)));
  if (!p) return std::nullopt;
  poppler::rectf box = p->page_rect();
  double w = box.width(), h = box.height();
  auto turn = p->orientation();
  // The box is that of the unturned page, while the rendered image is turned.
  if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(w, h);
  // Written as a negated comparison so that NaN is refused as well.
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  // PDF lengths are points, 72 to the inch. A side of 3370 points at 200 dpi would be 9361 pixels;
  // with maxSide 3000 the scale drops from 2.78 to 0.89.
  double scale = dpi / 72.0;
  const double longer = std::max(w, h);
  if (longer * scale > maxSide) scale = maxSide / longer;
  const int pw = std::max(1, static_cast<int>(std::lround(w * scale)));
  const int ph = std::max(1, static_cast<int>(std::lround(h * scale)));

  poppler::page_renderer renderer;
  renderer.set_paper_color(0xFFFFFFFF);
  renderer.set_render_hint(poppler::page_renderer::antialiasing);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
  renderer.set_image_format(poppler::image::format_argb32);
  poppler::image img = renderer.render_page(p.get(), scale * 72, scale * 72, 0, 0, pw, ph);
  // The loop below reads pw by ph pixels, so a smaller image must not get there.
  if (!img.is_valid() || img.width() < pw || img.height() < ph) return std::nullopt;
  // ARGB words, little end first: blue, green, red, alpha.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(pw) * ph * 3);
  for (int y = 0; y < ph; ++y) {
    // Rows are found by poppler's own row length, which may include padding.
    const auto* row = reinterpret_cast<const unsigned char*>(img.const_data()) +
                      static_cast<std::size_t>(y) * img.bytes_per_row();
    for (int x = 0; x < pw; ++x) {
      unsigned char* o = &rgb[(static_cast<std::size_t>(y) * pw + x) * 3];
      o[0] = row[x * 4 + 2];
      o[1] = row[x * 4 + 1];
      o[2] = row[x * 4];
    }
  }
  auto png = encodePng(rgb, pw, ph);
  if (!png) return std::nullopt;
  return RenderedPage{pages, std::move(*png)};
}

}  // namespace korvane
