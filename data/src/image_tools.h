#pragma once

// Photos and plans scaled and re-encoded as JPEG before they are stored or
// placed into PDFs. CPU-heavy: callers run it on a worker.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The image (PNG or JPEG) scaled so its longer side is at most `maxSide`
// pixels (never enlarged) and encoded as baseline JPEG of the given quality
// (1 to 100), without EXIF block: a JPEG's pixels are turned upright by its
// EXIF orientation, so width and height are those of the upright picture.
// None for bytes that are no image this can read, and for images over the
// PDF renderer's pixel limit, which are refused before decoding.
std::optional<std::string> toJpeg(std::string_view bytes, int maxSide = 2400, int quality = 85);

// The size of a PNG or JPEG from its header, without decoding it.
struct ImageSize {
  int width = 0;
  int height = 0;
};
std::optional<ImageSize> imageSize(std::string_view bytes);

// RGBA pixels, 8 bits a channel, rows top to bottom.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
};
// A PNG or JPEG decoded at full size, a JPEG turned upright by its EXIF
// orientation. None for other bytes and for damaged images. Callers check the
// size from the header first (`imageSize`).
std::optional<DecodedImage> decodeImage(std::string_view bytes);

// RGB pixels, 8 bits a channel, rows top to bottom, as PNG.
std::optional<std::string> encodePng(const std::vector<unsigned char>& rgb, int width, int height);

}  // namespace korvane
