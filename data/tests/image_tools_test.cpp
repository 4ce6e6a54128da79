#include "data/src/image_tools.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/src/files/exif.h"
#include "core/src/render/pdf_doc.h"
#include "core/tests/support/jpeg_samples.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "data/src/plan_render.h"
#include "data/src/plan_render_io.h"

namespace korvane {
namespace {

// A JPEG of one grey channel.
std::string greyJpeg(const std::vector<unsigned char>& grey, int w, int h, int quality) {
  return testing::jpegOfPixels(grey, w, h, quality, true);
}

// A grey JPEG of the given size.
std::string jpegOf(int w, int h) {
  return greyJpeg(std::vector<unsigned char>(static_cast<std::size_t>(w) * h, 128), w, h, 50);
}

std::string pngOf(int w, int h) {
  return *encodePng(std::vector<unsigned char>(static_cast<std::size_t>(w) * h * 3, 200), w, h);
}

// A PDF whose pages have the given sizes in points.
std::string pdfOf(const std::vector<std::pair<double, double>>& pages) {
  std::string out;
  auto write = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* s =
      cairo_pdf_surface_create_for_stream(write, &out, pages[0].first, pages[0].second);
  cairo_t* cr = cairo_create(s);
  for (const auto& [w, h] : pages) {
    cairo_pdf_surface_set_size(s, w, h);
    cairo_rectangle(cr, 10, 10, w / 2, h / 2);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return out;
}

std::pair<int, int> sizeOf(const std::optional<std::string>& image) {
  if (!image) return {0, 0};
  auto s = imageSize(*image);
  return s ? std::pair{s->width, s->height} : std::pair{-1, -1};
}

TEST(ImageTools, JpegsAreScaledDownToTheLongerSideNeverUp) {
  EXPECT_EQ(sizeOf(toJpeg(jpegOf(1000, 500))), std::pair(1000, 500));
  EXPECT_EQ(sizeOf(toJpeg(jpegOf(6000, 4000))), std::pair(2400, 1600));
  EXPECT_EQ(sizeOf(toJpeg(jpegOf(4800, 1))), std::pair(2400, 1));
  EXPECT_EQ(sizeOf(toJpeg(pngOf(300, 200), 100, 90)), std::pair(100, 67));
  std::optional<std::string> png = toJpeg(pngOf(40, 30));
  ASSERT_TRUE(png);
  EXPECT_TRUE(png->starts_with("\xFF\xD8\xFF"));
}

TEST(ImageTools, WhatIsNoImageOrTooLargeGivesNothing) {
  EXPECT_FALSE(toJpeg("kein Bild"));
  EXPECT_FALSE(toJpeg(""));
  std::string cut = jpegOf(64, 64);
  EXPECT_FALSE(toJpeg(cut.substr(0, 40)));
  // A header that claims 10,000 by 5,000 pixels is refused before anything is decoded.
  std::string huge = pngOf(2, 2);
  const unsigned char dims[8] = {0, 0, 0x27, 0x10, 0, 0, 0x13, 0x88};
  std::memcpy(huge.data() + 16, dims, 8);
  EXPECT_EQ(sizeOf(huge), std::pair(10000, 5000));
  EXPECT_FALSE(toJpeg(huge));
}

// A 32 × 16 JPEG, its left half black, with the EXIF orientation given.
std::string halfBlackJpeg(int orientation) {
  const int w = 32, h = 16;
  std::vector<unsigned char> grey(static_cast<std::size_t>(w) * h, 255);
  for (int y = 0; y < h; ++y) std::memset(&grey[static_cast<std::size_t>(y) * w], 0, w / 2);
  return testing::withOrientation(greyJpeg(grey, w, h, 95), orientation);
}

// The grey value at (x, y) of a decoded image.
int greyAt(const DecodedImage& img, int x, int y) {
  return img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
}

TEST(ImageTools, JpegsAreDecodedUprightByTheirExifOrientation) {
  struct Case {
    int orientation;
    int width, height;
    // Where the black half lies after turning: a dark corner and a light one.
    std::pair<int, int> dark, light;
  };
  const std::vector<Case> cases = {
      {1, 32, 16, {2, 8}, {29, 8}}, {3, 32, 16, {29, 8}, {2, 8}}, {6, 16, 32, {8, 2}, {8, 29}},
      {8, 16, 32, {8, 29}, {8, 2}}, {2, 32, 16, {29, 8}, {2, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    auto img = decodeImage(halfBlackJpeg(c.orientation));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, c.width);
    EXPECT_EQ(img->height, c.height);
    EXPECT_LT(greyAt(*img, c.dark.first, c.dark.second), 60);
    EXPECT_GT(greyAt(*img, c.light.first, c.light.second), 200);
  }
}

// Screen and PDF read the orientation with one reader, whatever segments a
// camera or an editor puts before the EXIF block.
TEST(ImageTools, APhotoTurnsAlikeOnTheScreenAndInThePdf) {
  auto segment = [](unsigned char marker, const std::string& body) {
    const std::size_t len = body.size() + 2;
    return std::string("\xFF") + static_cast<char>(marker) + static_cast<char>(len >> 8) +
           static_cast<char>(len & 0xFF) + body;
  };
  const std::string comment = segment(0xFE, "Aufgenommen mit Kamera");
  const std::string jfif = segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
  const std::string xmp = segment(0xE1, "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>");
  struct Layout {
    const char* name;
    std::string before;  // segments between the start marker and the EXIF block
  };
  // JPEG allows any number of fill bytes 0xFF before each marker.
  const std::string fill = "\xFF\xFF";
  const std::vector<Layout> layouts = {{"EXIF zuerst", ""},
                                       {"Kommentar davor", comment},
                                       {"JFIF, Kommentar, XMP davor", jfif + comment + xmp},
                                       {"Füllbytes vor EXIF", fill},
                                       {"Füllbytes vor JFIF und EXIF", fill + jfif + fill}};
  for (const Layout& l : layouts) {
    for (int orientation : {1, 3, 6, 8}) {
      SCOPED_TRACE(std::string(l.name) + " " + std::to_string(orientation));
      const std::string exif = halfBlackJpeg(orientation);
      const std::string bytes = exif.substr(0, 2) + l.before + exif.substr(2);
      EXPECT_EQ(jpegOrientation(bytes), orientation);
      auto pdfImage = pdf::Image::decode(bytes);
      ASSERT_TRUE(pdfImage);
      EXPECT_EQ(pdfImage->orientation(), orientation);
      auto shown = decodeImage(bytes);
      ASSERT_TRUE(shown);
      EXPECT_EQ(shown->width, pdfImage->displayWidth());
      EXPECT_EQ(shown->height, pdfImage->displayHeight());
    }
  }
  // Without an EXIF block, or with a damaged one: as stored.
  const std::string plain = halfBlackJpeg(1);
  EXPECT_EQ(jpegOrientation(plain.substr(0, 2) + comment + plain.substr(2)), 1);
  std::string cut = halfBlackJpeg(6);
  cut.resize(20);
  EXPECT_EQ(jpegOrientation(cut), 1);
}

// The orientation of a camera's file as the EXIF standard gives it, the same
// for the PDF and for the photo stored upright: an XMP block before the EXIF
// one, IFD1, an IFD of over 512 entries, a tag of count 2 and blocks that
// are cut or point beyond their segment are read by it.
TEST(ImageTools, OrientationIsReadAsTheStandardGivesIt) {
  for (const testing::OrientedJpeg& c : testing::orientedJpegs()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jpegOrientation(c.bytes), c.orientation);
    const auto printed = pdf::Image::decode(c.bytes);
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->orientation(), c.orientation);
    const auto stored = toJpeg(c.bytes);
    ASSERT_TRUE(stored);
    const auto upright = decodeImage(*stored);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->width, turnsQuarter(c.orientation) ? 400 : 600);
    const auto shown = testing::cornersOf(upright->width, upright->height, [&](int x, int y) {
      const unsigned char* p =
          &upright->rgba[(static_cast<std::size_t>(y) * upright->width + x) * 4];
      return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    });
    EXPECT_TRUE(testing::sameCorners(shown, testing::cornersShown(c.orientation)));
  }
}

// RGB pixels of a P6 file as djpeg writes it.
struct Ppm {
  int width = 0, height = 0;
  std::string rgb;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
            static_cast<unsigned char>(rgb[i + 2])};
  }
};

