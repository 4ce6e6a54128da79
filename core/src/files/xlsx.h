#pragma once

// A minimal SpreadsheetML workbook: one worksheet per named table, inline
// strings, a bold header row, nothing else.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/base/decimal.h"
#include "core/src/files/zip_writer.h"

namespace korvane {

// Empty, text, decimal, integer or floating point.
using XlsxCell = std::variant<std::monostate, std::string, Decimal, std::int64_t, double>;
using XlsxRow = std::vector<XlsxCell>;
// Sheet name and rows, in the order of the workbook.
using XlsxSheets = std::vector<std::pair<std::string, std::vector<XlsxRow>>>;

struct Xlsx {
  // The package bytes (a ZIP of stored entries).
  static ZipWriter::Bytes build(const XlsxSheets& sheets);
  // The worksheet XML of one sheet.
  static std::string _sheet(const std::vector<XlsxRow>& rows);
  // Column letters of a 1-based column number: 1 A, 27 AA, 703 AAA.
  static std::string columnName(std::size_t n);
  // XML text of an attribute or element. Characters XML 1.0 forbids become
  // _xHHHH_ (and a literal _xHHHH_ gets its underscore escaped as _x005F_),
  // so the package always parses; bad UTF-8 bytes become U+FFFD.
  static std::string escape(std::string_view text);
};

}  // namespace korvane
