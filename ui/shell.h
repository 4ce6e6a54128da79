#pragma once

// The main window: destinations by role, the side dock's slots, the floating
// dock, the bands above the page.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <string>
#include <vector>

#include "core/src/roles.h"

namespace korvane::ui {

struct Destination {
  const char* label;
  const char* icon;  // name of the icon in the theme's icon font
  std::optional<Permission> permission;
};

// The order is part of the interface: the dashboard navigates by index.
const std::vector<Destination>& destinations();
constexpr int kSettingsIndex = 10;

// Indices the role may see, in list order.
std::vector<int> visibleDestinations(Role role);
// The current index, or the first visible one when the role hides it.
int effectiveIndex(int index, const std::vector<int>& visible);

struct DockLayout {
  std::vector<int> buttons;   // shown as dock buttons
  std::vector<int> overflow;  // behind "Mehr"
};
// Slots are the whole 56-pixel rows of the destination area.
DockLayout dockLayout(const std::vector<int>& items, double availableHeight);
// Dock items: the visible destinations except "Einstellungen".
std::vector<int> dockItems(const std::vector<int>& visible);
// The first three visible of Übersicht, Rechnungen, Bank, Kontakte.
std::vector<int> floatDockItems(const std::vector<int>& visible);
// The band for read-only roles and failed syncs; empty when there is none.
std::string accessBand(Role role, const std::optional<std::string>& syncError);

constexpr double kWideLayoutMinWidth = 900;

class ShellModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int index READ index WRITE navigate NOTIFY changed)
  Q_PROPERTY(QVariantList visible READ visible NOTIFY changed)
  Q_PROPERTY(QVariantList dockItems READ dockItemsList NOTIFY changed)
  Q_PROPERTY(QVariantList floatItems READ floatItems NOTIFY changed)
  Q_PROPERTY(bool readOnly READ readOnly NOTIFY changed)
  Q_PROPERTY(QString band READ band NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)

 public:
  explicit ShellModel(QObject* parent = nullptr);

  int index() const { return effectiveIndex(index_, visible_); }
  void navigate(int index);
  void setRole(Role role);
  void setSyncError(std::optional<std::string> error);

  QVariantList visible() const;
  QVariantList dockItemsList() const;
  QVariantList floatItems() const;
  bool readOnly() const { return korvane::readOnly(role_); }
  QString band() const;
  QString title() const;
  Q_INVOKABLE QString labelOf(int index) const;
  Q_INVOKABLE QString iconOf(int index) const;
  // Dock buttons and overflow for the height of the destination area.
  Q_INVOKABLE QVariantMap dock(double availableHeight) const;
  Q_INVOKABLE bool wide(double width) const { return width >= kWideLayoutMinWidth; }

 signals:
  void changed();

 private:
  Role role_ = Role::owner;
  std::optional<std::string> syncError_;
  int index_ = 0;
  std::vector<int> visible_;
};

}  // namespace korvane::ui
