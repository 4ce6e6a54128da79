#pragma once

// The cash book page (opening, entries with their running balance, cash
// count, reversal, CSV) and the cash entry dialog.

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/src/model/cashbook.h"
#include "ui/common/asker.h"
#include "ui/finance/finance.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

// "Kassenbuch_" + the name with every run of characters other than ASCII
// letters, digits, "_" and "-" as one "_" + ".csv".
std::string cashCsvFileName(std::string_view bookName);
// The whole book as the file's bytes: one byte a character, "€" as 128.
std::string cashCsvBytes(const CashBook& book);
// The kinds a taking (sign +1) or a payment (sign -1) can be booked as.
std::vector<CashKind> cashKindsFor(bool taking);

class CashEntryModel;

class CashPageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(bool hasBook READ hasBook NOTIFY changed)
  Q_PROPERTY(QVariantList books READ books NOTIFY changed)
  Q_PROPERTY(int bookIndex READ bookIndex NOTIFY changed)
  Q_PROPERTY(QString bookId READ bookId NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString balanceText READ balanceText NOTIFY changed)
  Q_PROPERTY(QString openedText READ openedText NOTIFY changed)
  Q_PROPERTY(KeyedRowsModel* entries READ entries CONSTANT)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)

 public:
  explicit CashPageModel(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  bool hasBook() const { return book() != nullptr; }
  QVariantList books() const;
  int bookIndex() const;
  QString bookId() const { return book() ? qstr(book()->id) : QString(); }
  QString title() const;
  QString balanceText() const;
  QString openedText() const;
  KeyedRowsModel* entries() const { return entries_; }
  bool canWrite() const;
  const CashBook* book() const;
  const Question& question() const { return asker_.current(); }

  Q_INVOKABLE void choose(const QString& bookId);
  // "Kasse eröffnen" and "Weitere Kasse eröffnen".
  Q_INVOKABLE void openBook();
  // "Einnahme" and "Ausgabe".
  Q_INVOKABLE void enter(bool taking);
  // "Kassensturz", and its dialog's two lines for a date and a counted amount.
  Q_INVOKABLE void count();
  Q_INVOKABLE QVariantMap countPreview(const QDate& date, const QString& counted) const;
  // "Stornieren": asks first.
  Q_INVOKABLE void reverse(const QString& entryId);
  // "Kassenbuch als CSV exportieren": {fileName, bytes}.
  Q_INVOKABLE QVariantMap csv() const;
  Q_INVOKABLE void answer(int id, bool confirmed, const QVariantMap& values = {});

 signals:
  void storeContextChanged();
  void changed();
  void ask(int id, const QString& kind, const QVariantMap& content);

 private:
  Store* store() const;
  CashBook* bookById(const std::string& id) const;
  void rebuild();
  QVariantMap rowData(const std::string& entryId) const;
  QPointer<StoreContext> context_;
  bool complete_ = false;
  std::string chosen_;
  // The journal of the book shown: each entry with the balance after it.
  std::unordered_map<std::string, std::pair<CashEntry, Decimal>> journal_;
  KeyedRowsModel* entries_;
  Asker asker_;
};

// The dialog "Bareinnahme buchen" / "Barausgabe buchen".
class CashEntryModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the cash book page")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
  Q_PROPERTY(QVariantList categories READ categories CONSTANT)
  Q_PROPERTY(QVariantList invoices READ invoices CONSTANT)
  Q_PROPERTY(QVariantList expenses READ expenses CONSTANT)
  Q_PROPERTY(QVariantMap form READ form NOTIFY changed)
  Q_PROPERTY(QStringList hints READ hints NOTIFY changed)
  Q_PROPERTY(QStringList errors READ errors NOTIFY changed)

 public:
  CashEntryModel(StoreContext* context, const std::string& bookId, bool taking,
                 QObject* parent = nullptr);

  QString title() const;
  QVariantList kinds() const;
  QVariantList categories() const;
  QVariantList invoices() const { return invoices_; }
  QVariantList expenses() const { return expenses_; }
  QVariantMap form() const;
  QStringList hints() const;
  QStringList errors() const { return errors_; }
  // The entry as it would be booked now.
  std::optional<CashEntry> draft() const;

  Q_INVOKABLE void setKind(const QString& kind);
  Q_INVOKABLE void chooseInvoice(const QString& docId);
  Q_INVOKABLE void chooseExpense(const QString& expenseId);
  Q_INVOKABLE void setDate(const QDate& date);
  // The gross amount as a decimal text ("." for the point), empty for none.
  Q_INVOKABLE void setAmount(const QString& value);
  Q_INVOKABLE void setReceipt(const QString& text);
  Q_INVOKABLE void setText(const QString& text);
  Q_INVOKABLE void setTaxRate(const QString& rate);
  Q_INVOKABLE void setCategory(const QString& category);
  // "Buchen": true when booked; the dialog then closes.
  Q_INVOKABLE bool book();

 signals:
  void changed();

 private:
  Store* store() const;
  CashBook* cashBook() const;
  QPointer<StoreContext> context_;
  std::string bookId_;
  bool taking_;
  CashKind kind_;
  LocalDateTime date_ = LocalDateTime::now();
  std::optional<Decimal> amount_;
  std::string receipt_, text_;
  std::optional<std::string> docId_, expenseId_;
  Decimal taxRate_ = 19;
  ExpenseCategory category_ = ExpenseCategory::other;
  QStringList errors_;
  QVariantList invoices_, expenses_;
  std::unordered_map<std::string, std::pair<Decimal, std::string>> docs_;  // open, text
};

}  // namespace korvane::ui
