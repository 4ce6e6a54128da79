#include "core/src/model/pdf_layout.h"

#include <algorithm>

#include "core/src/base/json_lenient.h"

namespace korvane {
namespace {

template <typename E, std::size_t N>
std::string debugName(std::string_view type, const std::array<EnumEntry<E>, N>& table, E v) {
  return std::string(type) + "." + std::string(enumName(table, v));
}

double readMeasure(const Json& map, std::string_view key, double def) {
  const Json& v = field(map, key);
  if (v.is_null()) return def;
  if (!v.is_number()) throw TypeError("Feld \"" + std::string(key) + "\" ist keine Zahl");
  return v.get<double>();
}

struct Range {
  std::string_view key;
  double PdfLayout::*field;
  double min;
  double max;
};

constexpr std::array<Range, 9> kRanges{{
    {"logoHeightMm", &PdfLayout::logoHeightMm, 6, 45},
    {"marginLeftMm", &PdfLayout::marginLeftMm, 5, 40},
    {"marginRightMm", &PdfLayout::marginRightMm, 5, 40},
    {"marginTopMm", &PdfLayout::marginTopMm, 5, 50},
    {"marginBottomMm", &PdfLayout::marginBottomMm, 5, 50},
    {"addressTopMm", &PdfLayout::addressTopMm, 20, 100},
    {"addressLeftMm", &PdfLayout::addressLeftMm, -15, 30},
    {"tableFontSize", &PdfLayout::tableFontSize, 6.5, 12},
    {"textFontSize", &PdfLayout::textFontSize, 7, 13},
}};

}  // namespace

std::string debugText(PdfStyle v) { return debugName("PdfStyle", kPdfStyles, v); }
std::string debugText(DocFont v) { return debugName("DocFont", kDocFonts, v); }
std::string debugText(LogoPosition v) { return debugName("LogoPosition", kLogoPositions, v); }
std::string debugText(TaxColumn v) { return debugName("TaxColumn", kTaxColumns, v); }
std::string debugText(FooterStyle v) { return debugName("FooterStyle", kFooterStyles, v); }

PdfLayout PdfLayout::fromJson(const Json& map) {
  PdfLayout l;
  if (map.is_null()) return l;
  if (const Json& c = field(map, "accentColor"); !c.is_null()) {
    if (!c.is_number_integer()) throw TypeError("Feld \"accentColor\" ist keine ganze Zahl");
    // Only the 32 ARGB bits are meaningful.
    l.accentColor = static_cast<std::uint32_t>(c.get<std::int64_t>() & 0xFFFFFFFF);
  }
  l.logoPosition = readEnumOr(kLogoPositions, map, "logoPosition", l.logoPosition);
  for (const Range& r : kRanges) l.*r.field = readMeasure(map, r.key, l.*r.field);
  l.foldMarks = readBool(map, "foldMarks", l.foldMarks);
  l.senderLine = readBool(map, "senderLine", l.senderLine);
  l.showPosColumn = readBool(map, "showPosColumn", l.showPosColumn);
  l.showUnitColumn = readBool(map, "showUnitColumn", l.showUnitColumn);
  l.taxColumn = readEnumOr(kTaxColumns, map, "taxColumn", l.taxColumn);
  l.footer = readEnumOr(kFooterStyles, map, "footer", l.footer);
  l.pageNumbers = readBool(map, "pageNumbers", l.pageNumbers);
  l.docIdOnFollowPages = readBool(map, "docIdOnFollowPages", l.docIdOnFollowPages);
  if (auto b64 = readOptText(map, "letterhead")) l.letterhead = base64Decode(*b64);
  l.letterheadFirstPageOnly = readBool(map, "letterheadFirstPageOnly", false);
  l.hideHeaderWithLetterhead = readBool(map, "hideHeaderWithLetterhead", false);
  l.style = readEnumOr(kPdfStyles, map, "style", l.style);
  l.font = readEnumOr(kDocFonts, map, "font", l.font);
  l.offerSignature = readBool(map, "offerSignature", l.offerSignature);
  return l.clamped();
}

Json PdfLayout::toJson() const {
  Json j = Json::object();
  j["accentColor"] = accentColor;
  j["logoPosition"] = name(logoPosition);
  j["logoHeightMm"] = logoHeightMm;
  j["marginLeftMm"] = marginLeftMm;
  j["marginRightMm"] = marginRightMm;
  j["marginTopMm"] = marginTopMm;
  j["marginBottomMm"] = marginBottomMm;
  j["addressTopMm"] = addressTopMm;
  j["addressLeftMm"] = addressLeftMm;
  j["foldMarks"] = foldMarks;
  j["senderLine"] = senderLine;
  j["showPosColumn"] = showPosColumn;
  j["showUnitColumn"] = showUnitColumn;
  j["taxColumn"] = name(taxColumn);
  j["tableFontSize"] = tableFontSize;
  j["textFontSize"] = textFontSize;
  j["footer"] = name(footer);
  j["pageNumbers"] = pageNumbers;
  j["docIdOnFollowPages"] = docIdOnFollowPages;
  j["letterhead"] = letterhead ? Json(base64Encode(*letterhead)) : Json(nullptr);
  j["letterheadFirstPageOnly"] = letterheadFirstPageOnly;
  j["hideHeaderWithLetterhead"] = hideHeaderWithLetterhead;
  j["style"] = name(style);
  j["font"] = name(font);
  j["offerSignature"] = offerSignature;
  return j;
}

PdfLayout PdfLayout::clamped() const {
  PdfLayout l = *this;
  for (const Range& r : kRanges) l.*r.field = std::clamp(l.*r.field, r.min, r.max);
  return l;
}

PdfLayout PdfLayout::withClassicPreset() const {
  PdfLayout l;
  l.style = PdfStyle::classic;
  l.font = DocFont::raleway;
  l.accentColor = 0xFF2980B9;
  l.logoPosition = LogoPosition::right;
  l.logoHeightMm = 30;
  l.marginLeftMm = 22;
  l.marginRightMm = 20;
  l.marginTopMm = 8;
  l.marginBottomMm = 12;
  l.addressTopMm = 48;
  l.addressLeftMm = 0;
  l.senderLine = true;
  l.showPosColumn = true;
  l.showUnitColumn = false;
  l.taxColumn = TaxColumn::auto_;
  l.tableFontSize = 9;
  l.textFontSize = 9;
  l.footer = FooterStyle::columns;
  l.pageNumbers = true;
  l.docIdOnFollowPages = true;
  l.offerSignature = true;
  l.letterhead = letterhead;
  l.letterheadFirstPageOnly = letterheadFirstPageOnly;
  l.hideHeaderWithLetterhead = hideHeaderWithLetterhead;
  l.foldMarks = foldMarks;
  return l;
}

Rgba PdfLayout::accentRgba() const {
  auto channel = [this](int shift) { return ((accentColor >> shift) & 0xFF) / 255.0; };
  return {.r = channel(16), .g = channel(8), .b = channel(0), .a = channel(24)};
}

}  // namespace korvane
