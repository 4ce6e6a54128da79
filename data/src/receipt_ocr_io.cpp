/*
 * Recognises the text of a picture or of a PDF's first three pages with Tesseract. `imagesOf`
 * turns the bytes into grey images, one engine reads them in order, `appendLines` writes each text
 * line with its position, and `assembleOcrRows` makes the final text from these lines. One
 * deadline, taken at the start, covers loading and all pages. When it passes, the result is none
 * rather than the part already read.
 */
#include "data/src/receipt_ocr_io.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/src/datev/datev_upload.h"
#include "core/src/receipts/receipt_recognition.h"
#include "data/src/image_tools.h"
#include "data/src/receipt_text_io.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

// The engine reads grey values; handing them over spares it the conversion.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> grey;
};

GreyImage fromRgba(const DecodedImage& img) {
  GreyImage out{img.width, img.height,
                std::vector<unsigned char>(static_cast<std::size_t>(img.width) * img.height)};
  for (std::size_t i = 0, n = out.grey.size(); i < n; ++i) {
    const unsigned char* p = &img.rgba[i * 4];
    // Leptonica's weights; transparent parts of a PNG count as white paper.
    const unsigned lum = (p[0] * 3 + p[1] * 5 + p[2] * 2 + 5) / 10;
    // Blends with white by alpha: at alpha 255 the luminance stays as it is, at 0 the result is
    // 255 whatever the colour. Adding 127 rounds the division instead of cutting it off.
    out.grey[i] = static_cast<unsigned char>((lum * p[3] + 255 * (255 - p[3]) + 127) / 255);
  }
  return out;
}

std::optional<GreyImage> renderPage(poppler::document& doc, int index, double dpi) {
  std::unique_ptr<poppler::page> p(doc.create_page(index));
  if (!p) return std::nullopt;
  const poppler::rectf box = p->page_rect();
  double w = box.width(), h = box.height();
  const auto turn = p->orientation();
  // The page box is unturned, the rendered image is turned, so a sideways page needs its sides
  // exchanged.
  if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(w, h);
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  const PageSize size = ocrPageSize(w, h, dpi);
  // Taken back from the final width, because `ocrPageSize` may have lowered the scale that `dpi`
  // asks for.
  const double scale = static_cast<double>(size.width) / w;
  poppler::page_renderer renderer;
  renderer.set_paper_color(0xFFFFFFFF);
  renderer.set_render_hint(poppler::page_renderer::antialiasing);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
  renderer.set_image_format(poppler::image::format_gray8);
  poppler::image img =
      renderer.render_page(p.get(), scale * 72, scale * 72, 0, 0, size.width, size.height);
  // The copy below takes one byte per pixel, so any other format or a smaller image would make it
  // read wrong or missing data.
  if (!img.is_valid() || img.format() != poppler::image::format_gray8 || img.width() < size.width ||
      img.height() < size.height)
    return std::nullopt;
  GreyImage out{size.width, size.height,
                std::vector<unsigned char>(static_cast<std::size_t>(size.width) * size.height)};
  // Copied row by row, since poppler's rows may be longer than the page is wide.
  for (int y = 0; y < size.height; ++y) {
    std::memcpy(&out.grey[static_cast<std::size_t>(y) * size.width],
                img.const_data() + static_cast<std::size_t>(y) * img.bytes_per_row(),
                static_cast<std::size_t>(size.width));
  }
  return out;
}

std::vector<GreyImage> imagesOf(std::string_view bytes, double dpi) {
  std::vector<GreyImage> out;
  if (!DatevUpload::isPdf(bytes)) {
    // Checked from the header, because `decodeImage` holds the whole picture at full size.
    if (ocrImageTooLarge(bytes)) return out;
    if (auto img = decodeImage(bytes)) out.push_back(fromRgba(*img));
    return out;
  }
  ensurePdfEngine();
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return out;
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc || doc->is_locked()) return out;
  // A page that cannot be rendered is left out; the others are still read.
  for (int i = 0; i < doc->pages() && i < 3; ++i) {
    if (auto img = renderPage(*doc, i, dpi)) out.push_back(std::move(*img));
  }
  return out;
}

