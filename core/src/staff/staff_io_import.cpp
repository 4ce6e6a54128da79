/*
 * Reads working times from spreadsheets, delimited text and the text of PDFs. A table file first
 * becomes CellRows, through _xlsxRows or CsvImporter; the two fromRows methods then find a header
 * row, map its cells to keys by a rule list and read the rows below by key. PDF text has no
 * columns, so fromText cuts it at the dates and searches each piece with patterns. The staff
 * import yields ImportedTime, which exists compares with an employee's times and toWorkTime turns
 * into a WorkTime; the hour list yields TimeSheetRow.
 */
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <pugixml.hpp>

#include "core/src/bank/csv_import.h"
#include "core/src/base/errors.h"
#include "core/src/base/regex.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"
#include "core/src/staff/staff_io.h"

namespace korvane {
namespace {

// ---- Plain text helpers ----

std::string lowerTrimmed(std::string_view s) { return lowerText(trimSpace(s)); }

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A number as a spreadsheet or a user writes it, the whole text; none otherwise.
std::optional<double> plainNumber(std::string_view s) {
  // from_chars knows only the decimal point and skips no spaces, so callers trim the text and
  // replace a comma first. It also accepts "inf" and "nan", which the isfinite test turns away.
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::int64_t roundedMinutes(double v) { return static_cast<std::int64_t>(std::llround(v)); }

// Expects digits that a pattern has already matched, four at most here; a number too large for int
// would come back as 0.
int toInt(std::string_view digits) {
  int v = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return v;
}

// ---- Column maps ----

struct ColumnRule {
  std::string_view key;
  std::vector<std::string_view> equals;
  std::vector<std::string_view> prefixes;
};

// `cell` must be trimmed and in lower case already, as the rules are. "stunden gesamt" fits the
// prefix "stunden", while "std" has to be the whole cell.
bool fits(const ColumnRule& rule, std::string_view cell) {
  for (std::string_view e : rule.equals)
    if (cell == e) return true;
  for (std::string_view p : rule.prefixes)
    if (cell.substr(0, p.size()) == p) return true;
  return false;
}

using ColumnMap = std::map<std::string, std::size_t, std::less<>>;

// Each cell gets the key of the first rule that fits, or of the last one
// when `lastWins`; a key keeps the first column that yields it.
ColumnMap columnsOf(const std::vector<std::string>& row, const std::vector<ColumnRule>& rules,
                    bool lastWins) {
  ColumnMap map;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::string cell = lowerTrimmed(row[i]);
    const ColumnRule* hit = nullptr;
    for (const ColumnRule& r : rules) {
      if (!fits(r, cell)) continue;
      hit = &r;
      if (!lastWins) break;
    }
    // emplace leaves an existing key alone: with "Datum" in columns 0 and 3, the date is read from
    // column 0.
    if (hit) map.emplace(std::string(hit->key), i);
  }
  return map;
}

// A column the header lacks and a row too short to reach it both give an empty text, so callers
// need no separate test for either.
std::string cellOf(const std::vector<std::string>& row, const ColumnMap& map,
                   std::string_view key) {
  auto it = map.find(key);
  if (it == map.end() || it->second >= row.size()) return {};
  return std::string(trimSpace(row[it->second]));
}

// The keys are what fromRows looks up through cellOf, so a key renamed here has to change there
// too. "beginn" and "ende" are prefixes, so longer headings that start with them also count.
const std::vector<ColumnRule>& staffRules() {
  static const std::vector<ColumnRule> kRules = {
      {"date", {"datum", "date"}, {}},
      {"start", {"von", "start", "kommen"}, {"beginn"}},
      {"end", {"bis", "gehen"}, {"ende"}},
      {"break", {}, {"pause"}},
      {"hours", {"std", "std.", "dauer", "hours", "arbeitszeit"}, {"stunden"}},
      {"project", {"auftrag"}, {"projekt", "baustelle"}},
      {"activity", {"leistung", "beschreibung"}, {"tätigkeit", "taetigkeit"}},
      {"person", {"name", "person", "monteur"}, {"mitarbeiter"}},
  };
  return kRules;
}

// Differs from the staff rules: "tag" also names the date, there is a place, and there are no
// columns for start, end or break.
const std::vector<ColumnRule>& hourListRules() {
  static const std::vector<ColumnRule> kRules = {
      {"date", {"datum", "date", "tag"}, {}},
      {"hours", {"std", "std.", "hours", "dauer"}, {"stunden"}},
      {"project", {"project", "auftrag"}, {"projekt", "baustelle"}},
      {"activity", {"leistung", "beschreibung", "activity"}, {"tätigkeit", "taetigkeit"}},
      {"person", {"name", "person", "monteur"}, {"mitarbeiter"}},
      {"place", {"ort", "einsatzort"}, {}},
  };
  return kRules;
}

// The break of a row in minutes: h:mm, whole minutes ("30", "30 min"),
// decimal hours ("0,5", "0,5 h"), or a spreadsheet's fraction of a day
// (0:30 is stored as 0.0208333). Empty is no break; none when unreadable or
// longer than a day, and the row is skipped then.
std::optional<std::int64_t> breakMinutesOf(std::string_view text) {
  std::string t = lowerTrimmed(text);
  if (t.empty()) return 0;
  static const Regex kClock(R"(^(\d{1,2}):(\d{2})$)");
  static const Regex kWithUnit(R"(^([0-9.,]+)\s*(min\.?|minuten|m|h|std\.?|stunden)$)");
  std::optional<std::int64_t> minutes;
  if (auto m = kClock.search(t)) {
    int h = toInt(*m->groups[1]), mm = toInt(*m->groups[2]);
    // With 60 minutes or more `minutes` stays empty, and the range check at the end gives none.
    if (mm < 60) minutes = h * 60 + mm;
  } else if (auto u = kWithUnit.search(t)) {
    std::string number(*u->groups[1]);
    std::replace(number.begin(), number.end(), ',', '.');
    if (auto v = plainNumber(number))
      minutes = roundedMinutes(u->groups[2]->front() == 'm' ? *v : *v * 60);
  } else {
    std::string number = t;
    // Noted before the comma is replaced, since it tells typed hours from a stored fraction of a
    // day: "0,5" is half an hour, 30 minutes, but "0.5" is half a day, 720 minutes.
    bool comma = number.find(',') != std::string::npos;
    std::replace(number.begin(), number.end(), ',', '.');
    if (auto v = plainNumber(number)) {
      // An exponent counts as a fraction too, because a small stored value may be written as
      // 2.08333e-2.
      bool whole = number.find_first_of(".e") == std::string::npos;
      if (whole)
        minutes = roundedMinutes(*v);
      else if (!comma && *v > 0 && *v < 1)
        minutes = roundedMinutes(*v * 1440);
      else
        minutes = roundedMinutes(*v * 60);
    }
  }
  if (!minutes || *minutes < 0 || *minutes > 1440) return std::nullopt;
  return minutes;
}

bool validClock(int h, int m) { return h <= 24 && m < 60; }

// ---- XLSX ----

constexpr std::uint64_t kPartLimit = 64ull << 20;
constexpr std::size_t kRowLimit = 1'048'576;  // the most rows a worksheet can have
constexpr std::size_t kCellLimit = 4'000'000;
// The text all cells of a sheet hold together: one shared string of a few
// megabytes named by thousands of cells would otherwise fill the memory.
constexpr std::size_t kSheetTextLimit = 64u << 20;
constexpr std::size_t kMaxColumn = 16'384;  // XFD

const char* const kNotExcel = "Die Datei ist keine lesbare Excel-Datei.";

// Holds an open archive for its whole life: the constructor either opens it or throws. The bytes
// are not copied, so they must outlive the reader.
class ZipReader {
 public:
  explicit ZipReader(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source) {
      archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
      // A successful open takes over the source; after a failed one it still belongs to the caller
      // and has to be freed here.
      if (!archive_) zip_source_free(source);
    }
    zip_error_fini(&error);
    if (!archive_) throw FormatError(kNotExcel);
  }
  // Closes the archive without writing anything. Copying is deleted because two readers would
  // discard the same handle.
  ~ZipReader() { zip_discard(archive_); }
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    zip_int64_t n = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < n; ++i)
      if (const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0))
        out.emplace_back(name);
    return out;
  }

  // The part's bytes, none when the archive has no such entry.
  std::optional<std::string> read(const std::string& name) const {
    // A missing entry is a normal answer, as a workbook may have no shared strings; an entry that
    // exists but cannot be opened or inflated throws.
    zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
    if (index < 0) return std::nullopt;
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(
        zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0), &zip_fclose);
    if (!file) throw FormatError(kNotExcel);
    std::string out;
    char buffer[1 << 16];
    for (;;) {
      zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
      if (n < 0) throw FormatError(kNotExcel);
      if (n == 0) break;
      // The stated size may lie: the limit holds for what is inflated.
      if (out.size() + static_cast<std::uint64_t>(n) > kPartLimit)
        throw FormatError("Die Excel-Datei ist zu groß zum Einlesen.");
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  zip_t* archive_ = nullptr;
};

