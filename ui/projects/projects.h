#pragma once

// The projects page and the project page with its tabs "Leistungsverzeichnis",
// "Aufmaß" and "Abrechnung", the project data card, the position dialog and
// the quick measurement input. Every change is made on a copy of the stored
// project and handed to the repository; the cached record is never edited,
// so a refused change leaves nothing behind in memory.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/src/base/text.h"
#include "core/src/boq/lv.h"
#include "core/src/measure/measurement_sheet.h"
#include "core/src/measure/position_billing.h"
#include "core/src/measure/vob_deadlines.h"
#include "core/src/model/project.h"
#include "core/src/model/sales_doc.h"
#include "ui/common/asker.h"
#include "ui/documents/documents.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
class Books;
}  // namespace korvane

namespace korvane::ui {

class PositionBillingModel;

// ---- rules shared by the project screens ----

// The narrow layout of the project screens: a window below 600 logical pixels.
constexpr bool narrowLayout(double windowWidth) { return windowWidth < 600; }
// What "abgerechnet" sums: finalised, invoice-like, not cancelled, cancelling nothing.
bool countedInvoice(const SalesDoc& doc);
// The payable gross of the counted invoices; credit notes and cancellations lower it.
Decimal billedGross(const Books& books, const std::vector<const SalesDoc*>& documents);
// Number, client (or "kein Auftraggeber"), positions and GAEB phase, joined by " · ".
std::string projectSubtitle(const Project& project, const ContactRecord* client);
// The revision of a stored record in the database file; every write of it gives a
// new one. None when the record is not stored.
std::optional<std::int64_t> storedRevision(const Store& store, const std::string& storeName,
                                           const std::string& key);
// The lower-cased "OZ Kurztext" of a position, which the search looks into.
std::string positionHaystack(const ProjectPosition& position);
// The lowest free addendum OZ "NA01.0010", "NA02.0010", …
std::string nextAddendumOz(const Project& project);
// More than 10 % above or below the LV quantity, with something measured.
bool deviationWarning(const PositionStatus& status);
// "+10,01 %", "-5 %"; empty without a percentage or without a measured quantity.
std::string deviationText(const PositionStatus& status);
// The German message for an unreadable quantity; a formula refused for its
// size names that instead.
std::string unreadableFormulaMessage(std::string_view formula, std::string_view message);

// ---- what the project page shows, computed once per change ----

// A document of the project as its row shows it; no copy of its lines.
struct ProjectDoc {
  std::string id;
  DocType type = DocType::invoice;
  DocStatus status = DocStatus::draft;
  bool finalised = false;
  DocTileTexts tile;
};

// A measurement sheet as the sheets section shows it.
struct SheetInfo {
  SheetState state = SheetState::draft;
  int lineCount = 0;
  Decimal netAmount{};
  bool warnings = false;
};

// One group of sheets: the open ones, or those of one live invoice.
struct SheetGroupInfo {
  std::optional<std::string> docId{};  // none for the open group
  std::string label{};                 // "Schlussrechnung", "2. Abschlagsrechnung"
  std::string number{};                // the invoice's number or "(Entwurf)"
  std::string date{};
  std::string statusText{};             // "Entwurf", "Offen", "Bezahlt" …
  std::vector<std::string> sheetIds{};  // by number, descending, digits by value
};

// The project and everything its tabs derive from it and the documents: one
// position billing and one status per position, shared by all tabs. Pointers
// inside point into `project`.
struct ProjectState {
  Project project;
  LvProject lv;
  std::vector<PositionStatus> statuses;  // every counting measurement, in position order
  ProjectBillingState billing;           // its invoice pointers are cleared
  std::string latestInvoiceNumber, reviewedInvoiceNumber;
  Decimal contractTotal{}, measuredTotal{};
  std::vector<ProjectDoc> documents;  // the project's, by date, oldest first
  bool finalInvoiceCounted = false;   // a counted final invoice locks the invoice buttons
  bool invoiceDraft = false;          // an invoice-like document not finalised
  bool progressDraft = false;         // a partial or final invoice draft
  int recordCount = 0, draftRecordCount = 0;
  bool anyCounting = false;
  std::vector<std::string> billableSheetIds;  // in the project's sheet order
  std::unordered_map<std::string, SheetInfo> sheets;
  std::vector<SheetGroupInfo> sheetGroups;  // the open group first
  std::vector<VobDeadline> deadlines;
  std::unordered_map<std::string, std::vector<std::size_t>> recordsByOz;  // into measurements
  std::unordered_set<std::string> invoicedOz;  // OZs of lines of the project's invoices
  std::vector<std::string> haystacks;          // per position
  std::unordered_map<std::string, std::size_t> positionByOz;  // the first of each OZ
};
std::shared_ptr<const ProjectState> computeProjectState(Store& store, const Project& project);

// Tells whether a project or one of its documents changed since the last look.
class ProjectWatch {
 public:
  bool changed(const Store& store, const std::string& projectId);
  // Remembers the documents of the state just computed.
  void took(const Store& store, const std::string& projectId, const ProjectState* state);
  void forget() { seen_ = false; }

