// The sheet screens on a firm of 100,000 documents and a project of 5,000
// positions, 20,000 measurements on 300 sheets and 5 finalised partial
// invoices; its first sheet holds 500 lines, 100 photos and 5 plans of 500
// marks. Goals: the sheet page open under 200 ms, a header keystroke under
// 16 ms of model work, the sheet PDF under 4 s, the MPEL tab's rebuild under
// 300 ms, a filter toggle under 50 ms and a screen of rows under 2 ms; in the
// plan editor picking the mark under a tap under 1 ms and painting all marks
// under 8 ms, a repaint while a mark is drawn as well as the first paint.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/firm_records.h"
#include "bench/gui_app.h"
#include "data/src/sheet_pdf.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/projects/mpel_ui.h"
#include "ui/projects/plan_markup_ui.h"
#include "ui/projects/sheet_page.h"
#include "ui/shell/store_context.h"

namespace {

namespace fs = std::filesystem;
namespace mv = korvane::mervask;
using namespace korvane;

constexpr int kDocs = 100000;
constexpr int kContacts = 5000;
const std::string kProject = "project-sheets";
const std::string kSheet = "sheet-0";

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

std::string ozOf(int i) {
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return two(i / 1000 + 1) + "." + two(i / 100 % 10 + 1) + "." +
         std::to_string(1000 + i % 100 * 10);
}

// 20,000 measurements; the first 500 on the first sheet, the rest spread
// over the other 299.
Project sheetsProject() {
  Project p;
  p.id = kProject;
  p.name = "Klinikum Nord";
  p.number = "KN-2025";
  p.contactId = "contact-1";
  for (int i = 0; i < 5000; ++i)
    p.positions.push_back({.oz = ozOf(i),
                           .shortText = "Position " + std::to_string(i) + " Mauerwerk",
                           .unit = "m2",
                           .quantity = 100 + i % 50,
                           .unitPrice = Decimal(1250 + i % 300, 2)});
  for (int s = 0; s < 300; ++s) {
    MeasurementSheet sheet;
    sheet.id = "sheet-" + std::to_string(s);
    sheet.number = "AB-" + std::to_string(1000 + s);
    sheet.title = "Blatt " + std::to_string(s);
    sheet.status = s == 0 || s % 30 == 29 ? SheetStatus::draft : SheetStatus::released;
    p.sheets.push_back(sheet);
  }
  for (int i = 0; i < 20000; ++i) {
    const std::size_t sheet = i < 500 ? 0 : 1 + static_cast<std::size_t>(i % 299);
    p.measurements.push_back(
        {.id = "m-" + std::to_string(i),
         .oz = p.positions[static_cast<std::size_t>(i < 500 ? i % 120 : i % 5000)].oz,
         .quantity = Decimal(1000 + i % 500, 3),
         .date = LocalDateTime(Date::parse("2025-01-01").addDays(i % 300)),
         .formula = i % 3 ? "" : "2 * " + std::to_string(i % 9 + 1) + ",5",
         .location = i < 500 ? "Achse " + std::to_string(i % 12) : "",
         .sheetId = p.sheets[sheet].id});
  }
  return p;
}

SalesDoc partialInvoice(const Project& p, int k) {
  SalesDoc d;
  d.id = "ar-" + std::to_string(k);
  d.type = DocType::partialInvoice;
  d.projectId = p.id;
  d.number = "AR-25-" + std::to_string(990 + k);
  d.date = LocalDateTime(Date::parse("2025-01-10").addDays(k * 9));
  d.finalizedAt = d.date;
  d.status = DocStatus::open;
  for (const ProjectPosition& pos : p.positions)
    d.lines.push_back(DocLine{.oz = pos.oz,
                              .name = pos.shortText,
                              .quantity = Decimal(k + 1) * 30,
                              .price = pos.unitPrice});
  return d;
}

std::string encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 85);
  return bytes.toStdString();
}

