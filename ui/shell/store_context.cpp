#include "ui/shell/store_context.h"

#include <QGuiApplication>
#include <QPalette>
#include <exception>

#include "data/src/store.h"
#include "ui/shell/theme.h"

namespace korvane::ui {

bool darkForThemeMode(const std::string& themeMode) {
  if (themeMode == "light") return false;
  if (themeMode == "dark") return true;
  // Qt 6.4 has no colour-scheme hint; a dark window colour means a dark system.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

StoreContext::StoreContext(QObject* parent) : QObject(parent) {}

StoreContext::~StoreContext() {
  subscription_.reset();
  if (store_) store_->close();
}

void StoreContext::setStore(std::unique_ptr<Store> store) {
  subscription_.reset();
  // A repository loaded again from the same file shares the open database;
  // closing it would leave the new one unable to write.
  if (store_ && !(store && store->database() == store_->database())) store_->close();
  store_ = std::move(store);
  auto notify = [this] {
    std::string mode = store_ ? store_->ui.themeMode : "system";
    std::optional<std::int64_t> accent = store_ ? store_->ui.accent : std::nullopt;
    bool themeDiffers = mode != themeMode_ || accent != accent_;
    themeMode_ = std::move(mode);
    accent_ = accent;
    if (themeDiffers) emit themeChanged();
    emit changed();
  };
  if (store_) subscription_ = store_->listen(notify);
  emit storeChanged();
  notify();
}

void StoreContext::applyTheme(ThemeModel* theme) const {
  if (theme == nullptr) return;
  theme->setDarkMode(darkForThemeMode(store_ ? store_->ui.themeMode : "system"));
  auto accent = store_ ? store_->ui.accent : std::nullopt;
  if (accent) {
    theme->setAccent(static_cast<quint32>(*accent));
  } else {
    theme->resetAccent();
  }
}

bool StoreContext::uiUnreadable() const { return store_ && store_->uiUnreadable(); }

bool StoreContext::replaceUnreadableUi() {
  if (!store_) return false;
  try {
    store_->replaceUnreadableUi();
  } catch (const std::exception& e) {
    toast(QString::fromStdString(e.what()), true);
    return false;
  }
  // A write of the same values may not notify; the band must go either way.
  emit changed();
  toast(QStringLiteral("Die Geräteeinstellungen wurden neu gespeichert."));
  return true;
}

void StoreContext::toast(const QString& message, bool error, const QString& details) {
  emit toastRequested(message, error, details);
}

}  // namespace korvane::ui
