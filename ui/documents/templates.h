#pragma once

// The firm's text templates and payment terms: the section that lists them,
// the two dialogs that edit one, and the rule of one default per group.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/src/model/company_settings.h"
#include "core/src/sales/templates.h"
#include "ui/settings/settings.h"

namespace korvane::ui {

// The text of a template on one line: every line break becomes a blank.
std::string templatePreview(std::string_view text);
// "{Kunde}  {Ansprechpartner}  …": the placeholders the templates may hold.
std::string placeholderHelp();

// A default template takes the flag from the other defaults of its kind that
// apply to the same document types; a general default and one for chosen
// types may both stay.
void onlyOneDefault(CompanySettings& settings, const TextTemplate& t);
// A default payment term takes the flag from every other term.
void onlyOneDefaultTerm(CompanySettings& settings, const PaymentTerm& t);

// The template dialog's working copy.
class TemplateEdit : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of the templates section")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
  Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
  Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
  Q_PROPERTY(QVariantList types READ types NOTIFY changed)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
  Q_PROPERTY(bool isDefault READ isDefault WRITE setDefault NOTIFY changed)
  Q_PROPERTY(QString placeholders READ placeholders CONSTANT)
  // What keeps "Übernehmen" from taking the template, at its field.
  Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
  Q_PROPERTY(QString textError READ textError NOTIFY changed)

 public:
  explicit TemplateEdit(QObject* parent = nullptr) : QObject(parent) {}
  QString nameError() const { return nameError_; }
  QString textError() const { return textError_; }
  // True when the template can be taken; otherwise the errors say why.
  Q_INVOKABLE bool check();
  void begin(TextTemplate t);
  const TextTemplate& value() const { return t_; }

  QString title() const;
  QString name() const { return QString::fromStdString(t_.name); }
  void setName(const QString& name);
  QString kind() const;
  void setKind(const QString& kind);
  QVariantList kinds() const;
  // {name, label, selected} for every document type, in type order.
  QVariantList types() const;
  Q_INVOKABLE void toggleType(const QString& type);
  QString text() const { return QString::fromStdString(t_.text); }
  void setText(const QString& text);
  bool isDefault() const { return t_.isDefault; }
  void setDefault(bool on);
  QString placeholders() const;

 signals:
  void changed();

 private:
  TextTemplate t_;
  QString nameError_, textError_;
};

// The payment term dialog's working copy.
class TermEdit : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of the templates section")
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
  Q_PROPERTY(QString days READ days NOTIFY changed)
  Q_PROPERTY(QString skonto READ skonto NOTIFY changed)
  Q_PROPERTY(QString skontoDays READ skontoDays NOTIFY changed)
  Q_PROPERTY(bool isDefault READ isDefault WRITE setDefault NOTIFY changed)
  Q_PROPERTY(QString summary READ summary NOTIFY changed)
  // What keeps "Übernehmen" from taking the term, at its field.
  Q_PROPERTY(QString skontoDaysError READ skontoDaysError NOTIFY changed)

 public:
  explicit TermEdit(QObject* parent = nullptr) : QObject(parent) {}
  void begin(PaymentTerm t);
  const PaymentTerm& value() const { return t_; }

  QString name() const { return QString::fromStdString(t_.name); }
  void setName(const QString& name);
  QString days() const { return QString::number(t_.days); }
  // A text that is no whole number keeps the days as they were.
  Q_INVOKABLE void setDays(const QString& text);
  QString skonto() const;
  // Empty, unreadable or zero: no cash discount.
  Q_INVOKABLE void setSkonto(const QString& value);
  QString skontoDays() const;
  Q_INVOKABLE void setSkontoDays(const QString& text);
  bool isDefault() const { return t_.isDefault; }
  void setDefault(bool on);
  QString summary() const { return QString::fromStdString(t_.summary()); }
  QString skontoDaysError() const { return skontoDaysError_; }
  // True when the term can be taken; otherwise the error says why.
  Q_INVOKABLE bool check();

 signals:
  void changed();

 private:
  PaymentTerm t_;
  QString skontoDaysError_;
};

// The section over the settings page's working copy: every change goes
// through the page's change step, and the page's "Speichern" stores it.
class TemplatesModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(SettingsModel* host READ host WRITE setHost NOTIFY hostChanged)
  Q_PROPERTY(QString templatesTitle READ templatesTitle NOTIFY changed)
  Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
  Q_PROPERTY(QString termsTitle READ termsTitle NOTIFY changed)
  Q_PROPERTY(QVariantList terms READ terms NOTIFY changed)
  Q_PROPERTY(QString noTermsText READ noTermsText NOTIFY changed)
  Q_PROPERTY(TemplateEdit* templateEdit READ templateEdit CONSTANT)
  Q_PROPERTY(TermEdit* termEdit READ termEdit CONSTANT)

 public:
  explicit TemplatesModel(QObject* parent = nullptr) : QObject(parent) {}

  SettingsModel* host() const { return host_; }
  void setHost(SettingsModel* host);
  // The page's working copy; empty settings while no page hosts the section.
  const CompanySettings& settings() const;

  QString templatesTitle() const;
  // Per kind with templates, in kind order: {label, rows: [{index, title, subtitle, isDefault}]}.
  QVariantList groups() const;
  QString termsTitle() const;
  QVariantList terms() const;
  QString noTermsText() const;
  TemplateEdit* templateEdit() { return &templateEdit_; }
  TermEdit* termEdit() { return &termEdit_; }

  // The dialogs start on a new entry (-1) or a copy of the one at `index`;
  // "Übernehmen" puts it back.
  Q_INVOKABLE void editTemplate(int index);
  Q_INVOKABLE void applyTemplate();
  Q_INVOKABLE void removeTemplate(int index);
  Q_INVOKABLE void editTerm(int index);
  Q_INVOKABLE void applyTerm();
  Q_INVOKABLE void removeTerm(int index);

 signals:
  void hostChanged();
  void changed();

 private:
  void change(const std::function<void(CompanySettings&)>& edit);
  QPointer<SettingsModel> host_;
  int templateIndex_ = -1;
  int termIndex_ = -1;
  TemplateEdit templateEdit_;
  TermEdit termEdit_;
};

}  // namespace korvane::ui
