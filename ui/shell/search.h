#pragma once

// The global search over the records the repository holds in memory.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/model/doc_query.h"
#include "core/src/sync/roles.h"
#include "data/src/store.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

enum class HitKind { document, contact, project, expense, article };

struct SearchHit {
  std::string group;
  std::string title;
  std::string subtitle;
  std::string icon;
  HitKind kind = HitKind::document;
  std::string id;       // of the record the hit opens
  int destination = 0;  // the main window's destination that shows it
};

// The documents newest first with their search texts, each made once when
// a query first reaches it; valid until the repository's lists change.
// With the repository's kept texts, a text outlives the index, so a change
// of one document does not fold all the others again.
class DocSearchIndex {
 public:
  DocSearchIndex(const RecordList<SalesDoc>& docs, const DocFigures& figures,
                 DocSearchTexts* kept = nullptr);
  std::size_t size() const { return docs_.size(); }
  const SalesDoc& doc(std::size_t i) const { return *docs_[i]; }
  // Lower case, as DocQuery::searchText gives it.
  const std::string& text(std::size_t i);

 private:
  const DocFigures& figures_;
  DocSearchTexts* kept_;
  std::vector<const SalesDoc*> docs_;
  std::vector<std::optional<std::string>> texts_;
};

struct SearchSources {
  const RecordList<SalesDoc>* docs = nullptr;
  const RecordList<ContactRecord>* contacts = nullptr;
  const RecordList<Project>* projects = nullptr;
  const RecordList<Expense>* expenses = nullptr;
  const RecordList<Article>* articles = nullptr;
  const DocFigures* figures = nullptr;  // gross amounts of the documents
  DocSearchIndex* docIndex = nullptr;   // made for this query when none is given
  Role role = Role::owner;
};

constexpr std::size_t kMaxHits = 40;

// Lower-cased, blank-separated tokens; every one must occur in a candidate.
std::vector<std::string> searchTokens(std::string_view query);
// Hits in group order, each group up to its limit. Groups follow the
// destinations' rights: expenses only for roles that may see finance.
std::vector<SearchHit> globalSearch(std::string_view query, const SearchSources& sources);

// The search dialog's state over the repository of `storeContext`. It reads
// the repository without following it: the hits change when the query does.
class SearchModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  Q_PROPERTY(QVariantList hits READ hits NOTIFY changed)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)

 public:
  explicit SearchModel(QObject* parent = nullptr);
  ~SearchModel() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString query() const { return query_; }
  void setQuery(const QString& q);
  // {group, title, subtitle, icon, kind, id, destination, firstOfGroup}
  QVariantList hits() const { return hits_; }
  // The query has text but nothing matched: "Nichts gefunden."
  bool empty() const { return !query_.trimmed().isEmpty() && hits_.isEmpty(); }

 signals:
  void changed();
  void storeContextChanged();

 private:
  void dropIndex();
  QPointer<StoreContext> context_;
  QString query_;
  QVariantList hits_;
  std::unique_ptr<BooksFigures> figures_;
  std::unique_ptr<DocSearchIndex> docIndex_;
};

}  // namespace korvane::ui
