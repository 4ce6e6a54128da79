#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// Number of Unicode code points of a UTF-8 text (bad bytes count one each).
std::size_t codePointCount(std::string_view utf8);

// The first `maxChars` code points of a UTF-8 text; never splits a sequence.
std::string cutChars(std::string_view utf8, std::size_t maxChars);

}  // namespace korvane
