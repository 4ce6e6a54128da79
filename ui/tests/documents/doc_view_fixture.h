#pragma once

#include <QCoreApplication>
#include <QQuickWindow>
#include <optional>
#include <string>

#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/view_window.h"

namespace korvane::testing {

// The same firm with its screens loaded offscreen in a window of their own:
// any QML warning fails the test, every grab is checked as a screenshot.
class DocViewScreens : public DocScreens {
 protected:
  void SetUp() override {
    warnings_.emplace();
    DocScreens::SetUp();
    views_.emplace();
  }
  void TearDown() override {
    views_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList seen = QmlWarnings::list();
    warnings_.reset();
    EXPECT_TRUE(seen.isEmpty()) << seen.join("\n").toStdString();
  }
  // `body` sees the repository as `win.ctx`; its object `piece` is returned.
  QObject* load(const QString& body, int width = 1000, int height = 760) {
    QObject* piece = views_->load(body, context.get(), width, height);
    window_ = views_->window();
    return piece;
  }
  // Into <build>/testout/screens/<folder>/.
  void grabInto(const std::string& folder, const std::string& picture) {
    views_->grab(testOutDir("screens/" + folder) / picture);
  }

  QQuickWindow* window_ = nullptr;
  std::optional<QmlWarnings> warnings_;
  std::optional<ViewWindow> views_;
};

}  // namespace korvane::testing
