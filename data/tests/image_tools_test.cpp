#include "data/src/image_tools.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/src/plan_render.h"
#include "data/src/plan_render_io.h"

namespace korvane {
namespace {

// A grey JPEG of the given size, encoded from one channel.
std::string jpegOf(int w, int h) {
  std::vector<unsigned char> grey(static_cast<std::size_t>(w) * h, 128);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, grey.data(), w, 0, h, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 50, 0);
  std::string bytes(reinterpret_cast<char*>(out), size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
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
