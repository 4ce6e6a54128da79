// The project page's tab "MPEL".
#include "ui/projects/mpel_ui.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/measure/position_billing.h"
#include "data/src/sheet_pdf.h"
#include "data/src/store.h"
#include "ui/common/common.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/projects/measurement_ui.h"

namespace korvane::ui {
namespace {

// Takes only item lines that carry an OZ; a line of another kind or without an OZ has no position
// it could be matched to and is left out.
OzQuantities linesOf(const SalesDoc& doc) {
  OzQuantities out;
  for (const DocLine& l : doc.lines)
    if (l.kind == LineKind::item && !l.oz.empty()) out.add(l.oz, l.quantity);
  return out;
}

// The tab of the project page, there as soon as the library is loaded.
const bool kMpelTab = [] {
  // Runs during static initialization, before any code asks the hooks for the tab; the constant
  // exists only to give this assignment a place to run.
  screenHooks().mpelTab = QStringLiteral("qrc:/Korvane/Shell/MpelTab.qml");
  return true;
}();

}  // namespace

// Billing comes from the last entry of billingInvoices and previous from the one before it. With
// invoices A, B and C, billing is C and previous is B; with A alone, previous stays unset; with
// none, billing stays empty.
MpelOwnQuantities mpelOwnQuantities(const Books& books, const Project& project,
                                    const SalesDocs& documents) {
  MpelOwnQuantities out;
  const std::vector<const SalesDoc*> invoices = billingInvoices(project, documents);
  if (!invoices.empty()) out.billing = linesOf(*invoices.back());
  if (invoices.size() >= 2) out.previous = linesOf(*invoices[invoices.size() - 2]);
  // Positions without an approved quantity add nothing here. If none has one, checked stays unset,
  // which the model shows as a column without data rather than as quantities of zero.
  OzQuantities approved;
  for (const PositionBilling& b : positionBilling(books, project, documents).positions)
    if (b.approvedQuantity && b.position) approved.add(b.position->oz, *b.approvedQuantity);
  if (!approved.empty()) out.checked = std::move(approved);
  return out;
}

std::string mpelFileBase(const Project& project) { return fileNamePart("MPEL_" + project.name); }

// The setters only store their values until this point, so the first build sees the context and
// the project id together instead of running once for each.
void MpelTabModel::componentComplete() {
  complete_ = true;
  rebuild();
}

void MpelTabModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  // Without this the old context would go on triggering rebuilds of a model that no longer reads
  // from it.
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &MpelTabModel::rebuild);
    connect(context_, &StoreContext::storeChanged, this, &MpelTabModel::rebuild);
  }
  emit inputChanged();
  if (complete_) rebuild();
}

// There is no comparison with the stored id, so setting the same id again also rebuilds.
void MpelTabModel::setProjectId(const QString& id) {
  projectId_ = id.toStdString();
  emit inputChanged();
  if (complete_) rebuild();
}

// Null when there is no context, no open store or no project with this id; callers must handle all
// three.
const Project* MpelTabModel::project() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s ? s->project(projectId_) : nullptr;
}

