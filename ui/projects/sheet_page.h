#pragma once

// The page of one measurement sheet: its state and what that allows, the
// header data, the positions with their lines and the history. It reads the
// repository anew after every change notice; every write goes to the store on
// a copy of the project, so a refused change leaves nothing behind.

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/src/measure/measurement_sheet.h"
#include "core/src/model/project.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

class SheetPageModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY inputChanged)
  Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY inputChanged)
  Q_PROPERTY(QString sheetId READ sheetId WRITE setSheetId NOTIFY inputChanged)
  Q_PROPERTY(QQuickItem* page MEMBER page_ NOTIFY inputChanged)
  Q_PROPERTY(bool found READ found NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  // "draft", "released", "invoiced", "billed" and the state's text.
  Q_PROPERTY(QString state READ state NOTIFY changed)
  Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
  // {label, value} of the section "Stand".
  Q_PROPERTY(QVariantList facts READ facts NOTIFY changed)
  Q_PROPERTY(QString lockText READ lockText NOTIFY changed)
  Q_PROPERTY(bool editable READ editable NOTIFY changed)
  Q_PROPERTY(bool showRelease READ showRelease NOTIFY changed)
  Q_PROPERTY(QString releaseHint READ releaseHint NOTIFY changed)
  Q_PROPERTY(bool showInvoice READ showInvoice NOTIFY changed)
  Q_PROPERTY(bool showReopen READ showReopen NOTIFY changed)
  Q_PROPERTY(bool canD11 READ canD11 NOTIFY changed)
  // The invoice's row: {docId, title, subtitle, status, overdue, expired,
  // amount, openText}; empty without invoice.
  Q_PROPERTY(QVariantMap invoiceTile READ invoiceTile NOTIFY changed)
  // The sheet's position as the location card takes it; null without one.
  Q_PROPERTY(QVariant geo READ geo NOTIFY changed)
  // number, title, location, measuredBy, clientRep, note: the stored texts.
  Q_PROPERTY(QVariantMap header READ header NOTIFY changed)
  Q_PROPERTY(QDate date READ date NOTIFY changed)
  // One line per event, newest first.
  Q_PROPERTY(QStringList history READ history NOTIFY changed)
  // The blocks of "Positionen und Aufmaßzeilen": {oz, heading, figures
  // [{label, value, alert}], warnings [{text, warning}], lines [{id, number,
  // title, subtitle}]}.
  Q_PROPERTY(QVariantList positions READ positions NOTIFY changed)
  Q_PROPERTY(QString positionsText READ positionsText NOTIFY changed)

 public:
  static constexpr int kSaveDelayMs = 500;

  explicit SheetPageModel(QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString projectId() const { return QString::fromStdString(projectId_); }
  void setProjectId(const QString& id);
  QString sheetId() const { return QString::fromStdString(sheetId_); }
  void setSheetId(const QString& id);

  bool found() const { return report_.has_value(); }
  QString title() const;
  QString state() const;
  QString stateText() const;
  QVariantList facts() const;
  QString lockText() const;
  bool editable() const;
  bool mayRelease() const;
  bool mayInvoice() const;
  bool showRelease() const;
  QString releaseHint() const;
  bool showInvoice() const;
  bool showReopen() const;
  bool canD11() const;
  QVariantMap invoiceTile() const;
  QVariant geo() const;
  QVariantMap header() const;
  QDate date() const;
  QStringList history() const;
  QVariantList positions() const { return positions_; }
  QString positionsText() const;

  // A header text typed: saved 500 ms after typing stops, on Enter or when
  // the field loses the focus; another field's edit saves the one before.
  Q_INVOKABLE void setText(const QString& key, const QString& text);
  Q_INVOKABLE void commitEdits();
  Q_INVOKABLE void setDate(const QDate& date);
  // "Prüfen und freigeben": {problems: [...]} when the sheet cannot be
  // released, else {title, message} of the question.
  Q_INVOKABLE QVariantMap releaseQuestion() const;
  Q_INVOKABLE bool release();
  Q_INVOKABLE bool reopen(const QString& reason);
  // {title, message} of "Aufmaßblatt löschen?".
  Q_INVOKABLE QVariantMap deleteQuestion() const;
  Q_INVOKABLE bool deleteSheet();
  Q_INVOKABLE bool deleteLine(const QString& recordId);
  // "Position aus LV": the picker, then the line dialog of the chosen OZ.
  Q_INVOKABLE void addPosition();
  // The line dialog for a new line of the OZ (no record id) or one line.
  Q_INVOKABLE void editLine(const QString& oz, const QString& recordId);
  // "Rechnung erstellen" with this sheet chosen.
  Q_INVOKABLE void invoice();
  // The location card's new point, or null when it was removed.
  Q_INVOKABLE bool setGeo(const QVariant& point);
  // "Aufmaßblatt als PDF": the pictures are prepared and the PDF laid out on
  // a worker; the page waits for nothing.
  Q_INVOKABLE void showPdf();
  // "Als D11 speichern": {fileName, bytes} for the save dialog, and the
  // notice once it was saved; empty, with the reason as an error notice,
  // when not one line can be written.
  Q_INVOKABLE QVariantMap d11();
  Q_INVOKABLE void d11Saved(bool saved);
  // The plan editor for one plan page of this sheet; `showPlan` completes
  // once the user closed it.
  Q_INVOKABLE void openPlan(const QString& attachmentId, int page);
  QCoro::Task<> showPlan(QString attachmentId, int page);
  // Whether the page is still on the window's page stack (shown, or covered
  // by a page it opened).
  bool shown() const;
  // A new line of the OZ (no record id) or the changed values of one.
  bool applyLine(const std::string& oz, const QString& recordId, const MeasurementRecord& values);

  // A copy of the stored project with `edit` applied to it and its sheet,
  // saved with the action; false after a refusal (shown as an error notice).
  bool save(const std::function<void(Project&, MeasurementSheet&)>& edit,
            const std::string& action = "geändert");
  bool editPending() const { return pending_.has_value(); }

 signals:
  void inputChanged();
  void changed();
  // The sheet is gone after "Aufmaßblatt löschen".
  void closed();

 private:
  void recompute();
  void buildPositions();
  const Project* storedProject() const;
  struct Pending {
    std::string key;
    std::string text;
  };
  QPointer<StoreContext> context_;
  QPointer<QQuickItem> page_;
  std::string projectId_, sheetId_;
  std::optional<Project> project_;  // the stored project as last read
  std::optional<SheetReport> report_;
  QVariantList positions_;
  std::optional<Pending> pending_;
  QTimer saveTimer_;
  bool complete_ = false;
  std::string d11Notice_;
};

// Fills the hook that opens a sheet from the project page, the measurement
// tab and the document editor; done when the library is loaded.
void installSheetScreens();

// Pushes the sheet page over the window of `context`.
void openSheetPage(QQuickItem* context, const Project& project, const MeasurementSheet& sheet);

}  // namespace korvane::ui
