/*
 * Serves the built-in manual from Qt resources: a fixed chapter table, the texts behind it, a
 * full-text search and the release notes. loadHelpText reads an asset once into a cache, and
 * loweredAsset derives the search form from it into a second cache; one mutex guards both.
 * searchHelp collects these forms in chapter order and hands them to search, which filters, scores
 * and cuts snippets, while searchHelpTexts feeds the same function with texts it is given. Reading
 * and converting happen outside the lock, so two threads may do the same work, and the first
 * result stored is kept. Release notes take a separate path without a cache.
 */
#include "ui/help/help_content.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace korvane::ui {

namespace {

// The position in the table is the manual's order, and search pairs texts with chapters by it; the
// number in an id is no sort key (17 stands between 05 and 06). Titles are also matched against
// tab labels, so renaming one affects chapterForTab. Hits point to these elements.
constexpr std::array<HelpChapter, 20> kChapters{{
    {"00_erste_schritte", "Erste Schritte", "flag"},
    {"01_uebersicht", "Übersicht", "dashboard"},
    {"02_angebote", "Angebote", "request_quote"},
    {"03_auftraege", "Aufträge", "task_alt"},
    {"04_rechnungen", "Rechnungen", "receipt_long"},
    {"05_lv_projekte", "LV-Projekte", "table_chart"},
    {"17_aufmassblaetter", "Aufmaßblätter", "straighten"},
    {"06_kontakte", "Kontakte", "contacts"},
    {"07_ausgaben", "Ausgaben", "receipt"},
    {"08_bank", "Bank", "account_balance"},
    {"09_kasse", "Kasse", "point_of_sale"},
    {"10_auswertungen", "Auswertungen", "insights"},
    {"18_hauptbuch", "Hauptbuch", "menu_book"},
    {"19_controlling", "Controlling", "query_stats"},
    {"16_datev", "DATEV verbinden", "cloud_upload"},
    {"11_einstellungen", "Einstellungen", "settings"},
    {"12_artikel", "Artikel", "inventory_2"},
    {"13_wiederkehrend", "Wiederkehrend", "event_repeat"},
    {"14_anlagen", "Anlagen", "domain"},
    {"15_mitarbeiter", "Mitarbeiter", "badge"},
}};

// Stored as the text of an asset that cannot be read, so the search sees these words for such a
// chapter.
constexpr std::string_view kFallback =
    "# Noch nicht verfügbar\n\nDieses Kapitel wird gerade geschrieben.";

// A text lower-cased with, for each of its UTF-16 units, the index of the
// unit of the original it came from: lower-casing may change the length
// ("İ" becomes two units), and the snippet is cut from the original.
struct Lowered {
  QString plain;
  QString lower;
  // The extra last entry is the length of the original, so a position at the end of lower can be
  // mapped too.
  std::vector<qsizetype> origin;  // lower.size() + 1 entries
};

// Adds one origin entry for each unit appended to lower. "aİb" becomes four units with the origins
// 0, 1, 1, 2 and the closing 3, so a hit on "b" at 3 leads back to 2.
Lowered lowered(QString plain) {
  Lowered out;
  out.lower.reserve(plain.size());
  out.origin.reserve(static_cast<std::size_t>(plain.size()) + 1);
  const qsizetype n = plain.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = plain[i];
    // ASCII is handled without a temporary string for each character; most of a German text takes
    // this path.
    if (c.unicode() < 0x80) {
      out.lower.append(
          QChar(c.toLatin1() >= 'A' && c.toLatin1() <= 'Z' ? c.unicode() + 32 : c.unicode()));
      out.origin.push_back(i);
      ++i;
      continue;
    }
    // A surrogate pair is lower-cased as one character, because its halves have no case of their
    // own. An unpaired half passes through as a single unit.
    const qsizetype len = c.isHighSurrogate() && i + 1 < n && plain[i + 1].isLowSurrogate() ? 2 : 1;
    const QString low = plain.mid(i, len).toLower();
    out.lower.append(low);
    for (qsizetype k = 0; k < low.size(); ++k) out.origin.push_back(i);
    i += len;
  }
  out.origin.push_back(n);
  // Moved last, since the loop reads from plain up to here.
  out.plain = std::move(plain);
  return out;
}