// Drops a namespace prefix, so that "x:row" and "row" are treated alike.
std::string_view localName(const char* name) {
  std::string_view n(name);
  auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// load_buffer parses a copy of its own, so `bytes` may go away while `doc` is still in use.
void parseXml(pugi::xml_document& doc, const std::string& bytes) {
  pugi::xml_parse_result r =
      doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!r) throw FormatError("Die Excel-Datei ist beschädigt (fehlerhaftes XML).");
}

// Every element of that local name below `root`, in document order,
// without recursion.
template <typename F>
void eachElement(const pugi::xml_node& root, std::string_view name, F&& f) {
  pugi::xml_node n = root.first_child();
  while (n) {
    // A matching element is handed over whole and not entered, so one of the same name inside it
    // is not reported separately. Other elements are searched through their children.
    if (n.type() == pugi::node_element && localName(n.name()) == name) {
      f(n);
    } else if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling() && n != root) n = n.parent();
    // The climb stops at the first ancestor with a next sibling, or at `root`, which means that
    // everything below it has been seen.
    if (!n || n == root) break;
    n = n.next_sibling();
  }
}

// The texts of all `t` elements below a node, joined.
std::string texts(const pugi::xml_node& node) {
  // Formatted text is split into several runs; "Bau" and "stelle" in two `t` elements give
  // "Baustelle".
  std::string out;
  eachElement(node, "t", [&](const pugi::xml_node& t) { out += t.text().get(); });
  return out;
}

