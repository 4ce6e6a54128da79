// The invoice from released measurement sheets and the MPEL lists as PDF
// pages; the entries the document editor reaches through the screen hooks.
#include <QCoro/QCoroSignal>
#include <algorithm>
#include <exception>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/measure/pdf_mpel.h"
#include "data/src/sheet_pdf.h"
#include "data/src/store.h"
#include "ui/common/dialogs.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"
#include "ui/projects/measurement_ui.h"

namespace korvane::ui {
namespace {

// The net amount of a sheet: its quantities at the unit prices, which is
// all of the report it reads, so no documents are needed.
Decimal sheetNet(const Project& project, const MeasurementSheet& sheet) {
  static const Books kNoBooks;
  return MeasurementSheets::sheetReport(kNoBooks, project, sheet, {}).netAmount();
}

// A sleeper that wakes once its page has gone from the stack.
class PageGone : public QObject {
  Q_OBJECT
 public:
  // A null page counts as gone at once, since no destroyed signal would ever end the wait.
  explicit PageGone(QObject* page) {
    if (page)
      connect(page, &QObject::destroyed, this, &PageGone::gone);
    else
      gone_ = true;
  }
  // Ask this before waiting for left(): the signal is not repeated for a page that has already
  // gone.
  bool isGone() const { return gone_; }

 signals:
  void left();