// Decoded by libjpeg-turbo's own command-line decoder, not by ours.
Ppm djpeg(const std::filesystem::path& jpeg) {
  const testing::ToolResult r = testing::runTool("djpeg -pnm " + testing::shellQuote(jpeg));
  Ppm out;
  std::istringstream head(r.output);
  std::string magic;
  int max = 0;
  head >> magic >> out.width >> out.height >> max;
  if (r.exitCode != 0 || magic != "P6" || max != 255) return {};
  out.rgb = r.output.substr(static_cast<std::size_t>(head.tellg()) + 1);
  if (out.rgb.size() < static_cast<std::size_t>(out.width) * out.height * 3) return {};
  return out;
}

// A photo as a phone stores it: 600 × 400 pixels with red, blue and green
// corners (blocks of whole 8 × 8 units, so that jpegtran turns it exactly)
// and the EXIF orientation given.
std::string cornerPhoto(int orientation) {
  const int w = 600, h = 400;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3, 255);
  auto paint = [&](int x0, int y0, unsigned char r, unsigned char g, unsigned char b) {
    for (int y = y0; y < y0 + 80; ++y)
      for (int x = x0; x < x0 + 120; ++x) {
        unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
      }
  };
  paint(0, 0, 255, 0, 0);
  paint(w - 120, 0, 0, 0, 255);
  paint(0, h - 80, 0, 160, 0);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0);
  const std::string jpeg(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(tj);
  return testing::withOrientation(jpeg, orientation);
}

