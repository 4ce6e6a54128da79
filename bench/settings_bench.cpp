// The settings page on a firm of 100,000 documents and 5,000 contacts, every
// document numbered in its sequence's default format. Goals: the page opened
// to its first frame under 200 ms; a keystroke in a card under 16 ms of model
// work, in a number range (with its preview and its check) under 1 ms;
// "Speichern" with the diff and the check against the issued numbers under
// 50 ms (the issued numbers are gathered once per change notice); a map pan
// frame over 24 tiles under 16 ms.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <filesystem>
#include <memory>
#include <system_error>

#include "bench/firm_records.h"
#include "bench/gui_app.h"
#include "core/src/model/numbering.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/settings/geo_ui.h"
#include "ui/settings/settings.h"
#include "ui/shell/store_context.h"

namespace {

namespace fs = std::filesystem;
namespace mv = korvane::mervask;
using namespace korvane;

constexpr int kDocs = 100000;
constexpr int kContacts = 5000;

const std::string& firmFile() {
  static const std::string path = [] {
    const std::string p = bench::freshBenchPath("settings-firm.db");
    mv::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(p);
    db->transaction([&](mv::MervaskTransaction& t) {
      static constexpr DocType kTypes[] = {DocType::invoice, DocType::invoice, DocType::offer,
                                           DocType::creditNote};
      int running[16] = {};
      for (int i = 0; i < kDocs; ++i) {
        SalesDoc d = bench::firmDoc(i, kTypes, kContacts, 5);
        // Numbered as finalising numbers them, so the check reads every one.
        if (d.number) {
          const std::int64_t k = 1000 + running[static_cast<int>(d.type)]++;
          d.number = NumberSequence{std::string(defaultFormat(d.type))}._render(k, d.date);
        }
        textStore("documents").record(d.id).put(t, d.toJson());
      }
      bench::putContactsAndExpenses(t, kContacts, 0);
      CompanySettings firm;
      firm.name = "Muster Bau GmbH";
      firm.street = "Werkstraße 4";
      firm.city = "Köln";
      firm.vatId = "DE123456789";
      for (auto& [key, next] : {std::pair{"invoice", 1000 + kDocs},
                                {"offer", 1000 + kDocs},
                                {"creditNote", 1000 + kDocs}})
        firm.nextNumbers[key] = next;
      textStore("settings").record("company").put(t, firm.toJson());
    });
    db->close();
    return p;
  }();
  return path;
}

std::unique_ptr<ui::StoreContext> openFirm() {
  bench::guiApp();
  auto context = std::make_unique<ui::StoreContext>();
  context->setStore(Store::_load(mv::databaseFactoryIo().openDatabase(firmFile())));
  return context;
}

// The page, offscreen, from its creation to its first frame.
void BM_SettingsPageOpenToFirstFrame(benchmark::State& state) {
  auto context = openFirm();
  if (QQuickStyle::name() != "Material") QQuickStyle::setStyle("Material");
  QQmlEngine engine;
  engine.addImportPath("qrc:/");
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport QtQuick.Controls\nimport Korvane.Shell\n"
      "ApplicationWindow { id: win; width: 1280; height: 720; property StoreContext ctx\n"
      "  SettingsPage { objectName: \"page\"; anchors.fill: parent; storeContext: win.ctx } }",
      QUrl("qrc:/bench/Settings.qml"));
  for (auto _ : state) {
    std::unique_ptr<QObject> root;
    const auto took =
        bench::secondsToFirstFrame(component, {{"ctx", QVariant::fromValue(context.get())}}, root);
    if (!took) {
      state.SkipWithError(component.errorString().toStdString().c_str());
      return;
    }
    state.SetIterationTime(*took);
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_SettingsPageOpenToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// One keystroke into the firm's name: the change step and what the cards show.
void BM_SettingsCardKeystroke(benchmark::State& state) {
  auto context = openFirm();
  ui::SettingsModel page;
  page.setStoreContext(context.get());
  QString typed = "Muster Bau GmbH";
  for (auto _ : state) {
    typed += "x";
    if (typed.size() > 60) typed = "Muster Bau GmbH";
    page.setText("name", typed);
    benchmark::DoNotOptimize(page.fields());
  }
}
BENCHMARK(BM_SettingsCardKeystroke)->Unit(benchmark::kMillisecond);

// One keystroke into a number range: its preview and its check against the
// issued numbers; 0 types the next number, 1 the format (each format read
// against the sequence's issued numbers once).
void BM_SettingsNumberRangeKeystroke(benchmark::State& state) {
  auto context = openFirm();
  ui::SettingsModel page;
  page.setStoreContext(context.get());
  const bool format = state.range(0) == 1;
  std::int64_t n = 0;
  for (auto _ : state) {
    ++n;
    if (format)
      page.setNumberFormat("invoice", QString::fromStdString(fmt::format("RE{}-%YY-%NUMBER", n)));
    else
      page.setNextNumber("invoice", QString::number(200000 + n % 1000));
    benchmark::DoNotOptimize(page.numberRanges());
  }
}
BENCHMARK(BM_SettingsNumberRangeKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// "Speichern": the diff onto the stored settings, the check of every range
// against the issued numbers, the write with its audit entry, and the new
// working copy after the change notice.
void BM_SettingsSave(benchmark::State& state) {
  auto context = openFirm();
  ui::SettingsModel page;
  page.setStoreContext(context.get());
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    page.setText("phone", QString("0221 %1").arg(++i));
    state.ResumeTiming();
    if (!page.save()) {
      state.SkipWithError("Speichern abgelehnt.");
      return;
    }
  }
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond)->Iterations(20);

// One frame of a pan over a full window of tiles (kept in memory): the view
// moved by a pixel, the visible tiles found and drawn.
void BM_MapPanFrame(benchmark::State& state) {
  bench::guiApp();
  ui::TileMapModel map;
  map.setTileUrl("http://127.0.0.1:9/{z}/{x}/{y}.png");
  map.setCacheFolder(QString::fromStdString(
      (fs::temp_directory_path() / "korvane_settings_bench_tiles").string()));
  map.setViewWidth(1280);
  map.setViewHeight(720);
  QImage tile(ui::kTileSize, ui::kTileSize, QImage::Format_RGB32);
  tile.fill(QColor(0xa0, 0xc0, 0xa0));
  map.centerOn(50.9375, 6.9603, 15);
  // Every tile the pan will cross.
  const QPointF c = ui::worldPixel(50.9375, 6.9603, 15);
  for (int x = static_cast<int>(c.x() / 256) - 8; x <= static_cast<int>(c.x() / 256) + 8; ++x)
    for (int y = static_cast<int>(c.y() / 256) - 4; y <= static_cast<int>(c.y() / 256) + 4; ++y)
      map.putTile(15, x, y, tile);
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  double tiles = 0;
  int step = 0;
  for (auto _ : state) {
    map.panBy(++step % 512 < 256 ? 1 : -1, 0);
    QPainter painter(&frame);
    ui::TileLayer::draw(painter, map, QColor(0xee, 0xee, 0xee), QColor(0xcc, 0xcc, 0xcc));
    painter.end();
    tiles += static_cast<double>(map.visibleTiles().size());
  }
  state.counters["tiles"] = benchmark::Counter(tiles, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MapPanFrame)->Unit(benchmark::kMillisecond);

}  // namespace
