/*
 * Turns a path into a file URL and hands it to the desktop's launcher.
 */
#include "platform/src/url_launcher.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace korvane {

bool openLocalFile(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace korvane
