/*
 * Turns the manual, its search and the release notes into Qt values for the help pages. HelpBook
 * looks up chapters by id, finds their neighbours and reads texts and licences, keeping no result
 * between calls in the code here. HelpManualModel drives the search: setQuery starts a timer,
 * searchNow runs when it expires or when called directly, and deliver publishes the rows if their
 * generation is still the current one.
 */
#include "ui/help/help_pages.h"

#include <QFile>
#include <QTextStream>

#include "core/src/base/dates.h"
#include "core/src/base/de_format.h"
#include "ui/common/qstr.h"
#include "ui/common/screen_hooks.h"

namespace korvane::ui {

namespace {

QVariantMap chapterMap(const HelpChapter& c) {
  return {{"id", qstr(c.id)},
          {"title", qstr(c.title)},
          {"icon", qstr(c.icon)},
          {"asset", QString::fromStdString(c.asset())}};
}

// Returns -1 for an unknown id, and callers must test for it before converting to an unsigned
// index.
int chapterIndex(const QString& id) {
  const auto chapters = helpChapters();
  for (std::size_t i = 0; i < chapters.size(); ++i)
    if (qstr(chapters[i].id) == id) return static_cast<int>(i);
  return -1;
}

QStringList stringList(const std::vector<std::string>& v) {
  QStringList out;
  for (const std::string& s : v) out << QString::fromStdString(s);
  return out;
}

// A date that cannot be parsed becomes an empty text, so one bad entry does not keep the release
// notes from being shown.
std::string isoDateDe(const std::string& text) {
  try {
    return dateDe(std::optional<Date>(Date::parse(text)));
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

void installHelpHooks() { screenHooks().settings.helpInfo = QStringLiteral("HelpInfoSection.qml"); }

// Takes the first note as the running version, so it depends on the list being newest first.
QString licenceVersionLine(const std::vector<ReleaseNote>& notes) {
  return notes.empty() ? QString() : QStringLiteral("Version ") + qstr(notes.front().version);
}

// Returns the second line that is not blank, taking the first for the heading: "# Bank", a blank
// line and "Konten verbinden" give "Konten verbinden". A text with fewer such lines gives an empty
// string.
std::string chapterIntro(const std::string& markdown) {
  const std::string plain = plainHelpText(markdown);
  int seen = 0;
  std::size_t begin = 0;
  while (begin <= plain.size()) {
    std::size_t nl = plain.find('\n', begin);
    if (nl == std::string::npos) nl = plain.size();
    const std::string line = plain.substr(begin, nl - begin);
    // The counter stands behind the && so that blank lines do not raise it.
    if (QString::fromStdString(line).trimmed().size() > 0 && ++seen == 2) return line;
    begin = nl + 1;
  }
  return {};
}

// Marks the first note as current by position, without comparing versions.
QVariantList releaseNoteRows(const std::vector<ReleaseNote>& notes) {
  QVariantList rows;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const ReleaseNote& n = notes[i];
    rows.push_back(QVariantMap{
        {"version", QString::fromStdString(n.version)},
        {"current", i == 0},
        {"date", QString::fromStdString(n.datum.empty() ? std::string() : isoDateDe(n.datum))},
        {"title", QString::fromStdString(n.titel)},
        {"neu", stringList(n.neu)},
        {"verbessert", stringList(n.verbessert)},
        {"behoben", stringList(n.behoben)}});
  }
  return rows;
}

QVariantList HelpBook::chapters() const {
  QVariantList out;
  for (const HelpChapter& c : helpChapters()) out.push_back(chapterMap(c));
  return out;
}

QVariantMap HelpBook::chapter(const QString& id) const {
  const int i = chapterIndex(id);
  return i < 0 ? QVariantMap() : chapterMap(helpChapters()[static_cast<std::size_t>(i)]);
}

// A label without a chapter of that title opens the first chapter. The call is qualified because
// the member of the same name would hide the free function.
QString HelpBook::chapterForTab(const QString& label) const {
  const HelpChapter* c = korvane::ui::chapterForTab(label.toStdString());
  return qstr((c ? *c : helpChapters().front()).id);
}

QString HelpBook::previousId(const QString& id) const {
  const int i = chapterIndex(id);
  return i > 0 ? qstr(helpChapters()[static_cast<std::size_t>(i - 1)].id) : QString();
}

// The test for i >= 0 matters: an unknown id is -1, and i + 1 would otherwise lead to the first
// chapter.
QString HelpBook::nextId(const QString& id) const {
  const int i = chapterIndex(id);
  const int n = static_cast<int>(helpChapters().size());
  return i >= 0 && i + 1 < n ? qstr(helpChapters()[static_cast<std::size_t>(i + 1)].id) : QString();
}

QString HelpBook::text(const QString& asset) const {
  return QString::fromStdString(loadHelpText(asset.toStdString()));
}

QVariantList HelpBook::releaseNotes() const { return releaseNoteRows(loadReleaseNotes()); }

QString HelpBook::versionLine() const { return licenceVersionLine(loadReleaseNotes()); }

// Each index line reads "name|file": "Foo|foo" shows Foo with the text of :/licences/foo.txt.
// Lines without a bar or with an empty name are skipped, and so are entries whose text cannot be
// opened.
QVariantList HelpBook::licences() const {
  QVariantList out;
  QFile index(QStringLiteral(":/licences/index.txt"));
  if (!index.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& raw : index.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    const qsizetype bar = line.indexOf(QChar('|'));
    if (bar <= 0) continue;
    QFile text(QStringLiteral(":/licences/") + line.mid(bar + 1) + QStringLiteral(".txt"));
    if (!text.open(QIODevice::ReadOnly)) continue;
    out.push_back(
        QVariantMap{{"name", line.left(bar)}, {"text", QString::fromUtf8(text.readAll())}});
  }
  return out;
}

HelpManualModel::HelpManualModel(QObject* parent) : QObject(parent) {
  // Single shot, so a pause in typing leads to one search and not to a repeating one.
  debounce_.setSingleShot(true);
  debounce_.setInterval(kDebounceMs);
  connect(&debounce_, &QTimer::timeout, this, &HelpManualModel::searchNow);
}

void HelpManualModel::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  emit queryChanged();
  debounce_.start();  // a keystroke within the wait starts it again
}

// Reads all chapters through loadHelpText, so their texts are already cached when the first search
// needs them. The map is built aside and published with one signal.
void HelpManualModel::loadIntros() {
  QVariantMap intros;
  for (const HelpChapter& c : helpChapters())
    intros.insert(qstr(c.id), QString::fromStdString(chapterIntro(loadHelpText(c.asset()))));
  intros_ = intros;
  emit introsChanged();
}

void HelpManualModel::searchNow() {
  // A direct call may come while the timer is running; stopping it avoids a second search for the
  // same query.
  debounce_.stop();
  const unsigned generation = startSearch();
  const QString q = query_;
  std::vector<HelpHit> hits;
  // A blank query skips the search but is still delivered, which clears the former hits.
  if (!q.trimmed().isEmpty()) hits = searchHelp(q.toStdString());
  deliver(generation, q, std::move(hits));
}

// Results of an outdated generation are dropped before any state changes, so they cannot overwrite
// newer hits.
void HelpManualModel::deliver(unsigned generation, const QString& query,
                              std::vector<HelpHit> hits) {
  if (generation != generation_) return;  // a newer search has started
  ++searchesRun_;
  // Tells whether a query is active, not whether work is going on, so an empty list with a query
  // can be told from no query at all.
  searching_ = !query.trimmed().isEmpty();
  hits_.clear();
  if (searching_) {
    for (const HelpHit& h : hits) {
      QVariantMap row = chapterMap(*h.chapter);
      row.insert("snippet", QString::fromStdString(h.snippet));
      row.insert("score", h.score);
      hits_.push_back(row);
    }
  }
  emit hitsChanged();
}

}  // namespace korvane::ui
