#pragma once

// The document editor and the document lists. The editor works on its own
// copy of one sales document and writes only through the repository; its
// page is one list of rows (the sections and the line rows), so that only
// the rows on screen exist. The lists filter, sort and add up a group of
// documents and export what they show.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/src/model/doc_query.h"
#include "core/src/model/recurring_plan.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sales/books.h"
#include "core/src/sales/invoice.h"
#include "core/src/sales/templates.h"
#include "ui/common/asker.h"
#include "ui/common/pdf_job.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// ---- Texts and rules of the editor ----

// "Rechnungsdatum", "Abschlagsdatum", "Lieferscheinsdatum": the type's label
// with "sdatum", and "rechnungsdatum" shortened to "datum".
std::string docDateLabel(DocType type);
// "USt 19 %", "USt 7,5 %", or the group's exemption reason or category text.
std::string taxRowLabel(const TaxBreakdown& group);
// The warning of doubled position numbers; empty when there are none.
std::string duplicateNumbersWarning(const std::vector<std::string>& numbers);
// "Zahlungserinnerung", "Mahnung", "Letzte Mahnung".
std::string reminderLevelLabel(std::int64_t level);
// Whole calendar days from the due date to today; negative before it, 0 without one.
std::int64_t daysOverdue(const std::optional<LocalDateTime>& due, const Date& today);
// The first date of a recurring plan: the same day of the following month, or
// that month's last day when it is shorter.
LocalDateTime recurringFirstDate(const LocalDateTime& docDate);
// The subject, or "Wiederkehrende Rechnung " and the recipient.
std::string recurringPlanName(const SalesDoc& doc);
// Title and file name of a document's PDF; the file name is safe on every
// file system (numbers like "RE/26/1000" hold separators).
std::string docPdfTitle(const SalesDoc& doc, bool withPaymentStatus);
std::string docPdfFileName(const SalesDoc& doc, bool withPaymentStatus);
std::string xrechnungFileName(const SalesDoc& doc);
std::string reminderPdfFileName(std::int64_t level, const SalesDoc& doc);
// The subject of an invoice made from a quote: the first "Angebot" becomes "Rechnung".
std::string invoiceSubjectFromOffer(std::string subject);

// One entry of a menu: the value that selects the action, and its text.
struct ActionEntry {
  std::string value;
  std::string label;
  bool operator==(const ActionEntry&) const = default;
};

// The entry points that wait for screens of their own; the entries that
// lead to an empty one are left out.
struct ActionHooks {
  bool mail = false;
  bool plan = false;
};

// The final-document action bar: whether "Zahlung" is offered, and the
// entries of "Weitere Aktionen" in their order.
struct FinalActions {
  bool payment = false;
  std::vector<ActionEntry> menu;
};
FinalActions finalActionsFor(const SalesDoc& doc, const Books& books, ActionHooks hooks);
// The draft's menu: recurring plan (plain invoices), mail preview, delete.
std::vector<ActionEntry> draftMenuFor(DocType type, ActionHooks hooks);
// The menu of one line row.
std::vector<ActionEntry> lineMenuFor(const DocLine& line, int index, int count);

// ---- The rows of the editor's page ----

// The page's rows: one per section and one per line, identified by a key
// ("recipient", "line:<id>"), changed in place so that the rows on screen
// keep their fields.
class DocRowsModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of the editor")

 public:
  enum Role { KindRole = Qt::UserRole + 1, LineIdRole, LineRole };
  using LineData = std::function<QVariantMap(const std::string& lineId)>;

  explicit DocRowsModel(LineData lineData, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Takes the new keys with the fewest inserts, moves and removals.
  void sync(const std::vector<std::string>& keys);
  // The line rows read their data again.
  void linesChanged();
  const std::vector<std::string>& keys() const { return keys_; }

 private:
  LineData lineData_;
  std::vector<std::string> keys_;
};