 private:
  bool seen_ = false;
  std::optional<std::int64_t> revision_;
  const void* books_ = nullptr;
  std::uint64_t epoch_ = 0, docsRevision_ = 0;
  std::unordered_set<std::string> docIds_;
};

// ---- the projects page ----

struct ProjectRow {
  std::string id;
  LocalDateTime createdAt;
  QString title, subtitle, contract, billed;
};

class ProjectsPageModel : public QAbstractListModel, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)

 public:
  enum Role { ProjectIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, ContractRole, BilledRole };
  static constexpr std::int64_t kMaxGaebBytes = 100LL * 1024 * 1024;

  explicit ProjectsPageModel(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  int count() const { return static_cast<int>(rows_.size()); }
  bool canWrite() const;
  const std::vector<ProjectRow>& rows() const { return rows_; }

  // "Leeres Projekt": the new project's id, empty after a refusal.
  Q_INVOKABLE QString createEmpty();
  // "GAEB-LV importieren" with the chosen file; the new project's id, empty when nothing was
  // stored.
  Q_INVOKABLE QString importGaeb(const QUrl& file);
  QString importGaebBytes(std::string_view bytes, const std::string& fileName);

  // Reads the repository anew.
  void rebuild();

 signals:
  void storeContextChanged();
  void changed();

 private:
  Store* store() const;
  struct Cached {
    std::optional<std::int64_t> revision;
    QString contract;
  };
  QPointer<StoreContext> context_;
  std::vector<ProjectRow> rows_;
  std::unordered_map<std::string, Cached> contracts_;
  bool complete_ = false;
};

// ---- the project page ----

class ProjectPageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY storeContextChanged)
  // The page item, for the dialogs and pages opened from it.
  Q_PROPERTY(QQuickItem* page READ page WRITE setPage NOTIFY storeContextChanged)
  Q_PROPERTY(bool found READ found NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
  Q_PROPERTY(int revision READ revision NOTIFY changed)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchChanged)
  // {label, source}: the three own tabs, then those whose screens exist.
  Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)

 public:
  // How long a text field waits after the last keystroke before it saves.
  static constexpr int kSaveDelayMs = 500;

  explicit ProjectPageModel(QObject* parent = nullptr);
  ~ProjectPageModel() override;
  void classBegin() override {}
  void componentComplete() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString projectId() const { return QString::fromStdString(projectId_); }
  void setProjectId(const QString& id);
  QQuickItem* page() const { return page_; }
  void setPage(QQuickItem* page);
  bool found() const { return state_ != nullptr; }
  QString title() const;
  bool canWrite() const;
  int revision() const { return revision_; }
  QString searchText() const { return QString::fromStdString(search_); }
  void setSearchText(const QString& text);
  const std::string& lowerSearch() const { return lowerSearch_; }
  QVariantList tabs() const;

  Q_INVOKABLE static bool narrow(double windowWidth) { return narrowLayout(windowWidth); }

  // "Projekt löschen": asks, then deletes; `closed` follows.
  Q_INVOKABLE void askDelete();
  Q_INVOKABLE void answer(int id, bool confirmed);
  const Question& question() const { return asker_.current(); }

  // A text edit saved once typing stops for a while, on Enter or when the
  // field loses the focus; an edit of another field saves the one before.
  // Each becomes one audit entry.
  void editLater(const std::string& key, std::function<void(Project&)> edit,
                 const std::string& action);
  Q_INVOKABLE void commitEdits();
  bool editPending() const { return pending_.has_value(); }
  // A copy of the stored project with `edit` applied, saved with the action;
  // false after a refusal (shown as an error notice) or when the project is gone.
  bool save(const std::function<void(Project&)>& edit, const std::string& action);

  // Reads the repository anew when the project or its documents changed.
  void refresh();
  const ProjectState* state() const { return state_.get(); }
  std::shared_ptr<const ProjectState> sharedState() const { return state_; }
  Store* store() const;
  StoreContext* context() const { return context_; }
  void toast(const std::string& text, bool error = false) const;

 signals:
  void storeContextChanged();
  void changed();
  void searchChanged();
  void closed();
  void ask(int id, const QString& kind, const QVariantMap& content);

 private:
  void recompute();
  struct Pending {
    std::string key;
    std::function<void(Project&)> edit;
    std::string action;
  };
  QPointer<StoreContext> context_;
  QPointer<QQuickItem> page_;
  std::string projectId_;
  std::shared_ptr<const ProjectState> state_;
  ProjectWatch watch_;
  int revision_ = 0;
  std::string search_, lowerSearch_;
  std::optional<Pending> pending_;
  QTimer saveTimer_;
  Asker asker_;
  bool complete_ = false;
};

// A part of a project page (a tab, a card, a section) that follows the page's
// changes. A list model, as most parts list rows; the others list none.
class ProjectPart : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(ProjectPageModel* project READ project WRITE setProject NOTIFY projectChanged)

 public:
  explicit ProjectPart(QObject* parent = nullptr) : QAbstractListModel(parent) {}
  ProjectPageModel* project() const { return page_; }
  void setProject(ProjectPageModel* page);
  int rowCount(const QModelIndex& = QModelIndex()) const override { return 0; }
  QVariant data(const QModelIndex&, int) const override { return {}; }

 signals:
  void projectChanged();
  void changed();

 protected:
  virtual void rebuild() { emit changed(); }
  virtual void searchChanged() {}
  // The page was set: connections beyond the page's own changes.
  virtual void attached() {}
  const ProjectState* state() const { return page_ ? page_->state() : nullptr; }
  QPointer<ProjectPageModel> page_;
};

// A tab whose rows are the positions that match the page's search, in bill
// order.
class PositionListPart : public ProjectPart {
  Q_OBJECT

 public:
  using ProjectPart::ProjectPart;
  int count() const { return static_cast<int>(shown_.size()); }
  const std::vector<std::size_t>& shown() const { return shown_; }

 protected:
  // When the matching positions are the rows shown already, the rows keep
  // their delegates (and a field typed in keeps its text); otherwise the
  // model is reset.
  void rebuild() override;
  void searchChanged() override { rebuild(); }
  std::vector<std::size_t> shown_;
};

// ---- the tab "Leistungsverzeichnis" ----

// A figure tile of a tab: label and value.
QVariantMap fact(std::string_view label, std::string_view value);
// The markers of a position: "Bedarfsposition", "Nachtrag", "pauschal", "ohne Preis".
QStringList positionTags(const ProjectPosition& position);

class LvTabModel : public PositionListPart {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList facts READ facts NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)

 public:
  enum Role {
    IndexRole = Qt::UserRole + 1,
    OzRole,
    ShortTextRole,
    TagsRole,
    QuantityRole,
    PriceRole,
    TotalRole,
  };
  explicit LvTabModel(QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QVariantList facts() const;
  // The unit price typed into a row (a decimal text with "." or empty), saved once typing stops.
  Q_INVOKABLE void setPrice(int position, const QString& value);
};

