#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QQuickWindow>
#include <QStringList>

#include "core/tests/support/test_paths.h"
#include "ui/app_entry.h"

namespace {

QStringList& messages() {
  static QStringList m;
  return m;
}

void collect(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type != QtDebugMsg && type != QtInfoMsg) messages() << msg;
}

// The root window loads offscreen without a single QML warning.
TEST(Shell, RootWindowLoadsWithoutWarnings) {
  messages().clear();
  QtMessageHandler previous = qInstallMessageHandler(collect);
  QQuickWindow* window = korvaneAppStart({});
  ASSERT_NE(window, nullptr);
  window->setGeometry(10, 10, 1280, 720);
  window->show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QImage shot = window->grabWindow();
  qInstallMessageHandler(previous);
  EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
  EXPECT_EQ(window->title().toStdString(), "Korvane");
  EXPECT_FALSE(shot.isNull());
  shot.save(
      QString::fromStdString((korvane::testing::testOutDir("screens") / "shell.png").string()));
}

}  // namespace
