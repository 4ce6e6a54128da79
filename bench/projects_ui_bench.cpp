// The project screens on a firm of 100,000 documents, 5,000 contacts and 300
// projects, one of them with 5,000 positions, 20,000 measurements on 300
// sheets and 30 finalised partial invoices. Goals: the projects page's
// change notice under 50 ms and a screen of rows under 2 ms; the large
// project's page open under 200 ms, a change elsewhere under 1 ms and a
// search keystroke under 50 ms; a keystroke in a text field under 16 ms (it
// saves once typing stops); the sheets section of 300 sheets under 100 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/firm_records.h"
#include "bench/gui_app.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/projects/measurement_ui.h"
#include "ui/projects/projects.h"
#include "ui/shell/store_context.h"

namespace {

namespace fs = std::filesystem;
namespace mv = korvane::mervask;
using namespace korvane;

constexpr int kDocs = 100000;
constexpr int kContacts = 5000;
constexpr int kProjects = 300;
const std::string kBig = "project-big";

std::string ozOf(int i) {
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return two(i / 1000 + 1) + "." + two(i / 100 % 10 + 1) + "." +
         std::to_string(1000 + i % 100 * 10);
}

Project bigProject() {
  Project p;
  p.id = kBig;
  p.name = "Klinikum Nord";
  p.number = "KN-2025";
  p.contactId = "contact-1";
  for (int i = 0; i < 5000; ++i)
    p.positions.push_back({.oz = ozOf(i),
                           .shortText = "Position " + std::to_string(i) + " Mauerwerk",
                           .unit = "m2",
                           .quantity = 100 + i % 50,
                           .unitPrice = Decimal(1250 + i % 300, 2),
                           .isProvisional = i % 97 == 0});
  for (int s = 0; s < 300; ++s) {
    MeasurementSheet sheet;
    sheet.id = "sheet-" + std::to_string(s);
    sheet.number = "AB-" + std::to_string(1000 + s);
    sheet.status = s % 30 == 29 ? SheetStatus::draft : SheetStatus::released;
    p.sheets.push_back(sheet);
  }
  for (int i = 0; i < 20000; ++i)
    p.measurements.push_back(
        {.id = "m-" + std::to_string(i),
         .oz = p.positions[static_cast<std::size_t>(i % 5000)].oz,
         .quantity = Decimal(1000 + i % 500, 3),
         .date = LocalDateTime(Date::parse("2025-01-01").addDays(i % 300)),
         .formula = i % 3 ? "" : "2 x " + std::to_string(i % 9 + 1) + ",5",
         .sheetId = i % 50 ? std::optional(p.sheets[static_cast<std::size_t>(i % 300)].id)
                           : std::nullopt});
  return p;
}

// The 30 partial invoices of the large project, billing every position.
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
                              .quantity = Decimal(k + 1) * 3,
                              .price = pos.unitPrice});
  return d;
}

std::string firmFile() {
  static std::string made;
  if (!made.empty()) return made;
  static bench::ScratchFolder scratch("korvane_projects_ui_bench");
  const std::string path = (scratch.path / "firm.db").string();
  fs::remove(path);
  mv::DatabaseFactoryIo factory;
  auto db = factory.openDatabase(path);
  db->transaction([&](mv::MervaskTransaction& t) {
    CompanySettings firm;
    firm.name = "Muster Bau GmbH";
    firm.city = "Köln";
    textStore("settings").record("company").put(t, firm.toJson());
    bench::putContactsAndExpenses(t, kContacts, 0);
    const Project big = bigProject();
    textStore("projects").record(big.id).put(t, big.toJson());
    for (int i = 1; i < kProjects; ++i) {
      Project p;
      p.id = "project-" + std::to_string(i);
      p.name = "Baustelle " + std::to_string(i);
      p.contactId = "contact-" + std::to_string(i % kContacts);
      p.createdAt = LocalDateTime(Date::parse("2024-01-01").addDays(i));
      for (int k = 0; k < 20; ++k)
        p.positions.push_back({.oz = ozOf(k),
                               .shortText = "Leistung",
                               .unit = "m2",
                               .quantity = 10,
                               .unitPrice = 25});
      textStore("projects").record(p.id).put(t, p.toJson());
    }
    static constexpr DocType kTypes[] = {DocType::invoice, DocType::invoice, DocType::creditNote,
                                         DocType::offer};
    for (int i = 0; i < kDocs - 30; ++i) {
      SalesDoc d = bench::firmDoc(i, kTypes, kContacts, 5 + i % 6);
      if (i % 3 == 0) d.projectId = "project-" + std::to_string(1 + i % (kProjects - 1));
      textStore("documents").record(d.id).put(t, d.toJson());
    }
    for (int k = 0; k < 30; ++k) {
      const SalesDoc d = partialInvoice(big, k);
      textStore("documents").record(d.id).put(t, d.toJson());
    }
  });
  db->close();
  return made = path;
}

std::unique_ptr<ui::StoreContext> openFirm() {
  bench::guiApp();
  auto context = std::make_unique<ui::StoreContext>();
  context->setStore(Store::_load(mv::databaseFactoryIo().openDatabase(firmFile())));
  context->store()->books().grossAndNetOfAll();  // the totals are cached, as after the open
  return context;
}

std::unique_ptr<ui::ProjectsPageModel> projectsPage(ui::StoreContext& context) {
  auto m = std::make_unique<ui::ProjectsPageModel>();
  m->classBegin();
  m->setStoreContext(&context);
  m->componentComplete();
  return m;
}

