// The measurement sheet page and its positions with their lines.
#include "ui/projects/sheet_page.h"

#include <algorithm>

#include "core/src/base/csv_text.h"
#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/measure/d11_export.h"
#include "core/src/measure/measure_pdf_parts.h"
#include "data/src/sheet_pdf.h"
#include "data/src/store.h"
#include "ui/common/common.h"
#include "ui/common/pdf_job.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/common/store_call.h"
#include "ui/documents/documents.h"
#include "ui/projects/measurement_ui.h"
#include "ui/projects/plan_markup_ui.h"
#include "ui/projects/projects.h"
#include "ui/settings/geo_ui.h"

namespace korvane::ui {
namespace {

// header() reads these keys and dereferences what headerField() returns, without a test. A key
// added here must therefore be added there first.
const char* const kHeaderKeys[] = {"number",     "title",     "location",
                                   "measuredBy", "clientRep", "note"};

// Maps a key to the field itself, so that reading, comparing and writing share one table. The
// pointer leads into s and must not outlive it; an unknown key gives null, which commitEdits()
// takes as "nothing to save".
std::string* headerField(MeasurementSheet& s, const std::string& key) {
  if (key == "number") return &s.number;
  if (key == "title") return &s.title;
  if (key == "location") return &s.location;
  if (key == "measuredBy") return &s.measuredBy;
  if (key == "clientRep") return &s.clientRep;
  if (key == "note") return &s.note;
  return nullptr;
}

// The dialogs run on their own; what follows runs only while the page is there.
QCoro::Task<> lineFlow(QPointer<SheetPageModel> model, std::string oz, std::string recordId,
                       bool pick) {
  // The texts arrive by value because the coroutine outlives the call that started it. The model
  // is held by a QPointer, which turns null when the page is destroyed; it has to be tested again
  // after each co_await.
  if (!model) co_return;
  QQuickItem* page = model->property("page").value<QQuickItem*>();
  StoreContext* context = model->storeContext();
  const std::string projectId = model->projectId().toStdString();
  if (pick) {
    auto chosen = co_await showPositionPicker(page, context, projectId);
    // No choice means that the picker was cancelled.
    if (!chosen || !model) co_return;
    oz = *chosen;
  }
  // The project is fetched after the picker and not before, as it may have been changed or
  // reloaded while the dialog was open and an older pointer would dangle.
  Store* s = context ? context->store() : nullptr;
  const Project* p = s ? s->project(projectId) : nullptr;
  const MeasurementSheet* sheet = p ? p->sheetOf(model->sheetId().toStdString()) : nullptr;
  if (!sheet) co_return;
  // An empty optional makes the dialog start a new line. The record is copied, so it does not
  // depend on the stored list.
  std::optional<MeasurementRecord> line;
  for (const MeasurementRecord& r : p->measurements)
    if (!recordId.empty() && r.id == recordId) line = r;
  auto record = co_await showLineDialog(page, context, *p, *sheet, oz, line);
  // Pointers from before the dialog are not used any more. applyLine() looks the sheet up again
  // and works on the project as it is stored now.
  if (record && model) model->applyLine(oz, QString::fromStdString(recordId), *record);
}

}  // namespace

// Neither OZ nor record is known yet: the picker supplies the first, and the empty record id makes
// applyLine() append.
void SheetPageModel::addPosition() { lineFlow(this, {}, {}, true); }

void SheetPageModel::editLine(const QString& oz, const QString& recordId) {
  lineFlow(this, oz.toStdString(), recordId.toStdString(), false);
}

// A typed but not yet saved field is stored first, so that the dialog works with what the page
// shows. It is limited to this one sheet and starts a partial invoice, not a final one.
void SheetPageModel::invoice() {
  commitEdits();
  showSheetInvoiceDialog(page_, context_, projectId_, false, std::set<std::string>{sheetId_});
}

// A value that yields no point removes the location, so the same call serves setting and clearing.
bool SheetPageModel::setGeo(const QVariant& point) {
  commitEdits();
  const std::optional<GeoPoint> geo = geoPointOf(point);
  const std::string what =
      geo ? "Standort " + geo->label() + " (" + geo->source + ")" : "Standort entfernt";
  const bool ok = save([&](Project&, MeasurementSheet& s) { s.geo = geo; }, what);
  // Runs after a refusal too, to bring the page back to the stored location.
  recompute();
  return ok;
}

void SheetPageModel::showPdf() {
  commitEdits();
  Store* s = context_ ? context_->store() : nullptr;
  const Project* p = storedProject();
  const MeasurementSheet* sheet = p ? p->sheetOf(sheetId_) : nullptr;
  if (!s || !sheet) return;
  // The data is collected from the store here and the job gets just this bundle. The shared
  // pointer in the lambda keeps it alive for as long as the job exists, however long this function
  // is over.
  std::shared_ptr<const SheetPdfInput> input;
  if (!storeCall(context_, [&] { input = gatherSheetPdf(*s, *p, *sheet); })) return;
  showPdfJob(page_, "Aufmaßblatt " + sheet->number, sheetFileName(*p, *sheet) + ".pdf",
             new PdfJob([input] { return makeSheetPdf(*input); }));
}

QVariantMap SheetPageModel::d11() {
  commitEdits();
  const Project* p = storedProject();
  const MeasurementSheet* sheet = p ? p->sheetOf(sheetId_) : nullptr;
  if (!sheet) return {};
  // Passing the sheet is what sets this export apart from the one of the tab, which is built from
  // the project without one.
  const D11Export d11 = D11Export::build(*p, p->name + " " + sheet->number, sheet);
  if (const std::optional<std::string> refusal = d11.refusal()) {
    if (context_) context_->toast(qstr(*refusal), true);
    return {};
  }
  d11Notice_ = d11.savedNotice();
  // One byte per character; the export already folds its texts to ASCII.
  const std::string bytes = encodeLatin1(d11.text);
  return {{"fileName", qstr(sheetFileName(*p, *sheet) + ".d11")},
          {"bytes", QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))}};
}

