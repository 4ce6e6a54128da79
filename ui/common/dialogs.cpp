#include "ui/common/dialogs.h"

#include <sys/stat.h>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

#include "platform/src/file_dialogs.h"

namespace korvane::ui {

std::string pdfDocumentName(std::string_view title, const std::optional<std::string>& fileName) {
  if (fileName) return *fileName;
  return std::string(title) + ".pdf";
}

namespace {

// Why a file could not be written, in the user's words.
std::string writeProblem(int error, const std::filesystem::path& path) {
  const std::string folder = path.parent_path().string();
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "Den Ordner gibt es nicht: " + folder;
    case EACCES:
    case EPERM:
      return "Keine Berechtigung, in diesem Ordner zu schreiben: " + folder;
    case EROFS:
      return "Der Datenträger ist schreibgeschützt: " + folder;
    case ENOSPC:
    case EDQUOT:
      return "Auf dem Datenträger ist kein Platz mehr: " + folder;
    case EISDIR:
      return "Unter diesem Namen liegt ein Ordner: " + path.string();
    case ENAMETOOLONG:
      return "Der Dateiname ist zu lang.";
    default:
      return "Die Datei ließ sich nicht schreiben: " + path.string();
  }
}

}  // namespace

SaveOutcome saveBytesAt(const std::filesystem::path& path, std::string_view fileName,
                        std::string_view bytes) {
  if (path.empty()) return {};
  auto failed = [](const std::string& why) {
    return SaveOutcome{false, "Speichern fehlgeschlagen: " + why, true};
  };
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return failed(writeProblem(EISDIR, path));
  // Under a temporary name first, so a failed write never leaves a half file.
  std::filesystem::path temp = path;
  temp += ".tmp";
  errno = 0;
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) return failed(writeProblem(errno, path));
  // What the firm exports is the user's alone, whatever the umask.
  ::fchmod(::fileno(out), S_IRUSR | S_IWUSR);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  int error = written ? 0 : errno;
  if (std::fclose(out) != 0 && error == 0) error = errno ? errno : EIO;
  if (!written || error != 0) {
    std::filesystem::remove(temp, ec);
    return failed(writeProblem(error ? error : ENOSPC, path));
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return failed(writeProblem(ec.value(), path));
  }
  return {true, "Gespeichert: " + std::string(fileName), false};
}

std::optional<OpenedFile> openFile(const QUrl& url, std::optional<std::int64_t> maxBytes,
                                   bool* tooLarge) {
  if (tooLarge) *tooLarge = false;
  const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : url.toString());
  if (!info.isFile()) return std::nullopt;
  if (maxBytes && info.size() > *maxBytes) {
    if (tooLarge) *tooLarge = true;
    return std::nullopt;
  }
  QFile f(info.filePath());
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  // The file may have grown since it was measured.
  const QByteArray bytes = maxBytes ? f.read(*maxBytes + 1) : f.readAll();
  if (maxBytes && bytes.size() > *maxBytes) {
    if (tooLarge) *tooLarge = true;
    return std::nullopt;
  }
  return OpenedFile{info.fileName().toStdString(), bytes.toStdString()};
}

namespace {
PrintHandler& handlerSlot() {
  static PrintHandler handler;
  return handler;
}
}  // namespace

void setPrintHandler(PrintHandler handler) { handlerSlot() = std::move(handler); }
const PrintHandler& printHandler() { return handlerSlot(); }

const PdfResources& Resources::pdf() {
  static const PdfResources resources = PdfResources::load();
  return resources;
}

namespace {
std::unique_ptr<poppler::document> openPdf(const QByteArray& pdf) {
  if (pdf.isEmpty()) return nullptr;
  return std::unique_ptr<poppler::document>(
      poppler::document::load_from_raw_data(pdf.constData(), static_cast<int>(pdf.size())));
}
}  // namespace

int pdfPageCount(const QByteArray& pdf) {
  auto doc = openPdf(pdf);
  return doc ? doc->pages() : 0;
}

