/*
 * Writes a project's measurements as D11 lines of 80 columns. D11Export::build gets the mask from
 * maskFor, sorts the records by OZ and date, and turns the OZ into its field with ozField, the
 * formula into pieces with _split and the pieces into lines with _line. readsBack then runs those
 * lines through D11::formulaValue; a formula that does not come back as the recorded quantity
 * gives way to the bare quantity, and a record that fails even so is skipped. Such departures
 * collect in notes, which savedNotice and refusal put into words.
 */
#include "core/src/measure/d11_export.h"

#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "core/src/base/money.h"
#include "core/src/base/text.h"
#include "core/src/measure/counting.h"
#include "core/src/measure/d11.h"
#include "core/src/measure/formula.h"

namespace korvane {
namespace {

constexpr std::size_t kMaxPiece = 36;  // calculation columns less " ="
constexpr std::size_t kMaxLines = 20;

// The parts of an OZ between runs of points and white space.
std::vector<std::string_view> ozParts(std::string_view oz) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  auto sep = [](char c) {
    return c == '.' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  // Separators in a row or at either end yield no empty part: "01. 02.0010." has the parts 01, 02
  // and 0010.
  while (i < oz.size()) {
    while (i < oz.size() && sep(oz[i])) ++i;
    std::size_t b = i;
    while (i < oz.size() && !sep(oz[i])) ++i;
    if (i > b) parts.push_back(oz.substr(b, i - b));
  }
  return parts;
}

// Runs of equal characters of a mask.
std::vector<std::pair<char, std::size_t>> maskRuns(std::string_view mask) {
  std::vector<std::pair<char, std::size_t>> runs;
  for (char c : mask) {
    if (!runs.empty() && runs.back().first == c)
      ++runs.back().second;
    else
      runs.emplace_back(c, 1);
  }
  return runs;
}

// Plain notation with a decimal comma: 12,5, -3, 0,125.
std::string quantityText(const Decimal& q) {
  std::string s = q.toString();
  std::replace(s.begin(), s.end(), '.', ',');
  return s;
}

std::string padOrCut(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

bool isOperator(char c) { return c == '-' || c == '+' || c == '*' || c == '/'; }

// Whether the lines read back by the D11 reader as one statement worth the quantity.
bool readsBack(const std::vector<std::string>& lines, const Decimal& quantity) {
  std::vector<std::string_view> texts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view l = lines[i];
    std::size_t at = charOffset(l, 31);
    std::string_view text = l.substr(at, charOffset(l.substr(at), D11::kCalcWidth));
    std::string_view end = text.substr(0, text.find_last_not_of(' ') + 1);
    // Formula 91 goes on until a line ends with "=", so the sign belongs at the end of the last
    // line and of no other. A last piece that overran column 69 has lost its "=" here and fails.
    if (end.ends_with('=') != (i + 1 == lines.size())) return false;
    texts.push_back(text);
  }
  try {
    double v = D11::formulaValue("91", texts, [](const std::string& a) -> double {
      throw FormatError("Adresse " + a + " nicht gefunden");
    });
    // The sign in column 23 stands outside the formula, so it is applied here as the reader's
    // compute does.
    if (charAt(lines[0], charOffset(lines[0], 22)) == "-") v = -v;
    Decimal read;
    if (!Decimal::tryParse(D11::plainNumber(v), read)) return false;
    // Floating point meets decimal here, so both sides are rounded to three places: 2.3456 and
    // 2.3457 agree as 2.346, while 2.3444 and 2.3456 differ.
    return roundHalfUp(read, 3) == roundHalfUp(quantity, 3);
  } catch (const FormatError&) {
    return false;
  }
}

}  // namespace

std::optional<std::string> D11Export::maskFor(const std::vector<ProjectPosition>& positions) {
  if (positions.empty()) return std::nullopt;
  std::vector<std::vector<std::string_view>> all;
  std::size_t base = SIZE_MAX;
  for (const ProjectPosition& p : positions) {
    all.push_back(ozParts(p.oz));
    base = std::min(base, all.back().size());
  }
  // The OZ with the fewest parts sets the number of levels; others may have one more part of a
  // single character, the index. "1.2.10" and "01.02.0010.a" have three levels with the widths 2,
  // 2 and 4, which makes "1122PPPPI".
  if (base == 0 || base > 5) return std::nullopt;
  std::vector<std::size_t> width;
  for (auto& parts : all) {
    if (parts.size() == base + 1 && codePointCount(parts.back()) == 1) parts.pop_back();
    if (parts.size() != base) return std::nullopt;
    width.resize(base, 0);
    for (std::size_t k = 0; k < base; ++k) width[k] = std::max(width[k], codePointCount(parts[k]));
  }
  std::string mask;
  for (std::size_t k = 0; k + 1 < base; ++k) mask.append(width[k], static_cast<char>('1' + k));
  mask.append(width[base - 1], 'P');
  // The index slot is added if a column is left. Nine columns of levels leave none, and ozField
  // then turns down an OZ that has an index part.
  if (mask.size() < 9) mask += 'I';
  if (mask.size() > 9) return std::nullopt;
  return padOrCut(mask, 9);
}

std::optional<std::string> D11Export::ozField(std::string_view oz, std::string_view mask) {
  std::vector<std::string_view> parts = ozParts(oz);
  std::size_t slots = 0;
  bool hasIndex = false;
  for (auto [c, n] : maskRuns(mask)) {
    if (c == 'I') hasIndex = true;
    if (c != ' ' && c != 'I') ++slots;
  }
  std::string index;  // empty for none
  if (parts.size() == slots + 1 && slots >= 1 && hasIndex && codePointCount(parts.back()) == 1) {
    index = parts.back();
    parts.pop_back();
  }
  if (parts.size() != slots) return std::nullopt;
  std::string field;
  std::size_t k = 0;
  for (auto [c, n] : maskRuns(mask)) {
    if (c == ' ' || c == 'I') {
      if (c == 'I' && !index.empty()) {
        field += index;
        field.append(n - 1, '0');
        index.clear();
      } else {
        field.append(n, '0');
      }
      continue;
    }
    std::size_t len = codePointCount(parts[k]);
    // A part wider than its run is refused, not cut, since cutting could make two OZ the same:
    // "123" does not fit "11".
    if (len > n) return std::nullopt;
    field.append(n - len, '0');
    field += parts[k++];
  }
  std::size_t chars = codePointCount(field);
  if (chars < 9) field.append(9 - chars, '0');
  return std::string(field.substr(0, charOffset(field, 9)));
}

std::string D11Export::_line(const std::vector<std::pair<int, std::string>>& fields) {
  // Nearly every line is ASCII: bytes are columns then.
  if (std::all_of(fields.begin(), fields.end(), [](const auto& f) {
        return std::all_of(f.second.begin(), f.second.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      })) {
    // Later fields overwrite earlier ones, and text past column 80 is dropped. Replaced and
    // inserted lengths are equal, so the line keeps its 80 bytes. build relies on the overwriting
    // when it stamps an address on a finished line.
    std::string line(80, ' ');
    for (const auto& [column, text] : fields) {
      std::size_t col = static_cast<std::size_t>(column) - 1;
      if (col < 80) line.replace(col, std::min(text.size(), 80 - col), text, 0, 80 - col);
    }
    return line;
  }
  std::vector<std::string> cells(80, " ");
  for (const auto& [column, text] : fields) {
    std::size_t col = static_cast<std::size_t>(column) - 1;
    for (std::size_t i = 0; i < text.size() && col < 80; ++col) {
      std::size_t len = charAt(text, i).size();
      cells[col].assign(text, i, len);
      i += len;
    }
  }
  std::string out;
  out.reserve(80);
  for (const std::string& c : cells) out += c;
  return out;
}

// Umlauts grow to two characters, and anything else outside printable ASCII, line ends included,
// becomes a blank. Cuts to a column width therefore come after this call, when bytes equal
// columns.
std::string D11Export::_ascii(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kUmlauts[] = {
      {"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"Ä", "Ae"}, {"Ö", "Oe"}, {"Ü", "Ue"}, {"ß", "ss"}};
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::string_view c = charAt(text, i);
    i += c.size();
    auto umlaut = std::find_if(std::begin(kUmlauts), std::end(kUmlauts),
                               [&](const auto& u) { return u.first == c; });
    if (umlaut != std::end(kUmlauts))
      out += umlaut->second;
    else if (c.size() == 1 && c[0] >= 0x20 && c[0] <= 0x7E)
      out += c;
    else
      out += ' ';
  }
  return out;
}

// Blanks, letters and other unknown characters are left out, and a point or comma belongs to a
// number if it stands between digits: "1,234,5" yields "1,234" and "5". What such input turns into
// is for readsBack to judge.
std::vector<std::string> D11Export::_split(std::string_view formula) {
  std::vector<std::string> tokens;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < formula.size();) {
    char c = formula[i];
    if (digit(c)) {
      std::size_t b = i;
      while (i < formula.size() && digit(formula[i])) ++i;
      if (i + 1 < formula.size() && (formula[i] == '.' || formula[i] == ',') &&
          digit(formula[i + 1])) {
        ++i;
        while (i < formula.size() && digit(formula[i])) ++i;
      }
      tokens.emplace_back(formula.substr(b, i - b));
    } else if (formula.substr(i).starts_with("**")) {
      tokens.emplace_back("**");
      i += 2;
    } else if (isOperator(c) || c == '(' || c == ')') {
      tokens.emplace_back(1, c);
      ++i;
    } else {
      ++i;
    }
  }
  auto rtrim = [](std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  };
  std::vector<std::string> lines;
  std::string current;
  for (const std::string& t : tokens) {
    // Operators get a blank on both sides: "2*(3+4)" becomes "2 * (3 + 4 ) =".
    std::string piece;
    if (current.empty())
      piece = t;
    else if (isOperator(t[0]))
      piece = " " + t + " ";
    else if (current.back() == ' ' || current.back() == '(')
      piece = t;
    else
      piece = " " + t;
    std::string trimmed = rtrim(current);
    // A break comes right behind an operator, so that a line which is not the last shows by its
    // end that the formula goes on, and no number is split. With no operator at its end the line
    // grows past 36 characters. 36 plus " =" or " +" makes 38, the whole calculation width.
    if (!current.empty() && current.size() + piece.size() > kMaxPiece && !trimmed.empty() &&
        isOperator(trimmed.back())) {
      lines.push_back(trimmed);
      current = t;
    } else {
      current += piece;
    }
  }
  lines.push_back(rtrim(current) + " =");
  return lines;
}

namespace {

std::string withNotes(std::string text, const std::vector<std::string>& notes) {
  for (std::size_t i = 0; i < notes.size(); ++i)
    text += (i == 0 ? ". Hinweise: " : "; ") + notes[i];
  return text;
}

}  // namespace

std::string D11Export::savedNotice() const {
  return withNotes(
      counted(count, "Rechenansatz", "Rechenansätze") + " als D11 (REB-VB 23.003) gespeichert",
      notes);
}

std::optional<std::string> D11Export::refusal() const {
  if (count > 0) return std::nullopt;
  if (notes.empty()) return "Keine D11-Datei erstellt: kein zählendes Aufmaß vorhanden.";
  return withNotes("Keine D11-Datei erstellt, kein Aufmaß ließ sich schreiben", notes);
}

D11Export D11Export::build(const Project& project, const std::string& title,
                           const MeasurementSheet* only) {
  D11Export out;
  std::string mask;
  if (auto m = maskFor(project.positions)) {
    mask = *m;
  } else {
    mask = "1122PPPPI";
    out.notes.push_back(
        "Gliederung der OZ uneinheitlich oder länger als 9 Stellen, Standardmaske 1122PPPPI "
        "verwendet");
  }
  std::vector<std::string> lines;
  // The title is brought to 51 characters, columns 21 to 71, and so ends right before the mask in
  // column 72.
  lines.push_back(_line(
      {{1, "00"}, {11, "23.003"}, {17, "2009"}, {21, padOrCut(_ascii(title), 51)}, {72, mask}}));

  std::vector<const MeasurementRecord*> records;
  // With a given sheet its records go out whatever the sheet's status; without one CountingRecords
  // picks them.
  CountingRecords counts(project);
  for (const MeasurementRecord& m : project.measurements)
    if (only ? m.sheetId == only->id : counts(m)) records.push_back(&m);
  // Records of one OZ must be adjacent, as the loop below opens a new address group when the OZ
  // changes; those of the same day keep the project's order.
  std::stable_sort(records.begin(), records.end(),
                   [](const MeasurementRecord* a, const MeasurementRecord* b) {
                     if (int c = a->oz.compare(b->oz); c != 0) return c < 0;
                     return a->date < b->date;
                   });

  const std::string* previousOz = nullptr;
  int group = 0, counter = 0;
  auto addr = [&]() -> std::string {
    // From group 10,000 on an address would run past column 75 and read back
    // cut into duplicates; such lines get none.
    std::string a;
    if (group <= 9999) {
      std::string g = std::to_string(group);
      // In group 1 the addresses run from 1A0 to 1Z9, right-aligned in six columns; counter 37
      // gives 1D7. After 26 times 10 of them the next group starts, and the next OZ moves on from
      // there, so no address is given twice.
      a = std::string(4 - g.size(), ' ') + g + static_cast<char>('A' + counter / 10) +
          static_cast<char>('0' + counter % 10);
    }
    if (++counter == 260) {
      ++group;
      counter = 0;
    }
    return a;
  };

  for (const MeasurementRecord* r : records) {
    auto field = ozField(r->oz, mask);
    if (!field) {
      out.notes.push_back("OZ " + r->oz + " passt nicht zur Maske " + mask +
                          ", Aufmaß übersprungen");
      continue;
    }
    if (!previousOz || *previousOz != r->oz) {
      ++group;
      counter = 0;
    }
    previousOz = &r->oz;
    const std::string date = dateDe(r->date);
    std::string about = date;
    if (!r->location.empty()) about += " " + r->location;
    if (!r->note.empty()) about += " " + r->note;
    // 56 characters from column 14 end at column 69, clear of the address columns. The reader
    // leaves "*" lines out of the calculation.
    lines.push_back(_line({{1, "11"}, {3, *field}, {13, "*"}, {14, _ascii(about).substr(0, 56)}}));

    std::string formula;
    // Signs used in measurements become operators: "2 x 3,5 : 2" turns into "2 * 3,5 / 2". "×"
    // takes two bytes in UTF-8, hence the extra step of i.
    for (std::size_t i = 0; i < r->formula.size(); ++i) {
      char c = r->formula[i];
      if (c == 'x' || c == 'X')
        formula += '*';
      else if (c == ':')
        formula += '/';
      else if (r->formula.compare(i, 2, "×") == 0)
        formula += '*', ++i;
      else
        formula += c;
    }
    formula = std::string(trimmedView(formula));
    const std::string qty = quantityText(r->quantity);
    const std::string absQty = quantityText(r->quantity.abs());
    const std::string notCarried = "OZ " + r->oz + ", " + date + ": Mengenansatz „" + r->formula +
                                   "“ ergibt nicht " + qty + ", Menge als Wert übernommen";
    bool carried = false;
    if (!formula.empty()) {
      auto v = MeasureFormula::tryEvaluate(formula);
      carried = v && *v == r->quantity;
      if (!carried) out.notes.push_back(notCarried);
    }
    bool minus = false;
    if (!carried) formula = qty;
    // A bare negative quantity puts its sign into column 23: -3.5 is written as "3,5 =" with the
    // minus flag. A negative formula such as "2-5" keeps its own signs.
    if (r->quantity.isNegative() && formula == qty) {
      formula = absQty;
      minus = true;
    }
    std::replace(formula.begin(), formula.end(), '.', ',');
    std::vector<std::string> pieces = _split(formula);

    const std::string location = padOrCut(_ascii(r->location), 9);
    auto write = [&](const std::vector<std::string>& ps, bool negative) {
      std::vector<std::string> ls;
      for (std::size_t i = 0; i < ps.size(); ++i) {
        // The reader closes a statement when OZ or formula number changes, so both are repeated on
        // every line. Location and sign go on the first, which is where the reader takes the sign
        // from.
        std::vector<std::pair<int, std::string>> f{{1, "11"}, {3, *field}};
        if (i == 0) {
          f.emplace_back(14, location);
          if (negative) f.emplace_back(23, "-");
        }
        f.emplace_back(30, "91");
        f.emplace_back(32, ps[i]);
        ls.push_back(_line(f));
      }
      return ls;
    };
    // Left empty, this leads to the bare quantity below: after more than 20 pieces or a failed
    // read-back.
    std::vector<std::string> written;
    if (pieces.size() > kMaxLines) {
      out.notes.push_back("OZ " + r->oz + ", " + date +
                          ": Mengenansatz länger als 20 Zeilen, Menge als Wert übernommen");
    } else {
      written = write(pieces, minus);
      // What the client's reader makes of the lines must be the quantity:
      // commas of thousands, numbers without digits before the comma and runs
      // wider than the columns would otherwise change it silently.
      if (!readsBack(written, r->quantity)) {
        if (carried) out.notes.push_back(notCarried);
        written.clear();
      }
    }
    if (written.empty()) {
      written = write({absQty + " ="}, r->quantity.isNegative());
      if (!readsBack(written, r->quantity)) {
        out.notes.push_back("OZ " + r->oz + ", " + date + ": Menge " + qty +
                            " passt nicht in die Rechenspalten, Aufmaß übersprungen");
        // The calculation lines have not been added yet, so the last entry is still the "*" line
        // of this record.
        lines.pop_back();  // its text line
        continue;
      }
    }
    // Addresses are drawn last, so that a rejected attempt uses none up.
    for (std::string& l : written) {
      std::string a = addr();
      if (!a.empty()) l = _line({{1, l}, {70, a}});
      lines.push_back(std::move(l));
    }
    ++out.count;
  }
  for (const std::string& l : lines) out.text += l + "\r\n";
  return out;
}

}  // namespace korvane