// ---- The editor ----

class DocPageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  // The stored document to show; or, with `newType`, a new one of that type.
  Q_PROPERTY(QString docId READ docId WRITE setDocId NOTIFY changed)
  Q_PROPERTY(QString newType READ newType WRITE setNewType NOTIFY changed)
  // The page, for the entry points of other screens.
  Q_PROPERTY(QQuickItem* page READ page WRITE setPage NOTIFY changed)
  // Wider than 1100 pixels: the totals stand in a column of their own.
  Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY changed)
  Q_PROPERTY(DocRowsModel* rows READ rows CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool overdue READ overdue NOTIFY changed)
  Q_PROPERTY(bool editable READ editable NOTIFY changed)
  Q_PROPERTY(bool dirty READ dirty NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
  Q_PROPERTY(QVariantList draftMenu READ draftMenu NOTIFY changed)
  Q_PROPERTY(QVariantMap finalActions READ finalActions NOTIFY changed)
  Q_PROPERTY(QVariantMap banners READ banners NOTIFY changed)
  Q_PROPERTY(QVariantMap recipient READ recipient NOTIFY changed)
  // {key, label, width} of the recipient's and the delivery address's inputs.
  Q_PROPERTY(QVariantList recipientInputs READ recipientInputs CONSTANT)
  Q_PROPERTY(QVariantList deliveryInputs READ deliveryInputs CONSTANT)
  Q_PROPERTY(QVariantMap meta READ meta NOTIFY changed)
  Q_PROPERTY(QVariantMap headCard READ headCard NOTIFY changed)
  Q_PROPERTY(QVariantMap footCard READ footCard NOTIFY changed)
  Q_PROPERTY(QVariantMap linesCard READ linesCard NOTIFY changed)
  Q_PROPERTY(QVariantMap summary READ summary NOTIFY changed)
  Q_PROPERTY(QVariantMap accounting READ accounting NOTIFY changed)
  Q_PROPERTY(QVariantMap payments READ payments NOTIFY changed)
  Q_PROPERTY(QVariantMap sheets READ sheets NOTIFY changed)
  Q_PROPERTY(int textRevision READ textRevision NOTIFY changed)
  Q_PROPERTY(int contactRevision READ contactRevision NOTIFY changed)

 public:
  explicit DocPageModel(QObject* parent = nullptr);
  ~DocPageModel() override;

  // Opens a stored document (`docId`) or a new one of `newType`; the QML
  // page does this once its properties are set.
  void open(StoreContext* context, const std::optional<std::string>& docId,
            std::optional<DocType> newType);
  void classBegin() override {}
  void componentComplete() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString docId() const { return docIdProperty_; }
  void setDocId(const QString& id);
  QString newType() const { return newTypeProperty_; }
  void setNewType(const QString& type);
  QQuickItem* page() const { return page_; }
  void setPage(QQuickItem* page);
  bool wide() const { return wide_; }
  void setWide(bool wide);
  DocRowsModel* rows() { return &rows_; }

  // The working document and its state.
  const SalesDoc& doc() const { return d_; }
  bool editable() const { return !d_.isFinal(); }
  bool dirty() const { return dirty_; }
  bool busy() const { return busy_; }
  bool defaultsApplied() const { return defaultsApplied_; }
  QString title() const;
  QString status() const;
  bool overdue() const;
  bool canSend() const;
  QVariantList draftMenu() const;
  QVariantMap finalActions() const;
  QVariantMap banners() const;
  QVariantMap recipient() const;
  QVariantList recipientInputs() const;
  QVariantList deliveryInputs() const;
  QVariantMap meta() const;
  QVariantMap headCard() const { return textCard(true); }
  QVariantMap footCard() const { return textCard(false); }
  QVariantMap linesCard() const;
  QVariantMap summary() const;
  QVariantMap accounting() const;
  QVariantMap payments() const;
  QVariantMap sheets() const;
  int textRevision() const { return textRevision_; }
  int contactRevision() const { return contactRevision_; }
  QVariantMap lineData(const std::string& lineId) const;
  // The question the page shows now ("leave", "conflict", "problems",
  // "confirm", "payment", ...); id 0 when none waits.
  const Question& question() const { return asker_.current(); }

  // ---- Edits of the sections ----
  Q_INVOKABLE void setText(const QString& key, const QString& text);
  Q_INVOKABLE void setDate(const QString& key, const QDate& date);
  Q_INVOKABLE void clearDate(const QString& key);
  Q_INVOKABLE void setLanguage(const QString& language);
  Q_INVOKABLE void applyPaymentTerm(int index);
  // Decimal texts with "." as the fields report them; empty for none.
  Q_INVOKABLE void setSkonto(const QString& value);
  Q_INVOKABLE void setSkontoDays(const QString& text);
  Q_INVOKABLE void setRetention(const QString& value);
  Q_INVOKABLE void setDiscount(const QString& value);
  // {id, name, text, isDefault} of the firm's templates of the kind for this type.
  Q_INVOKABLE QVariantList templatesFor(const QString& kind) const;
  Q_INVOKABLE void insertTemplate(const QString& kind, const QString& templateId);
  Q_INVOKABLE void chooseAddress(const QString& id);
  Q_INVOKABLE void chooseDelivery(const QString& id);
  Q_INVOKABLE void choosePerson(const QString& id);
  Q_INVOKABLE void addItem();
  Q_INVOKABLE void addTextLine();
  Q_INVOKABLE void setLineText(const QString& lineId, const QString& key, const QString& text);
  Q_INVOKABLE void setLineDecimal(const QString& lineId, const QString& key, const QString& value);
  Q_INVOKABLE void setLineUnit(const QString& lineId, const QString& code);
  Q_INVOKABLE void setLineTaxKey(const QString& lineId, const QString& key);
  Q_INVOKABLE void lineAction(const QString& lineId, const QString& value);
  Q_INVOKABLE void setAccounting(const QString& key, const QString& text);

  // ---- Saving and leaving ----
  // "Speichern": saves with the notice "Gespeichert".
  Q_INVOKABLE void save();
  // The close request of the page stack: closes at once while clean, else asks.
  Q_INVOKABLE void requestClose();

  // ---- Actions ----
  Q_INVOKABLE void pickContact();
  Q_INVOKABLE void newContact();
  Q_INVOKABLE void pickArticle();
  Q_INVOKABLE void finalize();
  Q_INVOKABLE void finalizeAndMail();
  Q_INVOKABLE void mail();
  Q_INVOKABLE void pdf();
  Q_INVOKABLE void statusPdf();
  Q_INVOKABLE void xrechnung();
  Q_INVOKABLE void copy();
  Q_INVOKABLE void derive(const QString& type);
  Q_INVOKABLE void setStatus(const QString& status);
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void history();
  Q_INVOKABLE void recurring();
  Q_INVOKABLE void deleteDraft();
  Q_INVOKABLE void unqueue();
  Q_INVOKABLE void payment();
  Q_INVOKABLE void writeOff();
  Q_INVOKABLE void reminder();
  Q_INVOKABLE void removePayment(const QString& paymentId);
  Q_INVOKABLE void showReminder(int index);
  Q_INVOKABLE void saveAccounting();
  // The measurement sheets card: a sheet's page, the quantity and price list.
  Q_INVOKABLE void openSheet(const QString& sheetId);
  Q_INVOKABLE void showMpel();
  // A menu entry of the draft or final action bar, by its value.
  Q_INVOKABLE void menuAction(const QString& value);

  // The page's answer to question `id`: confirmed or not, with the dialog's values.
  Q_INVOKABLE void answer(int id, bool confirmed, const QVariantMap& values = {});

 signals:
  void storeContextChanged();
  void changed();
  void ask(int id, const QString& kind, const QVariantMap& content);
  // The page goes: after leaving, deleting, or being replaced.
  void closeNow();
  // A close request ended with the editor still open (cancelled, or the save failed).
  void stayed();
  // Another editor takes this page's place.
  void replaceWith(const QString& docId);
  void showPdf(const QString& title, const QString& fileName, korvane::ui::PdfJob* job);
  void saveFile(const QString& fileName, const QByteArray& bytes);

 private:
  using Resume = Asker::Resume;
  using Then = std::function<void(bool)>;
  struct Flow;

  Store* store() const;
  // The screens' clock, which tests hold still.
  LocalDateTime now() const;
  void load();
  void prepareNew();
  void onStoreChanged();
  // `_changed`: runs the change of a draft, marks it unsaved and refreshes.
  void changedBy(const std::function<void()>& change);
  void refresh();
  std::vector<std::string> rowKeys() const;
  QVariantMap textCard(bool head) const;
  DocLine* line(const QString& id);
  void applyContact(const ContactRecord& contact, bool fresh);
  // The days from the document date to the due date when they are those of
  // a payment term (the contact's, one of the firm's or its default) and the
  // due date was not set by hand; none otherwise.
  std::optional<std::int64_t> followedTermDays() const;
  void reapplyContact();

  void askUser(const QString& kind, QVariantMap content, Resume resume);
  // `_once`: one action at a time; a refusal inside it shows as a plain notice.
  void once(const std::function<void(std::shared_ptr<Flow>)>& action);
  // `_save`: completes with true when stored.
  void saveDoc(bool quiet, Then then);
  // One write through the repository: its own change notice is skipped and
  // the editor refreshes afterwards; a failure propagates.
  void write(const std::function<void()>& change);
  // The same; a refusal is shown as an error notice and gives false.
  bool tryWrite(const std::function<void()>& change);
  void storeDoc(bool quiet, const Then& then);
  // Asks before the working copy replaces a version stored since it was copied.
  void unlessChangedElsewhere(const std::function<void()>& go, const Then& cancelled);
  void finalizeDoc(std::shared_ptr<Flow> flow, Then then);
  void offerQueue(std::shared_ptr<Flow> flow, Then then);
  void confirmWriteOff(std::shared_ptr<Flow> flow, Decimal shown, QString reason);
  // A small books over the firm's settings and what the document's figures
  // need, for a worker; the repository's books stay on this thread.
  Books booksFor(const SalesDoc& doc) const;
  std::optional<ContactRecord> contactOf(const SalesDoc& doc) const;
  void emitPdf(const std::string& title, const std::string& fileName, PdfJob::Build build);
  void remember();

  QPointer<StoreContext> context_;
  QPointer<QQuickItem> page_;
  QString docIdProperty_;
  QString newTypeProperty_;
  bool complete_ = false;
  bool wide_ = false;
  DocRowsModel rows_;

  SalesDoc d_;
  // The stored version the working copy was taken from; none while new.
  std::optional<SalesDoc> base_;
  bool open_ = false;
  bool dirty_ = false;
  bool defaultsApplied_ = false;
  bool busy_ = false;
  bool writing_ = false;  // our own write notifies; it refreshes afterwards
  // The due date was picked or cleared in this editor: the document date leaves it alone.
  bool dueByHand_ = false;
  bool dying_ = false;
  std::optional<std::string> chosenAddressId_;
  std::optional<std::string> chosenDeliveryId_;
  std::optional<std::string> chosenPersonId_;
  int contactRevision_ = 0;
  int textRevision_ = 0;
  // The accounting fields of a finalised document until "Kontierung speichern".
  std::optional<std::string> revenueEdit_;
  std::optional<std::string> costEdit_;

  Invoice invoice_;
  std::optional<DocCheck> check_;
  PositionNumbers numbers_;
  std::vector<std::string> duplicates_;

  Asker asker_;
};