// Every input ends here: store changes, filters, loaded files and switched columns. Report,
// project copy and row list are cleared first, so without a store or project the table is empty.
// The changed signal is sent in either case, after the model reset is complete.
void MpelTabModel::rebuild() {
  beginResetModel();
  report_.reset();
  project_.reset();
  shown_.clear();
  Store* s = context_ ? context_->store() : nullptr;
  if (const Project* p = project(); s && p) {
    // A copy, because exports and the PDF run later and must match the report, even if the stored
    // project has been replaced meanwhile.
    project_ = *p;
    const MpelOwnQuantities own = mpelOwnQuantities(s->books(), *p, s->books().documents());
    ownData_ = {!own.billing.empty(), own.previous.has_value(), own.checked.has_value()};
    // The order must match the column indexes used for ownData_, cols_ and sources. The pointers
    // refer into own, which outlives the loop below.
    const OzQuantities* ownOf[3] = {&own.billing, own.previous ? &*own.previous : nullptr,
                                    own.checked ? &*own.checked : nullptr};
    std::array<std::optional<MpelSource>, 3> sources;
    // For each column, off wins over a loaded file, and a file wins over the project's own data. A
    // column with a file that is switched off therefore gets no source, though its file is kept.
    for (std::size_t i = 0; i < 3; ++i) {
      const Col& c = cols_[i];
      if (c.off) continue;
      if (c.file)
        sources[i] = MpelSource{.label = c.title + " (" + c.fileName + ")", .d11 = c.file.get()};
      else if (ownData_[i])
        sources[i] = MpelSource{.label = c.title + " (Korvane)", .quantities = *ownOf[i]};
    }
    // The build below dereferences the billing source unconditionally, so a project without
    // invoices gets one with a label and no quantities. The other two columns may be missing and
    // are passed as null.
    if (!sources[billing]) sources[billing] = MpelSource{.label = "Abrechnungsmenge"};
    report_ = Mpel::build(p->positions, *sources[billing],
                          sources[checked] ? &*sources[checked] : nullptr, onlyWithQuantity_,
                          sources[previous] ? &*sources[previous] : nullptr, p->name);
    // Keeps indexes into the report's rows, not copies. If rows 1 and 4 of five are surplus, the
    // filter gives {1, 4}: the table has two rows, and table row 1 reads report row 4.
    for (std::size_t i = 0; i < report_->rows.size(); ++i)
      if (!onlySurplus_ || report_->rows[i].status() == MpelStatus::surplus) shown_.push_back(i);
  }
  endResetModel();
  emit changed();
}

// A flat list: a valid parent is itself a row and has no children.
int MpelTabModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant MpelTabModel::data(const QModelIndex& index, int role) const {
  if (!report_ || !index.isValid() || index.row() >= static_cast<int>(shown_.size())) return {};
  const MpelRow& r = report_->rows[shown_[static_cast<std::size_t>(index.row())]];
  switch (role) {
    case OzRole:
      return qstr(r.position.oz);
    case ShortTextRole:
      return qstr(r.position.shortText);
    case UnitRole:
      return qstr(r.position.unit);
    case LvRole:
      return qstr(fmtQtyDe(r.position.quantity));
    case BilledRole:
      return qstr(fmtQtyDe(r.billed) + (r.estimate ? " S" : ""));
    case IncreaseRole:
      return qstr(fmtQtyDe(r.increase()));
    case CheckedRole:
      return r.checked ? qstr(fmtQtyDe(*r.checked)) : QString("–");
    // False when there is no checked quantity, so a row showing a dash is not marked as differing.
    case CheckedDiffersRole:
      return r.checked && *r.checked != r.billed;
    case PercentRole:
      return r.completion() ? qstr(fmtQtyDe(*r.completion(), 1)) : QString("–");
    case StatusRole:
      return qstr(label(r.status()));
    case StatusKindRole:
      return qstr(name(r.status()));
    case PriceRole:
      return qstr(fmtDe(r.position.unitPrice));
    case BilledValueRole:
      return qstr(fmtDe(r.billedValue()));
    // Zero gives an empty text, so only rows with a surplus value show an amount.
    case SurplusValueRole:
      return r.surplusValue() == Decimal(0) ? QString() : qstr(fmtDe(r.surplusValue()));
    default:
      return {};
  }
}

// These names are what the QML delegate binds to; a new role needs an entry here and a case in
// data().
QHash<int, QByteArray> MpelTabModel::roleNames() const {
  return {{OzRole, "oz"},
          {ShortTextRole, "shortText"},
          {UnitRole, "unit"},
          {LvRole, "lv"},
          {BilledRole, "billed"},
          {IncreaseRole, "increase"},
          {CheckedRole, "checked"},
          {CheckedDiffersRole, "checkedDiffers"},
          {PercentRole, "percent"},
          {StatusRole, "status"},
          {StatusKindRole, "statusKind"},
          {PriceRole, "price"},
          {BilledValueRole, "billedValue"},
          {SurplusValueRole, "surplusValue"}};
}

