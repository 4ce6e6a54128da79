#pragma once

// JPEG pictures for the PDF tests: one colour, and the EXIF block a camera
// writes when it stores a photo turned.

#include <turbojpeg.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::testing {

// A JPEG of one colour (0xRRGGBB).
inline std::string jpegBytes(int w, int h, std::uint32_t rgb = 0xC8C8C8, int quality = 85) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = static_cast<unsigned char>(rgb >> 16);
    pixels[i + 1] = static_cast<unsigned char>(rgb >> 8);
    pixels[i + 2] = static_cast<unsigned char>(rgb);
  }
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, pixels.data(), w, 0, h, TJPF_RGB, &buf, &size, TJSAMP_444, quality, 0);
  std::string out(reinterpret_cast<char*>(buf), size);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

// The JPEG with an APP1 EXIF block right after its start marker that records the
// orientation (TIFF tag 274), big-endian as many cameras write it.
inline std::string withOrientation(const std::string& jpeg, int orientation) {
  const std::string tiff = std::string("MM\0\x2A\0\0\0\x08", 8) +        // header, IFD0 at 8
                           std::string("\0\x01", 2) +                    // one entry
                           std::string("\x01\x12\0\x03\0\0\0\x01", 8) +  // SHORT, count 1
                           std::string(1, '\0') + std::string(1, static_cast<char>(orientation)) +
                           std::string(2, '\0') + std::string(4, '\0');  // no next IFD
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  const std::size_t len = payload.size() + 2;
  const std::string app1 = std::string("\xFF\xE1", 2) + static_cast<char>(len >> 8) +
                           static_cast<char>(len & 0xFF) + payload;
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

}  // namespace korvane::testing
