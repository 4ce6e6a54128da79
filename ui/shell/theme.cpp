/*
 * Derives a complete light or dark colour set from one accent colour and hands it to QML. Four
 * accents have fixed palettes; for other values the palette is computed in HSL and by mixing, and
 * the material roles are then filled from palette and constants. A theme object keeps brightness
 * and optional accent as its inputs and recomputes everything else when one of them changes, then
 * sends a single signal. One object per engine picks which theme the controls without their own
 * use, falling back to a default one. Fonts are registered once per process, before QML receives
 * that object.
 */
#include "ui/shell/theme.h"

#include <QFontDatabase>
#include <QJSEngine>
#include <QQmlEngine>
#include <algorithm>
#include <array>
#include <cmath>

namespace korvane::ui {
namespace {

constexpr Argb kWhite = 0xFFFFFFFF;
constexpr Argb kBlack = 0xFF000000;

// The shift selects the byte: 24 alpha, 16 red, 8 green, 0 blue.
int channel(Argb c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Clamping each channel first keeps an out-of-range value, such as from a mix with t above 1, from
// spilling into the neighbouring byte.
Argb themeArgb(int a, int r, int g, int b) {
  auto clamp = [](int v) { return static_cast<Argb>(std::clamp(v, 0, 255)); };
  return (clamp(a) << 24) | (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
}

// The way through HSL drops the alpha of c; the result is opaque.
Argb withLightness(Argb c, double l) {
  Hsl h = Hsl::fromArgb(c);
  h.lightness = l;
  return h.toArgb();
}

// Only the saturation is clamped; hue must be in degrees from 0 to 360 and lightness from 0 to 1.
Argb hsl(double h, double s, double l) { return Hsl{h, std::clamp(s, 0.0, 1.0), l}.toArgb(); }

// The key is compared with the whole accent value, alpha byte included.
struct Preset {
  Argb key;
  KachelPalette light;
  KachelPalette dark;
};

// Hand-tuned palettes of the four named accents.
constexpr std::array<Preset, 4> kPresets{{
    {0xFF0E7C7B,
     {0xFF0E7C7B, kWhite, 0xFFD6EFEC, 0xFF0B4F4E, 0xFFF2E9DA, 0xFF5E4A2C, 0xFF2F4B4E, kWhite,
      0xFF7FD8D3},
     {0xFF2BB0AC, 0xFF04201F, 0xFF12302F, 0xFF93DEDA, 0xFF2A251D, 0xFFE2D2B4, 0xFFDCE9E8,
      0xFF12302F, 0xFF0E7C7B}},
    {0xFFF26B3A,
     {0xFFF26B3A, kWhite, 0xFFFFE4D6, 0xFF9A3412, 0xFFF6E8CF, 0xFF6B4E16, 0xFF3B3632, kWhite,
      0xFFFF9A6E},
     {0xFFFF7A45, 0xFF1A0E08, 0xFF3B2217, 0xFFFFB896, 0xFF2F2718, 0xFFEBD3A0, 0xFFF1E6DF,
      0xFF3B2217, 0xFFF26B3A}},
    {0xFFD97706,
     {0xFFD97706, kWhite, 0xFFFEF0D3, 0xFF92400E, 0xFFEFE8DD, 0xFF5C4A2A, 0xFF3D362C, kWhite,
      0xFFFCD38A},
     {0xFFF59E0B, 0xFF1C1206, 0xFF3A2A10, 0xFFFCD38A, 0xFF2B2620, 0xFFE3D3B5, 0xFFF2E8D6,
      0xFF3A2A10, 0xFFD97706}},
    {0xFFC4513A,
     {0xFFC4513A, kWhite, 0xFFF8E1D9, 0xFF7C2D1E, 0xFFEEE5D9, 0xFF5B4636, 0xFF3E3330, kWhite,
      0xFFF4B4A4},
     {0xFFE26A50, 0xFF1A0B07, 0xFF37201A, 0xFFF4B4A4, 0xFF2B251F, 0xFFE2D0BC, 0xFFF1E2DC,
      0xFF37201A, 0xFFC4513A}},
}};

}  // namespace

// Alpha is ignored. For 0xFF0E7C7B (14, 124, 123) green is the maximum and delta is 110/255, so
// the hue is 60 * (109/110 + 2), about 179.5, with lightness about 0.27 and saturation about 0.80.
Hsl Hsl::fromArgb(Argb c) {
  double r = channel(c, 16) / 255.0, g = channel(c, 8) / 255.0, b = channel(c, 0) / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double delta = mx - mn;
  double hue = 0;
  if (mx != 0 && delta != 0) {
    if (mx == r) {
      // fmod keeps the sign of its first argument, so a red with more blue than green gives a
      // negative hue here, which is shifted by 360 below: (255, 0, 128) gives about -30, then 330.
      hue = 60 * std::fmod((g - b) / delta, 6.0);
    } else if (mx == g) {
      hue = 60 * ((b - r) / delta + 2);
    } else {
      hue = 60 * ((r - g) / delta + 4);
    }
  }
  if (hue < 0) hue += 360;
  double l = (mx + mn) / 2;
  // White would divide by zero, hence the test. Black gives 0/0, a NaN that passes through clamp
  // and is set to 0 on the next line.
  double s = l == 1.0 ? 0.0 : std::clamp(delta / (1 - std::abs(2 * l - 1)), 0.0, 1.0);
  if (std::isnan(s)) s = 0;
  return {hue, s, l};
}

// Chroma is the spread between strongest and weakest channel, and match lifts all three to the
// wanted lightness. Each 60 degree sector names the strongest and the middle channel. Hue 120 with
// saturation 1 and lightness 0.5 gives h = 2, chroma 1 and secondary 0, so pure green.
Argb Hsl::toArgb() const {
  double chroma = (1 - std::abs(2 * lightness - 1)) * saturation;
  double h = hue / 60;
  double secondary = chroma * (1 - std::abs(std::fmod(h, 2.0) - 1));
  double match = lightness - chroma / 2;
  double r = 0, g = 0, b = 0;
  if (h < 1) {
    r = chroma, g = secondary;
  } else if (h < 2) {
    r = secondary, g = chroma;
  } else if (h < 3) {
    g = chroma, b = secondary;
  } else if (h < 4) {
    g = secondary, b = chroma;
  } else if (h < 5) {
    r = secondary, b = chroma;
  } else {
    r = chroma, b = secondary;
  }
  auto to8 = [&](double v) { return static_cast<int>(std::lround((v + match) * 255)); };
  return themeArgb(255, to8(r), to8(g), to8(b));
}

// t = 0 gives a and t = 1 gives b; alpha is mixed too. Fractions are cut off, not rounded: 51
// towards 255 at 0.85 is 224.4 and becomes 224.
Argb mix(Argb a, Argb b, double t) {
  auto lerp = [&](int shift) {
    return static_cast<int>(channel(a, shift) + (channel(b, shift) - channel(a, shift)) * t);
  };
  return themeArgb(lerp(24), lerp(16), lerp(8), lerp(0));
}

namespace {

// The sRGB channels must be made linear before weighting, as the contrast formula is defined on
// linear light. Alpha does not count.
double luminance(Argb c) {
  auto linear = [](int v) {
    double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(channel(c, 16)) + 0.7152 * linear(channel(c, 8)) +
         0.0722 * linear(channel(c, 0));
}

}  // namespace

// The order of the arguments does not matter. The 0.05 also keeps the divisor above zero for
// black: white on black is 1.05 / 0.05 = 21.
double contrast(Argb a, Argb b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// On the light page the default accent has about 5.0 with white and 4.3 with the page, so it is
// kept. 0xFFF26B3A reaches only about 3.0 with white and is darkened.
Filled filledOn(Argb accent, Argb onAccent, Argb page, bool dark) {
  auto fits = [&](Argb fill, Argb text) {
    return contrast(fill, text) >= 4.5 && contrast(fill, page) >= 3.0;
  };
  // The palette's own pair where it holds, else the darker (light page) or the
  // lighter (dark page) of the accent's shades that holds with black or white.
  if (fits(accent, onAccent)) return {accent, onAccent};
  const Argb text = dark ? kBlack : kWhite;
  Hsl h = Hsl::fromArgb(accent);
  // Step 0 tries the accent's own shade with black or white. A hundred steps of 0.01 reach the end
  // of the lightness range from any start, and hue and saturation stay unchanged.
  for (int step = 0; step <= 100; ++step) {
    Argb fill = h.toArgb();
    if (fits(fill, text)) return {fill, text};
    h.lightness = std::clamp(h.lightness + (dark ? 0.01 : -0.01), 0.0, 1.0);
  }
  // Reached when no shade meets both limits; the pair has the full 21:1 for its text, whatever the
  // page.
  return {dark ? kWhite : kBlack, dark ? kBlack : kWhite};
}

// The values are positional and must follow the field order of KachelPalette.
KachelPalette KachelPalette::lerp(const KachelPalette& o, double t) const {
  return {mix(accent, o.accent, t), mix(onAccent, o.onAccent, t), mix(soft, o.soft, t),
          mix(onSoft, o.onSoft, t), mix(sand, o.sand, t),         mix(onSand, o.onSand, t),
          mix(dark, o.dark, t),     mix(onDark, o.onDark, t),     mix(highlight, o.highlight, t)};
}

// The light success green a shade darker than first drawn, so that a status
// chip's text reaches 4.5:1 on its container.
StatusFarben StatusFarben::light() { return {0xFF1E784F, 0xFFDDF1E6, 0xFF9A5A00, 0xFFFBEBCF}; }

StatusFarben StatusFarben::dark() { return {0xFF7FD8A8, 0xFF1D3328, 0xFFFFC266, 0xFF3A2C14}; }

StatusFarben StatusFarben::lerp(const std::optional<StatusFarben>& o, double t) const {
  if (!o) return *this;
  return {mix(success, o->success, t), mix(successContainer, o->successContainer, t),
          mix(warning, o->warning, t), mix(warningContainer, o->warningContainer, t)};
}

// A preset is returned unchanged. An accent with the same RGB but another alpha is not a match and
// takes the computed way.
KachelPalette Kacheln::palette(Argb accent, bool dark) {
  for (const Preset& p : kPresets)
    if (p.key == accent) return dark ? p.dark : p.light;
  // H, S and L stay those of the accent passed in.
  Hsl a = Hsl::fromArgb(accent);
  KachelPalette p;
  if (!dark) {
    // Light accents are brought down for the white text. The test is strict: 0xFFFFFF00 has
    // lightness exactly 0.5 and stays as it is.
    p.accent = a.lightness > 0.5 ? withLightness(accent, 0.45) : accent;
    p.onAccent = kWhite;
    // For 0xFF336699, which is kept as accent, soft becomes 0xFFE0E8EF and onSoft 0xFF1E3D5B.
    p.soft = mix(p.accent, kWhite, 0.85);
    p.onSoft = mix(p.accent, kBlack, 0.4);
    p.sand = 0xFFF2E9DA;
    p.onSand = 0xFF5E4A2C;
    p.dark = hsl(a.hue, 0.3 * a.saturation, 0.25);
    p.onDark = kWhite;
    p.highlight = hsl(a.hue, 0.7 * a.saturation, 0.74);
  } else {
    // Lightness is fixed here, so accents that differ only in lightness give the same dark
    // palette.
    p.accent = hsl(a.hue, 0.8 * a.saturation, 0.58);
    p.onAccent = hsl(a.hue, 0.5, 0.10);
    p.soft = mix(p.accent, 0xFF0C0B0B, 0.8);
    p.onSoft = mix(p.accent, kWhite, 0.5);
    p.sand = 0xFF2A251D;
    p.onSand = 0xFFE2D2B4;
    p.dark = hsl(a.hue, 0.25 * a.saturation, 0.89);
    p.onDark = hsl(a.hue, 0.5, 0.14);
    p.highlight = hsl(a.hue, 0.8 * a.saturation, 0.35);
  }
  return p;
}

Theme Kacheln::theme(bool dark, std::optional<Argb> accentOpt) {
  Argb accent = accentOpt.value_or(kDefaultAccent);
  KachelPalette p = palette(accent, dark);
  // The fields of ColorScheme have no defaults. A new role must be set in both branches below, or
  // it stays 0, which is fully transparent.
  ColorScheme s{};
  s.primary = p.accent;
  s.onPrimary = p.onAccent;
  s.primaryContainer = p.soft;
  s.onPrimaryContainer = p.onSoft;
  s.secondary = p.dark;
  s.onSecondary = p.onDark;
  s.secondaryContainer = p.sand;
  s.onSecondaryContainer = p.onSand;
  // The accent of the opposite brightness, to go with inverseSurface, which is likewise taken from
  // the other end of the scale.
  s.inversePrimary = palette(accent, !dark).accent;
  s.shadow = s.scrim = kBlack;
  if (!dark) {
    s.tertiary = 0xFFB45F00, s.onTertiary = kWhite;
    s.tertiaryContainer = 0xFFFBEBCF, s.onTertiaryContainer = 0xFF4A3000;
    // Darker than first drawn: error texts stand on the page at 4.5:1.
    s.error = 0xFFC0342A, s.onError = kWhite;
    s.errorContainer = 0xFFFDE2DE, s.onErrorContainer = 0xFF5C120A;
    s.surface = 0xFFEFECE8, s.onSurface = 0xFF17171A, s.onSurfaceVariant = 0xFF6E6C68;
    s.surfaceContainerLowest = s.surfaceContainerLow = s.surfaceContainer = kWhite;
    s.surfaceContainerHigh = 0xFFF4F2EF, s.surfaceContainerHighest = 0xFFE9E5E0;
    s.outline = 0xFFB5AFA8, s.outlineVariant = 0xFFE5E1DB;
    s.inverseSurface = 0xFF17171A, s.onInverseSurface = 0xFFF3F1EE;
  } else {
    s.tertiary = 0xFFFFB547, s.onTertiary = 0xFF0C0B0B;
    s.tertiaryContainer = 0xFF3A2C14, s.onTertiaryContainer = 0xFFFFD9A0;
    s.error = 0xFFFF6B5E, s.onError = 0xFF0C0B0B;
    s.errorContainer = 0xFF4A1A15, s.onErrorContainer = 0xFFFFDAD5;
    s.surface = 0xFF0C0B0B, s.onSurface = 0xFFF3F1EE, s.onSurfaceVariant = 0xFF9C9893;
    s.surfaceContainerLowest = s.surfaceContainerLow = s.surfaceContainer = 0xFF1A1918;
    s.surfaceContainerHigh = 0xFF252321, s.surfaceContainerHighest = 0xFF2E2B29;
    s.outline = 0xFF5E5A56, s.outlineVariant = 0xFF2C2A28;
    s.inverseSurface = 0xFFF3F1EE, s.onInverseSurface = 0xFF17171A;
  }
  return {dark, s, p, dark ? StatusFarben::dark() : StatusFarben::light()};
}

// Building here gives valid colours, light with the default accent, before QML sets any property.
ThemeModel::ThemeModel(QObject* parent) : QObject(parent) { rebuild(); }

// The flag is stored in theme_ first because rebuild() reads its brightness from there. An
// unchanged value sends no signal.
void ThemeModel::setDarkMode(bool dark) {
  if (dark == theme_.dark) return;
  theme_.dark = dark;
  rebuild();
}

// The value needs its alpha byte, 0xFF, for a preset to be found. Unlike the brightness, an equal
// accent still rebuilds and signals.
void ThemeModel::setAccent(quint32 themeArgb) {
  accent_ = themeArgb;
  rebuild();
}

void ThemeModel::resetAccent() {
  accent_.reset();
  rebuild();
}

// The order matters: filled_ is computed from the new theme_, and the signal comes last so that
// bindings read matching colours.
void ThemeModel::rebuild() {
  theme_ = Kacheln::theme(theme_.dark, accent_);
  filled_ =
      filledOn(theme_.palette.accent, theme_.palette.onAccent, theme_.scheme.surface, theme_.dark);
  emit changed();
}

// A QML binding that calls this is not re-evaluated by changed() on its own, as it would be when
// reading the properties.
QColor ThemeModel::statusColor(const QString& name) const {
  if (name == QLatin1String("success")) return success();
  if (name == QLatin1String("successContainer")) return successContainer();
  if (name == QLatin1String("warning")) return warning();
  if (name == QLatin1String("warningContainer")) return warningContainer();
  return QColor(Qt::transparent);
}

// The QML engine calls this once the object's initial properties are set. A theme made in C++,
// like the fallback of AppTheme, does not register itself this way.
void ThemeModel::componentComplete() {
  if (QQmlEngine* engine = qmlEngine(this)) AppTheme::of(engine)->add(this);
}

AppTheme::AppTheme(QObject* parent)
    : QObject(parent), fallback_(new ThemeModel(this)), shown_(fallback_) {}

// Both create() and a completed theme come through here, so whichever is first makes the object
// and the other finds it. The engine is its parent and deletes it; C++ ownership keeps the
// JavaScript side from doing so.
AppTheme* AppTheme::of(QQmlEngine* engine) {
  auto* found = engine->findChild<AppTheme*>(QString(), Qt::FindDirectChildrenOnly);
  if (found) return found;
  auto* made = new AppTheme(engine);
  QJSEngine::setObjectOwnership(made, QJSEngine::CppOwnership);
  return made;
}

AppTheme* AppTheme::create(QQmlEngine* qml, QJSEngine*) {
  loadAppFonts();
  return of(qml);
}

// The earliest added theme still alive wins, since the list keeps the order of add().
ThemeModel* AppTheme::theme() const {
  for (const auto& t : themes_)
    if (t) return t;
  return fallback_;
}

void AppTheme::add(ThemeModel* theme) {
  themes_.append(theme);
  // A theme that goes is already null here, so the change is told by the one shown before.
  connect(theme, &QObject::destroyed, this, [this] {
    // With themes A and B added in that order, deleting A shows B and signals once; deleting B
    // first changes nothing on show.
    themes_.removeIf([](const QPointer<ThemeModel>& t) { return t.isNull(); });
    update();
  });
  update();
}

void AppTheme::update() {
  ThemeModel* now = theme();
  if (now == shown_) return;
  shown_ = now;
  emit themeChanged();
}

// The static initialiser runs on the first call only, even with several threads. QFontDatabase
// needs a QGuiApplication, so that call must come after it is constructed.
const AppFonts& loadAppFonts() {
  static const AppFonts fonts = [] {
    // Inter stands in for the design's text font, which no package ships.
    AppFonts f{QStringLiteral("Inter"), QStringLiteral("Material Icons")};
    // On success the family name read from the file replaces the preset one. The five text weights
    // share f.text, so the last one that loads decides the name.
    auto add = [&f](const QString& file, QString& family) {
      int id = QFontDatabase::addApplicationFont(QStringLiteral(":/Korvane/fonts/") + file);
      if (id < 0) return;
      ++f.filesLoaded;
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) family = families.first();
    };
    for (const char* file : {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf",
                             "Inter-Bold.otf", "Inter-ExtraBold.otf"})
      add(QString::fromLatin1(file), f.text);
    add(QStringLiteral("MaterialIcons-Regular.ttf"), f.icons);
    return f;
  }();
  return fonts;
}

}  // namespace korvane::ui
