#include "ui/common/dialogs.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <fstream>
#include <memory>
#include <system_error>

namespace korvane::ui {

std::string pdfDocumentName(std::string_view title, const std::optional<std::string>& fileName) {
  if (fileName) return *fileName;
  return std::string(title) + ".pdf";
}

SaveOutcome saveBytesAt(const std::filesystem::path& path, std::string_view fileName,
                        std::string_view bytes) {
  if (path.empty()) return {};
  std::filesystem::path temp = path;
  temp += ".tmp";
  std::error_code ec;
  try {
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("Die Datei kann nicht angelegt werden: " + path.string());
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.close();
      if (!out) throw std::runtime_error("Die Datei konnte nicht geschrieben werden.");
    }
    std::filesystem::rename(temp, path);
  } catch (const std::exception& e) {
    std::filesystem::remove(temp, ec);
    return {false, std::string("Speichern fehlgeschlagen: ") + e.what(), true};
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
