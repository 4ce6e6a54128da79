#pragma once

// The measurement screens of a project: the sheets section of the tab
// "Aufmaß", the invoice from measurement sheets with its MPEL lists, the
// measurement line dialog and the position picker. The dialogs are shown
// over the window of the item that opens them and awaited; what follows a
// dialog runs only while that item is still there.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/src/measure/measurement_sheet.h"
#include "core/src/measure/mpel.h"
#include "core/src/model/project.h"
#include "core/src/model/sales_doc.h"
#include "ui/common/pdf_job.h"
#include "ui/projects/projects.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

// ---- showing a dialog and waiting for it ----

// A dialog's model: `finish` ends it once with 1 (the main action), 0
// ("Abbrechen") or -1 (dismissed, or the dialog went away).
class DialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made with its dialog")
  Q_PROPERTY(int result READ result NOTIFY finished)

 public:
  using QObject::QObject;
  int result() const { return result_; }
  bool done() const { return done_; }
  Q_INVOKABLE void finish(int result);

 signals:
  void finished(int result);

 private:
  int result_ = -1;
  bool done_ = false;
};

// Shows the QML dialog `qmlFile` of the program over the window of
// `context`, with `model` as its property "model" (and the further
// properties given), and waits until it ends. Gives the dialog's result; -1
// when it could not be shown.
QCoro::Task<int> runDialog(QQuickItem* context, const char* qmlFile, DialogModel* model,
                           QVariantMap properties = {});

// The PDF page over the window with its title and file name; the job makes
// the bytes when the page asks for them. Without a shell the job is dropped.
void showPdfJob(QQuickItem* context, const std::string& title, const std::string& fileName,
                PdfJob* job);

// ---- the sheets section ----

// "AR" for the first "Abschlagsrechnung" of a group label.
std::string shortGroupLabel(const std::string& label);

class SheetsSectionModel : public ProjectPart {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)
  // "Rechnung aus 2 Blättern"; empty while the button is hidden.
  Q_PROPERTY(QString invoiceLabel READ invoiceLabel NOTIFY changed)
  // {key, label, selected}; empty without invoice groups.
  Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
  Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
  // The lines of the list, each {kind: "sub" | "sheet" | "header" | "text", …}.
  Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
  Q_PROPERTY(bool hasSheets READ hasSheets NOTIFY changed)
  Q_PROPERTY(bool sheetsOpen READ sheetsOpen CONSTANT)

 public:
  explicit SheetsSectionModel(QObject* parent = nullptr) : ProjectPart(parent) {}
  QString title() const;
  bool canCreate() const;
  QString invoiceLabel() const;
  QVariantList chips() const;
  QString filter() const { return QString::fromStdString(filter_); }
  void setFilter(const QString& filter);
  QVariantList entries() const { return entries_; }
  bool hasSheets() const { return state() && !state()->project.sheets.empty(); }
  bool sheetsOpen() const;

  // Collapses or expands an invoice group.
  Q_INVOKABLE void toggle(const QString& docId);
  // "Neues Aufmaßblatt": creates the sheet and opens it.
  Q_INVOKABLE void createSheet();
  Q_INVOKABLE void openSheet(const QString& sheetId);
  Q_INVOKABLE void openInvoice(const QString& docId);
  Q_INVOKABLE void showMpel(const QString& docId);
  // The invoice from the billable sheets.
  Q_INVOKABLE void invoice();

 protected:
  void rebuild() override;

 private:
  void build();
  std::string filter_ = "alle";
  std::set<std::string> collapsed_;
  QVariantList entries_;
};

// ---- the invoice from measurement sheets ----

class SheetInvoiceDialogModel : public DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by showSheetInvoiceDialog")
  // {id, title, subtitle, amount, selected}, in the order of the billable sheets.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  // The net sum of the chosen sheets, a decimal text with ".".
  Q_PROPERTY(QString sum READ sum NOTIFY changed)
  Q_PROPERTY(bool isFinal READ isFinal WRITE setFinal NOTIFY changed)
  Q_PROPERTY(QString warning READ warning NOTIFY changed)
  Q_PROPERTY(bool attachSheets MEMBER attachSheets_ NOTIFY changed)
  Q_PROPERTY(bool attachMpel MEMBER attachMpel_ NOTIFY changed)
  Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)

 public:
  SheetInvoiceDialogModel(StoreContext* context, std::string projectId,
                          std::vector<std::string> billable, std::set<std::string> selected,
                          bool isFinal, QObject* parent = nullptr);
  QVariantList rows() const;
  QString sum() const;
  bool isFinal() const { return final_; }
  void setFinal(bool isFinal);
  QString warning() const;
  bool canCreate() const { return !selected_.empty(); }
  bool attachSheets() const { return attachSheets_; }
  bool attachMpel() const { return attachMpel_; }
  const std::set<std::string>& selected() const { return selected_; }
  const std::vector<std::string>& billable() const { return billable_; }

  Q_INVOKABLE void toggle(const QString& sheetId);

 signals:
  void changed();

 private:
  // The net amount of every billable sheet, read anew.
  std::vector<Decimal> amounts() const;
  QPointer<StoreContext> context_;
  std::string projectId_;
  std::vector<std::string> billable_;
  std::set<std::string> selected_;
  bool final_ = false;
  bool attachSheets_ = true;
  bool attachMpel_ = true;
};