// ---- The pickers of contacts and articles ----

// The search dialogs "Kontakt wählen" and "Artikel einfügen": the offered
// records, filtered on every keystroke by their lower-cased name, number
// (and city); the query is not trimmed.
class PickerModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  // "contacts" (customers and contacts that are both) or "articles".
  Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
  Q_PROPERTY(int count READ count NOTIFY queryChanged)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY kindChanged)

 public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, TrailingRole };
  explicit PickerModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString kind() const { return kind_; }
  void setKind(const QString& kind);
  QString query() const { return query_; }
  void setQuery(const QString& query);
  int count() const { return static_cast<int>(shown_.size()); }
  QString emptyText() const;
  // Reads the records anew, with an empty query.
  Q_INVOKABLE void reset();
  Q_INVOKABLE QString idAt(int row) const;

 signals:
  void storeContextChanged();
  void kindChanged();
  void queryChanged();

 private:
  struct Row {
    std::string id, title, subtitle, trailing, haystack;
  };
  void reload();
  void filter();
  QPointer<StoreContext> context_;
  QString kind_ = "contacts";
  QString query_;
  std::vector<Row> rows_;
  std::vector<const Row*> shown_;
};

// ---- The document lists ----

enum class DocGroup { offers, orders, invoices };

struct DocGroupInfo {
  DocGroup group;
  std::string_view name;
  std::string_view label;
  std::vector<DocType> types;  // the first is the type of a new document
};
const DocGroupInfo& docGroupInfo(DocGroup group);
DocGroup docGroupFromName(std::string_view name);
// The group whose list shows documents of the destination (1, 2 or 3).
std::optional<DocGroup> docGroupOfDestination(int destination);

