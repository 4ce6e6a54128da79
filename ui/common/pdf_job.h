#pragma once

// Bytes made on a worker thread for a page that shows them later: the PDF
// preview hands over its deliver and fail functions and starts the job. The
// build gets values only, never the repository. A job deletes itself once it
// has delivered; what a worker finishes after the job was deleted is dropped.

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <string>

namespace korvane::ui {

class PdfJob : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the view models")

 public:
  using Build = std::function<std::string()>;
  explicit PdfJob(Build build);

  // Runs the build on the thread pool; `done` or `failed` follow on this thread.
  Q_INVOKABLE void start();
  // Runs the build on the calling thread and gives its bytes (a failure throws).
  std::string runNow() const { return build_(); }

 signals:
  void done(const QByteArray& bytes);
  void failed(const QString& reason);

 private:
  Build build_;
  bool started_ = false;
};

}  // namespace korvane::ui
