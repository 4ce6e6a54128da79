// Reading bills of quantities and writing the bid for a large tender: 5,000
// items of the official GAEB test tender, repeated (about 17 MB). Goals, in
// the same run: the import at most 3 × pugixml's own load of the bytes, the
// bid at most 3 × pugixml's load plus save, each load with the options the
// GAEB code needs (white space between elements kept, which alone makes
// pugixml four times slower on an indented file than its default); GAEB 2000
// and GAEB 90 files of 5,000 items each under 200 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <string>

#include "core/src/boq/gaeb.h"
#include "core/src/boq/gaeb_export.h"

namespace korvane {
namespace {

// Times the GAEB importer and the bid exporter on inputs built in memory, each built once and kept
// in a static so that building stays outside the timed loops. The XML benchmarks share largeX83(),
// which needs the corpus file, so they ask haveTender() first; prices() is derived from the same
// text by an import. The P83 and D83 texts are generated without any file, as 50 titles of kItems
// / 50 items, so kItems has to stay a multiple of 50 for them to hold exactly that many.
constexpr int kItems = 5000;

std::string officialTender() {
  std::filesystem::path p = std::filesystem::path(KORVANE_CORPORA_DIR) /
                            "gaeb/da-xml-3.3-pruefdateien/bauausfuehrung" /
                            "Pruefdatei GAEB DA XML 3.3 - Bauausfuehrung - V 04 04 2024.x83";
  // A file that can't be opened yields an empty string here, which largeX83() passes on and
  // haveTender() turns into a skipped benchmark.
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// pugixml hands over the saved document in chunks, so write() has to append; a writer is used for
// one save only, as nothing clears `out`.
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

// Pads with zeros: 7 gives "007", 186 gives "186". n must have at most three digits, since 3 -
// s.size() is unsigned and would wrap around.
std::string threeDigits(int n) {
  std::string s = std::to_string(n);
  return std::string(3 - s.size(), '0') + s;
}

// The official tender with its items repeated into titles of 27 items each,
// renumbered so that every OZ stays unique; empty when the corpus is missing.
const std::string& largeX83() {
  static const std::string text = [] {
    std::string official = officialTender();
    pugi::xml_document doc;
    if (official.empty() ||
        !doc.load_buffer(official.data(), official.size(),
                         pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration))
      return std::string();
    std::vector<pugi::xml_node> items;
    // The predicate returns false for every node, so the search walks the whole tree and collects
    // each Item. This has to happen before the copies are appended, or they would be collected
    // too.
    doc.find_node([&items](pugi::xml_node n) {
      if (std::string_view(n.name()) == "Item") items.push_back(n);
      return false;
    });
    pugi::xml_node boq = doc.child("GAEB").child("Award").child("BoQ");
    pugi::xml_node body = boq.child("BoQBody");
    // The new body goes in directly after the old one, so it takes the same place among the
    // children of BoQ. The old one must stay until the copying is done, because `items` are
    // handles into it.
    pugi::xml_node fresh = boq.insert_child_after("BoQBody", body);
    int written = 0;
    for (int title = 1; written < kItems; ++title) {
      pugi::xml_node outer = fresh.append_child("BoQCtgy");
      outer.append_attribute("RNoPart") = threeDigits(title).c_str();
      pugi::xml_node inner = outer.append_child("BoQBody").append_child("BoQCtgy");
      inner.append_attribute("RNoPart") = "001";
      pugi::xml_node list = inner.append_child("BoQBody").append_child("Itemlist");
      // Both limits count: a title ends when the official items run out, and the last title ends
      // early at kItems. With 27 items, 5,000 need 186 titles, the last holding 5.
      for (std::size_t i = 0; i < items.size() && written < kItems; ++i, ++written) {
        pugi::xml_node copy = list.append_copy(items[i]);
        copy.remove_attribute("RNoIndex");
        // Numbers restart in each title, from 1000 for i = 0 to 1260 for i = 26; the RNoPart of
        // the outer category keeps them apart.
        copy.attribute("RNoPart") = (std::to_string(1000 + 10 * static_cast<int>(i))).c_str();
      }
    }
    boq.remove_child(body);
    StringWriter w;
    doc.save(w, "", pugi::format_raw);
    return w.out;
  }();
  return text;
}

// One price for every OZ of the large tender. The map is keyed by OZ, so items sharing one would
// collapse into a single entry.
const std::map<std::string, Decimal>& prices() {
  static const std::map<std::string, Decimal> map = [] {
    std::map<std::string, Decimal> m;
    for (const GaebItem& i : GaebImporter::parse(largeX83()).items) m[i.oz] = "12.345"_d;
    return m;
  }();
  return map;
}

// On false the error is already set on `state`, and the caller must return without running its
// loop. The message is joined at compile time, so KORVANE_CORPORA_DIR has to be a string literal.
bool haveTender(benchmark::State& state) {
  if (!largeX83().empty()) return true;
  state.SkipWithError("Beispieldateien fehlen: " KORVANE_CORPORA_DIR);
  return false;
}

double seconds(const std::function<void()>& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the import and the bid ask of pugixml.
constexpr unsigned kImportOptions = pugi::parse_default | pugi::parse_ws_pcdata;
// Without parse_eol a CR LF in the text is kept as it stands instead of becoming LF. The
// parentheses matter: & binds tighter than |, so without them the flag would survive through
// parse_full.
constexpr unsigned kBidOptions = (pugi::parse_full | pugi::parse_ws_pcdata) & ~pugi::parse_eol;

// The document is local, so the measured time includes freeing the tree. load_buffer works on its
// own copy, which leaves `x` unchanged for the next round.
void load(const std::string& x, unsigned options) {
  pugi::xml_document doc;
  benchmark::DoNotOptimize(doc.load_buffer(x.data(), x.size(), options, pugi::encoding_utf8));
}

void BM_GaebPugixmlLoad(benchmark::State& state) {
  if (!haveTender(state)) return;
  const std::string& x = largeX83();
  for (auto _ : state) load(x, kImportOptions);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}
BENCHMARK(BM_GaebPugixmlLoad)->Unit(benchmark::kMillisecond);

void BM_GaebImportX83(benchmark::State& state) {
  if (!haveTender(state)) return;
  const std::string& x = largeX83();
  for (auto _ : state) benchmark::DoNotOptimize(GaebImporter::parse(x));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * x.size()));
}
BENCHMARK(BM_GaebImportX83)->Unit(benchmark::kMillisecond);

void BM_GaebBidX84(benchmark::State& state) {
  if (!haveTender(state)) return;
  const std::string& x = largeX83();
  // Fills the static map before the loop; otherwise the first timed bid would also pay for a
  // complete import.
  prices();
  for (auto _ : state) benchmark::DoNotOptimize(GaebOfferExporter::export_(x, prices()));
}
BENCHMARK(BM_GaebBidX84)->Unit(benchmark::kMillisecond);

// Both goals measured side by side, so that the machine's load weighs on
// both sides alike: the counters are the ratios.
void BM_GaebGoalsAgainstPugixml(benchmark::State& state) {
  if (!haveTender(state)) return;
  const std::string& x = largeX83();
  prices();
  double loaded = 0, imported = 0, loadSaved = 0, bidden = 0;
  // The four measurements take turns within each round and are summed over all rounds, so the
  // counters are ratios of totals: 0.5 s of loading and 1.2 s of importing give 2.4, within the
  // goal of 3.
  for (auto _ : state) {
    loaded += seconds([&x] { load(x, kImportOptions); });
    imported += seconds([&x] { benchmark::DoNotOptimize(GaebImporter::parse(x)); });
    // The baseline for the bid includes growing the output string and freeing both document and
    // string, as they live inside the lambda.
    loadSaved += seconds([&x] {
      pugi::xml_document doc;
      doc.load_buffer(x.data(), x.size(), kBidOptions, pugi::encoding_utf8);
      StringWriter w;
      doc.save(w, "", pugi::format_raw);
      benchmark::DoNotOptimize(w.out);
    });
    bidden += seconds([&x] { benchmark::DoNotOptimize(GaebOfferExporter::export_(x, prices())); });
  }
  state.counters["import/load"] = imported / loaded;
  state.counters["bid/loadSave"] = bidden / loadSaved;
  state.counters["MB"] = static_cast<double>(x.size()) / 1e6;
  // Missing a goal only changes the label and doesn't fail the run. Both texts can appear
  // together, hence the space at the end of the first.
  std::string label;
  if (imported > 3 * loaded) label += "Import über dem Ziel ";
  if (bidden > 3 * loadSaved) label += "Angebot über dem Ziel";
  state.SetLabel(label.empty() ? "Ziele erreicht" : label);
}
BENCHMARK(BM_GaebGoalsAgainstPugixml)->Unit(benchmark::kMillisecond)->Iterations(5);

std::string largeP83() {
  // LVInfo declares a level of 2 characters and a position of 4, and the OZ written below must
  // fit: title "10" and item "1000" make "101000". Titles run from 10 to 59 and items from 1000 to
  // 1099, so the widths hold.
  std::string s =
      "#begin[GAEB]\r\n#begin[Vergabe]\r\n[DP]83[end]\r\n#begin[LV]\r\n#begin[LVInfo]\r\n"
      "#begin[LVGlied]\r\n[Typ]LVStufe[end]\r\n[Laenge]2[end]\r\n#end[LVGlied]\r\n"
      "#begin[LVGlied]\r\n[Typ]Position[end]\r\n[Laenge]4[end]\r\n#end[LVGlied]\r\n#end[LVInfo]"
      "\r\n";
  for (int title = 0; title < 50; ++title) {
    std::string oz = std::to_string(10 + title);
    s += "#begin[LVBereich]\r\n[OZ]" + oz + "[end]\r\n[Bez]Titel " + oz + "[end]\r\n";
    for (int i = 0; i < kItems / 50; ++i) {
      s += "#begin[Position]\r\n[OZ]" + oz + std::to_string(1000 + i) +
           "[end]\r\n[ME]m2[end]\r\n[Menge]1.234,500[end]\r\n[EP]12,34[end]\r\n"
           "#begin[Beschreibung]\r\n[Kurztext]{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Mauerwerk "
           "KS 17,5 cm\\par}[end]\r\n[Langtext]{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 "
           "Kalksandstein-Mauerwerk der Wand, Steinfestigkeitsklasse 12, M\\'f6rtelgruppe II, "
           "einschlie\\'dflich Sto\\'dffugen\\par Dicke 17,5 cm\\par\\u8364? je m\\'b2}[end]\r\n"
           "#end[Beschreibung]\r\n#end[Position]\r\n";
    }
    s += "#end[LVBereich]\r\n";
  }
  return s + "#end[LV]\r\n#end[Vergabe]\r\n#end[GAEB]\r\n";
}

std::string largeD83() {
  // Pads or cuts the line to 74 bytes and adds a six-digit number, making 80 bytes before the line
  // feed. Every record carries the same number.
  auto rec = [](std::string line) {
    line.resize(74, ' ');
    return line + "000001\n";
  };
  std::string s = rec("00        83                                                  1122PPPPI");
  for (int title = 0; title < 50; ++title) {
    std::string oz = std::to_string(10 + title);
    s += rec("11" + oz + "       N") + rec("12Titel " + oz);
    for (int i = 0; i < kItems / 50; ++i) {
      std::string item = std::to_string(1000 + i);
      // The nine places after "21" line up with the mask 1122PPPPI of the first record: "10", two
      // blanks, "1000", one blank. Umlauts are single bytes, since a two-byte UTF-8 character
      // would shift the padding. The literal is split after \xE1 because the "f" of "fugen" would
      // otherwise be read as another hex digit.
      s += rec("21" + oz + "  " + item + " NNN         00000123450m2") +
           rec("23         00000001234 0000000152337") +
           rec("25Mauerwerk KS 17,5 cm, M\x94rtelgruppe II") +
           rec("26   Kalksandstein-Mauerwerk der Wand, Steinfestigkeitsklasse 12,") +
           rec("26   einschlie\xE1lich Sto\xE1"
               "fugen, Dicke 17,5 cm");
    }
    // Closes the title opened by record 11 with the same number.
    s += rec("31" + oz);
  }
  return s;
}

// Goal for both: under 200 ms.
void BM_GaebImportP83(benchmark::State& state) {
  static const std::string text = largeP83();
  // The same parse() takes XML, GAEB 2000 and GAEB 90; it is given only the text, so the format
  // has to be recognised from that.
  for (auto _ : state) benchmark::DoNotOptimize(GaebImporter::parse(text));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_GaebImportP83)->Unit(benchmark::kMillisecond);

void BM_GaebImportD83(benchmark::State& state) {
  static const std::string text = largeD83();
  for (auto _ : state) benchmark::DoNotOptimize(GaebImporter::parse(text));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_GaebImportD83)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
