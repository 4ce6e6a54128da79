// The plan markup editor on a plan of 500 marks. Goals: picking the mark
// under a tap under 1 ms, painting all marks under 8 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <vector>

#include "bench/gui_app.h"
#include "ui/projects/plan_markup_ui.h"

namespace {

using namespace korvane;

std::vector<PlanMark> fiveHundredMarks() {
  std::vector<PlanMark> marks;
  for (int i = 0; i < 500; ++i) {
    const double x = (i % 25) / 25.0 + 0.01, y = (i / 25) / 20.0 + 0.01;
    PlanMark m{.kind = static_cast<PlanMarkKind>(i % 5), .points = {{x, y}}};
    if (m.kind != PlanMarkKind::pin && m.kind != PlanMarkKind::text)
      for (int k = 1; k < 12; ++k) m.points.push_back({x + k * 0.002, y + (k % 3) * 0.004});
    m.label = i % 4 ? "" : "Achse " + std::to_string(i);
    m.oz = i % 3 ? "" : "01." + std::to_string(1000 + i);
    marks.push_back(std::move(m));
  }
  return marks;
}

void BM_PlanHit500Marks(benchmark::State& state) {
  const std::vector<PlanMark> marks = fiveHundredMarks();
  double x = 0;
  for (auto _ : state) {
    x = x > 3000 ? 0 : x + 37;
    benchmark::DoNotOptimize(ui::plan::hit(marks, x, 1000, 3000, 2000, 1));
  }
}
BENCHMARK(BM_PlanHit500Marks)->Unit(benchmark::kMicrosecond);

void BM_PlanPaint500Marks(benchmark::State& state) {
  korvane::bench::guiApp();
  const std::vector<PlanMark> marks = fiveHundredMarks();
  QImage image(1500, 1000, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    ui::plan::paintMarks(p, marks, nullptr, image.width(), image.height());
  }
}
BENCHMARK(BM_PlanPaint500Marks)->Unit(benchmark::kMillisecond);

}  // namespace
