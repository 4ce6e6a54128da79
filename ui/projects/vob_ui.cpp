/*
 * Turns a project's VOB terms into row lists for a form and writes the form's edits back. Two
 * static tables drive both directions: each row ties a string key and a label to a pointer to a
 * member of VobTerms, so selects() and dates() read through the same entry that choose(),
 * setDate() and clearDate() find again by key. Reads come from state() and give empty lists when
 * it is null. Edits pass through change(), which hands them to the page's save.
 */
#include "ui/projects/vob_ui.h"

#include <algorithm>

#include "core/src/base/de_format.h"
#include "ui/common/controls.h"
#include "ui/common/qstr.h"

namespace korvane::ui {
namespace {

// One drop-down. The order of `choices` is the order offered, so it need not be ascending, and
// `field` serves both to read the stored number and to write the chosen one.
struct Select {
  const char* key;
  const char* label;
  int width;
  std::vector<std::int64_t> choices;
  std::int64_t VobTerms::*field;
};

const std::vector<Select>& selectsOf() {
  static const std::vector<Select> kSelects = {
      {"finalPaymentDays",
       "Prüffrist Schlussrechnung (Tage)",
       240,
       {30, 60},
       &VobTerms::finalPaymentDays},
      {"warrantyYears", "Mängelansprüche (Jahre)", 200, {4, 2, 5, 1, 3}, &VobTerms::warrantyYears},
      {"securityReturnYears",
       "Rückgabe Mängelsicherheit nach (Jahren)",
       280,
       {2, 3, 4, 5},
       &VobTerms::securityReturnYears},
  };
  return kSelects;
}

// One date row. The field is optional, so a date not entered stays distinct from any real date.
struct VobDateField {
  const char* key;
  const char* label;
  std::optional<Date> VobTerms::*field;
};

const std::vector<VobDateField>& datesOf() {
  static const std::vector<VobDateField> kDates = {
      {"acceptanceRequested", "Abnahme verlangt am", &VobTerms::acceptanceRequested},
      {"completionNotice", "Fertigstellung mitgeteilt am", &VobTerms::completionNotice},
      {"acceptance", "Abnahme erfolgt am", &VobTerms::acceptance},
      {"finalInvoiceReceived", "Schlussrechnung zugegangen am", &VobTerms::finalInvoiceReceived},
      {"finalPaymentNotice", "Mitteilung Schlusszahlung am", &VobTerms::finalPaymentNotice},
      {"reservationDeclared", "Vorbehalt erklärt am", &VobTerms::reservationDeclared},
      {"reservationSubstantiated", "Vorbehalt begründet am", &VobTerms::reservationSubstantiated},
      {"securityReturned", "Mängelsicherheit zurück am", &VobTerms::securityReturned},
  };
  return kDates;
}

}  // namespace

// The result always contains `stored`: a value outside the list goes in front. With choices {30,
// 60}, a stored 45 gives {45, 30, 60}, while a stored 60 gives {30, 60} unchanged.
std::vector<std::int64_t> vobChoices(const std::vector<std::int64_t>& choices,
                                     std::int64_t stored) {
  if (std::find(choices.begin(), choices.end(), stored) != choices.end()) return choices;
  std::vector<std::int64_t> out{stored};
  out.insert(out.end(), choices.begin(), choices.end());
  return out;
}

std::string deadlineChipText(DeadlineState state) {
  switch (state) {
    case DeadlineState::done:
      return "erledigt";
    case DeadlineState::open:
      return "offen";
    case DeadlineState::dueSoon:
      return "bald";
    case DeadlineState::overdue:
      return "abgelaufen";
    case DeadlineState::info:
      return "Hinweis";
  }
  // Reached only by a value that matches no case above.
  return "";
}

bool VobDeadlinesModel::enabled() const { return state() && state()->project.vob.enabled; }

QVariantList VobDeadlinesModel::selects() const {
  const ProjectState* s = state();
  if (!s) return {};
  QVariantList out;
  for (const Select& sel : selectsOf()) {
    const std::int64_t stored = s->project.vob.*sel.field;
    const std::vector<std::int64_t> choices = vobChoices(sel.choices, stored);
    QStringList texts;
    for (std::int64_t c : choices) texts << QString::number(c);
    // The search cannot miss, since vobChoices() put the stored value into the list; a stored 45
    // before {30, 60} gives index 0.
    const int index =
        static_cast<int>(std::find(choices.begin(), choices.end(), stored) - choices.begin());
    out << QVariantMap{{"key", sel.key},
                       {"label", qstr(sel.label)},
                       {"width", sel.width},
                       {"choices", texts},
                       {"index", index}};
  }
  return out;
}

QVariantList VobDeadlinesModel::dates() const {
  const ProjectState* s = state();
  if (!s) return {};
  QVariantList out;
  for (const VobDateField& d : datesOf()) {
    const std::optional<Date>& value = s->project.vob.*d.field;
    out << QVariantMap{{"key", d.key},
                       {"label", qstr(d.label)},
                       {"has", value.has_value()},
                       {"date", value ? toQDate(*value) : QDate()}};
  }
  return out;
}

// Empty while the VOB terms are switched off, even if the state holds deadlines.
QVariantList VobDeadlinesModel::deadlines() const {
  const ProjectState* s = state();
  if (!s || !s->project.vob.enabled) return {};
  QVariantList out;
  for (const VobDeadline& d : s->deadlines)
    out << QVariantMap{{"date", qstr(dateDe(d.date))},
                       {"state", qstr(name(d.state))},
                       {"chip", qstr(deadlineChipText(d.state))},
                       {"title", qstr(d.title)},
                       {"emphasised", d.needsAction},
                       {"detail", qstr(d.basis + (d.note.empty() ? "" : " · " + d.note))}};
  return out;
}

// Without a page the edit is dropped silently. Callers pass lambdas that capture their locals by
// reference, so an edit is valid only until this call returns.
void VobDeadlinesModel::change(const std::function<void(VobTerms&)>& edit) {
  if (page_) page_->save([&](Project& p) { edit(p.vob); }, "VOB/B-Daten geändert");
}

void VobDeadlinesModel::setEnabled(bool on) {
  change([on](VobTerms& v) { v.enabled = on; });
}

// `index` counts in the list selects() showed, so that list is rebuilt here from the stored value.
// With 45 stored, index 2 of {45, 30, 60} means 60, though the table's own list has only two
// entries. A negative or too large index changes nothing.
void VobDeadlinesModel::choose(const QString& key, int index) {
  const ProjectState* s = state();
  if (!s || index < 0) return;
  for (const Select& sel : selectsOf()) {
    if (key != sel.key) continue;
    const std::vector<std::int64_t> choices = vobChoices(sel.choices, s->project.vob.*sel.field);
    if (static_cast<std::size_t>(index) >= choices.size()) return;
    const std::int64_t value = choices[static_cast<std::size_t>(index)];
    // Picking the value already stored causes no save.
    if (value == s->project.vob.*sel.field) return;
    change([&](VobTerms& v) { v.*sel.field = value; });
  }
}

// A date that fromQDate() does not convert leaves the stored one untouched; removing a date is
// left to clearDate().
void VobDeadlinesModel::setDate(const QString& key, const QDate& date) {
  const std::optional<Date> value = fromQDate(date);
  if (!value) return;
  for (const VobDateField& d : datesOf())
    if (key == d.key) change([&](VobTerms& v) { v.*d.field = value; });
}

// Afterwards dates() reports `has` as false with an invalid QDate. An unknown key matches no row
// and saves nothing.
void VobDeadlinesModel::clearDate(const QString& key) {
  for (const VobDateField& d : datesOf())
    if (key == d.key) change([&](VobTerms& v) { (v.*d.field).reset(); });
}

}  // namespace korvane::ui