 private:
  void gone() {
    // Set before the signal, so that code resumed by left() already finds isGone() true.
    gone_ = true;
    emit left();
  }
  bool gone_ = false;
};

// The hooks of the document editor; filled when the library is loaded.
const bool kInvoiceHooks = [] {
  ScreenHooks& hooks = screenHooks();
  hooks.sheetAmount = sheetNet;
  hooks.showInvoiceMpel = [](QQuickItem* page, const Project& project, const SalesDoc& doc) {
    showInvoiceMpelPdf(page, storeContextOf(page), project, doc);
  };
  // The value itself carries nothing; the constant exists for its initializer, which fills the
  // hooks, and the dialog model's constructor refers to it.
  return true;
}();

}  // namespace

// ---- the dialog ----

SheetInvoiceDialogModel::SheetInvoiceDialogModel(StoreContext* context, std::string projectId,
                                                 std::vector<std::string> billable,
                                                 std::set<std::string> selected, bool isFinal,
                                                 QObject* parent)
    : DialogModel(parent),
      context_(context),
      projectId_(std::move(projectId)),
      billable_(std::move(billable)),
      selected_(std::move(selected)),
      final_(isFinal) {
  (void)kInvoiceHooks;
}

// One net amount per billable sheet, at the same index as in billable_. A sheet the project does
// not have keeps a zero in its place, so rows() and sum() can use the index without searching.
std::vector<Decimal> SheetInvoiceDialogModel::amounts() const {
  std::vector<Decimal> out(billable_.size());
  Store* s = context_ ? context_->store() : nullptr;
  const Project* p = s ? s->project(projectId_) : nullptr;
  if (!p) return out;
  for (std::size_t i = 0; i < billable_.size(); ++i)
    if (const MeasurementSheet* sheet = p->sheetOf(billable_[i])) out[i] = sheetNet(*p, *sheet);
  return out;
}

QVariantList SheetInvoiceDialogModel::rows() const {
  Store* s = context_ ? context_->store() : nullptr;
  const Project* p = s ? s->project(projectId_) : nullptr;
  QVariantList out;
  if (!p) return out;
  const std::vector<Decimal> nets = amounts();
  for (std::size_t i = 0; i < billable_.size(); ++i) {
    const MeasurementSheet* sheet = p->sheetOf(billable_[i]);
    // Skipped sheets make row numbers differ from indices into billable_; toggle() goes by the
    // sheet's id instead.
    if (!sheet) continue;
    out << QVariantMap{{"id", qstr(sheet->id)},
                       {"title", qstr(sheet->label())},
                       {"subtitle", qstr(dateDe(sheet->date) +
                                         (sheet->location.empty() ? "" : " · " + sheet->location))},
                       {"amount", qstr(eur(nets[i]))},
                       {"selected", selected_.contains(sheet->id)}};
  }
  return out;
}

QString SheetInvoiceDialogModel::sum() const {
  const std::vector<Decimal> nets = amounts();
  Decimal sum;
  for (std::size_t i = 0; i < billable_.size(); ++i)
    if (selected_.contains(billable_[i])) sum += nets[i];
  return qstr(sum.toString());
}

void SheetInvoiceDialogModel::setFinal(bool isFinal) {
  if (isFinal == final_) return;
  final_ = isFinal;
  emit changed();
}

QString SheetInvoiceDialogModel::warning() const {
  // Counts the billable sheets left unselected; with three billable and one of them selected it is
  // 2. Only a final invoice turns this into a warning.
  const auto left = std::count_if(billable_.begin(), billable_.end(),
                                  [&](const std::string& id) { return !selected_.contains(id); });
  if (!final_ || left == 0) return {};
  return qstr(
      "Achtung: " + counted(left, "freigegebenes Blatt bleibt", "freigegebene Blätter bleiben") +
      " außerhalb der Schlussrechnung.");
}

void SheetInvoiceDialogModel::toggle(const QString& sheetId) {
  const std::string id = sheetId.toStdString();
  if (std::find(billable_.begin(), billable_.end(), id) == billable_.end()) return;
  if (!selected_.erase(id)) selected_.insert(id);
  emit changed();
}

// Creates an invoice draft from the sheets chosen in the dialog, attaches the requested PDFs and
// opens the draft in the editor. The result is empty when there is nothing to bill, the user
// cancels or the draft cannot be created; once the draft exists, it is returned even if an
// attachment fails.
QCoro::Task<std::optional<SalesDoc>> showSheetInvoiceDialog(
    QQuickItem* contextItem, StoreContext* storeContext, std::string projectId, bool isFinal,
    std::optional<std::set<std::string>> preselect) {
  // The screen and the store context can disappear while the dialog is open, so both are held by
  // pointers that turn null.
  QPointer<QQuickItem> context(contextItem);
  QPointer<StoreContext> scope(storeContext);
  // Before the dialog the caller is still shown; after it only while its item is there.
  bool waited = false;
  auto notice = [&](const std::string& text) {
    if (scope && (context || !waited)) scope->toast(qstr(text), true);
  };
  Store* s = scope ? scope->store() : nullptr;
  const Project* p = s ? s->project(projectId) : nullptr;
  if (!p) co_return std::nullopt;
  const SalesDocs& docs = s->books().documents();
  // Ids instead of sheet pointers, which lead into the repository and could be outdated once the
  // dialog closes.
  std::vector<std::string> billable;
  for (const MeasurementSheet* sheet : MeasurementSheets::billableSheets(*p, docs))
    billable.push_back(sheet->id);
  if (billable.empty()) {
    notice("Kein freigegebenes Aufmaßblatt ohne Rechnung.");
    co_return std::nullopt;
  }
  // A final invoice of the project that is not cancelled blocks any further sheet invoice, whether
  // or not isFinal was asked for.
  if (std::any_of(docs.begin(), docs.end(), [&](const SalesDoc& d) {
        return d.projectId == projectId && d.isFinal() && d.type == DocType::finalInvoice &&
               d.status != DocStatus::cancelled;
      })) {
    notice("Das Projekt ist schon schlussgerechnet.");
    co_return std::nullopt;
  }
  // No preselection means all billable sheets; a preselection that is an empty set means none.
  std::set<std::string> selected =
      preselect ? *preselect : std::set<std::string>(billable.begin(), billable.end());
  auto model = std::make_unique<SheetInvoiceDialogModel>(scope, projectId, billable,
                                                         std::move(selected), isFinal);
  const int result = co_await runDialog(context, "SheetInvoiceDialog.qml", model.get());
  waited = true;
  // The store is fetched again, because the one from before the dialog may have been replaced. If
  // the calling item or the context has gone, nothing is created.
  if (result != 1 || !context || !scope || !(s = scope->store())) co_return std::nullopt;

  std::optional<SalesDoc> draft;
  std::vector<std::string> chosen;
  // Keeps the order of the billable list, which the attachments then follow; the set alone would
  // give them sorted by id.
  for (const std::string& id : model->billable())
    if (model->selected().contains(id)) chosen.push_back(id);
  try {
    const Project* stored = s->project(projectId);
    if (!stored) co_return std::nullopt;
    Project copy = *stored;
    draft = s->createSheetInvoice(copy, model->selected(), model->isFinal());
  } catch (const StateError& e) {
    // This text goes to the user as it is; other exceptions take the path for unexpected errors.
    notice(e.what());
    co_return std::nullopt;
  } catch (const std::exception& e) {
    reportUnexpected(e);
    co_return std::nullopt;
  }

  if (model->attachSheets())
    for (const std::string& id : chosen) {
      // Looked up for each sheet, so that no pointer is carried across addAttachment(). A failure
      // costs only this attachment: the draft stays and the next sheet is tried.
      const Project* project = s->project(projectId);
      const MeasurementSheet* sheet = project ? project->sheetOf(id) : nullptr;
      if (!sheet) continue;
      try {
        const std::string pdf = buildSheetPdf(*s, *project, *sheet);
        s->addAttachment("doc", draft->id, sheetFileName(*project, *sheet) + ".pdf", pdf);
      } catch (const std::exception& e) {
        notice("Aufmaßblatt " + sheet->number +
               " ließ sich nicht als PDF anhängen: " + std::string(e.what()));
      }
    }
  if (model->attachMpel()) {
    try {
      const Project* project = s->project(projectId);
      if (!project) throw StateError("Projekt nicht gefunden");
      // The list is calculated with the draft exactly once: a stored document with its id is left
      // out and the draft just created is appended.
      std::vector<SalesDoc> withDraft;
      for (const SalesDoc& d : s->books().documents())
        if (d.id != draft->id) withDraft.push_back(d);
      withDraft.push_back(*draft);
      const MpelList list =
          mpelForInvoice(*project, *draft, withDraft, sheetClientName(*s, *project));
      const std::string pdf = mpelListPdf(list, s->company(), Resources::pdf());
      s->addAttachment("doc", draft->id, mpelFileName(*project, list.period()), pdf);
    } catch (const std::exception& e) {
      notice("Mengen-/Preisermittlungsliste ließ sich nicht anhängen: " + std::string(e.what()));
    }
  }
  // Without the calling item there is no place to open the editor, but the draft exists and is
  // still returned.
  if (!context) co_return draft;
  PageGone editor(openDocPage(context, draft->id));
  // The caller resumes only after the editor page has gone. The returned draft is the state from
  // before that editing; the current one has to be read from the store.
  if (!editor.isGone()) co_await qCoro(&editor, &PageGone::left);
  co_return draft;
}

// ---- MPEL pages ----

std::string mpelFileName(const Project& project, const std::string& title) {
  return fileNamePart("MPEL_" + title + "_" +
                      (project.number.empty() ? project.name : project.number)) +
         ".pdf";
}

void showMpelPdf(QQuickItem* context, StoreContext* storeContext,
                 std::shared_ptr<const Project> project, std::shared_ptr<const MpelList> list) {
  Store* s = storeContext ? storeContext->store() : nullptr;
  if (!s || !project || !list) return;
  const std::string title = "Mengen-/Preisermittlungsliste " + list->period();
  const std::string fileName = mpelFileName(*project, list->period());
  // Values only for the worker: the list, the project it points into, the firm.
  auto job = new PdfJob([project, list, company = s->company()] {
    return mpelListPdf(*list, company, Resources::pdf());
  });
  showPdfJob(context, title, fileName, job);
}

void showInvoiceMpelPdf(QQuickItem* context, StoreContext* storeContext, const Project& project,
                        const SalesDoc& invoice) {
  Store* s = storeContext ? storeContext->store() : nullptr;
  if (!s) return;
  // The list is built from this copy, not from the caller's project, because it points into the
  // project it was built from. Both then travel together to the PDF job.
  auto copy = std::make_shared<const Project>(project);
  auto list = std::make_shared<const MpelList>(
      mpelForInvoice(*copy, invoice, s->books().documents(), sheetClientName(*s, *copy)));
  showMpelPdf(context, storeContext, copy, list);
}

void showMeasurementMpelPdf(QQuickItem* context, StoreContext* storeContext,
                            const Project& project) {
  Store* s = storeContext ? storeContext->store() : nullptr;
  if (!s) return;
  // As for an invoice, the list must point into the copy that is passed along with it.
  auto copy = std::make_shared<const Project>(project);
  auto list = std::make_shared<const MpelList>(
      mpelForMeasurements(*copy, s->books().documents(), sheetClientName(*s, *copy)));
  showMpelPdf(context, storeContext, copy, list);
}

}  // namespace korvane::ui

#include "measurement_ui_invoice.moc"
