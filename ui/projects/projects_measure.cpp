// The tab "Aufmaß": how far each position is measured, the quick
// measurements of a position, and the exports as D11 and as PDF list.
#include <algorithm>

#include "core/src/base/csv_text.h"
#include "core/src/base/de_format.h"
#include "core/src/base/text.h"
#include "core/src/measure/d11_export.h"
#include "core/src/measure/formula.h"
#include "data/src/store.h"
#include "ui/common/common.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"
#include "ui/projects/measurement_ui.h"
#include "ui/projects/projects.h"

namespace korvane::ui {
namespace {

constexpr const char* kUnreadable = "Mengenansatz nicht lesbar, z. B. 2 * 3,5 + 4";

// An unset date means now. Fractions of a second are dropped, and the date and time are taken as
// the value shows them, without converting a time zone.
LocalDateTime fromQDateTime(const QDateTime& t) {
  if (!t.isValid()) return LocalDateTime::now();
  const QDate d = t.date();
  const QTime time = t.time();
  return LocalDateTime(Date{d.year(), d.month(), d.day()}, time.hour(), time.minute(),
                       time.second());
}

}  // namespace

// ---- MeasurementTabModel ----

MeasurementTabModel::MeasurementTabModel(QObject* parent) : PositionListPart(parent) {}

// The hook is empty until the sheet screens are installed; openSheet() tests it as well before
// calling.
bool MeasurementTabModel::sheetsOpen() const { return static_cast<bool>(screenHooks().openSheet); }

QVariantList MeasurementTabModel::facts() const {
  const ProjectState* s = state();
  if (!s) return {};
  std::string lines = std::to_string(s->recordCount);
  // Draft lines are part of the total and not added to it: 12 lines, 3 of them drafts, read "12
  // (davon 3 im Entwurf)".
  if (s->draftRecordCount > 0)
    lines += " (davon " + std::to_string(s->draftRecordCount) + " im Entwurf)";
  return {fact("Aufmaßzeilen", lines), fact("Leistung lt. Aufmaß netto", eur(s->measuredTotal)),
          fact("Auftragssumme netto", eur(s->contractTotal))};
}

int MeasurementTabModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

// Takes an index of project.positions, not a row. The measurements hang on the OZ, so positions
// that share one show the same lines.
QVariantList MeasurementTabModel::linesOf(std::size_t position) const {
  const ProjectState* s = state();
  if (!s || position >= s->project.positions.size()) return {};
  const Project& p = s->project;
  const ProjectPosition& pos = p.positions[position];
  QVariantList out;
  auto it = s->recordsByOz.find(pos.oz);
  if (it == s->recordsByOz.end()) return out;
  // recordsByOz holds indexes into project.measurements. They fit only the project of the same
  // state, so both must come from the same s.
  for (std::size_t i : it->second) {
    const MeasurementRecord& m = p.measurements[i];
    std::string title = qtyDe(m.quantity) + " " + pos.unit;
    if (!m.formula.empty()) title += "   = " + m.formula;
    std::vector<std::string> parts{dateDe(m.date)};
    if (!m.location.empty()) parts.push_back(m.location);
    if (!m.note.empty()) parts.push_back(m.note);
    const MeasurementSheet* sheet = p.sheetOf(m.sheetId);
    // A quick measurement belongs to no sheet: it gets no sheet note and an empty sheetId, by
    // which the view can tell it from a sheet's line.
    if (sheet) {
      auto info = s->sheets.find(sheet->id);
      // A sheet without an entry in the state's table is shown as a draft, the cautious reading,
      // as a draft does not count for billing.
      const SheetState state = info == s->sheets.end() ? SheetState::draft : info->second.state;
      parts.push_back(sheet->number + " (" + std::string(label(state)) + ")");
    }
    std::string subtitle;
    for (const std::string& part : parts) subtitle += (subtitle.empty() ? "" : " · ") + part;
    out << QVariantMap{{"id", qstr(m.id)},
                       {"title", qstr(title)},
                       {"subtitle", qstr(subtitle)},
                       {"sheetId", sheet ? qstr(sheet->id) : QString()}};
  }
  return out;
}

QVariant MeasurementTabModel::data(const QModelIndex& index, int role) const {
  const ProjectState* s = state();
  if (!s || !index.isValid() || index.row() >= count()) return {};
  // Rows go through shown_ to the index in the project. statuses runs in parallel to positions, so
  // the same i serves both.
  const std::size_t i = shown_[static_cast<std::size_t>(index.row())];
  const ProjectPosition& p = s->project.positions[i];
  const PositionStatus& status = s->statuses[i];
  switch (role) {
    case IndexRole:
      return static_cast<int>(i);
    case OzRole:
      return qstr(p.oz);
    case ShortTextRole:
      return qstr(p.shortText);
    case UnitRole:
      return qstr(p.unit);
    case LvQuantityRole:
      return qstr(qtyDe(p.quantity) + " " + p.unit);
    case MeasuredRole:
      // A dash marks a position without measured quantity, which is easier to spot in a long list
      // than a zero.
      return status.quantity.isZero() ? QString("–") : qstr(qtyDe(status.quantity) + " " + p.unit);
    case DeviationRole:
      return qstr(deviationText(status));
    case WarningRole:
      return deviationWarning(status);
    case ExpandedRole:
      return expanded_.contains(p.oz);
    case LinesRole:
      // The lines are put together for open positions only; doing it for all of them would cost
      // time on each repaint of a long list.
      return expanded_.contains(p.oz) ? linesOf(i) : QVariantList();
    default:
      return {};
  }
}

QHash<int, QByteArray> MeasurementTabModel::roleNames() const {
  return {{IndexRole, "position"},        {OzRole, "oz"},
          {ShortTextRole, "shortText"},   {UnitRole, "unit"},
          {LvQuantityRole, "lvQuantity"}, {MeasuredRole, "measured"},
          {DeviationRole, "deviation"},   {WarningRole, "warning"},
          {ExpandedRole, "expanded"},     {LinesRole, "lines"}};
}

// What is open is remembered by OZ, not by index, so it outlasts inserted and deleted positions.
void MeasurementTabModel::toggle(int position) {
  const ProjectState* s = state();
  if (!s || position < 0 || static_cast<std::size_t>(position) >= s->project.positions.size())
    return;
  const std::string& oz = s->project.positions[static_cast<std::size_t>(position)].oz;
  // erase() returns how many entries it removed: 0 means the position was closed and is opened
  // now, 1 that it has just been closed.
  if (!expanded_.erase(oz)) expanded_.insert(oz);
  auto row = std::find(shown_.begin(), shown_.end(), static_cast<std::size_t>(position));
  // A position that the list does not show at the moment still changes its state, but there is no
  // row to report. For a shown one just the two affected roles are announced, which keeps the rest
  // of the row as it is.
  if (row != shown_.end()) {
    const QModelIndex at = index(static_cast<int>(row - shown_.begin()));
    emit dataChanged(at, at, {ExpandedRole, LinesRole});
  }
}

bool MeasurementTabModel::isExpanded(int position) const {
  const ProjectState* s = state();
  return s && position >= 0 && static_cast<std::size_t>(position) < s->project.positions.size() &&
         expanded_.contains(s->project.positions[static_cast<std::size_t>(position)].oz);
}

// Stores a quick measurement without a sheet, which removeRecord() can later delete. False means
// that nothing was stored, whether the position is gone, the entry unreadable or the save refused.
bool MeasurementTabModel::add(int position, const QString& quantity, const QString& place,
                              const QDateTime& date) {
  const ProjectState* s = state();
  if (!s || position < 0 || static_cast<std::size_t>(position) >= s->project.positions.size())
    return false;
  const ProjectPosition& pos = s->project.positions[static_cast<std::size_t>(position)];
  const std::string text = quantity.toStdString();
  // The entry may be a number or a calculation. It is evaluated before anything is built, so an
  // unreadable one ends in a message and never becomes a quantity of 0.
  const std::optional<Decimal> value = MeasureFormula::tryEvaluate(text);
  if (!value) {
    page_->toast(unreadableFormulaMessage(text, kUnreadable), true);
    return false;
  }
  const std::string trimmedText(trimSpace(text));
  // The formula is kept only when it says more than the quantity: "2 * 3,5 + 4" is stored as 11
  // with its text, a plain "12,5" without one. Otherwise the line would show the same number
  // twice.
  MeasurementRecord record{.oz = pos.oz,
                           .quantity = *value,
                           .date = fromQDateTime(date),
                           .formula = parseDecimal(trimmedText) ? "" : trimmedText,
                           .location = std::string(trimSpace(place.toStdString()))};
  return page_->save([&](Project& p) { p.measurements.push_back(record); },
                     "Aufmaß " + pos.oz + ": " + qtyDe(*value) + " " + pos.unit);
}

void MeasurementTabModel::removeRecord(const QString& recordId) {
  const ProjectState* s = state();
  if (!s) return;
  const std::string id = recordId.toStdString();
  const auto& ms = s->project.measurements;
  auto it =
      std::find_if(ms.begin(), ms.end(), [&](const MeasurementRecord& m) { return m.id == id; });
  // Lines of a sheet are changed on their sheet only.
  if (it == ms.end() || s->project.sheetOf(it->sheetId)) return;
  // Copied before saving, because the iterator points into the page's state, which the save may
  // replace.
  const std::string oz = it->oz;
  page_->save(
      [&](Project& p) {
        std::erase_if(p.measurements, [&](const MeasurementRecord& m) { return m.id == id; });
      },
      "Aufmaß " + oz + " gelöscht");
}

// An unknown or empty sheet id, as quick measurements have, ends here without a message.
void MeasurementTabModel::openSheet(const QString& sheetId) {
  const ProjectState* s = state();
  const MeasurementSheet* sheet = s ? s->project.sheetOf(sheetId.toStdString()) : nullptr;
  if (!sheet || !screenHooks().openSheet) return;
  // The hook gets the repository's own project, which outlives this state.
  Store* store = page_->store();
  const Project* p = store ? store->project(s->project.id) : nullptr;
  const MeasurementSheet* own = p ? p->sheetOf(sheet->id) : nullptr;
  // The project or the sheet may be gone from the store while this state still shows it; then
  // nothing opens.
  if (own) screenHooks().openSheet(page_->page(), *p, *own);
}

// Prepares the export in memory; the caller writes it and reports back through d11Saved(). A
// refused export yields an empty map, which the caller must not offer for saving.
QVariantMap MeasurementTabModel::d11() {
  const ProjectState* s = state();
  if (!s) return {};
  const D11Export d11 = D11Export::build(s->project, s->project.name);
  if (const std::optional<std::string> refusal = d11.refusal()) {
    page_->toast(*refusal, true);
    return {};
  }
  // Kept for d11Saved(), since the notice makes sense only once the file is written, and by then
  // the export object is gone.
  lastD11Notice_ = d11.savedNotice();
  const std::string bytes = encodeLatin1(d11.text);
  return {{"fileName", qstr(fileNamePart("Aufmass_" + s->project.name) + ".d11")},
          {"bytes", QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))}};
}

