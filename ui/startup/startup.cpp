#include "ui/startup/startup.h"

#include <fmt/format.h>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "api/src/local_api.h"
#include "data/src/backup.h"
#include "data/src/db_location.h"
#include "data/src/error_log.h"
#include "data/src/store.h"
#include "ui/books/gobd_ui.h"
#include "ui/books/recurring.h"
#include "ui/common/printing.h"
#include "ui/finance/bank_connections_ui.h"
#include "ui/help/help_pages.h"
#include "ui/settings/db_crypt_ui.h"
#include "ui/settings/layout_editor.h"
#include "ui/settings/mail_ui.h"
#include "ui/settings/service_common.h"
#include "ui/settings/update_ui.h"
#include "ui/shell/shell.h"
#include "ui/shell/theme.h"
#include "ui/startup/single_instance.h"

namespace korvane::ui {

namespace {

QtMessageHandler previousMessageHandler = nullptr;
std::terminate_handler previousTerminate = nullptr;

void uiErrorHook(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
    std::optional<std::string> where;
    if (context.file)
      where = fmt::format("{}:{} {}", context.file, context.line,
                          context.function ? context.function : "");
    ErrorLog::record("Oberfläche", message.toStdString(), where);
    // Qt ends the process after a fatal message; the entry must be on disk first.
    if (type == QtFatalMsg) ErrorLog::_flush();
  }
  if (previousMessageHandler) {
    previousMessageHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

// An exception nobody caught: logged, then the platform's own reporting.
void backgroundErrorHook() {
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      ErrorLog::record("Hintergrund", e.what());
    } catch (...) {
      ErrorLog::record("Hintergrund", "Unbekannter Fehler");
    }
    ErrorLog::_flush();
  }
  if (previousTerminate) previousTerminate();
  std::abort();
}

// What happened and what to do, for the user; which records and why behind "Details".
std::string unreadableNotice(std::size_t count) {
  if (count == 1)
    return "1 Datensatz ließ sich nicht lesen und wird nicht angezeigt. Er bleibt unverändert in "
           "der Datenbank. Bitte den Support verständigen und ihm die Details schicken.";
  return std::to_string(count) +
         " Datensätze ließen sich nicht lesen und werden nicht angezeigt. Sie bleiben unverändert "
         "in der Datenbank. Bitte den Support verständigen und ihm die Details schicken.";
}

std::string unreadableDetails(const std::vector<UnreadableRecord>& records) {
  std::string out;
  for (const UnreadableRecord& r : records)
    out += r.store + " / " + r.key + ": " + r.message + "\n";
  auto log = ErrorLog::path();
  out += "Fehlerprotokoll: " + (log ? *log : std::string("fehler.log"));
  return out;
}

}  // namespace

void useGermanLocale() {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Qt's own texts (dialog buttons, file dialogs); without the files they stay English.
  static bool installed = false;
  if (installed || !QCoreApplication::instance()) return;
  installed = true;
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* name : {"qtbase_de", "qtdeclarative_de"}) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QString::fromLatin1(name), dir)) {
      QCoreApplication::installTranslator(translator);
    } else {
      delete translator;
    }
  }
}

void useAppFonts() {
  const AppFonts& fonts = loadAppFonts();
  QFont font = QGuiApplication::font();
  if (font.family() == fonts.text) return;
  font.setFamily(fonts.text);
  QGuiApplication::setFont(font);
}

Startup::Startup(CredentialStore& secrets, QObject* parent)
    : QObject(parent), secrets_(secrets), context_(new StoreContext(this)) {}

Startup::~Startup() = default;

void Startup::installErrorHooks() {
  QtMessageHandler before = qInstallMessageHandler(uiErrorHook);
  if (before != uiErrorHook) previousMessageHandler = before;
  std::terminate_handler terminateBefore = std::set_terminate(backgroundErrorHook);
  if (terminateBefore != backgroundErrorHook) previousTerminate = terminateBefore;
}