void SheetPageModel::d11Saved(bool saved) {
  // Records left out are a warning: the file holds the others.
  if (saved && context_) context_->toast(qstr(d11Notice_));
}

void SheetPageModel::openPlan(const QString& attachmentId, int page) {
  showPlan(attachmentId, page);
}

// The attachment id is taken by value, as a reference could dangle once the coroutine is
// suspended. Pending text is saved before the editor opens, which can itself change the sheet.
QCoro::Task<> SheetPageModel::showPlan(QString attachmentId, int page) {
  commitEdits();
  co_await openPlanEditor(page_, projectId(), sheetId(), attachmentId, page);
}

bool SheetPageModel::shown() const { return onPageStack(page_); }

void openSheetPage(QQuickItem* context, const Project& project, const MeasurementSheet& sheet) {
  QQuickItem* shell = shellOf(context);
  if (!shell) return;
  // Only ids and the context are handed over, not the project or the sheet: the page looks both up
  // in the store. The keys must match the properties of SheetPage.qml.
  const QVariantMap properties{{"storeContext", QVariant::fromValue(storeContextOf(context))},
                               {"projectId", qstr(project.id)},
                               {"sheetId", qstr(sheet.id)}};
  QVariant page;
  QMetaObject::invokeMethod(shell, "push", Q_RETURN_ARG(QVariant, page),
                            Q_ARG(QVariant, QString("qrc:/Korvane/Shell/SheetPage.qml")),
                            Q_ARG(QVariant, properties), Q_ARG(QVariant, QVariant()));
}

void installSheetScreens() { screenHooks().openSheet = openSheetPage; }

namespace {
// Filled when the library is loaded, as the document editor's measurement hooks are.
const bool kSheetHooks = [] {
  installSheetScreens();
  return true;
}();
}  // namespace

SheetPageModel::SheetPageModel(QObject* parent) : QObject(parent) {
  // Single shot, and setText() restarts it on each change, so a text is saved once typing has
  // paused for kSaveDelayMs and not with each letter.
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(kSaveDelayMs);
  connect(&saveTimer_, &QTimer::timeout, this, &SheetPageModel::commitEdits);
}

// QML sets the properties one by one and in no fixed order. Until this call the setters just store
// their value; the first report is built here, when context, project and sheet are all known.
void SheetPageModel::componentComplete() {
  complete_ = true;
  recompute();
}

void SheetPageModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // Cuts all connections from the old context to this model. Otherwise its notices would still
  // trigger recomputing, and setting it again later would connect it twice.
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    // Two events make the report stale: a change within the store, and another store behind the
    // same context.
    connect(context_, &StoreContext::changed, this, &SheetPageModel::recompute);
    connect(context_, &StoreContext::storeChanged, this, &SheetPageModel::recompute);
  }
  emit inputChanged();
  if (complete_) recompute();
}

