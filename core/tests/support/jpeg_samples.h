#pragma once

// JPEG pictures for the PDF tests: one colour, and the EXIF block a camera
// writes when it stores a photo turned, as readers meet it.

#include <turbojpeg.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::testing {

// A JPEG of RGB pixels, 4:4:4 so that colours keep to their blocks; of one
// grey channel where `grey` is set.
inline std::string jpegOfPixels(const std::vector<unsigned char>& pixels, int w, int h,
                                int quality = 85, bool grey = false) {
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, pixels.data(), w, 0, h, grey ? TJPF_GRAY : TJPF_RGB, &buf, &size,
              grey ? TJSAMP_GRAY : TJSAMP_444, quality, 0);
  std::string out(reinterpret_cast<char*>(buf), size);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

// A JPEG of one colour (0xRRGGBB).
inline std::string jpegBytes(int w, int h, std::uint32_t rgb = 0xC8C8C8, int quality = 85) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    pixels[i] = static_cast<unsigned char>(rgb >> 16);
    pixels[i + 1] = static_cast<unsigned char>(rgb >> 8);
    pixels[i + 2] = static_cast<unsigned char>(rgb);
  }
  return jpegOfPixels(pixels, w, h, quality);
}

// A JPEG of 600 × 400 pixels, white with a red block in its top left corner,
// a blue one top right and a green one bottom left (240 × 160 each), so that
// every turn and mirror of it shows where its corners went.
inline std::string cornerJpeg() {
  const int w = 600, h = 400;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool left = x < 240, right = x >= w - 240, top = y < 160, bottom = y >= h - 160;
      std::uint32_t c = 0xFFFFFF;
      if (left && top) c = 0xFF0000;
      if (right && top) c = 0x0000FF;
      if (left && bottom) c = 0x00A000;
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      p[0] = static_cast<unsigned char>(c >> 16);
      p[1] = static_cast<unsigned char>(c >> 8);
      p[2] = static_cast<unsigned char>(c);
    }
  return jpegOfPixels(rgb, w, h, 95);
}

// An entry of a TIFF directory: tag, type (3 SHORT, 4 LONG), count and the
// value, a SHORT standing in the first two of its four bytes.
struct IfdEntry {
  std::uint16_t tag = 0x0112;
  std::uint16_t type = 3;
  std::uint32_t count = 1;
  std::uint32_t value = 1;
};

// An APP1 EXIF segment, big-endian as many cameras write it: IFD0 with the
// entries given and, when any are given for it, IFD1 (the thumbnail's) after it.
inline std::string exifSegment(const std::vector<IfdEntry>& ifd0,
                               const std::vector<IfdEntry>& ifd1 = {}) {
  auto be = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  auto ifd = [&](const std::vector<IfdEntry>& entries, std::uint32_t next) {
    std::string out = be(static_cast<std::uint32_t>(entries.size()), 2);
    for (const IfdEntry& e : entries)
      out += be(e.tag, 2) + be(e.type, 2) + be(e.count, 4) +
             (e.type == 3 ? be(e.value, 2) + be(0, 2) : be(e.value, 4));
    return out + be(next, 4);
  };
  const std::uint32_t first = 8;
  const std::uint32_t second =
      ifd1.empty() ? 0 : first + 2 + 12 * static_cast<std::uint32_t>(ifd0.size()) + 4;
  const std::string tiff = std::string("MM\0\x2A", 4) + be(first, 4) + ifd(ifd0, second) +
                           (ifd1.empty() ? "" : ifd(ifd1, 0));
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  return "\xFF\xE1" + be(static_cast<std::uint32_t>(payload.size() + 2), 2) + payload;
}