// Looks at direct children only; the empty node returned when there is none tests as false.
pugi::xml_node childNamed(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && localName(c.name()) == name) return c;
  return {};
}

// 1 for A, 27 for AA; 0 for a reference without letters or past XFD.
std::size_t columnOf(std::string_view ref) {
  // Base 26 without a zero digit: AA is 1 * 26 + 1 = 27, XFD is 16384. Reading stops at the row
  // number, and the check inside the loop keeps a long run of letters from overflowing.
  std::size_t col = 0, i = 0;
  for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
    col = col * 26 + static_cast<std::size_t>(ref[i] - 'A' + 1);
    if (col > kMaxColumn) return 0;
  }
  return col;
}

}  // namespace

// ---- TimeSheetReader ----

CellRows TimeSheetReader::_xlsxRows(std::string_view bytes) {
  ZipReader zip(bytes);
  std::vector<std::string> shared;
  // The shared strings come first because the cells name them by their index in this list.
  if (auto part = zip.read("xl/sharedStrings.xml")) {
    pugi::xml_document doc;
    parseXml(doc, *part);
    // Made valid once here, not again for every cell that names it.
    eachElement(doc, "si",
                [&](const pugi::xml_node& si) { shared.push_back(lenientUtf8(texts(si))); });
  }
  static const Regex kSheet(R"(^xl/worksheets/sheet\d+\.xml$)");
  std::vector<std::string> sheets;
  for (std::string& name : zip.names())
    if (kSheet.search(name)) sheets.push_back(std::move(name));
  if (sheets.empty()) throw FormatError("Keine Tabelle in der Excel-Datei.");
  // Sorted as text, sheet1.xml comes before sheet2.xml and sheet10.xml; only the first name is
  // read.
  std::sort(sheets.begin(), sheets.end());

  pugi::xml_document doc;
  parseXml(doc, *zip.read(sheets.front()));
  CellRows rows;
  std::size_t cells = 0;
  std::size_t textBytes = 0;
  // Rows are appended as they appear and their row numbers are not read, so rows the file leaves
  // out do not count towards the 15 or 20 rows searched for a header.
  eachElement(doc, "row", [&](const pugi::xml_node& rowNode) {
    if (rows.size() == kRowLimit) throw FormatError("Die Excel-Datei hat zu viele Zeilen.");
    std::vector<std::string> row;
    for (pugi::xml_node c = rowNode.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || localName(c.name()) != "c") continue;
      pugi::xml_attribute ref = c.attribute("r");
      // A cell without a reference gets column 1, which needs no padding, so it lands directly
      // behind the cell before it. A reference that points back into the filled part is appended
      // the same way.
      std::size_t column = ref ? columnOf(ref.value()) : 1;
      if (column == 0)
        throw FormatError("Die Excel-Datei enthält einen ungültigen Zellbezug „" +
                          lenientUtf8(cutChars(ref.value(), 20)) + "“.");
      std::string value;
      if (pugi::xml_node v = childNamed(c, "v"))
        value = v.text().get();
      else
        value = texts(c);
      const bool sharedText = std::string_view(c.attribute("t").value()) == "s";
      // A pointer, so that a long shared string is copied only after the limits below have been
      // checked.
      const std::string* text = &value;
      if (sharedText) {
        std::size_t index = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
        bool whole = ec == std::errc() && end == value.data() + value.size() && !value.empty();
        static const std::string kNone;
        // An index that is unreadable or past the list gives an empty cell; the import goes on.
        text = whole && index < shared.size() ? &shared[index] : &kNone;
      }
      // Counts the blank cells of a gap as well: E1 in an empty row adds 5, four blanks and the
      // cell itself. Counting before the padding lets the limit stop a sheet of wide gaps before
      // memory is spent on them.
      cells += column > row.size() ? column - row.size() : 1;
      textBytes += text->size();
      if (cells > kCellLimit || textBytes > kSheetTextLimit)
        throw FormatError("Die Excel-Datei ist zu groß zum Einlesen.");
      while (row.size() + 1 < column) row.emplace_back();
      // Shared strings were made valid UTF-8 when they were read; the cell's own text is done
      // here.
      row.push_back(sharedText ? *text : lenientUtf8(value));
    }
    rows.push_back(std::move(row));
  });
  return rows;
}

