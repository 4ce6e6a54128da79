// The contacts and articles pages on a firm of 100,000 documents, 5,000
// contacts and 10,000 articles. Goals: the contacts page's change notice
// (open amounts of all contacts in one pass over the documents, rows, tags)
// under 50 ms; a keystroke in either page's search under 10 ms (the
// articles are sorted once per change, not per keystroke); a CSV file of
// 5,000 contacts read and imported in one transaction under 2 s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "bench/firm_records.h"
#include "bench/gui_app.h"
#include "core/src/bank/csv_import.h"
#include "data/src/store.h"
#include "data/src/store_import.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/contacts/articles.h"
#include "ui/contacts/contacts.h"
#include "ui/shell/store_context.h"

namespace {

namespace fs = std::filesystem;
namespace mv = korvane::mervask;
using namespace korvane;

constexpr int kDocs = 100000;
constexpr int kContacts = 5000;
constexpr int kArticles = 10000;

bench::ScratchFolder& scratch() {
  static bench::ScratchFolder folder("korvane_contacts_bench");
  return folder;
}

const std::string& firmFile() {
  static const std::string path = [] {
    const std::string p = (scratch().path / "firm.db").string();
    fs::remove(p);
    mv::DatabaseFactoryIo factory;
    auto db = factory.openDatabase(p);
    db->transaction([&](mv::MervaskTransaction& t) {
      static constexpr DocType kTypes[] = {DocType::invoice, DocType::invoice, DocType::offer,
                                           DocType::creditNote};
      for (int i = 0; i < kDocs; ++i)
        textStore("documents")
            .record("doc-" + std::to_string(i))
            .put(t, bench::firmDoc(i, kTypes, kContacts, 5).toJson());
      bench::putContactsAndExpenses(t, kContacts, 0);
      for (int i = 0; i < kArticles; ++i) {
        Article a{.id = "article-" + std::to_string(i),
                  .number = std::to_string(1000 + i),
                  .name = "Artikel " + std::to_string((i * 7919) % kArticles) + " Fliese",
                  .description = "Feinsteinzeug, rektifiziert",
                  .price = Decimal::parse("12.50")};
        textStore("articles").record(a.id).put(t, a.toJson());
      }
    });
    db->close();
    return p;
  }();
  return path;
}

std::unique_ptr<ui::StoreContext> openFirm(const std::string& file) {
  bench::guiApp();
  auto context = std::make_unique<ui::StoreContext>();
  context->setStore(Store::_load(mv::databaseFactoryIo().openDatabase(file)));
  return context;
}

const std::vector<QString>& keystrokes() {
  static const std::vector<QString> typed{"k",      "ku",      "kun",      "kund",    "kunde",
                                          "kunde ", "kunde 4", "kunde 42", "kunde 4", "kunde ",
                                          "kunde",  "kund",    "ku",       ""};
  return typed;
}

void BM_ContactsChangeNotice(benchmark::State& state) {
  auto context = openFirm(firmFile());
  ui::ContactsPageModel page;
  page.setStoreContext(context.get());
  page.componentComplete();
  for (auto _ : state) {
    emit context->changed();
    benchmark::DoNotOptimize(page.count());
  }
  state.counters["contacts"] = page.count();
}
BENCHMARK(BM_ContactsChangeNotice)->Unit(benchmark::kMillisecond);

void BM_ContactsSearchKeystroke(benchmark::State& state) {
  auto context = openFirm(firmFile());
  ui::ContactsPageModel page;
  page.setStoreContext(context.get());
  page.componentComplete();
  std::size_t i = 0;
  for (auto _ : state) {
    page.setSearchText(keystrokes()[i++ % keystrokes().size()]);
    benchmark::DoNotOptimize(page.count());
  }
}
BENCHMARK(BM_ContactsSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_ArticlesSearchKeystroke(benchmark::State& state) {
  auto context = openFirm(firmFile());
  ui::ArticlesPageModel page;
  page.setStoreContext(context.get());
  page.componentComplete();
  static const std::vector<QString> typed{"f",      "fl",   "fli", "flie", "fliese", "fliese 1",
                                          "fliese", "flie", "fli", "fl",   "f",      ""};
  std::size_t i = 0;
  for (auto _ : state) {
    page.setSearchText(typed[i++ % typed.size()]);
    benchmark::DoNotOptimize(page.count());
  }
  state.counters["articles"] = static_cast<double>(context->store()->articles.size());
}
BENCHMARK(BM_ArticlesSearchKeystroke)->Unit(benchmark::kMillisecond);

// A CSV export of another program with 5,000 contacts, into a firm that
// holds 5,000 already: read, checked against them, written in one go.
void BM_ContactsCsvImport(benchmark::State& state) {
  std::string csv = "Kundennummer;Firma;Straße;PLZ;Ort;E-Mail\r\n";
  for (int i = 0; i < 5000; ++i)
    csv += std::to_string(20000 + i) + ";Neukunde " + std::to_string(i) + " GmbH;Ringstraße " +
           std::to_string(i % 90) + ";50667;Köln;info@neu" + std::to_string(i) + ".de\r\n";
  for (auto _ : state) {
    state.PauseTiming();
    const std::string copy = (scratch().path / "import.db").string();
    fs::copy_file(firmFile(), copy, fs::copy_options::overwrite_existing);
    auto context = openFirm(copy);
    state.ResumeTiming();
    const auto rows = CsvImporter().contacts(csv);
    const ImportCount n = importContacts(*context->store(), rows);
    benchmark::DoNotOptimize(n.imported);
    state.PauseTiming();
    context.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ContactsCsvImport)->Unit(benchmark::kMillisecond)->Iterations(3);

// A firm of n contacts that hold their personal accounts already; beyond
// the 60,000 debtor numbers the fixture's accounts repeat, as only this
// benchmark's data would.
const std::string& contactsFile(int n) {
  static std::map<int, std::string> made;
  auto [it, fresh] = made.try_emplace(n);
  if (!fresh) return it->second;
  it->second = (scratch().path / ("contacts-" + std::to_string(n) + ".db")).string();
  fs::remove(it->second);
  mv::DatabaseFactoryIo factory;
  auto db = factory.openDatabase(it->second);
  db->transaction([&](mv::MervaskTransaction& t) {
    for (int i = 0; i < n; ++i) {
      ContactRecord c;
      c.id = "contact-" + std::to_string(i);
      c.number = "K" + std::to_string(i);
      c.name = "Kunde " + std::to_string((i * 7919) % n);
      c.city = "Köln";
      c.debtorAccount = std::to_string(10000 + i % 50000);
      textStore("contacts").record(c.id).put(t, c.toJson());
    }
  });
  db->close();
  return it->second;
}

// One new customer saved through the repository (number, accounts, the
// check against every other contact, its place in the list, the write with
// its audit entry); removed again untimed, so the firm keeps its size.
void BM_SaveContact(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  mv::DatabaseFactoryIo factory;
  auto store = Store::_load(factory.openDatabase(contactsFile(n)));
  benchmark::DoNotOptimize(
      store->contactNamed(ContactRole::customer, "-"));  // the index, made once
  int i = 0;
  for (auto _ : state) {
    ContactRecord c;
    c.name = "Neukunde " + std::to_string(i++);
    const ContactRecord& saved = store->saveContact(c);
    state.PauseTiming();
    const ContactRecord copy = saved;
    store->deleteContact(copy);
    state.ResumeTiming();
  }
  state.counters["contacts"] = static_cast<double>(store->contacts.size());
  store->close();
}
BENCHMARK(BM_SaveContact)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
