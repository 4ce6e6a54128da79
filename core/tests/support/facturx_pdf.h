#pragma once

// A one-page PDF/A-3B that carries an e-invoice XML as factur-x.xml, built
// by our own PDF/A writer as our invoices carry theirs; and the received
// e-invoices of testdata/einvoice.

#include <filesystem>
#include <string>

#include "core/src/render/pdf_doc.h"
#include "core/src/render/pdfa.h"
#include "core/tests/support/pdf_tools.h"

namespace korvane::testing {

inline const std::filesystem::path kEInvoiceFixtures =
    std::filesystem::path(KORVANE_SOURCE_DIR) / "testdata" / "einvoice";

// `level`: the profile the XMP metadata names.
inline std::string facturXPdf(const std::string& xml, const std::string& level = "EN 16931") {
  pdf::Document doc({kInterRegular, kInterSemiBold, {}});
  doc.add(pdf::text("Rechnung", {.size = 15, .bold = true}));
  pdf::PdfaOptions o{.info = {.title = "Rechnung", .created = LocalDateTime(Date{2025, 3, 5})},
                     .iccProfile = pdf::readSrgbProfile()};
  o.files.push_back({.name = "factur-x.xml", .mimeType = "text/xml", .data = xml});
  o.facturX = pdf::FacturXInfo{.conformanceLevel = level};
  return pdf::toPdfA3b(doc.renderPdf(), o);
}

}  // namespace korvane::testing
