#pragma once

// The finance screens' shared pieces (rows kept in place, repository calls
// whose refusals the user sees), the bank page with its split dialog, and
// the expenses page with the receipt inbox, the expense editor and the
// receipt upload (finance_expenses.cpp).

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/src/bank/bank.h"
#include "core/src/base/errors.h"
#include "core/src/model/bank_transaction.h"
#include "core/src/model/expense.h"
#include "core/src/receipts/receipt_recognition.h"
#include "ui/common/asker.h"
#include "ui/common/dialogs.h"
#include "ui/common/qstr.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
struct ReceiptOwnData;
}  // namespace korvane

namespace korvane::ui {

// ---- Repository calls ----

// A refusal the screen does not answer itself: written to the error log as
// the global error hooks write it, and shown as an error notice, or as the
// dialog's error lines when `lines` is given (one per line of the message).
void reportFinanceError(StoreContext* context, const std::exception& error,
                        QStringList* lines = nullptr);

// True when `call` returned; otherwise the error is reported as above and
// nothing the user entered is touched.
template <class F>
bool financeCall(StoreContext* context, F&& call, QStringList* lines = nullptr) {
  try {
    std::forward<F>(call)();
    return true;
  } catch (const std::exception& e) {
    reportFinanceError(context, e, lines);
  }
  return false;
}

// ---- Rows kept in place ----

// The rows of a list by key; a row's content is asked for only when a view
// shows it and kept until the next refresh. A sync keeps the rows whose key
// stays (and so their delegates and focused fields), moves, inserts and
// removes the others.
class KeyedRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Rows of a finance screen")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { KeyRole = Qt::UserRole + 1, RowRole };
  using RowData = std::function<QVariantMap(const std::string& key)>;

  explicit KeyedRowsModel(QObject* parent = nullptr);
  void setRowData(RowData rowData) { rowData_ = std::move(rowData); }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Takes the keys in their order; every row's content is read anew.
  void sync(std::vector<std::string> keys);
  // Every row's content is read anew, the keys stay.
  void refresh();
  // Only this row's content is read anew.
  void refreshKey(const std::string& key);
  const std::vector<std::string>& keys() const { return keys_; }
  int count() const { return static_cast<int>(keys_.size()); }
  Q_INVOKABLE QVariantMap rowAt(int index) const;
  Q_INVOKABLE QString keyAt(int index) const;
  Q_INVOKABLE int indexOf(const QString& key) const;

 signals:
  void countChanged();

 private:
  const QVariantMap& rowOf(std::size_t i) const;
  RowData rowData_;
  std::vector<std::string> keys_;
  mutable std::unordered_map<std::string, QVariantMap> cache_;
};

// ---- Bank page ----

// The label of an allocation on a bank row: "RE-1001 119,00 €",
// "Ausgabe Telekom 16,68 €", "Konto 1800 50,00 €" or the kind's label.
std::string allocationLabel(const Store& store, const BankAllocation& allocation);

// A score of at least this is a sure proposal.
inline constexpr int kSureScore = 70;

// The entries of a row's menu for a transaction that is not settled: key and label.
std::vector<std::pair<std::string, std::string>> bankRowMenu(const BankTransaction& transaction);

// What a row shows and offers, the proposals given.
struct BankRowView {
  std::string title{};
  std::string subtitle{};
  std::string amount{};
  bool incoming = false;
  bool matched = false;
  std::vector<std::pair<std::string, std::string>> menu{};
  // Quick buttons: {"match" or "split", label}.
  std::vector<std::pair<std::string, std::string>> quick{};
  std::optional<std::string> quickDocId{};  // the document of "match"
};
BankRowView bankRowView(const Store& store, const BankTransaction& transaction,
                        const std::vector<MatchSuggestion>& suggestions,
                        const std::vector<BankAllocation>& split);