void Startup::start() {
  ErrorLog::watchUi();
  _openStore();
}

QQuickWindow* Startup::window() const { return window_; }

void Startup::setWindow(QQuickWindow* window) {
  window_ = window;
  setAppWindow(window);
  armBackground();
}

void Startup::watchEngine(QQmlEngine* engine) {
  connect(engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError>& warnings) {
    for (const auto& w : warnings) engineWarnings_ << w.toString();
    while (engineWarnings_.size() > 20) engineWarnings_.removeFirst();
  });
}

void Startup::setScreen(const QString& screen) {
  screen_ = screen;
  emit screenChanged();
}

void Startup::dropScreens() {
  // The screen's QML may still be running the call that ended it.
  for (QObject* s : std::initializer_list<QObject*>{setup_, unlock_, failure_})
    if (s) s->deleteLater();
  setup_ = nullptr;
  unlock_ = nullptr;
  failure_ = nullptr;
}

void Startup::openAgain() { QTimer::singleShot(0, this, &Startup::_openStore); }

void Startup::_openStore() {
  if (auto store = std::move(repaired_)) {
    damaged_.reset();
    opened(std::move(store));
    return;
  }
  // Unchosen, the damaged file is read again as it was.
  if (auto held = std::move(damaged_)) held->close();
  // A retry from the error screen may find the repository of the last turn open.
  localApi_.reset();
  if (context_->hasStore()) context_->setStore(nullptr);
  std::unique_ptr<Store> store;
  try {
    store = Store::open(secrets_);
  } catch (const DbFileEmpty& e) {
    ErrorLog::record("Datenbank", "Die Datenbankdatei " + e.path + " ist leer (0 Byte).");
    showUnusableFile(e.path, "Die Datenbankdatei ist leer", emptyFileMessage(e.path, backupsIn("")),
                     "leere Datei");
    return;
  } catch (const DbFileForeign& e) {
    showUnusableFile(e.path, "Die Datei ist keine Korvane-Datenbank",
                     foreignFileMessage(e.path, backupsIn("")), "Datei");
    return;
  } catch (const DbDamaged& e) {
    showDamaged(e.db);
    return;
  } catch (const DbInUse& e) {
    showInUse(e.path);
    return;
  } catch (const DbSetupNeeded& e) {
    auto* screen = new SetupScreen(
        [this](const std::optional<std::string>& code) { setupAppDatabase(code, secrets_); },
        e.hasData, [this] { openAgain(); }, this);
    dropScreens();
    setup_ = screen;
    setScreen("setup");
    return;
  } catch (const DbKeyMissing& e) {
    showUnlock(e.what());
    return;
  } catch (const DbKeyWrong& e) {
    showUnlock(e.what());
    return;
  } catch (const std::exception& e) {
    ErrorLog::record("Hintergrund", e.what());
    showError("Die Datenbank ließ sich nicht öffnen.", e.what());
    return;
  }
  opened(std::move(store));
}

std::vector<BackupFile> Startup::backupsIn(std::string folder) {
  if (folder.empty()) {
    try {
      folder = AutoBackup::defaultDir();
    } catch (const std::exception&) {
    }
  }
  return folder.empty() ? std::vector<BackupFile>{} : listBackups(folder);
}

