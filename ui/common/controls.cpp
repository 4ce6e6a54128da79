#include "ui/common/controls.h"

#include <QVariantMap>
#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/value_bounds.h"
#include "ui/common/common.h"

namespace korvane::ui {

const std::vector<UnitChoice>& unitChoices() {
  static const std::vector<UnitChoice> units{
      {"C62", "Stk"}, {"H87", "Stück"}, {"HUR", "Std"},  {"MIN", "Min"}, {"DAY", "Tag"},
      {"MTR", "m"},   {"MTK", "m²"},    {"MTQ", "m³"},   {"KGM", "kg"},  {"TNE", "t"},
      {"LTR", "l"},   {"LS", "psch"},   {"SET", "Satz"}, {"KMT", "km"},
  };
  return units;
}

int unitIndexOf(std::string_view code) {
  const auto& units = unitChoices();
  for (std::size_t i = 0; i < units.size(); ++i)
    if (units[i].code == code) return static_cast<int>(i);
  return 0;
}

std::string filterDecimalInput(std::string_view text, bool negativeAllowed) {
  std::string out;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == ',' || c == '.' || (negativeAllowed && c == '-')) out += c;
  return out;
}

std::optional<DecimalEdit> acceptDecimalInput(std::string_view text, int cursor,
                                              bool negativeAllowed, int places) {
  DecimalEdit out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || c == ',' || c == '.' || (negativeAllowed && c == '-'))
      out.text += c;
    else if (static_cast<int>(i) < cursor)
      --out.cursor;
  }
  out.cursor += std::clamp(cursor, 0, static_cast<int>(text.size()));
  const std::string& t = out.text;
  const std::size_t comma = t.find(',');
  if (comma != std::string::npos) {
    // The "," is the decimal point: one of it, dots only before it (thousands).
    if (t.find(',', comma + 1) != std::string::npos) return std::nullopt;
    if (t.find('.', comma) != std::string::npos) return std::nullopt;
    if (t.size() - comma - 1 > static_cast<std::size_t>(places)) return std::nullopt;
  } else if (const std::size_t dot = t.rfind('.'); dot != std::string::npos) {
    // Without a "," the "." is read as the decimal point, yet up to three
    // digits after it may still be a thousands group with its "," to come.
    const std::size_t digits = t.size() - dot - 1;
    if (digits > 3 && digits > static_cast<std::size_t>(places)) return std::nullopt;
  }
  const std::size_t minus = t.find('-');
  if (minus != std::string::npos && (minus != 0 || t.find('-', 1) != std::string::npos))
    return std::nullopt;
  return out;
}

namespace {
int placesOf(const QString& measure) {
  return korvane::boundOf(measureNamed(measure.toStdString())).places;
}
}  // namespace

QValidator::State DecimalValidator::validate(QString& input, int& pos) const {
  // Refused, not dropped: the field also checks the texts its screen sets,
  // and one of them is never changed behind the screen's back.
  if (!negativeAllowed_ && input.contains('-')) return Invalid;
  // Characters beyond ASCII are never kept; dropped here, the rest is ASCII.
  QString ascii;
  int at = pos;
  for (int i = 0; i < input.size(); ++i) {
    if (input[i].unicode() < 128)
      ascii += input[i];
    else if (i < pos)
      --at;
  }
  const auto kept =
      acceptDecimalInput(ascii.toStdString(), at, negativeAllowed_, placesOf(measure_));
  if (!kept) return Invalid;
  input = QString::fromStdString(kept->text);
  pos = kept->cursor;
  return Acceptable;
}

Date pickerInitialDate(const std::optional<Date>& value, const Date& today) {
  return std::clamp(value.value_or(today), kPickerFirst, kPickerLast);
}

ChipStyle statusChipStyle(DocStatus status, bool overdue, const Theme& theme) {
  const ColorScheme& s = theme.scheme;
  if (overdue) return {s.errorContainer, s.onErrorContainer, "Überfällig"};
  std::string text(label(status));
  switch (status) {
    // Muted, yet 4.5:1 in both brightnesses.
    case DocStatus::draft:
      return {s.surfaceContainerHighest, s.onSurface, text};
    case DocStatus::paid:
    case DocStatus::accepted:
    case DocStatus::invoiced:
      return {theme.status.successContainer, theme.status.success, text};
    case DocStatus::cancelled:
    case DocStatus::rejected:
      return {s.surfaceContainerHigh, s.onSurfaceVariant, text};
    case DocStatus::partiallyPaid:
      return {theme.status.warningContainer, theme.status.warning, text};
    case DocStatus::open:
      break;
  }
  return {s.primaryContainer, s.onPrimaryContainer, text};
}

QDate toQDate(const Date& d) { return QDate(d.year, d.month, d.day); }

std::optional<Date> fromQDate(const QDate& d) {
  if (!d.isValid()) return std::nullopt;
  return Date{d.year(), d.month(), d.day()};
}

// --- DecimalFieldModel -----------------------------------------------------------------------

namespace {
std::optional<Decimal> fieldDecimal(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  Decimal d;
  if (!Decimal::tryParse(text.toStdString(), d)) return std::nullopt;
  return d;
}
QString decimalFieldText(const std::optional<Decimal>& d) {
  return d ? QString::fromStdString(d->toString()) : QString();
}
}  // namespace

QString DecimalFieldModel::value() const { return decimalFieldText(value_); }

