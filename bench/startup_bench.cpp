// The program's start up to the first frame of the main window, offscreen, on a
// firm with 100,000 records: 90,000 sales documents, 5,000 contacts and 5,000
// expenses in a data folder of its own. The goal is under 3 s, and with the
// dashboard as the first page within 1.1 times the start with an empty one. The database is
// written once, outside the timing; each iteration opens it anew as the host
// does (repository, window, main window) and ends when a frame is on screen.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/firm_records.h"
#include "bench/gui_app.h"
#include "bench/resident.h"
#include "data/src/credential_store.h"
#include "data/src/db_encryption.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/documents/documents.h"
#include "ui/shell/dashboard.h"
#include "ui/shell/shell.h"
#include "ui/shell/store_context.h"
#include "ui/startup/startup.h"

namespace {

namespace fs = std::filesystem;
using namespace korvane;

constexpr int kDocs = 90000;
constexpr int kContacts = 5000;
constexpr int kExpenses = 5000;
// Set for the started program's own process: where it writes its peak.
constexpr const char* kResidentOut = "KORVANE_STARTUP_RESIDENT_OUT";

SalesDoc startupDoc(int i) {
  static constexpr DocType kTypes[] = {DocType::invoice, DocType::invoice, DocType::invoice,
                                       DocType::offer, DocType::orderConfirmation};
  return bench::firmDoc(i, kTypes, kContacts, 5);
}

// A data, settings and documents folder of the benchmark's own, so that
// neither the firm nor its backups ever touch the user's folders.
struct StartupFolder {
  fs::path dir = fs::temp_directory_path() / "korvane_startup_bench";
  MemoryCredentialStore keys;

  // The keys of the firm's database, for the started program in a process
  // of its own; a benchmark's throwaway key.
  fs::path keysFile() const { return dir / "keys.txt"; }