void Startup::showDamaged(std::shared_ptr<mervask::MervaskDatabase> db) {
  std::vector<BackupFile> backups = backupsIn(AutoBackup::folderIn(*db));
  // Nothing of the firm's work was readable: that is no firm to go on with
  // while a backup holds one.
  bool nothingLeft = true;
  for (const char* name : {"contacts", "documents", "articles", "expenses", "bank", "bookings",
                           "employees", "projects"})
    if (const mervask::MervaskStore* s = db->findStore(name); s && !s->currentRecords()->empty())
      nothingLeft = false;
  const bool offered = !backups.empty();
  // The newest backup is read once, for the message and its restore question.
  std::optional<std::int64_t> missing;
  std::optional<CopyComparison> newest;
  if (offered) newest = compareWithCopy(*db, backups.front().path);
  if (newest) missing = newest->records - recordsIn(*db);
  const bool carriesOn = !(offered && nothingLeft);
  auto* screen = new ErrorScreen(
      damagedMessage(damageText(*db), backups, missing), "", backups,
      [this](const std::string& backup) {
        // The backup takes the file's place only while nothing holds it open.
        if (damaged_) damaged_->close();
        damaged_.reset();
        restoreBackup(backup, databaseLocation());
      },
      [this] { openAgain(); }, this);
  std::string advice =
      offered ? "Die Sicherung ersetzt die Datenbank; was nach ihr erfasst wurde, fehlt danach."
              : "Korvane kann mit den lesbaren Daten weiterarbeiten.";
  if (offered && carriesOn)
    advice += " Ohne Sicherung arbeitet Korvane mit den lesbaren Daten weiter.";
  // A file that only lost its end is gone on with as it is; nothing is removed.
  if (carriesOn && db->openReport().skippedLines > 0)
    advice += " Die beschädigte Datei bleibt dabei als „" +
              std::filesystem::path(db->path()).filename().string() +
              ".beschaedigt-…“ daneben liegen.";
  advice += " Bis Sie wählen, ändert Korvane an der Datei nichts.";
  screen->showDamage("Die Datenbank war beschädigt", advice,
                     carriesOn ? "Mit den lesbaren Daten weiterarbeiten" : "",
                     [this] { repaired_ = Store::openRepaired(damagedDatabase(), secrets_); });
  // What is readable now and the backup lacks stays only in the file the
  // restore sets aside.
  const std::string newestPath = offered ? backups.front().path : std::string();
  screen->setRestoreNote([this, newest, newestPath](const BackupFile& backup) {
    std::optional<CopyComparison> against = newest;
    if (backup.path != newestPath) against = compareWithCopy(*damagedDatabase(), backup.path);
    const std::string kept = std::filesystem::path(restoreKeepsAs(databaseLocation())).filename();
    return against ? restoreLossText(against->lacking, kept) : std::string();
  });
  damaged_ = std::move(db);
  dropScreens();
  failure_ = screen;
  setScreen("error");
}

std::shared_ptr<mervask::MervaskDatabase> Startup::damagedDatabase() {
  if (damaged_ && !damaged_->isClosed()) return damaged_;
  try {
    damaged_ = openAppDatabase(secrets_);
  } catch (const DbDamaged& e) {
    damaged_ = e.db;
  }
  return damaged_;
}

void Startup::showUnusableFile(const std::string& path, const std::string& title,
                               const std::string& message, const std::string& what) {
  std::vector<BackupFile> backups = backupsIn("");
  auto* screen = new ErrorScreen(
      message, "", backups,
      [](const std::string& backup) { restoreBackup(backup, databaseLocation()); },
      [this] { openAgain(); }, this);
  // Never a new firm in its place while a backup holds one.
  screen->showDamage(title,
                     backups.empty() ? "Die " + what +
                                           " wird beiseitegelegt; Korvane beginnt danach wie "
                                           "beim ersten Start."
                                     : "Die Sicherung ersetzt die " + what + ".",
                     backups.empty() ? "Datei beiseitelegen und neu beginnen" : "",
                     [path] { setDatabaseFileAside(path); });
  dropScreens();
  failure_ = screen;
  setScreen("error");
}

void Startup::showInUse(const std::string& path) {
  auto* screen = new ErrorScreen(
      kAlreadyRunning, "Die Datenbank " + path + " ist in einem anderen Programm geöffnet.", {},
      [](const std::string&) {}, [this] { openAgain(); }, this);
  screen->showInUse();
  dropScreens();
  failure_ = screen;
  setScreen("error");
}

