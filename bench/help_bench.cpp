// The help and the design section. Goals: a search over twenty chapters of
// 20 KB each under 5 ms, as the search field runs it from the text cache
// (also given as texts, reduced on every call, for scale); a 20 KB chapter into blocks under 2 ms;
// the manual page under 100 ms and a chapter page under 200 ms to their
// first frame; the size of a cache of twenty videos under 10 ms; an edit in
// the layout editor under 1 ms; the preview of the thirty-line sample
// invoice under 500 ms.
#include <benchmark/benchmark.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/firm_records.h"
#include "bench/gui_app.h"
#include "core/tests/support/run_task.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/help/help_content.h"
#include "ui/help/help_video_store_io.h"
#include "ui/help/markdown_blocks.h"
#include "ui/settings/layout_editor.h"
#include "ui/settings/settings.h"
#include "ui/shell/store_context.h"

namespace {

namespace fs = std::filesystem;
using namespace korvane;

// Each shipped chapter repeated to 20 KB.
const std::vector<std::string>& bigChapters() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (const ui::HelpChapter& c : ui::helpChapters()) {
      const std::string one = ui::loadHelpText(c.asset());
      std::string t;
      while (t.size() < 20'000) t += one + "\n\n";
      out.push_back(t);
    }
    return out;
  }();
  return texts;
}

void BM_HelpSearchTwentyChapters(benchmark::State& state) {
  bench::guiApp();
  const auto& texts = bigChapters();
  for (auto _ : state) benchmark::DoNotOptimize(ui::searchHelpTexts("Mahnung Frist", texts));
}
BENCHMARK(BM_HelpSearchTwentyChapters)->Unit(benchmark::kMillisecond);

// The search field's own path over twenty 20 KB chapters put in the text
// cache; their search form is made once, at the first search. The shipped
// texts go back into the cache afterwards.
void BM_HelpSearchTwentyChaptersCached(benchmark::State& state) {
  bench::guiApp();
  const auto& texts = bigChapters();
  const auto chapters = ui::helpChapters();
  std::vector<std::string> shipped;
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    shipped.push_back(ui::loadHelpText(chapters[i].asset()));
    ui::seedHelpTextForTesting(chapters[i].asset(), texts[i]);
  }
  std::size_t hits = ui::searchHelp("Mahnung").size();
  for (auto _ : state) {
    const auto found = ui::searchHelp("Mahnung Frist");
    hits = found.size();
    benchmark::DoNotOptimize(found);
  }
  for (std::size_t i = 0; i < chapters.size(); ++i)
    ui::seedHelpTextForTesting(chapters[i].asset(), shipped[i]);
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_HelpSearchTwentyChaptersCached)->Unit(benchmark::kMillisecond);

// The search field's own path: the shipped chapters from the text cache.
void BM_HelpSearchShippedChapters(benchmark::State& state) {
  bench::guiApp();
  ui::searchHelp("Mahnung");
  for (auto _ : state) benchmark::DoNotOptimize(ui::searchHelp("Mahnung Frist"));
}
BENCHMARK(BM_HelpSearchShippedChapters)->Unit(benchmark::kMillisecond);

void BM_HelpChapterIntoBlocks(benchmark::State& state) {
  bench::guiApp();
  const std::string& text = bigChapters()[4];
  for (auto _ : state) benchmark::DoNotOptimize(ui::markdownBlocks(text));
}
BENCHMARK(BM_HelpChapterIntoBlocks)->Unit(benchmark::kMillisecond);

void pageToFirstFrame(benchmark::State& state, const char* page) {
  bench::guiApp();
  if (QQuickStyle::name() != "Material") QQuickStyle::setStyle("Material");
  QQmlEngine engine;
  engine.addImportPath("qrc:/");
  QQmlComponent component(&engine);
  component.setData(QByteArray("import QtQuick\nimport QtQuick.Controls\nimport Korvane.Shell\n"
                               "ApplicationWindow { width: 1280; height: 720\n") +
                        page + "\n}",
                    QUrl("qrc:/bench/Help.qml"));
  for (auto _ : state) {
    std::unique_ptr<QObject> root;
    const auto took = bench::secondsToFirstFrame(component, {}, root);
    if (!took) {
      state.SkipWithError(component.errorString().toStdString().c_str());
      return;
    }
    state.SetIterationTime(*took);
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void BM_HelpManualPageToFirstFrame(benchmark::State& state) {
  pageToFirstFrame(state, "HelpManualPage { anchors.fill: parent }");
}
BENCHMARK(BM_HelpManualPageToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HelpChapterPageToFirstFrame(benchmark::State& state) {
  pageToFirstFrame(state, "HelpChapterPage { anchors.fill: parent; chapterId: \"04_rechnungen\" }");
}
BENCHMARK(BM_HelpChapterPageToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HelpVideoCacheSizeTwentyVideos(benchmark::State& state) {
  bench::guiApp();
  const fs::path support =
      fs::path(bench::freshBenchPath("hilfe-support.db")).parent_path() / "hilfe-support";
  fs::remove_all(support);
  ui::helpVideoNetwork().supportFolder = support;
  const fs::path cache = ui::helpVideoCacheDir();
  for (const ui::HelpChapter& c : ui::helpChapters())
    std::ofstream(cache / (std::string(c.id) + ".mp4"), std::ios::binary)
        << std::string(1'000'000, 'v');
  for (auto _ : state) benchmark::DoNotOptimize(testing::runTask(ui::helpVideoCacheSize()));
  fs::remove_all(support);
}
BENCHMARK(BM_HelpVideoCacheSizeTwentyVideos)->Unit(benchmark::kMillisecond);

std::unique_ptr<ui::StoreContext> freshFirm() {
  bench::guiApp();
  auto context = std::make_unique<ui::StoreContext>();
  context->setStore(Store::_load(
      mervask::databaseFactoryIo().openDatabase(bench::freshBenchPath("layout-firm.db"))));
  return context;
}

void BM_LayoutEditorMeasureEdit(benchmark::State& state) {
  auto context = freshFirm();
  ui::SettingsModel settings;
  settings.setStoreContext(context.get());
  ui::LayoutEditor editor;
  editor.setSettingsModel(&settings);
  editor.setStoreContext(context.get());
  int i = 0;
  for (auto _ : state) editor.setMeasure("marginLeftMm", QString::number(10 + (i++ % 20)));
}
BENCHMARK(BM_LayoutEditorMeasureEdit)->Unit(benchmark::kMicrosecond);

void BM_LayoutPreviewThirtyLines(benchmark::State& state) {
  bench::guiApp();
  CompanySettings firm;
  firm.name = "Muster Bau GmbH";
  const LocalDateTime now = LocalDateTime::now();
  for (auto _ : state) benchmark::DoNotOptimize(ui::previewLayout(firm, now));
}
BENCHMARK(BM_LayoutPreviewThirtyLines)->Unit(benchmark::kMillisecond);

}  // namespace
