/*
 * Text templates and payment terms are edited on dialog copies and put back into the company
 * settings held by a host page. Opening a dialog notes an index and loads a copy; the dialog's
 * setters touch that copy alone; applying it runs the dialog's check, then overwrites the entry at
 * the noted index or appends a new one. Each write goes through the host's edit step, after which
 * competing default flags are cleared. The host's changed signal is passed on, and the lists are
 * built anew from the settings whenever they are read.
 */
#include "ui/documents/templates.h"

#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/text.h"
#include "ui/common/qstr.h"

namespace korvane::ui {
namespace {

// False as soon as either list is empty. An empty list stands for all document types, so callers
// must settle that case before asking here.
bool shareAType(const std::vector<DocType>& a, const std::vector<DocType>& b) {
  return std::any_of(a.begin(), a.end(),
                     [&](DocType t) { return std::find(b.begin(), b.end(), t) != b.end(); });
}

std::string typesText(const TextTemplate& t) {
  if (t.types.empty()) return "alle Belegarten";
  std::string out;
  for (DocType type : t.types) out += (out.empty() ? "" : ", ") + std::string(label(type));
  return out;
}

}  // namespace

// Swaps bytes one for one, so two breaks in a row leave two blanks. In UTF-8 the byte of a line
// break never occurs inside another character, so umlauts stay whole.
std::string templatePreview(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

// The names are joined by two blanks. The list is display text: check does not compare a
// template's text with it.
std::string placeholderHelp() {
  static constexpr std::string_view kNames[] = {
      "{Kunde}",       "{Ansprechpartner}", "{Anrede}",
      "{Belegnummer}", "{Belegart}",        "{Datum}",
      "{Betrag}",      "{Netto}",           "{Fällig}",
      "{Skontodatum}", "{Skontobetrag}",    "{Zeitraum}",
      "{Gültig}",      "{Monat}",           "{Vormonat}",
      "{Quartal}",     "{Vorquartal}",      "{Jahr}",
      "{Referenz}",    "{Firma}",           "{Kontaktperson}",
      "{IBAN}"};
  std::string out = "Platzhalter: ";
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    out += (i ? "  " : "") + std::string(kNames[i]);
  return out;
}

// Example: when t is a default for types A and B, a default of the same kind for B and C loses its
// flag, one for C alone keeps it, and so does one without types. Does nothing when t is no
// default.
void onlyOneDefault(CompanySettings& settings, const TextTemplate& t) {
  if (!t.isDefault) return;
  for (TextTemplate& o : settings.textTemplates) {
    // The id keeps t's own entry in the list from losing its flag.
    if (o.id == t.id || o.kind != t.kind || !o.isDefault) continue;
    if (o.types.empty() && t.types.empty())
      o.isDefault = false;
    else if (o.types.empty() != t.types.empty())
      continue;  // a general default and one for chosen types may coexist
    else if (shareAType(o.types, t.types))
      o.isDefault = false;
  }
}

// Does not look at t.isDefault; the caller must ask first, or a plain term would clear the default
// of all others.
void onlyOneDefaultTerm(CompanySettings& settings, const PaymentTerm& t) {
  for (PaymentTerm& o : settings.paymentTerms)
    if (o.id != t.id) o.isDefault = false;
}

// ---- TemplateEdit ----

void TemplateEdit::begin(TextTemplate t) {
  // The object is reused for each opening, so error texts of the previous entry have to go.
  t_ = std::move(t);
  nameError_.clear();
  textError_.clear();
  emit changed();
}

QString TemplateEdit::title() const {
  return t_.name.empty() ? QString("Textvorlage") : QString::fromStdString(t_.name);
}

void TemplateEdit::setName(const QString& name) {
  t_.name = name.toStdString();
  emit changed();
}

QString TemplateEdit::kind() const { return qstr(korvane::name(t_.kind)); }

void TemplateEdit::setKind(const QString& kind) {
  t_.kind = textKindFromName(kind.toStdString());
  emit changed();
}

QVariantList TemplateEdit::kinds() const {
  QVariantList out;
  for (const auto& k : kTextKinds)
    out << QVariantMap{{"name", qstr(k.name)}, {"label", qstr(k.label)}};
  return out;
}

// With no type chosen every entry comes out unselected, which typesText shows as valid for all
// document types.
QVariantList TemplateEdit::types() const {
  QVariantList out;
  for (const auto& e : kDocTypes)
    out << QVariantMap{
        {"name", qstr(e.name)},
        {"label", qstr(e.label)},
        {"selected", std::find(t_.types.begin(), t_.types.end(), e.value) != t_.types.end()}};
  return out;
}

// Removing the last chosen type leaves the list empty, and the template then applies to all types
// instead of none.
void TemplateEdit::toggleType(const QString& type) {
  const DocType t = docTypeFromName(type.toStdString());
  auto it = std::find(t_.types.begin(), t_.types.end(), t);
  if (it == t_.types.end())
    t_.types.push_back(t);
  else
    t_.types.erase(it);
  emit changed();
}

void TemplateEdit::setText(const QString& text) {
  t_.text = text.toStdString();
  emit changed();
}

void TemplateEdit::setDefault(bool on) {
  t_.isDefault = on;
  emit changed();
}

QString TemplateEdit::placeholders() const { return qstr(placeholderHelp()); }

// Both fields are tested before returning, so two errors show at once. Trimming serves the test
// only; the stored name and text keep their blanks.
bool TemplateEdit::check() {
  nameError_ = trimSpace(t_.name).empty() ? QString("Bitte einen Namen eingeben.") : QString();
  textError_ =
      trimSpace(t_.text).empty() ? QString("Bitte den Text der Vorlage eingeben.") : QString();
  emit changed();
  return nameError_.isEmpty() && textError_.isEmpty();
}

// ---- TermEdit ----

void TermEdit::begin(PaymentTerm t) {
  t_ = std::move(t);
  skontoDaysError_.clear();
  emit changed();
}

void TermEdit::setName(const QString& name) {
  t_.name = name.toStdString();
  emit changed();
}

void TermEdit::setDays(const QString& text) {
  bool whole = false;
  const qlonglong days = text.trimmed().toLongLong(&whole);
  // " 14 " gives 14. The signal below is sent for a refused text too, so a bound field reads the
  // kept number again.
  if (whole) t_.days = days;
  emit changed();
}

QString TermEdit::skonto() const {
  return t_.skontoPercent ? qstr(t_.skontoPercent->toString()) : QString();
}

// "2.5" is kept as 2.5, while "0.00" can be read but has sign 0 and becomes no value, the same as
// an empty field.
void TermEdit::setSkonto(const QString& value) {
  Decimal d;
  const bool read = !value.isEmpty() && Decimal::tryParse(value.toStdString(), d);
  t_.skontoPercent = read && d.sign() != 0 ? std::optional<Decimal>(d) : std::nullopt;
  emit changed();
}

QString TermEdit::skontoDays() const {
  return t_.skontoDays ? QString::number(*t_.skontoDays) : QString();
}

// Unlike setDays, a text that is no whole number clears the value, because a term may have no
// discount period.
void TermEdit::setSkontoDays(const QString& text) {
  bool whole = false;
  const qlonglong days = text.trimmed().toLongLong(&whole);
  t_.skontoDays = whole ? std::optional<std::int64_t>(days) : std::nullopt;
  emit changed();
}

void TermEdit::setDefault(bool on) {
  t_.isDefault = on;
  emit changed();
}

// With a payment period of 14 days, 14 discount days pass, 15 give the first error and -1 the
// second. A term without discount days passes.
bool TermEdit::check() {
  skontoDaysError_.clear();
  if (t_.skontoDays && *t_.skontoDays > t_.days)
    skontoDaysError_ = qstr("Die Skonto-Frist darf nicht länger sein als das Zahlungsziel (" +
                            counted(t_.days, "Tag", "Tage") + ").");
  else if (t_.skontoDays && *t_.skontoDays < 0)
    skontoDaysError_ = QString("Bitte eine Zahl ab 0 eingeben.");
  emit changed();
  return skontoDaysError_.isEmpty();
}

// ---- TemplatesModel ----

void TemplatesModel::setHost(SettingsModel* host) {
  // Setting the same host again must not connect a second time, or each change would be signalled
  // twice.
  if (host == host_) return;
  // Without this a former host would go on triggering changed here.
  if (host_) disconnect(host_, nullptr, this, nullptr);
  host_ = host;
  if (host_) connect(host_, &SettingsModel::changed, this, &TemplatesModel::changed);
  emit hostChanged();
  emit changed();
}

// The fallback is static because a reference is returned and must outlive the call.
const CompanySettings& TemplatesModel::settings() const {
  static const CompanySettings none;
  return host_ ? host_->copy() : none;
}

// Without a host the edit is dropped silently.
void TemplatesModel::change(const std::function<void(CompanySettings&)>& edit) {
  if (host_) host_->edit(edit);
}

QString TemplatesModel::templatesTitle() const {
  return qstr("Textvorlagen (" + std::to_string(settings().textTemplates.size()) + ")");
}

QVariantList TemplatesModel::groups() const {
  QVariantList out;
  for (const auto& kind : kTextKinds) {
    QVariantList rows;
    for (std::size_t i = 0; i < settings().textTemplates.size(); ++i) {
      const TextTemplate& t = settings().textTemplates[i];
      // The index handed out is the place in the whole list, not in the group: with kinds X, Y, X
      // the group of X gets rows 0 and 2. Editing and removing rely on that.
      if (t.kind != kind.value) continue;
      rows << QVariantMap{{"index", static_cast<int>(i)},
                          {"title", qstr(t.name.empty() ? "(ohne Namen)" : t.name)},
                          {"subtitle", qstr(typesText(t) + " · " + templatePreview(t.text))},
                          {"isDefault", t.isDefault}};
    }
    if (!rows.isEmpty()) out << QVariantMap{{"label", qstr(kind.label)}, {"rows", rows}};
  }
  return out;
}

QString TemplatesModel::termsTitle() const {
  return qstr("Zahlungsbedingungen (" + std::to_string(settings().paymentTerms.size()) + ")");
}

// A term without a name shows its summary as title and again as subtitle.
QVariantList TemplatesModel::terms() const {
  QVariantList out;
  for (std::size_t i = 0; i < settings().paymentTerms.size(); ++i) {
    const PaymentTerm& t = settings().paymentTerms[i];
    out << QVariantMap{{"index", static_cast<int>(i)},
                       {"title", qstr(t.name.empty() ? t.summary() : t.name)},
                       {"subtitle", qstr(t.summary())},
                       {"isDefault", t.isDefault}};
  }
  return out;
}

QString TemplatesModel::noTermsText() const {
  return qstr("Noch keine. Es gilt das Zahlungsziel von " +
              counted(settings().defaultPaymentDays, "Tag", "Tagen") + " aus den Firmendaten.");
}

// The index is kept until applyTemplate. One outside the list, such as -1, starts an empty
// template; otherwise the dialog gets an object rebuilt from the entry's JSON, so its edits leave
// the list alone.
void TemplatesModel::editTemplate(int index) {
  templateIndex_ = index;
  const auto& list = settings().textTemplates;
  if (index >= 0 && index < static_cast<int>(list.size()))
    templateEdit_.begin(TextTemplate::fromJson(list[static_cast<std::size_t>(index)].toJson()));
  else
    templateEdit_.begin(TextTemplate{});
}

void TemplatesModel::applyTemplate() {
  // A failed check leaves the settings untouched and the error texts set in the dialog object.
  if (!templateEdit_.check()) return;
  const TextTemplate t = templateEdit_.value();
  const int at = templateIndex_;
  change([&](CompanySettings& s) {
    auto& list = s.textTemplates;
    // The range is tested again on the list being written, and an index that no longer fits
    // appends the entry.
    if (at >= 0 && at < static_cast<int>(list.size()))
      list[static_cast<std::size_t>(at)] = t;
    else
      list.push_back(t);
    // Needs no test of the flag here, since the function returns at once for a template that is no
    // default.
    onlyOneDefault(s, t);
  });
}

void TemplatesModel::removeTemplate(int index) {
  // Erasing past the end would be undefined behaviour, so a stale index is ignored.
  if (index < 0 || index >= static_cast<int>(settings().textTemplates.size())) return;
  // Later entries move down by one, so indexes read before this no longer match.
  change([&](CompanySettings& s) { s.textTemplates.erase(s.textTemplates.begin() + index); });
}

void TemplatesModel::editTerm(int index) {
  termIndex_ = index;
  const auto& list = settings().paymentTerms;
  if (index >= 0 && index < static_cast<int>(list.size())) {
    termEdit_.begin(PaymentTerm::fromJson(list[static_cast<std::size_t>(index)].toJson()));
  } else {
    // A new term starts with the firm's payment period in place of the type's own initial value.
    PaymentTerm t;
    t.days = settings().defaultPaymentDays;
    termEdit_.begin(t);
  }
}

void TemplatesModel::applyTerm() {
  if (!termEdit_.check()) return;
  const PaymentTerm t = termEdit_.value();
  const int at = termIndex_;
  change([&](CompanySettings& s) {
    auto& list = s.paymentTerms;
    if (at >= 0 && at < static_cast<int>(list.size()))
      list[static_cast<std::size_t>(at)] = t;
    else
      list.push_back(t);
    // This test is required: onlyOneDefaultTerm clears the other flags without looking at t's own.
    if (t.isDefault) onlyOneDefaultTerm(s, t);
  });
}

void TemplatesModel::removeTerm(int index) {
  if (index < 0 || index >= static_cast<int>(settings().paymentTerms.size())) return;
  change([&](CompanySettings& s) { s.paymentTerms.erase(s.paymentTerms.begin() + index); });
}

}  // namespace korvane::ui
