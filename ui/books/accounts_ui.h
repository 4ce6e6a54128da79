#pragma once

// The chart of accounts ("Kontenplan"): standard, own, the consultant's and
// the contacts' personal accounts, searched and filtered by group; the
// account dialog on a working copy, and the consultant's chart taken over.

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <string>
#include <vector>

#include "core/src/ledger/ledger_accounts.h"
#include "ui/books/books_common.h"
#include "ui/common/qstr.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
struct ContactRecord;
}  // namespace korvane

namespace korvane::ui {

// "Doppelt vergeben: 10001 (A, B). Im Kontakt eine andere Nummer eintragen.",
// empty when no number is shared.
std::string duplicatesLine(const std::vector<ContactRecord>& contacts);
// Contacts that lack a personal account their role needs.
int contactsWithoutAccount(const std::vector<ContactRecord>& contacts);

class AccountsPageModel : public BookRowsModel, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY filterChanged)
  // "general", "debtors", "creditors" or "all".
  Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
  Q_PROPERTY(QString title READ title NOTIFY listChanged)
  Q_PROPERTY(bool canEdit READ canEdit NOTIFY listChanged)
  // "1 Kontakt ohne Personenkonto: vergeben"; empty when the button is not shown.
  Q_PROPERTY(QString assignLabel READ assignLabel NOTIFY listChanged)
  Q_PROPERTY(QString duplicates READ duplicates NOTIFY listChanged)

 public:
  explicit AccountsPageModel(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString query() const { return qstr(query_); }
  void setQuery(const QString& query);
  QString filter() const { return qstr(filter_); }
  void setFilter(const QString& filter);
  QString title() const { return title_; }
  bool canEdit() const { return canEdit_; }
  QString assignLabel() const { return assignLabel_; }
  QString duplicates() const { return duplicates_; }
  // The listed accounts' numbers, in order.
  std::vector<std::string> listed() const;
  BookRow row(int i) const override;

  Q_INVOKABLE void assignAll();
  Q_INVOKABLE void importFile(const QUrl& file);
  void importBytes(const QByteArray& bytes);

 signals:
  void storeContextChanged();
  void filterChanged();
  void listChanged();

 protected:
  int size() const override { return static_cast<int>(shown_.size()); }

 private:
  Store* store() const;
  void rebuild();
  void refilter();
  QPointer<StoreContext> context_;
  bool complete_ = false;
  std::string query_;
  std::string filter_ = "general";
  std::vector<LedgerAccount> accounts_;
  std::vector<std::string> haystacks_;
  std::vector<std::size_t> shown_;
  QString title_, assignLabel_, duplicates_;
  bool canEdit_ = false;
};

class LedgerAccountDialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
  // number, name, kind, function, rate, active, showRate
  Q_PROPERTY(QVariantMap form READ form NOTIFY changed)
  Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
  Q_PROPERTY(QVariantList functions READ functions CONSTANT)

 public:
  explicit LedgerAccountDialogModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString title() const { return title_; }
  bool isNew() const { return isNew_; }
  QVariantMap form() const;
  QVariantList kinds() const;
  QVariantList functions() const;
  const LedgerAccount& working() const { return work_; }

  // A copy of the account of that number, or a new one for an empty number.
  Q_INVOKABLE void start(const QString& number);
  Q_INVOKABLE void setNumber(const QString& text);
  Q_INVOKABLE void setName(const QString& text);
  Q_INVOKABLE void setKind(const QString& kind);
  Q_INVOKABLE void setFunction(const QString& function);
  Q_INVOKABLE void setRate(const QString& value);
  Q_INVOKABLE void setActive(bool active);
  // "Speichern": true when stored; `finished` follows.
  Q_INVOKABLE bool save();

 signals:
  void storeContextChanged();
  void changed();
  void finished();

 private:
  QPointer<StoreContext> context_;
  LedgerAccount work_;
  std::string number_;
  std::string chart_ = "SKR03";
  bool isNew_ = true;
  QString title_;
};

}  // namespace korvane::ui