void SheetPageModel::setProjectId(const QString& id) {
  projectId_ = id.toStdString();
  emit inputChanged();
  if (complete_) recompute();
}

void SheetPageModel::setSheetId(const QString& id) {
  sheetId_ = id.toStdString();
  emit inputChanged();
  if (complete_) recompute();
}

// The pointer belongs to the store. Callers fetch it anew for each action and must not keep it
// across a save.
const Project* SheetPageModel::storedProject() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s ? s->project(projectId_) : nullptr;
}

// Builds report and view data anew from the store. Everything the page shows comes from here, so
// each edit ends in a call to it or in a notice that leads to one.
void SheetPageModel::recompute() {
  // The report goes first because it points into project_; the other order would leave it dangling
  // for a moment.
  report_.reset();
  project_.reset();
  Store* s = context_ ? context_->store() : nullptr;
  const Project* p = storedProject();
  if (s && p && p->sheetOf(sheetId_)) {
    // Our own copy: the report points into it and stays valid until the next notice.
    project_ = *p;
    report_ = MeasurementSheets::sheetReport(s->books(), *project_, *project_->sheetOf(sheetId_),
                                             s->books().documents());
  }
  // Runs without a report too: it then clears the positions, so a deleted sheet leaves no old
  // lines on the page.
  buildPositions();
  emit changed();
}

QString SheetPageModel::title() const {
  return report_ ? qstr("Aufmaßblatt " + report_->sheet->label()) : QString();
}

QString SheetPageModel::state() const { return report_ ? qstr(name(report_->state)) : QString(); }

QString SheetPageModel::stateText() const {
  return report_ ? qstr(label(report_->state)) : QString();
}

// project_ is used without a test of its own: recompute() sets it before the report, so a report
// implies a project. The same goes for the other functions that test just report_.
QVariantList SheetPageModel::facts() const {
  if (!report_) return {};
  const MeasurementSheet& sh = *report_->sheet;
  QVariantList out{fact("Projekt", project_->name),
                   fact("Zeilen", std::to_string(report_->lineCount())),
                   fact("Leistung dieses Blatts netto", eur(report_->netAmount()))};
  if (sh.releasedAt)
    out << fact("Freigegeben",
                dateDe(*sh.releasedAt) + (sh.releasedBy.empty() ? "" : " · " + sh.releasedBy));
  // An invoice gets its number when it is finalised; as long as there is none, the sheet sits in a
  // draft.
  if (report_->invoice)
    out << fact("Rechnung", report_->invoice->number ? *report_->invoice->number : "Entwurf");
  return out;
}

// An empty text means that the sheet is not locked. The three other states name the way back,
// which differs: take back the release, delete the draft, or cancel the invoice.
QString SheetPageModel::lockText() const {
  if (!report_) return {};
  switch (report_->state) {
    case SheetState::released:
      return "Freigegeben und gesperrt. Zum Ändern die Freigabe zurücknehmen.";
    case SheetState::invoiced:
      return "Steht in einem Rechnungsentwurf. Zum Ändern erst den Entwurf löschen.";
    case SheetState::billed:
      return "Abgerechnet und festgeschrieben. Änderungen nur über ein Storno der Rechnung.";
    default:
      return {};
  }
}

// State and permission must both allow it: a released sheet is locked for everyone, and a draft is
// still read-only for users who may not write projects.
bool SheetPageModel::editable() const {
  Store* s = context_ ? context_->store() : nullptr;
  return report_ && s && report_->state == SheetState::draft && s->can(Permission::projectsWrite);
}

// Releasing makes quantities count for billing, so it needs the right to finalise documents on top
// of the right to edit projects. Taking a release back asks for the same two.
bool SheetPageModel::mayRelease() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s && s->can(Permission::projectsWrite) && s->can(Permission::documentsFinalize);
}

bool SheetPageModel::mayInvoice() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s && s->can(Permission::documentsWrite);
}

bool SheetPageModel::showRelease() const {
  return report_ && report_->state == SheetState::draft && mayRelease();
}