// The number of transactions "eindeutige zuordnen" books: matches, rounding
// rests and both sides of each reversal pair; zero without the right.
std::int64_t autoAllocationCount(Store& store);

// The expense "Neue Ausgabe daraus erfassen" makes of a payment: the
// counterparty as supplier, the purpose as note, one line at 19 % of the
// material category whose gross is the amount paid; where net and rounded
// tax miss it by a cent, the cent goes into a line at 0 %.
Expense expenseFromPayment(const BankTransaction& transaction);

// The transactions of a statement file: MT940 when the text looks like it,
// else CAMT or bank CSV. The bytes are UTF-8, else Windows-1252.
// FormatError with a German message when nothing can be read.
struct StatementRead {
  std::vector<BankTransaction> transactions{};
  std::vector<std::size_t> unreadableLines{};  // CSV rows left out
  std::size_t pendingSkipped = 0;              // CSV rows not booked yet, left out
};
StatementRead readStatement(std::string_view bytes, std::string_view fileName);
// The notice after an import: "5 Umsätze gelesen, 3 neu", the rows not
// booked yet and the CSV rows left out, when there were any.
std::string importNotice(const StatementRead& read, std::int64_t added);

class SplitBankModel;

class BankPageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(bool onlyOpen READ onlyOpen WRITE setOnlyOpen NOTIFY changed)
  Q_PROPERTY(KeyedRowsModel* rows READ rows CONSTANT)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
  Q_PROPERTY(QString rulesLabel READ rulesLabel NOTIFY changed)
  Q_PROPERTY(QString suggestionsLabel READ suggestionsLabel NOTIFY changed)
  Q_PROPERTY(QString autoLabel READ autoLabel NOTIFY changed)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
  Q_PROPERTY(bool canFetch READ canFetch CONSTANT)
  // A statement file is being read.
  Q_PROPERTY(bool importing READ importing NOTIFY changed)

 public:
  explicit BankPageModel(QObject* parent = nullptr);
  ~BankPageModel() override;
  void classBegin() override {}
  void componentComplete() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  bool onlyOpen() const { return onlyOpen_; }
  void setOnlyOpen(bool on);
  KeyedRowsModel* rows() const { return rows_; }
  int count() const { return rows_->count(); }
  QString totalText() const { return totalText_; }
  QString rulesLabel() const { return rulesLabel_; }
  QString suggestionsLabel() const { return suggestionsLabel_; }
  QString autoLabel() const { return autoLabel_; }
  bool canWrite() const { return canWrite_; }
  bool canFetch() const;
  bool importing() const { return importing_; }
  const Question& question() const { return asker_.current(); }

  // "eindeutige zuordnen".
  Q_INVOKABLE void autoAllocate();
  // "Kontoauszug importieren", after the file dialog.
  Q_INVOKABLE void importFile(const QUrl& file);
  // Reads the statement on a worker, so that a large file leaves the window
  // answering, then stores what it holds; `importing` until it is done.
  void importBytes(const QByteArray& bytes, const QString& fileName);
  // An entry of a row's menu by its key, a quick button by its kind.
  Q_INVOKABLE void rowAction(const QString& txId, const QString& key);
  Q_INVOKABLE void quick(const QString& txId, const QString& kind);
  // "Zuordnung aufheben": asks first.
  Q_INVOKABLE void unallocate(const QString& txId);
  // "Umsätze abrufen".
  Q_INVOKABLE void fetch(QQuickItem* page);
  Q_INVOKABLE void answer(int id, bool confirmed, const QVariantMap& values = {});

 signals:
  void storeContextChanged();
  void changed();
  void ask(int id, const QString& kind, const QVariantMap& content);

 private:
  Store* store() const;
  // After a change notice: total, counts, labels and rows.
  void rebuild();
  // The rows the filter keeps, newest first.
  void refilter();
  QVariantMap rowData(const std::string& txId);
  // The proposals of a row, from one index of the open documents per notice.
  const std::vector<MatchSuggestion>& suggestionsFor(const BankTransaction& t);
  std::vector<BankAllocation> splitFor(const BankTransaction& t);
  BankTransaction* tx(const QString& id) const;
  void pickDoc(const QString& txId);
  void pickExpense(const QString& txId);
  void newExpense(const QString& txId);
  void split(const QString& txId, const std::vector<BankAllocation>& initial);
  void ruleFrom(const QString& txId);
  void dropIndex();
  QCoro::Task<void> importTask(QByteArray bytes, QString fileName);

  QPointer<StoreContext> context_;
  bool complete_ = false;
  bool onlyOpen_ = true;
  KeyedRowsModel* rows_;
  QString totalText_, rulesLabel_, suggestionsLabel_, autoLabel_;
  bool canWrite_ = false;
  bool importing_ = false;
  Asker asker_;
  // Per change notice: the matcher and index of the open documents.
  std::unique_ptr<PaymentMatcher> matcher_;
  std::unique_ptr<SuggestionIndex> index_;
  std::unordered_map<std::string, std::vector<MatchSuggestion>> suggested_;
};