QVariantList MpelTabModel::columns() const {
  QVariantList out;
  for (std::size_t i = 0; i < 3; ++i) {
    const Col& c = cols_[i];
    std::string status;
    if (c.off)
      status = "aus";
    else if (c.file)
      status = c.fileName + " (" + std::to_string(c.file->positions.size()) + " OZ)";
    else
      status = ownData_[i] ? "aus Korvane" : "keine Daten";
    // Reset is offered once a column departs from its own data, by a file or by being off. Off is
    // offered for neither the billing column nor one already off.
    out << QVariantMap{{"title", qstr(c.title)},
                       {"status", qstr(status)},
                       {"reset", c.off || c.file != nullptr},
                       {"off", i != billing && !c.off}};
  }
  return out;
}

// This filter is part of building the report, so it also affects the exports.
void MpelTabModel::setOnlyWithQuantity(bool on) {
  if (on == onlyWithQuantity_) return;
  onlyWithQuantity_ = on;
  rebuild();
}

// This one only narrows the shown rows; the report, its sums and the exports stay as they are.
void MpelTabModel::setOnlySurplus(bool on) {
  if (on == onlySurplus_) return;
  onlySurplus_ = on;
  rebuild();
}

QString MpelTabModel::listTitle() const {
  return qstr("MPEL (" + counted(shown_.size(), "Position", "Positionen") + ")");
}

// Counts from the report, so the number is the same whether the filter is on or off.
QString MpelTabModel::surplusChip() const {
  return qstr("nur Mehrungen (" + std::to_string(report_ ? report_->surplusCount() : 0) + ")");
}

QVariantList MpelTabModel::sums() const {
  if (!report_) return {};
  auto sum = [](const char* l, const Decimal& v, bool strong = false, bool error = false) {
    return QVariantMap{{"label", l}, {"value", qstr(eur(v))}, {"strong", strong}, {"error", error}};
  };
  return {sum("LV-Wert", report_->lvValue()), sum("Abrechnungswert", report_->billedValue()),
          sum("Rechnungszuwachs", report_->increaseValue()),
          sum("Geprüfter Wert", report_->checkedValue()),
          sum("Mehrungswert", report_->surplusValue(), true, report_->surplusValue() > Decimal(0))};
}

QString MpelTabModel::reportTitle() const {
  return qstr("Prüfbericht (" + std::to_string(report_ ? report_->issues.size() : 0) + ")");
}

// Groups the issues by kind in the order of kMpelIssueKinds; a kind without issues gets no
// heading. An issue without an OZ is listed with its text alone.
QVariantList MpelTabModel::report() const {
  QVariantList out;
  if (!report_) return out;
  for (const auto& entry : kMpelIssueKinds) {
    QStringList lines;
    for (const MpelIssue& i : report_->issues)
      if (i.kind == entry.value)
        lines << qstr("• " + (i.oz.empty() ? "" : i.oz + ": ") + i.hinweis);
    if (!lines.isEmpty())
      out << QVariantMap{{"heading", qstr(std::string(art(entry.value)) + " (" +
                                          std::to_string(lines.size()) + ")")},
                         {"lines", lines}};
  }
  return out;
}

