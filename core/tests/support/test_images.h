#pragma once
// Small pictures made in memory for the tests that embed images (JPEGs in
// jpeg_samples.h).

#include <cairo.h>

#include <string>

#include "core/tests/support/jpeg_samples.h"

namespace korvane::testing {

// A PNG of one blue colour; `alpha` below 1 makes it translucent.
inline std::string pngBytes(int w, int h, double alpha = 1) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 0.12, 0.37, 0.55, alpha);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* c, const unsigned char* d, unsigned int n) {
        static_cast<std::string*>(c)->append(reinterpret_cast<const char*>(d), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

}  // namespace korvane::testing
