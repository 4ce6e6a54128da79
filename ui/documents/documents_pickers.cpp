// The contact and article search dialogs of the editor.
#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text_case.h"
#include "data/src/store.h"
#include "ui/documents/documents.h"

namespace korvane::ui {

// Only pointers are compared here. The rows are text copied from the store, so a record changed
// there afterwards stays as it was in the list until this, setKind() or reset() leads to another
// reload().
void PickerModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
  reload();
}

void PickerModel::setKind(const QString& kind) {
  if (kind == kind_) return;
  kind_ = kind;
  emit kindChanged();
  reload();
}

// Reads the store again even if the query was already empty; queryChanged() goes out through
// reload() and filter().
void PickerModel::reset() {
  query_.clear();
  reload();
}

QString PickerModel::emptyText() const {
  return kind_ == "articles" ? QString("Keine Artikel. Unter „Artikel“ anlegen.")
                             : QString("Kein Kontakt gefunden. Über „Neu“ anlegen.");
}

// The texts of every record are made once; a keystroke only looks in them.
void PickerModel::reload() {
  // shown_ holds pointers into rows_, so whatever changes rows_ must end in filter(), which builds
  // them anew. Without a store both end up empty.
  rows_.clear();
  Store* s = context_ ? context_->store() : nullptr;
  if (s && kind_ == "articles") {
    rows_.reserve(s->articles.size());
    for (const Article& a : s->articles)
      rows_.push_back({a.id, a.name, a.number + " · " + std::string(label(a.taxKey)),
                       fmtDe(a.price) + " €", searchFold(a.name + " " + a.number)});
  } else if (s) {
    // Each kind other than "articles" lands here. Suppliers are left out, and the postcode is
    // shown in the subtitle but isn't part of the searched text.
    rows_.reserve(s->contacts.size());
    for (const ContactRecord& c : s->contacts)
      if (c.role != ContactRole::supplier)
        rows_.push_back({c.id, c.displayName(), c.number + " · " + c.postcode + " " + c.city, "",
                         searchFold(c.name + " " + c.number + " " + c.city)});
  }
  filter();
}

void PickerModel::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  filter();
}

void PickerModel::filter() {
  beginResetModel();
  shown_.clear();
  // The query is folded by the same function as the haystacks, otherwise plain find() would miss
  // matches. An empty result shows each row.
  const std::string wanted = searchFold(query_.toStdString());
  for (const Row& r : rows_)
    if (wanted.empty() || r.haystack.find(wanted) != std::string::npos) shown_.push_back(&r);
  endResetModel();
  emit queryChanged();
}

int PickerModel::rowCount(const QModelIndex& parent) const {
  // A flat list: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant PickerModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(shown_.size())) return {};
  const Row& r = *shown_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case IdRole:
      return QString::fromStdString(r.id);
    case TitleRole:
      return QString::fromStdString(r.title);
    case SubtitleRole:
      return QString::fromStdString(r.subtitle);
    case TrailingRole:
      return QString::fromStdString(r.trailing);
    default:
      return {};
  }
}

QHash<int, QByteArray> PickerModel::roleNames() const {
  return {{IdRole, "recordId"},
          {TitleRole, "title"},
          {SubtitleRole, "subtitle"},
          {TrailingRole, "trailing"}};
}

QString PickerModel::idAt(int row) const {
  // A row outside the filtered list, such as -1 for no selection, gives an empty id.
  if (row < 0 || row >= static_cast<int>(shown_.size())) return {};
  return QString::fromStdString(shown_[static_cast<std::size_t>(row)]->id);
}

}  // namespace korvane::ui
