// The program's start up to the first frame of the main window, offscreen, on a
// firm with 100,000 records: 90,000 sales documents, 5,000 contacts and 5,000
// expenses in a data folder of its own. The goal is under 3 s. The database is
// written once, outside the timing; each iteration opens it anew as the host
// does (repository, window, main window) and ends when a frame is on screen.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/firm_records.h"
#include "data/src/credential_store.h"
#include "data/src/db_encryption.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/startup/startup.h"

namespace {

namespace fs = std::filesystem;
using namespace korvane;

constexpr int kDocs = 90000;
constexpr int kContacts = 5000;
constexpr int kExpenses = 5000;

SalesDoc startupDoc(int i) {
  static constexpr DocType kTypes[] = {DocType::invoice, DocType::invoice, DocType::invoice,
                                       DocType::offer, DocType::orderConfirmation};
  SalesDoc d;
  d.id = "doc-" + std::to_string(i);
  d.type = kTypes[i % 5];
  const bool finalised = i % 10 != 0;
  d.status = finalised ? (i % 3 == 0 ? DocStatus::paid : DocStatus::open) : DocStatus::draft;
  if (finalised) {
    d.number = "RE-" + std::to_string(100000 + i);
    d.finalizedAt = LocalDateTime(Date::parse("2025-12-01").addDays(i % 300));
  }
  d.date = LocalDateTime(Date::parse("2025-01-02").addDays(i % 360));
  d.contactId = "contact-" + std::to_string(i % kContacts);
  d.buyerName = "Kunde " + std::to_string(i % kContacts);
  d.buyerStreet = "Hauptstr. " + std::to_string(i % 200);
  d.buyerPostcode = "50667";
  d.buyerCity = "Köln";
  for (int l = 0; l < 5; ++l) {
    DocLine line;
    line.name = "Fliesenarbeiten Bad, Position " + std::to_string(l + 1);
    line.quantity = Decimal::parse(std::to_string(1 + (i + l) % 20) + ".5");
    line.unitCode = "MTK";
    line.price = Decimal::parse(std::to_string(40 + (i + l) % 60) + ".90");
    d.lines.push_back(line);
  }
  return d;
}

// A data, settings and documents folder of the benchmark's own, so that
// neither the firm nor its backups ever touch the user's folders.
struct StartupFolder {
  fs::path dir = fs::temp_directory_path() / "korvane_startup_bench";
  MemoryCredentialStore keys;

  StartupFolder() {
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
  }
};

StartupFolder& startupFolder() {
  static StartupFolder folder;
  return folder;
}

QGuiApplication& guiApp() {
  static int argc = 1;
  static char name[] = "korvane_bench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    // Another benchmark of this run may have made it already.
    if (auto* made = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return made;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QGuiApplication(argc, argv);
  }();
  return *app;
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

void BM_StartupToFirstFrame(benchmark::State& state) {
  guiApp();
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
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The repository's share of the start: opening and loading the same firm.
void BM_StartupRepositoryOpen(benchmark::State& state) {
  guiApp();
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

}  // namespace