// "Rechnung aus Aufmaßblättern": the created draft, after its editor closed;
// none when nothing was made.
QCoro::Task<std::optional<SalesDoc>> showSheetInvoiceDialog(
    QQuickItem* context, StoreContext* storeContext, std::string projectId, bool isFinal = false,
    std::optional<std::set<std::string>> preselect = std::nullopt);

// "MPEL_" + title + "_" + number (or name), by the file-name rule, + ".pdf".
std::string mpelFileName(const Project& project, const std::string& title);
// The list as a PDF page; the list must point into `project`.
void showMpelPdf(QQuickItem* context, StoreContext* storeContext,
                 std::shared_ptr<const Project> project, std::shared_ptr<const MpelList> list);
void showInvoiceMpelPdf(QQuickItem* context, StoreContext* storeContext, const Project& project,
                        const SalesDoc& invoice);
void showMeasurementMpelPdf(QQuickItem* context, StoreContext* storeContext,
                            const Project& project);

// ---- the measurement line dialog ----

class LineDialogModel : public DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by showLineDialog")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
  Q_PROPERTY(QString unit READ unit NOTIFY changed)
  // count, length, width, height, formula, location, note: the inputs' texts.
  Q_PROPERTY(QVariantMap inputs READ inputs NOTIFY inputsChanged)
  Q_PROPERTY(QDate date READ date NOTIFY changed)
  Q_PROPERTY(bool manual READ manual NOTIFY changed)
  Q_PROPERTY(QString suffix READ suffix NOTIFY changed)
  Q_PROPERTY(QString figures READ figures NOTIFY changed)
  Q_PROPERTY(bool over READ over NOTIFY changed)
  Q_PROPERTY(QString overText READ overText NOTIFY changed)
  Q_PROPERTY(QString belowText READ belowText NOTIFY changed)
  Q_PROPERTY(QString acceptLabel READ acceptLabel CONSTANT)

 public:
  LineDialogModel(StoreContext* context, const Project& project, const MeasurementSheet& sheet,
                  std::string oz, std::optional<MeasurementRecord> line, QObject* parent = nullptr);
  QString title() const;
  QString positionText() const;
  QString unit() const;
  QVariantMap inputs() const;
  QDate date() const;
  bool manual() const { return manual_; }
  QString suffix() const;
  QString figures() const;
  bool over() const;
  QString overText() const;
  QString belowText() const;
  QString acceptLabel() const { return line_ ? "Übernehmen" : "Zeile übernehmen"; }
  // The record made by "Zeile übernehmen"; none before.
  const std::optional<MeasurementRecord>& record() const { return record_; }

  // "count", "length", "width", "height": the formula follows the dimensions.
  Q_INVOKABLE void setDimension(const QString& key, const QString& text);
  // A formula written by hand; the dimensions no longer shape the line.
  Q_INVOKABLE void setFormula(const QString& text);
  Q_INVOKABLE void setText(const QString& key, const QString& text);
  Q_INVOKABLE void setDate(const QDate& date);
  // Accepts the line; false (and a notice) while the formula cannot be read.
  Q_INVOKABLE bool accept();

  // The running figures of the OZ with the formula's value.
  struct Figures {
    Decimal lv, before, onSheet, billed, old, with, rest;
    std::optional<Decimal> percent;
    bool over = false;
  };
  Figures figuresNow() const;

 signals:
  void changed();
  void inputsChanged();

 private:
  void refresh();
  std::optional<Decimal> dim(int i) const;
  QPointer<StoreContext> context_;
  std::string projectId_, sheetId_, oz_;
  std::optional<MeasurementRecord> line_;
  std::string inputs_[7];  // count, length, width, height, formula, location, note
  LocalDateTime date_;
  bool manual_ = false;
  SheetPositionState position_;
  std::optional<ProjectPosition> lvPosition_;
  std::optional<MeasurementRecord> record_;
};

QCoro::Task<std::optional<MeasurementRecord>> showLineDialog(
    QQuickItem* context, StoreContext* storeContext, const Project& project,
    const MeasurementSheet& sheet, std::string oz, std::optional<MeasurementRecord> line);

// ---- the position picker ----

class PositionPickerModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by showPositionPicker")
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(DialogModel* dialog READ dialog CONSTANT)

 public:
  enum Role { OzRole = Qt::UserRole + 1, TitleRole, SubtitleRole, WarningRole };
  PositionPickerModel(StoreContext* context, std::string projectId, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QString search() const { return QString::fromStdString(search_); }
  void setSearch(const QString& text);
  int count() const { return static_cast<int>(shown_.size()); }
  DialogModel* dialog() { return &dialog_; }
  const std::string& chosen() const { return chosen_; }

  // A tap on a row: closes with its OZ.
  Q_INVOKABLE void choose(int row);

 signals:
  void changed();

 private:
  struct Row {
    std::string oz;
    QString title, subtitle;
    bool warning = false;
    std::string haystack;
  };
  void reload();
  void refilter();
  QPointer<StoreContext> context_;
  std::string projectId_;
  std::string search_, lowerSearch_;
  std::vector<Row> rows_;
  std::vector<std::size_t> shown_;
  std::string chosen_;
  DialogModel dialog_;
};

// "Position aus dem Leistungsverzeichnis": the chosen OZ, none when cancelled.
QCoro::Task<std::optional<std::string>> showPositionPicker(QQuickItem* context,
                                                           StoreContext* storeContext,
                                                           std::string projectId);

}  // namespace korvane::ui
