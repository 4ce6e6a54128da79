#pragma once

// The firm-wide design of every document PDF: layout, font, accent colour,
// logo, letterhead, margins, address block, table options and footer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/src/base/base64.h"
#include "core/src/base/model.h"

namespace korvane {

enum class PdfStyle { standard, classic };
enum class DocFont { inter, raleway };
enum class LogoPosition { left, center, right };
enum class TaxColumn { auto_, always, never };  // auto_ is stored as "auto"
enum class FooterStyle { columns, compact, none };

inline constexpr std::array<EnumEntry<PdfStyle>, 2> kPdfStyles{{
    {PdfStyle::standard, "standard", "Korvane"},
    {PdfStyle::classic, "classic", "Klassisch"},
}};
inline constexpr std::array<EnumEntry<DocFont>, 2> kDocFonts{{
    {DocFont::inter, "inter", "Inter"},
    {DocFont::raleway, "raleway", "Raleway"},
}};
inline constexpr std::array<EnumEntry<LogoPosition>, 3> kLogoPositions{{
    {LogoPosition::left, "left", "links"},
    {LogoPosition::center, "center", "Mitte"},
    {LogoPosition::right, "right", "rechts"},
}};
inline constexpr std::array<EnumEntry<TaxColumn>, 3> kTaxColumns{{
    {TaxColumn::auto_, "auto", "nur bei mehreren Steuersätzen"},
    {TaxColumn::always, "always", "immer"},
    {TaxColumn::never, "never", "nie"},
}};
inline constexpr std::array<EnumEntry<FooterStyle>, 3> kFooterStyles{{
    {FooterStyle::columns, "columns", "vier Spalten"},
    {FooterStyle::compact, "compact", "eine Zeile, zentriert"},
    {FooterStyle::none, "none", "keine Fußzeile"},
}};

inline std::string_view name(PdfStyle v) { return enumName(kPdfStyles, v); }
inline std::string_view label(PdfStyle v) { return enumLabel(kPdfStyles, v); }
inline std::string_view name(DocFont v) { return enumName(kDocFonts, v); }
inline std::string_view label(DocFont v) { return enumLabel(kDocFonts, v); }
inline std::string_view name(LogoPosition v) { return enumName(kLogoPositions, v); }
inline std::string_view label(LogoPosition v) { return enumLabel(kLogoPositions, v); }
inline std::string_view name(TaxColumn v) { return enumName(kTaxColumns, v); }
inline std::string_view label(TaxColumn v) { return enumLabel(kTaxColumns, v); }
inline std::string_view name(FooterStyle v) { return enumName(kFooterStyles, v); }
inline std::string_view label(FooterStyle v) { return enumLabel(kFooterStyles, v); }
// "PdfStyle.classic", "LogoPosition.left", ...
std::string debugText(PdfStyle v);
std::string debugText(DocFont v);
std::string debugText(LogoPosition v);
std::string debugText(TaxColumn v);
std::string debugText(FooterStyle v);

// A drawing colour, each channel from 0 to 1.
struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Measures in millimetres (…Mm) or points (the two font sizes).
struct PdfLayout {
  bool offerSignature = true;
  PdfStyle style = PdfStyle::standard;
  DocFont font = DocFont::inter;
  std::uint32_t accentColor = 0xFF1F5F8B;  // ARGB
  LogoPosition logoPosition = LogoPosition::right;
  double logoHeightMm = 16;
  double marginLeftMm = 25;
  double marginRightMm = 20;
  double marginTopMm = 20;
  double marginBottomMm = 20;
  double addressTopMm = 45;
  double addressLeftMm = 0;  // 0 or below: no indent
  bool foldMarks = false;
  bool senderLine = true;
  bool showPosColumn = true;
  bool showUnitColumn = true;
  TaxColumn taxColumn = TaxColumn::auto_;
  double tableFontSize = 8.5;
  double textFontSize = 9.5;
  FooterStyle footer = FooterStyle::columns;
  bool pageNumbers = true;
  bool docIdOnFollowPages = true;
  std::optional<Bytes> letterhead{};  // PNG or JPEG of a full A4 page
  bool letterheadFirstPageOnly = false;
  bool hideHeaderWithLetterhead = false;

  // Null gives the default layout. Measures are clamped to their ranges, so
  // a layout stored by an older version or a peer cannot break every render.
  static PdfLayout fromJson(const Json& map);
  // All 25 keys; measures as reals, the letterhead as Base64 or null.
  Json toJson() const;

  // The nine measures limited to their ranges; everything else unchanged.
  PdfLayout clamped() const;
  // The classic preset; letterhead, its two flags and the fold marks stay.
  PdfLayout withClassicPreset() const;
  Rgba accentRgba() const;

  friend bool operator==(const PdfLayout&, const PdfLayout&) = default;
};

}  // namespace korvane
