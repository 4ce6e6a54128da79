/*
 * Tells PNG and JPEG apart by their leading bytes, decodes both to RGBA, and scales, turns and
 * encodes them with libpng's simplified API and TurboJPEG. `toJpeg` chains the steps: size from
 * the header, pixel limit, reduced decode, averaging to the exact target, turning upright,
 * encoding. The limit has to come before decoding, because the decoders allocate four bytes for
 * each pixel the header promises. A codec that fails yields an empty optional, and no state is
 * kept between calls.
 */
#include "data/src/image_tools.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/src/files/exif.h"
#include "core/src/render/pdf_doc.h"

namespace korvane {
namespace {

using Pixels = DecodedImage;

// 24 bytes, not just the 8 of the signature: `imageSize` reads width at 16 and height at 20
// without a further length check, and 20 + 4 = 24.
bool isPng(std::string_view b) {
  return b.size() >= 24 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}
bool isJpeg(std::string_view b) {
  return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
         static_cast<unsigned char>(b[1]) == 0xD8 && static_cast<unsigned char>(b[2]) == 0xFF;
}

using TjHandle = std::unique_ptr<void, int (*)(tjhandle)>;

const unsigned char* bytesOf(std::string_view b) {
  return reinterpret_cast<const unsigned char*>(b.data());
}

// Decoded by libjpeg-turbo at the smallest of its scaling factors that is
// still at least the target size, so a camera photo is never held at full size.
std::optional<Pixels> decodeJpeg(std::string_view b, int targetW, int targetH) {
  // The deleter frees the codec handle on every return below.
  TjHandle tj(tjInitDecompress(), tjDestroy);
  if (!tj) return std::nullopt;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), bytesOf(b), static_cast<unsigned long>(b.size()), &w, &h,
                          &subsamp, &colorspace) != 0)
    return std::nullopt;
  int count = 0;
  tjscalingfactor* factors = tjGetScalingFactors(&count);
  // Starting from the full size makes it the fallback when no factor reaches the target, and keeps
  // enlarging factors out, since only a smaller area wins. A 4000 x 3000 photo with target 2400 x
  // 1800 is decoded at 5/8, 2500 x 1875; 1/2 would give 2000 x 1500, too small.
  int bestW = w, bestH = h;
  for (int i = 0; i < count; ++i) {
    int sw = TJSCALED(w, factors[i]), sh = TJSCALED(h, factors[i]);
    if (sw >= targetW && sh >= targetH &&
        sw * static_cast<std::int64_t>(sh) < bestW * static_cast<std::int64_t>(bestH)) {
      bestW = sw;
      bestH = sh;
    }
  }
  Pixels p{bestW, bestH, std::vector<unsigned char>(static_cast<std::size_t>(bestW) * bestH * 4)};
  // No factor is passed: TurboJPEG derives it from the requested size, so width and height must be
  // a pair computed by `TJSCALED`. Pitch 0 means rows without padding, as the buffer was sized.
  if (tjDecompress2(tj.get(), bytesOf(b), static_cast<unsigned long>(b.size()), p.rgba.data(),
                    bestW, 0, bestH, TJPF_RGBA, TJFLAG_ACCURATEDCT) != 0)
    return std::nullopt;
  return p;
}

std::optional<Pixels> decodePng(std::string_view b) {
  png_image image;
  // libpng requires the struct zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, b.data(), b.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  Pixels p{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  // The byte count follows from `image.format`, so the format must be set before this; it also
  // makes libpng convert palette, grey and 16-bit files to 8-bit RGBA.
  p.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return p;
}

// Area averaging from the decoded size down to the target: every source
// pixel counts with the share of it that each target pixel covers.
Pixels resample(const Pixels& src, int w, int h) {
  // w and h must be at least 1, as they are divisors below; `toJpeg` clamps them to that.
  if (src.width == w && src.height == h) return src;
  Pixels out{w, h, std::vector<unsigned char>(static_cast<std::size_t>(w) * h * 4)};
  const double sx = static_cast<double>(src.width) / w, sy = static_cast<double>(src.height) / h;
  for (int y = 0; y < h; ++y) {
    // Target row y covers the source rows from y0 to y1, both fractional. From 5 rows to 2, sy is
    // 2.5: row 0 takes source rows 0 and 1 whole and row 2 by half. The minimum keeps a rounding
    // error in the last row from reaching past the source.
    const double y0 = y * sy, y1 = std::min<double>((y + 1) * sy, src.height);
    for (int x = 0; x < w; ++x) {
      const double x0 = x * sx, x1 = std::min<double>((x + 1) * sx, src.width);
      double acc[4] = {0, 0, 0, 0}, area = 0;
      for (int yy = static_cast<int>(y0); yy < static_cast<int>(std::ceil(y1)); ++yy) {
        double fy = std::min<double>(yy + 1, y1) - std::max<double>(yy, y0);
        for (int xx = static_cast<int>(x0); xx < static_cast<int>(std::ceil(x1)); ++xx) {
          double f = fy * (std::min<double>(xx + 1, x1) - std::max<double>(xx, x0));
          const unsigned char* px = &src.rgba[(static_cast<std::size_t>(yy) * src.width + xx) * 4];
          for (int c = 0; c < 4; ++c) acc[c] += px[c] * f;
          area += f;
        }
      }
      unsigned char* o = &out.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      // Dividing by the summed weights gives a mean of bytes, so the rounded value stays within 0
      // to 255.
      for (int c = 0; c < 4; ++c) o[c] = static_cast<unsigned char>(std::lround(acc[c] / area));
    }
  }
  return out;
}

