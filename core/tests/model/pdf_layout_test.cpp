#include "core/src/model/pdf_layout.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

PdfLayout fullLayout() {
  PdfLayout l;
  l.offerSignature = false;
  l.style = PdfStyle::classic;
  l.font = DocFont::raleway;
  l.accentColor = 0x802980B9;
  l.logoPosition = LogoPosition::center;
  l.logoHeightMm = 30.5;
  l.marginLeftMm = 22;
  l.marginRightMm = 18;
  l.marginTopMm = 8;
  l.marginBottomMm = 12;
  l.addressTopMm = 48;
  l.addressLeftMm = -10;
  l.foldMarks = true;
  l.senderLine = false;
  l.showPosColumn = false;
  l.showUnitColumn = false;
  l.taxColumn = TaxColumn::never;
  l.tableFontSize = 9;
  l.textFontSize = 10.5;
  l.footer = FooterStyle::compact;
  l.pageNumbers = false;
  l.docIdOnFollowPages = false;
  l.letterhead = Bytes{0x89, 'P', 'N', 'G', 0, 0xFF};
  l.letterheadFirstPageOnly = true;
  l.hideHeaderWithLetterhead = true;
  return l;
}

TEST(PdfLayout, FullAndDefaultRoundTripInKeyOrder) {
  Json j = PdfLayout().toJson();
  EXPECT_EQ(j.dump(),
            R"({"accentColor":4280246155,"logoPosition":"right","logoHeightMm":16.0,)"
            R"("marginLeftMm":25.0,"marginRightMm":20.0,"marginTopMm":20.0,)"
            R"("marginBottomMm":20.0,"addressTopMm":45.0,"addressLeftMm":0.0,)"
            R"("foldMarks":false,"senderLine":true,"showPosColumn":true,"showUnitColumn":true,)"
            R"("taxColumn":"auto","tableFontSize":8.5,"textFontSize":9.5,"footer":"columns",)"
            R"("pageNumbers":true,"docIdOnFollowPages":true,"letterhead":null,)"
            R"("letterheadFirstPageOnly":false,"hideHeaderWithLetterhead":false,)"
            R"("style":"standard","font":"inter","offerSignature":true})");
  EXPECT_EQ(PdfLayout::fromJson(j), PdfLayout());

  PdfLayout full = fullLayout();
  Json f = full.toJson();
  EXPECT_EQ(f.size(), 25u);
  EXPECT_EQ(f["letterhead"], "iVBORwD/");
  EXPECT_EQ(PdfLayout::fromJson(f), full);
}

TEST(PdfLayout, MissingOrEmptyMapGivesTheDefaults) {
  EXPECT_EQ(PdfLayout::fromJson(Json()), PdfLayout());
  EXPECT_EQ(PdfLayout::fromJson(Json::object()), PdfLayout());
  PdfLayout l = PdfLayout::fromJson(Json{{"marginLeftMm", 30}});
  EXPECT_EQ(l.marginLeftMm, 30.0);
  l.marginLeftMm = 25;
  EXPECT_EQ(l, PdfLayout());
}

TEST(PdfLayout, UnknownEnumNamesFallBack) {
  EXPECT_EQ(PdfLayout::fromJson(Json{{"logoPosition", "middle"}}).logoPosition,
            LogoPosition::right);
  EXPECT_EQ(PdfLayout::fromJson(Json{{"taxColumn", "always"}}).taxColumn, TaxColumn::always);
  EXPECT_EQ(PdfLayout::fromJson(Json{{"footer", 3}}).footer, FooterStyle::columns);
  EXPECT_EQ(PdfLayout::fromJson(Json{{"style", "Classic"}}).style, PdfStyle::standard);
}