// What a sheet stores for each orientation, turned as jpegtran turns the
// source by its tag (exifautotran), read by djpeg; the files stay in
// testout/images/upright/.
TEST(ImageTools, PhotosAndPlansAreStoredUprightWithoutOrientation) {
  namespace fs = std::filesystem;
  const fs::path dir = testing::testOutDir("images/upright");
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE("Orientierung " + std::to_string(n));
    const std::string source = cornerPhoto(n);
    ASSERT_EQ(jpegOrientation(source), n);
    const std::optional<std::string> stored = toJpeg(source);
    ASSERT_TRUE(stored);
    const fs::path file = dir / ("orientation-" + std::to_string(n) + ".jpg");
    testing::writeOut(file, *stored);
    const fs::path turned = dir / ("jpegtran-" + std::to_string(n) + ".jpg");
    testing::writeOut(turned, source);
    ASSERT_EQ(
        testing::runTool("exifautotran " + testing::shellQuote(turned) + " 2>/dev/null").exitCode,
        0);

    const Ppm ours = djpeg(file), theirs = djpeg(turned);
    const bool quarter = n >= 5;
    EXPECT_EQ(ours.width, quarter ? 400 : 600);
    EXPECT_EQ(ours.height, quarter ? 600 : 400);
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    // No tag is left for a viewer to turn the picture once more.
    EXPECT_EQ(testing::runTool("jpegexiforient -n " + testing::shellQuote(file)).output, "");
    EXPECT_EQ(jpegOrientation(*stored), 1);
    const int w = ours.width, h = ours.height;
    for (const auto& [x, y] :
         {std::pair{20, 20}, {w - 21, 20}, {20, h - 21}, {w - 21, h - 21}, {w / 2, h / 2}}) {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      const auto a = ours.at(x, y), b = theirs.at(x, y);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 40);
    }
    // A plan goes through the same turn, at its own size limit.
    EXPECT_EQ(sizeOf(toJpeg(source, 4000, 90)),
              quarter ? std::pair(400, 600) : std::pair(600, 400));
  }
  // The phone's portrait photo of 6000 × 4000 is stored 1600 wide and 2400 high.
  EXPECT_EQ(sizeOf(toJpeg(testing::withOrientation(jpegOf(6000, 4000), 6))), std::pair(1600, 2400));
}

TEST(PlanRender, PicturesPassAndPdfPagesAreRendered) {
  std::string png = pngOf(20, 10);
  auto same = planImage(png, 3);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->image, png);
  EXPECT_EQ(same->pages, 1);
  auto tiny = planImage("%PDF", 1);  // four bytes are no PDF
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->image, "%PDF");

  // A4, A5 and an A0 plan.
  std::string pdf = pdfOf({{595, 842}, {420, 595}, {2384, 3370}});
  auto first = renderPdfPage(pdf, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pages, 3);
  EXPECT_EQ(sizeOf(first->png), std::pair(1653, 2339));
  auto last = renderPdfPage(pdf, 5);  // past the end: the last page
  ASSERT_TRUE(last);
  EXPECT_EQ(sizeOf(last->png), std::pair(2122, 3000));
  auto plan = planImage(pdf, 2);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->pages, 3);
  EXPECT_EQ(sizeOf(plan->image), std::pair(1167, 1653));
  EXPECT_FALSE(renderPdfPage("%PDF-1.4 kaputt", 1));
  EXPECT_FALSE(planImage("%PDF-1.4 kaputt", 1));
}

}  // namespace
}  // namespace korvane
