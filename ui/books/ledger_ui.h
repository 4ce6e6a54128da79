#pragma once

// The ledger page ("Hauptbuch"): one state holds the period, the filters,
// the account of the sheet and the consultant's list; each of its seven
// tabs is a model that computes only while it is on screen. A change notice
// or a new period recomputes the tab on screen and marks the others stale;
// a stale tab keeps nothing that points into the repository's ledger.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/ledger/advisor_balance.h"
#include "core/src/ledger/closing.h"
#include "core/src/ledger/ledger.h"
#include "core/src/ledger/manual_booking.h"
#include "ui/books/books_common.h"
#include "ui/common/asker.h"
#include "ui/common/qstr.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

class LedgerPageState;

// ---- pure parts, shared with the benchmarks ----

// "<number> <account> <counter> <document> <text>" in lower case.
std::string journalHaystack(const LedgerBooking& b);
// "<date>  <debit> an <credit>  <amount>".
std::string journalTitle(const LedgerBooking& b);
// Document, text, "darin Steuer …", "KOST1 …", "KOST2 …", joined by " · ".
std::string journalSubtitle(const LedgerBooking& b);
// Every calendar year of a booking and `current`, ascending.
std::vector<int> ledgerYears(const Ledger& ledger, int current);

// The journal of a period: the bookings of the days from `from` to `to`,
// read in place from the ledger, and those whose text holds the query. It
// points into the ledger, so it is reset or cleared whenever that changes.
class JournalIndex {
 public:
  void reset(const Ledger& ledger, const Date& from, const Date& to, bool onlyFixed);
  // The bookings passing the query, in ledger order.
  const std::vector<const LedgerBooking*>& filter(std::string_view query);
  const std::vector<const LedgerBooking*>& shown() const { return shown_; }
  const LedgerBooking& at(std::size_t row) const { return *shown_[row]; }
  void clear();

 private:
  std::vector<const LedgerBooking*> inPeriod_;
  std::vector<const LedgerBooking*> shown_;
  // The lower-case texts of the bookings in the period, one after the other
  // with a line break between, made at the first search of the period.
  std::string texts_;
  std::vector<std::size_t> starts_;
  bool indexed_ = false;
};

// Account sheet CSV, "Datum;Buchungsnr.;…;Saldo".
std::string accountSheetCsv(const AccountSheet& sheet, const Date& from);
// The consultant comparison, "Konto;Bezeichnung;Korvane;Kanzlei;Differenz".
std::string comparisonCsv(const std::vector<BalanceDifference>& rows);
// "Konten " and the first 12 accounts, " …" after them when there are more.
std::string accountsLine(const std::vector<std::string>& accounts);
// Balance sheet and income statement, "Position;<year>;<year - 1>".
std::string closingCsv(const BalanceSheet& sheet, const std::vector<StatementRow>& pnl, int year);

// A closing proposal by what it books, so that an unticked proposal stays
// unticked however the list moves.
using ProposalKey = std::tuple<std::string, std::string, std::string, std::string, std::int64_t>;
ProposalKey proposalKey(const ClosingProposal& p);

// A tab of the page: computes from the state while on screen.
class LedgerTab {
 public:
  virtual ~LedgerTab() = default;
  virtual void compute(LedgerPageState& state) = 0;
  // Keeps nothing that points into the ledger.
  virtual void drop() = 0;
};

// A tab drawn as rows, computed from the state that made it.
class LedgerRowsTab : public BookRowsModel, public LedgerTab {
  Q_OBJECT

 public:
  explicit LedgerRowsTab(LedgerPageState* state);

 protected:
  LedgerPageState* state_;
};

// A tab of account rows copied out of the ledger, so that nothing needs
// dropping; a tapped row shows its account on the "Kontoblatt".
class LedgerAccountRowsTab : public LedgerRowsTab {
  Q_OBJECT

 public:
  using LedgerRowsTab::LedgerRowsTab;
  void drop() override {}
  // Rows that cannot be tapped open nothing.
  Q_INVOKABLE void open(int row);

 signals:
  void rowsChanged();
};

class JournalModel : public LedgerRowsTab {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the ledger page")
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)

 public:
  using LedgerRowsTab::LedgerRowsTab;
  QString query() const { return qstr(query_); }
  void setQuery(const QString& query);
  BookRow row(int i) const override;
  void compute(LedgerPageState& state) override;
  void drop() override;

 signals:
  void queryChanged();

 protected:
  int size() const override { return static_cast<int>(index_.shown().size()); }

 private:
  std::string query_;
  JournalIndex index_;
};

