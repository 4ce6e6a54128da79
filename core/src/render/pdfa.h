#pragma once

// Turns a PDF written by the layout layer (pdf_doc.h) into a PDF/A-3B file: document
// information and matching XMP metadata, the sRGB output intent, embedded files as
// associated files (the Factur-X invoice among them), and the few things cairo writes that
// PDF/A forbids.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"

namespace korvane::pdf {

// Document information; written both into the information dictionary and the XMP.
struct PdfaInfo {
  std::string title{};
  std::string author{};
  std::string subject{};
  std::string creator = "Korvane";
  std::string producer = "Korvane";
  LocalDateTime created{};  // also the modification date
};

// A file embedded in the PDF and listed as an associated file of the document.
struct EmbeddedFile {
  std::string name{};                        // "factur-x.xml"
  std::string mimeType{};                    // "text/xml"
  std::string relationship = "Alternative";  // Source, Data, Alternative, Supplement, Unspecified
  std::string description{};
  std::string data{};
};

// The Factur-X entries of the XMP, for a PDF that embeds its invoice.
struct FacturXInfo {
  std::string documentType = "INVOICE";
  std::string fileName = "factur-x.xml";
  std::string version = "1.0";
  std::string conformanceLevel = "EN 16931";
};

struct PdfaOptions {
  PdfaInfo info{};
  std::string iccProfile{};  // the bytes of an RGB ICC profile (sRGB)
  std::vector<EmbeddedFile> files{};
  std::optional<FacturXInfo> facturX = std::nullopt;
};

// The PDF/A-3B form of `pdf`. Throws StateError when the PDF cannot be read or the profile
// is missing.
std::string toPdfA3b(std::string_view pdf, const PdfaOptions& options);

// The XMP packet `toPdfA3b` writes.
std::string pdfaXmp(const PdfaInfo& info, const std::optional<FacturXInfo>& facturX);

// The sRGB profile of Debian's icc-profiles-free; throws StateError when it is missing.
std::string readSrgbProfile(const std::string& path = "/usr/share/color/icc/sRGB.icc");

}  // namespace korvane::pdf