// An APP1 segment that holds XMP, no EXIF.
inline std::string xmpSegment() {
  const std::string payload =
      std::string("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
  const std::size_t len = payload.size() + 2;
  return std::string("\xFF\xE1", 2) + static_cast<char>(len >> 8) + static_cast<char>(len & 0xFF) +
         payload;
}

// The JPEG with these segments right after its start marker.
inline std::string withSegments(const std::string& jpeg, const std::string& segments) {
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// The JPEG with an APP1 EXIF block right after its start marker that records the
// orientation (TIFF tag 274), big-endian as many cameras write it.
inline std::string withOrientation(const std::string& jpeg, int orientation) {
  return withSegments(jpeg, exifSegment({{.value = static_cast<std::uint32_t>(orientation)}}));
}

// A crafted camera file and the orientation the EXIF standard gives it.
struct OrientedJpeg {
  std::string name;
  std::string bytes;
  int orientation;
};

// `cornerJpeg` with each of the eight orientations, and with the four
// layouts readers tell apart: an XMP APP1 before the EXIF one (the EXIF one
// counts), the orientation only in IFD1 (the thumbnail's, so none), as entry
// 601 of IFD0 (its entry count bounds the directory) and with a count of 2
// (malformed, so none); and hostile blocks, read within their segment.
inline std::vector<OrientedJpeg> orientedJpegs() {
  const std::string plain = cornerJpeg();
  std::vector<OrientedJpeg> out;
  for (int n = 1; n <= 8; ++n)
    out.push_back({"Orientierung " + std::to_string(n), withOrientation(plain, n), n});
  const IfdEntry six{.value = 6};
  out.push_back({"XMP vor EXIF", withSegments(plain, xmpSegment() + exifSegment({six})), 6});
  const IfdEntry width{.tag = 0x0100, .value = 600};
  out.push_back({"nur in IFD1", withSegments(plain, exifSegment({width}, {six})), 1});
  std::vector<IfdEntry> many;
  for (std::uint16_t i = 0; i < 600; ++i)
    many.push_back({.tag = static_cast<std::uint16_t>(0xC000 + i)});
  many.push_back(six);
  out.push_back({"Eintrag 601", withSegments(plain, exifSegment(many)), 6});
  out.push_back({"Anzahl 2", withSegments(plain, exifSegment({{.count = 2, .value = 6}})), 1});
  // Hostile blocks: the directory cut inside its entry (the segment's length
  // says so), IFD0 pointing beyond the segment at bytes that read as an
  // entry of 6, and an entry count far beyond what the segment holds.
  auto app1 = [](const std::string& payload) {
    const std::size_t len = payload.size() + 2;
    return std::string("\xFF\xE1", 2) + static_cast<char>(len >> 8) +
           static_cast<char>(len & 0xFF) + payload;
  };
  // After the marker and length: "Exif\0\0" (6), the TIFF head (8, IFD0's
  // offset in its last 4), then IFD0's entry count (2) and entries.
  const std::string sixBlock = exifSegment({six});
  out.push_back({"EXIF abgeschnitten",
                 withSegments(plain, app1(sixBlock.substr(4, sixBlock.size() - 14))), 1});
  std::string beyond = exifSegment({width});
  const std::size_t segmentEnd = beyond.size() - 10;  // from the TIFF head
  for (int i = 0; i < 4; ++i) beyond[14 + i] = static_cast<char>((segmentEnd + 4) >> (8 * (3 - i)));
  out.push_back(
      {"Verweis hinter das Segment", withSegments(plain, beyond + app1(sixBlock.substr(18))), 1});
  std::string tooMany = exifSegment({width, six});
  tooMany[18] = tooMany[19] = static_cast<char>(0xFF);
  out.push_back({"Eintragszahl 65535", withSegments(plain, tooMany), 6});
  return out;
}

// The colours at the corners of `cornerJpeg` shown in an orientation: top
// left, top right, bottom left, bottom right.
inline std::array<std::uint32_t, 4> cornersShown(int orientation) {
  constexpr std::uint32_t r = 0xFF0000, b = 0x0000FF, g = 0x00A000, w = 0xFFFFFF;
  switch (orientation) {
    case 2:
      return {b, r, w, g};
    case 3:
      return {w, g, b, r};
    case 4:
      return {g, w, r, b};
    case 5:
      return {r, g, b, w};
    case 6:
      return {g, r, w, b};
    case 7:
      return {w, b, g, r};
    case 8:
      return {b, w, r, g};
    default:
      return {r, b, g, w};
  }
}

// The colours 15 % in from each corner of a picture shown `width` × `height`
// (top left, top right, bottom left, bottom right), read by `at(x, y)` as 0xRRGGBB.
template <class At>
std::array<std::uint32_t, 4> cornersOf(int width, int height, At at) {
  const int l = width * 15 / 100, r = width - 1 - l, t = height * 15 / 100, b = height - 1 - t;
  return {at(l, t), at(r, t), at(l, b), at(r, b)};
}

// Whether each corner is near its colour (within `tolerance` on each channel).
inline bool sameCorners(const std::array<std::uint32_t, 4>& a,
                        const std::array<std::uint32_t, 4>& b, int tolerance = 60) {
  for (std::size_t i = 0; i < 4; ++i)
    for (int shift : {16, 8, 0}) {
      const int d =
          static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF);
      if (d > tolerance || d < -tolerance) return false;
    }
  return true;
}

}  // namespace korvane::testing
