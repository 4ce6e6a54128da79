#pragma once

// What the standard and the classic document layout share below the InvoicePdf interface.

#include <string>
#include <string_view>
#include <vector>

#include "core/src/model/party.h"
#include "core/src/render/pdf_doc.h"

namespace korvane::pdf_parts {

inline const pdf::Color kCaptionGrey = pdf::Color::rgb(0x616161);
inline const pdf::Color kMarkGrey = pdf::Color::rgb(0x757575);
inline const pdf::Color kFooterGrey = pdf::Color::rgb(0x424242);

inline std::string trimmed(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// Postcode and city separated by a blank.
inline std::string cityLine(const Address& a) { return trimmed(a.postcode + " " + a.city); }

// One text block a line, one below the other.
inline pdf::BlockPtr textLines(const std::vector<std::string>& texts, pdf::TextStyle style) {
  std::vector<pdf::BlockPtr> out;
  for (const auto& t : texts) out.push_back(pdf::text(t, style));
  return pdf::column(std::move(out));
}

}  // namespace korvane::pdf_parts
