// The EXIF orientation of any bytes taken as a JPEG: it never fails and is
// always one of the eight orientations.

#include "core/src/files/exif.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int orientation = korvane::jpegOrientation(korvane::fuzz::textOf(data, size));
  korvane::fuzz::check(orientation >= 1 && orientation <= 8,
                       "Ausrichtung " + std::to_string(orientation));
  return 0;
}
