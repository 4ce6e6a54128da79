#pragma once

// The one repository every view reaches. The application entry creates it
// and hands it to the root view; models that show repository data listen to
// `changed` (rebuild) or just read `store()` (event handlers).

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/src/base/dates.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

class ThemeModel;

// "light" and "dark" choose; any other text follows the system's palette.
bool darkForThemeMode(const std::string& themeMode);

class StoreContext : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the application entry")
  Q_PROPERTY(bool hasStore READ hasStore NOTIFY storeChanged)
  Q_PROPERTY(bool uiUnreadable READ uiUnreadable NOTIFY changed)

 public:
  explicit StoreContext(QObject* parent = nullptr);
  ~StoreContext() override;

  // Takes over an opened repository (or none, to close it); listeners of the
  // previous one are dropped first. Its database is closed unless the new
  // repository was loaded from it.
  void setStore(std::unique_ptr<Store> store);
  // The repository; null until one is open.
  Store* store() const { return store_.get(); }
  bool hasStore() const { return store_ != nullptr; }
  // The stored device preferences could not be read: they are kept untouched
  // until the user replaces them.
  bool uiUnreadable() const;
  // Writes the preferences in use over the unreadable record; a failure is
  // shown as a notice and leaves it unreadable.
  Q_INVOKABLE bool replaceUnreadableUi();

  // A floating notice at the foot of the current screen; `details` (the
  // technical text behind it) is shown only when the user asks for it.
  Q_INVOKABLE void toast(const QString& message, bool error = false,
                         const QString& details = QString());
  // Brightness and accent of the device preferences ("themeMode", "accent");
  // without a repository the system's brightness and the default accent.
  Q_INVOKABLE void applyTheme(korvane::ui::ThemeModel* theme) const;

  // The moment the screens take as now: the clock's, or the one set here.
  LocalDateTime now() const { return now_ ? *now_ : LocalDateTime::now(); }
  // Holds the screens' clock at a moment (tests); none lets it run again.
  void setNow(std::optional<LocalDateTime> moment) { now_ = std::move(moment); }
  // The calendar day of now(), for QML.
  Q_INVOKABLE QDate today() const {
    const Date d = now().date();
    return QDate(d.year, d.month, d.day);
  }

 signals:
  void storeChanged();
  // The repository notified a change: views that show its data rebuild.
  void changed();
  void toastRequested(const QString& message, bool error, const QString& details);
  // "themeMode" or "accent" differ from what the last notice had.
  void themeChanged();

 private:
  std::shared_ptr<void> subscription_;
  std::unique_ptr<Store> store_;
  std::string themeMode_;
  std::optional<std::int64_t> accent_;
  std::optional<LocalDateTime> now_;
};

}  // namespace korvane::ui
