#pragma once

// "Zahlungen vorbereiten": one SEPA credit transfer per open expense, the
// due ones chosen, edited by the user, written into one file for the online
// banking; the expenses paid are then marked as prepared.

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <string>
#include <vector>

#include "core/src/bank/sepa_transfer.h"
#include "ui/common/asker.h"
#include "ui/finance/finance.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

enum class TransferFormat { xml09, xml03, csv };

// A proposal is chosen when it can be sent and is due within 15 days (or has no due date).
bool transferPreselected(const TransferOrder& order, const LocalDateTime& now);
// "Betrag €" as typed: German notation ("1.234,50"), a plain point ("49.90")
// also; a text that is no number is 0.
Decimal transferAmount(std::string_view text);
// "Ueberweisungen_2025-03-07.xml" or ".csv".
std::string transferFileName(const Date& execution, TransferFormat format);
// The proposals for the repository's expenses and contacts.
std::vector<TransferOrder> transferOrders(const Store& store, bool includePrepared);
// The information line of a row: the expenses it pays, its due date, earlier
// preparations, "freie Überweisung"; its problems appended.
std::string transferInfo(const Store& store, const TransferOrder& order, const Date& today);
// The notice when the file was saved but the expenses could not be marked.
inline constexpr std::string_view kUnmarkedNotice =
    "Datei gespeichert, Ausgaben aber nicht als vorbereitet markiert: ";

class TransferPageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(KeyedRowsModel* rows READ rows CONSTANT)
  Q_PROPERTY(bool includePrepared READ includePrepared WRITE setIncludePrepared NOTIFY changed)
  Q_PROPERTY(QVariantList accounts READ accounts NOTIFY changed)
  Q_PROPERTY(int accountIndex READ accountIndex WRITE setAccountIndex NOTIFY changed)
  Q_PROPERTY(QDate executionDate READ executionDate WRITE setExecutionDate NOTIFY changed)
  Q_PROPERTY(QVariantList formats READ formats CONSTANT)
  Q_PROPERTY(int format READ format WRITE setFormat NOTIFY changed)
  Q_PROPERTY(bool batchBooking READ batchBooking WRITE setBatchBooking NOTIFY changed)
  Q_PROPERTY(QString sumText READ sumText NOTIFY changed)
  Q_PROPERTY(int chosenCount READ chosenCount NOTIFY changed)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)

 public:
  explicit TransferPageModel(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  KeyedRowsModel* rows() const { return rows_; }
  bool includePrepared() const { return includePrepared_; }
  void setIncludePrepared(bool on);
  QVariantList accounts() const;
  int accountIndex() const;
  void setAccountIndex(int index);
  QDate executionDate() const;
  void setExecutionDate(const QDate& date);
  QVariantList formats() const;
  int format() const { return static_cast<int>(format_); }
  void setFormat(int format);
  bool batchBooking() const { return batchBooking_; }
  void setBatchBooking(bool on);
  QString sumText() const;
  int chosenCount() const;
  bool canWrite() const;
  const Question& question() const { return asker_.current(); }
  // The chosen orders in row order.
  std::vector<TransferOrder> chosen() const;

  Q_INVOKABLE void setChosen(const QString& key, bool on);
  // "name", "iban", "bic", "amount", "reference".
  Q_INVOKABLE void setField(const QString& key, const QString& field, const QString& text);
  Q_INVOKABLE void addFree();
  Q_INVOKABLE void removeRow(const QString& key);
  // "Datei erzeugen": {fileName, bytes} for the save dialog, or empty after
  // a notice or the dialog "Bitte prüfen".
  Q_INVOKABLE QVariantMap prepareFile();
  // The save dialog's outcome: the expenses of a saved file are marked.
  Q_INVOKABLE void fileSaved(bool saved);
  Q_INVOKABLE void answer(int id, bool confirmed, const QVariantMap& values = {});

 signals:
  void storeContextChanged();
  void changed();
  void ask(int id, const QString& kind, const QVariantMap& content);

 private:
  struct Row {
    std::string key;
    TransferOrder order;
    bool chosen = false;
  };
  Store* store() const;
  void load();
  void notice();  // settings follow the repository; rows stay
  Row* row(const QString& key);
  QVariantMap rowData(const std::string& key) const;
  void syncRows();
  std::optional<SepaTransferFile> file() const;

  QPointer<StoreContext> context_;
  bool complete_ = false;
  std::vector<Row> lines_;
  int nextKey_ = 1;
  bool includePrepared_ = false;
  int accountIndex_ = 0;
  LocalDateTime execution_ = LocalDateTime::now();
  TransferFormat format_ = TransferFormat::xml09;
  bool batchBooking_ = false;
  std::optional<SepaTransferFile> written_;  // waits for the save dialog
  KeyedRowsModel* rows_;
  Asker asker_;
};

}  // namespace korvane::ui
