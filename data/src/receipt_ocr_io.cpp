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
#include <memory>
#include <vector>

#include "core/src/datev/datev_upload.h"
#include "core/src/receipts/receipt_recognition.h"
#include "data/src/image_tools.h"
#include "data/src/receipt_text_io.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

RgbImage fromRgba(const DecodedImage& img) {
  RgbImage out{img.width, img.height,
               std::vector<unsigned char>(static_cast<std::size_t>(img.width) * img.height * 3)};
  // Transparent parts of a PNG count as white paper.
  for (std::size_t i = 0, n = static_cast<std::size_t>(img.width) * img.height; i < n; ++i) {
    const unsigned a = img.rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c)
      out.rgb[i * 3 + c] =
          static_cast<unsigned char>((img.rgba[i * 4 + c] * a + 255 * (255 - a) + 127) / 255);
  }
  return out;
}

std::optional<RgbImage> renderPage(poppler::document& doc, int index, double dpi) {
  std::unique_ptr<poppler::page> p(doc.create_page(index));
  if (!p) return std::nullopt;
  const poppler::rectf box = p->page_rect();
  double w = box.width(), h = box.height();
  const auto turn = p->orientation();
  if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(w, h);
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  const PageSize size = ocrPageSize(w, h, dpi);
  const double scale = static_cast<double>(size.width) / w;
  poppler::page_renderer renderer;
  renderer.set_paper_color(0xFFFFFFFF);
  renderer.set_render_hint(poppler::page_renderer::antialiasing);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
  renderer.set_image_format(poppler::image::format_argb32);
  poppler::image img =
      renderer.render_page(p.get(), scale * 72, scale * 72, 0, 0, size.width, size.height);
  if (!img.is_valid() || img.width() < size.width || img.height() < size.height)
    return std::nullopt;
  RgbImage out{size.width, size.height,
               std::vector<unsigned char>(static_cast<std::size_t>(size.width) * size.height * 3)};
  // ARGB words, little end first: blue, green, red, alpha.
  for (int y = 0; y < size.height; ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(img.const_data()) +
                      static_cast<std::size_t>(y) * img.bytes_per_row();
    unsigned char* o = &out.rgb[static_cast<std::size_t>(y) * size.width * 3];
    for (int x = 0; x < size.width; ++x) {
      o[x * 3] = row[x * 4 + 2];
      o[x * 3 + 1] = row[x * 4 + 1];
      o[x * 3 + 2] = row[x * 4];
    }
  }
  return out;
}

std::vector<RgbImage> imagesOf(std::string_view bytes, double dpi) {
  std::vector<RgbImage> out;
  if (!DatevUpload::isPdf(bytes)) {
    if (ocrImageTooLarge(bytes)) return out;
    if (auto img = decodeImage(bytes)) out.push_back(fromRgba(*img));
    return out;
  }
  ensurePdfEngine();
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return out;
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  if (!doc || doc->is_locked()) return out;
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
    if (it->Empty(word)) continue;
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) flush();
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
  if (!size) return false;
  return size->width > kOcrImageSideLimit || size->height > kOcrImageSideLimit ||
         static_cast<long long>(size->width) * size->height > kOcrImagePixelLimit;
}

PageSize ocrPageSize(double widthPt, double heightPt, double dpi) {
  double scale = dpi / 72.0;
  const double longer = std::max(widthPt, heightPt);
  if (longer * scale > kOcrPageSideLimit) scale = kOcrPageSideLimit / longer;
  return {std::max(1, static_cast<int>(std::lround(widthPt * scale))),
          std::max(1, static_cast<int>(std::lround(heightPt * scale)))};
}

std::optional<std::string> ocrText(std::string_view bytes, double dpi,
                                   std::chrono::milliseconds timeLimit) {
  const Clock::time_point deadline = Clock::now() + timeLimit;
  const std::vector<RgbImage> images = imagesOf(bytes, dpi);
  if (images.empty()) return std::nullopt;
  tesseract::TessBaseAPI api;
  // German first; English as the engine for any Latin text otherwise.
  if (api.Init(nullptr, "deu") != 0 && api.Init(nullptr, "eng") != 0) return std::nullopt;
  api.SetPageSegMode(tesseract::PSM_AUTO);
  std::string lines;
  for (std::size_t i = 0; i < images.size(); ++i) {
    const RgbImage& img = images[i];
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    api.SetImage(img.rgb.data(), img.width, img.height, 3, img.width * 3);
    api.SetSourceResolution(DatevUpload::isPdf(bytes) ? static_cast<int>(std::lround(dpi)) : 300);
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(
        static_cast<std::int32_t>(std::min<long long>(left.count(), INT32_MAX)));
    if (api.Recognize(&monitor) != 0 || monitor.deadline_exceeded()) return std::nullopt;
    appendLines(api, static_cast<int>(i) + 1, lines);
  }
  api.End();
  return assembleOcrRows(lines);
}

}  // namespace korvane