// The open documents a bank row can be matched with (open amount above zero).
std::vector<const SalesDoc*> openDocuments(Store& store);
// Their entries in "Offene Rechnung wählen": the suggested ones first, best
// first, with a star, then the rest in the given order.
QVariantList docPickerEntries(Store& store, const std::vector<const SalesDoc*>& open,
                              const std::vector<MatchSuggestion>& suggestions);
// "Offene Ausgabe wählen": the expenses with an open amount above zero.
QVariantList expensePickerEntries(const Store& store);

// The dialog "Umsatz aufteilen" over its working rows.
class SplitBankModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the bank page")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString info READ info CONSTANT)
  Q_PROPERTY(QString already READ already CONSTANT)
  Q_PROPERTY(KeyedRowsModel* rows READ rows CONSTANT)
  Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
  Q_PROPERTY(QVariantList invoices READ invoices NOTIFY changed)
  Q_PROPERTY(QVariantList expenses READ expenses NOTIFY changed)
  Q_PROPERTY(QString restText READ restText NOTIFY changed)
  Q_PROPERTY(QStringList errors READ errors NOTIFY changed)
  Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)

 public:
  SplitBankModel(StoreContext* context, const BankTransaction& transaction,
                 const std::vector<BankAllocation>& initial, QObject* parent = nullptr);

  QString title() const;
  QString info() const;
  QString already() const;
  KeyedRowsModel* rows() const { return rows_; }
  QVariantList kinds() const;
  QVariantList invoices() const { return invoices_; }
  QVariantList expenses() const { return expenses_; }
  QString restText() const;
  QStringList errors() const { return errors_; }
  bool canDelete() const { return parts_.size() > 1; }
  const std::vector<BankAllocation>& parts() const { return parts_; }
  Decimal rest() const;

  Q_INVOKABLE void setKind(int row, const QString& kind);
  Q_INVOKABLE void setDoc(int row, const QString& docId);
  Q_INVOKABLE void setExpense(int row, const QString& expenseId);
  Q_INVOKABLE void setAmount(int row, const QString& value);
  Q_INVOKABLE void setAccount(int row, const QString& text);
  Q_INVOKABLE void setNote(int row, const QString& text);
  Q_INVOKABLE void addRow();
  Q_INVOKABLE void removeRow(int row);
  // "Zuordnen": true when booked; the dialog then closes.
  Q_INVOKABLE bool save();

 signals:
  void changed();

 private:
  Store* store() const;
  void reload();  // lists, rest and rows after a change
  QVariantMap rowData(std::size_t i) const;
  bool valid(int row) const { return row >= 0 && row < static_cast<int>(parts_.size()); }
  QPointer<StoreContext> context_;
  BankTransaction tx_;
  std::vector<BankAllocation> parts_;
  std::vector<std::string> keys_;  // one per part, kept through removals
  int nextKey_ = 1;
  QVariantList invoices_, expenses_;
  std::map<std::string, Decimal> openOfDoc_, openOfExpense_;
  QStringList errors_;
  KeyedRowsModel* rows_;
};

