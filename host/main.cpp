// The host: opens the window and starts the application library beside it.
#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickWindow>
#include <cstdio>

#include "ui/app_entry.h"

int main(int argc, char** argv) {
  std::printf("Korvane %s\n", KORVANE_VERSION);
  std::fflush(stdout);
  QGuiApplication app(argc, argv);
  // Beside the executable, never relative to the working directory.
  QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath("app"));
  auto start = reinterpret_cast<KorvaneAppStart>(library.resolve("korvaneAppStart"));
  if (start == nullptr) {
    std::fprintf(stderr, "Anwendungsbibliothek nicht gefunden: %s\n",
                 library.errorString().toLocal8Bit().constData());
    return 1;
  }
  QStringList arguments = app.arguments();
  arguments.removeFirst();
  QQuickWindow* window = start(arguments);
  if (window == nullptr) return 1;
  window->setGeometry(10, 10, 1280, 720);
  window->show();
  return app.exec();
}
