#pragma once

// The orientation a camera records in a JPEG's EXIF block, so that a photo
// taken upright is shown upright although its pixels are stored turned.

#include <string_view>

namespace korvane {

// The EXIF orientation of a JPEG (1 to 8, TIFF tag 274): 1 as stored, 3 turned by half,
// 6 to be turned a quarter clockwise, 8 a quarter anticlockwise, 2, 4, 5 and 7 mirrored.
// 1 for bytes without EXIF, with an unreadable block or an out-of-range value; never fails.
int jpegOrientation(std::string_view bytes);

// Whether the orientation turns the picture by a quarter, swapping width and height.
constexpr bool turnsQuarter(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace korvane
