#pragma once

// The DATEV document upload.

#include <string_view>

namespace korvane {

struct DatevUpload {
  // True for more than four bytes beginning with "%PDF", whatever the file's name.
  static bool isPdf(std::string_view bytes) {
    return bytes.size() > 4 && bytes.substr(0, 4) == "%PDF";
  }
};

}  // namespace korvane
