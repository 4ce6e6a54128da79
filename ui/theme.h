/*
 * Carries colours as packed 0xAARRGGBB integers in plain value structs and hands one finished
 * Theme to QML. Kacheln::theme builds that Theme from a brightness and an optional accent.
 * ThemeModel keeps the chosen accent beside the built Theme, and its getters read only the Theme,
 * so a new input shows in QML only once the Theme is rebuilt and changed() is emitted.
 */
#pragma once

// One accent colour turned into the look of the application, light and dark.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <cstdint>
#include <optional>

namespace korvane::ui {

using Argb = std::uint32_t;

// The alpha byte counts: a preset is matched on the full value, so 0x800E7C7B gets a different
// palette.
constexpr Argb kDefaultAccent = 0xFF0E7C7B;

// The zero defaults mean fully transparent black, so a palette that was never filled in draws
// nothing visible.
struct KachelPalette {
  Argb accent = 0;
  Argb onAccent = 0;
  Argb soft = 0;
  Argb onSoft = 0;
  Argb sand = 0;
  Argb onSand = 0;
  Argb dark = 0;
  Argb onDark = 0;
  Argb highlight = 0;

  KachelPalette lerp(const KachelPalette& other, double t) const;
  // Being defaulted, the comparison takes in a newly added field by itself; lerp has to be
  // extended by hand.
  friend bool operator==(const KachelPalette&, const KachelPalette&) = default;
};

// Both sets are made without an accent, so status colours depend on the brightness alone.
struct StatusFarben {
  Argb success = 0;
  Argb successContainer = 0;
  Argb warning = 0;
  Argb warningContainer = 0;

  static StatusFarben light();
  static StatusFarben dark();
  // None gives this set unchanged.
  StatusFarben lerp(const std::optional<StatusFarben>& other, double t) const;
  friend bool operator==(const StatusFarben&, const StatusFarben&) = default;
};

// The material colour roles the screens use.
struct ColorScheme {
  // These members have no initialisers, so a plain local ColorScheme holds indeterminate values.
  // Theme avoids that by writing scheme{}, which zeroes them.
  Argb primary, onPrimary, primaryContainer, onPrimaryContainer;
  Argb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  Argb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  Argb error, onError, errorContainer, onErrorContainer;
  Argb surface, onSurface, onSurfaceVariant;
  Argb surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
      surfaceContainerHighest;
  Argb outline, outlineVariant, shadow, scrim;
  Argb inverseSurface, onInverseSurface, inversePrimary;
};

struct Theme {
  bool dark = false;
  ColorScheme scheme{};
  KachelPalette palette;
  StatusFarben status;
};

// Saturation and lightness run from 0 to 1. For 0xFF0E7C7B the largest channel is 124 and the
// smallest 14, giving lightness 138 / 510 = 0.27, saturation 110 / 138 = 0.80 and a hue near 179
// degrees.
struct Hsl {
  double hue = 0;  // degrees
  double saturation = 0;
  double lightness = 0;
  static Hsl fromArgb(Argb c);
  // Alpha is lost on the way through Hsl, so a translucent colour comes back with alpha 0xFF.
  Argb toArgb() const;  // opaque
};

Argb mix(Argb a, Argb b, double t);

namespace Kacheln {
KachelPalette palette(Argb accent, bool dark);
// An empty accent gives the same palette as passing kDefaultAccent.
Theme theme(bool dark, std::optional<Argb> accent);
}  // namespace Kacheln

// The theme for QML: the brightness and the accent in, colours out.
class ThemeModel : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(KachelTheme)
  Q_PROPERTY(bool darkMode READ darkMode WRITE setDarkMode NOTIFY changed)
  Q_PROPERTY(QColor accent READ accent NOTIFY changed)
  Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
  Q_PROPERTY(QColor soft READ soft NOTIFY changed)
  Q_PROPERTY(QColor onSoft READ onSoft NOTIFY changed)
  Q_PROPERTY(QColor dark READ darkColor NOTIFY changed)
  Q_PROPERTY(QColor onDark READ onDark NOTIFY changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed)
  Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
  Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
  Q_PROPERTY(QColor lowest READ lowest NOTIFY changed)
  Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
  Q_PROPERTY(QColor sand READ sand NOTIFY changed)
  Q_PROPERTY(QColor onSand READ onSand NOTIFY changed)

 public:
  explicit ThemeModel(QObject* parent = nullptr);

  // Read from the built Theme, not from a flag of its own, so brightness and colours cannot
  // disagree.
  bool darkMode() const { return theme_.dark; }
  void setDarkMode(bool dark);
  // The accent property is read-only, so QML changes it here. The type is unsigned because an
  // opaque colour sets the top bit: 0xFF0E7C7B is 4279139451, beyond a signed 32-bit int.
  Q_INVOKABLE void setAccent(quint32 argb);
  Q_INVOKABLE void resetAccent();

  QColor accent() const { return color(theme_.palette.accent); }
  QColor onAccent() const { return color(theme_.palette.onAccent); }
  QColor soft() const { return color(theme_.palette.soft); }
  QColor onSoft() const { return color(theme_.palette.onSoft); }
  // QML sees this colour as `dark`, whereas Theme::dark is the brightness flag that QML reads as
  // `darkMode`.
  QColor darkColor() const { return color(theme_.palette.dark); }
  QColor onDark() const { return color(theme_.palette.onDark); }
  QColor surface() const { return color(theme_.scheme.surface); }
  QColor onSurface() const { return color(theme_.scheme.onSurface); }
  QColor onSurfaceVariant() const { return color(theme_.scheme.onSurfaceVariant); }
  QColor lowest() const { return color(theme_.scheme.surfaceContainerLowest); }
  QColor outlineVariant() const { return color(theme_.scheme.outlineVariant); }
  QColor sand() const { return color(theme_.palette.sand); }
  QColor onSand() const { return color(theme_.palette.onSand); }

  // The reference follows later changes of the model; copy the Theme to keep a snapshot.
  const Theme& theme() const { return theme_; }

 signals:
  // The single notifier for every property, so one emission makes QML re-evaluate all bindings to
  // this object.
  void changed();

 private:
  // fromRgba keeps the alpha byte, which QColor::fromRgb would ignore.
  static QColor color(Argb c) { return QColor::fromRgba(c); }
  void rebuild();
  // Empty stands for the default accent, in the form Kacheln::theme accepts.
  std::optional<Argb> accent_;
  Theme theme_;
};

}  // namespace korvane::ui
