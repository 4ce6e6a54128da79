#pragma once

// The start-up of the application: error hooks, the opening loop of the
// repository with its set-up, unlock and error screens, the steps before the
// main window, and the background work that follows its first frame.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "ui/shell/store_context.h"
#include "ui/startup/startup_screens.h"

class QQuickWindow;
class QQmlEngine;
class QTimer;

namespace korvane {
class CredentialStore;
class Store;
namespace mervask {
class MervaskDatabase;
}
}  // namespace korvane

namespace korvane::api {
class LocalApi;
}  // namespace korvane::api

namespace korvane::ui {

class Startup : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created by the application entry")
  // "opening", "setup", "unlock", "error" or "main".
  Q_PROPERTY(QString screen READ screen NOTIFY screenChanged)
  Q_PROPERTY(korvane::ui::StoreContext* storeContext READ storeContext CONSTANT)
  Q_PROPERTY(korvane::ui::SetupScreen* setup READ setup NOTIFY screenChanged)
  Q_PROPERTY(korvane::ui::UnlockScreen* unlock READ unlock NOTIFY screenChanged)
  Q_PROPERTY(korvane::ui::ErrorScreen* failure READ failure NOTIFY screenChanged)

 public:
  static constexpr int kPeriodicMs = 21'600'000;  // six hours

  // `secrets` must outlive the start-up.
  explicit Startup(CredentialStore& secrets, QObject* parent = nullptr);
  ~Startup() override;

  // Qt's warnings and criticals go to the error log under "Oberfläche" and
  // then to the handler installed before; an exception that ends the process
  // is logged under "Hintergrund" first. Installing twice changes nothing.
  static void installErrorHooks();

  // Starts the watchdog and runs the opening loop until a screen waits for
  // the user or the main window is due.
  void start();
  // The window whose first frame starts the background work.
  void setWindow(QQuickWindow* window);
  // Engine warnings are kept so that a root view that does not load can show them.
  void watchEngine(QQmlEngine* engine);

  QString screen() const { return screen_; }
  StoreContext* storeContext() const { return context_; }
  QQuickWindow* window() const;
  SetupScreen* setup() const { return setup_; }
  UnlockScreen* unlock() const { return unlock_; }
  ErrorScreen* failure() const { return failure_; }
  QTimer* periodicTimer() const { return periodic_; }
  // The local API of the open repository; null before it opened.
  api::LocalApi* localApi() const { return localApi_.get(); }

  // The main window's content could not be created: the error screen with the
  // engine's messages.
  Q_INVOKABLE void rootFailed();

 signals:
  void screenChanged();
  // The background work of the first frame has been started.
  void backgroundStarted();

 private:
  // One turn of the opening loop: opens the repository or shows the screen
  // that the failure asks for.
  void _openStore();
  // The completion of a screen: the next turn, once the screen's call has returned.
  void openAgain();
  void opened(std::unique_ptr<Store> store);
  void showUnlock(const std::string& problem);
  // `message` in German for the user, `details` the technical text behind it.
  void showError(const std::string& message, const std::string& details);
  // The file is damaged: what it lost is said before the firm is used, and
  // nothing of it changes until the user chose (going on with what could be
  // read, or a backup in its place).
  void showDamaged(std::shared_ptr<mervask::MervaskDatabase> db);
  // The damaged database held open, or opened again once a failed restore
  // had to close it.
  std::shared_ptr<mervask::MervaskDatabase> damagedDatabase();
  // An empty file, or a file of another kind, where the database stands: the
  // backup replaces it, or without one it is set aside for a new start.
  // `what` names it in the advice ("leere Datei").
  void showUnusableFile(const std::string& path, const std::string& title,
                        const std::string& message, const std::string& what);
  // Another process holds the database open: no backup is offered for it.
  void showInUse(const std::string& path);
  // The backups of the folder the preferences name, else of the default one.
  static std::vector<BackupFile> backupsIn(std::string folder);
  void setScreen(const QString& screen);
  void dropScreens();
  void armBackground();
  void startBackgroundWork();
  void runPeriodicWork();

  CredentialStore& secrets_;
  StoreContext* context_ = nullptr;
  QString screen_ = "opening";
  SetupScreen* setup_ = nullptr;
  UnlockScreen* unlock_ = nullptr;
  ErrorScreen* failure_ = nullptr;
  QPointer<QQuickWindow> window_;
  QTimer* periodic_ = nullptr;
  bool backgroundDue_ = false;
  QStringList engineWarnings_;
  std::unique_ptr<api::LocalApi> localApi_;
  // A damaged database waiting for the user's answer, unchanged and locked.
  std::shared_ptr<mervask::MervaskDatabase> damaged_;
  // What going on with it gave, opened on the next turn.
  std::unique_ptr<Store> repaired_;
};

// German for Qt.locale(), number and date texts and Qt's own dialog texts.
// Missing translation files leave Qt's texts English.
void useGermanLocale();
// Registers the shipped fonts and makes the text font the application's default.
void useAppFonts();

// The application as the host starts it, with the given credential store
// (tests pass one in memory): hooks, opening loop, then the one window whose
// content follows the start-up. Null when no window could be created, and
// when a program already running on the same data folder showed its window
// instead (startHandedOver).
QQuickWindow* startApp(const QStringList& arguments, CredentialStore& secrets);
bool startHandedOver();
// The start-up object behind a window of startApp.
Startup* startupOf(QQuickWindow* window);

}  // namespace korvane::ui
