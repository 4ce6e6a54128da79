#pragma once

// What the timesheet and the payroll report PDFs share: A4 landscape with a
// 28 pt margin, the text fonts of the PDF resources, "Seite n von m" at the
// foot of every page, and cells as texts.

#include <string>
#include <variant>

#include "core/src/base/money.h"
#include "core/src/files/xlsx.h"
#include "core/src/render/pdf_doc.h"
#include "core/src/render/pdf_invoice.h"

namespace korvane::staff_pdf {

inline pdf::Document landscape(const PdfResources& resources) {
  pdf::Document doc(
      {resources.interRegular, resources.interSemiBold, {}},
      {.width = pdf::kA4Height, .height = pdf::kA4Width, .margins = pdf::Insets::all(28)});
  doc.footer([](const pdf::PageInfo& p) {
    return pdf::text("Seite " + std::to_string(p.page) + " von " + std::to_string(p.pageCount),
                     {.size = 7, .align = pdf::Align::right});
  });
  return doc;
}

inline pdf::BlockPtr cell(std::string text, double size, bool bold = false,
                          pdf::Align align = pdf::Align::left) {
  return pdf::text(std::move(text), {.size = size, .bold = bold, .align = align});
}

// A cell of the tables as printed: decimals with two places and a comma.
inline std::string cellText(const XlsxCell& c) {
  if (const auto* s = std::get_if<std::string>(&c)) return *s;
  if (const auto* d = std::get_if<Decimal>(&c)) return fmtQtyDe(*d, 2);
  if (const auto* i = std::get_if<std::int64_t>(&c)) return std::to_string(*i);
  if (const auto* f = std::get_if<double>(&c)) return std::to_string(*f);
  return {};
}

}  // namespace korvane::staff_pdf
