// The document screens on a firm of 100,000 documents of 5 to 20 lines and
// 5,000 contacts and articles. Goals: a keystroke in the list's search
// (filter, sort, totals line, model reset) under 50 ms, the first search
// after the open too; a change notice with the dunning count under 100 ms;
// one screen of rows (30) under 2 ms; one document save under 1 ms, growing
// no faster than log n; a stored 500-line draft open to its first frame
// under 200 ms and one keystroke's model work under 16 ms; the contact and
// article pickers under 10 ms a keystroke. Memory: the opened firm with its
// list read once holds under 5 KB a document (residentMB, perDocKB).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "bench/firm_records.h"
#include "bench/gui_app.h"
#include "bench/resident.h"
#include "data/src/store.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/documents/documents.h"
#include "ui/shell/store_context.h"

namespace {

namespace fs = std::filesystem;
namespace mv = korvane::mervask;
using namespace korvane;

constexpr int kDocs = 100000;
constexpr int kContacts = 5000;
constexpr int kArticles = 5000;

SalesDoc listDoc(int i) {
  static constexpr DocType kTypes[] = {DocType::invoice, DocType::invoice,
                                       DocType::invoice, DocType::creditNote,
                                       DocType::offer,   DocType::orderConfirmation};
  SalesDoc d = bench::firmDoc(i, kTypes, kContacts, 5 + i % 16);
  d.dueDate = d.date.addDays(14);
  d.subject = i % 2 ? "Badsanierung" : "Fliesen Küche";
  return d;
}

// The benchmark's scratch folder, removed when the process ends: the files
// of a large firm are big, and the disk is shared.
// The firm's file of `docs` documents, written once through the engine.
std::string firmFile(int docs) {
  static std::map<int, std::string> made;
  if (auto it = made.find(docs); it != made.end()) return it->second;
  static bench::ScratchFolder scratch("korvane_documents_bench");
  const fs::path& dir = scratch.path;
  const std::string path = (dir / ("firm-" + std::to_string(docs) + ".db")).string();
  fs::remove(path);
  mv::DatabaseFactoryIo factory;
  auto db = factory.openDatabase(path);
  db->transaction([&](mv::MervaskTransaction& t) {
    CompanySettings firm;
    firm.name = "Muster Bau GmbH";
    firm.street = "Werkstraße 4";
    firm.city = "Köln";
    firm.vatId = "DE123456789";
    textStore("settings").record("company").put(t, firm.toJson());
    for (int i = 0; i < docs; ++i)
      textStore("documents").record("doc-" + std::to_string(i)).put(t, listDoc(i).toJson());
    bench::putContactsAndExpenses(t, kContacts, 0);
    for (int i = 0; i < kArticles; ++i) {
      Article a{.id = "article-" + std::to_string(i),
                .number = std::to_string(1000 + i),
                .name = "Artikel " + std::to_string(i % 700) + " Fliese",
                .price = Decimal::parse("12.50")};
      textStore("articles").record(a.id).put(t, a.toJson());
    }
  });
  db->close();
  return made[docs] = path;
}

// A repository on the firm's file in a view context, as the program holds it.
std::unique_ptr<ui::StoreContext> openFirm(int docs = kDocs) {
  bench::guiApp();
  auto context = std::make_unique<ui::StoreContext>();
  // The process's factory outlives the context, which closes the database.
  context->setStore(Store::_load(mv::databaseFactoryIo().openDatabase(firmFile(docs))));
  return context;
}

std::unique_ptr<ui::DocListModel> invoiceList(ui::StoreContext& context) {
  auto list = std::make_unique<ui::DocListModel>();
  list->setGroup("invoices");
  list->setStoreContext(&context);
  list->componentComplete();
  return list;
}

// The typing and deleting of a user who searches for a customer.
const std::vector<QString>& keystrokes() {
  static const std::vector<QString> typed{
      "k",       "ku",     "kun",     "kund",     "kunde", "kunde ", "kunde 4", "kunde 42",
      "kunde 4", "kunde ", "kunde b", "kunde ba", "kunde", "kund",   "ku",      ""};
  return typed;
}

void BM_ListSearchKeystroke(benchmark::State& state) {
  auto context = openFirm();
  auto list = invoiceList(*context);
  std::size_t i = 0;
  for (auto _ : state) {
    list->setSearchText(keystrokes()[i++ % keystrokes().size()]);
    benchmark::DoNotOptimize(list->totalsLineText());
  }
  state.counters["shown"] = list->count();
}
BENCHMARK(BM_ListSearchKeystroke)->Unit(benchmark::kMillisecond);

// The first search of a list right after the repository was opened.
void BM_ListFirstSearch(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto context = openFirm();
    auto list = invoiceList(*context);
    state.ResumeTiming();
    list->setSearchText("kunde 42");
    benchmark::DoNotOptimize(list->count());
    state.PauseTiming();
    list.reset();
    context.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ListFirstSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the open now does beyond loading: the books over every document and
// the search texts, folded on several threads (the audit index is built on
// a worker beside the open). Set against BM_StoreOpen for the 10 % budget.
void BM_OpenPrimesBooksAndTexts(benchmark::State& state) {
  auto context = openFirm();
  const Store& store = *context->store();
  double copy = 0, totals = 0, fold = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    std::vector<const SalesDoc*> all;
    all.reserve(store.docs.size());
    for (const SalesDoc& d : store.docs) all.push_back(&d);
    const auto books = Books::ofCopies(store.company(), all);
    copy += static_cast<double>(t.nsecsElapsed()) / 1e6;
    t.restart();
    const auto amounts = books->grossAndNetOfAll();
    totals += static_cast<double>(t.nsecsElapsed()) / 1e6;
    t.restart();
    DocSearchTexts texts;
    texts.prime(books->documents(), amounts);
    fold += static_cast<double>(t.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(texts.size());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["copy_ms"] = copy / n;
  state.counters["totals_ms"] = totals / n;
  state.counters["texts_ms"] = fold / n;
}
BENCHMARK(BM_OpenPrimesBooksAndTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

// A change of the repository: the list filters, sorts and adds up anew and
// counts the dunning proposals.
void BM_ListChangeNotice(benchmark::State& state) {
  auto context = openFirm();
  auto list = invoiceList(*context);
  for (auto _ : state) {
    emit context->changed();
    benchmark::DoNotOptimize(list->dunningCountValue());
  }
  state.counters["dunning"] = list->dunningCountValue();
}
BENCHMARK(BM_ListChangeNotice)->Unit(benchmark::kMillisecond);

// What a screen of 30 rows reads of the model.
void BM_ListReadScreen(benchmark::State& state) {
  auto context = openFirm();
  auto list = invoiceList(*context);
  const auto roles = list->roleNames().keys();
  int first = 0;
  for (auto _ : state) {
    for (int row = first; row < first + 30; ++row)
      for (int role : roles) benchmark::DoNotOptimize(list->data(list->index(row), role));
    first = (first + 997) % (list->count() - 30);
  }
}
BENCHMARK(BM_ListReadScreen)->Unit(benchmark::kMillisecond);

// One save of a changed draft, with the list listening.
void BM_StoreSaveDoc(benchmark::State& state) {
  auto context = openFirm(static_cast<int>(state.range(0)));
  Store& store = *context->store();
  store.books().grossOf(store.books().documents().front());  // the books are built
  SalesDoc d = *store.doc("doc-0");
  int n = 0;
  for (auto _ : state) {
    d.subject = "Entwurf " + std::to_string(++n);
    store.saveDoc(d);
  }
}
BENCHMARK(BM_StoreSaveDoc)->Arg(10000)->Arg(kDocs)->Unit(benchmark::kMicrosecond);

SalesDoc& bigDraft(Store& store) {
  static std::string id;
  if (SalesDoc* d = store.doc(id)) return *d;
  SalesDoc d{.type = DocType::invoice, .buyerName = "Kunde 1"};
  for (int l = 0; l < 500; ++l)
    d.lines.push_back(DocLine{.name = "Position " + std::to_string(l + 1),
                              .quantity = Decimal::parse("2.5"),
                              .price = Decimal::parse("19.90")});
  id = d.id;
  return store.saveDoc(d);
}

// A stored 500-line draft: model and page, offscreen, to the first frame.
void BM_EditorOpenTo500LinesFirstFrame(benchmark::State& state) {
  auto context = openFirm();
  const QString id = QString::fromStdString(bigDraft(*context->store()).id);
  if (QQuickStyle::name() != "Material") QQuickStyle::setStyle("Material");
  QQmlEngine engine;
  engine.addImportPath("qrc:/");
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport QtQuick.Controls\nimport Korvane.Shell\n"
      "ApplicationWindow { id: win; width: 1280; height: 720; property StoreContext ctx\n"
      "  property string docId\n"
      "  DocPage { objectName: \"page\"; anchors.fill: parent; storeContext: win.ctx\n"
      "    docId: win.docId } }",
      QUrl("qrc:/bench/Editor.qml"));
  for (auto _ : state) {
    std::unique_ptr<QObject> root;
    const auto took = bench::secondsToFirstFrame(
        component, {{"ctx", QVariant::fromValue(context.get())}, {"docId", id}}, root);
    if (!took) {
      state.SkipWithError(component.errorString().toStdString().c_str());
      return;
    }
    state.SetIterationTime(*took);
    // The page must have shown the draft, not an empty editor.
    auto* page = root->findChild<QQuickItem*>("page");
    auto* editor = page ? page->property("editor").value<ui::DocPageModel*>() : nullptr;
    if (!editor || editor->doc().lines.size() != 500) {
      state.SkipWithError("Der Entwurf wurde nicht geöffnet.");
      return;
    }
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
BENCHMARK(BM_EditorOpenTo500LinesFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// One keystroke into a line of the 500-line draft: the model's work.
void BM_EditorKeystroke(benchmark::State& state) {
  auto context = openFirm();
  ui::DocPageModel editor;
  editor.open(context.get(), bigDraft(*context->store()).id, std::nullopt);
  const QString line = QString::fromStdString(editor.doc().lines[250].id);
  QString typed;
  for (auto _ : state) {
    typed += "x";
    if (typed.size() > 40) typed = "x";
    editor.setLineText(line, "name", typed);
  }
}
BENCHMARK(BM_EditorKeystroke)->Unit(benchmark::kMillisecond);

void BM_PickerKeystroke(benchmark::State& state) {
  auto context = openFirm();
  ui::PickerModel picker;
  picker.setKind(state.range(0) ? "articles" : "contacts");
  picker.setStoreContext(context.get());
  static const std::vector<QString> typed{"k", "ku", "kun", "kund",   "kunde 4", "kunde 42",
                                          "",  "4",  "fl",  "fliese", "12"};
  std::size_t i = 0;
  for (auto _ : state) {
    picker.setQuery(typed[i++ % typed.size()]);
    benchmark::DoNotOptimize(picker.count());
  }
}
BENCHMARK(BM_PickerKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The memory of the opened firm with the invoice list filled and one screen
// read: the peak resident growth over the process before the open, the
// firm's file being written beforehand. Run alone for a clean figure.
void BM_ListResidentMemory(benchmark::State& state) {
  const int docs = static_cast<int>(state.range(0));
  firmFile(docs);
  bench::guiApp();
  double grown = 0;
  for (auto _ : state) {
    const double before = bench::residentMB();
    bench::resetPeakResident();
    auto context = openFirm(docs);
    auto list = invoiceList(*context);
    const auto roles = list->roleNames().keys();
    for (int row = 0; row < std::min(30, list->count()); ++row)
      for (int role : roles) benchmark::DoNotOptimize(list->data(list->index(row), role));
    list->setSearchText("kunde 42");
    grown = bench::peakResidentMB() - before;
  }
  state.counters["residentMB"] = grown;
  state.counters["perDocKB"] = grown * 1024.0 / docs;
}
BENCHMARK(BM_ListResidentMemory)
    ->Arg(10000)
    ->Arg(kDocs)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