class AccountSheetModel : public LedgerRowsTab {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the ledger page")
  Q_PROPERTY(bool hasSheet READ hasSheet NOTIFY sheetChanged)
  Q_PROPERTY(QString heading READ heading NOTIFY sheetChanged)

 public:
  using LedgerRowsTab::LedgerRowsTab;
  bool hasSheet() const { return sheet_.has_value(); }
  QString heading() const { return heading_; }
  const std::optional<AccountSheet>& sheet() const { return sheet_; }
  BookRow row(int i) const override;
  void compute(LedgerPageState& state) override;
  void drop() override;

  // The first 30 accounts whose "<number> <name>" holds the text, as that text.
  Q_INVOKABLE QStringList suggestions(const QString& text) const;
  // Enter in the field: the first word of the input is the account.
  Q_INVOKABLE void enter(const QString& text);
  Q_INVOKABLE void choose(const QString& suggestion);
  Q_INVOKABLE QByteArray csvBytes() const;
  Q_INVOKABLE QString csvName() const;

 signals:
  void sheetChanged();

 protected:
  int size() const override { return sheet_ ? static_cast<int>(sheet_->rows.size()) : 0; }

 private:
  std::optional<AccountSheet> sheet_;
  QString heading_;
  // "<number> <name>" of every account, and the same in lower case.
  std::vector<std::pair<std::string, std::string>> accounts_;
  std::vector<std::pair<std::string, std::string>> counterNames_;
};

class TrialBalanceModel : public LedgerAccountRowsTab {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the ledger page")
  Q_PROPERTY(QString heading READ heading NOTIFY rowsChanged)

 public:
  using LedgerAccountRowsTab::LedgerAccountRowsTab;
  QString heading() const { return heading_; }
  const std::vector<SusaRow>& rows() const { return rows_; }
  BookRow row(int i) const override;
  void compute(LedgerPageState& state) override;
  Q_INVOKABLE QByteArray csvBytes() const;
  Q_INVOKABLE QString csvName() const;

 protected:
  int size() const override { return static_cast<int>(rows_.size()); }

 private:
  std::vector<SusaRow> rows_;
  QString heading_;
};

class ManualBookingsModel : public LedgerRowsTab {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the ledger page")

 public:
  struct Item {
    ManualBooking booking;
    bool locked = false;
    bool reversed = false;
  };
  using LedgerRowsTab::LedgerRowsTab;
  const std::vector<Item>& items() const { return items_; }
  BookRow row(int i) const override;
  void compute(LedgerPageState& state) override;
  void drop() override;
  // The row menu's "storno" and "del"; "edit" opens the dialog in QML.
  Q_INVOKABLE void act(const QString& bookingId, const QString& value);

 protected:
  int size() const override { return static_cast<int>(items_.size()); }

 private:
  std::vector<Item> items_;
  bool canWrite_ = false;
};

class ComparisonModel : public LedgerAccountRowsTab {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the ledger page")
  Q_PROPERTY(QString status READ status NOTIFY rowsChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY rowsChanged)

 public:
  using LedgerAccountRowsTab::LedgerAccountRowsTab;
  QString status() const { return status_; }
  bool loaded() const;
  const std::vector<BalanceDifference>& rows() const { return rows_; }
  BookRow row(int i) const override;
  void compute(LedgerPageState& state) override;
  Q_INVOKABLE QByteArray csvBytes() const;
  Q_INVOKABLE QString csvName() const;

 protected:
  int size() const override { return static_cast<int>(rows_.size()); }

 private:
  std::vector<BalanceDifference> rows_;
  QString status_;
};

// The VAT view: box lines and the texts below them.
class VatViewModel : public QObject, public LedgerTab {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the ledger page")
  // {kz, label, base, tax} with base and tax as texts, empty when none.
  Q_PROPERTY(QVariantList boxes READ boxes NOTIFY changed)
  Q_PROPERTY(QVariantMap payable READ payable NOTIFY changed)
  Q_PROPERTY(QString cashNote READ cashNote NOTIFY changed)
  Q_PROPERTY(QString agreement READ agreement NOTIFY changed)
  Q_PROPERTY(bool deviates READ deviates NOTIFY changed)
  Q_PROPERTY(QString unassigned READ unassigned NOTIFY changed)