std::unique_ptr<ui::ProjectPageModel> projectPage(ui::StoreContext& context) {
  auto m = std::make_unique<ui::ProjectPageModel>();
  m->classBegin();
  m->setStoreContext(&context);
  m->setProjectId(QString::fromStdString(kBig));
  m->componentComplete();
  return m;
}

template <class Part>
std::unique_ptr<Part> part(ui::ProjectPageModel& page) {
  auto m = std::make_unique<Part>();
  m->setProject(&page);
  return m;
}

void BM_ProjectsPageChangeNotice(benchmark::State& state) {
  auto context = openFirm();
  auto page = projectsPage(*context);
  for (auto _ : state) {
    emit context->changed();
    benchmark::DoNotOptimize(page->count());
  }
  state.counters["projects"] = page->count();
}
BENCHMARK(BM_ProjectsPageChangeNotice)->Unit(benchmark::kMillisecond);

void BM_ProjectsPageReadScreen(benchmark::State& state) {
  auto context = openFirm();
  auto page = projectsPage(*context);
  const auto roles = page->roleNames().keys();
  int first = 0;
  for (auto _ : state) {
    for (int row = first; row < first + 30; ++row)
      for (int role : roles) benchmark::DoNotOptimize(page->data(page->index(row), role));
    first = (first + 97) % (page->count() - 30);
  }
}
BENCHMARK(BM_ProjectsPageReadScreen)->Unit(benchmark::kMicrosecond);

// The page of the large project with the parts its first tabs show.
void BM_ProjectPageOpen(benchmark::State& state) {
  auto context = openFirm();
  for (auto _ : state) {
    auto page = projectPage(*context);
    auto lv = part<ui::LvTabModel>(*page);
    auto measure = part<ui::MeasurementTabModel>(*page);
    auto sheets = part<ui::SheetsSectionModel>(*page);
    benchmark::DoNotOptimize(lv->facts());
    benchmark::DoNotOptimize(measure->facts());
    state.PauseTiming();
    sheets.reset();
    measure.reset();
    lv.reset();
    page.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ProjectPageOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// A document of another project saved: the open page sees that it has
// nothing to do. Measured is its answer to the notice.
void BM_ProjectPageChangeElsewhere(benchmark::State& state) {
  auto context = openFirm();
  Store& store = *context->store();
  auto page = projectPage(*context);
  auto lv = part<ui::LvTabModel>(*page);
  auto measure = part<ui::MeasurementTabModel>(*page);
  QObject::disconnect(context.get(), &ui::StoreContext::changed, page.get(), nullptr);
  SalesDoc other = *store.doc("doc-0");  // a draft of another project
  int n = 0;
  const int before = page->revision();
  for (auto _ : state) {
    state.PauseTiming();
    other.subject = "Änderung " + std::to_string(++n);
    store.saveDoc(other);
    state.ResumeTiming();
    page->refresh();
  }
  state.counters["recomputed"] = page->revision() - before;
}
BENCHMARK(BM_ProjectPageChangeElsewhere)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_ProjectPageSearchKeystroke(benchmark::State& state) {
  auto context = openFirm();
  auto page = projectPage(*context);
  auto lv = part<ui::LvTabModel>(*page);
  auto measure = part<ui::MeasurementTabModel>(*page);
  static const std::vector<QString> typed{"m",     "ma",   "mau",   "maue", "mauer", "mauer 4",
                                          "mauer", "01.0", "01.05", "01",   ""};
  std::size_t i = 0;
  for (auto _ : state) {
    page->setSearchText(typed[i++ % typed.size()]);
    benchmark::DoNotOptimize(lv->count() + measure->count());
  }
}
BENCHMARK(BM_ProjectPageSearchKeystroke)->Unit(benchmark::kMillisecond);

// A keystroke in "Projektname": nothing is saved until typing stops.
void BM_ProjectTextKeystroke(benchmark::State& state) {
  auto context = openFirm();
  auto page = projectPage(*context);
  auto card = part<ui::ProjectDataCardModel>(*page);
  int n = 0;
  for (auto _ : state) card->setText("name", "Klinikum Nord " + QString::number(++n));
  page->commitEdits();
}
BENCHMARK(BM_ProjectTextKeystroke)->Unit(benchmark::kMicrosecond);

// Once typing stopped: the save of the large project and the page's recompute.
void BM_ProjectTextSave(benchmark::State& state) {
  auto context = openFirm();
  auto page = projectPage(*context);
  auto card = part<ui::ProjectDataCardModel>(*page);
  int n = 0;
  for (auto _ : state) {
    card->setText("name", "Klinikum Nord " + QString::number(++n));
    page->commitEdits();
  }
}
BENCHMARK(BM_ProjectTextSave)->Unit(benchmark::kMillisecond)->Iterations(10);

// The sheets section of 300 sheets, grouped and listed anew.
void BM_SheetsSection300(benchmark::State& state) {
  auto context = openFirm();
  auto page = projectPage(*context);
  auto sheets = part<ui::SheetsSectionModel>(*page);
  int n = 0;
  for (auto _ : state) {
    sheets->setFilter(++n % 2 ? "offen" : "alle");
    benchmark::DoNotOptimize(sheets->entries().size());
  }
  state.counters["entries"] = static_cast<double>(sheets->entries().size());
}
BENCHMARK(BM_SheetsSection300)->Unit(benchmark::kMillisecond);

}  // namespace