std::optional<Date> TimeSheetReader::parseDate(std::string_view text) {
  std::string_view t = trimSpace(text.substr(0, text.find('/')));
  if (t.empty()) return std::nullopt;
  static const Regex kGerman(R"(^(\d{1,2})\.(\d{1,2})\.(\d{2,4})$)");
  if (auto m = kGerman.search(t)) {
    int day = toInt(*m->groups[1]), month = toInt(*m->groups[2]), year = toInt(*m->groups[3]);
    // "26" becomes 2026, and "99" becomes 2099.
    if (year < 100) year += 2000;
    // 31.02.2026 is a typing error, not 3 March.
    if (!Date::isValid(year, month, day)) return std::nullopt;
    return Date{year, month, day};
  }
  // A text that LocalDateTime cannot parse is no error here; it goes on to the serial number test
  // and normally ends as none.
  if (t.size() >= 10 && t[4] == '-') {
    try {
      return LocalDateTime::parse(t).date();
    } catch (const FormatError&) {
    } catch (const ArgumentError&) {
    }
  }
  // Day 0 is 30 December 1899, so 46086 is 5 March 2026; a time of day behind the point is cut
  // off. The bounds keep ordinary numbers, such as a lone year 2026, from being taken as dates.
  if (auto v = plainNumber(t); v && *v > 30000 && *v < 80000)
    return Date{1899, 12, 30}.addDays(static_cast<std::int64_t>(*v));
  return std::nullopt;
}

std::optional<Decimal> TimeSheetReader::parseHours(std::string_view text) {
  std::string t;
  // Spaces are removed inside the text as well, so "7, 5" reads as 7,5.
  for (char c : trimSpace(text))
    if (c != ' ') t += c;
  if (t.empty()) return std::nullopt;
  static const Regex kClock(R"(^(\d+):(\d{2})$)");
  if (auto m = kClock.search(t)) {
    Decimal h;
    int minutes = toInt(*m->groups[2]);
    if (minutes >= 60 || !Decimal::tryParse(*m->groups[1], h)) return std::nullopt;
    // "7:45" gives 7 + 45/60 = 7.75. The hours are not limited to a day, so a sum such as 38:30 is
    // read too.
    return h + exactOrCut(minutes, 60, 4);
  }
  std::replace(t.begin(), t.end(), ',', '.');
  Decimal d;
  if (!Decimal::tryParse(t, d)) return std::nullopt;
  return d;
}