// "12 Belege · netto 1.000,00 € · brutto 1.190,00 € · offen 50,00 €".
std::string totalsLine(std::size_t count, const DocTotals& totals);
// First and last date of "monat", "quartal", "jahr", "vorjahr" around today;
// none for any other value.
std::optional<std::pair<Date, Date>> namedPeriod(std::string_view value, const Date& today);
// The status chips of a group's page: {filter name, label}.
std::vector<ActionEntry> statusChipsFor(DocGroup group);
// The row of one document: title, subtitle, amount and open texts.
struct DocTileTexts {
  std::string title;
  std::string subtitle;
  std::string amount;
  std::string open;  // empty unless part of the amount is still open
  bool expired = false;
  bool overdue = false;
};
DocTileTexts docTileTexts(const SalesDoc& doc, const Books& books, const LocalDateTime& now);
// "Abschlagsrechnung RE-26-1000 · Bauherr Meier": no type for a plain invoice.
std::string docTileTitle(const SalesDoc& doc);
// The amount of a row: the payable amount, negative for credit notes and cancellations.
std::string docTileAmount(const SalesDoc& doc, const Decimal& payable);
// The number of documents with a dunning proposal today.
std::size_t dunningCount(const Books& books, const LocalDateTime& now);

// The figures of the books' documents, each taken once while the list stays
// as it is: a keystroke filters, sorts and adds up without asking the books
// again. Valid for one count of the books' list.
class ListFigures : public DocFigures {
 public:
  explicit ListFigures(const Books& books);
  // The same, keeping what `earlier` took over this list for every document
  // the books have not rewritten since.
  ListFigures(const Books& books, ListFigures&& earlier);
  Decimal netOf(const SalesDoc& doc) const override { return slot(doc).net; }
  Decimal grossOf(const SalesDoc& doc) const override { return slot(doc).gross; }
  Decimal openOf(const SalesDoc& doc) const override { return slot(doc).open; }
  Decimal payableOf(const SalesDoc& doc) const { return slot(doc).payable; }
  bool isOverdue(const SalesDoc& doc, const LocalDateTime& now) const override;
  // The same of the document at `position` of the books' list, without
  // looking it up: for loops over the list, on any number of threads.
  Decimal netAt(std::size_t position) const { return slotAt(position).net; }
  Decimal grossAt(std::size_t position) const { return slotAt(position).gross; }
  Decimal openAt(std::size_t position) const { return slotAt(position).open; }
  bool isOverdueAt(std::size_t position, const LocalDateTime& now) const;
  // The document as it is now, kept alive after the list changes: the books'
  // own for a document of their list, else a copy.
  std::shared_ptr<const SalesDoc> copyOf(const SalesDoc& doc) const;

