#pragma once

// The running program on a fresh data folder whose firm settings are
// complete, and the steps a user takes in its window: waiting, the system's
// file dialogs and the notice at the window's foot.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <filesystem>
#include <string>

#include "core/tests/support/event_loop.h"
#include "data/src/store.h"
#include "ui/shell/shell.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/find_item.h"
#include "ui/tests/temp_app_folder.h"

namespace korvane::testing {

class BooksWindow : public TempAppFolder {
 protected:
  // Starts the program on a firm whose settings `firm` gives.
  void start(CompanySettings firm) {
    setupAppDatabase(std::nullopt, keys);
    {
      auto store = Store::open(keys);
      store->company() = std::move(firm);
      store->saveCompany();
      store->close();
    }
    ASSERT_NE(startApp(), nullptr);
    shell = window->property("shell").value<QObject*>();
    ASSERT_NE(shell, nullptr);
    nav = shell->property("model").value<ui::ShellModel*>();
  }
  void settle(int ms = 150) {
    testing::runLoopFor(ms);
  }
  QQuickItem* top() { return ui::navigatorContext(window); }
  // The program's save dialog takes this file, typed as a whole path into its
  // name field; the suggested name is the file's.
  void saveAs(QObject* dialog, const std::filesystem::path& file) {
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitFor([&] { return dialog->property("opened").toBool(); }, 30000));
    EXPECT_EQ(dialog->property("fileName").toString().toStdString(), file.filename().string());
    std::filesystem::remove(file);
    QObject* name = testing::findItem(dialog, "saveFileName");
    ASSERT_NE(name, nullptr);
    name->setProperty("text", QString::fromStdString(file.string()));
    // A dialog made for one hook goes with its tools once it has closed.
    QPointer<QObject> shown = dialog;
    QMetaObject::invokeMethod(dialog, "save");
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(file); }));
    ASSERT_TRUE(waitFor([&] { return !shown || !shown->property("visible").toBool(); }));
    settle();
  }
  std::string notice() const {
    QObject* n = window->findChild<QObject*>("notice");
    return n ? n->property("text").toString().toStdString() : "";
  }

  QObject* shell = nullptr;
  ui::ShellModel* nav = nullptr;
};

}  // namespace korvane::testing