 public:
  explicit VatViewModel(QObject* parent = nullptr) : QObject(parent) {}
  QVariantList boxes() const { return boxes_; }
  QVariantMap payable() const { return payable_; }
  QString cashNote() const { return cashNote_; }
  QString agreement() const { return agreement_; }
  bool deviates() const { return deviates_; }
  QString unassigned() const { return unassigned_; }
  void compute(LedgerPageState& state) override;
  void drop() override {}

 signals:
  void changed();

 private:
  QVariantList boxes_;
  QVariantMap payable_;
  QString cashNote_, agreement_, unassigned_;
  bool deviates_ = false;
};

// The closing view of the fiscal year that begins in `year`.
class ClosingViewModel : public QObject, public LedgerTab {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the ledger page")
  Q_PROPERTY(QString intro READ intro NOTIFY changed)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
  // {title, reason, checked}
  Q_PROPERTY(QVariantList proposals READ proposals NOTIFY changed)
  Q_PROPERTY(bool canBook READ canBook NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // Tables {title, rows: [{position, accounts, year, previous, bold}], total}
  Q_PROPERTY(QVariantList tables READ tables NOTIFY changed)
  Q_PROPERTY(QString difference READ difference NOTIFY changed)
  Q_PROPERTY(QString unassigned READ unassigned NOTIFY changed)

 public:
  explicit ClosingViewModel(LedgerPageState* state);
  QString intro() const;
  bool canWrite() const { return canWrite_; }
  QVariantList proposals() const;
  bool canBook() const;
  bool busy() const { return busy_; }
  QVariantList tables() const { return tables_; }
  QString difference() const { return difference_; }
  QString unassigned() const { return unassigned_; }
  const std::vector<ClosingProposal>& proposalList() const { return proposals_; }
  void compute(LedgerPageState& state) override;
  void drop() override {}

  Q_INVOKABLE void setChecked(int index, bool checked);
  // "Ausgewählte buchen": asks, then books the ticked proposals.
  Q_INVOKABLE void bookChosen();
  Q_INVOKABLE QByteArray csvBytes() const;
  Q_INVOKABLE QString csvName() const;

 signals:
  void changed();

 private:
  std::vector<ClosingProposal> chosen() const;
  LedgerPageState* state_;
  int year_ = 0;
  bool canWrite_ = false;
  bool busy_ = false;
  std::vector<ClosingProposal> proposals_;
  std::set<ProposalKey> excluded_;
  std::optional<BalanceSheet> sheet_;
  std::vector<StatementRow> pnl_;
  QVariantList tables_;
  QString difference_, unassigned_;
};

class LedgerPageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
  Q_PROPERTY(int year READ year WRITE setYear NOTIFY periodChanged)
  Q_PROPERTY(int month READ month WRITE setMonth NOTIFY periodChanged)
  Q_PROPERTY(bool onlyFixed READ onlyFixed WRITE setOnlyFixed NOTIFY periodChanged)
  Q_PROPERTY(bool personsAsSum READ personsAsSum WRITE setPersonsAsSum NOTIFY periodChanged)
  Q_PROPERTY(QString periodText READ periodText NOTIFY periodChanged)
  Q_PROPERTY(QVariantList years READ years NOTIFY yearsChanged)
  Q_PROPERTY(QStringList months READ months CONSTANT)
  Q_PROPERTY(QString account READ account NOTIFY accountChanged)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY rightsChanged)
  Q_PROPERTY(JournalModel* journal READ journal CONSTANT)
  Q_PROPERTY(AccountSheetModel* sheet READ sheet CONSTANT)
  Q_PROPERTY(TrialBalanceModel* trialBalance READ trialBalance CONSTANT)
  Q_PROPERTY(ManualBookingsModel* bookings READ bookings CONSTANT)
  Q_PROPERTY(ComparisonModel* comparison READ comparison CONSTANT)
  Q_PROPERTY(VatViewModel* vat READ vat CONSTANT)
  Q_PROPERTY(ClosingViewModel* closing READ closing CONSTANT)

 public:
  enum Tab { journalTab, sheetTab, susaTab, bookingsTab, comparisonTab, vatTab, closingTab };
  Q_ENUM(Tab)

  explicit LedgerPageState(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  Store* store() const;
  int tab() const { return tab_; }
  void setTab(int tab);
  int year() const { return year_; }
  void setYear(int year);
  int month() const { return month_; }
  void setMonth(int month);
  bool onlyFixed() const { return onlyFixed_; }
  void setOnlyFixed(bool on);
  bool personsAsSum() const { return personsAsSum_; }
  void setPersonsAsSum(bool on);
  QString periodText() const;
  QVariantList years() const;
  QStringList months() const;
  QString account() const { return qstr(account_); }
  bool canWrite() const;

  JournalModel* journal() { return &journal_; }
  AccountSheetModel* sheet() { return &sheet_; }
  TrialBalanceModel* trialBalance() { return &susa_; }
  ManualBookingsModel* bookings() { return &bookings_; }
  ComparisonModel* comparison() { return &comparison_; }
  VatViewModel* vat() { return &vat_; }
  ClosingViewModel* closing() { return &closing_; }

  // The period of the present year and month: first and last day.
  std::pair<Date, Date> range() const;
  const std::string& accountNumber() const { return account_; }
  // Shows the account's sheet on the "Kontoblatt" tab.
  void showSheet(const std::string& account);
  void setAccount(const std::string& account);
  const std::optional<AdvisorBalanceImport>& advisor() const { return advisor_; }
  const std::string& advisorFile() const { return advisorFile_; }
  // Recomputes the tab on screen when it is stale.
  void refresh();
  void toast(const std::string& text, bool error = false) const;
  void ask(const QString& kind, QVariantMap content, Asker::Resume resume);
  const Question& question() const { return asker_.current(); }

  // "Eröffnungsbuchungen aus Saldenliste": asks, then has the file chosen.
  Q_INVOKABLE void importOpening();
  // "Saldenliste der Kanzlei": has the file chosen.
  Q_INVOKABLE void loadAdvisor();
  // The file the page's file dialog gave for `purpose` ("opening", "advisor").
  Q_INVOKABLE void fileChosen(const QString& purpose, const QUrl& file);
  // The same with the file's bytes.
  void openingBytes(const QByteArray& bytes);
  void advisorBytes(const QByteArray& bytes, const std::string& fileName);
  Q_INVOKABLE void answer(int id, bool confirmed, const QVariantMap& values = {});

 signals:
  void storeContextChanged();
  void tabChanged();
  void periodChanged();
  void yearsChanged();
  void accountChanged();
  void rightsChanged();
  void ask(int id, const QString& kind, const QVariantMap& content);
  // The page opens its file dialog for `purpose`.
  void chooseFile(const QString& purpose);

 private:
  LedgerTab* tabModel(int tab);
  void changedOutside();  // a change notice
  void periodMoved();
  QPointer<StoreContext> context_;
  bool complete_ = false;
  int tab_ = journalTab;
  int year_ = 0;
  int month_ = 0;
  bool onlyFixed_ = false;
  bool personsAsSum_ = true;
  std::string account_;
  std::optional<AdvisorBalanceImport> advisor_;
  std::string advisorFile_;
  std::vector<int> years_;
  std::vector<bool> stale_ = std::vector<bool>(7, true);
  Asker asker_;
  JournalModel journal_;
  AccountSheetModel sheet_;
  TrialBalanceModel susa_;
  ManualBookingsModel bookings_;
  ComparisonModel comparison_;
  VatViewModel vat_;
  ClosingViewModel closing_;
};