std::vector<TimeSheetRow> TimeSheetReader::fromRows(const CellRows& rows) {
  // rows.size() stands for "no header found", which also covers an empty table.
  std::size_t header = rows.size();
  ColumnMap map;
  for (std::size_t i = 0; i < rows.size() && i < 15; ++i) {
    // Rebuilt for every candidate row; the break leaves the header's own map in place for the rows
    // below.
    map = columnsOf(rows[i], hourListRules(), false);
    if (map.count("date") && map.count("hours")) {
      header = i;
      break;
    }
  }
  if (header == rows.size()) throw FormatError("Keine Spalten „Datum“ und „Stunden“ gefunden.");
  std::vector<TimeSheetRow> out;
  for (std::size_t i = header + 1; i < rows.size(); ++i) {
    const auto& row = rows[i];
    auto date = parseDate(cellOf(row, map, "date"));
    auto hours = parseHours(cellOf(row, map, "hours"));
    // This also passes over blank lines, repeated headers and sum lines without a date.
    if (!date || !hours || *hours <= 0) continue;
    // Filled by position, so the order has to follow the members of TimeSheetRow.
    out.push_back({*date, *hours, cellOf(row, map, "project"), cellOf(row, map, "activity"),
                   cellOf(row, map, "person"), cellOf(row, map, "place")});
  }
  return out;
}

std::vector<TimeSheetRow> TimeSheetReader::read(std::string_view bytes, std::string_view fileName) {
  // The name decides, not the content: bytes that are no ZIP archive under an .xlsx name end in
  // the FormatError of ZipReader.
  if (endsWith(lowerText(fileName), ".xlsx")) return fromRows(_xlsxRows(bytes));
  return fromRows(CsvImporter::rows(lenientUtf8(bytes)));
}

// ---- StaffTimeImport ----

std::optional<std::int64_t> StaffTimeImport::_hm(std::string_view text) {
  std::string_view t = trimSpace(text);
  if (t.empty()) return std::nullopt;
  // A spreadsheet stores 06:00 as 0.25, which is no clock time 0.25 (a
  // written clock time before 1 o'clock has two digits, 00.25).
  static const Regex kFraction(R"(^0\.\d+$)");
  // A stored fraction must not reach parseHm: 0.25 goes on to the calculation below and gives 0.25
  // * 1440 = 360 minutes, 06:00.
  if (!kFraction.search(t))
    if (auto m = WorkTime::parseHm(t)) return m;
  std::string number(t);
  std::replace(number.begin(), number.end(), ',', '.');
  // Spreadsheets store a time as a fraction of the day; 0 is midnight and
  // 1 the end of the day.
  if (auto v = plainNumber(number); v && *v >= 0 && *v <= 1) return roundedMinutes(*v * 1440);
  return std::nullopt;
}