// ---- Expenses page, expense editor, receipt upload ----

// The expense list's filters, in the order they apply.
struct ExpenseFilter {
  std::string query{};  // as typed
  bool onlyOpen = false;
  bool withoutReceipt = false;
  bool matches(const Expense& e, const std::string& lowerQuery) const;
};
// The filtered expenses, newest receipt date first.
std::vector<const Expense*> filteredExpenses(const Store& store, const ExpenseFilter& filter);
// "1 neuer Beleg im Eingangsordner", "2 neue Belege im Eingangsordner".
std::string inboxBanner(std::size_t pending);

// Receipts above this are not read.
inline constexpr std::int64_t kMaxReceiptBytes = 50LL * 1024 * 1024;

// One file of an upload batch.
using ReceiptFile = OpenedFile;
// A chosen or dropped file as a receipt of a batch: its name (without the
// folder) and bytes; none when it cannot be read, and, over 50 MiB, none
// with `tooLarge` set, unread.
std::optional<ReceiptFile> readReceiptFile(const QUrl& file, bool* tooLarge = nullptr);

// What the upload finds for a recognised receipt among the stored expenses.
struct UploadMatch {
  const Expense* duplicate = nullptr;  // the same receipt, stored already
  const Expense* waiting = nullptr;    // an expense still waiting for its receipt
};
UploadMatch uploadMatch(const Store& store, const Expense& proposal);
// The expense the editor opens with for a waiting one: a copy of it with the
// proposal's date, lines and the proposal's texts where they are not empty,
// and the bank rule's "Beleg fehlt" note taken out.
Expense mergeIntoWaiting(const Expense& waiting, const Expense& proposal);
// The editor's title for file i of n (0-based), with the waiting expense.
std::string uploadTitle(std::size_t i, std::size_t n, const Expense* waiting);
// The notice after a batch: "2 Belege gespeichert, 1 Zahlung zugeordnet".
std::string uploadNotice(std::size_t saved, std::int64_t assigned);

// The firm's own data that the recognition never takes for the supplier's.
ReceiptOwnData ownReceiptData(const Store& store);
// The distinct supplier names of the stored expenses.
std::vector<std::string> knownSuppliers(const Store& store);

class ExpenseEditorModel;

// The editor's construction withholding box for its working copy.
QVariantMap constructionTaxBox(const Store& store, const Expense& expense);

class ExpensesPageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY filterChanged)
  Q_PROPERTY(bool onlyOpen READ onlyOpen WRITE setOnlyOpen NOTIFY filterChanged)
  Q_PROPERTY(bool withoutReceipt READ withoutReceipt WRITE setWithoutReceipt NOTIFY filterChanged)
  Q_PROPERTY(KeyedRowsModel* rows READ rows CONSTANT)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(QString withoutReceiptLabel READ withoutReceiptLabel NOTIFY changed)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool dragging READ dragging WRITE setDragging NOTIFY draggingChanged)
  Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingChanged)
  Q_PROPERTY(QString bannerText READ bannerText NOTIFY pendingChanged)
  Q_PROPERTY(QString inboxTooltip READ inboxTooltip NOTIFY changed)

 public:
  explicit ExpensesPageModel(QObject* parent = nullptr);
  ~ExpensesPageModel() override;
  void classBegin() override {}
  void componentComplete() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString query() const { return qstr(filter_.query); }
  void setQuery(const QString& query);
  bool onlyOpen() const { return filter_.onlyOpen; }
  void setOnlyOpen(bool on);
  bool withoutReceipt() const { return filter_.withoutReceipt; }
  void setWithoutReceipt(bool on);
  KeyedRowsModel* rows() const { return rows_; }
  int count() const { return rows_->count(); }
  QString withoutReceiptLabel() const { return withoutReceiptLabel_; }
  bool canWrite() const { return canWrite_; }
  bool busy() const { return busy_; }
  bool dragging() const { return dragging_; }
  void setDragging(bool on);
  int pendingCount() const { return static_cast<int>(pending_.size()); }
  QString bannerText() const { return qstr(inboxBanner(pending_.size())); }
  QString inboxTooltip() const;
  const std::vector<std::string>& pending() const { return pending_; }
  const Question& question() const { return asker_.current(); }

  // "Ausgabe erfassen" and a tapped row (or a search hit).
  Q_INVOKABLE void newExpense();
  Q_INVOKABLE void openExpense(const QString& id);
  // "Belege hochladen" after the file dialog, and dropped files.
  Q_INVOKABLE void uploadFiles(const QList<QUrl>& files);
  Q_INVOKABLE void dropFiles(const QList<QUrl>& files);
  // The batch as (name, bytes); `onSaved` hears of each file whose expense was saved.
  void upload(std::vector<ReceiptFile> files, std::function<void(std::size_t)> onSaved = {});
  // The folder dialog's choice.
  Q_INVOKABLE void chooseInbox(const QUrl& folder);
  Q_INVOKABLE void scanInbox();
  // "Jetzt prüfen".
  Q_INVOKABLE void processInbox();
  Q_INVOKABLE void answer(int id, bool confirmed, const QVariantMap& values = {});

 signals:
  void storeContextChanged();
  void filterChanged();
  void changed();
  void busyChanged();
  void draggingChanged();
  void pendingChanged();
  void ask(int id, const QString& kind, const QVariantMap& content);

 private:
  struct Batch;
  Store* store() const;
  void rebuild();
  void refilter();
  QVariantMap rowData(const std::string& id) const;
  void setBusy(bool on);
  void edit(ExpenseEditorModel* editor, std::function<void(bool saved)> done);
  void nextFile(std::shared_ptr<Batch> batch);
  void recognised(std::shared_ptr<Batch> batch, const RecognizedReceipt& receipt);
  void endBatch(const std::shared_ptr<Batch>& batch);

  QPointer<StoreContext> context_;
  bool complete_ = false;
  ExpenseFilter filter_;
  KeyedRowsModel* rows_;
  QString withoutReceiptLabel_;
  bool canWrite_ = false;
  bool busy_ = false;
  bool dragging_ = false;
  std::vector<std::string> pending_;
  QTimer scanTimer_;
  Asker asker_;
  QPointer<QFutureWatcher<RecognizedReceipt>> recognition_;
};

// What the expense dialog is opened with beside the expense.
struct ExpenseEditorOptions {
  std::optional<RecognizedReceipt> recognized{};  // drives the source banner
  std::optional<std::string> file{};              // attached on save
  std::string fileName{};
  std::optional<Expense> duplicate{};  // the same receipt, stored already
  std::string title{};                 // in place of the default title
};