// Markers are stripped before lower-casing, so origin refers to the reduced text and snippets show
// no markdown markers.
Lowered loweredText(std::string_view markdown) {
  const std::string plain = plainHelpText(markdown);
  return lowered(QString::fromUtf8(plain.data(), static_cast<qsizetype>(plain.size())));
}

// Counts without overlap: "aa" occurs twice in "aaaa". The term must not be empty, or the position
// would stop advancing; queryTerms yields terms of at least two units.
int countOccurrences(const QString& text, const QString& term) {
  int count = 0;
  for (qsizetype at = text.indexOf(term); at >= 0; at = text.indexOf(term, at + term.size()))
    ++count;
  return count;
}

// Takes up to 60 units before the hit and 140 from its start, and marks each side that was cut. A
// hit at 100 in a text of 500 gives 40 to 240 with dots on both sides; a hit at 30 starts at 0
// without leading dots.
QString snippetAt(const Lowered& text, qsizetype lowerPos) {
  const QString& p = text.plain;
  const qsizetype at = text.origin[static_cast<std::size_t>(lowerPos)];
  qsizetype start = std::min(std::max<qsizetype>(at - 60, 0), p.size());
  qsizetype end = std::max<qsizetype>(std::min(at + 140, p.size()), 0);
  // Never cut a character in two.
  if (start > 0 && start < p.size() && p[start].isLowSurrogate()) --start;
  // The end moves outwards, like the start, so a character on the border is kept whole.
  if (end > 0 && end < p.size() && p[end].isLowSurrogate()) ++end;
  QString cut = p.mid(start, end - start);
  cut.replace(QChar('\n'), QChar(' '));
  cut = cut.trimmed();
  if (start > 0) cut.prepend(QString::fromUtf8("… "));
  if (end < p.size()) cut.append(QString::fromUtf8(" …"));
  return cut;
}

// Terms below two units are dropped: "a Rechnung" searches for "rechnung" alone, and a query of
// single letters has no terms and finds nothing.
std::vector<QString> queryTerms(std::string_view query) {
  const QString q = QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size())).toLower();
  std::vector<QString> terms;
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  for (const QString& t : q.split(blanks, Qt::SkipEmptyParts))
    if (t.size() >= 2) terms.push_back(t);
  return terms;
}

// texts must hold one entry per chapter in table order; the index is not checked here. The terms
// are joined by AND, but each may be found in either the title or the text.
std::vector<HelpHit> search(std::string_view query, std::span<const Lowered* const> texts) {
  const std::vector<QString> terms = queryTerms(query);
  std::vector<HelpHit> hits;
  if (terms.empty()) return hits;
  for (std::size_t i = 0; i < kChapters.size(); ++i) {
    const Lowered& text = *texts[i];
    const QString title = QString::fromUtf8(kChapters[i].title.data(),
                                            static_cast<qsizetype>(kChapters[i].title.size()))
                              .toLower();
    const bool all = std::all_of(terms.begin(), terms.end(), [&](const QString& t) {
      return text.lower.contains(t) || title.contains(t);
    });
    if (!all) continue;
    // One point per occurrence in the text and 20 per term found in the title. For "bank konto" in
    // the chapter "Bank", with 5 and 3 occurrences, the score is 8 + 20 = 28.
    int score = 0;
    for (const QString& t : terms) {
      score += countOccurrences(text.lower, t);
      if (title.contains(t)) score += 20;
    }
    // The snippet follows the first term of the query only. If that term stands in the title
    // alone, the snippet stays empty.
    const qsizetype first = text.lower.indexOf(terms.front());
    HelpHit hit{&kChapters[i], {}, score};
    if (first >= 0) hit.snippet = snippetAt(text, first).toStdString();
    hits.push_back(std::move(hit));
  }
  // Stable, so chapters with equal scores keep the manual's order.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const HelpHit& a, const HelpHit& b) { return a.score > b.score; });
  return hits;
}