std::string firmFile() {
  static std::string made;
  if (!made.empty()) return made;
  static bench::ScratchFolder scratch("korvane_sheets_ui_bench");
  const std::string path = (scratch.path / "firm.db").string();
  fs::remove(path);
  mv::DatabaseFactoryIo factory;
  {
    auto db = factory.openDatabase(path);
    db->transaction([&](mv::MervaskTransaction& t) {
      CompanySettings firm;
      firm.name = "Muster Bau GmbH";
      firm.city = "Köln";
      textStore("settings").record("company").put(t, firm.toJson());
      bench::putContactsAndExpenses(t, kContacts, 0);
      const Project p = sheetsProject();
      textStore("projects").record(p.id).put(t, p.toJson());
      static constexpr DocType kTypes[] = {DocType::invoice, DocType::invoice, DocType::creditNote,
                                           DocType::offer};
      for (int i = 0; i < kDocs - 5; ++i) {
        const SalesDoc d = bench::firmDoc(i, kTypes, kContacts, 5 + i % 6);
        textStore("documents").record(d.id).put(t, d.toJson());
      }
      for (int k = 0; k < 5; ++k) {
        const SalesDoc d = partialInvoice(p, k);
        textStore("documents").record(d.id).put(t, d.toJson());
      }
    });
    db->close();
  }
  // The sheet's pictures through the store, as the page adds them.
  bench::guiApp();
  auto store = Store::_load(factory.openDatabase(path));
  QImage photo(1600, 1200, QImage::Format_RGB32);
  photo.fill(QColor(120, 144, 156));
  QImage plan(3000, 2000, QImage::Format_RGB32);
  plan.fill(Qt::white);
  {
    QPainter painter(&plan);
    for (int x = 0; x < 3000; x += 150) painter.drawLine(x, 0, x, 2000);
  }
  const std::string photoBytes = encoded(photo, "JPG"), planBytes = encoded(plan, "PNG");
  for (int i = 0; i < 100; ++i) {
    Project copy = *store->project(kProject);
    store->addSheetPhoto(copy, *copy.sheetOf(kSheet), "Foto " + std::to_string(i) + ".jpg",
                         photoBytes);
  }
  for (int i = 0; i < 5; ++i) {
    Project copy = *store->project(kProject);
    store->addSheetPlan(copy, *copy.sheetOf(kSheet), "Plan " + std::to_string(i) + ".png",
                        planBytes);
  }
  // The marks go into the project's own sheet: the store saves the project.
  Project copy = *store->project(kProject);
  for (SheetPlan& p : copy.sheetOf(kSheet)->plans) p.marks = fiveHundredMarks();
  const MeasurementSheet marked = *copy.sheetOf(kSheet);
  store->saveSheet(copy, marked, "markiert");
  store->close();
  return made = path;
}

std::unique_ptr<ui::StoreContext> openFirm() {
  bench::guiApp();
  const std::string path = firmFile();
  auto context = std::make_unique<ui::StoreContext>();
  context->setStore(Store::_load(mv::databaseFactoryIo().openDatabase(path)));
  context->store()->books().grossAndNetOfAll();  // the totals are cached, as after the open
  return context;
}

std::unique_ptr<ui::SheetPageModel> sheetPage(ui::StoreContext& context) {
  auto m = std::make_unique<ui::SheetPageModel>();
  m->classBegin();
  m->setStoreContext(&context);
  m->setProjectId(QString::fromStdString(kProject));
  m->setSheetId(QString::fromStdString(kSheet));
  m->componentComplete();
  return m;
}

std::unique_ptr<ui::MpelTabModel> mpelTab(ui::StoreContext& context) {
  auto m = std::make_unique<ui::MpelTabModel>();
  m->classBegin();
  m->setStoreContext(&context);
  m->setProjectId(QString::fromStdString(kProject));
  m->componentComplete();
  return m;
}

void BM_SheetPageOpen(benchmark::State& state) {
  auto context = openFirm();
  for (auto _ : state) {
    auto page = sheetPage(*context);
    benchmark::DoNotOptimize(page->positions().size());
  }
}
BENCHMARK(BM_SheetPageOpen)->Unit(benchmark::kMillisecond);

// The model's work of one keystroke in "Bezeichnung"; the save waits for
// the pause.
void BM_SheetHeaderKeystroke(benchmark::State& state) {
  auto context = openFirm();
  auto page = sheetPage(*context);
  QString text = "Fundamente";
  for (auto _ : state) {
    text = text.size() > 60 ? QString("Fundamente") : text + "x";
    page->setText("title", text);
  }
}
BENCHMARK(BM_SheetHeaderKeystroke)->Unit(benchmark::kMicrosecond);

// The save once typing stops, with the change notice the page follows.
void BM_SheetHeaderSave(benchmark::State& state) {
  auto context = openFirm();
  auto page = sheetPage(*context);
  int n = 0;
  for (auto _ : state) {
    page->setText("title", "Fundamente " + QString::number(++n));
    page->commitEdits();
  }
}
BENCHMARK(BM_SheetHeaderSave)->Unit(benchmark::kMillisecond);

void BM_SheetPdf(benchmark::State& state) {
  auto context = openFirm();
  Store& store = *context->store();
  const Project& p = *store.project(kProject);
  for (auto _ : state) benchmark::DoNotOptimize(buildSheetPdf(store, p, *p.sheetOf(kSheet)));
}
BENCHMARK(BM_SheetPdf)->Unit(benchmark::kSecond)->Iterations(2);

// What the page's thread does of the PDF; the rest runs on a worker.
void BM_SheetPdfGather(benchmark::State& state) {
  auto context = openFirm();
  Store& store = *context->store();
  const Project& p = *store.project(kProject);
  for (auto _ : state) benchmark::DoNotOptimize(gatherSheetPdf(store, p, *p.sheetOf(kSheet)));
}
BENCHMARK(BM_SheetPdfGather)->Unit(benchmark::kMillisecond);

void BM_MpelRebuild(benchmark::State& state) {
  auto context = openFirm();
  auto tab = mpelTab(*context);
  for (auto _ : state) {
    emit context->changed();
    benchmark::DoNotOptimize(tab->rowCount());
  }
  state.counters["rows"] = tab->rowCount();
}
BENCHMARK(BM_MpelRebuild)->Unit(benchmark::kMillisecond);

