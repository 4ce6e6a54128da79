#pragma once

// One accent colour turned into the look of the application, light and dark.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <cstdint>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace korvane::ui {

using Argb = std::uint32_t;

constexpr Argb kDefaultAccent = 0xFF0E7C7B;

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
  friend bool operator==(const KachelPalette&, const KachelPalette&) = default;
};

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

struct Hsl {
  double hue = 0;  // degrees
  double saturation = 0;
  double lightness = 0;
  static Hsl fromArgb(Argb c);
  Argb toArgb() const;  // opaque
};

Argb mix(Argb a, Argb b, double t);

// WCAG 2 contrast ratio of two opaque colours, from 1 to 21.
double contrast(Argb a, Argb b);

// The fill of a filled button and its text: the accent, darkened on a light
// page or lightened on a dark one as far as needed for its text to stand out
// (4.5:1) and the button on the page (3:1), whatever accent the user chose.
struct Filled {
  Argb fill = 0;
  Argb text = 0;
};
Filled filledOn(Argb accent, Argb onAccent, Argb page, bool dark);

namespace Kacheln {
KachelPalette palette(Argb accent, bool dark);
Theme theme(bool dark, std::optional<Argb> accent);
}  // namespace Kacheln

// The font families the program ships and registers: the text font and the
// icon font. Loading runs once per process; a file that fails to load leaves
// the family name, so the system's font of that name is used instead.
struct AppFonts {
  QString text;
  QString icons;
  int filesLoaded = 0;
};
const AppFonts& loadAppFonts();

