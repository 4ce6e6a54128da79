#pragma once

// A fresh data, settings and documents folder per test, so that the program's
// start never touches the user's own data; plus helpers to drive a window.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/tests/support/event_loop.h"
#include "core/tests/support/test_paths.h"
#include "data/src/credential_store.h"
#include "data/src/db_encryption.h"
#include "data/src/db_location.h"
#include "data/src/error_log.h"
#include "ui/common/screen_hooks.h"
#include "ui/settings/mail_ui.h"
#include "ui/settings/service_common.h"
#include "ui/startup/startup.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/screen_checks.h"

namespace korvane::testing {

class TempAppFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("korvane-ui-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
           std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "config");
    // Qt reads the documents folder (where backups go) from user-dirs.dirs.
    std::ofstream(dir / "config" / "user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"" << (dir / "docs").string() << "\"\n";
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(name);
      if (old) saved_[name] = old;
    }
    qputenv("XDG_DATA_HOME", (dir / "data").c_str());
    qputenv("XDG_CONFIG_HOME", (dir / "config").c_str());
    dbCryptStatus() = DbCryptStatus{};  // a new process
    ErrorLog::usePath((std::filesystem::path(appDataDir()) / "fehler.log").string());
    warnings_.emplace();
  }

  void TearDown() override {
    closeApp();
    // The screens keep the keys they started on; these die with the test.
    ui::useMailService(nullptr);
    ui::useServiceSecrets(nullptr);
    ui::screenHooks().settings = {};
    warnings_.reset();
    EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
    ErrorLog::usePath(std::nullopt);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      if (saved_.count(name)) {
        qputenv(name, saved_[name].c_str());
      } else {
        qunsetenv(name);
      }
    }
    std::filesystem::remove_all(dir);
  }

  // Starts the program as the host does, on the keys of this test.
  QQuickWindow* startApp() {
    closeApp();
    dbCryptStatus() = DbCryptStatus{};
    window = ui::startApp({}, keys);
    if (window) {
      window->setGeometry(10, 10, 1280, 720);
      window->show();
    }
    return window;
  }
  // Ends the program: window, start-up and repository.
  void closeApp() {
    if (!window) return;
    delete qmlEngine(window);
    window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ui::Startup* startup() const { return ui::startupOf(window); }
  std::string screen() const { return startup() ? startup()->screen().toStdString() : ""; }

  // Runs the event loop until the condition holds or 30 seconds passed.
  static bool waitFor(const std::function<bool()>& condition, int ms = 30000) {
    return testing::runLoopUntil(condition, ms);
  }
  // Lets animations end, writes the window to testout/screens and checks
  // what a reader would see.
  void saveScreen(const std::string& name) {
    testing::runLoopFor(300);
    QImage shot = settledShot(window);
    ASSERT_FALSE(shot.isNull());
    shot.save(QString::fromStdString((testOutDir("screens") / name).string()));
    expectReadableScreen(window, shot, name);
  }
  // The object of that name anywhere in the window, popups included.
  QObject* find(const QString& name) const {
    return window ? window->findChild<QObject*>(name) : nullptr;
  }

  static QStringList& messages() { return QmlWarnings::list(); }

  std::filesystem::path dir;
  MemoryCredentialStore keys;
  QQuickWindow* window = nullptr;

 private:
  std::map<std::string, std::string> saved_;
  std::optional<QmlWarnings> warnings_;
};

}  // namespace korvane::testing