// The expense dialog over a deep copy of one expense.
class ExpenseEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the finance pages")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
  Q_PROPERTY(QVariantMap banner READ banner CONSTANT)
  Q_PROPERTY(QString duplicateText READ duplicateText CONSTANT)
  Q_PROPERTY(QString eInvoiceDifference READ eInvoiceDifference NOTIFY changed)
  Q_PROPERTY(QVariantMap form READ form NOTIFY changed)
  Q_PROPERTY(KeyedRowsModel* lines READ lines CONSTANT)
  Q_PROPERTY(QVariantMap totals READ totals NOTIFY changed)
  Q_PROPERTY(QVariantList costCenters READ costCenters CONSTANT)
  Q_PROPERTY(QVariantList categories READ categories CONSTANT)
  Q_PROPERTY(QVariantMap taxBox READ taxBox NOTIFY changed)
  Q_PROPERTY(bool canWrite READ canWrite CONSTANT)
  Q_PROPERTY(bool canAsset READ canAsset NOTIFY changed)
  Q_PROPERTY(bool saved READ saved NOTIFY finished)

 public:
  using Options = ExpenseEditorOptions;
  ExpenseEditorModel(StoreContext* context, const Expense& expense, Options options = {},
                     QObject* parent = nullptr);

  QString title() const;
  bool isNew() const;
  QVariantMap banner() const { return banner_; }
  QString duplicateText() const { return duplicateText_; }
  // The fields changed from what the e-invoice says; empty when none or no e-invoice.
  QString eInvoiceDifference() const;
  QVariantMap form() const;
  KeyedRowsModel* lines() const { return lines_; }
  QVariantMap totals() const;
  QVariantList costCenters() const;
  QVariantList categories() const;
  QVariantMap taxBox() const;
  bool canWrite() const;
  bool canAsset() const;
  bool saved() const { return saved_; }
  const Expense& copy() const { return copy_; }
  const Question& question() const { return asker_.current(); }

  // Contacts that are not customers whose name holds the text.
  Q_INVOKABLE QVariantList supplierSuggestions(const QString& text) const;
  Q_INVOKABLE void setSupplier(const QString& text);
  Q_INVOKABLE void chooseSupplier(const QString& contactId);
  Q_INVOKABLE void setText(const QString& field, const QString& text);
  Q_INVOKABLE void setDate(const QDate& date);
  Q_INVOKABLE void setDueDate(const QDate& date);
  Q_INVOKABLE void clearDueDate();
  Q_INVOKABLE void setCostCenter(const QString& number);
  Q_INVOKABLE void setLineNet(int line, const QString& value);
  Q_INVOKABLE void setLineRate(int line, const QString& rate);
  Q_INVOKABLE void setLineCategory(int line, const QString& category);
  Q_INVOKABLE void setLineReverseCharge(int line, bool on);
  Q_INVOKABLE void addLine();
  Q_INVOKABLE void removeLine(int line);
  Q_INVOKABLE void markPaid();
  Q_INVOKABLE void setConstructionService(bool on);
  Q_INVOKABLE void withhold();
  // The attach button's file dialog choice: recognised and merged where empty.
  Q_INVOKABLE void attach(const QUrl& file);
  void attachBytes(const std::string& name, const std::string& bytes);
  // "Beleg herunterladen": {fileName, bytes}, empty when none is stored.
  Q_INVOKABLE QVariantMap storedReceipt() const;
  // "Speichern": true when stored; the dialog then closes.
  Q_INVOKABLE bool save();
  // "Löschen": asks first.
  Q_INVOKABLE void remove();
  // "Als Anlage erfassen".
  Q_INVOKABLE void asAsset(QQuickItem* page);
  Q_INVOKABLE void answer(int id, bool confirmed, const QVariantMap& values = {});
  // Closed without a save.
  Q_INVOKABLE void close();

 signals:
  void changed();
  void ask(int id, const QString& kind, const QVariantMap& content);
  void finished();

 private:
  Store* store() const;
  void touched();  // after an edit: lines and fields read anew
  QVariantMap lineData(std::size_t i) const;
  void mergeProposal(const Expense& proposal, bool foundLines, bool foundDate);
  bool validLine(int line) const {
    return line >= 0 && line < static_cast<int>(copy_.lines.size());
  }
  QPointer<StoreContext> context_;
  Expense given_;
  Expense copy_;
  std::vector<std::string> lineKeys_;
  int nextKey_ = 1;
  std::optional<std::string> file_;
  std::string fileName_;
  std::string title_;
  QVariantMap banner_;
  std::optional<Expense> eInvoice_;  // the values as the e-invoice gave them
  QString duplicateText_;
  bool saved_ = false;
  bool done_ = false;
  KeyedRowsModel* lines_;
  Asker asker_;
};

}  // namespace korvane::ui
