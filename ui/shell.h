#pragma once

// The main window: destinations by role, the side dock's slots, the floating
// dock, the bands above the page, and the periodic sync.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <string>
#include <vector>

#include "core/src/roles.h"
#include "core/src/sales_doc.h"
#include "ui/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

struct Destination {
  const char* label;
  const char* icon;  // name of the icon in the theme's icon font
  std::optional<Permission> permission;
};

// The order is part of the interface: the dashboard navigates by index.
const std::vector<Destination>& destinations();
constexpr int kSettingsIndex = 10;
constexpr int kContactsIndex = 5;
constexpr int kProjectsIndex = 4;
constexpr int kExpensesIndex = 6;
constexpr int kArticlesIndex = 11;
// The document list that shows documents of this type: offers, orders or invoices.
int docDestination(DocType type);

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
// The message of the repository's last failed sync run, none without one.
std::optional<std::string> syncErrorOf(const Store& store);

constexpr double kWideLayoutMinWidth = 900;
constexpr int kAutoSyncSeconds = 120;

// Everything it shows comes from the repository of `storeContext` and is
// read again at each of its change notices; without a repository it shows
// the owner's window with no bands.
class ShellModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY
                 storeContextChanged)
  Q_PROPERTY(int index READ index WRITE navigate NOTIFY changed)
  Q_PROPERTY(QVariantList visible READ visible NOTIFY changed)
  Q_PROPERTY(QVariantList dockItems READ dockItemsList NOTIFY changed)
  Q_PROPERTY(QVariantList floatItems READ floatItems NOTIFY changed)
  Q_PROPERTY(bool readOnly READ readOnly NOTIFY changed)
  Q_PROPERTY(QString band READ band NOTIFY changed)
  Q_PROPERTY(QString notes READ notes NOTIFY changed)
  Q_PROPERTY(bool dockLabels READ dockLabels NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QVariantMap selection READ selection NOTIFY selectionChanged)

 public:
  explicit ShellModel(QObject* parent = nullptr);

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);

  int index() const { return effectiveIndex(index_, visible_); }
  void navigate(int index);

  Role role() const { return role_; }
  QVariantList visible() const;
  QVariantList dockItemsList() const;
  QVariantList floatItems() const;
  bool readOnly() const { return korvane::readOnly(role_); }
  QString band() const;
  // The repository's sync notes, one a line; empty for none.
  QString notes() const { return notes_; }
  bool dockLabels() const { return dockLabels_; }
  QString title() const;
  // The record a search hit asked to open: {kind, id}; empty for none.
  QVariantMap selection() const { return selection_; }

  Q_INVOKABLE QString labelOf(int index) const;
  Q_INVOKABLE QString iconOf(int index) const;
  // Dock buttons and overflow for the height of the destination area.
  Q_INVOKABLE QVariantMap dock(double availableHeight) const;
  Q_INVOKABLE bool wide(double width) const { return width >= kWideLayoutMinWidth; }
  // The close button of the notes band.
  Q_INVOKABLE void clearNotes();
  // "Einklappen" / "Beschriftung einblenden": the device preference "dockLabels".
  Q_INVOKABLE void toggleDockLabels();
  // Shows the destination and hands the record on to its page.
  Q_INVOKABLE void openRecord(int destination, int kind, const QString& id);
  // One sync run when a sync session exists.
  Q_INVOKABLE void autoSync();

 signals:
  void changed();
  void storeContextChanged();
  void selectionChanged();
  // A page that can open the record (editor, project view) takes it from here.
  void recordRequested(int kind, const QString& id);

 private:
  Store* store() const;
  void rebuild();
  QPointer<StoreContext> context_;
  Role role_ = Role::owner;
  std::optional<std::string> syncError_;
  QString notes_;
  bool dockLabels_ = true;
  int index_ = 0;
  std::vector<int> visible_;
  QVariantMap selection_;
  QTimer syncTimer_;
};

}  // namespace korvane::ui
