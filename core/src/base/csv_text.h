#pragma once

// The cells of the semicolon-separated exports that spreadsheet programs on
// German Windows machines open: quoted texts that never start a formula,
// encoded as Windows-1252.

#include <string>
#include <string_view>

namespace korvane {

// The text in double quotes, inner quotes doubled, made formulaSafe.
std::string csvText(std::string_view s);
// A text cell that begins with "=", "+", "-" or "@" gets a "'" before it, since spreadsheets
// run such a cell as a formula; numbers written as numbers need no such guard.
std::string formulaSafe(std::string_view s);

// The text as Windows-1252 bytes, one byte per code point; whatever
// Windows-1252 cannot hold becomes "?". Never fails.
std::string encodeAnsi(std::string_view text);

}  // namespace korvane
