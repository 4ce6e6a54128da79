#pragma once

// The global search over the records the repository holds in memory.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/article.h"
#include "core/src/contact_record.h"
#include "core/src/doc_query.h"
#include "core/src/expense.h"
#include "core/src/project.h"
#include "core/src/roles.h"
#include "core/src/sales_doc.h"

namespace korvane::ui {

enum class HitKind { document, contact, project, expense, article };

struct SearchHit {
  std::string group;
  std::string title;
  std::string subtitle;
  std::string icon;
  HitKind kind = HitKind::document;
  std::string id;  // of the record the hit opens
};

struct SearchSources {
  const std::vector<SalesDoc>* docs = nullptr;
  const std::vector<ContactRecord>* contacts = nullptr;
  const std::vector<Project>* projects = nullptr;
  const std::vector<Expense>* expenses = nullptr;
  const std::vector<Article>* articles = nullptr;
  const DocFigures* books = nullptr;
  Role role = Role::owner;
};

constexpr std::size_t kMaxHits = 40;

// Lower-cased, blank-separated tokens; every one must occur in a candidate.
std::vector<std::string> searchTokens(std::string_view query);
// Hits in group order, each group up to its limit; expenses only with financeRead.
std::vector<SearchHit> globalSearch(std::string_view query, const SearchSources& sources);

class SearchModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  Q_PROPERTY(QVariantList hits READ hits NOTIFY changed)
  Q_PROPERTY(bool empty READ empty NOTIFY changed)

 public:
  explicit SearchModel(QObject* parent = nullptr) : QObject(parent) {}
  void setSources(const SearchSources& sources) { sources_ = sources; }
  QString query() const { return query_; }
  void setQuery(const QString& q);
  QVariantList hits() const { return hits_; }
  // The query has text but nothing matched: "Nichts gefunden."
  bool empty() const { return !query_.trimmed().isEmpty() && hits_.isEmpty(); }

 signals:
  void changed();

 private:
  SearchSources sources_;
  QString query_;
  QVariantList hits_;
};

}  // namespace korvane::ui
