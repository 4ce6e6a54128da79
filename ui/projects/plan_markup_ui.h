#pragma once

// The plan markup editor: one plan page of a measurement sheet shown zoomable,
// with pins, lines, areas, freehand strokes and texts drawn over it. Marks are
// stored as fractions of the plan picture's width and height, so they stay in
// place at any zoom or window size. Every change is saved at once, on a copy
// of the stored project: a refused change leaves nothing behind.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickPaintedItem>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/model/project.h"
#include "ui/shell/store_context.h"

class QPainter;

namespace korvane::ui {

namespace plan {

using Point = std::pair<double, double>;

// A position in the plan box as fractions of its size, clamped to 0 … 1.
Point norm(double x, double y, double width, double height);
// The mark under a tap in plan-box units: within 18 screen pixels at the
// zoom, the nearest, a tie going to the later mark; -1 for none.
int hit(const std::vector<PlanMark>& marks, double x, double y, double width, double height,
        double zoom);
// 3 for an area, 2 for every other kind that is drawn point by point.
int minimumPoints(PlanMarkKind kind);
// A freehand point is kept only more than 3 units (summed over both axes) from the last.
bool farEnough(const Point& last, const Point& next, double width, double height);

struct Swatch {
  const char* name;
  std::int64_t argb;
};
inline constexpr Swatch kPalette[] = {{"Rot", 0xFFD32F2F},     {"Blau", 0xFF1976D2},
                                      {"Grün", 0xFF2E7D32},    {"Orange", 0xFFF57C00},
                                      {"Violett", 0xFF7B1FA2}, {"Schwarz", 0xFF212121}};

enum class Painting { inBands, onThisThread };

// Draws the marks into a box of width × height units; `inProgress` is the
// mark being drawn, painted last with its points. On a raster image without
// clip, device pixel ratio or rotation, bands of rows are painted at once on
// workers, giving the pixels of one painter; returns the number of bands.
int paintMarks(QPainter& painter, const std::vector<PlanMark>& marks, const PlanMark* inProgress,
               double width, double height, Painting painting = Painting::inBands);

// The stored marks painted once at the painter's pixel size, transform and
// hints, and kept: a repaint copies them and paints only the mark in progress
// on top, giving the pixels of paintMarks. Marks added at the end are painted
// onto the kept ones; any other change paints them anew.
class MarksPicture {
 public:
  // `fill` is the colour the item fills its pixels with before it paints.
  void paint(QPainter& painter, const std::vector<PlanMark>& marks, const PlanMark* inProgress,
             double width, double height, const QColor& fill = Qt::transparent);
  // How often the marks were painted from the first one, and in how many
  // bands the last time.
  int fullPaints() const { return fullPaints_; }
  int bands() const { return bands_; }