  StartupFolder() {
    if (std::getenv(kResidentOut)) {
      // The child below: the parent made the firm and left its keys.
      std::ifstream in(keysFile());
      std::string name, value;
      while (std::getline(in, name, '\t') && std::getline(in, value)) keys.entries[name] = value;
      return;
    }
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    std::ofstream(dir / "config" / "user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"" << (dir / "docs").string() << "\"\n";
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setupAppDatabase(std::nullopt, keys);
    // The repository writes the empty firm; the records go in through the engine.
    Store::open(keys)->close();
    mervask::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(databaseLocation());
    db->transaction([&](mervask::MervaskTransaction& t) {
      for (int i = 0; i < kDocs; ++i)
        textStore("documents").record("doc-" + std::to_string(i)).put(t, startupDoc(i).toJson());
      bench::putContactsAndExpenses(t, kContacts, kExpenses);
    });
    db->close();
    std::ofstream out(keysFile());
    for (const auto& [name, value] : keys.entries) out << name << '\t' << value << '\n';
  }
};

StartupFolder& startupFolder() {
  static StartupFolder folder;
  return folder;
}

// Runs the event loop until the window has shown a frame of the main window;
// the time of that frame on `clock`, or -1. The clock is read at the frame
// itself: the background work that the frame starts runs in the same turn of
// the loop and is not part of the start.
qint64 waitForFirstFrame(QQuickWindow* window, const QElapsedTimer& clock) {
  ui::Startup* startup = ui::startupOf(window);
  qint64 at = -1;
  auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
    if (at < 0 && startup && startup->screen() == "main" &&
        window->property("shell").value<QObject*>() != nullptr)
      at = clock.elapsed();
  });
  QElapsedTimer t;
  t.start();
  while (at < 0 && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QObject::disconnect(connection);
  return at;
}

// Starts the program once per iteration and times its first frame.
void startupRuns(benchmark::State& state) {
  bench::guiApp();
  StartupFolder& folder = startupFolder();
  bool first = true;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    dbCryptStatus() = DbCryptStatus{};
    QQuickWindow* window = ui::startApp({}, folder.keys);
    if (window == nullptr) {
      state.SkipWithError("Kein Fenster");
      return;
    }
    window->setGeometry(10, 10, 1280, 720);
    window->show();
    const qint64 frameMs = waitForFirstFrame(window, t);
    if (frameMs < 0) {
      state.SkipWithError("Das Hauptfenster zeigte kein Bild");
      return;
    }
    state.SetIterationTime(static_cast<double>(frameMs) / 1000.0);
    // The first start also makes the day's backup right after its frame; how
    // long that holds the loop is shown apart.
    ui::Startup* startup = ui::startupOf(window);
    while (startup->periodicTimer() == nullptr && t.elapsed() < 120000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (first) {
      state.counters["first_s"] = static_cast<double>(frameMs) / 1000.0;
      state.counters["background_s"] = static_cast<double>(t.elapsed() - frameMs) / 1000.0;
    }
    first = false;
    delete qmlEngine(window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.counters["records"] = kDocs + kContacts + kExpenses;
}

// The dashboard is the first page; its figures come after the first frame,
// so the start should take no more than 1.1 times that of the empty page below.
void BM_StartupToFirstFrame(benchmark::State& state) { startupRuns(state); }
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The same start with the empty destination page in place of the dashboard.
void BM_StartupToFirstFrameEmptyFirstPage(benchmark::State& state) {
  ui::replaceDestinationPage(0, ui::kDefaultPage);
  startupRuns(state);
  ui::replaceDestinationPage(0, nullptr);
}
BENCHMARK(BM_StartupToFirstFrameEmptyFirstPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

// The repository's share of the start: opening and loading the same firm.
void BM_StartupRepositoryOpen(benchmark::State& state) {
  bench::guiApp();
  StartupFolder& folder = startupFolder();
  for (auto _ : state) {
    dbCryptStatus() = DbCryptStatus{};
    auto store = Store::open(folder.keys);
    benchmark::DoNotOptimize(store->docs.size());
    state.PauseTiming();
    store->close();
    store.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupRepositoryOpen)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The child's part: one start as the host makes it, then the dashboard's
// figures and one open of the invoice list with a screen of rows read; its
// peak resident set goes to the file the parent named.
void BM_StartupResidentChild(benchmark::State& state) {
  bench::guiApp();
  StartupFolder& folder = startupFolder();
  double peak = 0;
  for (auto _ : state) {
    dbCryptStatus() = DbCryptStatus{};
    QElapsedTimer t;
    t.start();
    QQuickWindow* window = ui::startApp({}, folder.keys);
    if (window == nullptr) {
      state.SkipWithError("Kein Fenster");
      return;
    }
    window->setGeometry(10, 10, 1280, 720);
    window->show();
    if (waitForFirstFrame(window, t) < 0) {
      const std::string shown = ui::startupOf(window)->screen().toStdString();
      state.SkipWithError(("Das Hauptfenster zeigte kein Bild (" + shown + ")").c_str());
      return;
    }
    ui::StoreContext* context = ui::startupOf(window)->storeContext();
    auto dashboards = window->findChildren<ui::DashboardModel*>();
    auto drawn = [&] {
      return !dashboards.empty() &&
             std::all_of(dashboards.begin(), dashboards.end(), [](auto* d) { return d->ready(); });
    };
    while (!drawn() && t.elapsed() < 120000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (dashboards.empty()) dashboards = window->findChildren<ui::DashboardModel*>();
    }
    if (!drawn() || !context) {
      state.SkipWithError("Die Startseite zeigte ihre Zahlen nicht");
      return;
    }
    ui::DocListModel list;
    list.setGroup("invoices");
    list.setStoreContext(context);
    list.componentComplete();
    const auto roles = list.roleNames().keys();
    for (int row = 0; row < std::min(30, list.count()); ++row)
      for (int role : roles) benchmark::DoNotOptimize(list.data(list.index(row), role));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    peak = bench::peakResidentMB();
  }
  std::ofstream(std::getenv(kResidentOut)) << peak << '\n';
}
[[maybe_unused]] const bool kChildRegistered =
    std::getenv(kResidentOut) &&
    benchmark::RegisterBenchmark("BM_StartupResidentChild", BM_StartupResidentChild)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

// The started program's peak resident memory: this benchmark's own process
// writes the firm, a process of its own starts the program on it.
void BM_StartupResidentMemory(benchmark::State& state) {
  bench::guiApp();  // the folders' names follow the application's
  StartupFolder& folder = startupFolder();
  const std::string out = (folder.dir / "resident.txt").string();
  double peak = 0;
  for (auto _ : state) {
    fs::remove(out);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--benchmark_filter=^BM_StartupResidentChild/";
    char* argv[] = {self.data(), filter.data(), nullptr};
    setenv(kResidentOut, out.c_str(), 1);
    pid_t child = 0;
    const int failed = posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ);
    unsetenv(kResidentOut);
    int status = 0;
    if (failed != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("Der gestartete Prozess endete nicht sauber");
      return;
    }
    std::ifstream in(out);
    if (!(in >> peak)) {
      state.SkipWithError("Der gestartete Prozess meldete keinen Speicher");
      return;
    }
  }
  state.counters["residentMB"] = peak;
  state.counters["records"] = kDocs + kContacts + kExpenses;
}
BENCHMARK(BM_StartupResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
