#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>

#include "core/tests/support/test_paths.h"
#include "ui/app_entry.h"
#include "ui/search.h"
#include "ui/shell.h"

namespace {

QStringList& messages() {
  static QStringList m;
  return m;
}

void collect(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type != QtDebugMsg && type != QtInfoMsg) messages() << msg;
}

// Lets the colour animations (200 ms) finish before the picture is taken.
QImage settleAndGrab(QQuickWindow* window) {
  QEventLoop loop;
  QTimer::singleShot(250, &loop, &QEventLoop::quit);
  loop.exec();
  return window->grabWindow();
}

void save(const QImage& image, const std::string& name) {
  image.save(QString::fromStdString((korvane::testing::testOutDir("screens") / name).string()));
}

// The window loads offscreen, every destination opens, and the engine prints no warning.
TEST(Shell, WalksEveryDestinationWithoutWarnings) {
  messages().clear();
  QtMessageHandler previous = qInstallMessageHandler(collect);
  QQuickWindow* window = korvaneAppStart({});
  ASSERT_NE(window, nullptr);
  window->setGeometry(10, 10, 1280, 720);
  window->show();
  auto* shell = window->property("shell").value<QObject*>();
  ASSERT_NE(shell, nullptr);
  auto* model = shell->property("model").value<korvane::ui::ShellModel*>();
  ASSERT_NE(model, nullptr);
  for (int i : korvane::ui::visibleDestinations(korvane::Role::owner)) {
    model->navigate(i);
    QImage shot = settleAndGrab(window);
    ASSERT_FALSE(shot.isNull());
    save(shot, "dest-" + std::to_string(i) + ".png");
    EXPECT_EQ(model->title(), model->labelOf(i));
  }
  QMetaObject::invokeMethod(shell, "openSearch");
  auto* search = shell->property("searchModel").value<korvane::ui::SearchModel*>();
  ASSERT_NE(search, nullptr);
  search->setQuery("nichts");
  save(settleAndGrab(window), "search.png");
  window->resize(800, 720);  // narrow: drawer and floating dock
  save(settleAndGrab(window), "narrow.png");
  qInstallMessageHandler(previous);
  EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
  EXPECT_EQ(window->title().toStdString(), "Korvane");
}

}  // namespace
