#include <gtest/gtest.h>

#include <QQuickWindow>

#include "data/src/db_location.h"
#include "ui/search.h"
#include "ui/shell.h"
#include "ui/tests/temp_app_folder.h"

namespace {

using korvane::testing::TempAppFolder;

class Shell : public TempAppFolder {};

// The window loads offscreen on a temporary data folder, every destination
// opens, and the engine prints no warning (checked when the test ends).
TEST_F(Shell, WalksEveryDestinationWithoutWarnings) {
  korvane::setupAppDatabase(std::nullopt, keys);
  ASSERT_NE(startApp(), nullptr);
  auto* shell = window->property("shell").value<QObject*>();
  ASSERT_NE(shell, nullptr);
  auto* model = shell->property("model").value<korvane::ui::ShellModel*>();
  ASSERT_NE(model, nullptr);
  for (int i : korvane::ui::visibleDestinations(korvane::Role::owner)) {
    model->navigate(i);
    saveScreen("dest-" + std::to_string(i) + ".png");
    EXPECT_EQ(model->title(), model->labelOf(i));
  }
  QMetaObject::invokeMethod(shell, "openSearch");
  auto* search = shell->property("searchModel").value<korvane::ui::SearchModel*>();
  ASSERT_NE(search, nullptr);
  search->setQuery("nichts");
  saveScreen("search.png");
  window->resize(800, 720);  // narrow: drawer and floating dock
  saveScreen("narrow.png");
  EXPECT_EQ(window->title().toStdString(), "Korvane");
}

}  // namespace
