#pragma once

// The main window: destinations by role, the side dock's slots, the floating
// dock, the bands above the page, and the periodic sync.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <string>
#include <vector>

#include "core/src/model/sales_doc.h"
#include "core/src/sync/roles.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

struct Destination {
  const char* label;
  const char* icon;  // name of the icon in the theme's icon font
  std::optional<Permission> permission;
  // The QML page the destination shows, based on DestinationPage; none: the
  // empty page with the destination's title, until its screen exists.
  const char* page = nullptr;
};
// The page of destinations without a screen of their own.
inline constexpr const char* kDefaultPage = "DestinationPage.qml";

// Another page in place of a destination's own, for measuring a start
// without it; null restores the destination's page.
void replaceDestinationPage(int index, const char* page);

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
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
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
  // The url of the destination's page, relative to the shell's QML folder.
  Q_INVOKABLE QString pageOf(int index) const;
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

// What views below the main window need of it, without wiring: the narrow
// layout's flag, the drawer and the shell with its page stack. The shell sets
// the values on its own item (`ShellScope.compact: ...`); any item inside it
// reads them from the nearest such item above it (`ShellScope.compact`).
// Outside a shell: not compact, no drawer, no shell.
class ShellScope : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("ShellScope is only used as an attached object")
  QML_ATTACHED(ShellScope)
  Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
  Q_PROPERTY(QObject* drawer READ drawer WRITE setDrawer NOTIFY changed)
  Q_PROPERTY(QQuickItem* shell READ shell WRITE setShell NOTIFY changed)
  Q_PROPERTY(bool found READ found NOTIFY changed)

 public:
  explicit ShellScope(QObject* owner);
  ~ShellScope() override;
  static ShellScope* qmlAttachedProperties(QObject* owner);

  bool compact() const;
  void setCompact(bool compact);
  QObject* drawer() const;
  void setDrawer(QObject* drawer);
  QQuickItem* shell() const;
  void setShell(QQuickItem* shell);
  bool found() const { return source() != nullptr; }
  // Opens the shell's navigation drawer; nothing without one.
  Q_INVOKABLE void openDrawer() const;

 signals:
  void changed();

 private:
  const ShellScope* source() const { return provides_ ? this : upstream_.data(); }
  void becomeProvider();
  void resolve();
  bool provides_ = false;
  bool compact_ = false;
  QPointer<QObject> drawer_;
  QPointer<QQuickItem> shell_;
  QPointer<ShellScope> upstream_;
  std::vector<QMetaObject::Connection> watches_;
};

// The current page of the main window's page stack, for work started after
// the first frame (reminders, the update check); null while the main window
// is not shown.
QQuickItem* navigatorContext(QObject* window);

}  // namespace korvane::ui
