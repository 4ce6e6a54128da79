#pragma once

// The PDF side of receipt reading: a check of the file before any PDF engine
// decodes it, the embedded e-invoice, and the text layer. All of it is
// CPU-bound and runs on a worker with its own copy of the bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Limits of the check: decoded bytes of one stream and of the whole file, and
// the pixels of one image.
inline constexpr std::size_t kPdfStreamLimit = 50 * 1024 * 1024;
inline constexpr std::size_t kPdfFileLimit = 200 * 1024 * 1024;
inline constexpr std::int64_t kPdfImagePixelLimit = 100'000'000;

struct PdfCheck {
  // Why the file must not be opened, in German ("Datei beschädigt",
  // "kennwortgeschützt", "Datenstrom größer als 50 MB", ...); none when it may.
  std::optional<std::string> refusal;
  // The XML of an attached CII or UBL invoice.
  std::optional<std::string> eInvoiceXml;
  // What makes the PDF around it no sound carrier, in German; empty when nothing.
  std::string eInvoicePdfDefect;
};

// One qpdf pass: every stream decoded into a counting sink within the limits,
// every image's size checked, a file that needs a password refused; then the
// embedded e-invoice. Never fails on any bytes.
PdfCheck checkPdf(std::string_view bytes);

// Installs poppler's error function once, so damaged files stay off stderr.
void ensurePdfEngine();

// The text of the first six pages, each page's text followed by a line feed.
// Throws std::runtime_error with a German reason when poppler cannot open or
// read the document. Call only for bytes that `checkPdf` accepted.
std::string pdfText(std::string_view bytes);

}  // namespace korvane
