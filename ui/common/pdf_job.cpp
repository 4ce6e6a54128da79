#include "ui/common/pdf_job.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QThreadPool>
#include <exception>

namespace korvane::ui {

PdfJob::PdfJob(Build build) : build_(std::move(build)) {
  // QML only hands it on; the job ends itself.
  QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void PdfJob::start() {
  if (started_) return;
  started_ = true;
  QPointer<PdfJob> self(this);
  QThreadPool::globalInstance()->start([build = build_, self]() mutable {
    std::string bytes;
    QString error;
    bool ok = true;
    try {
      bytes = build();
    } catch (const std::exception& e) {
      ok = false;
      error = QString::fromUtf8(e.what());
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, ok, error, bytes = std::move(bytes)] {
          if (!self) return;
          if (ok)
            emit self->done(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
          else
            emit self->failed(error);
          self->deleteLater();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace korvane::ui