// The theme for QML: the brightness and the accent in, colours out.
class ThemeModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_NAMED_ELEMENT(KachelTheme)
  Q_PROPERTY(bool darkMode READ darkMode WRITE setDarkMode NOTIFY changed)
  // The tile palette.
  Q_PROPERTY(QColor accent READ accent NOTIFY changed)
  Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
  Q_PROPERTY(QColor soft READ soft NOTIFY changed)
  Q_PROPERTY(QColor onSoft READ onSoft NOTIFY changed)
  Q_PROPERTY(QColor dark READ darkColor NOTIFY changed)
  Q_PROPERTY(QColor onDark READ onDark NOTIFY changed)
  Q_PROPERTY(QColor sand READ sand NOTIFY changed)
  Q_PROPERTY(QColor onSand READ onSand NOTIFY changed)
  Q_PROPERTY(QColor highlight READ highlight NOTIFY changed)
  // A filled button: its fill and its text, readable in every palette.
  Q_PROPERTY(QColor filled READ filled NOTIFY changed)
  Q_PROPERTY(QColor onFilled READ onFilled NOTIFY changed)
  // The colour roles.
  Q_PROPERTY(QColor primary READ primary NOTIFY changed)
  Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
  Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
  Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
  Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
  Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
  Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
  Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
  Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY changed)
  Q_PROPERTY(QColor error READ error NOTIFY changed)
  Q_PROPERTY(QColor onError READ onError NOTIFY changed)
  Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
  Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed)
  Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
  Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
  Q_PROPERTY(QColor lowest READ lowest NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
  Q_PROPERTY(QColor outline READ outline NOTIFY changed)
  Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
  Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
  Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
  Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
  // The status colours.
  Q_PROPERTY(QColor success READ success NOTIFY changed)
  Q_PROPERTY(QColor successContainer READ successContainer NOTIFY changed)
  Q_PROPERTY(QColor warning READ warning NOTIFY changed)
  Q_PROPERTY(QColor warningContainer READ warningContainer NOTIFY changed)

 public:
  explicit ThemeModel(QObject* parent = nullptr);

  bool darkMode() const { return theme_.dark; }
  void setDarkMode(bool dark);
  Q_INVOKABLE void setAccent(quint32 argb);
  Q_INVOKABLE void resetAccent();
  // A status colour by its name ("success", "successContainer", "warning",
  // "warningContainer"); transparent for any other name.
  Q_INVOKABLE QColor statusColor(const QString& name) const;

  QColor accent() const { return color(theme_.palette.accent); }
  QColor onAccent() const { return color(theme_.palette.onAccent); }
  QColor soft() const { return color(theme_.palette.soft); }
  QColor onSoft() const { return color(theme_.palette.onSoft); }
  QColor darkColor() const { return color(theme_.palette.dark); }
  QColor onDark() const { return color(theme_.palette.onDark); }
  QColor sand() const { return color(theme_.palette.sand); }
  QColor onSand() const { return color(theme_.palette.onSand); }
  QColor highlight() const { return color(theme_.palette.highlight); }
  QColor filled() const { return color(filled_.fill); }
  QColor onFilled() const { return color(filled_.text); }

  QColor primary() const { return color(theme_.scheme.primary); }
  QColor onPrimary() const { return color(theme_.scheme.onPrimary); }
  QColor primaryContainer() const { return color(theme_.scheme.primaryContainer); }
  QColor onPrimaryContainer() const { return color(theme_.scheme.onPrimaryContainer); }
  QColor secondary() const { return color(theme_.scheme.secondary); }
  QColor onSecondary() const { return color(theme_.scheme.onSecondary); }
  QColor secondaryContainer() const { return color(theme_.scheme.secondaryContainer); }
  QColor onSecondaryContainer() const { return color(theme_.scheme.onSecondaryContainer); }
  QColor tertiary() const { return color(theme_.scheme.tertiary); }
  QColor onTertiary() const { return color(theme_.scheme.onTertiary); }
  QColor tertiaryContainer() const { return color(theme_.scheme.tertiaryContainer); }
  QColor onTertiaryContainer() const { return color(theme_.scheme.onTertiaryContainer); }
  QColor error() const { return color(theme_.scheme.error); }
  QColor onError() const { return color(theme_.scheme.onError); }
  QColor errorContainer() const { return color(theme_.scheme.errorContainer); }
  QColor onErrorContainer() const { return color(theme_.scheme.onErrorContainer); }
  QColor surface() const { return color(theme_.scheme.surface); }
  QColor onSurface() const { return color(theme_.scheme.onSurface); }
  QColor onSurfaceVariant() const { return color(theme_.scheme.onSurfaceVariant); }
  QColor lowest() const { return color(theme_.scheme.surfaceContainerLowest); }
  QColor surfaceContainerLow() const { return color(theme_.scheme.surfaceContainerLow); }
  QColor surfaceContainer() const { return color(theme_.scheme.surfaceContainer); }
  QColor surfaceContainerHigh() const { return color(theme_.scheme.surfaceContainerHigh); }
  QColor surfaceContainerHighest() const { return color(theme_.scheme.surfaceContainerHighest); }
  QColor outline() const { return color(theme_.scheme.outline); }
  QColor outlineVariant() const { return color(theme_.scheme.outlineVariant); }
  QColor inverseSurface() const { return color(theme_.scheme.inverseSurface); }
  QColor onInverseSurface() const { return color(theme_.scheme.onInverseSurface); }
  QColor inversePrimary() const { return color(theme_.scheme.inversePrimary); }

  QColor success() const { return color(theme_.status.success); }
  QColor successContainer() const { return color(theme_.status.successContainer); }
  QColor warning() const { return color(theme_.status.warning); }
  QColor warningContainer() const { return color(theme_.status.warningContainer); }

  const Theme& theme() const { return theme_; }

  void classBegin() override {}
  // A theme built by QML becomes its engine's application theme when it is the first.
  void componentComplete() override;

 signals:
  void changed();

 private:
  static QColor color(Argb c) { return QColor::fromRgba(c); }
  void rebuild();
  std::optional<Argb> accent_;
  Theme theme_;
  Filled filled_;
};

// The theme of the running application for controls that are not handed one:
// the first KachelTheme built in the engine while it lives, else the light
// theme with the default accent. Also the families of the shipped fonts.
class AppTheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(korvane::ui::ThemeModel* theme READ theme NOTIFY themeChanged)
  Q_PROPERTY(QString textFamily READ textFamily CONSTANT)
  Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)

 public:
  static AppTheme* create(QQmlEngine* qml, QJSEngine* js);
  // The one of this engine, made on first use.
  static AppTheme* of(QQmlEngine* engine);

  ThemeModel* theme() const;
  QString textFamily() const { return loadAppFonts().text; }
  QString iconFamily() const { return loadAppFonts().icons; }
  void add(ThemeModel* theme);

 signals:
  void themeChanged();

 private:
  explicit AppTheme(QObject* parent);
  void update();
  QList<QPointer<ThemeModel>> themes_;
  ThemeModel* fallback_;
  ThemeModel* shown_;  // compared only, never read through
};

}  // namespace korvane::ui
