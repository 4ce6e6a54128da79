#pragma once

// The articles page (search over the catalogue, sorted once per change), the
// article editor on a working copy, and the CSV import.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <string>
#include <vector>

#include "core/src/model/article.h"
#include "ui/common/asker.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// The label the unit field shows for the code, or the code itself.
std::string unitLabelOf(std::string_view code);
// "Soll „Name“ wirklich gelöscht werden? …", or "diesen Artikel" without a name.
std::string articleDeleteQuestion(const Article& a);

struct ArticleRow {
  std::string id{};
  std::string sortKey{};   // the name, in German order
  std::string haystack{};  // searchFold: number, name, description
  QString title{}, subtitle{}, price{};
  bool isService = false;
};
ArticleRow articleRow(const Article& a);

class ArticlesPageModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filterChanged)
  Q_PROPERTY(int count READ count NOTIFY listChanged)

 public:
  enum Role { ArticleIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, PriceRole, ServiceRole };

  explicit ArticlesPageModel(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override { rebuild(); }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString searchText() const { return QString::fromStdString(search_); }
  void setSearchText(const QString& text);
  int count() const { return static_cast<int>(shown_.size()); }
  std::vector<std::string> listedIds() const;

  Q_INVOKABLE bool importFile(const QUrl& file);
  Q_INVOKABLE bool importBytes(const QByteArray& bytes);

 signals:
  void storeContextChanged();
  void filterChanged();
  void listChanged();

 private:
  Store* store() const;
  void rebuild();
  void refilter();
  QPointer<StoreContext> context_;
  std::string search_;
  std::vector<ArticleRow> rows_;  // sorted by lower-case name
  std::vector<const ArticleRow*> shown_;
};

class ArticleEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
  Q_PROPERTY(QVariantMap form READ form NOTIFY changed)

 public:
  explicit ArticleEditorModel(QObject* parent = nullptr);

  // A copy of the stored article, or a new one with the firm's tax key.
  Q_INVOKABLE void start(const QString& articleId);
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString title() const { return title_; }
  bool isNew() const;
  QVariantMap form() const;
  const Article& working() const { return work_; }
  const Question& question() const { return asker_.current(); }

  // "name", "number", "description" as typed.
  Q_INVOKABLE void set(const QString& key, const QString& text);
  // Decimal texts of the decimal fields ("." or empty).
  Q_INVOKABLE void setPrice(const QString& value);
  Q_INVOKABLE void setPurchasePrice(const QString& value);
  Q_INVOKABLE void setUnit(const QString& code);
  Q_INVOKABLE void setTaxKey(const QString& key);
  Q_INVOKABLE void setService(bool on);
  // "Speichern": true when stored; `finished` follows.
  Q_INVOKABLE bool save();
  // "Löschen": asks first.
  Q_INVOKABLE void remove();
  Q_INVOKABLE void answer(int id, bool confirmed);

 signals:
  void storeContextChanged();
  void changed();
  void ask(int id, const QString& kind, const QVariantMap& content);
  void finished();

 private:
  Store* store() const;
  QPointer<StoreContext> context_;
  Article given_;
  Article work_;
  QString title_;
  Asker asker_;
};

}  // namespace korvane::ui