void Startup::showUnlock(const std::string& problem) {
  std::optional<PlainCopy> copy;
  try {
    copy = findAppPlainCopy();
  } catch (const std::exception&) {
  }
  std::string copyPath = copy ? copy->path : std::string();
  auto* screen = new UnlockScreen(
      [this](const std::string& code) { unlockAppDatabase(code, secrets_); }, problem, copy,
      [copyPath] { restoreAppPlainCopy(copyPath); }, [this] { openAgain(); }, this);
  dropScreens();
  unlock_ = screen;
  setScreen("unlock");
}

void Startup::showError(const std::string& message, const std::string& details) {
  std::string folder;
  if (Store* s = context_->store()) folder = s->ui.backupDir;
  auto* screen = new ErrorScreen(
      message, details, backupsIn(folder),
      [this](const std::string& backup) {
        // The database file is replaced only while nothing holds it open.
        localApi_.reset();
        context_->setStore(nullptr);
        restoreBackup(backup, databaseLocation());
      },
      [this] { openAgain(); }, this);
  dropScreens();
  failure_ = screen;
  setScreen("error");
}

void Startup::rootFailed() {
  std::string details;
  for (const QString& w : engineWarnings_)
    details += (details.empty() ? "" : "\n") + w.toStdString();
  showError("Das Hauptfenster ließ sich nicht aufbauen.", details);
}

void Startup::opened(std::unique_ptr<Store> store) {
  try {
    store->applyAutoLock();
  } catch (const std::exception&) {
  }
  // The bookings of the locked period, also of a lock set on another device;
  // what refuses to commit is shown by the journal screen, not at start.
  try {
    store->ensureJournal();
  } catch (const std::exception&) {
  }
  migrateBankConnections(*store, secrets_);
  // The one local API of this repository; apply never throws.
  localApi_ = std::make_unique<api::LocalApi>(*store);
  // The API's bank fetch asks over whatever the main window shows.
  localApi_->setPromptsFactory([] { return std::make_unique<DialogBankPrompts>(); });
  localApi_->apply();
  // Without a keyring the token the start makes for the API is not kept
  // either; that is no save of the user's, so nothing is said of it.
  std::erase(store->syncNotes, std::string(Store::kApiTokenNotKept));
  context_->setStore(std::move(store));
  dropScreens();
  setScreen("main");
  backgroundDue_ = true;
  armBackground();
}