std::optional<std::string> encodeJpeg(const Pixels& p, int quality) {
  TjHandle tj(tjInitCompress(), tjDestroy);
  if (!tj) return std::nullopt;
  // With a null pointer TurboJPEG allocates the output itself; it has to be released with
  // `tjFree`, on failure too, after the bytes are copied into the result.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(tj.get(), p.rgba.data(), p.width, 0, p.height, TJPF_RGBA, &out, &size,
                       TJSAMP_420, std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT);
  std::optional<std::string> result;
  if (rc == 0) result = std::string(reinterpret_cast<char*>(out), size);
  tjFree(out);
  return result;
}

// The pixels as they are meant to be seen: EXIF orientations 2 to 8 mirror
// and turn the stored rows.
Pixels upright(Pixels p, int orientation) {
  if (orientation <= 1 || orientation > 8) return p;
  // Orientations 5 to 8 exchange rows and columns, so the output takes the stored height as its
  // width.
  const bool swap = orientation >= 5;
  Pixels out{swap ? p.height : p.width, swap ? p.width : p.height,
             std::vector<unsigned char>(p.rgba.size())};
  // Walks the output and looks up the stored pixel (sx, sy) for each place, so every output pixel
  // is written exactly once. With orientation 6 a stored 4 x 3 picture becomes 3 x 4, and output
  // (0, 0) takes stored (0, 2), the bottom left corner: a quarter turn clockwise.
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      int sx = 0, sy = 0;
      switch (orientation) {
        case 2:
          sx = p.width - 1 - x;
          sy = y;
          break;
        case 3:
          sx = p.width - 1 - x;
          sy = p.height - 1 - y;
          break;
        case 4:
          sx = x;
          sy = p.height - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = p.height - 1 - x;
          break;
        case 7:
          sx = p.width - 1 - y;
          sy = p.height - 1 - x;
          break;
        default:
          sx = p.width - 1 - y;
          sy = x;
          break;  // 8
      }
      std::memcpy(&out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4],
                  &p.rgba[(static_cast<std::size_t>(sy) * p.width + sx) * 4], 4);
    }
  }
  return out;
}

}  // namespace

std::optional<DecodedImage> decodeImage(std::string_view bytes) {
  if (isPng(bytes)) return decodePng(bytes);
  if (!isJpeg(bytes)) return std::nullopt;
  // No scaling factor reaches a target this large, so `decodeJpeg` stays at full size.
  auto p = decodeJpeg(bytes, INT32_MAX, INT32_MAX);
  if (!p) return std::nullopt;
  return upright(std::move(*p), jpegOrientation(bytes));
}

std::optional<ImageSize> imageSize(std::string_view b) {
  if (isPng(b)) {
    // PNG numbers are stored high byte first: 00 00 09 60 reads as 2400. The cast to unsigned
    // keeps bytes from 0x80 up from being sign-extended into the higher bits.
    auto be32 = [&](std::size_t at) {
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
      return v;
    };
    std::uint32_t w = be32(16), h = be32(20);
    // Sizes above 0x7FFFFFFF would not fit the int fields of `ImageSize`.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
    return ImageSize{static_cast<int>(w), static_cast<int>(h)};
  }
  if (isJpeg(b)) {
    TjHandle tj(tjInitDecompress(), tjDestroy);
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (!tj ||
        tjDecompressHeader3(tj.get(), bytesOf(b), static_cast<unsigned long>(b.size()), &w, &h,
                            &subsamp, &colorspace) != 0 ||
        w <= 0 || h <= 0)
      return std::nullopt;
    return ImageSize{w, h};
  }
  return std::nullopt;
}

std::optional<std::string> encodePng(const std::vector<unsigned char>& rgb, int width, int height) {
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<std::size_t>(width) * height * 3)
    return std::nullopt;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // Without a buffer this call only determines the byte count; the second call writes the PNG and
  // sets `size` to the bytes used, to which the string is then cut.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr))
    return std::nullopt;
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr))
    return std::nullopt;
  out.resize(size);
  return out;
}

std::optional<std::string> toJpeg(std::string_view bytes, int maxSide, int quality) {
  auto size = imageSize(bytes);
  if (!size || static_cast<std::int64_t>(size->width) * size->height > pdf::kMaxImagePixels)
    return std::nullopt;
  const int longer = std::max(size->width, size->height);
  // 4032 x 3024 with maxSide 2400 gives s = 0.595 and a target of 2400 x 1800; a picture within
  // the limit keeps s = 1.
  const double s = longer > maxSide ? static_cast<double>(maxSide) / longer : 1.0;
  auto target = [&](int side) {
    // A thin strip must not vanish: 10000 x 2 at s = 0.24 would round its short side to 0, which
    // `resample` cannot divide by.
    return std::clamp(static_cast<int>(std::lround(side * s)), 1, side);
  };
  // Computed for the stored, not yet turned picture; the longer side is the same either way.
  const int w = target(size->width), h = target(size->height);
  auto decoded = isPng(bytes) ? decodePng(bytes) : decodeJpeg(bytes, w, h);
  if (!decoded) return std::nullopt;
  // The encoder writes no EXIF block, so the pixels themselves are turned
  // upright: after scaling, where there are fewer of them.
  const int orientation = isPng(bytes) ? 1 : jpegOrientation(bytes);
  return encodeJpeg(upright(resample(*decoded, w, h), orientation), quality);
}

}  // namespace korvane