void MeasurementTabModel::d11Saved(bool saved) {
  // Records left out are a warning: the file holds the others.
  if (saved && page_) page_->toast(lastD11Notice_);
}

void MeasurementTabModel::showPdf() {
  const ProjectState* s = state();
  if (s) showMeasurementMpelPdf(page_->page(), page_->context(), s->project);
}

// ---- MeasureInputModel ----

MeasureInputModel::MeasureInputModel(QObject* parent)
    : QObject(parent), date_(QDateTime::currentDateTime()) {}

void MeasureInputModel::setQuantity(const QString& text) {
  // Stops the round trip of a two-way binding: without it, a field that writes back the same text
  // would set off another signal.
  if (text == quantity_) return;
  quantity_ = text;
  emit changed();
}

// Shows the result while the user types: "2 * 3,5" in m gives "= ", the value 7 and "m". A
// half-typed calculation gives an empty text and not an error; the message comes from add().
std::string MeasureInputModel::suffixOf(std::string_view text, std::string_view unit) {
  const std::optional<Decimal> value = MeasureFormula::tryEvaluate(text);
  return value ? "= " + qtyDe(*value) + " " + std::string(unit) : "";
}

QString MeasureInputModel::suffix() const {
  return qstr(suffixOf(quantity_.toStdString(), unit_.toStdString()));
}

// Date and unit stay, so several measurements of one day can be entered one after another.
void MeasureInputModel::clear() {
  quantity_.clear();
  place_.clear();
  emit changed();
}

}  // namespace korvane::ui