QImage renderPdfPage(const QByteArray& pdf, int page, double dpi) {
  auto doc = openPdf(pdf);
  if (!doc || page < 0 || page >= doc->pages()) return {};
  std::unique_ptr<poppler::page> p(doc->create_page(page));
  if (!p) return {};
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  poppler::image img = renderer.render_page(p.get(), dpi, dpi);
  if (!img.is_valid() || img.format() != poppler::image::format_argb32) return {};
  QImage view(reinterpret_cast<const uchar*>(img.const_data()), img.width(), img.height(),
              img.bytes_per_row(), QImage::Format_ARGB32);
  return view.copy();  // the poppler image goes with this scope
}

// --- PdfPageView ---------------------------------------------------------------------------

PdfPageView::PdfPageView(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void PdfPageView::setPdf(const QByteArray& pdf) {
  pdf_ = pdf;
  pageCount_ = pdfPageCount(pdf_);
  emit pdfChanged();
  render();
}

void PdfPageView::setPage(int page) {
  if (page == page_) return;
  page_ = page;
  emit pageChanged();
  render();
}

double PdfPageView::aspect() const {
  if (image_.isNull()) return 297.0 / 210.0;
  return static_cast<double>(image_.height()) / image_.width();
}

void PdfPageView::render() {
  image_ = renderPdfPage(pdf_, page_, 110);
  emit imageChanged();
  update();
}

void PdfPageView::paint(QPainter* painter) {
  painter->fillRect(boundingRect(), Qt::white);
  if (image_.isNull()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(boundingRect(), image_);
}

// --- SaveDialogModel -----------------------------------------------------------------------

void SaveDialogModel::setFolder(const QString& folder) {
  const std::filesystem::path p = std::filesystem::path(folder.toStdString()).lexically_normal();
  folder_ = QString::fromStdString(p.string());
  // "Belege (*.pdf *.xml)": the patterns between the brackets.
  QList<QRegularExpression> patterns;
  for (const QString& filter : nameFilters_) {
    const qsizetype open = filter.lastIndexOf('('), close = filter.lastIndexOf(')');
    const QString globs =
        open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    for (const QString& glob : globs.split(' ', Qt::SkipEmptyParts))
      patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(glob),
                                     QRegularExpression::CaseInsensitiveOption);
  }
  entries_.clear();
  for (const FolderEntry& e : folderEntries(p)) {
    const QString name = QString::fromStdString(e.name);
    if (!e.folder && foldersOnly_) continue;
    if (!e.folder && !patterns.isEmpty() &&
        std::none_of(patterns.begin(), patterns.end(),
                     [&](const QRegularExpression& re) { return re.match(name).hasMatch(); }))
      continue;
    entries_.push_back(QVariantMap{{"name", name}, {"folder", e.folder}});
  }
  emit folderChanged();
}

void SaveDialogModel::setNameFilters(const QStringList& filters) {
  if (filters == nameFilters_) return;
  nameFilters_ = filters;
  if (!folder_.isEmpty()) setFolder(folder_);
}

QVariantMap SaveDialogModel::source(const QString& typed) const {
  const std::string name = typed.trimmed().toStdString();
  if (name.empty()) return {{"error", "Bitte eine Datei wählen."}};
  const std::filesystem::path p =
      (std::filesystem::path(folder_.toStdString()) / name).lexically_normal();
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec))
    return {{"isFolder", true}, {"path", QString::fromStdString(p.string())}};
  if (!std::filesystem::is_regular_file(p, ec))
    return {{"error", QString::fromStdString("Die Datei gibt es nicht: " + name)}};
  const QString path = QString::fromStdString(p.string());
  return {{"path", path}, {"url", QUrl::fromLocalFile(path)}};
}

void SaveDialogModel::setFoldersOnly(bool only) {
  if (only == foldersOnly_) return;
  foldersOnly_ = only;
  if (!folder_.isEmpty()) setFolder(folder_);
}

