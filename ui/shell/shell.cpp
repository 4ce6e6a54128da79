#include "ui/shell/shell.h"

#include <map>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQuickWindow>
#include <algorithm>
#include <exception>

#include "data/src/store.h"

namespace korvane::ui {
namespace {

QVariantList intList(const std::vector<int>& v) {
  QVariantList l;
  for (int i : v) l << i;
  return l;
}

// The repository gains `syncError` with the sync client; until then no run
// can have failed.
template <class S>
std::optional<std::string> syncErrorIn(const S& store) {
  if constexpr (requires { store.syncError; })
    return store.syncError;
  else
    return std::nullopt;
}

}  // namespace

const std::vector<Destination>& destinations() {
  static const std::vector<Destination> kDests = {
      {"Übersicht", "dashboard", std::nullopt, "DashboardPage.qml"},
      {"Angebote", "request_quote", std::nullopt, "DocListPage.qml"},
      {"Aufträge", "task_alt", std::nullopt, "DocListPage.qml"},
      {"Rechnungen", "receipt_long", std::nullopt, "DocListPage.qml"},
      {"LV-Projekte", "table_chart", std::nullopt, "ProjectsPage.qml"},
      {"Kontakte", "contacts", std::nullopt, "ContactsPage.qml"},
      {"Ausgaben", "receipt", Permission::financeRead, "ExpensesPage.qml"},
      {"Bank", "account_balance", Permission::financeRead, "BankPage.qml"},
      {"Kasse", "point_of_sale", Permission::financeRead, "CashPage.qml"},
      {"Auswertungen", "insights", Permission::reportsExport, "ReportsPage.qml"},
      {"Einstellungen", "settings", std::nullopt, "SettingsPage.qml"},
      {"Artikel", "inventory_2", std::nullopt, "ArticlesPage.qml"},
      {"Wiederkehrend", "event_repeat", std::nullopt, "RecurringPage.qml"},
      {"Anlagen", "apartment", Permission::financeRead, "AssetsPage.qml"},
      {"Mitarbeiter", "badge", Permission::personnelRead, "StaffPage.qml"},
  };
  return kDests;
}

int docDestination(DocType type) {
  switch (type) {
    case DocType::offer:
      return 1;
    case DocType::orderConfirmation:
    case DocType::deliveryNote:
      return 2;
    default:
      return 3;  // invoices, credit notes, cancellations and their reminders
  }
}

std::vector<int> visibleDestinations(Role role) {
  std::vector<int> out;
  const auto& d = destinations();
  for (int i = 0; i < static_cast<int>(d.size()); ++i) {
    if (!d[i].permission || can(role, *d[i].permission)) out.push_back(i);
  }
  return out;
}

int effectiveIndex(int index, const std::vector<int>& visible) {
  if (std::find(visible.begin(), visible.end(), index) != visible.end()) return index;
  return visible.empty() ? 0 : visible.front();
}

std::vector<int> dockItems(const std::vector<int>& visible) {
  std::vector<int> out;
  std::copy_if(visible.begin(), visible.end(), std::back_inserter(out),
               [](int i) { return i != kSettingsIndex; });
  return out;
}

DockLayout dockLayout(const std::vector<int>& items, double availableHeight) {
  int slotCount = availableHeight > 0 ? static_cast<int>(availableHeight / 56) : 0;
  int n = static_cast<int>(items.size());
  if (slotCount >= n) return {items, {}};
  int shown = std::clamp(slotCount - 1, 0, n);
  return {{items.begin(), items.begin() + shown}, {items.begin() + shown, items.end()}};
}

std::vector<int> floatDockItems(const std::vector<int>& visible) {
  std::vector<int> out;
  for (int candidate : {0, 3, 7, 5}) {
    if (out.size() == 3) break;
    if (std::find(visible.begin(), visible.end(), candidate) != visible.end()) {
      out.push_back(candidate);
    }
  }
  return out;
}

std::string accessBand(Role role, const std::optional<std::string>& syncError) {
  std::string text;
  if (readOnly(role)) text = "Nur-Lese-Zugang (" + std::string(label(role)) + ")";
  if (syncError) {
    if (!text.empty()) text += " · ";
    text += "Abgleich fehlgeschlagen: " + *syncError;
  }
  return text;
}

std::optional<std::string> syncErrorOf(const Store& store) { return syncErrorIn(store); }

ShellModel::ShellModel(QObject* parent) : QObject(parent), visible_(visibleDestinations(role_)) {
  syncTimer_.setInterval(kAutoSyncSeconds * 1000);
  connect(&syncTimer_, &QTimer::timeout, this, &ShellModel::autoSync);
  syncTimer_.start();
  // Once as soon as the window is up, then with every tick.
  QTimer::singleShot(0, this, &ShellModel::autoSync);
}

void ShellModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    // `changed` also follows a change of the repository itself.
    connect(context_, &StoreContext::changed, this, &ShellModel::rebuild);
    connect(context_, &QObject::destroyed, this, [this] {
      context_ = nullptr;
      rebuild();
    });
  }
  rebuild();
  emit storeContextChanged();
}