void BM_MpelFilterToggle(benchmark::State& state) {
  auto context = openFirm();
  auto tab = mpelTab(*context);
  for (auto _ : state) {
    tab->setOnlySurplus(!tab->onlySurplus());
    benchmark::DoNotOptimize(tab->rowCount());
  }
}
BENCHMARK(BM_MpelFilterToggle)->Unit(benchmark::kMillisecond);

void BM_MpelReadScreen(benchmark::State& state) {
  auto context = openFirm();
  auto tab = mpelTab(*context);
  const auto roles = tab->roleNames().keys();
  int first = 0;
  for (auto _ : state) {
    for (int row = first; row < first + 30; ++row)
      for (int role : roles) benchmark::DoNotOptimize(tab->data(tab->index(row), role));
    first = (first + 97) % (tab->rowCount() - 30);
  }
}
BENCHMARK(BM_MpelReadScreen)->Unit(benchmark::kMicrosecond);

void BM_PlanHit500Marks(benchmark::State& state) {
  const std::vector<PlanMark> marks = fiveHundredMarks();
  double x = 0;
  for (auto _ : state) {
    x = x > 3000 ? 0 : x + 37;
    benchmark::DoNotOptimize(ui::plan::hit(marks, x, 1000, 3000, 2000, 1));
  }
}
BENCHMARK(BM_PlanHit500Marks)->Unit(benchmark::kMicrosecond);

// Painting 500 marks from the first, as the first paint does and the item
// does after a change other than marks added at the end. The bands of the
// paint run on workers too: CPU counts the whole process.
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
BENCHMARK(BM_PlanPaint500Marks)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The item's pixels as the window's scene graph prepares them for a frame.
void nodeFrame(QImage& pixels, ui::PlanMarksPainter& item) {
  QPainter p(&pixels);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(pixels.rect(), Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  item.paint(&p);
}

// A repaint of the editor's marks item while a freehand stroke is drawn over
// a plan of 500 marks, a point at a time: what the user waits for on each
// point. The marks come from the kept picture; strokes of 100 points.
void BM_PlanRepaintWhileDrawing500Marks(benchmark::State& state) {
  auto context = openFirm();
  const Project& project = *context->store()->project(kProject);
  ui::PlanEditorModel editor;
  editor.classBegin();
  editor.setStoreContext(context.get());
  editor.setProperty("projectId", QString::fromStdString(kProject));
  editor.setProperty("sheetId", QString::fromStdString(kSheet));
  editor.setProperty("attachmentId",
                     QString::fromStdString(project.sheetOf(kSheet)->plans.at(0).attachmentId));
  editor.componentComplete();
  editor.setTool("freehand");
  if (!editor.editable() || editor.marks().size() != 500) {
    state.SkipWithError("the plan is not editable or lacks its 500 marks");
    return;
  }
  ui::PlanMarksPainter item;
  item.setEditor(&editor);
  item.setSize(QSizeF(1500, 1000));
  QImage pixels(1500, 1000, QImage::Format_ARGB32_Premultiplied);
  nodeFrame(pixels, item);
  int step = 0;
  for (auto _ : state) {
    const int k = step++ % 100;
    if (k == 0)
      editor.dragStart(300, 300, 1500, 1000);
    else
      editor.dragMove(300 + k * 6, 300 + k % 7 * 4, 1500, 1000);
    nodeFrame(pixels, item);
  }
  state.counters["marks"] = static_cast<double>(editor.marks().size());
}
BENCHMARK(BM_PlanRepaintWhileDrawing500Marks)->Unit(benchmark::kMillisecond);

// The paint after a mark was added to 499: only the new one is painted onto
// the kept picture.
void BM_PlanPaintAfterAddingMark(benchmark::State& state) {
  korvane::bench::guiApp();
  std::vector<PlanMark> marks = fiveHundredMarks();
  const std::vector<PlanMark> before(marks.begin(), marks.end() - 1);
  QImage pixels(1500, 1000, QImage::Format_ARGB32_Premultiplied);
  const auto frame = [&](ui::plan::MarksPicture& picture, const std::vector<PlanMark>& shown) {
    pixels.fill(Qt::transparent);
    QPainter p(&pixels);
    picture.paint(p, shown, nullptr, pixels.width(), pixels.height());
  };
  for (auto _ : state) {
    state.PauseTiming();
    ui::plan::MarksPicture picture;
    frame(picture, before);
    state.ResumeTiming();
    frame(picture, marks);
  }
}
BENCHMARK(BM_PlanPaintAfterAddingMark)->Unit(benchmark::kMillisecond)->Iterations(100);

// The first paint of the item, keeping the picture: all 500 marks and the copy.
void BM_PlanFirstPaint500Marks(benchmark::State& state) {
  korvane::bench::guiApp();
  const std::vector<PlanMark> marks = fiveHundredMarks();
  QImage pixels(1500, 1000, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    ui::plan::MarksPicture picture;
    pixels.fill(Qt::transparent);
    QPainter p(&pixels);
    picture.paint(p, marks, nullptr, pixels.width(), pixels.height());
  }
}
BENCHMARK(BM_PlanFirstPaint500Marks)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
