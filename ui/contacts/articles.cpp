#include "ui/contacts/articles.h"

#include <algorithm>

#include "core/src/bank/csv_import.h"
#include "core/src/base/de_format.h"
#include "core/src/base/text_case.h"
#include "data/src/store.h"
#include "data/src/store_import.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"
#include "ui/contacts/contacts.h"

namespace korvane::ui {

std::string unitLabelOf(std::string_view code) {
  for (const UnitChoice& u : unitChoices())
    if (u.code == code) return std::string(u.label);
  return std::string(code);
}

std::string articleDeleteQuestion(const Article& a) {
  const std::string name = trimmedText(a.name);
  return "Soll " + (name.empty() ? std::string("diesen Artikel") : "„" + name + "“") +
         " wirklich gelöscht werden? Bereits erstellte Belege behalten ihre Positionen.";
}

ArticleRow articleRow(const Article& a) {
  return {.id = a.id,
          .sortKey = a.name,
          .haystack = searchFold(a.number + " " + a.name + " " + a.description),
          .title = qstr(a.name),
          .subtitle = qstr(a.number + " · " + unitLabelOf(a.unitCode) + " · " +
                           std::string(label(a.taxKey))),
          .price = qstr(eur(a.price)),
          .isService = a.isService};
}

// ---- ArticlesPageModel ----

ArticlesPageModel::ArticlesPageModel(QObject* parent) : QAbstractListModel(parent) {}

Store* ArticlesPageModel::store() const { return context_ ? context_->store() : nullptr; }

void ArticlesPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &ArticlesPageModel::rebuild);
    connect(context_, &StoreContext::storeChanged, this, &ArticlesPageModel::rebuild);
  }
  emit storeContextChanged();
  rebuild();
}

void ArticlesPageModel::rebuild() {
  rows_.clear();
  if (Store* s = store()) {
    rows_.reserve(s->articles.size());
    for (const Article& a : s->articles) rows_.push_back(articleRow(a));
    // Once per change; a keystroke only filters. The repository's list keeps its order.
    std::stable_sort(rows_.begin(), rows_.end(), [](const ArticleRow& a, const ArticleRow& b) {
      return germanLess(a.sortKey, b.sortKey);
    });
  }
  refilter();
}

void ArticlesPageModel::refilter() {
  beginResetModel();
  shown_.clear();
  const std::string lower = searchFold(search_);
  for (const ArticleRow& r : rows_)
    if (lower.empty() || r.haystack.find(lower) != std::string::npos) shown_.push_back(&r);
  endResetModel();
  emit listChanged();
}

void ArticlesPageModel::setSearchText(const QString& text) {
  if (text.toStdString() == search_) return;
  search_ = text.toStdString();
  emit filterChanged();
  refilter();
}

std::vector<std::string> ArticlesPageModel::listedIds() const {
  std::vector<std::string> out;
  for (const ArticleRow* r : shown_) out.push_back(r->id);
  return out;
}

int ArticlesPageModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant ArticlesPageModel::data(const QModelIndex& index, int role) const {
  if (index.row() < 0 || index.row() >= count()) return {};
  const ArticleRow& r = *shown_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case ArticleIdRole:
      return qstr(r.id);
    case TitleRole:
      return r.title;
    case SubtitleRole:
      return r.subtitle;
    case PriceRole:
      return r.price;
    case ServiceRole:
      return r.isService;
    default:
      return {};
  }
}

QHash<int, QByteArray> ArticlesPageModel::roleNames() const {
  return {{ArticleIdRole, "articleId"},
          {TitleRole, "title"},
          {SubtitleRole, "subtitle"},
          {PriceRole, "price"},
          {ServiceRole, "isService"}};
}

bool ArticlesPageModel::importFile(const QUrl& file) {
  if (file.isEmpty()) return false;
  const auto bytes = chosenFileBytes(context_, file);
  return bytes && importBytes(*bytes);
}

