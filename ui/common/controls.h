#pragma once

// State and choices of the shared input fields; the QML fields only lay them out.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QDate>
#include <QObject>
#include <QString>
#include <QValidator>
#include <QVariantList>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/model/sales_doc.h"
#include "core/src/model/tax_key.h"
#include "ui/shell/theme.h"

namespace korvane::ui {

class ThemeModel;

struct UnitChoice {
  std::string_view code;
  std::string_view label;
};
// The fourteen units of the unit field, in the order offered.
const std::vector<UnitChoice>& unitChoices();
// Index of the code in unitChoices(); a code not offered selects "C62".
int unitIndexOf(std::string_view code);

// The characters a decimal field admits: digits, "," and "." and, when allowed, "-".
std::string filterDecimalInput(std::string_view text, bool negativeAllowed);

// What a decimal field keeps of an edit: only its characters
// (filterDecimalInput), else the text as typed, to be read by parseDecimal.
// One decimal ",", dots before it only (thousands); "-" only in front; at
// most `places` decimals after the ",", and after the last "." of a text
// without one, unless they are up to three (a thousands group). None when
// the edit is refused and the text stays as it was. The cursor (a position
// in `text`, ASCII) moves with the characters dropped.
struct DecimalEdit {
  std::string text;
  int cursor = 0;
  friend bool operator==(const DecimalEdit&, const DecimalEdit&) = default;
};
std::optional<DecimalEdit> acceptDecimalInput(std::string_view text, int cursor,
                                              bool negativeAllowed, int places);

// The keystrokes a decimal field refuses, refused in the field itself (the
// cursor stays where it was): acceptDecimalInput for its measure's decimals.
class DecimalValidator : public QValidator {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool negativeAllowed MEMBER negativeAllowed_ NOTIFY changed)
  Q_PROPERTY(QString measure MEMBER measure_ NOTIFY changed)

 public:
  explicit DecimalValidator(QObject* parent = nullptr) : QValidator(parent) {}
  State validate(QString& input, int& pos) const override;

 signals:
  void changed();

 private:
  bool negativeAllowed_ = false;
  QString measure_;
};

// The date picker's range. Dates before 2000 (old projects, taken-over records) must open the
// picker too, so the range reaches back to 1900.
inline constexpr Date kPickerFirst{1900, 1, 1};
inline constexpr Date kPickerLast{2100, 12, 31};
// The picker's initial date: the value, or today, clamped into the range.
Date pickerInitialDate(const std::optional<Date>& value, const Date& today);

// Text and colours of a status chip, checked in the order overdue, draft, done, closed,
// partly paid, open.
struct ChipStyle {
  Argb background = 0;
  Argb foreground = 0;
  std::string text{};
};
ChipStyle statusChipStyle(DocStatus status, bool overdue, const Theme& theme);

// Edit buffer of a decimal field. The screen owns the value and sets it on every rebuild;
// while the field has the focus the user's typing wins over it.
class DecimalFieldModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The screen's value as a decimal text with "."; empty for none.
  Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueSet)
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)
  Q_PROPERTY(bool negativeAllowed MEMBER negativeAllowed_ NOTIFY negativeAllowedChanged)
  // What the figure is ("amount", "price", "quantity", "percent", "hours"; another
  // name: any figure), which fixes its bound (core/src/base/value_bounds.h).
  Q_PROPERTY(QString measure READ measure WRITE setMeasure NOTIFY measureChanged)
  // Why the typed value is not taken (beyond its bound); empty when it is.
  Q_PROPERTY(QString boundError READ boundError NOTIFY boundErrorChanged)

 public:
  explicit DecimalFieldModel(QObject* parent = nullptr) : QObject(parent) {}

  QString measure() const { return measure_; }
  void setMeasure(const QString& measure);
  QString boundError() const { return QString::fromStdString(boundError_); }

  QString value() const;
  void setValue(const QString& value);
  void setDecimal(const std::optional<Decimal>& value);
  QString text() const { return QString::fromStdString(text_); }
  bool focused() const { return focused_; }
  void setFocused(bool focused);

  // The user's edit: filters it and reports the parsed whole text, unless the value is
  // beyond its bound (then boundError says so and the screen keeps its value). Returns
  // the text kept.
  Q_INVOKABLE QString edit(const QString& typed);

 signals:
  void valueSet();
  void textChanged();
  void focusedChanged();
  void negativeAllowedChanged();
  void measureChanged();
  void boundErrorChanged();
  // The parsed text after an edit, as a decimal text with "."; empty for none.
  void edited(const QString& value);

 private:
  void sync();
  std::optional<Decimal> value_;
  std::string text_;
  bool started_ = false;  // the text is made from the first value
  bool focused_ = false;
  bool negativeAllowed_ = false;
  QString measure_;
  std::string boundError_;
};

// Edit buffer of a text field: follows the screen's text only while it lacks the focus.
class TextInModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueSet)
  Q_PROPERTY(QString text READ text NOTIFY textChanged)
  Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)

 public:
  explicit TextInModel(QObject* parent = nullptr) : QObject(parent) {}
  QString value() const { return value_; }
  void setValue(const QString& value);
  QString text() const { return text_; }
  bool focused() const { return focused_; }
  void setFocused(bool focused);
  Q_INVOKABLE void edit(const QString& typed);
  // Lines shown: one below a maximum of two, else at least two.
  Q_INVOKABLE static int minLines(int maxLines) { return maxLines < 2 ? 1 : 2; }

 signals:
  void valueSet();
  void textChanged();
  void focusedChanged();
  void edited(const QString& text);

 private:
  void sync();
  QString value_;
  QString text_;
  bool focused_ = false;
};

// The choices and texts the QML controls show.
class Controls : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantList units READ units CONSTANT)
  Q_PROPERTY(QVariantList taxKeys READ taxKeys CONSTANT)
  Q_PROPERTY(QDate pickerFirst READ pickerFirst CONSTANT)
  Q_PROPERTY(QDate pickerLast READ pickerLast CONSTANT)

 public:
  explicit Controls(QObject* parent = nullptr) : QObject(parent) {}
  QVariantList units() const;    // {code, label}
  QVariantList taxKeys() const;  // {name, label}
  QDate pickerFirst() const;
  QDate pickerLast() const;
  Q_INVOKABLE int unitIndex(const QString& code) const;
  Q_INVOKABLE int taxKeyIndex(const QString& name) const;
  Q_INVOKABLE QString dateText(const QDate& date) const;
  // The picker's first shown day for an optional value (invalid: none).
  Q_INVOKABLE QDate initialDate(const QDate& value) const;
  Q_INVOKABLE QString eurText(const QString& amount) const;
  // "1 Beleg", "2 Belege": a count with its noun in the number it takes.
  Q_INVOKABLE QString counted(int n, const QString& one, const QString& many) const;
  Q_INVOKABLE QColor chipBackground(const QString& status, bool overdue, ThemeModel* theme) const;
  Q_INVOKABLE QColor chipForeground(const QString& status, bool overdue, ThemeModel* theme) const;
  Q_INVOKABLE QString chipText(const QString& status, bool overdue) const;
};

QDate toQDate(const Date& d);
std::optional<Date> fromQDate(const QDate& d);

}  // namespace korvane::ui