// A layout from a peer or an older version may hold measures outside their
// ranges; every render would use them, so they are clamped on reading.
TEST(PdfLayout, StoredMeasuresAreClampedOnReading) {
  Json j{{"logoHeightMm", 60},   {"marginLeftMm", 0},     {"marginRightMm", 400},
         {"marginTopMm", -5},    {"marginBottomMm", 1e9}, {"addressTopMm", 5},
         {"addressLeftMm", -20}, {"tableFontSize", 5},    {"textFontSize", 100}};
  PdfLayout l = PdfLayout::fromJson(j);
  EXPECT_EQ(l.logoHeightMm, 45);
  EXPECT_EQ(l.marginLeftMm, 5);
  EXPECT_EQ(l.marginRightMm, 40);
  EXPECT_EQ(l.marginTopMm, 5);
  EXPECT_EQ(l.marginBottomMm, 50);
  EXPECT_EQ(l.addressTopMm, 20);
  EXPECT_EQ(l.addressLeftMm, -15);
  EXPECT_EQ(l.tableFontSize, 6.5);
  EXPECT_EQ(l.textFontSize, 13);
  EXPECT_EQ(PdfLayout::fromJson(Json{{"addressLeftMm", -10}}).addressLeftMm, -10);
}

TEST(PdfLayout, Clamped) {
  PdfLayout l;
  l.logoHeightMm = 60;
  l.addressLeftMm = -20;
  l.tableFontSize = 5;
  l.accentColor = 1;
  PdfLayout c = l.clamped();
  EXPECT_EQ(c.logoHeightMm, 45);
  EXPECT_EQ(c.addressLeftMm, -15);
  EXPECT_EQ(c.tableFontSize, 6.5);
  EXPECT_EQ(c.marginTopMm, 20);
  EXPECT_EQ(c.accentColor, 1u);
}

TEST(PdfLayout, WrongTypesAndBadBase64FailTheRead) {
  for (const Json& bad : {Json{{"marginTopMm", "20"}}, Json{{"accentColor", 1.5}},
                          Json{{"foldMarks", 1}}, Json{{"letterhead", 12}}})
    EXPECT_THROW(PdfLayout::fromJson(bad), TypeError) << bad.dump();
  EXPECT_THROW(PdfLayout::fromJson(Json{{"letterhead", "abc"}}), FormatError);
  EXPECT_THROW(PdfLayout::fromJson(Json("layout")), TypeError);
}

TEST(PdfLayout, ClassicPresetKeepsLetterheadAndFoldMarks) {
  PdfLayout l = fullLayout().withClassicPreset();
  EXPECT_EQ(l.style, PdfStyle::classic);
  EXPECT_EQ(l.accentColor, 0xFF2980B9u);
  EXPECT_EQ(l.marginTopMm, 8);
  EXPECT_FALSE(l.showUnitColumn);
  EXPECT_EQ(l.textFontSize, 9);
  EXPECT_TRUE(l.offerSignature);
  EXPECT_EQ(l.logoPosition, LogoPosition::right);
  EXPECT_EQ(l.letterhead, fullLayout().letterhead);
  EXPECT_TRUE(l.letterheadFirstPageOnly);
  EXPECT_TRUE(l.hideHeaderWithLetterhead);
  EXPECT_TRUE(l.foldMarks);
}

TEST(PdfLayout, AccentColourChannelsAndTextForms) {
  PdfLayout l;
  l.accentColor = 0x80FF0033;
  Rgba c = l.accentRgba();
  EXPECT_DOUBLE_EQ(c.a, 128 / 255.0);
  EXPECT_DOUBLE_EQ(c.r, 1);
  EXPECT_DOUBLE_EQ(c.g, 0);
  EXPECT_DOUBLE_EQ(c.b, 0x33 / 255.0);
  EXPECT_EQ(debugText(LogoPosition::left), "LogoPosition.left");
  EXPECT_EQ(debugText(TaxColumn::auto_), "TaxColumn.auto");
  EXPECT_EQ(label(FooterStyle::compact), "eine Zeile, zentriert");
  EXPECT_EQ(label(PdfStyle::standard), "Korvane");
}

}  // namespace
}  // namespace korvane