std::vector<ImportedTime> StaffTimeImport::fromRows(const CellRows& rows) {
  std::size_t header = rows.size();
  ColumnMap map;
  for (std::size_t i = 0; i < rows.size() && i < 20; ++i) {
    map = columnsOf(rows[i], staffRules(), true);
    // Hours alone are enough, and so are start and end together; a header with only one of the two
    // clock times is passed over.
    if (map.count("date") && (map.count("hours") || (map.count("start") && map.count("end")))) {
      header = i;
      break;
    }
  }
  if (header == rows.size())
    throw FormatError("Keine Spalten „Datum“ und „Stunden“ bzw. „Beginn“/„Ende“ gefunden.");
  std::vector<ImportedTime> out;
  for (std::size_t i = header + 1; i < rows.size(); ++i) {
    const auto& row = rows[i];
    auto date = TimeSheetReader::parseDate(cellOf(row, map, "date"));
    if (!date) continue;
    const std::string startText = cellOf(row, map, "start"), endText = cellOf(row, map, "end");
    ImportedTime t{.date = *date, .start = _hm(startText), .end = _hm(endText)};
    // A time that is written but impossible (27:80) is not dropped silently
    // into an hours-only entry.
    if ((!startText.empty() && !t.start) || (!endText.empty() && !t.end)) continue;
    t.hours = TimeSheetReader::parseHours(cellOf(row, map, "hours"));
    // With both clock times the hours may be missing or unreadable. With one or none, the row
    // needs hours above zero.
    if ((!t.start || !t.end) && (!t.hours || *t.hours <= 0)) continue;
    // Read after the times, and an unreadable break drops the whole row, because taking it as 0
    // would overstate the hours worked.
    auto breakMinutes = breakMinutesOf(cellOf(row, map, "break"));
    if (!breakMinutes) continue;
    t.breakMinutes = *breakMinutes;
    t.person = cellOf(row, map, "person");
    t.project = cellOf(row, map, "project");
    t.activity = cellOf(row, map, "activity");
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<ImportedTime> StaffTimeImport::fromText(std::string_view input) {
  std::string text;
  for (char c : input)
    if (c != '\r') text += c;
  text = lenientUtf8(text);
  static const Regex kDate(R"((\d{1,2})\.(\d{1,2})\.(\d{2,4}))");
  static const Regex kTime(R"((?<![\d,.])(\d{1,2}):(\d{2})(?![\d]))");
  // The guards on both sides keep parts of longer figures out: nothing in "1.234,50" matches,
  // while "7,50" does.
  static const Regex kDec(R"((?<![\d.:])(\d{1,2},\d{1,2})(?![\d,.:]))");
  static const Regex kStop(
      R"((Soll|Geleistet|Angerechnet|Saldo|Summe|Gesamt|Unterschrift|Seite \d))",
      Regex::kIgnoreCase);
  static const Regex kPause(R"(Pause\D{0,4}(\d{1,3}))", Regex::kIgnoreCase);
  // A bare number directly behind the second clock time is taken as the break. The guard keeps the
  // 8 of "8,50" from being read as 8 minutes.
  static const Regex kAfterTime(R"(^\s*(\d{1,3})(?![\d,:.]))");
  static const Regex kWeekday(R"(\b(Mo|Di|Mi|Do|Fr|Sa|So)\b)");
  static const Regex kNumber(R"(\b\d+\b)");
  static const Regex kPauseWord("pause", Regex::kIgnoreCase);
  static const Regex kSpaces(R"(\s+)");

  std::vector<Regex::Match> dates;
  // All date matches are collected first, because each entry's text ends where the next date
  // begins. An impossible date, skipped later, still closes the entry before it.
  for (auto m = kDate.search(text); m; m = kDate.search(text, m->end)) dates.push_back(*m);
  std::vector<ImportedTime> out;
  for (std::size_t i = 0; i < dates.size(); ++i) {
    const Regex::Match& d = dates[i];
    std::size_t segEnd = i + 1 < dates.size() ? dates[i + 1].begin : text.size();
    std::string segment = text.substr(d.end, segEnd - d.end);
    // Cuts off totals and footers, whose figures would otherwise count as times or hours of the
    // last day before them.
    if (auto stop = kStop.search(segment)) segment.resize(stop->begin);

    int day = toInt(*d.groups[1]), month = toInt(*d.groups[2]), year = toInt(*d.groups[3]);
    if (year < 100) year += 2000;
    if (!Date::isValid(year, month, day)) continue;

    std::vector<Regex::Match> times;
    for (auto m = kTime.search(segment); m; m = kTime.search(segment, m->end)) times.push_back(*m);
    std::vector<std::string> decimals;
    for (auto m = kDec.search(segment); m; m = kDec.search(segment, m->end))
      decimals.emplace_back(*m->groups[1]);
    // A single clock time is not enough. With a decimal beside it, the entry keeps the hours only.
    if (times.size() < 2 && decimals.empty()) continue;

    ImportedTime t{.date = Date{year, month, day}};
    if (times.size() >= 2) {
      // The first two clock times are start and end; further ones are ignored, though the activity
      // is cleared of them too.
      int h1 = toInt(*times[0].groups[1]), m1 = toInt(*times[0].groups[2]);
      int h2 = toInt(*times[1].groups[1]), m2 = toInt(*times[1].groups[2]);
      if (!validClock(h1, m1) || !validClock(h2, m2)) continue;
      t.start = h1 * 60 + m1;
      t.end = h2 * 60 + m2;
    }
    if (!decimals.empty()) {
      std::string dec = decimals.front();
      std::replace(dec.begin(), dec.end(), ',', '.');
      // The pattern admits only digits around one comma, so after the replacement parse gets a
      // plain number such as 7.50.
      t.hours = Decimal::parse(dec);
    }
    // A break named by its word wins over a bare number. "07:00 16:00 Pause 30" and "07:00 16:00
    // 30" both give 30 minutes.
    if (auto p = kPause.search(segment))
      t.breakMinutes = toInt(*p->groups[1]);
    else if (times.size() >= 2)
      if (auto n = kAfterTime.search(std::string_view(segment).substr(times[1].end)))
        t.breakMinutes = toInt(*n->groups[1]);

    // The activity is what remains once the recognised parts are gone. Clock times and decimals
    // have to go before the plain numbers, or "07:00" would leave its colon behind. "Do 07:00
    // 16:00 Pause 30 Montage" ends as "Montage".
    std::string activity = kTime.replaceAll(segment, " ");
    activity = kDec.replaceAll(activity, " ");
    activity = kWeekday.replaceAll(activity, " ");
    activity = kNumber.replaceAll(activity, " ");
    activity = kPauseWord.replaceAll(activity, " ");
    activity = kSpaces.replaceAll(activity, " ");
    t.activity = cutChars(trimSpace(activity), 120);
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<ImportedTime> StaffTimeImport::read(std::string_view bytes, std::string_view fileName,
                                                std::optional<std::string_view> pdfText) {
  const std::string name = lowerText(fileName);
  // The PDF bytes themselves are not read; without extracted text the result is an empty list, not
  // an error.
  if (endsWith(name, ".pdf")) return fromText(pdfText.value_or(""));
  if (endsWith(name, ".xlsx")) return fromRows(TimeSheetReader::_xlsxRows(bytes));
  return fromRows(CsvImporter::rows(lenientUtf8(bytes)));
}

std::optional<std::string> StaffTimeImport::projectFor(std::string_view text,
                                                       const std::vector<Project>& projects) {
  const std::string t = lowerTrimmed(text);
  if (t.empty()) return std::nullopt;
  // Gives the id only if exactly one project matches; a second match means none, so that times are
  // not booked on a guess.
  auto onlyOne = [&](auto&& match) -> std::optional<std::string> {
    const Project* found = nullptr;
    for (const Project& p : projects) {
      if (!match(p)) continue;
      if (found) return std::nullopt;
      found = &p;
    }
    if (!found) return std::nullopt;
    return found->id;
  };
  // No exact match and several exact matches look alike here, so both go on to the looser search.
  if (auto exact = onlyOne(
          [&](const Project& p) { return lowerText(p.name) == t || lowerText(p.number) == t; }))
    return exact;
  return onlyOne([&](const Project& p) {
    // Very short names occur inside many words, and an empty name would be found in every text.
    // Project numbers are not compared in this pass.
    if (codePointCount(p.name) < 3) return false;
    std::string name = lowerText(p.name);
    return t.find(name) != std::string::npos || name.find(t) != std::string::npos;
  });
}

bool StaffTimeImport::exists(const Employee& employee, const ImportedTime& imported) {
  // Compared in its stored form: toWorkTime drops a start without an end, so such an entry is
  // matched by its hours.
  const WorkTime w = imported.toWorkTime();
  return std::any_of(employee.times.begin(), employee.times.end(), [&](const WorkTime& e) {
    if (e.date != w.date) return false;
    // The end is not compared, so an existing entry with the same start but another end still
    // counts as present.
    if (w.start) return e.start == w.start;
    return !e.start && e.workedHours() == w.workedHours();
  });
}

WorkTime ImportedTime::toWorkTime(std::optional<std::string> projectId) const {
  WorkTime w;
  w.date = date;
  // The two forms exclude each other: with both clock times the imported hours are dropped,
  // otherwise a lone clock time and the break are. The person and the project text are not carried
  // over; the caller resolves the project and passes its id.
  if (start && end) {
    w.start = start;
    w.end = end;
    w.breakMinutes = breakMinutes;
  } else {
    w.hours = hours;
  }
  w.projectId = std::move(projectId);
  w.activity = activity;
  return w;
}

}  // namespace korvane
