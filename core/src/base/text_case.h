#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Lower case of a UTF-8 text by the Unicode rules without locale (Ü gives ü).
// ASCII texts take a fast path; searches lower-case many texts per keystroke.
std::string lowerText(std::string_view utf8);
// Upper case by the same rules (ß gives SS).
std::string upperText(std::string_view utf8);

// Alphabetical order as a German reader expects it (DIN 5007: Ö with O, ß
// with ss, case after letters): "Öko-Bau" before "Schreinerei".
bool germanLess(std::string_view a, std::string_view b);

// A text for searching: lower case with the German letters spelt out
// (ä ae, ö oe, ü ue, ß ss), so that "mueller" and "Müller" meet.
std::string searchFold(std::string_view utf8);

}  // namespace korvane
