#pragma once

// The two older GAEB forms: GAEB 2000 (a text of nested "#begin[...]"
// sections with RTF texts) and GAEB 90 (fixed-column records). Reached
// through GaebImporter::parse, which recognises the form and decodes the file.

#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/decimal.h"
#include "core/src/boq/gaeb.h"

namespace korvane {

class GaebLegacyImporter {
 public:
  // The ASCII of the file's first bytes begins (after white space) with "#begin[GAEB]".
  static bool isGaeb2000(std::string_view head);
  // The ASCII of the file's first bytes begins (after white space) with
  // record 00: "00", at least two blanks, an 8 and a digit.
  static bool isGaeb90(std::string_view head);
  // Windows-1252, the code page of GAEB 2000 files.
  static std::string decodeAnsi(std::string_view bytes);
  // DOS code page 850, the code page of GAEB 90 files.
  static std::string decodeCp850(std::string_view bytes);

  // The decoded file. Throws FormatError for a file without award or bill
  // and for sections nested too deep; everything else is lenient.
  static GaebBoq parseGaeb2000(std::string_view text);
  // The decoded file; never fails, a damaged file gives fewer items or warnings.
  static GaebBoq parseGaeb90(std::string_view text);

  // Plain text of an RTF text; a text that is no RTF comes back unchanged.
  // The result is always valid UTF-8.
  static std::string rtfToText(std::string_view text);
  // A German number ("1.234,56"); none when empty or no number.
  static std::optional<Decimal> _dec(std::string_view text);
};

}  // namespace korvane
