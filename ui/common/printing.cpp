#include "ui/common/printing.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>

#include "ui/common/dialogs.h"

namespace korvane::ui {

bool printPdf(QPrinter& printer, const QByteArray& pdf) {
  int pages = pdfPageCount(pdf);
  if (pages == 0) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // Sharp enough for text and the QR code, without huge spool files.
  double dpi = std::min(printer.resolution(), 300);
  for (int i = 0; i < pages; ++i) {
    if (i > 0) printer.newPage();
    QImage page = renderPdfPage(pdf, i, dpi);
    if (page.isNull()) continue;
    QRectF target = painter.viewport();
    QSizeF size = page.size().scaled(target.size().toSize(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(target.topLeft(), size), page);
  }
  return painter.end();
}

void installPrintDialogHandler() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  setPrintHandler([](const std::string& jobName, const std::string& pdf) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(jobName));
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle("Drucken");
    if (dialog.exec() != QDialog::Accepted) return;
    if (!printPdf(printer, QByteArray(pdf.data(), static_cast<qsizetype>(pdf.size())))) {
      qWarning("Drucken fehlgeschlagen: %s", jobName.c_str());
    }
  });
}

}  // namespace korvane::ui
