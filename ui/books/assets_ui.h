#pragma once

// "Anlagen": the register of fixed assets with this year's depreciation and
// the book value at its end, the recurring expenses with their due run, and
// the asset dialog on a working copy.

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <string>

#include "core/src/ledger/assets.h"
#include "core/src/model/recurring_expense.h"
#include "core/src/model/expense.h"
#include "ui/common/asker.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// "linear, 36 Monate", "GWG", "Sammelposten", "Keine".
std::string methodShort(const FixedAsset& a);
// "monatlich", "vierteljährlich", "halbjährlich", "jährlich" or "alle n Monate".
std::string intervalText(int months);
// The dialog's hint lines, joined by line breaks.
std::string assetHint(const FixedAsset& a);
// A new asset from an expense: its supplier and number as the name, its
// date, net amount and id, and the method its cost suggests.
FixedAsset assetFromExpense(const Expense& expense, const std::string& number);

class AssetsPageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
  Q_PROPERTY(bool canEditRecurring READ canEditRecurring NOTIFY changed)
  Q_PROPERTY(QString depreciationHeader READ depreciationHeader NOTIFY changed)
  // {id, number, name, acquired, cost, method, depreciation, bookValue}
  Q_PROPERTY(QVariantList assets READ assets NOTIFY changed)
  // {id, active, title, subtitle, gross}
  Q_PROPERTY(QVariantList recurring READ recurring NOTIFY changed)
  Q_PROPERTY(bool anyDue READ anyDue NOTIFY changed)

 public:
  explicit AssetsPageModel(QObject* parent = nullptr) : QObject(parent) {}
  void classBegin() override {}
  void componentComplete() override;
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  bool canWrite() const { return canWrite_; }
  bool canEditRecurring() const;
  QString depreciationHeader() const { return depreciationHeader_; }
  QVariantList assets() const { return assets_; }
  QVariantList recurring() const { return recurring_; }
  bool anyDue() const { return anyDue_; }

  // "Fällige erzeugen".
  Q_INVOKABLE void generateDue();
  // The recurring expense editor for one of the list, or a new one for "".
  Q_INVOKABLE void editRecurring(QQuickItem* page, const QString& id);

 signals:
  void storeContextChanged();
  void changed();

 private:
  Store* store() const;
  void rebuild();
  QPointer<StoreContext> context_;
  bool complete_ = false;
  bool canWrite_ = false;
  bool anyDue_ = false;
  QString depreciationHeader_;
  QVariantList assets_, recurring_;
};

class AssetDialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
  // number, name, acquired, cost, method, usefulLife, account, disposed,
  // hasDisposed, note, linear
  Q_PROPERTY(QVariantMap form READ form NOTIFY changed)
  Q_PROPERTY(QString hint READ hint NOTIFY changed)
  Q_PROPERTY(QVariantList methods READ methods CONSTANT)

 public:
  explicit AssetDialogModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString title() const;
  bool isNew() const { return isNew_; }
  QVariantMap form() const;
  QString hint() const;
  QVariantList methods() const;
  const FixedAsset& working() const { return work_; }
  const Question& question() const { return asker_.current(); }

  // A copy of the stored asset, or a new one for an empty id.
  Q_INVOKABLE void start(const QString& assetId);
  // A new asset taken from the expense.
  void startFromExpense(const Expense& expense);
  // A copy of the given asset (as the expense editor hands it over).
  void startWith(const FixedAsset& asset);
  // "number", "name", "account", "note" as typed.
  Q_INVOKABLE void set(const QString& key, const QString& text);
  Q_INVOKABLE void setAcquired(const QDate& date);
  Q_INVOKABLE void setCost(const QString& value);
  Q_INVOKABLE void setMethod(const QString& method);
  Q_INVOKABLE void setUsefulLife(const QString& text);
  Q_INVOKABLE void setDisposed(const QDate& date);
  Q_INVOKABLE void clearDisposed();
  // "Speichern": checks the entries first; true when stored (`finished`
  // follows), otherwise the dialog stays with its entries.
  Q_INVOKABLE bool save();
  // "Löschen": asks, then deletes; `finished` follows.
  Q_INVOKABLE void remove();
  Q_INVOKABLE void answer(int id, bool confirmed);

 signals:
  void storeContextChanged();
  void changed();
  void ask(int id, const QString& kind, const QVariantMap& content);
  void finished();

 private:
  QPointer<StoreContext> context_;
  FixedAsset work_;
  bool isNew_ = true;
  Asker asker_;
};

// "Wiederkehrende Ausgabe" on a working copy: "Speichern" checks first and
// keeps the dialog with its entries after a refusal.
class RecurringExpenseModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
  // name, supplier, category, net, rate, interval, nextDate, endDate,
  // hasEnd, active, gross
  Q_PROPERTY(QVariantMap form READ form NOTIFY changed)
  // {value, label}
  Q_PROPERTY(QVariantList categories READ categories CONSTANT)

 public:
  explicit RecurringExpenseModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString title() const;
  bool isNew() const { return isNew_; }
  QVariantMap form() const;
  QVariantList categories() const;
  const RecurringExpense& working() const { return work_; }

  // A copy of the given one, or a new one with the defaults.
  void start(const std::optional<RecurringExpense>& expense);
  Q_INVOKABLE void setName(const QString& text);
  // Typed: the name without a contact.
  Q_INVOKABLE void setSupplier(const QString& text);
  Q_INVOKABLE void chooseSupplier(const QString& contactId);
  // {id, name} of the suppliers whose name contains the text, at most ten.
  Q_INVOKABLE QVariantList supplierSuggestions(const QString& text) const;
  Q_INVOKABLE void setCategory(const QString& category);
  Q_INVOKABLE void setNet(const QString& value);
  Q_INVOKABLE void setRate(int rate);
  Q_INVOKABLE void setInterval(int months);
  Q_INVOKABLE void setNextDate(const QDate& date);
  Q_INVOKABLE void setEndDate(const QDate& date);
  Q_INVOKABLE void clearEndDate();
  Q_INVOKABLE void setActive(bool on);
  // True when stored (`finished` follows).
  Q_INVOKABLE bool save();
  // "Löschen": at once, without a question; `finished` follows.
  Q_INVOKABLE void remove();

 signals:
  void storeContextChanged();
  void changed();
  void finished();

 private:
  ExpenseLine& line();
  QPointer<StoreContext> context_;
  RecurringExpense work_;
  bool isNew_ = true;
};

// The recurring expense dialog over the page's window.
void openRecurringExpenseDialog(QQuickItem* page, const std::optional<RecurringExpense>& expense);

// The asset dialog over the page's window, for the hook of the expense editor.
void openAssetDialog(QQuickItem* page, const std::optional<FixedAsset>& asset,
                     const std::optional<Expense>& fromExpense);

}  // namespace korvane::ui