// Appends one line per recognised text line: page, smallest left and top of
// its words, largest word height, and the words joined by blanks.
void appendLines(tesseract::TessBaseAPI& api, int page, std::string& out) {
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return;
  int left = INT_MAX, top = INT_MAX, height = 0;
  std::string text;
  // Writes the collected line and resets it. Words at left 120 and 260, top 82 and 80, height 28
  // and 32 on page 1 give 1, 120, 80, 32 and the text, separated by tabs. Without text it writes
  // nothing, so the call before the first line is harmless.
  auto flush = [&] {
    if (!text.empty()) {
      out += std::to_string(page) + '\t' + std::to_string(left) + '\t' + std::to_string(top) +
             '\t' + std::to_string(height) + '\t' + text + '\n';
    }
    left = top = INT_MAX;
    height = 0;
    text.clear();
  };
  const auto word = tesseract::RIL_WORD;
  it->Begin();
  do {
    // In this loop `continue` jumps to the condition, which moves on to the next word, so skipped
    // words cannot stall it.
    if (it->Empty(word)) continue;
    // The first word of a new line closes the previous one, before its own box is added. The last
    // line has no successor, hence the `flush` after the loop.
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) flush();
    // Tesseract hands over the text as an array the caller must delete.
    std::unique_ptr<char[]> w(it->GetUTF8Text(word));
    int l = 0, t = 0, r = 0, b = 0;
    if (!w || !it->BoundingBox(word, &l, &t, &r, &b)) continue;
    left = std::min(left, l);
    top = std::min(top, t);
    height = std::max(height, b - t);
    if (!text.empty()) text += ' ';
    text += w.get();
  } while (it->Next(word));
  flush();
}

}  // namespace

bool ocrImageTooLarge(std::string_view bytes) {
  auto size = imageSize(bytes);
  // An unreadable header is not "too large"; the decoder gets to refuse such bytes.
  if (!size) return false;
  return size->width > kOcrImageSideLimit || size->height > kOcrImageSideLimit ||
         static_cast<long long>(size->width) * size->height > kOcrImagePixelLimit;
}

PageSize ocrPageSize(double widthPt, double heightPt, double dpi) {
  double scale = dpi / 72.0;
  const double longer = std::max(widthPt, heightPt);
  // Both sides shrink by the same factor, so the page keeps its proportions. Below the limit, 600
  // x 800 points at 144 dpi give 1200 x 1600 pixels.
  if (longer * scale > kOcrPageSideLimit) scale = kOcrPageSideLimit / longer;
  return {std::max(1, static_cast<int>(std::lround(widthPt * scale))),
          std::max(1, static_cast<int>(std::lround(heightPt * scale)))};
}

std::optional<std::string> ocrText(std::string_view bytes, double dpi,
                                   std::chrono::milliseconds timeLimit) {
  const Clock::time_point deadline = Clock::now() + timeLimit;
  const std::vector<GreyImage> images = imagesOf(bytes, dpi);
  if (images.empty()) return std::nullopt;
  tesseract::TessBaseAPI api;
  // German first; English as the engine for any Latin text otherwise.
  if (api.Init(nullptr, "deu") != 0 && api.Init(nullptr, "eng") != 0) return std::nullopt;
  api.SetPageSegMode(tesseract::PSM_AUTO);
  std::string lines;
  for (std::size_t i = 0; i < images.size(); ++i) {
    const GreyImage& img = images[i];
    // Measured anew for each image, so a slow page leaves less time to those after it.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    api.SetImage(img.grey.data(), img.width, img.height, 1, img.width);
    // Has to follow `SetImage`. A picture's own resolution is not known here, so 300 is assumed.
    api.SetSourceResolution(DatevUpload::isPdf(bytes) ? static_cast<int>(std::lround(dpi)) : 300);
    tesseract::ETEXT_DESC monitor;
    // The setter takes 32 bits; a longer limit is capped rather than wrapped round to a negative
    // one.
    monitor.set_deadline_msecs(
        static_cast<std::int32_t>(std::min<long long>(left.count(), INT32_MAX)));
    if (api.Recognize(&monitor) != 0 || monitor.deadline_exceeded()) return std::nullopt;
    appendLines(api, static_cast<int>(i) + 1, lines);
  }
  api.End();
  return assembleOcrRows(lines);
}

}  // namespace korvane