// Each refusal returns before the column is touched. A missing file has size 0, passes the size
// check and is reported when opening fails.
bool MpelTabModel::loadD11(int column, const QUrl& file) {
  const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
  const QFileInfo info(path);
  // A measurement file of a client is never this large; it is not read.
  if (info.size() > kMaxD11Bytes) {
    if (context_) context_->toast("D11-Datei ist größer als 50 MB.", true);
    return false;
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (context_)
      context_->toast(qstr(info.fileName().toStdString() + " lässt sich nicht lesen."), true);
    return false;
  }
  const QByteArray bytes = f.readAll();
  return loadD11Bytes(column, info.fileName().toStdString(),
                      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool MpelTabModel::loadD11Bytes(int column, const std::string& fileName, std::string_view bytes) {
  if (column < 0 || column > 2) return false;
  // Parsed before the column changes, so a file without statements leaves the earlier source in
  // place.
  auto file = std::make_shared<const D11File>(D11::read(bytes));
  if (file->statements.empty()) {
    if (context_) context_->toast("Keine Rechenansätze (DA 11) gefunden.", true);
    return false;
  }
  Col& c = cols_[static_cast<std::size_t>(column)];
  c.file = file;
  c.fileName = fileName;
  // Loading into a column that was off switches it on again.
  c.off = false;
  rebuild();
  std::string text = fileName + ": " + counted(file->positions.size(), "Position", "Positionen") +
                     ", " + counted(file->statements.size(), "Rechenansatz", "Rechenansätze");
  if (!file->issues.empty()) text += ", " + counted(file->issues.size(), "Hinweis", "Hinweise");
  if (context_) context_->toast(qstr(text), false);
  return true;
}

// Undoes both a loaded file and switching off.
void MpelTabModel::useOwn(int column) {
  if (column < 0 || column > 2) return;
  Col& c = cols_[static_cast<std::size_t>(column)];
  c.file.reset();
  c.fileName.clear();
  c.off = false;
  rebuild();
}

void MpelTabModel::switchOff(int column) {
  if (column <= 0 || column > 2) return;  // the billing column always counts
  // The file stays in the column, but only useOwn or loading a file turns the column on again.
  cols_[static_cast<std::size_t>(column)].off = true;
  rebuild();
}

// Returns an empty map when no report is built or the kind is unknown.
QVariantMap MpelTabModel::exportFile(const QString& kind) const {
  if (!report_ || !project_) return {};
  const std::string base = mpelFileBase(*project_);
  if (kind == "xlsx") {
    const Bytes x = report_->toXlsx();
    return {{"fileName", qstr(base + ".xlsx")},
            {"bytes", QByteArray(reinterpret_cast<const char*>(x.data()),
                                 static_cast<qsizetype>(x.size()))}};
  }
  // The leading bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
  // encoding and read umlauts correctly.
  if (kind == "csv")
    return {{"fileName", qstr(base + ".csv")},
            {"bytes", byteArrayOf("\xEF\xBB\xBF" + report_->toCsv())}};
  if (kind == "json")
    return {{"fileName", qstr(base + ".json")}, {"bytes", byteArrayOf(report_->toJsonText())}};
  if (kind == "txt")
    return {{"fileName", qstr(base + "_Pruefbericht.txt")},
            {"bytes", byteArrayOf(report_->reportText())}};
  return {};
}

void MpelTabModel::showPdf() {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s || !report_ || !project_) return;
  // Shared with the PDF view, so a later rebuild, which resets project_, does not affect it.
  auto copy = std::make_shared<const Project>(*project_);
  OzQuantities current, before;
  for (const MpelRow& r : report_->rows) {
    current.add(r.position.oz, r.billed);
    // A row without a previous quantity is left out rather than entered as zero.
    if (r.previous) before.add(r.position.oz, *r.previous);
  }
  // Names the files behind the billing and previous columns, separated by commas; a file in the
  // checked column is not mentioned. If neither column uses a file, the source reads "aus
  // Korvane".
  std::vector<std::string> named;
  for (std::size_t i : {std::size_t{billing}, std::size_t{previous}})
    if (cols_[i].file && !cols_[i].off) named.push_back(cols_[i].title + ": " + cols_[i].fileName);
  std::string source;
  for (const std::string& n : named) source += (source.empty() ? "" : ", ") + n;
  if (source.empty()) source = "aus Korvane";
  const LocalDateTime now = LocalDateTime::now();
  auto list = std::make_shared<const MpelList>(
      sheetClientName(*s, *copy), current, now, "Mengenpreisermittlung", before, *copy, source,
      "Stand " + dateDe(now), "Abschlag", onlyWithQuantity_);
  showMpelPdf(page_, context_, copy, list);
}

}  // namespace korvane::ui
