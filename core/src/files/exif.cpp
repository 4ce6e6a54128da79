#include "core/src/files/exif.h"

#include <cstdint>

namespace korvane {

int jpegOrientation(std::string_view b) {
  auto u8 = [&](std::size_t at) { return static_cast<unsigned char>(b[at]); };
  if (b.size() < 4 || u8(0) != 0xFF || u8(1) != 0xD8) return 1;
  // The segments in the order they stand: a comment, JFIF or XMP block may
  // come before the EXIF one.
  std::size_t at = 2;
  while (at + 4 <= b.size() && u8(at) == 0xFF) {
    // Any number of fill bytes 0xFF may stand before a marker.
    if (u8(at + 1) == 0xFF) {
      ++at;
      continue;
    }
    const int marker = u8(at + 1);
    const std::size_t len = static_cast<std::size_t>(u8(at + 2)) << 8 | u8(at + 3);
    if (marker == 0xDA || len < 2 || at + 2 + len > b.size()) break;  // start of scan
    if (marker == 0xE1 && len >= 16 && b.compare(at + 4, 6, std::string_view("Exif\0\0", 6)) == 0) {
      const std::size_t tiff = at + 10, end = at + 2 + len;
      const bool little = b[tiff] == 'I';
      auto read = [&](std::size_t pos, int n) -> std::uint32_t {
        if (pos + n > end) return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | u8(pos + (little ? n - 1 - i : i));
        return v;
      };
      // The orientation is a tag of IFD0, the picture's own; IFD1 describes
      // the thumbnail. Its entry count bounds the read, as does the segment.
      const std::size_t ifd = tiff + read(tiff + 4, 4);
      const std::uint32_t count = read(ifd, 2);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(i);
        if (entry + 12 > end) break;
        if (read(entry, 2) != 0x0112) continue;
        // One SHORT, or the tag is malformed and the picture stays as stored.
        if (read(entry + 2, 2) != 3 || read(entry + 4, 4) != 1) return 1;
        const std::uint32_t o = read(entry + 8, 2);
        return o >= 1 && o <= 8 ? static_cast<int>(o) : 1;
      }
      return 1;
    }
    at += 2 + len;
  }
  return 1;
}

}  // namespace korvane
