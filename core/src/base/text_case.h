#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Lower case of a UTF-8 text by the Unicode rules without locale (Ü gives ü).
// ASCII texts take a fast path; searches lower-case many texts per keystroke.
std::string lowerText(std::string_view utf8);
// Upper case by the same rules (ß gives SS).
std::string upperText(std::string_view utf8);

}  // namespace korvane