bool ArticlesPageModel::importBytes(const QByteArray& bytes) {
  Store* s = store();
  if (!s) return false;
  return runImport(context_, [&] {
    std::size_t unnamed = 0;
    const auto rows = CsvImporter().articles(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &unnamed);
    const ImportCount n = importArticles(*s, rows);
    return importSummary("Artikel", "Artikel", n.imported, n.present, unnamed);
  });
}

// ---- ArticleEditorModel ----

ArticleEditorModel::ArticleEditorModel(QObject* parent) : QObject(parent) {}

Store* ArticleEditorModel::store() const { return context_ ? context_->store() : nullptr; }

void ArticleEditorModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

void ArticleEditorModel::start(const QString& articleId) {
  asker_.clear();
  const Article* stored =
      store() && !articleId.isEmpty() ? store()->article(articleId.toStdString()) : nullptr;
  if (stored) {
    given_ = *stored;
  } else {
    given_ = Article{};
    if (store()) given_.taxKey = store()->company().defaultTaxKey;
  }
  // A complete copy through the record's JSON form; the given one stays untouched.
  work_ = Article::fromJson(given_.toJson());
  title_ = stored ? qstr("Artikel " + given_.number) : QString("Neuer Artikel");
  emit changed();
}

bool ArticleEditorModel::isNew() const { return !store() || !store()->article(given_.id); }

QVariantMap ArticleEditorModel::form() const {
  return {
      {"name", qstr(work_.name)},
      {"number", qstr(work_.number)},
      {"description", qstr(work_.description)},
      {"price", qstr(work_.price.toString())},
      {"purchasePrice", work_.purchasePrice ? qstr(work_.purchasePrice->toString()) : QString()},
      {"unitCode", qstr(work_.unitCode)},
      {"taxKey", qstr(name(work_.taxKey))},
      {"isService", work_.isService}};
}

void ArticleEditorModel::set(const QString& key, const QString& text) {
  const std::string v = text.toStdString();
  if (key == "name") work_.name = v;
  if (key == "number") work_.number = v;
  if (key == "description") work_.description = v;
  emit changed();
}

void ArticleEditorModel::setPrice(const QString& value) {
  Decimal d;
  work_.price = !value.isEmpty() && Decimal::tryParse(value.toStdString(), d) ? d : Decimal();
  emit changed();
}

void ArticleEditorModel::setPurchasePrice(const QString& value) {
  Decimal d;
  work_.purchasePrice = !value.isEmpty() && Decimal::tryParse(value.toStdString(), d)
                            ? std::optional<Decimal>(d)
                            : std::nullopt;
  emit changed();
}

void ArticleEditorModel::setUnit(const QString& code) {
  work_.unitCode = code.toStdString();
  emit changed();
}

void ArticleEditorModel::setTaxKey(const QString& key) {
  work_.taxKey = taxKeyFromName(key.toStdString());
  emit changed();
}

void ArticleEditorModel::setService(bool on) {
  work_.isService = on;
  emit changed();
}

bool ArticleEditorModel::save() {
  if (!store()) return false;
  if (trimmedText(work_.name).empty()) {
    context_->toast("Bezeichnung fehlt", true);
    return false;
  }
  // The repository takes a fresh copy and puts it into its list only when
  // the write succeeded; the working copy never enters the list.
  Json map = work_.toJson();
  map["id"] = given_.id;
  Article next = Article::fromJson(map);
  if (!storeCall(context_, [&] { store()->saveArticle(next); })) return false;
  emit finished();
  return true;
}

void ArticleEditorModel::remove() {
  if (!store() || isNew()) return;
  const Question q = asker_.ask("confirm",
                                {{"title", "Artikel löschen?"},
                                 {"message", qstr(articleDeleteQuestion(given_))},
                                 {"ok", "Löschen"},
                                 {"danger", true}},
                                [this](bool confirmed, const QVariantMap&) {
                                  if (!confirmed || !store()) return;
                                  if (storeCall(context_, [&] { store()->deleteArticle(given_); }))
                                    emit finished();
                                });
  emit ask(q.id, q.kind, q.content);
}

void ArticleEditorModel::answer(int id, bool confirmed) {
  if (Asker::Resume resume = asker_.take(id)) resume(confirmed, {});
}

}  // namespace korvane::ui
