/*
 * Pins colour results to exact ARGB values where they are fixed and to tolerances where they are
 * computed. The theme tests go through Kacheln and compare whole palettes with ==, then read
 * derived colours back through Hsl to check lightness, hue and saturation. The last test covers
 * the hex text form of an accent. No test shares state with another or needs a QML engine.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>

#include "ui/appearance.h"

namespace korvane::ui {
namespace {

TEST(Theme, DefaultAccentIsThePetrolPreset) {
  Theme light = Kacheln::theme(false, std::nullopt);
  Theme dark = Kacheln::theme(true, std::nullopt);
  EXPECT_EQ(light.palette, Kacheln::palette(0xFF0E7C7B, false));
  EXPECT_EQ(light.palette.soft, 0xFFD6EFECu);
  // The two brightnesses cross over here: the dark theme's inversePrimary is the default accent
  // itself, while the light theme's is the brighter 2BB0AC.
  EXPECT_EQ(light.scheme.inversePrimary, 0xFF2BB0ACu);
  EXPECT_EQ(dark.scheme.inversePrimary, 0xFF0E7C7Bu);
  EXPECT_EQ(dark.palette.onAccent, 0xFF04201Fu);
  EXPECT_EQ(light.status, StatusFarben::light());
  EXPECT_EQ(dark.status, StatusFarben::dark());
  EXPECT_EQ(Kacheln::palette(0xFFF26B3A, false).onSoft, 0xFF9A3412u);
}

TEST(Theme, OtherAccentsGetDerivedPalettes) {
  // Preset RGB with another alpha is no preset.
  KachelPalette p = Kacheln::palette(0x800E7C7B, false);
  EXPECT_NE(p, Kacheln::palette(0xFF0E7C7B, false));
  // A light accent is darkened to lightness 0.45 for the light palette only.
  KachelPalette light = Kacheln::palette(0xFFFF9A6E, false);
  // FF9A6E starts at lightness (255 + 110) / 510, about 0.72, so this shows a real change. The
  // tolerance absorbs rounding to 8-bit channels.
  EXPECT_NEAR(Hsl::fromArgb(light.accent).lightness, 0.45, 0.01);
  EXPECT_NEAR(Hsl::fromArgb(light.accent).hue, Hsl::fromArgb(0xFFFF9A6E).hue, 1.0);
  EXPECT_EQ(light.onAccent, 0xFFFFFFFFu);
  KachelPalette dark = Kacheln::palette(0xFFFF9A6E, true);
  EXPECT_NEAR(Hsl::fromArgb(dark.accent).lightness, 0.58, 0.01);
  // A grey accent: grey dark and highlight; onAccent/onDark of dark keep saturation 0.5 at hue 0.
  KachelPalette grey = Kacheln::palette(0xFF808080, true);
  Hsl onAccent = Hsl::fromArgb(grey.onAccent);
  EXPECT_NEAR(onAccent.saturation, 0.5, 0.05);
  EXPECT_NEAR(onAccent.hue, 0, 1.0);
  // Equal channels give a saturation of exactly zero, so these bounds can be far tighter than the
  // ones above.
  EXPECT_NEAR(Hsl::fromArgb(grey.dark).saturation, 0, 1e-9);
  EXPECT_NEAR(Hsl::fromArgb(grey.highlight).saturation, 0, 1e-9);
}

TEST(Theme, HslRoundTripsAndMixes) {
  // Black and white are the edge cases, since their saturation formula would divide by zero. Every
  // sample is opaque because toArgb cannot give back another alpha.
  for (Argb c : {0xFF0E7C7Bu, 0xFFF26B3Au, 0xFF000000u, 0xFFFFFFFFu, 0xFF123456u, 0xFFC4513Au}) {
    EXPECT_EQ(Hsl::fromArgb(c).toArgb(), c) << std::hex << c;
  }
  // Half of 255 is 127.5 and the expected channel is 0x7F, or 127: the fraction is dropped, where
  // rounding up would give 0x80.
  EXPECT_EQ(mix(0xFF000000, 0xFFFFFFFF, 0.5), 0xFF7F7F7Fu);
  EXPECT_EQ(StatusFarben::light().lerp(std::nullopt, 0.5), StatusFarben::light());
  EXPECT_EQ(StatusFarben::light().lerp(StatusFarben::dark(), 1.0), StatusFarben::dark());
}

TEST(Appearance, HexTexts) {
  EXPECT_EQ(hexOf(0xFF0E7C7B), "#0E7C7B");
  // Leading zeros must survive, so the text always has six digits.
  EXPECT_EQ(hexOf(0xFF000001), "#000001");
  EXPECT_EQ(parseHex("  #0e7c7b "), 0xFF0E7C7Bu);
  EXPECT_EQ(parseHex("F26B3A"), 0xFFF26B3Au);
  // A # is ignored even between digits, leaving F26B3A.
  EXPECT_EQ(parseHex("F2#6B3A"), 0xFFF26B3Au);
  EXPECT_FALSE(parseHex("#0E7C7"));
  // Eight digits are refused, so text cannot carry an alpha.
  EXPECT_FALSE(parseHex("#FF0E7C7B"));
  EXPECT_FALSE(parseHex("#0E7C7G"));
  EXPECT_FALSE(parseHex(""));
}

}  // namespace
}  // namespace korvane::ui