QVariantMap SaveDialogModel::folderSource(const QString& typed) const {
  const std::string name = typed.trimmed().toStdString();
  const std::filesystem::path p =
      (std::filesystem::path(folder_.toStdString()) / name).lexically_normal();
  std::error_code ec;
  if (!std::filesystem::is_directory(p, ec))
    return {{"error", QString::fromStdString("Den Ordner gibt es nicht: " + name)}};
  // "Scans/" and "Scans" are one folder.
  std::string clean = p.string();
  if (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  const QString path = QString::fromStdString(clean);
  return {{"path", path}, {"url", QUrl::fromLocalFile(path)}};
}

void SaveDialogModel::opened(const QString& path) {
  const std::filesystem::path p(path.toStdString());
  std::error_code ec;
  rememberSaveFolder(std::filesystem::is_directory(p, ec) ? p : p.parent_path());
}

void SaveDialogModel::start() { setFolder(QString::fromStdString(saveDialogFolder().string())); }

void SaveDialogModel::up() {
  const std::filesystem::path p(folder_.toStdString());
  if (p.has_parent_path() && p.parent_path() != p)
    setFolder(QString::fromStdString(p.parent_path().string()));
}

void SaveDialogModel::enter(const QString& name) {
  setFolder(QString::fromStdString(
      (std::filesystem::path(folder_.toStdString()) / name.toStdString()).string()));
}

QVariantMap SaveDialogModel::target(const QString& typed, const QString& suggested) const {
  const std::filesystem::path p =
      saveTarget(folder_.toStdString(), typed.toStdString(), suggested.toStdString());
  if (p.empty()) return {{"error", "Bitte einen Dateinamen eingeben."}};
  std::error_code ec;
  // A typed folder is opened, as in every file dialog; the name stays.
  const std::filesystem::path asTyped =
      std::filesystem::path(folder_.toStdString()) / typed.trimmed().toStdString();
  if (std::filesystem::is_directory(asTyped, ec) || std::filesystem::is_directory(p, ec))
    return {
        {"isFolder", true},
        {"path", QString::fromStdString((std::filesystem::is_directory(asTyped, ec) ? asTyped : p)
                                            .lexically_normal()
                                            .string())}};
  if (!std::filesystem::is_directory(p.parent_path(), ec))
    return {
        {"error", QString::fromStdString("Den Ordner gibt es nicht: " + p.parent_path().string())}};
  return {{"path", QString::fromStdString(p.string())},
          {"name", QString::fromStdString(p.filename().string())},
          {"exists", std::filesystem::exists(p, ec)}};
}

bool SaveDialogModel::write(const QString& path, const QByteArray& bytes) {
  const std::filesystem::path p(path.toStdString());
  SaveOutcome o =
      saveBytesAt(p, p.filename().string(), std::string_view(bytes.constData(), bytes.size()));
  if (o.saved) rememberSaveFolder(p.parent_path());
  if (!o.notice.empty()) emit notice(QString::fromStdString(o.notice), o.error);
  return o.saved;
}

// --- FileActions ---------------------------------------------------------------------------

bool FileActions::save(const QUrl& target, const QString& fileName, const QByteArray& bytes) {
  if (target.isEmpty()) return false;  // cancelled: no notice
  SaveOutcome o = saveBytesAt(target.toLocalFile().toStdString(), fileName.toStdString(),
                              std::string_view(bytes.constData(), bytes.size()));
  if (!o.notice.empty()) emit notice(QString::fromStdString(o.notice), o.error);
  return o.saved;
}

bool FileActions::print(const QString& jobName, const QByteArray& pdf) {
  if (!printHandler()) return false;
  printHandler()(jobName.toStdString(), pdf.toStdString());
  return true;
}

QString FileActions::documentName(const QString& title, const QString& fileName) const {
  std::optional<std::string> name;
  if (!fileName.isEmpty()) name = fileName.toStdString();
  return QString::fromStdString(pdfDocumentName(title.toStdString(), name));
}

QString FileActions::fileName(const QUrl& file) const {
  return QFileInfo(file.isLocalFile() ? file.toLocalFile() : file.toString()).fileName();
}

}  // namespace korvane::ui
