#pragma once

// One piece of the program's QML in a window of its own, for a test: the
// Material style and the program's QML module, the repository given as
// `win.ctx`, the theme as `theme`, the object with the id `piece` handed
// back, and the window grabbed to PNG and checked as every screenshot is.

#include <gtest/gtest.h>

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <filesystem>
#include <memory>

#include "ui/shell/store_context.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/screen_checks.h"

namespace korvane::testing {

class ViewWindow {
 public:
  ViewWindow() {
    if (QQuickStyle::name() != "Material") QQuickStyle::setStyle("Material");
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath("qrc:/");
  }
  ~ViewWindow() {
    window_.reset();
    engine_.reset();
  }

  QObject* load(const QString& body, ui::StoreContext* context, int width, int height) {
    const QString source =
        "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport Korvane.Shell\n"
        "ApplicationWindow { id: win; visible: true\n"
        "  property StoreContext ctx\n  property alias piece: piece\n"
        "  KachelTheme { id: theme }\n" +
        body + "\n}\n";
    QQmlComponent component(engine_.get());
    component.setData(source.toUtf8(), QUrl("qrc:/test/Views.qml"));
    // Creating from a component with errors crashes in Qt 6.4.
    if (component.isError()) {
      ADD_FAILURE() << component.errorString().toStdString();
      return nullptr;
    }
    QObject* root = component.createWithInitialProperties(
        {{"ctx", QVariant::fromValue(context)}, {"width", width}, {"height", height}});
    EXPECT_NE(root, nullptr) << component.errorString().toStdString();
    if (!root) return nullptr;
    window_.reset(qobject_cast<QQuickWindow*>(root));
    settle();
    return window_->property("piece").value<QObject*>();
  }
  void grab(const std::filesystem::path& picture) {
    settle();
    QImage shot = settledShot(window_.get());
    ASSERT_FALSE(shot.isNull());
    shot.save(QString::fromStdString(picture.string()));
    expectReadableScreen(window_.get(), shot, picture.filename().string());
  }
  QQuickWindow* window() const { return window_.get(); }
  QQmlEngine* engine() const { return engine_.get(); }

 private:
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
};

}  // namespace korvane::testing