  // Whom a document of the list is summed for, by its contact id and buyer
  // name, numbered once and kept like its figures.
  struct Customer {
    std::optional<std::string> contactId;
    std::string buyerName;
  };
  // Numbers every document of the list; after it, customerAt may be read
  // from several threads.
  void takeCustomers() const;
  std::uint32_t customerAt(std::size_t position) const { return slots_[position].customer; }
  // Every number given so far, of the documents now listed or not.
  const std::vector<Customer>& customers() const { return customers_; }

 private:
  static constexpr std::uint32_t kNoCustomer = ~std::uint32_t{0};
  struct Slot {
    bool taken = false;
    Decimal net, gross, open, payable;
    std::uint32_t customer = kNoCustomer;
  };
  // Where `doc` stands in the books' list, when it is one of its elements.
  std::optional<std::size_t> positionOf(const SalesDoc& doc) const;
  const Slot& slot(const SalesDoc& doc) const;
  const Slot& slotAt(std::size_t position) const;
  void take(Slot& s, const SalesDoc& doc) const;
  const Books& books_;
  std::uint64_t epoch_, revision_;
  bool smallBusiness_;
  mutable std::vector<Slot> slots_;
  mutable Slot other_;  // a document that is not in the books' list
  mutable std::vector<Customer> customers_;
  mutable std::unordered_map<std::string, std::uint32_t> customerNumbers_;
};

class DocListModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString group READ group WRITE setGroup NOTIFY filterChanged)
  Q_PROPERTY(QString groupLabel READ groupLabel NOTIFY filterChanged)
  Q_PROPERTY(QString newTypeLabel READ newTypeLabel NOTIFY filterChanged)
  Q_PROPERTY(QString newType READ newType NOTIFY filterChanged)
  Q_PROPERTY(bool invoices READ invoices NOTIFY filterChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filterChanged)
  Q_PROPERTY(QString statusFilter READ statusFilter WRITE setStatusFilter NOTIFY filterChanged)
  Q_PROPERTY(QString contactId READ contactId WRITE setContactId NOTIFY filterChanged)
  Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY filterChanged)
  Q_PROPERTY(QDate dateFrom READ dateFrom NOTIFY filterChanged)
  Q_PROPERTY(QDate dateTo READ dateTo NOTIFY filterChanged)
  Q_PROPERTY(QString minAmount READ minAmount WRITE setMinAmount NOTIFY filterChanged)
  Q_PROPERTY(QString maxAmount READ maxAmount WRITE setMaxAmount NOTIFY filterChanged)
  Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY filterChanged)
  Q_PROPERTY(bool hasFilters READ hasFilters NOTIFY filterChanged)
  Q_PROPERTY(QVariantList statusChips READ statusChips NOTIFY filterChanged)
  Q_PROPERTY(QVariantList sorts READ sorts CONSTANT)
  Q_PROPERTY(QVariantList customers READ customers NOTIFY listChanged)
  Q_PROPERTY(QVariantList projects READ projects NOTIFY listChanged)
  Q_PROPERTY(QString totalsLine READ totalsLineText NOTIFY listChanged)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY filterChanged)
  Q_PROPERTY(int count READ count NOTIFY listChanged)
  Q_PROPERTY(int dunningCount READ dunningCountValue NOTIFY listChanged)
  Q_PROPERTY(QString dunningLabel READ dunningLabel NOTIFY listChanged)
  Q_PROPERTY(bool dunningAvailable READ dunningAvailable CONSTANT)
  Q_PROPERTY(QString exportBase READ exportBase NOTIFY filterChanged)

 public:
  enum Role {
    DocIdRole = Qt::UserRole + 1,
    TitleRole,
    SubtitleRole,
    StatusRole,
    OverdueRole,
    ExpiredRole,
    AmountRole,
    OpenRole,
  };

  explicit DocListModel(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString group() const { return QString::fromUtf8(docGroupInfo(group_).name.data()); }
  void setGroup(const QString& group);
  QString groupLabel() const;
  QString newTypeLabel() const;
  QString newType() const;
  bool invoices() const { return group_ == DocGroup::invoices; }
  QString searchText() const { return QString::fromStdString(q_.text); }
  void setSearchText(const QString& text);
  QString statusFilter() const;
  void setStatusFilter(const QString& filter);
  QString contactId() const;
  void setContactId(const QString& id);
  QString projectId() const;
  void setProjectId(const QString& id);
  QDate dateFrom() const;
  QDate dateTo() const;
  Q_INVOKABLE void setDateFrom(const QDate& date);
  Q_INVOKABLE void setDateTo(const QDate& date);
  QString minAmount() const;
  void setMinAmount(const QString& value);
  QString maxAmount() const;
  void setMaxAmount(const QString& value);
  QString sort() const;
  void setSort(const QString& sort);
  bool hasFilters() const { return q_.hasFilters(); }
  QVariantList statusChips() const;
  QVariantList sorts() const;
  QVariantList customers() const;
  QVariantList projects() const;
  QString totalsLineText() const;
  QString emptyText() const;
  int count() const { return static_cast<int>(shown_.size()); }
  int dunningCountValue() const { return static_cast<int>(dunning_); }
  QString dunningLabel() const;
  bool dunningAvailable() const;
  QString exportBase() const;

  // "Monat", "Quartal", "Jahr", "Vorjahr"; anything else clears both dates.
  Q_INVOKABLE void setPeriod(const QString& value);
  // Status, customer, project, dates and amounts; search text and order stay.
  Q_INVOKABLE void resetFilters();
  // The list as shown, as Windows-1252 CSV bytes.
  Q_INVOKABLE QByteArray csvBytes() const;
  Q_INVOKABLE QString csvFileName() const;
  Q_INVOKABLE QString pdfFileName() const;
  // The list as shown, as a PDF made on a worker.
  Q_INVOKABLE korvane::ui::PdfJob* pdfJob() const;
  // The dunning page.
  Q_INVOKABLE void openDunning(QQuickItem* page) const;

  const DocQuery& query() const { return q_; }
  const DocList& shown() const { return shown_; }
  const DocTotals& totals() const { return totals_; }

 signals:
  void storeContextChanged();
  void filterChanged();
  void listChanged();

 private:
  Store* store() const;
  // The whole query anew, or, when only the search text grew, the rows shown.
  void requery(bool narrowOnly = false);
  void onStoreChanged();
  // The document of a row; none while the books' list changed unseen.
  const SalesDoc* at(int row) const;

  QPointer<StoreContext> context_;
  DocGroup group_ = DocGroup::invoices;
  DocQuery q_;
  DocList shown_;
  DocTotals totals_;
  std::unique_ptr<ListFigures> figures_;
  std::size_t dunning_ = 0;
  // Earlier results of the search text with the same other filters, so that
  // deleting characters needs no new search; dropped by any other change.
  std::vector<std::pair<std::string, DocList>> searchSteps_;
  // The books' list count the pointers shown were taken at.
  std::uint64_t revision_ = 0;
  bool complete_ = false;
  bool pending_ = false;
};

}  // namespace korvane::ui
