#pragma once

// The colour mode and accent colour of this device.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/shell/store_context.h"
#include "ui/shell/theme.h"

namespace korvane {
class Store;
struct UiPrefs;
}  // namespace korvane

namespace korvane::ui {

// "#0E7C7B": red, green and blue as six upper-case hex digits.
std::string hexOf(Argb colour);
// Six hex digits, blanks around and the first "#" ignored; opaque. None otherwise.
std::optional<Argb> parseHex(std::string_view text);

struct NamedAccent {
  std::string_view name;
  Argb colour;
};
// The four named accents in the order shown; the first is the default.
const std::vector<NamedAccent>& namedAccents();

// The two device preferences this section edits ("themeMode", "accent").
struct AppearancePrefs {
  std::string themeMode = "system";  // "system", "light" or "dark"
  std::optional<Argb> accent{};      // none: the default accent
  friend bool operator==(const AppearancePrefs&, const AppearancePrefs&) = default;
};

// The two values as the repository's device preferences hold them.
AppearancePrefs appearanceOf(const UiPrefs& ui);
// Writes them into the preferences and stores those with saveUi, which
// notifies, so the theme follows; a failed write leaves `ui` as it was.
void saveAppearance(Store& store, const AppearancePrefs& prefs);

// The appearance section's state. Every change goes to the saver; with a
// `storeContext` that is the repository, whose preferences it also shows.
// Without either the change stays in this model and is only announced.
class AppearanceModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString themeMode READ themeMode NOTIFY prefsChanged)
  Q_PROPERTY(bool hasAccent READ hasAccent NOTIFY prefsChanged)
  Q_PROPERTY(quint32 currentAccent READ currentAccent NOTIFY prefsChanged)
  Q_PROPERTY(QVariantList swatches READ swatches NOTIFY prefsChanged)
  Q_PROPERTY(QString hexText READ hexText WRITE setHexText NOTIFY hexTextChanged)
  Q_PROPERTY(QString hexError READ hexError NOTIFY hexErrorChanged)
  Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)

 public:
  using Saver = std::function<void(const AppearancePrefs&)>;
  explicit AppearanceModel(QObject* parent = nullptr) : QObject(parent) {}

  // The stored preferences, as the repository holds them; fills an empty hex field.
  void setPrefs(const AppearancePrefs& prefs);
  const AppearancePrefs& prefs() const { return prefs_; }
  void setSaver(Saver saver) { saver_ = std::move(saver); }
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);

  QString themeMode() const { return QString::fromStdString(prefs_.themeMode); }
  bool hasAccent() const { return prefs_.accent.has_value(); }
  quint32 currentAccent() const { return prefs_.accent.value_or(kDefaultAccent); }
  QVariantList swatches() const;  // {name, colour, selected}
  QString hexText() const { return hexText_; }
  void setHexText(const QString& text);
  QString hexError() const { return hexError_; }
  QString saveError() const { return saveError_; }

  Q_INVOKABLE void chooseMode(const QString& mode);
  Q_INVOKABLE void chooseSwatch(int index);
  // Enter in the hex field or "Übernehmen".
  Q_INVOKABLE void applyHex();
  // "Zurücksetzen".
  Q_INVOKABLE void reset();

 signals:
  void prefsChanged();
  void hexTextChanged();
  void hexErrorChanged();
  void saveErrorChanged();
  void storeContextChanged();

 private:
  void readStore();
  QPointer<StoreContext> context_;
  // True once stored; after a refusal the stored values stay and the error says why.
  bool set(std::optional<Argb> accent, std::optional<std::string> mode, bool resetAccent);
  void setHexError(const QString& error);
  AppearancePrefs prefs_;
  Saver saver_;
  QString hexText_;
  QString hexError_;
  QString saveError_;
};

}  // namespace korvane::ui