// Meant for those who can edit the draft but not release it. Users with read access get no hint,
// as they would not look for the button.
QString SheetPageModel::releaseHint() const {
  Store* s = context_ ? context_->store() : nullptr;
  if (!report_ || !s || report_->state != SheetState::draft || mayRelease() ||
      !s->can(Permission::projectsWrite))
    return {};
  return "Freigeben dürfen Inhaber und Buchhaltung.";
}

// Invoicing and reopening both start from the released state. As soon as the sheet is in an
// invoice, neither is offered.
bool SheetPageModel::showInvoice() const {
  return report_ && report_->state == SheetState::released && mayInvoice();
}

bool SheetPageModel::showReopen() const {
  return report_ && report_->state == SheetState::released && mayRelease();
}

bool SheetPageModel::canD11() const { return report_ && report_->lineCount() > 0; }

QVariantMap SheetPageModel::invoiceTile() const {
  Store* s = context_ ? context_->store() : nullptr;
  if (!report_ || !report_->invoice || !s) return {};
  const SalesDoc& d = *report_->invoice;
  // Whether the invoice is overdue depends on the present time, so the tile is as current as the
  // last time it was read.
  const DocTileTexts tile = docTileTexts(d, s->books(), LocalDateTime::now());
  return {{"docId", qstr(d.id)},
          {"title", qstr(tile.title)},
          {"subtitle", qstr(tile.subtitle)},
          {"status", qstr(name(d.status))},
          {"overdue", tile.overdue},
          {"expired", tile.expired},
          {"amount", qstr(tile.amount)},
          {"openText", qstr(tile.open)}};
}

QVariant SheetPageModel::geo() const {
  return report_ ? geoPointVariant(report_->sheet->geo) : QVariant();
}

QVariantMap SheetPageModel::header() const {
  QVariantMap out;
  if (!report_) return out;
  // headerField() hands out writable pointers and so needs a sheet that is not const; the copy
  // keeps the report's sheet unchanged.
  MeasurementSheet copy = *report_->sheet;
  for (const char* key : kHeaderKeys) out[key] = qstr(*headerField(copy, key));
  return out;
}

QDate SheetPageModel::date() const {
  if (!report_) return {};
  const Date d = report_->sheet->date.date();
  return QDate(d.year, d.month, d.day);
}

QStringList SheetPageModel::history() const {
  if (!report_) return {};
  const MeasurementSheet& sh = *report_->sheet;
  QStringList out;
  // A sheet without recorded steps still shows when it was created, so the list is not empty.
  if (sh.history.empty()) return {qstr("Angelegt " + measure_pdf::dateTimeDe(sh.createdAt))};
  // Runs backwards, which puts the last recorded step on top. Detail and user are left out when
  // empty, so no stray separators appear.
  for (auto it = sh.history.rbegin(); it != sh.history.rend(); ++it) {
    std::vector<std::string> parts{measure_pdf::dateTimeDe(it->at), it->action};
    if (!it->detail.empty()) parts.push_back(it->detail);
    if (!it->user.empty()) parts.push_back(it->user);
    out << qstr(joinedText(parts, " · "));
  }
  return out;
}

QString SheetPageModel::positionsText() const {
  if (!report_ || !report_->positions.empty()) return {};
  return project_->positions.empty()
             ? "Das Projekt hat noch kein Leistungsverzeichnis."
             : "Noch keine Zeilen. Über „Position aus LV“ eine Position wählen und aufmessen.";
}