// Guards textCache and loweredCache; whoever touches either map must hold it. The function-local
// static is initialised once even if two threads arrive together.
std::mutex& cacheMutex() {
  static std::mutex m;
  return m;
}

// Asset path → text; an entry is never replaced while the program runs.
std::map<std::string, std::string>& textCache() {
  static std::map<std::string, std::string> cache;
  return cache;
}

// Asset path → its reduced and lower-cased form, derived from the cached text
// once instead of on every keystroke of the search.
std::map<std::string, std::shared_ptr<const Lowered>>& loweredCache() {
  // Shared ownership lets a running search keep its form after seedHelpTextForTesting has dropped
  // the entry.
  static std::map<std::string, std::shared_ptr<const Lowered>> cache;
  return cache;
}

std::shared_ptr<const Lowered> loweredAsset(const std::string& path) {
  {
    std::lock_guard lock(cacheMutex());
    if (auto it = loweredCache().find(path); it != loweredCache().end()) return it->second;
  }
  // Done without the lock: loadHelpText takes the same non-recursive mutex and would deadlock if
  // it were held here.
  auto made = std::make_shared<const Lowered>(loweredText(loadHelpText(path)));
  std::lock_guard lock(cacheMutex());
  // emplace leaves an existing entry alone, so if another thread was faster, its form is returned
  // and this one is discarded.
  return loweredCache().emplace(path, std::move(made)).first->second;
}

// Absent and null both count as empty; another type throws with the key as message, which makes
// parseReleaseNotes give up the whole document.
std::string optionalString(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return {};
  if (!it->is_string()) throw std::invalid_argument(key);
  return it->get<std::string>();
}

