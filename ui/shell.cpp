/*
 * Works out which destinations a role may open and spreads them over the side dock, its overflow
 * and the floating dock. Free functions do this on plain lists of indices into one fixed table,
 * and ShellModel wraps their results for QML. The model keeps the role, the index, the visible
 * list and the sync error; its setters emit changed, and the getters compute the lists, band and
 * title from that state when read.
 */
#include "ui/shell.h"

#include <algorithm>

namespace korvane::ui {
namespace {

QVariantList toList(const std::vector<int>& v) {
  QVariantList l;
  for (int i : v) l << i;
  return l;
}

}  // namespace

// A row's position is its identity: kSettingsIndex = 10 and the candidates in floatDockItems count
// on this order, so a row added in the middle would shift them. A row without a permission is
// shown to every role.
const std::vector<Destination>& destinations() {
  static const std::vector<Destination> kDests = {
      {"Übersicht", "dashboard", std::nullopt},
      {"Angebote", "request_quote", std::nullopt},
      {"Aufträge", "task_alt", std::nullopt},
      {"Rechnungen", "receipt_long", std::nullopt},
      {"LV-Projekte", "table_chart", std::nullopt},
      {"Kontakte", "contacts", std::nullopt},
      {"Ausgaben", "receipt", Permission::financeRead},
      {"Bank", "account_balance", Permission::financeRead},
      {"Kasse", "point_of_sale", Permission::financeRead},
      {"Auswertungen", "insights", Permission::reportsExport},
      {"Einstellungen", "settings", std::nullopt},
      {"Artikel", "inventory_2", std::nullopt},
      {"Wiederkehrend", "event_repeat", std::nullopt},
      {"Anlagen", "apartment", Permission::financeRead},
      {"Mitarbeiter", "badge", Permission::personnelRead},
  };
  return kDests;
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
  // One slot is given up for the overflow's own button. With 14 items and a height of 600, 600 /
  // 56 gives 10 slots, so 9 buttons show and 5 items overflow; with a height of 0 all of them
  // overflow.
  int shown = std::clamp(slotCount - 1, 0, n);
  return {{items.begin(), items.begin() + shown}, {items.begin() + shown, items.end()}};
}

std::vector<int> floatDockItems(const std::vector<int>& visible) {
  std::vector<int> out;
  // Index 5 gets in only when one of the three before it is hidden: without 7 the result is 0, 3,
  // 5.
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

// role_ is declared before visible_, so it already holds its default here.
ShellModel::ShellModel(QObject* parent) : QObject(parent), visible_(visibleDestinations(role_)) {}

void ShellModel::navigate(int index) {
  if (index == index_) return;
  // A hidden index is stored as given; index() turns it into the first visible one on reading.
  index_ = index;
  emit changed();
}

void ShellModel::setRole(Role role) {
  role_ = role;
  visible_ = visibleDestinations(role);
  // Needs the new visible_: a page the new role may not see gives way to its first visible one.
  index_ = effectiveIndex(index_, visible_);
  emit changed();
}

void ShellModel::setSyncError(std::optional<std::string> error) {
  syncError_ = std::move(error);
  emit changed();
}

QVariantList ShellModel::visible() const { return toList(visible_); }

QVariantList ShellModel::dockItemsList() const { return toList(dockItems(visible_)); }

QVariantList ShellModel::floatItems() const { return toList(floatDockItems(visible_)); }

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

QVariantMap ShellModel::dock(double availableHeight) const {
  DockLayout l = dockLayout(dockItems(visible_), availableHeight);
  return {{"buttons", toList(l.buttons)}, {"overflow", toList(l.overflow)}};
}

}  // namespace korvane::ui
