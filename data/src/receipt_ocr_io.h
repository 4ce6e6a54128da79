#pragma once

// Text recognition of scans, photos and scanned PDFs with tesseract. Slow and
// CPU-bound: callers run it on a worker with their own copy of the bytes.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Images larger than this are not decoded for recognition.
inline constexpr long long kOcrImagePixelLimit = 100'000'000;
inline constexpr int kOcrImageSideLimit = 20'000;
// The longer side of a rendered PDF page.
inline constexpr int kOcrPageSideLimit = 5000;
// One `ocrText` call, all pages together.
inline constexpr std::chrono::milliseconds kOcrTimeLimit{90'000};

// True for a PNG or JPEG whose header states more pixels than recognition takes.
bool ocrImageTooLarge(std::string_view bytes);

// The pixel size of a page of `widthPt` × `heightPt` points rendered at
// `dpi`, its longer side at most `kOcrPageSideLimit`.
struct PageSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PageSize&, const PageSize&) = default;
};
PageSize ocrPageSize(double widthPt, double heightPt, double dpi);

// The recognised text of a PNG or JPEG, or of the first three pages of a PDF
// rendered at `dpi`, assembled into printed rows. None when no engine for
// German or English is installed, nothing could be decoded or rendered, or
// the time limit passed.
std::optional<std::string> ocrText(std::string_view bytes, double dpi = 300,
                                   std::chrono::milliseconds timeLimit = kOcrTimeLimit);

}  // namespace korvane