// Follows the same rule as optionalString, and a single element that is no string rejects the
// list.
std::vector<std::string> optionalList(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return {};
  if (!it->is_array()) throw std::invalid_argument(key);
  std::vector<std::string> out;
  for (const auto& v : *it) {
    if (!v.is_string()) throw std::invalid_argument(key);
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

// The id "08_bank" gives "assets/hilfe/kapitel/08_bank.md". The same string is the cache key and,
// behind ":/", the resource path.
std::string HelpChapter::asset() const { return "assets/hilfe/kapitel/" + std::string(id) + ".md"; }

std::span<const HelpChapter> helpChapters() { return kChapters; }

std::string_view helpFallbackText() { return kFallback; }

// Returns a copy, so the caller holds no reference into the cache after the lock is released.
std::string loadHelpText(const std::string& path) {
  {
    std::lock_guard lock(cacheMutex());
    if (auto it = textCache().find(path); it != textCache().end()) return it->second;
  }
  // Starts with the fallback and is overwritten only after a read without error, so a partly read
  // file is not shown.
  std::string text(kFallback);
  QFile file(QStringLiteral(":/") + QString::fromStdString(path));
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = file.readAll();
    if (file.error() == QFileDevice::NoError) text.assign(bytes.constData(), bytes.size());
  }
  std::lock_guard lock(cacheMutex());
  return textCache().emplace(path, std::move(text)).first->second;
}

// Both maps change under one lock. Without the erase, a search would go on using the form derived
// from the former text.
void seedHelpTextForTesting(const std::string& path, std::string text) {
  std::lock_guard lock(cacheMutex());
  textCache()[path] = std::move(text);
  loweredCache().erase(path);
}

const HelpChapter* chapterForTab(std::string_view label) {
  for (const HelpChapter& c : kChapters)
    if (c.title == label) return &c;
  return nullptr;
}

// Works line by line and keeps the line breaks, which chapterIntro relies on: "## **Kasse**
// öffnen" becomes "Kasse öffnen".
std::string plainHelpText(std::string_view markdown) {
  std::string out;
  out.reserve(markdown.size());
  std::size_t begin = 0;
  while (true) {
    const std::size_t nl = markdown.find('\n', begin);
    std::string_view line =
        markdown.substr(begin, nl == std::string_view::npos ? std::string_view::npos : nl - begin);
    // One marker at the very start: "# " to "### ", "> ", "- " or "12. ".
    std::size_t cut = 0;
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') ++hashes;
    // Needs one to three hashes followed by a blank; "#### x" and "#x" stay as they are.
    if (hashes >= 1 && hashes <= 3 && hashes < line.size() && line[hashes] == ' ') {
      cut = hashes + 1;
    } else if (line.starts_with("> ") || line.starts_with("- ")) {
      cut = 2;
    } else {
      std::size_t digits = 0;
      while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
      // "12. Text" loses four characters, two digits plus the dot and the blank, while "2025 war"
      // has no ". " after the digits and is left alone.
      if (digits > 0 && line.substr(digits).starts_with(". ")) cut = digits + 2;
    }
    line.remove_prefix(cut);
    for (std::size_t at = 0; at < line.size();) {
      // Drops each "**" without looking for its partner. compare stops at the end of the line, so
      // a single "*" there is kept.
      if (line.compare(at, 2, "**") == 0) {
        at += 2;
      } else {
        out.push_back(line[at]);
        ++at;
      }
    }
    // Leaves before adding a line break, so the output ends with one only if the input did.
    if (nl == std::string_view::npos) break;
    out.push_back('\n');
    begin = nl + 1;
  }
  return out;
}

// Tests for terms first, so a query without any does not load the chapters.
std::vector<HelpHit> searchHelp(std::string_view query) {
  std::vector<std::shared_ptr<const Lowered>> held;
  std::vector<const Lowered*> texts;
  if (queryTerms(query).empty()) return {};
  for (const HelpChapter& c : kChapters) {
    // held owns the forms for the length of the search; texts has only raw pointers to them.
    held.push_back(loweredAsset(c.asset()));
    texts.push_back(held.back().get());
  }
  return search(query, texts);
}

std::vector<HelpHit> searchHelpTexts(std::string_view query,
                                     std::span<const std::string> chapterTexts) {
  // search indexes by chapter, so another number of texts would pair them wrongly or read past the
  // end.
  if (chapterTexts.size() != kChapters.size())
    throw std::invalid_argument("searchHelpTexts: one text per chapter");
  std::vector<Lowered> made;
  made.reserve(chapterTexts.size());
  for (const std::string& t : chapterTexts) made.push_back(loweredText(t));
  // Pointers are taken once made is complete, because a growing vector could move its elements.
  std::vector<const Lowered*> texts;
  for (const Lowered& l : made) texts.push_back(&l);
  return search(query, texts);
}

// Only the version is required. Each violation throws, so a note is never returned half filled.
ReleaseNote ReleaseNote::fromJson(const nlohmann::json& entry) {
  if (!entry.is_object()) throw std::invalid_argument("entry");
  auto version = entry.find("version");
  if (version == entry.end() || !version->is_string()) throw std::invalid_argument("version");
  ReleaseNote note;
  note.version = version->get<std::string>();
  note.datum = optionalString(entry, "datum");
  note.titel = optionalString(entry, "titel");
  note.neu = optionalList(entry, "neu");
  note.verbessert = optionalList(entry, "verbessert");
  note.behoben = optionalList(entry, "behoben");
  return note;
}

// Notes keep the order of the document; nothing sorts them, and callers treat the first as the
// current one.
std::vector<ReleaseNote> parseReleaseNotes(std::string_view json) {
  try {
    const nlohmann::json doc = nlohmann::json::parse(json);
    if (!doc.is_object()) return {};
    auto list = doc.find("versionen");
    if (list == doc.end() || !list->is_array()) return {};
    std::vector<ReleaseNote> notes;
    for (const auto& entry : *list) notes.push_back(ReleaseNote::fromJson(entry));
    return notes;
  } catch (const std::exception&) {
    return {};  // taken whole or not at all
  }
}

// Reads the resource again on each call. A file that cannot be opened gives an empty list, just as
// broken content does.
std::vector<ReleaseNote> loadReleaseNotes() {
  QFile file(QStringLiteral(":/assets/hilfe/changelog.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return parseReleaseNotes(std::string_view(bytes.constData(), bytes.size()));
}

}  // namespace korvane::ui
