#pragma once

// The form of the firm's document design: every control hands a whole new
// layout, clamped, to the settings page's working copy; the page saves it.
// The preview renders a sample invoice of thirty lines with the settings as
// they are being edited.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <string>

#include "core/src/model/company_settings.h"
#include "core/src/model/sales_doc.h"
#include "ui/common/pdf_job.h"
#include "ui/settings/settings.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

// The settings page's design section comes from here.
void installLayoutHooks();

// The sample invoice of the preview: thirty lines, two VAT rates, not final.
SalesDoc layoutSampleInvoice(const LocalDateTime& now);
// The preview's PDF of `settings`, rendered over a copy made through JSON.
std::string previewLayout(const CompanySettings& settings, const LocalDateTime& now);

// In QML `LayoutEditorModel`: LayoutEditor.qml lays the form out.
class LayoutEditor : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(LayoutEditorModel)
  Q_PROPERTY(korvane::ui::SettingsModel* settingsModel READ settingsModel WRITE setSettingsModel
                 NOTIFY changed)
  Q_PROPERTY(korvane::ui::StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY
                 changed)
  // Field name → value: choices by their stored name, measures as decimal
  // text with ".", flags as booleans, the accent as "#rrggbb".
  Q_PROPERTY(QVariantMap layout READ layout NOTIFY changed)
  Q_PROPERTY(bool hasLogo READ hasLogo NOTIFY changed)
  Q_PROPERTY(bool hasLetterhead READ hasLetterhead NOTIFY changed)
  // The letterhead's bytes, for `UprightImages.source`; empty without one.
  Q_PROPERTY(QByteArray letterheadBytes READ letterheadBytes NOTIFY changed)
  Q_PROPERTY(QVariantList swatches READ swatches CONSTANT)

 public:
  explicit LayoutEditor(QObject* parent = nullptr) : QObject(parent) {}

  SettingsModel* settingsModel() const { return settings_; }
  void setSettingsModel(SettingsModel* settings);
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context) {
    context_ = context;
    emit changed();
  }
  QVariantMap layout() const;
  bool hasLogo() const;
  bool hasLetterhead() const;
  QByteArray letterheadBytes() const;
  QVariantList swatches() const;
  const PdfLayout& current() const;

  // {value, label} of each member of a choice field.
  Q_INVOKABLE QVariantList options(const QString& key) const;
  Q_INVOKABLE void setChoice(const QString& key, const QString& value);
  Q_INVOKABLE void setFlag(const QString& key, bool on);
  // A measure as the field reports it once its edit ends; no number: no change.
  Q_INVOKABLE void setMeasure(const QString& key, const QString& value);
  Q_INVOKABLE void setAccent(const QString& colour);
  Q_INVOKABLE void classicPreset();
  Q_INVOKABLE void reset();
  // A letterhead from the file dialog: a PDF's first page, or a picture.
  Q_INVOKABLE void chooseLetterhead(const QUrl& file);
  Q_INVOKABLE void clearLetterhead();
  // The job that renders the preview; the page hands it to the PDF page.
  Q_INVOKABLE korvane::ui::PdfJob* preview();

 signals:
  void changed();

 private:
  void set(const PdfLayout& layout);
  void toast(const std::string& message, bool error);

  QPointer<SettingsModel> settings_;
  QPointer<StoreContext> context_;
  QMetaObject::Connection watch_;
};

}  // namespace korvane::ui
