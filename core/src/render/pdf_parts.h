#pragma once

// What the standard and the classic document layout share below the InvoicePdf interface.

#include <algorithm>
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

// The width of a column that holds each of these texts on one line, at least `minimum`.
// Estimated from the widest glyphs of the documents' fonts at that size, with the cells'
// padding.
inline double oneLineColumnWidth(const std::vector<std::string>& texts, double size,
                                 double horizontalPadding, double minimum) {
  double widest = 0;
  for (const std::string& text : texts) {
    double em = 0;
    for (unsigned char c : text) {
      if ((c & 0xC0) == 0x80) continue;  // the rest of one UTF-8 character
      em += c == '.' || c == ',' || c == ' ' ? 0.32 : (c >= '0' && c <= '9') ? 0.64 : 0.8;
    }
    widest = std::max(widest, em);
  }
  return std::max(minimum, widest * size + horizontalPadding + 1);
}

// The width of a position column that holds each of these OZs on one line: a
// GAEB OZ has up to 14 digits and letters (levels, item and index) joined by up
// to six points, far more than the column's usual width.
inline double posColumnWidth(const std::vector<std::string>& ozs, double size,
                             double horizontalPadding, double minimum) {
  return oneLineColumnWidth(ozs, size, horizontalPadding, minimum);
}

}  // namespace korvane::pdf_parts
