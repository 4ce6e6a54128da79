#pragma once

// The shared PDF preview, the save-to-file step, the printing hook and the PDF resources.

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/src/render/pdf_invoice.h"

namespace korvane::ui {

// The document name of a previewed PDF: the file name, or the title with ".pdf".
std::string pdfDocumentName(std::string_view title, const std::optional<std::string>& fileName);

// What the user is told after a save; `saved` is the result of saveBytes.
struct SaveOutcome {
  bool saved = false;
  std::string notice{};  // empty: no notice (cancelled)
  bool error = false;
};
// Writes the bytes under a temporary name and renames it over the chosen path, so a failed
// write never leaves a half file. Every failure becomes the error notice.
SaveOutcome saveBytesAt(const std::filesystem::path& path, std::string_view fileName,
                        std::string_view bytes);

// A file the user chose or dropped: its name without the folder
// (QFileInfo::fileName) and its bytes.
struct OpenedFile {
  std::string name{};
  std::string bytes{};
};
// None when it cannot be read. A file larger than `maxBytes` (its size as the
// file system gives it; none: no limit) is not read and sets `tooLarge`.
std::optional<OpenedFile> openFile(const QUrl& file, std::optional<std::int64_t> maxBytes = {},
                                   bool* tooLarge = nullptr);

// Hands a PDF to the platform's print dialog under a job name. None: no printing here.
using PrintHandler = std::function<void(const std::string& jobName, const std::string& pdf)>;
void setPrintHandler(PrintHandler handler);
const PrintHandler& printHandler();

// The PDF resources of the run, loaded at the first call and kept.
namespace Resources {
const PdfResources& pdf();
}

// The pages of a PDF rendered to images, for the preview.
int pdfPageCount(const QByteArray& pdf);
QImage renderPdfPage(const QByteArray& pdf, int page, double dpi);

// One page of a PDF, painted to the item's width.
class PdfPageView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QByteArray pdf READ pdf WRITE setPdf NOTIFY pdfChanged)
  Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY pdfChanged)
  // Height over width of the page, for the item's height.
  Q_PROPERTY(double aspect READ aspect NOTIFY imageChanged)

 public:
  explicit PdfPageView(QQuickItem* parent = nullptr);
  QByteArray pdf() const { return pdf_; }
  void setPdf(const QByteArray& pdf);
  int page() const { return page_; }
  void setPage(int page);
  int pageCount() const { return pageCount_; }
  double aspect() const;
  void paint(QPainter* painter) override;

 signals:
  void pdfChanged();
  void pageChanged();
  void imageChanged();

 private:
  void render();
  QByteArray pdf_;
  int page_ = 0;
  int pageCount_ = 0;
  QImage image_;
};

// The place of the program's save dialog: the folder shown, its entries,
// and what a typed name means there.
class SaveDialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
  // {name, folder} per entry: folders first, then files.
  Q_PROPERTY(QVariantList entries READ entries NOTIFY folderChanged)
  // For opening: "Belege (*.pdf *.xml)"; files matching none of the patterns
  // are not listed. Empty: every file.
  Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY folderChanged)
  // For choosing a folder: only the folders are listed.
  Q_PROPERTY(bool foldersOnly READ foldersOnly WRITE setFoldersOnly NOTIFY folderChanged)

 public:
  explicit SaveDialogModel(QObject* parent = nullptr) : QObject(parent) {}
  QString folder() const { return folder_; }
  void setFolder(const QString& folder);
  QVariantList entries() const { return entries_; }
  // Opens on the documents folder, or the folder of the last save.
  Q_INVOKABLE void start();
  Q_INVOKABLE void up();
  Q_INVOKABLE void enter(const QString& name);
  // {path, name, exists, isFolder, error} for the name typed; `error` is the
  // German reason when nothing can be saved under it.
  Q_INVOKABLE QVariantMap target(const QString& typed, const QString& suggested) const;
  // Writes the bytes there, tells the outcome by `notice` and remembers the
  // folder after a save that went through.
  Q_INVOKABLE bool write(const QString& path, const QByteArray& bytes);
  QStringList nameFilters() const { return nameFilters_; }
  void setNameFilters(const QStringList& filters);
  // For opening: {url, path, isFolder, error} for the name typed; `error` is
  // the German reason when no file of that name can be read there.
  Q_INVOKABLE QVariantMap source(const QString& typed) const;
  // For choosing a folder: {url, path, error} for the name typed, the folder
  // shown when nothing is typed.
  Q_INVOKABLE QVariantMap folderSource(const QString& typed) const;
  // The folder of a file opened (or the folder chosen), where the next dialog starts.
  Q_INVOKABLE void opened(const QString& path);
  bool foldersOnly() const { return foldersOnly_; }
  void setFoldersOnly(bool only);

 signals:
  void folderChanged();
  void notice(const QString& text, bool error);

 private:
  QString folder_;
  QVariantList entries_;
  QStringList nameFilters_;
  bool foldersOnly_ = false;
};

// Save and print for QML.
class FileActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool canPrint READ canPrint CONSTANT)

 public:
  explicit FileActions(QObject* parent = nullptr) : QObject(parent) {}
  bool canPrint() const { return static_cast<bool>(printHandler()); }
  // After the save dialog: an empty url means cancelled. Emits `notice` unless cancelled.
  Q_INVOKABLE bool save(const QUrl& target, const QString& fileName, const QByteArray& bytes);
  Q_INVOKABLE bool print(const QString& jobName, const QByteArray& pdf);
  Q_INVOKABLE QString documentName(const QString& title, const QString& fileName) const;
  // The name of a chosen or dropped file, without its folder.
  Q_INVOKABLE QString fileName(const QUrl& file) const;

 signals:
  void notice(const QString& text, bool error);
};

}  // namespace korvane::ui
