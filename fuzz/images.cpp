// Photos, plans and logos as a user or a mail hands them over: any bytes
// taken as a PNG or JPEG by the PDF renderer and by the scaler that stores
// them. Neither may fail other than by saying no, and what they give holds
// the size its header named.

#include <cstdint>
#include <string>

#include "core/src/render/pdf_doc.h"
#include "data/src/image_tools.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;
using fuzz::check;

namespace {

// Decoding is only worth the time below this; the callers refuse larger
// images from the header before decoding.
constexpr std::int64_t kDecodedHere = 1'000'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::textOf(data, size);
  const std::optional<ImageSize> header = imageSize(bytes);
  const bool small =
      header && static_cast<std::int64_t>(header->width) * header->height <= kDecodedHere;
  if (small || !header) {
    std::string error;
    const pdf::ImagePtr image = pdf::Image::decode(bytes, &error);
    if (image) {
      check(image->width() > 0 && image->height() > 0, "Bild ohne Fläche");
      check(static_cast<std::int64_t>(image->width()) * image->height() <= pdf::kMaxImagePixels,
            "Bild über der Pixelgrenze");
      check(image->orientation() >= 1 && image->orientation() <= 8, "Ausrichtung");
    } else {
      check(!error.empty(), "abgelehnt ohne Grund");
    }
  }
  if (!small) return 0;
  if (const std::optional<DecodedImage> pixels = decodeImage(bytes)) {
    const bool turned = pixels->width == header->height && pixels->height == header->width;
    const bool same = pixels->width == header->width && pixels->height == header->height;
    check(same || turned, "Größe weicht vom Kopf ab");
    check(pixels->rgba.size() == static_cast<std::size_t>(pixels->width) * pixels->height * 4,
          "Pixel passen nicht zur Größe");
  }
  if (const std::optional<std::string> jpeg = toJpeg(bytes, 64, 80)) {
    const std::optional<ImageSize> stored = imageSize(*jpeg);
    check(stored && stored->width <= 64 && stored->height <= 64, "verkleinertes Bild zu groß");
  }
  return 0;
}
