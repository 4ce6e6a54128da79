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

// The text as Windows-1252 bytes, one byte per code point. A character
// Windows-1252 cannot hold is written in a form it has: "→" as "->", "…" as
// "...", accented letters without their marks, anything else as its code
// point ("[U+1F600]"); only bad UTF-8 becomes "?". Never fails.
std::string encodeAnsi(std::string_view utf8);
// The text as ISO-8859-1 bytes (what the tax office's index.xml declares),
// characters above U+00FF written as encodeAnsi writes what it lacks ("€"
// as "EUR", "„“" as '"', "–" as "-"). Never fails.
std::string encodeLatin1(std::string_view utf8);

}  // namespace korvane