// The position dialog: a working copy of a new or existing position.
class PositionDialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ProjectPageModel* project MEMBER page_ NOTIFY changed)
  Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // oz, shortText, longText, quantity, unit, unitPrice (decimal texts with "."),
  // isAddendum, isProvisional
  Q_PROPERTY(QVariantMap values READ values NOTIFY changed)
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  explicit PositionDialogModel(QObject* parent = nullptr) : QObject(parent) {}
  // The position at that index, or a new one for -1.
  Q_INVOKABLE void start(int position);
  bool isNew() const { return index_ < 0; }
  QString title() const;
  QVariantMap values() const;
  int revision() const { return revision_; }
  const ProjectPosition& position() const { return p_; }

  Q_INVOKABLE void set(const QString& key, const QVariant& value);
  // "Übernehmen": true when stored; a refusal is shown and the dialog stays open.
  Q_INVOKABLE bool accept();
  // "Löschen": true when removed and stored.
  Q_INVOKABLE bool remove();

 signals:
  void changed();

 private:
  // The refusal of the OZ, empty when it may be stored.
  std::string ozProblem(const Project& stored) const;
  QPointer<ProjectPageModel> page_;
  int index_ = -1;
  std::string originalOz_;
  ProjectPosition p_;
  int revision_ = 0;
};

// The card "Projektdaten" of the billing tab.
class ProjectDataCardModel : public ProjectPart {
  Q_OBJECT
  QML_ELEMENT
  // name, number, buyerReference, taxKey, retention (decimal text with ".")
  Q_PROPERTY(QVariantMap values READ values NOTIFY changed)
  // {id, label}: "– wählen –", then every contact that is not only a supplier.
  Q_PROPERTY(QVariantList clients READ clients NOTIFY clientsChanged)
  Q_PROPERTY(int clientIndex READ clientIndex NOTIFY changed)

 public:
  explicit ProjectDataCardModel(QObject* parent = nullptr);
  QVariantMap values() const;
  QVariantList clients() const { return clients_; }
  int clientIndex() const;

  // "name", "number", "buyerReference": saved once typing stops.
  Q_INVOKABLE void setText(const QString& key, const QString& text);
  Q_INVOKABLE void chooseClient(int index);
  Q_INVOKABLE void setTaxKey(const QString& name);
  Q_INVOKABLE void setRetention(const QString& value);

 signals:
  void clientsChanged();

 protected:
  void rebuild() override;
  void attached() override;

 private:
  void updateClients();
  std::vector<std::string> clientIds_;  // "" for none
  std::vector<std::string> signature_;  // what the choices were made from
  QVariantList clients_;
};

// ---- the tab "Aufmaß" ----

class MeasurementTabModel : public PositionListPart {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList facts READ facts NOTIFY changed)
  Q_PROPERTY(bool hasRecords READ hasRecords NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(bool sheetsOpen READ sheetsOpen CONSTANT)

 public:
  enum Role {
    IndexRole = Qt::UserRole + 1,
    OzRole,
    ShortTextRole,
    UnitRole,
    LvQuantityRole,
    MeasuredRole,
    DeviationRole,
    WarningRole,
    ExpandedRole,
    LinesRole,
  };
  explicit MeasurementTabModel(QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QVariantList facts() const;
  bool hasRecords() const { return state() && !state()->project.measurements.empty(); }
  bool sheetsOpen() const;
  // The lines of a position's expanded row: title, subtitle, id, sheetId (empty without one).
  QVariantList linesOf(std::size_t position) const;

  Q_INVOKABLE void toggle(int position);
  Q_INVOKABLE bool isExpanded(int position) const;
  // Adds a quick measurement; false (and a notice) when the quantity cannot be read.
  Q_INVOKABLE bool add(int position, const QString& quantity, const QString& place,
                       const QDateTime& date);
  // Removes a record without a sheet at once.
  Q_INVOKABLE void removeRecord(const QString& recordId);
  Q_INVOKABLE void openSheet(const QString& sheetId);
  // "Aufmaß als D11": {fileName, bytes}, handed to the save dialog; empty,
  // with the reason as an error notice, when not one record can be written.
  Q_INVOKABLE QVariantMap d11();
  // After the save dialog: the notice of a saved file.
  Q_INVOKABLE void d11Saved(bool saved);
  // "Aufmaß als PDF".
  Q_INVOKABLE void showPdf();

 private:
  std::set<std::string> expanded_;  // by OZ, kept across rebuilds
  std::string lastD11Notice_;
};

// The quick input of one position: its suffix follows every keystroke.
class MeasureInputModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString unit MEMBER unit_ NOTIFY changed)
  Q_PROPERTY(QString quantity READ quantity WRITE setQuantity NOTIFY changed)
  Q_PROPERTY(QString place MEMBER place_ NOTIFY changed)
  Q_PROPERTY(QDateTime date MEMBER date_ NOTIFY changed)
  Q_PROPERTY(QString suffix READ suffix NOTIFY changed)

 public:
  explicit MeasureInputModel(QObject* parent = nullptr);
  QString quantity() const { return quantity_; }
  void setQuantity(const QString& text);
  QString suffix() const;
  // "= 7 m2" while the text can be evaluated, else empty.
  static std::string suffixOf(std::string_view text, std::string_view unit);
  // Clears the two text fields; the date stays.
  Q_INVOKABLE void clear();

 signals:
  void changed();

 private:
  QString unit_, quantity_, place_;
  QDateTime date_;
};