// Turns the report into plain values for QML. It copies all texts, so positions_ does not depend
// on report_ or project_ once it is built.
void SheetPageModel::buildPositions() {
  positions_.clear();
  if (!report_) return;
  for (const SheetPositionState& ps : report_->positions) {
    // position is null when lines name an OZ that the LV no longer has. Such an entry is still
    // shown, without a unit and with "nicht im LV", so its lines stay visible.
    const std::string unit = ps.position ? ps.position->unit : "";
    auto qty = [&](const Decimal& v) { return qtyDe(v) + " " + unit; };
    const Decimal lv = ps.lvQuantity();
    // Earlier sheets and this one together. With 100 in the LV, 80 measured before and 30 here,
    // the sum is 110, the rest is -10 and both figures are marked.
    const Decimal all = ps.previousQuantity + ps.sheetQuantity;
    // Provisional positions and those without an LV quantity raise no alarm, as they have no
    // agreed amount that could be exceeded.
    const bool alert = ps.position && !ps.position->isProvisional && lv > Decimal(0) && all > lv;
    std::string cumulated = qty(all);
    // The percentage is optional and is simply omitted when there is none to compute.
    if (auto pct = ps.percentOfLv()) cumulated += " (" + fmtQtyDe(*pct, 1) + " %)";
    auto figure = [](const std::string& l, const std::string& v, bool a = false) {
      return QVariantMap{{"label", qstr(l)}, {"value", qstr(v)}, {"alert", a}};
    };
    QVariantList figures{
        figure("LV-Menge", qty(lv)),
        figure("EP", eur(ps.unitPrice())),
        figure("bisher aufgemessen", qty(ps.previousQuantity)),
        figure("dieses Blatt", qty(ps.sheetQuantity)),
        figure("kumuliert", cumulated, alert),
        figure("Rest zum LV", qty(lv - all), alert),
        figure("bereits berechnet", qty(ps.billedQuantity)),
        figure("Betrag dieses Blatts", eur(roundHalfUp(ps.sheetQuantity * ps.unitPrice(), 2)))};
    QVariantList warnings;
    for (const SheetWarning& w : ps.warnings())
      warnings << QVariantMap{{"text", qstr(w.text)},
                              {"warning", w.level == SheetWarningLevel::warning}};
    QVariantList lines;
    // Counts anew within each position, starting at 1. The number is for display; editing and
    // deleting go by the record id.
    int n = 0;
    for (const MeasurementRecord* r : ps.records) {
      std::string title = qty(r->quantity);
      if (!r->formula.empty()) title += "   =  " + r->formula;
      std::vector<std::string> dims;
      // The dimensions are optional one by one, and those not entered are skipped. The date
      // further down has no such test, so the subtitle is never empty.
      if (r->count) dims.push_back("Stück " + qtyDe(*r->count));
      if (r->length) dims.push_back("L " + qtyDe(*r->length));
      if (r->width) dims.push_back("B " + qtyDe(*r->width));
      if (r->height) dims.push_back("H " + qtyDe(*r->height));
      std::vector<std::string> sub;
      if (!dims.empty()) sub.push_back(joinedText(dims, "  "));
      if (!r->location.empty()) sub.push_back(r->location);
      if (!r->note.empty()) sub.push_back(r->note);
      sub.push_back(dateDe(r->date));
      lines << QVariantMap{{"id", qstr(r->id)},
                           {"number", ++n},
                           {"title", qstr(title)},
                           {"subtitle", qstr(joinedText(sub, " · "))}};
    }
    positions_ << QVariantMap{
        {"oz", qstr(ps.oz)},
        {"heading", qstr(ps.oz + "  " + (ps.position ? ps.position->shortText : "nicht im LV"))},
        {"figures", figures},
        {"warnings", warnings},
        {"lines", lines}};
  }
}

// The common way for edits to fields and lines: copy the stored project, apply the edit, hand the
// copy to the store. It does not refresh the page; callers run recompute() so that a refusal
// becomes visible too.
bool SheetPageModel::save(const std::function<void(Project&, MeasurementSheet&)>& edit,
                          const std::string& action) {
  Store* s = context_ ? context_->store() : nullptr;
  const Project* stored = storedProject();
  if (!s || !stored || !stored->sheetOf(sheetId_)) return false;
  // The stored project stays untouched until the store accepts the copy.
  Project copy = *stored;
  // The reference leads into copy.sheets. An edit may change measurements and fields freely but
  // must not add or remove sheets, or the reference would dangle.
  MeasurementSheet& sheet = *copy.sheetOf(sheetId_);
  edit(copy, sheet);
  // Taken after the edit, or the store would get the old fields. Being a separate object, it does
  // not change when copy does.
  const MeasurementSheet changed = sheet;
  return storeCall(context_, [&] { s->saveSheet(copy, changed, action); });
}

// Holds one unsaved field at a time. When the user moves from "title" to "note", the title is
// saved first, or its text would be overwritten here.
void SheetPageModel::setText(const QString& key, const QString& text) {
  const std::string k = key.toStdString();
  if (pending_ && pending_->key != k) commitEdits();
  pending_ = Pending{.key = k, .text = text.toStdString()};
  saveTimer_.start();
}