Store* ShellModel::store() const { return context_ ? context_->store() : nullptr; }

void ShellModel::rebuild() {
  Store* s = store();
  role_ = s ? s->role() : Role::owner;
  syncError_ = s ? syncErrorOf(*s) : std::nullopt;
  QStringList lines;
  if (s)
    for (const std::string& n : s->syncNotes) lines << QString::fromStdString(n);
  notes_ = lines.join('\n');
  if (s) dockLabels_ = s->ui.dockLabels;
  visible_ = visibleDestinations(role_);
  index_ = effectiveIndex(index_, visible_);
  emit changed();
}

void ShellModel::navigate(int index) {
  // A destination the role may not see gives way to the first visible one.
  index = effectiveIndex(index, visible_);
  if (index == index_) return;
  index_ = index;
  emit changed();
}

void ShellModel::clearNotes() {
  Store* s = store();
  if (!s || s->syncNotes.empty()) return;
  s->syncNotes.clear();
  s->_notify();
}

void ShellModel::toggleDockLabels() {
  Store* s = store();
  if (!s) {
    dockLabels_ = !dockLabels_;
    emit changed();
    return;
  }
  s->ui.dockLabels = !s->ui.dockLabels;
  try {
    s->saveUi();
  } catch (const std::exception& e) {
    s->ui.dockLabels = !s->ui.dockLabels;
    context_->toast(QString::fromUtf8(e.what()), true);
  }
}

void ShellModel::openRecord(int destination, int kind, const QString& id) {
  navigate(destination);
  selection_ = {{"kind", kind}, {"id", id}};
  emit selectionChanged();
  emit recordRequested(kind, id);
}

