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
  // A contact and a task, so that the overview and the search show rows.
  korvane::Store& store = *startup()->storeContext()->store();
  korvane::ContactRecord contact;
  contact.number = "10001";
  contact.name = "Bauherr Meier";
  contact.city = "Köln";
  store.saveContact(contact);
  korvane::ManualTask task;
  task.title = "Aufmaß nachreichen";
  task.due = korvane::LocalDateTime(korvane::Date{2026, 4, 30});
  store.saveTask(task);

  for (int i : korvane::ui::visibleDestinations(korvane::Role::owner)) {
    model->navigate(i);
    saveScreen("dest-" + std::to_string(i) + ".png");
    EXPECT_EQ(model->title(), model->labelOf(i));
  }
  ASSERT_NE(find("overviewTasks"), nullptr);
  ASSERT_NE(find("appearanceSection"), nullptr);

  QMetaObject::invokeMethod(shell, "openSearch");
  auto* search = shell->property("searchModel").value<korvane::ui::SearchModel*>();
  ASSERT_NE(search, nullptr);
  QObject* field = find("searchField");
  ASSERT_NE(field, nullptr);
  field->setProperty("text", "  MEIER köln");
  ASSERT_EQ(search->hits().size(), 1);
  EXPECT_EQ(search->hits()[0].toMap()["title"].toString(), "10001 Bauherr Meier");
  saveScreen("search.png");
  QObject* dialog = find("searchDialog");
  ASSERT_NE(dialog, nullptr);
  QMetaObject::invokeMethod(field, "accepted");  // Enter opens the first hit
  EXPECT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));
  EXPECT_EQ(model->index(), korvane::ui::kContactsIndex);
  EXPECT_EQ(model->selection()["id"].toString().toStdString(), contact.id);

  QMetaObject::invokeMethod(shell, "openSearch");  // a new search starts empty
  EXPECT_EQ(field->property("text").toString(), "");
  EXPECT_TRUE(search->hits().isEmpty());
  field->setProperty("text", "nichts-da");
  QMetaObject::invokeMethod(field, "accepted");  // no hit: the dialog stays
  EXPECT_TRUE(dialog->property("visible").toBool());
  QMetaObject::invokeMethod(dialog, "close");
  EXPECT_TRUE(waitFor([&] { return !dialog->property("visible").toBool(); }));

  window->resize(800, 720);  // narrow: drawer and floating dock
  saveScreen("narrow.png");
  QObject* menu = find("menuButton");
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->property("visible").toBool());
  QMetaObject::invokeMethod(menu, "clicked");
  saveScreen("narrow-drawer.png");
  EXPECT_EQ(window->title().toStdString(), "Korvane");
}

}  // namespace
