#pragma once

// Finding the e-invoice XML attached to a PDF. Apart from einvoice_reader.h,
// which includes it, so that the one unit built against qpdf needs nothing of
// C++20: clang 14 cannot compile qpdf's headers in C++20 with libstdc++ 12,
// and the fuzz build compiles this unit as C++17.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The embedded files of one PDF are inflated up to this many bytes in all.
inline constexpr std::size_t kEmbeddedFileLimit = 50 * 1024 * 1024;

// The e-invoice attached to a PDF and what is wrong with the PDF around it.
struct EmbeddedEInvoice {
  std::string xml;
  // Why the PDF is no sound carrier of the invoice, in German: the file is
  // damaged (its cross-reference table had to be rebuilt), or its XMP
  // metadata names a Factur-X or ZUGFeRD profile that does not exist. Empty
  // when neither.
  std::string pdfDefect;
};

// The XML text of a CII invoice or UBL invoice attached to a PDF, or none:
// the first in object order among the files the catalogue names, then among
// the other streams marked as embedded files. None as well once the files
// read so far (and the XMP metadata) inflate beyond the budget. Never fails
// on any bytes.
std::optional<EmbeddedEInvoice> readEmbeddedEInvoice(
    std::string_view pdfBytes, std::size_t inflateBudget = kEmbeddedFileLimit);

// The XML of `readEmbeddedEInvoice` alone.
std::optional<std::string> findEmbeddedEInvoiceXml(std::string_view pdfBytes,
                                                   std::size_t inflateBudget = kEmbeddedFileLimit);

}  // namespace korvane
