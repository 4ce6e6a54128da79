// The measurement line dialog and the position picker of a measurement sheet.
#include <QQmlEngine>
#include <algorithm>
#include <memory>

#include "core/src/base/de_format.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/measure/formula.h"
#include "data/src/store.h"
#include "ui/common/common.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"
#include "ui/projects/measurement_ui.h"

namespace korvane::ui {
namespace {

// Backs two dialogs of a measurement sheet: one edits a single measured line, the other picks a
// position of the project by its OZ. The line dialog keeps its inputs as raw text, indexed by this
// enum, derives its figures from that text on demand and builds a record only in accept(). The
// picker turns the project's positions into ready-made rows and shows a filtered list of indices
// into them. Both rebuild when the store context reports a change, and for both a coroutine reads
// the result only after the dialog has finished with 1.
enum SheetInput { kCount, kLength, kWidth, kHeight, kFormula, kLocation, kNote };
// The keys of the inputs in the order of SheetInput, so an index into one fits the other. The four
// dimensions must stay in front, since setDimension() searches only these.
constexpr const char* kInputNames[] = {"count",   "length",   "width", "height",
                                       "formula", "location", "note"};

std::string optionalText(const std::optional<Decimal>& v) { return v ? decimalText(*v) : ""; }

}  // namespace

// ---- the line dialog ----

LineDialogModel::LineDialogModel(StoreContext* context, const Project& project,
                                 const MeasurementSheet& sheet, std::string oz,
                                 std::optional<MeasurementRecord> line, QObject* parent)
    : DialogModel(parent),
      context_(context),
      projectId_(project.id),
      sheetId_(sheet.id),
      oz_(std::move(oz)),
      line_(std::move(line)) {
  if (line_) {
    inputs_[kCount] = optionalText(line_->count);
    inputs_[kLength] = optionalText(line_->length);
    inputs_[kWidth] = optionalText(line_->width);
    inputs_[kHeight] = optionalText(line_->height);
    // accept() stores a bare number with an empty formula, so the input is filled from the
    // quantity in that case; a quantity of 12 reopens as that number instead of an empty field.
    inputs_[kFormula] = line_->formula.empty() ? decimalText(line_->quantity) : line_->formula;
    inputs_[kLocation] = line_->location;
    inputs_[kNote] = line_->note;
    date_ = line_->date;
    // A line without a single dimension counts as typed by formula, so accept() leaves its
    // dimensions unset until setDimension() clears the flag.
    manual_ = !line_->count && !line_->length && !line_->width && !line_->height;
  } else {
    date_ = sheet.date;
  }
  // Rebuilt at every change of the repository.
  if (context_) connect(context_, &StoreContext::changed, this, &LineDialogModel::refresh);
  refresh();
}

// Recalculates the position's figures from the repository. When the project or the sheet is not
// found, the figures of the last successful run stay in place, yet changed() is still emitted.
void LineDialogModel::refresh() {
  Store* s = context_ ? context_->store() : nullptr;
  const Project* p = s ? s->project(projectId_) : nullptr;
  const MeasurementSheet* sheet = p ? p->sheetOf(sheetId_) : nullptr;
  if (p && sheet) {
    position_ =
        MeasurementSheets::sheetPosition(s->books(), *p, *sheet, oz_, s->books().documents());
    // The state points into the repository's project; what is shown is copied.
    lvPosition_ =
        position_.position ? std::optional<ProjectPosition>(*position_.position) : std::nullopt;
    position_.position = nullptr;
    position_.records.clear();
  }
  emit changed();
}

QString LineDialogModel::title() const {
  return qstr(std::string(line_ ? "Zeile ändern" : "Aufmaßzeile") + " · OZ " + oz_);
}

QString LineDialogModel::positionText() const {
  return lvPosition_ ? qstr(lvPosition_->shortText) : QString("Position nicht im LV");
}

QString LineDialogModel::unit() const { return lvPosition_ ? qstr(lvPosition_->unit) : QString(); }

QVariantMap LineDialogModel::inputs() const {
  QVariantMap out;
  for (int i = 0; i < 7; ++i) out[kInputNames[i]] = qstr(inputs_[i]);
  return out;
}

QDate LineDialogModel::date() const { return toQDate(date_.date()); }

std::optional<Decimal> LineDialogModel::dim(int i) const { return parseDecimal(inputs_[i]); }

// Stores one of the four dimensions and rebuilds the formula from all four, replacing whatever
// formula text was there. The search covers only the names 0 to 3, so an unknown key, and
// "formula" as well, gives 4 and is ignored.
void LineDialogModel::setDimension(const QString& key, const QString& text) {
  const int i = static_cast<int>(
      std::find(std::begin(kInputNames), std::begin(kInputNames) + 4, key.toStdString()) -
      std::begin(kInputNames));
  if (i >= 4) return;
  inputs_[i] = text.toStdString();
  manual_ = false;
  inputs_[kFormula] =
      MeasurementRecord::dimensionFormula(dim(kCount), dim(kLength), dim(kWidth), dim(kHeight));
  emit inputsChanged();
  emit changed();
}

// Typing a formula makes the line manual: the dimension texts stay in their inputs, but accept()
// leaves them out of the record.
void LineDialogModel::setFormula(const QString& text) {
  inputs_[kFormula] = text.toStdString();
  manual_ = true;
  emit inputsChanged();  // a focused input keeps its own text
  emit changed();
}

void LineDialogModel::setText(const QString& key, const QString& text) {
  if (key == "location")
    inputs_[kLocation] = text.toStdString();
  else if (key == "note")
    inputs_[kNote] = text.toStdString();
  else
    return;
  emit inputsChanged();
  emit changed();
}

void LineDialogModel::setDate(const QDate& date) {
  if (auto d = fromQDate(date)) {
    date_ = LocalDateTime(*d, date_.hour(), date_.minute(), date_.second());
    emit changed();
  }
}

QString LineDialogModel::suffix() const {
  const std::optional<Decimal> value = MeasureFormula::tryEvaluate(inputs_[kFormula]);
  return value ? qstr("= " + qtyDe(*value) + " " + unit().toStdString()) : QString();
}

// The figures and both warnings come from here, so they agree with each other. The old quantity of
// an edited line is taken off before the new value is added, or it would count twice. With LV 100,
// before 60, on the sheet 30, old 10 and a new value of 35, the total is 60 + 30 - 10 + 35 = 115,
// the rest -15 and the percentage 115.0.
LineDialogModel::Figures LineDialogModel::figuresNow() const {
  Figures f;
  f.lv = lvPosition_ ? lvPosition_->quantity : Decimal();
  f.before = position_.previousQuantity;
  f.onSheet = position_.sheetQuantity;
  f.billed = position_.billedQuantity;
  f.old = line_ ? line_->quantity : Decimal();
  // A formula that cannot be evaluated counts as zero here, so the figures stay available while
  // the user is typing; accept() is where it is refused.
  const Decimal value = MeasureFormula::tryEvaluate(inputs_[kFormula]).value_or(Decimal());
  f.with = f.before + f.onSheet - f.old + value;
  f.rest = f.lv - f.with;
  if (!f.lv.isZero()) f.percent = (f.with * Decimal(100)).div(f.lv, 10).roundHalfUp(1);
  // Provisional positions and those without a positive LV quantity do not count as exceeded, and
  // neither does a total that meets the LV quantity exactly.
  f.over = lvPosition_ && !lvPosition_->isProvisional && f.lv.sign() > 0 && f.with > f.lv;
  return f;
}

QString LineDialogModel::figures() const {
  const Figures f = figuresNow();
  const std::string u = " " + unit().toStdString();
  std::string with = "mit dieser Zeile " + qtyDe(f.with) + u;
  if (f.percent) with += " (" + fmtQtyDe(*f.percent, 1) + " %)";
  return qstr("LV " + qtyDe(f.lv) + u + " · bisher " + qtyDe(f.before) + u + " · " + with +
              " · Rest " + qtyDe(f.rest) + u + " · berechnet " + qtyDe(f.billed) + u);
}

bool LineDialogModel::over() const { return figuresNow().over; }

QString LineDialogModel::overText() const {
  const Figures f = figuresNow();
  if (!f.over) return {};
  std::string text =
      "LV-Menge um " + qtyDe(f.with - f.lv) + " " + unit().toStdString() + " überschritten.";
  // Compares the percentage already rounded to one place: 110.04 becomes 110.0 and adds no
  // sentence, 110.05 becomes 110.1 and does.
  if (f.percent && *f.percent > Decimal(110))
    text += " Über 110 %: Preisanpassung nach § 2 Abs. 3 VOB/B prüfen.";
  return qstr(text);
}

QString LineDialogModel::belowText() const {
  const Figures f = figuresNow();
  return f.with < f.billed ? QString("Aufmaß liegt unter der bereits berechneten Menge.")
                           : QString();
}

// Checks the formula and fills record_ from the inputs. On a formula that cannot be evaluated it
// returns false without calling finish(), and record_ is left as it was.
bool LineDialogModel::accept() {
  const std::string& formula = inputs_[kFormula];
  const std::optional<Decimal> value = MeasureFormula::tryEvaluate(formula);
  if (!value) {
    if (context_)
      context_->toast(
          qstr(unreadableFormulaMessage(formula, "Rechenansatz nicht lesbar, z. B. 2 * 3,5 + 4")),
          true);
    return false;
  }
  // Trimmed before the test below, which drops a bare number as formula because the quantity alone
  // already says it; "2 * 3" is kept as text beside the quantity 6.
  const std::string trimmedFormula(trimSpace(formula));
  MeasurementRecord r{.oz = oz_,
                      .quantity = *value,
                      .date = date_,
                      .formula = parseDecimal(trimmedFormula) ? "" : trimmedFormula,
                      .location = std::string(trimSpace(inputs_[kLocation])),
                      .note = std::string(trimSpace(inputs_[kNote])),
                      .sheetId = sheetId_};
  if (!manual_) {
    r.count = dim(kCount);
    r.length = dim(kLength);
    r.width = dim(kWidth);
    r.height = dim(kHeight);
  }
  record_ = std::move(r);
  finish(1);
  return true;
}

QCoro::Task<std::optional<MeasurementRecord>> showLineDialog(
    QQuickItem* context, StoreContext* storeContext, const Project& project,
    const MeasurementSheet& sheet, std::string oz, std::optional<MeasurementRecord> line) {
  auto model = std::make_unique<LineDialogModel>(storeContext, project, sheet, std::move(oz),
                                                 std::move(line));
  const int result = co_await runDialog(context, "LineDialog.qml", model.get());
  if (result != 1) co_return std::nullopt;
  co_return model->record();
}

// ---- the position picker ----

PositionPickerModel::PositionPickerModel(StoreContext* context, std::string projectId,
                                         QObject* parent)
    : QAbstractListModel(parent), context_(context), projectId_(std::move(projectId)) {
  if (context_) connect(context_, &StoreContext::changed, this, &PositionPickerModel::reload);
  reload();
}

// Rebuilds all rows from the repository; without a store or project the list ends up empty.
void PositionPickerModel::reload() {
  rows_.clear();
  Store* s = context_ ? context_->store() : nullptr;
  const Project* p = s ? s->project(projectId_) : nullptr;
  if (p) {
    // The billing of every position once, looked up by OZ.
    const ProjectBillingState billing = positionBilling(s->books(), *p, s->books().documents());
    std::unordered_map<std::string, const PositionBilling*> byOz;
    // The map holds pointers into billing, which must therefore live as long as the lookups below.
    // Of two entries with the same OZ the first is kept.
    for (const PositionBilling& b : billing.positions) byOz.try_emplace(b.position->oz, &b);
    rows_.reserve(p->positions.size());
    for (const ProjectPosition& pos : p->positions) {
      auto it = byOz.find(pos.oz);
      const Decimal measured = it == byOz.end() ? Decimal() : it->second->measuredQuantity;
      const Decimal invoiced = it == byOz.end() ? Decimal() : it->second->billedQuantity;
      // The rest is what the LV leaves after measuring, not after billing: LV 50 with 60 measured
      // gives -10, which sets the warning unless the position is provisional.
      const Decimal rest = pos.quantity - measured;
      std::string subtitle = "LV " + qtyDe(pos.quantity) + " " + pos.unit + " · EP " +
                             eur(pos.unitPrice) + " · aufgemessen " + qtyDe(measured) +
                             " · berechnet " + qtyDe(invoiced) + " · Rest " + qtyDe(rest) + " " +
                             pos.unit;
      if (pos.isProvisional) subtitle += " · Bedarfsposition";
      if (pos.isAddendum) subtitle += " · Nachtrag";
      if (pos.lumpSum) subtitle += " · pauschal";
      rows_.push_back({.oz = pos.oz,
                       .title = qstr(pos.oz + "  " + pos.shortText),
                       .subtitle = qstr(subtitle),
                       .warning = rest.sign() < 0 && !pos.isProvisional,
                       .haystack = positionHaystack(pos)});
    }
  }
  refilter();
}

void PositionPickerModel::setSearch(const QString& text) {
  if (text.toStdString() == search_) return;
  search_ = text.toStdString();
  lowerSearch_ = lowerText(search_);
  refilter();
}

// Selects the rows whose haystack contains the lowered search text, keeping the order of the rows;
// an empty search shows them all. shown_ holds indices into rows_, so it has to be rebuilt after
// each reload() too.
void PositionPickerModel::refilter() {
  beginResetModel();
  shown_.clear();
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (lowerSearch_.empty() || rows_[i].haystack.find(lowerSearch_) != std::string::npos)
      shown_.push_back(i);
  endResetModel();
  emit changed();
}

int PositionPickerModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant PositionPickerModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const Row& r = rows_[shown_[static_cast<std::size_t>(index.row())]];
  switch (role) {
    case OzRole:
      return qstr(r.oz);
    case TitleRole:
      return r.title;
    case SubtitleRole:
      return r.subtitle;
    case WarningRole:
      return r.warning;
    default:
      return {};
  }
}

QHash<int, QByteArray> PositionPickerModel::roleNames() const {
  return {
      {OzRole, "oz"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {WarningRole, "warning"}};
}

// The row counts within the filtered list, so it is translated through shown_ to the stored row.
// chosen_ is set before finish(1), because showPositionPicker() reads it after that result.
void PositionPickerModel::choose(int row) {
  if (row < 0 || row >= count()) return;
  chosen_ = rows_[shown_[static_cast<std::size_t>(row)]].oz;
  dialog_.finish(1);
}

QCoro::Task<std::optional<std::string>> showPositionPicker(QQuickItem* context,
                                                           StoreContext* storeContext,
                                                           std::string projectId) {
  auto picker = std::make_unique<PositionPickerModel>(storeContext, std::move(projectId));
  // The dialog shows the picker; its result comes through the picker's dialog.
  QQmlEngine::setObjectOwnership(picker.get(), QQmlEngine::CppOwnership);
  QVariantMap properties;
  properties["picker"] = QVariant::fromValue(picker.get());
  const int result =
      co_await runDialog(context, "PositionPicker.qml", picker->dialog(), std::move(properties));
  if (result != 1) co_return std::nullopt;
  co_return picker->chosen();
}

}  // namespace korvane::ui
