#pragma once

// The client's audit note of one partial or final invoice, edited on a
// private copy of the project; and the position billing table of a project.

#include <QtQml/qqmlregistration.h>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/src/measure/position_billing.h"
#include "core/src/model/project.h"
#include "core/src/model/sales_doc.h"
#include "ui/common/asker.h"
#include "ui/shell/store_context.h"

namespace korvane {
class Store;
}

namespace korvane::ui {

// The invoice's item lines with a position number, in invoice order.
std::vector<DocLine> reviewedLines(const SalesDoc& invoice);
// quantity × price, rounded half-up to cents.
Decimal billedOf(const DocLine& line);
// The review line's quantity × (its price, or the line's), rounded half-up.
Decimal approvedOf(const DocLine& line, const ReviewLine& review);
// The review lines that say more than the invoice, and those of no reviewed line.
std::vector<ReviewLine> deviatingLines(const std::vector<DocLine>& lines,
                                       const std::vector<ReviewLine>& review);

class ReviewPageModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
  Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
  Q_PROPERTY(QString reviewer READ reviewer NOTIFY changed)
  Q_PROPERTY(QString note READ note NOTIFY changed)
  Q_PROPERTY(QDate date READ date NOTIFY changed)
  // Per reviewed line: oz, name, billing, billed, quantity, unitPrice,
  // reason, cut, cutPositive. Given anew only when the page opens or all
  // lines change, so that the rows and their fields stay while one is typed in.
  Q_PROPERTY(QVariantList lines READ lines NOTIFY linesChanged)
  // Counts every edit; a row reads its state again through lineState.
  Q_PROPERTY(int revision READ revision NOTIFY changed)
  // billed, approved, cut (texts) and cutPositive.
  Q_PROPERTY(QVariantMap totals READ totals NOTIFY changed)
  Q_PROPERTY(QString positionsTitle READ positionsTitle NOTIFY changed)

 public:
  explicit ReviewPageModel(QObject* parent = nullptr);

  // Opens the review of the invoice in the project: a copy of the stored
  // one, or a new one approving every line as billed.
  Q_INVOKABLE void start(const QString& projectId, const QString& docId);

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString title() const { return title_; }
  bool isNew() const { return isNew_; }
  bool canSave() const { return changed_ || isNew_; }
  QString reviewer() const { return QString::fromStdString(r_.reviewer); }
  QString note() const { return QString::fromStdString(r_.note); }
  QDate date() const;
  QVariantList lines() const;
  int revision() const { return revision_; }
  Q_INVOKABLE QVariantMap lineState(const QString& oz) const;
  QVariantMap totals() const;
  QString positionsTitle() const;
  const InvoiceReview& review() const { return r_; }
  const Question& question() const { return asker_.current(); }

  Q_INVOKABLE void setReviewer(const QString& text);
  Q_INVOKABLE void setNote(const QString& text);
  Q_INVOKABLE void setDate(const QDate& date);
  // "Alles wie berechnet anerkennen".
  Q_INVOKABLE void approveAll();
  // The decimal fields give decimal texts with "." or "".
  Q_INVOKABLE void setQuantity(const QString& oz, const QString& value);
  Q_INVOKABLE void setUnitPrice(const QString& oz, const QString& value);
  Q_INVOKABLE void setReason(const QString& oz, const QString& text);
  // True when stored; `finished` follows. A refusal leaves the stored
  // project as it was and the page open with its edits.
  Q_INVOKABLE bool save();
  Q_INVOKABLE void remove();
  Q_INVOKABLE void answer(int id, bool confirmed);

 signals:
  void storeContextChanged();
  void changed();
  void linesChanged();
  void ask(int id, const QString& kind, const QVariantMap& content);
  void finished();

 private:
  Store* store() const;
  QVariantMap stateOf(const DocLine& line) const;
  ReviewLine* lineOf(const std::string& oz);
  const DocLine* docLineOf(const std::string& oz) const;
  // Applies an edit and marks the page changed.
  template <class F>
  void ch(F&& change);
  // A copy of the stored project with `edit` applied, saved with the text.
  bool saveProjectWith(const std::function<void(Project&)>& edit, const std::string& action);

  QPointer<StoreContext> context_;
  std::string projectId_;
  SalesDoc invoice_;
  InvoiceReview r_;
  std::vector<DocLine> lines_;
  bool isNew_ = true;
  bool changed_ = false;
  int revision_ = 0;
  QString title_;
  Asker asker_;
};

// The billing state of a project position by position, filtered.
class PositionBillingModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY changed)
  // "aktiv", "gekuerzt" or "alle".
  Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
  Q_PROPERTY(QVariantList segments READ segments NOTIFY changed)
  Q_PROPERTY(QString caption READ caption NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(QVariantMap sums READ sums NOTIFY changed)

 public:
  explicit PositionBillingModel(QObject* parent = nullptr);

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString projectId() const { return QString::fromStdString(projectId_); }
  void setProjectId(const QString& id);
  QString filter() const { return QString::fromStdString(filter_); }
  void setFilter(const QString& filter);
  QVariantList segments() const;
  QString caption() const;
  QVariantList rows() const;
  QVariantMap sums() const;
  // The entries the filter lets through.
  std::vector<const PositionBilling*> filtered() const;
  // A billing state computed by the screen that holds the table, shown in
  // place of one of its own; `owner` keeps alive the project the state
  // points into. From then on the model reads nothing of the repository.
  void useState(std::shared_ptr<const void> owner, const ProjectBillingState& state,
                const std::string& latestNumber, const std::string& reviewedNumber);

 signals:
  void storeContextChanged();
  void changed();

 private:
  void recompute();
  QPointer<StoreContext> context_;
  std::string projectId_;
  std::string filter_ = "aktiv";
  std::optional<ProjectBillingState> state_;
  std::optional<Project> project_;     // the positions the state points into
  std::shared_ptr<const void> owner_;  // or a state given, with what it points into
  std::string latest_, reviewed_;      // invoice numbers
};

}  // namespace korvane::ui