void DecimalFieldModel::setValue(const QString& value) { setDecimal(fieldDecimal(value)); }

void DecimalFieldModel::setDecimal(const std::optional<Decimal>& value) {
  value_ = value;
  emit valueSet();
  sync();
}

void DecimalFieldModel::setFocused(bool focused) {
  if (focused_ == focused) return;
  focused_ = focused;
  emit focusedChanged();
  // Leaving the field is followed by the screen's rebuild with its value.
  if (!focused_) sync();
}

void DecimalFieldModel::sync() {
  if (!started_) {
    started_ = true;
    text_ = value_ ? priceText(*value_) : "";
    emit textChanged();
    return;
  }
  if (focused_) return;
  if (value_ == parseDecimal(text_)) return;  // 1.5 and "1,50" stay as typed
  text_ = value_ ? priceText(*value_) : "";
  emit textChanged();
}

void DecimalFieldModel::setMeasure(const QString& measure) {
  if (measure_ == measure) return;
  measure_ = measure;
  emit measureChanged();
}

QString DecimalFieldModel::edit(const QString& typed) {
  started_ = true;
  const std::string raw = typed.toStdString();
  // A text shown with more decimals than the measure has (a value from
  // elsewhere) may still lose them one by one.
  const std::size_t comma = text_.find(',');
  const int shown = comma == std::string::npos ? 0 : static_cast<int>(text_.size() - comma - 1);
  const auto kept = acceptDecimalInput(raw, static_cast<int>(raw.size()), negativeAllowed_,
                                       std::max(placesOf(measure_), shown));
  // A refused edit leaves the text and the screen's value as they were.
  if (!kept) return text();
  if (kept->text != text_) {
    text_ = kept->text;
    emit textChanged();
  }
  const std::optional<Decimal> parsed = parseDecimal(text_);
  std::string complaint;
  if (parsed)
    if (auto e = korvane::boundError(*parsed, measureNamed(measure_.toStdString())))
      complaint = "Wert " + *e;
  if (complaint != boundError_) {
    boundError_ = complaint;
    emit boundErrorChanged();
  }
  if (boundError_.empty()) emit edited(decimalFieldText(parsed));
  return text();
}

// --- TextInModel ---------------------------------------------------------------------------

void TextInModel::setValue(const QString& value) {
  value_ = value;
  emit valueSet();
  sync();
}

void TextInModel::setFocused(bool focused) {
  if (focused_ == focused) return;
  focused_ = focused;
  emit focusedChanged();
  if (!focused_) sync();
}

void TextInModel::sync() {
  if (focused_ || text_ == value_) return;
  text_ = value_;
  emit textChanged();
}

void TextInModel::edit(const QString& typed) {
  if (typed != text_) {
    text_ = typed;
    emit textChanged();
  }
  emit edited(text_);
}

// --- Controls ------------------------------------------------------------------------------

QVariantList Controls::units() const {
  QVariantList out;
  for (const auto& u : unitChoices())
    out << QVariantMap{{"code", QString::fromUtf8(u.code.data(), u.code.size())},
                       {"label", QString::fromUtf8(u.label.data(), u.label.size())}};
  return out;
}

QVariantList Controls::taxKeys() const {
  QVariantList out;
  for (const auto& k : kTaxKeys)
    out << QVariantMap{{"name", QString::fromUtf8(k.name.data(), k.name.size())},
                       {"label", QString::fromUtf8(k.label.data(), k.label.size())}};
  return out;
}

QDate Controls::pickerFirst() const { return toQDate(kPickerFirst); }
QDate Controls::pickerLast() const { return toQDate(kPickerLast); }

int Controls::unitIndex(const QString& code) const { return unitIndexOf(code.toStdString()); }

int Controls::taxKeyIndex(const QString& name) const {
  for (std::size_t i = 0; i < kTaxKeys.size(); ++i)
    if (kTaxKeys[i].name == name.toStdString()) return static_cast<int>(i);
  return 0;
}

QString Controls::dateText(const QDate& date) const {
  return QString::fromStdString(dateDe(fromQDate(date)));
}

QDate Controls::initialDate(const QDate& value) const {
  return toQDate(pickerInitialDate(fromQDate(value), Date::today()));
}

QString Controls::eurText(const QString& amount) const {
  auto d = fieldDecimal(amount);
  return QString::fromStdString(eur(d.value_or(Decimal())));
}

QString Controls::counted(int n, const QString& one, const QString& many) const {
  return QString::fromStdString(korvane::counted(n, one.toStdString(), many.toStdString()));
}

namespace {
ChipStyle chipOf(const QString& status, bool overdue, ThemeModel* theme) {
  Theme t = theme ? theme->theme() : Kacheln::theme(false, std::nullopt);
  DocStatus s = DocStatus::draft;
  for (const auto& e : kDocStatuses)
    if (e.name == status.toStdString()) s = e.value;
  return statusChipStyle(s, overdue, t);
}
}  // namespace

QColor Controls::chipBackground(const QString& status, bool overdue, ThemeModel* theme) const {
  return QColor::fromRgba(chipOf(status, overdue, theme).background);
}
QColor Controls::chipForeground(const QString& status, bool overdue, ThemeModel* theme) const {
  return QColor::fromRgba(chipOf(status, overdue, theme).foreground);
}
QString Controls::chipText(const QString& status, bool overdue) const {
  return QString::fromStdString(chipOf(status, overdue, nullptr).text);
}

}  // namespace korvane::ui
