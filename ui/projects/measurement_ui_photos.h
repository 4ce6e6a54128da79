#pragma once

// The photos and plans of a measurement sheet: the two sections of the sheet
// page, the photo dialog's data and the picture of a stored file. Chosen
// files are read and converted on workers, one after another; a result that
// arrives after the page went is dropped. Every write goes through the sheet
// page, on a copy of the stored project.

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <string>
#include <vector>

#include "core/src/model/project.h"
#include "ui/projects/sheet_page.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

// A plan file may be 25 MB; so may a photo before it is reduced.
inline constexpr std::uintmax_t kMaxSheetFileBytes = 26'214'400;

// The file name without its last extension, then ".jpg".
std::string jpegName(const std::string& fileName);
bool isPdfName(const std::string& name);
// "Seite 1 · 2 Markierungen · OZ 01.0010, 02.0010".
std::string planSubtitle(const SheetPlan& plan);

// The options of the OZ chooser: {value: OZ, text: OZ, two blanks, short text}.
QVariantList ozOptions(const Project& project);

// A chosen file, read and made ready for the store on a worker: its stored
// name and bytes, or the German reason it is refused.
struct PreparedFile {
  std::string name{};
  std::string bytes{};
  std::string error{};
};
// A photo: reduced to 2400 pixels, quality 85.
PreparedFile preparePhoto(const QString& path);
// A plan: a PDF as it is, a picture reduced to 4000 pixels, quality 90.
PreparedFile preparePlan(const QString& path);

class SheetFilesModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(SheetPageModel* sheetPage READ sheetPage WRITE setSheetPage NOTIFY changed)
  Q_PROPERTY(bool editable READ editable NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(QString photosTitle READ photosTitle NOTIFY changed)
  // {attachmentId, name, title, subtitle, first, last}
  Q_PROPERTY(QVariantList photos READ photos NOTIFY changed)
  Q_PROPERTY(QString plansTitle READ plansTitle NOTIFY changed)
  // {attachmentId, name, page, subtitle, pdf, marks}
  Q_PROPERTY(QVariantList plans READ plans NOTIFY changed)
  // {value: OZ, text: OZ and short text} of the project's positions, for the OZ chooser.
  Q_PROPERTY(QVariantList ozList READ ozList NOTIFY changed)

 public:
  explicit SheetFilesModel(QObject* parent = nullptr) : QObject(parent) {}
  SheetPageModel* sheetPage() const { return page_; }
  void setSheetPage(SheetPageModel* page);
  bool editable() const { return page_ && page_->editable(); }
  bool busy() const { return busy_; }
  QString photosTitle() const;
  QVariantList photos() const;
  QString plansTitle() const;
  QVariantList plans() const;
  QVariantList ozList() const;

  // "Fotos hinzufügen" and "Plan hinzufügen" with the chosen files.
  Q_INVOKABLE void addPhotos(const QList<QUrl>& files);
  Q_INVOKABLE void addPlans(const QList<QUrl>& files);
  QCoro::Task<int> addPhotoFiles(QStringList paths);
  QCoro::Task<int> addPlanFiles(QStringList paths);
  // "Nach vorn" (-1) and "Nach hinten" (+1).
  Q_INVOKABLE bool movePhoto(int index, int delta);
  // The photo dialog: {title, hasBytes, taken, caption, oz, name, attachmentId}.
  Q_INVOKABLE QVariantMap photo(int index) const;
  Q_INVOKABLE bool describePhoto(int index, const QString& caption, const QString& oz);
  Q_INVOKABLE bool removePhoto(int index);
  Q_INVOKABLE QVariantMap removePlanQuestion(int index) const;
  Q_INVOKABLE bool removePlan(int index);
  // The stored bytes of a photo or plan; empty when the file is missing.
  Q_INVOKABLE QByteArray fileBytes(const QString& attachmentId) const;

 signals:
  void changed();
  void busyChanged();

 private:
  const MeasurementSheet* sheet() const;
  QPointer<SheetPageModel> page_;
  bool busy_ = false;
};

// The picture of a stored photo or plan, decoded on a worker when its
// attachment is first set: at 400 pixels width for the tiles, at the stored
// file's own size with `fullSize` (the photo dialog zooms into it). Drawn to
// cover its box, or inside it with `fit`, by the scene graph, so a zoom of
// the items above it shows the decoded pixels rather than an enlarged copy.
class SheetPicture : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(StoreContext* storeContext MEMBER context_ NOTIFY changed)
  Q_PROPERTY(QString attachmentId READ attachmentId WRITE setAttachmentId NOTIFY changed)
  // Whole picture inside the box instead of covering it.
  Q_PROPERTY(bool fit MEMBER fit_ NOTIFY changed)
  Q_PROPERTY(bool fullSize READ fullSize WRITE setFullSize NOTIFY changed)
  // "loading", "shown", "broken" (bytes that are no picture) or "missing"
  // (no stored file).
  Q_PROPERTY(QString status READ status NOTIFY changed)
  // The decoded picture's size in pixels; empty unless shown.
  Q_PROPERTY(QSize imageSize READ imageSize NOTIFY changed)

 public:
  explicit SheetPicture(QQuickItem* parent = nullptr);
  QString attachmentId() const { return attachmentId_; }
  void setAttachmentId(const QString& id);
  bool fullSize() const { return fullSize_; }
  void setFullSize(bool full);
  QString status() const { return status_; }
  QSize imageSize() const { return image_.size(); }

 signals:
  void changed();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

 private:
  void reload();
  QCoro::Task<> load(QString id, bool fullSize);
  QPointer<StoreContext> context_;
  QString attachmentId_;
  QString status_ = "loading";
  QImage image_;
  bool fit_ = false;
  bool fullSize_ = false;
  bool imageChanged_ = false;
};

}  // namespace korvane::ui