 private:
  struct Key {
    QSize pixels;
    QImage::Format format = QImage::Format_Invalid;
    qreal ratio = 1;
    QTransform transform;
    unsigned hints = 0;
    double width = 0, height = 0;
    QColor fill;
    bool operator==(const Key&) const = default;
  };
  Key key_;
  QImage image_;
  std::vector<PlanMark> marks_;
  int pins_ = 0;
  int fullPaints_ = 0;
  int bands_ = 0;
};

}  // namespace plan

class PlanEditorModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY inputChanged)
  Q_PROPERTY(QString projectId MEMBER projectId_ NOTIFY inputChanged)
  Q_PROPERTY(QString sheetId MEMBER sheetId_ NOTIFY inputChanged)
  Q_PROPERTY(QString attachmentId MEMBER attachmentId_ NOTIFY inputChanged)
  Q_PROPERTY(int page READ page WRITE setPage NOTIFY changed)
  Q_PROPERTY(bool found READ found NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(bool editable READ editable NOTIFY changed)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
  // "move", "pin", "line", "area", "freehand", "text".
  Q_PROPERTY(QString tool READ tool WRITE setTool NOTIFY changed)
  Q_PROPERTY(qint64 color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(QString oz READ oz WRITE setOz NOTIFY changed)
  Q_PROPERTY(QString hint READ hint NOTIFY changed)
  Q_PROPERTY(bool drawing READ drawing NOTIFY changed)
  Q_PROPERTY(QString finishLabel READ finishLabel NOTIFY changed)
  Q_PROPERTY(int markCount READ markCount NOTIFY changed)
  Q_PROPERTY(QString loadError READ loadError NOTIFY imageChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY imageChanged)
  Q_PROPERTY(int imageWidth READ imageWidth NOTIFY imageChanged)
  Q_PROPERTY(int imageHeight READ imageHeight NOTIFY imageChanged)
  Q_PROPERTY(QVariantList ozList READ ozList NOTIFY changed)

 public:
  explicit PlanEditorModel(QObject* parent = nullptr) : QObject(parent) {}
  void classBegin() override {}
  void componentComplete() override;

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  int page() const { return page_; }
  void setPage(int page);
  bool found() const { return plan() != nullptr; }
  QString title() const;
  bool editable() const;
  int pageCount() const { return pageCount_; }
  QString tool() const { return tool_; }
  void setTool(const QString& tool);
  qint64 color() const { return color_; }
  void setColor(qint64 color);
  QString oz() const { return oz_; }
  void setOz(const QString& oz);
  QString hint() const;
  bool drawing() const { return progress_.has_value(); }
  QString finishLabel() const;
  int markCount() const;
  QString loadError() const { return loadError_; }
  bool loaded() const { return !image_.isNull(); }
  int imageWidth() const { return image_.width(); }
  int imageHeight() const { return image_.height(); }
  const QImage& image() const { return image_; }
  QVariantList ozList() const;

  // A tap in the plan box (its size, the view's zoom): {ask: "text",
  // initial} when the text tool needs its text, {edit: index} for a picked
  // mark, else empty.
  Q_INVOKABLE QVariantMap tap(double x, double y, double width, double height, double zoom);
  // The text tool's mark at the tapped place, once the text was given.
  Q_INVOKABLE bool addText(const QString& text, double x, double y, double width, double height);
  Q_INVOKABLE bool finish();
  Q_INVOKABLE void discard();
  Q_INVOKABLE bool removeLast();
  Q_INVOKABLE void dragStart(double x, double y, double width, double height);
  Q_INVOKABLE void dragMove(double x, double y, double width, double height);
  Q_INVOKABLE bool dragEnd();
  // The mark dialog: {title, label, oz, color}.
  Q_INVOKABLE QVariantMap mark(int index) const;
  Q_INVOKABLE bool editMark(int index, const QString& label, const QString& oz, qint64 color);
  Q_INVOKABLE bool deleteMark(int index);
  // The page menu: an error text, a question {title, message, ok}, or empty
  // when the change can go ahead at once.
  Q_INVOKABLE QVariantMap pageQuestion(int page) const;
  Q_INVOKABLE bool changePage(int page);

  // The marks as stored (valid until the next change), and the mark in progress.
  const std::vector<PlanMark>& marks() const;
  const std::optional<PlanMark>& inProgress() const { return progress_; }

 signals:
  void inputChanged();
  void changed();
  void imageChanged();

 private:
  const Project* project() const;
  const SheetPlan* plan() const;
  bool save(const std::function<void(SheetPlan&)>& edit, const std::string& what);
  std::string planName() const;
  QCoro::Task<> load();
  QPointer<StoreContext> context_;
  QString projectId_, sheetId_, attachmentId_;
  int page_ = 1;
  int pageCount_ = 1;
  QString tool_ = "move";
  qint64 color_ = plan::kPalette[0].argb;
  QString oz_;
  std::optional<PlanMark> progress_;
  double dragWidth_ = 0, dragHeight_ = 0;
  QImage image_;
  QString loadError_;
  int loadRun_ = 0;
  bool complete_ = false;
};

// The plan picture of the editor, filling its box.
class PlanPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(PlanEditorModel* editor READ editor WRITE setEditor NOTIFY editorChanged)

 public:
  explicit PlanPicture(QQuickItem* parent = nullptr);
  PlanEditorModel* editor() const { return editor_; }
  void setEditor(PlanEditorModel* editor);
  void paint(QPainter* painter) override;

 signals:
  void editorChanged();

 private:
  QPointer<PlanEditorModel> editor_;
};

// The marks of the editor over the plan, in plan-box units.
class PlanMarksPainter : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(PlanEditorModel* editor READ editor WRITE setEditor NOTIFY editorChanged)

 public:
  explicit PlanMarksPainter(QQuickItem* parent = nullptr);
  PlanEditorModel* editor() const { return editor_; }
  void setEditor(PlanEditorModel* editor);
  void paint(QPainter* painter) override;

 signals:
  void editorChanged();

 private:
  QPointer<PlanEditorModel> editor_;
  plan::MarksPicture picture_;
};

// Pushes the editor of one plan page over the window of `context`; completes
// once the editor has left the page stack (at once without a shell).
QCoro::Task<> openPlanEditor(QQuickItem* context, QString projectId, QString sheetId,
                             QString attachmentId, int page);

}  // namespace korvane::ui