// ---- the tab "Abrechnung" ----

// The audit-note button of an invoice: "Prüfvermerk erfassen", "Geprüft: 2 Abweichungen" …
std::string reviewLabel(const InvoiceReview* review);

class BillingTabModel : public ProjectPart {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList facts READ facts NOTIFY changed)
  Q_PROPERTY(QStringList hints READ hints NOTIFY changed)
  Q_PROPERTY(bool invoicesEnabled READ invoicesEnabled NOTIFY changed)
  Q_PROPERTY(bool hasPositions READ hasPositions NOTIFY changed)
  Q_PROPERTY(int docCount READ docCount NOTIFY changed)
  // The right to make documents: offers and invoices.
  Q_PROPERTY(bool canWriteDocs READ canWriteDocs NOTIFY changed)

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
    ReviewableRole,
    ReviewLabelRole,
    ReviewedRole,
  };
  explicit BillingTabModel(QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // {label, value, key}; the values of "Stand".
  QVariantList facts() const;
  QStringList hints() const;
  bool invoicesEnabled() const;
  bool hasPositions() const { return state() && !state()->project.positions.empty(); }
  int docCount() const { return state() ? static_cast<int>(state()->documents.size()) : 0; }
  bool canWriteDocs() const;

  // "Angebot aus LV": stores the offer and opens it; its id, empty after a refusal.
  Q_INVOKABLE QString offer();
  // "Angebotsabgabe GAEB X84": {fileName, bytes} for the save dialog and
  // {unpriced}, "20 von 27 Positionen ohne Preis" to ask about before saving
  // (empty when all have one); empty after a notice.
  Q_INVOKABLE QVariantMap x84();
  // After the save dialog of the bid: the OZs that no item of the tender carries.
  Q_INVOKABLE void x84Saved(bool saved);
  // "Abschlagsrechnung (kumuliert)" and "Schlussrechnung": the invoice dialog
  // over billable sheets, else a draft of the counting measurements, opened
  // in the editor; the new draft's id, empty when none was made here.
  Q_INVOKABLE QString invoice(bool isFinal);
  // The audit note of a partial or final invoice.
  Q_INVOKABLE void openReview(const QString& docId);
  // The position billing table of the tab shows the page's billing state.
  Q_INVOKABLE void share(korvane::ui::PositionBillingModel* table);

 protected:
  void rebuild() override;

 private:
  void feedTable();
  std::vector<std::string> unmatched_;
  QPointer<PositionBillingModel> table_;
};

// ---- opening pages and the document editor from C++ ----

// The shell around an item; null outside one.
QQuickItem* shellOf(QQuickItem* item);
// Whether a page is still on its shell's page stack; false outside a shell.
bool onPageStack(QQuickItem* page);
// The document editor pushed over the window; null without a shell.
QQuickItem* openDocPage(QQuickItem* context, const std::string& docId);
// The repository scope of an item: its own `storeContext` or that of the program.
StoreContext* storeContextOf(QQuickItem* item);

}  // namespace korvane::ui
