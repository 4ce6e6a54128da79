// Dialogs over the window and their results, the PDF page from C++, and the
// sheets section of the tab "Aufmaß".
#include "ui/projects/measurement_ui.h"

#include <QCoro/QCoroSignal>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <stdexcept>

#include "core/src/base/de_format.h"
#include "data/src/store.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"

namespace korvane::ui {

// ---- dialogs ----

void DialogModel::finish(int result) {
  // Only the first call counts: the destroyed signal of a dialog that ended with 1 can call this
  // again with -1 and must not overwrite the result.
  if (done_) return;
  done_ = true;
  result_ = result;
  emit finished(result);
}

// The model is a bare pointer read again after the wait, so the caller must keep it alive until
// the task has ended.
QCoro::Task<int> runDialog(QQuickItem* context, const char* qmlFile, DialogModel* model,
                           QVariantMap properties) {
  QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
  if (!engine || !context->window() || !model) co_return -1;
  QQmlComponent component(engine, QUrl(QString("qrc:/Korvane/Shell/") + qmlFile));
  QQuickItem* host = context->window()->contentItem();
  properties["model"] = QVariant::fromValue(model);
  properties["parent"] = QVariant::fromValue(host);
  QObject* dialog = component.createWithInitialProperties(properties);
  if (!dialog) {
    reportUnexpected(std::runtime_error(component.errorString().toStdString()));
    co_return -1;
  }
  // Owned by the window: a window that goes takes the dialog, which then counts as dismissed.
  dialog->setParent(host);
  // Turns null when the window takes the dialog with it during the wait, so that the close below
  // is skipped.
  QPointer<QObject> shown(dialog);
  // The model is the connection's context, so the lambda is not called once the model is gone.
  QObject::connect(dialog, &QObject::destroyed, model, [model] { model->finish(-1); });
  QMetaObject::invokeMethod(dialog, "open");
  // A model already finished by now has sent its signal, and waiting for it would never end.
  if (!model->done()) co_await qCoro(model, &DialogModel::finished);
  if (shown) {
    QMetaObject::invokeMethod(shown, "close");
    shown->deleteLater();
  }
  co_return model->result();
}

// The caller gives the job away: without a shell it is deleted here, so it must not be touched
// after the call.
void showPdfJob(QQuickItem* context, const std::string& title, const std::string& fileName,
                PdfJob* job) {
  QQuickItem* shell = shellOf(context);
  QJSEngine* engine = shell ? qmlEngine(shell) : nullptr;
  if (!engine) {
    delete job;
    return;
  }
  // The job deletes itself once it delivered.
  QQmlEngine::setObjectOwnership(job, QQmlEngine::CppOwnership);
  // Two steps: the outer function binds the job, the inner one connects both outcomes and only
  // then starts it, so that a job which ends at once still reaches the page.
  QJSValue wrap = engine->evaluate(
      "(function (job) { return function (deliver, fail) { job.done.connect(deliver); "
      "job.failed.connect(fail); job.start(); }; })");
  // newQObject would leave a parentless object to the JavaScript garbage collector had the
  // ownership not been set before. The result is the inner function; the job has not started yet.
  const QJSValue build = wrap.call({engine->newQObject(job)});
  QVariant page;
  QMetaObject::invokeMethod(shell, "showPdf", Q_RETURN_ARG(QVariant, page),
                            Q_ARG(QVariant, qstr(title)),
                            Q_ARG(QVariant, QVariant::fromValue(build)),
                            Q_ARG(QVariant, qstr(fileName)), Q_ARG(QVariant, QVariant()));
}

// ---- the sheets section ----

std::string shortGroupLabel(const std::string& label) {
  std::string out = label;
  // "1. Abschlagsrechnung" becomes "1. AR"; a label without the word comes back unchanged.
  if (auto at = out.find("Abschlagsrechnung"); at != std::string::npos)
    out.replace(at, std::string_view("Abschlagsrechnung").size(), "AR");
  return out;
}

bool SheetsSectionModel::sheetsOpen() const { return static_cast<bool>(screenHooks().openSheet); }

void SheetsSectionModel::rebuild() {
  // The list must be ready before changed goes out, since bindings read entries in answer to it.
  build();
  emit changed();
}

void SheetsSectionModel::setFilter(const QString& filter) {
  // An unknown id is accepted here and put back to "alle" once build finds no group for it.
  if (filter.toStdString() == filter_) return;
  filter_ = filter.toStdString();
  rebuild();
}

void SheetsSectionModel::toggle(const QString& docId) {
  const std::string id = docId.toStdString();
  // erase returns 0 when the group was expanded, and the id is then added. Ids stay in the set
  // across rebuilds, and a group not seen before starts expanded.
  if (!collapsed_.erase(id)) collapsed_.insert(id);
  rebuild();
}

QString SheetsSectionModel::title() const {
  const ProjectState* s = state();
  const std::size_t n = s ? s->project.sheets.size() : 0;
  return n > 0 ? qstr("Aufmaßblätter (" + std::to_string(n) + ")") : QString("Aufmaßblätter");
}

bool SheetsSectionModel::canCreate() const {
  Store* s = page_ ? page_->store() : nullptr;
  return s && s->can(Permission::projectsWrite) && sheetsOpen();
}

QString SheetsSectionModel::invoiceLabel() const {
  const ProjectState* s = state();
  Store* store = page_ ? page_->store() : nullptr;
  if (!s || !store || s->billableSheetIds.empty() || !store->can(Permission::documentsWrite))
    return {};
  const std::size_t n = s->billableSheetIds.size();
  return qstr("Rechnung aus " + counted(n, "Blatt", "Blättern"));
}

QVariantList SheetsSectionModel::chips() const {
  const ProjectState* s = state();
  // Group 0 holds the open sheets and each later one belongs to an invoice and must have a docId,
  // so fewer than two groups leave nothing to choose between.
  if (!s || s->sheetGroups.size() < 2) return {};
  const SheetGroupInfo& open = s->sheetGroups.front();
  QVariantList out{
      QVariantMap{{"key", "alle"}, {"label", "Alle"}, {"selected", filter_ == "alle"}},
      QVariantMap{{"key", "offen"},
                  {"label", qstr("Offen (" + std::to_string(open.sheetIds.size()) + ")")},
                  {"selected", filter_ == "offen"}}};
  for (std::size_t i = 1; i < s->sheetGroups.size(); ++i) {
    const SheetGroupInfo& g = s->sheetGroups[i];
    out << QVariantMap{{"key", qstr(*g.docId)},
                       {"label", qstr(shortGroupLabel(g.label) + " " + g.number)},
                       {"selected", filter_ == *g.docId}};
  }
  return out;
}

void SheetsSectionModel::build() {
  // Cleared before the state is checked, so that without a state the list is empty.
  entries_.clear();
  const ProjectState* s = state();
  if (!s) return;
  const Project& p = s->project;
  const bool invoiceGroups = s->sheetGroups.size() > 1;
  // An invoice chosen that is gone: back to all.
  if (filter_ != "alle" && filter_ != "offen" &&
      std::none_of(s->sheetGroups.begin(), s->sheetGroups.end(),
                   [&](const SheetGroupInfo& g) { return g.docId == filter_; }))
    filter_ = "alle";
  if (p.sheets.empty()) {
    entries_ << QVariantMap{
        {"kind", "text"},
        {"text",
         "Ein Aufmaßblatt fasst die Aufmaßzeilen eines Termins zusammen, mit Fotos, Plan und "
         "Standort. Erst nach der Freigabe zählt es zur Abrechnung."}};
    return;
  }
  auto sumOf = [&](const SheetGroupInfo& g) {
    Decimal sum;
    // Ids without an entry in s->sheets add nothing to the sum.
    for (const std::string& id : g.sheetIds)
      if (auto it = s->sheets.find(id); it != s->sheets.end()) sum += it->second.netAmount;
    return sum;
  };
  auto tile = [&](const std::string& id, bool indented) {
    const MeasurementSheet* sheet = p.sheetOf(id);
    if (!sheet) return;
    // at throws on a missing id, so a sheet found in the project must have its SheetInfo in the
    // state.
    const SheetInfo& info = s->sheets.at(id);
    std::vector<std::string> parts{dateDe(sheet->date)};
    if (!sheet->location.empty()) parts.push_back(sheet->location);
    parts.push_back(counted(info.lineCount, "Zeile", "Zeilen"));
    if (!sheet->photos.empty()) parts.push_back(counted(sheet->photos.size(), "Foto", "Fotos"));
    if (!sheet->plans.empty()) parts.push_back(counted(sheet->plans.size(), "Plan", "Pläne"));
    if (sheet->geo) parts.push_back("GPS");
    std::string subtitle;
    // The separator goes in only once there is text before it, so parts left out above leave no
    // gap: a date, "Keller" and "GPS" are joined by two dots.
    for (const std::string& part : parts) subtitle += (subtitle.empty() ? "" : " · ") + part;
    entries_ << QVariantMap{{"kind", "sheet"},
                            {"id", qstr(id)},
                            {"state", qstr(name(info.state))},
                            {"stateText", qstr(label(info.state))},
                            {"title", qstr(sheet->label())},
                            {"subtitle", qstr(subtitle)},
                            {"warning", info.warnings},
                            {"amount", qstr(eur(info.netAmount))},
                            {"indented", indented}};
  };
  // From here on the state must hold at least one group, the first being the open sheets, even if
  // that one is empty.
  const SheetGroupInfo& open = s->sheetGroups.front();
  if (filter_ == "alle" || filter_ == "offen") {
    // Without invoice groups the open sheets are the whole list and get no heading.
    if (invoiceGroups && !open.sheetIds.empty())
      entries_ << QVariantMap{{"kind", "sub"},
                              {"text", qstr("Offen, noch in keiner Rechnung (" +
                                            std::to_string(open.sheetIds.size()) + ")")},
                              {"amount", qstr(eur(sumOf(open)))}};
    for (const std::string& id : open.sheetIds) tile(id, false);
    if (filter_ == "offen" && open.sheetIds.empty())
      entries_ << QVariantMap{{"kind", "text"},
                              {"text", "Alle Aufmaßblätter stehen in einer Rechnung."}};
  }
  for (std::size_t i = 1; i < s->sheetGroups.size(); ++i) {
    const SheetGroupInfo& g = s->sheetGroups[i];
    if (filter_ != "alle" && filter_ != *g.docId) continue;
    const bool expanded = !collapsed_.contains(*g.docId);
    // The header stays when the group is collapsed, or nothing would be left to expand it by; its
    // sum and count cover the hidden sheets too.
    entries_ << QVariantMap{
        {"kind", "header"},
        {"docId", qstr(*g.docId)},
        {"title", qstr(g.label + " " + g.number)},
        {"subtitle", qstr(g.date + " · " + g.statusText + " · " +
                          counted(g.sheetIds.size(), "Aufmaßblatt", "Aufmaßblätter"))},
        {"amount", qstr(eur(sumOf(g)))},
        {"expanded", expanded}};
    if (expanded)
      for (const std::string& id : g.sheetIds) tile(id, true);
  }
}

void SheetsSectionModel::createSheet() {
  Store* s = page_ ? page_->store() : nullptr;
  const Project* stored = s ? s->project(page_->projectId().toStdString()) : nullptr;
  // Checked before anything is made, so no sheet is created while there is no hook to open it.
  if (!stored || !screenHooks().openSheet) return;
  Project copy = *stored;
  std::string sheetId;
  if (!storeCall(page_->context(), [&] { sheetId = s->createSheet(copy).id; })) return;
  QPointer<ProjectPageModel> page = page_;
  // Read again by id: `stored` dates from before the call, and the hook needs the project that
  // holds the new sheet.
  const Project* p = s->project(copy.id);
  const MeasurementSheet* sheet = p ? p->sheetOf(sheetId) : nullptr;
  if (page && sheet) screenHooks().openSheet(page->page(), *p, *sheet);
}

void SheetsSectionModel::openSheet(const QString& sheetId) {
  Store* s = page_ ? page_->store() : nullptr;
  const Project* p = s ? s->project(page_->projectId().toStdString()) : nullptr;
  const MeasurementSheet* sheet = p ? p->sheetOf(sheetId.toStdString()) : nullptr;
  // A sheet that was found implies that page_, the store and the project are there as well, so
  // this one check covers them.
  if (sheet && screenHooks().openSheet) screenHooks().openSheet(page_->page(), *p, *sheet);
}

void SheetsSectionModel::openInvoice(const QString& docId) {
  if (page_) openDocPage(page_->page(), docId.toStdString());
}

void SheetsSectionModel::showMpel(const QString& docId) {
  Store* s = page_ ? page_->store() : nullptr;
  const Project* p = s ? s->project(page_->projectId().toStdString()) : nullptr;
  const SalesDoc* d = s ? s->doc(docId.toStdString()) : nullptr;
  if (p && d) showInvoiceMpelPdf(page_->page(), page_->context(), *p, *d);
}

void SheetsSectionModel::invoice() {
  if (!page_) return;
  // The returned task is not awaited: QCoro starts it at once and it runs on after this call, with
  // isFinal false and no preselection.
  showSheetInvoiceDialog(page_->page(), page_->context(), page_->projectId().toStdString());
}

}  // namespace korvane::ui
