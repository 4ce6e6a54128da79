/*
 * Follows colours from a chosen accent to what QML shows. Kacheln turns an accent and a brightness
 * into a Theme made of palette, scheme and status colours, and ThemeModel offers these as
 * properties. AppTheme then lends one model per QML engine to controls that have no theme of their
 * own. The tests check the colour arithmetic and contrast on plain values first and then the live
 * bindings, which must update without the objects being created again. Fonts and the hex notation
 * of accents are covered at the end.
 */
#include "ui/shell/theme.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QFontDatabase>
#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

#include "ui/shell/appearance.h"

namespace korvane::ui {
namespace {

TEST(Theme, DefaultAccentIsThePetrolPreset) {
  Theme light = Kacheln::theme(false, std::nullopt);
  Theme dark = Kacheln::theme(true, std::nullopt);
  // Passing no accent must give the same palette as passing the preset explicitly.
  EXPECT_EQ(light.palette, Kacheln::palette(0xFF0E7C7B, false));
  EXPECT_EQ(light.palette.soft, 0xFFD6EFECu);
  EXPECT_EQ(light.scheme.inversePrimary, 0xFF2BB0ACu);
  // The dark theme's inverse primary is the default accent itself, while the light theme has a
  // brighter tone in that place.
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
  // The accent's largest and smallest channels are 255 and 110, which gives a lightness of 365 /
  // 510, about 0.72. It is brought down to 0.45 while the hue stays. The tolerance covers the
  // rounding to 8 bits, where one step is about 0.004.
  EXPECT_NEAR(Hsl::fromArgb(light.accent).lightness, 0.45, 0.01);
  EXPECT_NEAR(Hsl::fromArgb(light.accent).hue, Hsl::fromArgb(0xFFFF9A6E).hue, 1.0);
  EXPECT_EQ(light.onAccent, 0xFFFFFFFFu);
  KachelPalette dark = Kacheln::palette(0xFFFF9A6E, true);
  // The dark palette does not keep the 0.72 either, but settles on a brighter value than the light
  // one.
  EXPECT_NEAR(Hsl::fromArgb(dark.accent).lightness, 0.58, 0.01);
  // A grey accent: grey dark and highlight; onAccent/onDark of dark keep saturation 0.5 at hue 0.
  KachelPalette grey = Kacheln::palette(0xFF808080, true);
  // Grey has equal channels and so no saturation to pass on. The 0.5 found here is set by the
  // derivation and not taken from the accent.
  Hsl onAccent = Hsl::fromArgb(grey.onAccent);
  EXPECT_NEAR(onAccent.saturation, 0.5, 0.05);
  EXPECT_NEAR(onAccent.hue, 0, 1.0);
  EXPECT_NEAR(Hsl::fromArgb(grey.dark).saturation, 0, 1e-9);
  EXPECT_NEAR(Hsl::fromArgb(grey.highlight).saturation, 0, 1e-9);
}

TEST(Theme, HslRoundTripsAndMixes) {
  for (Argb c : {0xFF0E7C7Bu, 0xFFF26B3Au, 0xFF000000u, 0xFFFFFFFFu, 0xFF123456u, 0xFFC4513Au}) {
    // The way to HSL and back must restore each channel exactly. Black and white are included
    // because they have neither hue nor saturation to go by.
    EXPECT_EQ(Hsl::fromArgb(c).toArgb(), c) << std::hex << c;
  }
  // Halfway between 0 and 255 is 127.5, and the result is 0x7F, so the fraction is cut off and not
  // rounded up.
  EXPECT_EQ(mix(0xFF000000, 0xFFFFFFFF, 0.5), 0xFF7F7F7Fu);
  // Without a target there is nothing to blend towards, and the colours stay as they are whatever
  // the fraction.
  EXPECT_EQ(StatusFarben::light().lerp(std::nullopt, 0.5), StatusFarben::light());
  EXPECT_EQ(StatusFarben::light().lerp(StatusFarben::dark(), 1.0), StatusFarben::dark());
}

// A filled button stands out with every accent a user may pick, light and dark: its text on
// its fill 4.5:1, the fill on the page 3:1; the same for a destructive one, whose error colour
// is also a readable text colour on the page; icons in their default colour keep 3:1.
TEST(Theme, FilledButtonsErrorsAndIconsStandOutInEveryPalette) {
  // Black on white is the largest possible ratio: (1 + 0.05) / (0 + 0.05) = 21. The grey below
  // sits just under the 4.5 limit, so a small error in the formula would show.
  EXPECT_NEAR(contrast(0xFF000000, 0xFFFFFFFF), 21.0, 1e-6);
  EXPECT_NEAR(contrast(0xFF777777, 0xFFFFFFFF), 4.48, 0.01);
  // Includes the extremes, black and white, as well as a mid grey and very bright tones, where a
  // colour taken over unchanged is most likely to vanish into the page or swallow its text.
  for (Argb accent : {0xFF0E7C7Bu, 0xFFF26B3Au, 0xFFD97706u, 0xFFC4513Au, 0xFFFFEB3Bu, 0xFF90CAF9u,
                      0xFF000000u, 0xFFFFFFFFu, 0xFF808080u, 0xFF00FF00u}) {
    for (bool dark : {false, true}) {
      SCOPED_TRACE(QColor::fromRgba(accent).name().toStdString() + (dark ? " dunkel" : " hell"));
      ThemeModel m;
      m.setDarkMode(dark);
      m.setAccent(accent);
      const ColorScheme& s = m.theme().scheme;
      EXPECT_GE(contrast(m.onFilled().rgba(), m.filled().rgba()), 4.5);
      // A white accent on a light page would fall far short of this, so filled() cannot simply
      // pass on the colour the user chose.
      EXPECT_GE(contrast(m.filled().rgba(), s.surface), 3.0);
      EXPECT_GE(contrast(s.onError, s.error), 4.5);
      EXPECT_GE(contrast(s.error, s.surface), 4.5);
      for (Argb ground : {s.surface, s.surfaceContainerLowest})
        EXPECT_GE(contrast(s.onSurfaceVariant, ground), 3.0);
    }
  }
  // The palette's own pair where it holds.
  ThemeModel petrol;
  // A new model is light with the default accent. That pair already meets the limits, so filled()
  // must leave it alone.
  EXPECT_EQ(petrol.filled(), petrol.accent());
  EXPECT_EQ(petrol.onFilled(), petrol.onAccent());
}

// Each colour QML reads is the theme's colour of that role, in both brightnesses.
TEST(Theme, ModelShowsEveryRoleOfTheTheme) {
  // Ties a property name to the field it must show. Exactly one of the three member pointers is
  // set in each row, and it decides which part of the theme is compared; the others keep their
  // null default.
  struct Role {
    const char* property;
    Argb ColorScheme::*scheme = nullptr;
    Argb KachelPalette::*palette = nullptr;
    Argb StatusFarben::*status = nullptr;
  };
  const Role roles[] = {
      {"highlight", nullptr, &KachelPalette::highlight},
      {"sand", nullptr, &KachelPalette::sand},
      {"onDark", nullptr, &KachelPalette::onDark},
      {"primary", &ColorScheme::primary},
      {"onPrimary", &ColorScheme::onPrimary},
      {"primaryContainer", &ColorScheme::primaryContainer},
      {"onPrimaryContainer", &ColorScheme::onPrimaryContainer},
      {"secondary", &ColorScheme::secondary},
      {"onSecondary", &ColorScheme::onSecondary},
      {"secondaryContainer", &ColorScheme::secondaryContainer},
      {"onSecondaryContainer", &ColorScheme::onSecondaryContainer},
      {"tertiary", &ColorScheme::tertiary},
      {"onTertiary", &ColorScheme::onTertiary},
      {"tertiaryContainer", &ColorScheme::tertiaryContainer},
      {"onTertiaryContainer", &ColorScheme::onTertiaryContainer},
      {"error", &ColorScheme::error},
      {"onError", &ColorScheme::onError},
      {"errorContainer", &ColorScheme::errorContainer},
      {"onErrorContainer", &ColorScheme::onErrorContainer},
      {"surface", &ColorScheme::surface},
      {"lowest", &ColorScheme::surfaceContainerLowest},
      {"surfaceContainerLow", &ColorScheme::surfaceContainerLow},
      {"surfaceContainer", &ColorScheme::surfaceContainer},
      {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh},
      {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest},
      {"outline", &ColorScheme::outline},
      {"outlineVariant", &ColorScheme::outlineVariant},
      {"inverseSurface", &ColorScheme::inverseSurface},
      {"onInverseSurface", &ColorScheme::onInverseSurface},
      {"inversePrimary", &ColorScheme::inversePrimary},
      {"success", nullptr, nullptr, &StatusFarben::success},
      {"successContainer", nullptr, nullptr, &StatusFarben::successContainer},
      {"warning", nullptr, nullptr, &StatusFarben::warning},
      {"warningContainer", nullptr, nullptr, &StatusFarben::warningContainer},
  };
  ThemeModel model;
  // Differs from the default accent, so a property that ignores the chosen accent would be
  // noticed.
  model.setAccent(0xFFF26B3A);
  for (bool dark : {false, true}) {
    model.setDarkMode(dark);
    // Computed apart from the model. The model is the same object in both rounds, so its
    // properties have to change along with the brightness.
    const Theme expected = Kacheln::theme(dark, 0xFFF26B3A);
    for (const Role& r : roles) {
      Argb want = r.scheme    ? expected.scheme.*r.scheme
                  : r.palette ? expected.palette.*r.palette
                              : expected.status.*r.status;
      // Reads by name through the meta-object, as QML does. A name that does not exist gives an
      // invalid variant, which the next line reports as such and not as a wrong colour.
      QVariant got = model.property(r.property);
      ASSERT_TRUE(got.isValid()) << r.property;
      EXPECT_EQ(got.value<QColor>().rgba(), want) << r.property << (dark ? " dunkel" : " hell");
      // Status colours can also be asked for by name, and both ways must agree.
      if (r.status) {
        EXPECT_EQ(model.statusColor(r.property).rgba(), want) << r.property;
      }
    }
  }
  // The loop ended with the dark round, so these are the dark values.
  EXPECT_EQ(model.error().rgba(), 0xFFFF6B5Eu);
  EXPECT_EQ(model.statusColor("warning").rgba(), 0xFFFFC266u);
  // A name that is no status colour gives full transparency instead of a fallback colour.
  EXPECT_EQ(model.statusColor("overdue"), QColor(Qt::transparent));
}

// Controls without a theme of their own follow the first theme of the window
// while it lives, and the light default without one.
TEST(Theme, AppThemeIsTheFirstThemeOfTheEngine) {
  QQmlEngine engine;
  engine.addImportPath("qrc:/");
  QQmlComponent probe(&engine);
  // The binding is set up once, and the reader is not touched again. Every later check thus
  // depends on AppTheme announcing the change.
  probe.setData(
      "import QtQuick\nimport Korvane.Shell\n"
      "QtObject { property color error: AppTheme.theme.error }\n",
      QUrl("qrc:/test/Probe.qml"));
  std::unique_ptr<QObject> reader(probe.create());
  ASSERT_NE(reader, nullptr) << probe.errorString().toStdString();
  // No theme exists in this engine yet, so this is the light default.
  EXPECT_EQ(reader->property("error").value<QColor>().rgba(), 0xFFC0342Au);

  QQmlComponent themes(&engine);
  themes.setData("import Korvane.Shell\nKachelTheme { darkMode: true }\n",
                 QUrl("qrc:/test/Theme.qml"));
  // The order of creation decides which theme leads, so these two lines must not be swapped.
  std::unique_ptr<QObject> first(themes.create());
  std::unique_ptr<QObject> second(themes.create());
  ASSERT_TRUE(first && second) << themes.errorString().toStdString();
  EXPECT_EQ(reader->property("error").value<QColor>().rgba(), 0xFFFF6B5Eu);
  // Has no effect on the reader while the first theme lives, and it makes the two differ, so that
  // the change of leader below can be seen.
  second->setProperty("darkMode", false);
  EXPECT_EQ(reader->property("error").value<QColor>().rgba(), 0xFFFF6B5Eu);
  // The first one goes: the next one takes over.
  first.reset();
  EXPECT_EQ(reader->property("error").value<QColor>().rgba(), 0xFFC0342Au);
  // The light error colour equals the default one, so the check above cannot tell the second theme
  // from no theme at all. Turning it dark proves that the reader really follows it.
  second->setProperty("darkMode", true);
  EXPECT_EQ(reader->property("error").value<QColor>().rgba(), 0xFFFF6B5Eu);
  second.reset();
  // With the last theme gone the reader must return to the default and not hold on to a destroyed
  // object.
  EXPECT_EQ(reader->property("error").value<QColor>().rgba(), 0xFFC0342Au);
}

// A status chip follows a change of brightness without being built again.
TEST(Theme, StatusChipFollowsTheTheme) {
  QQmlEngine engine;
  engine.addImportPath("qrc:/");
  QQmlComponent component(&engine);
  // Theme and chip are siblings and nothing is handed from one to the other, so the chip has to
  // find the theme by itself. The objectName is what findChild looks for below.
  component.setData(
      "import QtQuick\nimport Korvane.Shell\n"
      "Item { property alias chip: chip\n"
      "  KachelTheme { id: theme; objectName: \"theme\" }\n"
      "  StatusChip { id: chip; status: \"paid\" } }\n",
      QUrl("qrc:/test/Chip.qml"));
  std::unique_ptr<QObject> root(component.create());
  ASSERT_NE(root, nullptr) << component.errorString().toStdString();
  auto* chip = root->property("chip").value<QObject*>();
  auto* theme = root->findChild<ThemeModel*>("theme");
  ASSERT_TRUE(chip && theme);
  // The status "paid" is drawn in the success colours.
  EXPECT_EQ(chip->property("color").value<QColor>().rgba(), StatusFarben::light().successContainer);
  theme->setDarkMode(true);
  EXPECT_EQ(chip->property("color").value<QColor>().rgba(), StatusFarben::dark().successContainer);
}

// The fonts come from the library itself, not from what the system has installed.
TEST(Theme, ShippedFontsAreRegistered) {
  const AppFonts& fonts = loadAppFonts();
  EXPECT_EQ(fonts.text, "Inter");
  EXPECT_EQ(fonts.icons, "Material Icons");
  // Counts the files that were loaded; the loop below looks for three of them by path.
  EXPECT_EQ(fonts.filesLoaded, 6);
  for (const char* file :
       {":/Korvane/fonts/MaterialIcons-Regular.ttf", ":/Korvane/fonts/Inter-Regular.otf",
        ":/Korvane/fonts/Inter-ExtraBold.otf"})
    EXPECT_TRUE(QFile::exists(file)) << file;
  EXPECT_TRUE(QFontDatabase::families().contains("Material Icons"));
  // This is the style name inside the font, written with a space, unlike the file name. Text
  // asking for that weight depends on it being registered.
  EXPECT_TRUE(QFontDatabase::styles("Inter").contains("Extra Bold"));
}

TEST(Appearance, HexTexts) {
  // The alpha byte is dropped and leading zeros are kept, so the text has six digits even for
  // 0xFF000001.
  EXPECT_EQ(hexOf(0xFF0E7C7B), "#0E7C7B");
  EXPECT_EQ(hexOf(0xFF000001), "#000001");
  // Surrounding blanks and lower case are accepted, and the result is made fully opaque.
  EXPECT_EQ(parseHex("  #0e7c7b "), 0xFF0E7C7Bu);
  EXPECT_EQ(parseHex("F26B3A"), 0xFFF26B3Au);
  // The # is removed wherever it stands, not just at the start, so F2#6B3A reads as F26B3A.
  EXPECT_EQ(parseHex("F2#6B3A"), 0xFFF26B3Au);
  EXPECT_FALSE(parseHex("#0E7C7"));
  // Exactly six digits are required. Eight are refused as well, so an accent with its own alpha
  // cannot be typed in.
  EXPECT_FALSE(parseHex("#FF0E7C7B"));
  EXPECT_FALSE(parseHex("#0E7C7G"));
  EXPECT_FALSE(parseHex(""));
}

}  // namespace
}  // namespace korvane::ui