// Saves the field that is waiting, if any. Actions that read or change the stored sheet call this
// first, so they do not work on an outdated text.
void SheetPageModel::commitEdits() {
  saveTimer_.stop();
  if (!pending_) return;
  // The entry is taken out before saving. The save sends notices, and if one of them leads back
  // here, it finds nothing pending and cannot save the same text twice.
  Pending p = std::move(*pending_);
  pending_.reset();
  const Project* stored = storedProject();
  const MeasurementSheet* current = stored ? stored->sheetOf(sheetId_) : nullptr;
  if (!current) return;
  std::string value = p.text;
  // Only the number is trimmed and checked, other fields are stored as typed. " 3 " becomes "3"
  // and is refused if another sheet has it; the sheet's own number does not count as taken.
  if (p.key == "number") {
    value = trimmedText(value);
    // Two sheets of one number would give an invoice two attachments of one name.
    std::string problem;
    if (value.empty())
      problem = "Die Nummer darf nicht leer sein.";
    else if (std::any_of(stored->sheets.begin(), stored->sheets.end(),
                         [&](const auto& o) { return o.id != sheetId_ && o.number == value; }))
      problem = "Die Nummer " + value + " hat schon ein anderes Aufmaßblatt.";
    if (!problem.empty()) {
      if (context_) context_->toast(qstr(problem), true);
      // Nothing was stored, but the field still shows the refused text. The signal sent by
      // recompute() makes it read the stored number again.
      recompute();
      return;
    }
  }
  MeasurementSheet probe = *current;
  std::string* field = headerField(probe, p.key);
  // An unchanged text ends here, so merely touching a field writes nothing to the store.
  if (!field || *field == value) return;
  save([&](Project&, MeasurementSheet& s) { *headerField(s, p.key) = value; });
  // A refusal shows the stored sheet again.
  recompute();
}

// The field offers just a day. The sheet's time of day is kept, so choosing another day does not
// set the time to midnight.
void SheetPageModel::setDate(const QDate& date) {
  if (!date.isValid() || !report_) return;
  commitEdits();
  save([&](Project&, MeasurementSheet& s) {
    const LocalDateTime& t = s.date;
    s.date = LocalDateTime(Date{date.year(), date.month(), date.day()}, t.hour(), t.minute(),
                           t.second());
  });
  recompute();
}

// The answer comes in two shapes: with "problems" there is nothing to confirm, with "message" and
// "ok" the user can go ahead. The view tells them apart by these keys.
QVariantMap SheetPageModel::releaseQuestion() const {
  if (!report_) return {};
  const MeasurementSheet& sh = *report_->sheet;
  const std::vector<std::string> problems = MeasurementSheets::releaseProblems(*project_, sh);
  if (!problems.empty()) {
    QStringList list;
    for (const std::string& p : problems) list << qstr(p);
    return {{"title", "Freigabe nicht möglich"}, {"problems", list}};
  }
  std::string message =
      counted(report_->lineCount(), "Zeile", "Zeilen") + ", Leistung " + eur(report_->netAmount()) +
      " netto. Nach der Freigabe zählt das Blatt zur Abrechnung und ist gesperrt.";
  std::vector<std::string> hints;
  // Only entries of the level warning are repeated before the release; the others can be read at
  // their position. They inform and do not block, unlike the problems above.
  for (const SheetWarning& w : report_->warnings())
    if (w.level == SheetWarningLevel::warning) hints.push_back("• OZ " + w.oz + ": " + w.text);
  if (!hints.empty()) message += "\n\nHinweise:\n" + joinedText(hints, "\n");
  return {{"title", qstr("Aufmaßblatt " + sh.number + " freigeben?")},
          {"message", qstr(message)},
          {"ok", "Freigeben"}};
}

bool SheetPageModel::release() {
  // Must come before the release: afterwards the sheet is locked, and the last typed text could no
  // longer be saved.
  commitEdits();
  Store* s = context_ ? context_->store() : nullptr;
  const Project* stored = storedProject();
  if (!s || !stored || !stored->sheetOf(sheetId_)) return false;
  Project copy = *stored;
  const MeasurementSheet sheet = *copy.sheetOf(sheetId_);
  // The store does the releasing and may still refuse. The page changes with the store's notice
  // and not from here, so after a refusal it still shows the draft.
  return storeCall(context_, [&] { s->releaseSheet(copy, sheet); });
}