void Startup::armBackground() {
  if (!backgroundDue_ || !window_) return;
  backgroundDue_ = false;
  connect(window_, &QQuickWindow::frameSwapped, this, &Startup::startBackgroundWork,
          static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void Startup::startBackgroundWork() {
  Store* store = context_->store();
  if (!store) return;
  if (!store->unreadable.empty())
    context_->toast(QString::fromStdString(unreadableNotice(store->unreadable.size())), true,
                    QString::fromStdString(unreadableDetails(store->unreadable)));
  // The reminder to print the recovery code, over the main window only.
  if (QQuickItem* page = navigatorContext(window_))
    remindRecoveryPrinted(page, store->company().name);
  // The update check at start, not awaited; it swallows its own errors.
  pruefeUpdateBeimStart(context_, window_);
  runPeriodicWork();
  if (!periodic_) {
    periodic_ = new QTimer(this);
    periodic_->setInterval(kPeriodicMs);
    connect(periodic_, &QTimer::timeout, this, &Startup::runPeriodicWork);
    periodic_->start();
  }
  emit backgroundStarted();
}

void Startup::runPeriodicWork() {
  Store* store = context_->store();
  if (!store) return;
  // The backup keeps its own error in the preferences, for the settings to show.
  try {
    runAutoBackup(*store);
  } catch (const std::exception&) {
  }
  // The automatic recurring run; a failure goes to the error log and the
  // next interval tries again.
  [](QPointer<StoreContext> context) -> QCoro::Task<> {
    try {
      co_await runRecurringAuto(context);
    } catch (const std::exception& e) {
      ErrorLog::record("Wiederkehrende Rechnungen", e.what());
    }
  }(QPointer<StoreContext>(context_));
}

namespace {

bool handedOver = false;

// The window to the front, also from the task bar, with the reason as a note.
void showRunning(Startup* startup) {
  QQuickWindow* window = startup->window();
  if (!window) return;
  bringToFront(*window);
  startup->storeContext()->toast(QString::fromUtf8(kAlreadyRunning));
}

}  // namespace

bool startHandedOver() { return handedOver; }

QQuickWindow* startApp(const QStringList& arguments, CredentialStore& secrets) {
  // A second copy on the same data would open the database beside the first:
  // the running one shows its window instead.
  std::string dataDir;
  try {
    dataDir = appDataDir();
  } catch (const std::exception&) {
  }
  handedOver = !dataDir.empty() && handOverToRunning(dataDir);
  if (handedOver) {
    std::printf("%s\n", kAlreadyRunning);
    std::fflush(stdout);
    return nullptr;
  }
  // Before the first engine: the controls take their fonts and texts from here.
  useAppFonts();
  useGermanLocale();
  // Qt takes the style only before the first engine imports the controls;
  // a later start in the same process keeps the one it has.
  if (QQuickStyle::name() != "Material") QQuickStyle::setStyle("Material");
  installPrintDialogHandler();
  installMailHooks(secrets);
  installServiceScreens(secrets);
  installHelpHooks();
  installBankConnectionScreens();
  installLayoutHooks();
  installBooksHooks();
  Startup::installErrorHooks();
  // Owned by the application object, so it goes before the GUI does; and
  // taken down as the event loop ends, while it still exists: the screens'
  // objects (the charts' scenes among them) stop their timers as they go,
  // which fails once the application object is being destroyed.
  auto* engine = new QQmlApplicationEngine(QCoreApplication::instance());
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, engine,
                   &QObject::deleteLater);
  auto* startup = new Startup(secrets, engine);
  startup->watchEngine(engine);
  if (!dataDir.empty())
    new InstanceListener(
        dataDir, [startup] { showRunning(startup); }, engine);
  startup->start();
  engine->addImportPath("qrc:/");
  engine->setInitialProperties(
      {{"arguments", arguments}, {"startup", QVariant::fromValue(startup)}});
  engine->load(QUrl("qrc:/Korvane/Shell/Main.qml"));
  QQuickWindow* window = engine->rootObjects().isEmpty()
                             ? nullptr
                             : qobject_cast<QQuickWindow*>(engine->rootObjects().first());
  if (window == nullptr) {
    // Without the main window the error screen alone, in a window of its own.
    startup->rootFailed();
    auto* view = new QQuickView(engine, nullptr);
    QObject::connect(engine, &QObject::destroyed, view, &QObject::deleteLater);
    view->setTitle("Korvane");
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setInitialProperties({{"model", QVariant::fromValue(startup->failure())}});
    view->setSource(QUrl("qrc:/Korvane/Shell/ErrorApp.qml"));
    if (view->status() != QQuickView::Ready) {
      delete view;
      return nullptr;
    }
    view->setProperty("startup", QVariant::fromValue(startup));
    window = view;
  }
  // The controls' style took its font when it was first loaded, which may have
  // been before the application font was set.
  if (window->metaObject()->indexOfProperty("font") >= 0) {
    QFont font = window->property("font").value<QFont>();
    font.setFamily(loadAppFonts().text);
    window->setProperty("font", font);
  }
  startup->setWindow(window);
  return window;
}

Startup* startupOf(QQuickWindow* window) {
  return window ? window->property("startup").value<Startup*>() : nullptr;
}

}  // namespace korvane::ui
