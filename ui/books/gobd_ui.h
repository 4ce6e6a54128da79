#pragma once

// The GoBD tools: the audit log page ("Änderungsprotokoll"), the status of
// the locked journal, the period lock section, the procedure documentation
// and the data export for a tax audit.

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "core/src/datev/procedure_doc.h"
#include "core/src/ledger/audit_entry.h"
#include "core/src/ledger/journal.h"
#include "core/src/model/bank_transaction.h"
#include "core/src/model/cashbook.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/contact_record.h"
#include "core/src/model/expense.h"
#include "core/src/model/sales_doc.h"
#include "mervask/src/api/record.h"
#include "ui/books/books_common.h"
#include "ui/common/asker.h"
#include "ui/common/qstr.h"
#include "ui/settings/settings.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// ---- pure parts ----

// The label of an area key, or the key itself outside the table.
std::string areaLabel(std::string_view key);
// "Zeitpunkt;Bereich;ID;Aktion;Detail;Benutzer", then one line per entry.
std::string auditCsv(std::span<const AuditEntry* const> entries);

struct AuditFilter {
  std::string area{};  // empty: every area
  std::optional<Date> from{};
  std::optional<Date> to{};
  std::string search{};  // as typed
  // `haystack`: action, detail, id and user in lower case.
  bool passes(const AuditEntry& e, const std::string& haystack,
              const std::string& lowerSearch) const;
};
std::string auditHaystack(const AuditEntry& e);

// The batches that touch [from, to): ending on or after `from`, starting before `to`.
std::vector<JournalBatch> batchesTouching(const std::vector<JournalBatch>& batches,
                                          const Date& from, const Date& to);
// The lines of "LIESMICH.txt": four, and a fifth with a journal.
std::vector<std::string> readMeLines(const std::string& label, bool withJournal);
// "Betriebspruefung_" and the label with "-" for "/", ".zip".
QString taxAuditFileName(const std::string& label);
// The mail channels of the procedure documentation.
std::string mailChannels(const std::string& smtpHost, bool smtpConfigured);

// What the tax-audit export reads, copied on the application thread so
// that the worker needs nothing of the repository.
struct TaxAuditInput {
  CompanySettings company{};
  std::vector<mervask::MervaskRecordSnapshot> audit{};
  std::vector<BankTransaction> bank{};
  std::vector<CashBook> cash{};
  std::vector<ContactRecord> contacts{};
  std::vector<SalesDoc> documents{};
  std::vector<Expense> expenses{};
  std::vector<JournalBatch> batches{};  // those that touch the period
  Date from{};
  Date to{};  // the first day after the period
  std::string label{};
  LocalDateTime created{};
};
// The archive: "Journal.csv" when there are batches, the tables with
// "index.xml" (Latin-1), "LIESMICH.txt". For a worker.
std::string taxAuditZip(TaxAuditInput input);

// ---- the audit log page ----

class AuditLogPageModel : public BookRowsModel, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadedChanged)
  Q_PROPERTY(QString error READ error NOTIFY loadedChanged)
  Q_PROPERTY(QString title READ title NOTIFY countChanged)
  Q_PROPERTY(QString area READ area WRITE setArea NOTIFY filterChanged)
  Q_PROPERTY(QDate from READ from NOTIFY filterChanged)
  Q_PROPERTY(QDate to READ to NOTIFY filterChanged)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY filterChanged)
  // {value, label}
  Q_PROPERTY(QVariantList areas READ areas CONSTANT)

 public:
  explicit AuditLogPageModel(QObject* parent = nullptr) : BookRowsModel(parent) {}
  void classBegin() override {}
  void componentComplete() override;
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  bool loading() const { return !loaded_ && error_.isEmpty(); }
  QString error() const { return error_; }
  QString title() const;
  QString area() const { return qstr(filter_.area); }
  void setArea(const QString& area);
  QDate from() const;
  QDate to() const;
  QString search() const { return qstr(filter_.search); }
  void setSearch(const QString& text);
  QVariantList areas() const;
  BookRow row(int i) const override;
  const std::vector<std::size_t>& shown() const { return shown_; }

  Q_INVOKABLE void setFrom(const QDate& date);
  Q_INVOKABLE void clearFrom();
  Q_INVOKABLE void setTo(const QDate& date);
  Q_INVOKABLE void clearTo();
  Q_INVOKABLE QByteArray csvBytes() const;
  Q_INVOKABLE QString csvName() const { return "Aenderungsprotokoll.csv"; }
  // Loads the entries now (the page does it once it is shown).
  void load();
  // Takes entries as loaded, for tests and the load's end.
  void take(std::vector<AuditEntry> entries, std::vector<std::string> haystacks);

 signals:
  void storeContextChanged();
  void loadedChanged();
  void filterChanged();

 protected:
  int size() const override { return static_cast<int>(shown_.size()); }

 private:
  void refilter();
  QPointer<StoreContext> context_;
  bool started_ = false;
  bool loaded_ = false;
  QString error_;
  AuditFilter filter_;
  std::vector<AuditEntry> entries_;
  std::vector<std::string> haystacks_;
  std::vector<std::size_t> shown_;
};

// ---- the journal status ----

class JournalStatusModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(bool ok READ ok NOTIFY changed)
  Q_PROPERTY(QStringList problems READ problems NOTIFY changed)
  // "Journal bis … nachtragen"; empty when the button is not offered.
  Q_PROPERTY(QString catchUpLabel READ catchUpLabel NOTIFY changed)
  Q_PROPERTY(bool hasBatches READ hasBatches NOTIFY changed)

 public:
  explicit JournalStatusModel(QObject* parent = nullptr) : QObject(parent) {}
  void classBegin() override {}
  void componentComplete() override;
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString text() const { return text_; }
  bool ok() const { return problems_.isEmpty(); }
  QStringList problems() const { return problems_; }
  QString catchUpLabel() const { return catchUp_; }
  bool hasBatches() const { return hasBatches_; }

  Q_INVOKABLE void catchUp();
  Q_INVOKABLE QByteArray csvBytes() const;
  Q_INVOKABLE QString csvName() const;

 signals:
  void storeContextChanged();
  void changed();

 private:
  void rebuild();
  QPointer<StoreContext> context_;
  bool complete_ = false;
  QString text_, catchUp_;
  QStringList problems_;
  bool hasBatches_ = false;
};

// ---- the period lock section ----

class PeriodLockSectionModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString lockText READ lockText NOTIFY changed)
  Q_PROPERTY(QString lockLabel READ lockLabel NOTIFY changed)
  Q_PROPERTY(bool canLock READ canLock NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // {value, label}: 0 "aus", 11, 15, 1
  Q_PROPERTY(QVariantList autoLockChoices READ autoLockChoices CONSTANT)
  // The settings page's working copy, when the section sits in that page.
  Q_PROPERTY(SettingsModel* settingsModel READ settingsModel WRITE setSettingsModel NOTIFY changed)
  // The working copy's automatic lock day, 0 for "aus".
  Q_PROPERTY(int hostedAutoLockDay READ hostedAutoLockDay NOTIFY changed)

 public:
  explicit PeriodLockSectionModel(QObject* parent = nullptr) : QObject(parent) {}
  void classBegin() override {}
  void componentComplete() override;
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString lockText() const { return lockText_; }
  QString lockLabel() const;
  bool canLock() const;
  bool busy() const { return busy_; }
  QVariantList autoLockChoices() const;
  SettingsModel* settingsModel() const { return settings_; }
  void setSettingsModel(SettingsModel* settings);
  int hostedAutoLockDay() const;
  // A choice of the drop-down into the working copy (the page then counts as changed).
  Q_INVOKABLE void chooseAutoLockDay(int day);
  // The last day of the month before the present one.
  Date candidate() const;
  const Question& question() const { return asker_.current(); }

  // "Bis … festschreiben": asks, then locks.
  Q_INVOKABLE void lock();
  Q_INVOKABLE void answer(int id, bool confirmed);

 signals:
  void storeContextChanged();
  void changed();
  void ask(int id, const QString& kind, const QVariantMap& content);

 private:
  void rebuild();
  QCoro::Task<> lockNow(Date day);
  QPointer<StoreContext> context_;
  QPointer<SettingsModel> settings_;
  bool complete_ = false;
  bool busy_ = false;
  QString lockText_;
  std::optional<Date> locked_;
  Asker asker_;
};

// The interim reports page's own working copy of the automatic lock day:
// chosen in its section, stored by its "Speichern".
class AutoLockSetting : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(int day READ day WRITE setDay NOTIFY changed)
  Q_PROPERTY(bool dirty READ dirty NOTIFY changed)
  Q_PROPERTY(bool canSave READ canSave NOTIFY changed)

 public:
  explicit AutoLockSetting(QObject* parent = nullptr) : QObject(parent) {}
  void classBegin() override {}
  void componentComplete() override;
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  int day() const { return day_; }
  void setDay(int day);
  bool dirty() const;
  bool canSave() const;
  Q_INVOKABLE bool save();

 signals:
  void storeContextChanged();
  void changed();

 private:
  int stored() const;
  QPointer<StoreContext> context_;
  bool complete_ = false;
  int day_ = 0;
};

// ---- procedure documentation and tax-audit export ----

class GobdToolsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  explicit GobdToolsModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  bool busy() const { return busy_; }

  // The facts of this installation; the anchor's window tells whether the
  // local API runs.
  ProcedureFacts facts(QQuickItem* anchor) const;
  // The procedure documentation, offered through `saveRequested`.
  Q_INVOKABLE void procedureDoc(QQuickItem* anchor);
  // The tax-audit export of [from, to), offered through `saveRequested`.
  Q_INVOKABLE void taxAudit(const QDate& from, const QDate& to, const QString& label);
  // The fiscal year that begins in `year`, labelled with the year.
  Q_INVOKABLE void taxAuditYear(int year);
  // The save dialog's outcome for a file of `kind`.
  Q_INVOKABLE void saveFinished(const QString& kind, bool saved);

 signals:
  void storeContextChanged();
  void busyChanged();
  // kind: "procedure" or "audit".
  void saveRequested(const QString& kind, const QString& fileName, const QByteArray& bytes);

 private:
  QCoro::Task<> exportNow(Date from, Date to, std::string label);
  void setBusy(bool busy);
  QPointer<StoreContext> context_;
  bool busy_ = false;
};

// The books' entry points in the hooks of the other screens.
void installBooksHooks();

}  // namespace korvane::ui