// Pending text needs no saving here, since a released sheet is not editable. The reason goes to
// the store trimmed.
bool SheetPageModel::reopen(const QString& reason) {
  Store* s = context_ ? context_->store() : nullptr;
  const Project* stored = storedProject();
  if (!s || !stored || !stored->sheetOf(sheetId_)) return false;
  Project copy = *stored;
  const MeasurementSheet sheet = *copy.sheetOf(sheetId_);
  return storeCall(context_,
                   [&] { s->reopenSheet(copy, sheet, trimmedText(reason.toStdString())); });
}

// Names lines, photos and plans with their numbers, so the user sees what is lost together with
// the sheet.
QVariantMap SheetPageModel::deleteQuestion() const {
  if (!report_) return {};
  const MeasurementSheet& sh = *report_->sheet;
  return {{"title", "Aufmaßblatt löschen?"},
          {"message", qstr(sh.label() + " mit " + counted(report_->lineCount(), "Zeile", "Zeilen") +
                           ", " + counted(sh.photos.size(), "Foto", "Fotos") + " und " +
                           counted(sh.plans.size(), "Plan", "Plänen") + " löschen?")},
          {"ok", "Löschen"},
          {"danger", true}};
}

bool SheetPageModel::deleteSheet() {
  // The waiting text is dropped and not saved: it would be written to a sheet about to vanish, and
  // a refused number would add a pointless message.
  saveTimer_.stop();
  pending_.reset();
  Store* s = context_ ? context_->store() : nullptr;
  const Project* stored = storedProject();
  if (!s || !stored || !stored->sheetOf(sheetId_)) return false;
  Project copy = *stored;
  // A copy of its own, so it stays whole even when the sheet is taken out of copy during the
  // deletion.
  const MeasurementSheet sheet = *copy.sheetOf(sheetId_);
  if (!storeCall(context_, [&] { s->deleteSheet(copy, sheet); })) return false;
  // Sent only after the store has deleted the sheet. After a refusal the page stays open with the
  // sheet still there.
  emit closed();
  return true;
}

bool SheetPageModel::deleteLine(const QString& recordId) {
  commitEdits();
  const std::string id = recordId.toStdString();
  const Project* stored = storedProject();
  if (!stored) return false;
  auto it = std::find_if(stored->measurements.begin(), stored->measurements.end(),
                         [&](const MeasurementRecord& r) { return r.id == id; });
  if (it == stored->measurements.end()) return false;
  // Composed before saving, because the iterator points into the stored project, which the save
  // replaces or changes.
  const std::string what = "Zeile OZ " + it->oz + " gelöscht (" + qtyDe(it->quantity) + ")";
  const bool ok = save(
      [&](Project& p, MeasurementSheet&) {
        std::erase_if(p.measurements, [&](const MeasurementRecord& r) { return r.id == id; });
      },
      what);
  recompute();
  return ok;
}

// Receives the result of the line dialog. An empty record id appends a line, any other one changes
// the line of that id.
bool SheetPageModel::applyLine(const std::string& oz, const QString& recordId,
                               const MeasurementRecord& values) {
  commitEdits();
  const std::string id = recordId.toStdString();
  const std::string what = id.empty() ? "Zeile OZ " + oz + ": " + qtyDe(values.quantity)
                                      : "Zeile OZ " + oz + " geändert: " + qtyDe(values.quantity);
  const bool ok = save(
      [&](Project& p, MeasurementSheet&) {
        // The dialog supplies the values only. OZ and sheet are set here, which ties the new line
        // to this sheet; without sheetId it would count as a quick measurement.
        if (id.empty()) {
          MeasurementRecord r = values;
          r.oz = oz;
          r.sheetId = sheetId_;
          p.measurements.push_back(r);
          return;
        }
        // The fields are copied one by one and not as a whole record, so the line keeps its id,
        // its OZ and its sheet. A new field of the dialog has to be added here too, or changes to
        // it are lost when an existing line is edited.
        for (MeasurementRecord& r : p.measurements) {
          if (r.id != id) continue;
          r.quantity = values.quantity;
          r.formula = values.formula;
          r.count = values.count;
          r.length = values.length;
          r.width = values.width;
          r.height = values.height;
          r.location = values.location;
          r.note = values.note;
          r.date = values.date;
        }
      },
      what);
  // Also after a refusal, so the page shows what is stored and not what was entered.
  recompute();
  return ok;
}

}  // namespace korvane::ui
