/*
 * Supplies what book screens share: a list model over rows, German amount texts, a CSV builder,
 * the search for an item's store context and engine, size-limited file reading, and ledger date
 * ranges. The model answers from size and row on each request. CsvLines gathers cells into one
 * text buffer and encodes it only when the bytes are requested. The free functions keep no state
 * between calls.
 */
#include "ui/books/books_common.h"

#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>

#include "core/src/base/csv_text.h"
#include "core/src/base/money.h"
#include "core/src/render/render.h"
#include "ui/common/qstr.h"
#include "ui/shell/store_context.h"
#include "ui/startup/startup.h"

namespace korvane::ui {

// ---- BookRowsModel ----

int BookRowsModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : size();
}

QVariant BookRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= size()) return {};
  // The whole row is fetched for each role requested, so row should stay cheap.
  const BookRow r = row(index.row());
  switch (role) {
    case LeadingRole:
      return r.leading;
    case LeadingMutedRole:
      return r.leadingMuted;
    case TitleRole:
      return r.title;
    case SubtitleRole:
      return r.subtitle;
    case TrailingRole:
      return r.trailing;
    case StrongRole:
      return r.strong;
    case KeyRole:
      return r.key;
    case MenuRole:
      return r.menu;
    case StruckRole:
      return r.struck;
    case TappableRole:
      return r.tappable;
    case ErrorRole:
      return r.error;
    default:
      return {};
  }
}

// QML delegates use these names. A new role needs an entry here as well as a case in data.
QHash<int, QByteArray> BookRowsModel::roleNames() const {
  return {{LeadingRole, "leading"},   {LeadingMutedRole, "leadingMuted"},
          {TitleRole, "title"},       {SubtitleRole, "subtitle"},
          {TrailingRole, "trailing"}, {StrongRole, "strong"},
          {KeyRole, "key"},           {MenuRole, "menu"},
          {StruckRole, "struck"},     {TappableRole, "tappable"},
          {ErrorRole, "error"}};
}

// The sign becomes a letter: -50 gives "50,00 H" and 50 gives "50,00 S". Zero counts as S.
std::string sideAmount(const Decimal& balance) {
  return fmtDe(balance.abs()) + (balance.isNegative() ? " H" : " S");
}

std::string rateText(const Decimal& rate) {
  std::string s = fmtDe(rate);
  // "19,00" becomes "19", while "5,50" keeps its decimals.
  if (auto at = s.find(",00"); at != std::string::npos) s.erase(at, 3);
  return s;
}

// The separator goes before every cell but the first of a line, so no line ends in a semicolon.
// The content is not quoted here; text that may hold separators belongs in text().
CsvLines& CsvLines::cell(std::string_view raw) {
  if (!fresh_) out_ += ';';
  fresh_ = false;
  out_ += raw;
  return *this;
}

CsvLines& CsvLines::text(std::string_view text) {
  std::string flat(text);
  // Line breaks become spaces to keep each record on one line; "\r\n" leaves two spaces.
  for (char& c : flat)
    if (c == '\n' || c == '\r') c = ' ';
  return cell(csvText(flat));
}

CsvLines& CsvLines::amount(const Decimal& v) { return cell(fmtDe(v)); }

void CsvLines::end() {
  out_ += "\r\n";
  fresh_ = true;
}

QByteArray CsvLines::bytes() const { return ansiBytes(out_); }

QByteArray ansiBytes(std::string_view text) {
  const std::string b = encodeAnsi(text);
  // The size is passed explicitly and QByteArray copies the data, so the local string may go out
  // of scope.
  return QByteArray(b.data(), static_cast<qsizetype>(b.size()));
}

QString fileName(std::string_view stem, std::string_view ending) {
  // Only the stem is cleaned; the ending is appended unchanged and must bring its own dot.
  return qstr(DocumentRenderer::safeFileStem(stem) + std::string(ending));
}

StoreContext* storeContextOf(QQuickItem* item) {
  QQuickWindow* window = item ? item->window() : nullptr;
  // The nearest context wins, first along the visual parents, then along the QObject parents,
  // which can differ for popups. An item without the property yields null and the search goes on.
  for (QQuickItem* i = item; i; i = i->parentItem())
    if (auto* context = i->property("storeContext").value<StoreContext*>()) return context;
  for (QObject* o = item; o; o = o->parent())
    if (auto* context = o->property("storeContext").value<StoreContext*>()) return context;
  // A dialog over the window's overlay: the repository of the main window's shell,
  // else the one the start-up opened.
  auto* shell = window ? window->property("shell").value<QObject*>() : nullptr;
  if (auto* context = shell ? shell->property("storeContext").value<StoreContext*>() : nullptr)
    return context;
  if (window)
    if (Startup* startup = startupOf(window)) return startup->storeContext();
  return nullptr;
}

QQmlEngine* engineOf(QQuickItem* item) {
  if (!item) return nullptr;
  if (QQmlEngine* engine = qmlEngine(item)) return engine;
  // Falls back to the window's engine for an item that was not created in a QML context.
  return item->window() ? qmlEngine(item->window()) : nullptr;
}

std::optional<QByteArray> readChosenFile(StoreContext* context, const QUrl& url) {
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
  // Refused unread: the reader would hold the whole file in memory.
  if (QFileInfo(path).size() > kChosenFileLimit) {
    if (context) context->toast("Die Datei ist zu groß (höchstens 64 MiB).", true);
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (context) context->toast("Datei kann nicht gelesen werden: " + file.errorString(), true);
    return std::nullopt;
  }
  // A file that grew after the check is still read no further than the limit.
  QByteArray bytes = file.read(kChosenFileLimit + 1);
  // The one extra byte requested tells a file of exactly the limit, which is accepted, from a
  // longer one.
  if (bytes.size() > kChosenFileLimit) {
    if (context) context->toast("Die Datei ist zu groß (höchstens 64 MiB).", true);
    return std::nullopt;
  }
  // An empty file gives an empty array, which differs from nullopt for a refusal.
  return bytes;
}

// A month from 1 to 12 selects that month; any other value selects the whole fiscal year beginning
// in the given year. Year 2024, month 0 and start 4 give 1 April 2024 to 31 March 2025. A start
// month out of range counts as January.
std::pair<Date, Date> ledgerPeriod(int year, int month, int fiscalYearStartMonth) {
  if (month >= 1 && month <= 12)
    return {Date{year, month, 1}, Date{year, month, Date::daysInMonth(year, month)}};
  const int start =
      fiscalYearStartMonth >= 1 && fiscalYearStartMonth <= 12 ? fiscalYearStartMonth : 1;
  const Date from{year, start, 1};
  return {from, from.addMonths(12).addDays(-1)};
}

// Steps back one day from the first of the month, so 15 March 2025 gives 28 February 2025 and a
// January day gives 31 December of the year before.
Date endOfPreviousMonth(const Date& day) { return Date{day.year, day.month, 1}.addDays(-1); }

}  // namespace korvane::ui