// The booking dialog ("Freie Buchung", "Buchung ändern") on a working copy.
class ManualBookingDialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // date, kind, account, accountName, counter, counterName, amount, tax,
  // document, text, kost, kost2
  Q_PROPERTY(QVariantMap form READ form NOTIFY changed)
  Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
  Q_PROPERTY(QVariantList taxes READ taxes NOTIFY changed)

 public:
  explicit ManualBookingDialogModel(QObject* parent = nullptr) : QObject(parent) {}
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString title() const { return title_; }
  QVariantMap form() const;
  QVariantList kinds() const;
  QVariantList taxes() const;
  const ManualBooking& working() const { return work_; }

  // A copy of the stored booking, or a new one dated today for an empty id.
  Q_INVOKABLE void start(const QString& bookingId);
  Q_INVOKABLE void setDate(const QDate& date);
  Q_INVOKABLE void setKind(const QString& kind);
  // "account", "counter", "document", "text", "kost", "kost2" as typed.
  Q_INVOKABLE void set(const QString& key, const QString& text);
  Q_INVOKABLE void setAmount(const QString& value);
  Q_INVOKABLE void setTax(const QString& value);
  // "Buchen": true when stored; `finished` follows.
  Q_INVOKABLE bool save();

 signals:
  void storeContextChanged();
  void changed();
  void finished();

 private:
  QString nameOf(const std::string& account) const;
  QPointer<StoreContext> context_;
  ManualBooking work_;
  std::optional<AccountChart> chart_;
  QString title_;
};

}  // namespace korvane::ui