void ShellModel::autoSync() {
  Store* s = store();
  // A tick during a run adds no waiter; the run under way reports itself.
  if (!s || !s->session || s->syncing) return;
  // Unawaited: the run reports through syncError and syncNotes, which the
  // band shows; an error beyond the server's goes to the toast.
  [](QPointer<ShellModel> self, Store* store) -> QCoro::Task<> {
    std::optional<std::string> failure;
    try {
      co_await store->sync();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (failure && self && self->context_)
      self->context_->toast(QString::fromStdString(*failure), true);
  }(QPointer<ShellModel>(this), s);
}

QVariantList ShellModel::visible() const { return intList(visible_); }

QVariantList ShellModel::dockItemsList() const { return intList(dockItems(visible_)); }

QVariantList ShellModel::floatItems() const { return intList(floatDockItems(visible_)); }

QString ShellModel::band() const { return QString::fromStdString(accessBand(role_, syncError_)); }

QString ShellModel::title() const { return labelOf(index()); }

QString ShellModel::labelOf(int i) const {
  const auto& d = destinations();
  return i >= 0 && i < static_cast<int>(d.size()) ? QString::fromUtf8(d[i].label) : QString();
}

QString ShellModel::iconOf(int i) const {
  const auto& d = destinations();
  return i >= 0 && i < static_cast<int>(d.size()) ? QString::fromUtf8(d[i].icon) : QString();
}

namespace {
std::map<int, const char*>& pageReplacements() {
  static std::map<int, const char*> replaced;
  return replaced;
}
}  // namespace

void replaceDestinationPage(int index, const char* page) {
  if (page)
    pageReplacements()[index] = page;
  else
    pageReplacements().erase(index);
}

QString ShellModel::pageOf(int i) const {
  if (auto it = pageReplacements().find(i); it != pageReplacements().end())
    return QString::fromUtf8(it->second);
  const auto& d = destinations();
  if (i < 0 || i >= static_cast<int>(d.size()) || !d[i].page)
    return QString::fromUtf8(kDefaultPage);
  return QString::fromUtf8(d[i].page);
}

QVariantMap ShellModel::dock(double availableHeight) const {
  DockLayout l = dockLayout(dockItems(visible_), availableHeight);
  return {{"buttons", intList(l.buttons)}, {"overflow", intList(l.overflow)}};
}

// --- ShellScope ----------------------------------------------------------------------------

namespace {
// Every scope of the run, so that a shell set up after the views below it
// still reaches them.
std::vector<ShellScope*>& allScopes() {
  static std::vector<ShellScope*> scopes;
  return scopes;
}
}  // namespace

ShellScope::ShellScope(QObject* owner) : QObject(owner) {
  allScopes().push_back(this);
  resolve();
}

ShellScope::~ShellScope() {
  auto& all = allScopes();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

ShellScope* ShellScope::qmlAttachedProperties(QObject* owner) { return new ShellScope(owner); }

bool ShellScope::compact() const {
  const ShellScope* s = source();
  return s && s->compact_;
}

QObject* ShellScope::drawer() const {
  const ShellScope* s = source();
  return s ? s->drawer_.data() : nullptr;
}

QQuickItem* ShellScope::shell() const {
  const ShellScope* s = source();
  return s ? s->shell_.data() : nullptr;
}

void ShellScope::setCompact(bool compact) {
  if (provides_ && compact_ == compact) return;
  compact_ = compact;
  becomeProvider();
  emit changed();
}

void ShellScope::setDrawer(QObject* drawer) {
  if (provides_ && drawer_ == drawer) return;
  drawer_ = drawer;
  becomeProvider();
  emit changed();
}

void ShellScope::setShell(QQuickItem* shell) {
  if (provides_ && shell_ == shell) return;
  shell_ = shell;
  becomeProvider();
  emit changed();
}

void ShellScope::openDrawer() const {
  if (QObject* d = drawer()) QMetaObject::invokeMethod(d, "open");
}

void ShellScope::becomeProvider() {
  if (provides_) return;
  provides_ = true;
  for (auto& c : watches_) disconnect(c);
  watches_.clear();
  upstream_ = nullptr;
  // The views below that looked before this scope existed.
  for (ShellScope* other : std::vector<ShellScope*>(allScopes()))
    if (other != this && !other->provides_) other->resolve();
}

void ShellScope::resolve() {
  if (provides_) return;
  for (auto& c : watches_) disconnect(c);
  watches_.clear();
  const ShellScope* before = upstream_.data();
  upstream_ = nullptr;
  auto providerAt = [](QObject* o) -> ShellScope* {
    auto* a = qobject_cast<ShellScope*>(qmlAttachedPropertiesObject<ShellScope>(o, false));
    return a && a->provides_ ? a : nullptr;
  };
  // First the items it is drawn in; then, for views in a popup or moved to
  // the overlay, the objects it was declared in.
  QObject* owner = parent();
  for (QQuickItem* item = qobject_cast<QQuickItem*>(owner); item && !upstream_;
       item = item->parentItem()) {
    watches_.push_back(connect(item, &QQuickItem::parentChanged, this, &ShellScope::resolve));
    if (item != owner) upstream_ = providerAt(item);
  }
  for (QObject* o = owner ? owner->parent() : nullptr; o && !upstream_; o = o->parent())
    upstream_ = providerAt(o);
  if (upstream_) {
    watches_.push_back(connect(upstream_, &ShellScope::changed, this, &ShellScope::changed));
    // The pointer clears itself; the views bound to it read the defaults.
    watches_.push_back(connect(upstream_, &QObject::destroyed, this, &ShellScope::changed));
  }
  if (upstream_.data() != before) emit changed();
}

QQuickItem* navigatorContext(QObject* window) {
  if (!window) return nullptr;
  auto* navigator = window->property("navigator").value<QQuickItem*>();
  return navigator ? navigator->property("currentItem").value<QQuickItem*>() : nullptr;
}

}  // namespace korvane::ui
