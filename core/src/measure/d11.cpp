/*
 * Turns the text of a D11 file into statements, values them and sums them per OZ. D11::parse cuts
 * the text into lines, Columns picks fields by character position, and Grouper joins lines until
 * endsHere sees the end of a statement. Evaluator then values the statements, following addresses
 * through D11::formulaValue and its resolver, and sumPositions adds up the results. The order
 * matters: Evaluator keeps indexes into the finished statement list, and sumPositions reads the
 * values left there. Problems met on the way are collected in the issues of the D11File.
 */
#include "core/src/measure/d11.h"

#include <cmath>
#include <unordered_map>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"

namespace korvane {
namespace {

constexpr std::size_t kColumns = 80;
constexpr std::size_t kMaxStatementLines = 20;

// One line read as 80 character columns, 1-based and inclusive; shorter
// lines read as padded with blanks, later columns are never read.
class Columns {
 public:
  // Stores the byte offset at which each of the first 80 characters starts, plus the end of the
  // last one, so that get can cut by column. UTF-8 continuation bytes are skipped with their lead
  // byte: in "Fläche" the "c" is column 4 although it is byte 5.
  explicit Columns(std::string_view line) : line_(line) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < kColumns && i < line.size(); ++n) {
      offsets_[n] = i;
      ++i;
      while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
      count_ = n + 1;
    }
    offsets_[count_] = i;
  }

  // Columns `from` to `to`, padded with blanks to their width.
  std::string get(std::size_t from, std::size_t to) const {
    std::string out;
    if (from <= count_) {
      std::size_t last = std::min(to, count_);
      out.assign(line_.substr(offsets_[from - 1], offsets_[last] - offsets_[from - 1]));
    }
    // A 40 character line asked for columns 32 to 69 yields 9 characters and 29 blanks; a range
    // that starts behind the end yields blanks throughout. The text of a line thus has its full 38
    // characters.
    std::size_t have = from <= count_ ? std::min(to, count_) - from + 1 : 0;
    out.append(to - from + 1 - have, ' ');
    return out;
  }
  std::string trimmed(std::size_t from, std::size_t to) const {
    return std::string(trimmedView(get(from, to)));
  }

 private:
  std::string_view line_;
  std::size_t offsets_[kColumns + 1] = {};
  std::size_t count_ = 0;
};

// Columns 70-75: blanks removed, then leading zeros while a digit follows.
std::string addressOf(const std::string& field) {
  std::string a;
  for (char c : field)
    if (c != ' ') a += c;
  std::size_t zeros = 0;
  // The last character is kept whatever it is, and a zero before a letter stays: "0012A3" becomes
  // "12A3", "0A1" remains "0A1".
  while (zeros + 1 < a.size() && a[zeros] == '0' && a[zeros + 1] >= '0' && a[zeros + 1] <= '9')
    ++zeros;
  return a.substr(zeros);
}

D11Line lineOf(const Columns& c, int lineNo) {
  return {.lineNo = lineNo,
          .oz = c.get(3, 11),
          .groupMark = c.trimmed(12, 12),
          .kind = c.trimmed(13, 13),
          .minus = c.get(23, 23) == "-",
          .factor = c.trimmed(24, 29),
          .fn = c.get(30, 31),
          .text = c.get(32, 69),
          .address = addressOf(c.get(70, 75))};
}

// Whether the statement ends with its newest line, by that line's formula number.
bool endsHere(const std::vector<D11Line>& open) {
  const D11Line& line = open.back();
  std::string fn(trimmedView(line.fn));
  auto ops = D11::operators(line.text);
  bool hasEquals = false, allBlank = true;
  for (std::string_view op : ops) {
    if (op == "=") hasEquals = true;
    if (!trimmedView(op).empty()) allBlank = false;
  }
  // Formula 91 spans lines until one ends with "=", whatever the operator fields hold. The text is
  // padded to 38 columns, so trailing blanks go first.
  if (fn == "91") {
    std::string_view t = line.text;
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t.ends_with('=');
  }
  // Formula 00 runs on to an "=" as well, except that a first line with no operator and nothing
  // behind its first value field is complete in itself. Once a second line is open, an "=" is
  // required.
  if (fn == "00") {
    if (hasEquals) return true;
    if (open.size() != 1 || !allBlank) return false;
    auto fields = D11::valueFields(line.text);
    for (std::size_t k = 1; k < 5; ++k)
      if (!trimmedView(fields[k]).empty()) return false;
    return true;
  }
  if (fn == "21" || fn == "22" || fn == "23" || fn == "25" || fn == "30" || fn == "31" ||
      fn == "32")
    return hasEquals;
  return true;
}

class Grouper {
 public:
  Grouper(std::vector<D11Statement>& out, std::vector<D11Issue>& issues)
      : out_(out), issues_(issues) {}

  void add(D11Line line) {
    if (line.kind == "*") {
      if (!open_.empty()) {
        issue(line, "Textzeile innerhalb eines Rechenansatzes, Ansatz davor abgeschlossen");
        close();
      }
      return;
    }
    // A line without formula number and calculation, such as a bare subtotal, closes the open
    // statement without an issue and becomes a statement of its own, so that its address can still
    // be referred to.
    if (line.isEmptyCalc()) {
      close();
      append({std::move(line)});
      return;
    }
    if (!open_.empty() && (line.oz != open_.front().oz || line.fn != open_.front().fn)) {
      issue(open_.back(), "Rechenansatz ohne abschließendes „=“");
      close();
    }
    open_.push_back(std::move(line));
    bool ends = endsHere(open_);
    if (ends) {
      close();
    } else if (open_.size() > kMaxStatementLines) {
      // Reached with the 21st line, unless that line itself ends the statement; all 21 are closed
      // together.
      issue(open_.back(), "Rechenansatz länger als 20 Zeilen");
      close();
    }
  }

  void finish() {
    if (open_.empty()) return;
    issue(open_.back(), "Rechenansatz ohne abschließendes „=“");
    close();
  }

 private:
  void close() {
    if (!open_.empty()) append(std::move(open_));
    open_.clear();
  }
  void issue(const D11Line& at, std::string message) {
    issues_.push_back({at.lineNo, at.oz, std::move(message)});
  }
  void append(std::vector<D11Line> lines) {
    D11Statement s;
    s.lines = std::move(lines);
    out_.push_back(std::move(s));
  }

  std::vector<D11Statement>& out_;
  std::vector<D11Issue>& issues_;
  std::vector<D11Line> open_;
};

// A referenced statement that has not been valued yet; its referrer is
// valued again once it has. Chains of references thus use a list instead of
// the call stack, however long they are.
struct Pending {
  std::size_t index;
};

class Evaluator {
 public:
  Evaluator(std::vector<D11Statement>& statements, std::vector<D11Issue>& issues)
      : st_(statements), issues_(issues), state_(statements.size(), State::fresh) {
    for (std::size_t i = 0; i < st_.size(); ++i) {
      // A statement is known by the address on its last line; addresses on earlier lines are not
      // entered. Of duplicates the later statement wins, with an issue for it.
      const std::string& a = st_[i].last().address;
      if (a.empty()) continue;
      auto [it, added] = table_.try_emplace(a, i);
      if (!added) {
        issue(i, "Adresse " + a + " mehrfach vergeben");
        it->second = i;
      }
    }
  }

  void run() {
    for (std::size_t i = 0; i < st_.size(); ++i) {
      settle(i);
      if (st_[i].error) issue(i, "Rechenansatz nicht berechnet: " + *st_[i].error);
    }
  }

 private:
  enum class State : unsigned char { fresh, busy, done };
  // A subtotal being summed, or its result. A walk that meets a statement
  // not yet valued goes on from there once it is, instead of starting over.
  struct Sum {
    std::size_t next = 0;  // one past the statement to add next
    double partial = 0;
    std::optional<double> value{};
    std::optional<std::string> error{};
  };

  void issue(std::size_t i, std::string message) {
    issues_.push_back({st_[i].last().lineNo, st_[i].first().oz, std::move(message)});
  }

  // Values statement `i` and everything it refers to, without recursion:
  // `chain` holds the statements being valued, the referrers below their references.
  void settle(std::size_t i) {
    if (state_[i] == State::done) return;
    // When a value needs a fresh statement, Pending leaves compute; that statement goes on top of
    // the chain, and the referrer, still busy, is computed again from the start afterwards. If A
    // refers to B and B to A, B meets the busy A and gets the circular error, then A is retried
    // and takes over B's error. The loop ends because states move from fresh to busy to done and
    // not back.
    chain_.assign(1, i);
    state_[i] = State::busy;
    while (!chain_.empty()) {
      std::size_t k = chain_.back();
      try {
        double v = compute(st_[k]);
        if (!std::isfinite(v)) throw FormatError("Ergebnis ist keine endliche Zahl");
        st_[k].value = v;
      } catch (const Pending& p) {
        state_[p.index] = State::busy;
        chain_.push_back(p.index);
        continue;
      } catch (const FormatError& e) {
        st_[k].error = e.what();
      }
      // Done means that value or error is set; valueOf dereferences value on the strength of that.
      state_[k] = State::done;
      chain_.pop_back();
    }
  }

  double valueOf(std::size_t i) {
    const D11Statement& s = st_[i];
    if (state_[i] == State::done) {
      if (s.error) throw FormatError(*s.error);
      return *s.value;
    }
    if (state_[i] == State::busy) throw FormatError("Zirkelbezug über Adresse " + s.last().address);
    throw Pending{i};
  }

  double compute(const D11Statement& s) {
    const D11Line& first = s.first();
    if (first.isEmptyCalc()) return 0;
    double factor = 1;
    // Factor and sign come from the first line and apply to the whole statement: a factor of
    // "2500" is 2.5, being read as thousandths, so a formula worth 4 with "-" in column 23 gives
    // -10.
    if (!first.factor.empty()) {
      auto f = D11::fixed(first.factor);
      if (!f) throw FormatError("Faktor „" + first.factor + "“ unlesbar");
      factor = *f;
    }
    std::vector<std::string_view> texts;
    texts.reserve(s.lines.size());
    for (const D11Line& l : s.lines) texts.push_back(l.text);
    double v = D11::formulaValue(s.fn(), texts, resolver_) * factor;
    return first.minus ? -v : v;
  }

  double resolve(const std::string& address) {
    auto it = table_.find(address);
    if (it == table_.end()) throw FormatError("Adresse " + address + " nicht gefunden");
    const std::string& kind = st_[it->second].last().kind;
    if (kind == "Z") return groupSum(it->second, false);
    if (kind == "P") return groupSum(it->second, true);
    return valueOf(it->second);
  }

  // The subtotal that ends at `target`, back to the previous subtotal of its
  // OZ (and group mark, unless position-wide). Kept once known, so that many
  // references to one subtotal walk its statements once.
  double groupSum(std::size_t target, bool positionWide) {
    const D11Line& head = st_[target].first();
    auto [it, fresh] = sums_.try_emplace(target);
    Sum& g = it->second;
    // A subtotal line with a calculation counts in its own sum, an empty one does not. Take one OZ
    // and group mark with the values 2, 3, 4 (kind "Z"), 5 and then an empty subtotal: as "Z" it
    // stops before the 4 and gives 5, as "P" it runs through and gives 14.
    if (fresh) g.next = head.isEmptyCalc() ? target : target + 1;
    if (g.value) return *g.value;
    if (g.error) throw FormatError(*g.error);
    try {
      for (; g.next > 0; --g.next) {
        const std::size_t i = g.next - 1;
        const D11Statement& t = st_[i];
        if (t.first().oz != head.oz) break;
        if (!positionWide && t.first().groupMark != head.groupMark) break;
        if (i != target && (t.last().kind == "P" || (!positionWide && t.last().kind == "Z"))) break;
        if (t.last().kind == "H" || t.first().isEmptyCalc()) continue;
        // Pending leaves here before next and partial change, and the handler below does not catch
        // it, so the retry picks up at this very statement and adds nothing twice.
        g.partial += valueOf(i);
      }
      if (!std::isfinite(g.partial)) throw FormatError("Ergebnis ist keine endliche Zahl");
    } catch (const FormatError& e) {
      g.error = e.what();
      throw;
    }
    g.value = g.partial;
    return g.partial;
  }

  std::vector<D11Statement>& st_;
  std::vector<D11Issue>& issues_;
  std::vector<State> state_;
  std::vector<std::size_t> chain_;
  std::unordered_map<std::string, std::size_t> table_;
  std::unordered_map<std::size_t, Sum> sums_;
  // Captures this, so an Evaluator must stay where it was built; the resolver of a copy would
  // still call the original.
  D11::Resolver resolver_ = [this](const std::string& a) { return resolve(a); };
};

void sumPositions(D11File& f) {
  std::unordered_map<std::string, std::size_t> byOz;
  for (const D11Statement& s : f.statements) {
    // An OZ gets its position even if nothing in it can be summed; quantity and count then stay 0.
    auto [it, added] = byOz.try_emplace(s.first().oz, f.positions.size());
    if (added) f.positions.push_back({.oz = s.first().oz});
    D11Position& p = f.positions[it->second];
    if (s.first().isEmptyCalc() || s.last().kind == "H" || !s.value) continue;
    // Tested before adding, so that an overflowing statement leaves the sum so far intact.
    if (!std::isfinite(p.quantity + *s.value)) {
      f.issues.push_back({s.last().lineNo, s.first().oz,
                          "Rechenansatz nicht summiert: Summe ist keine endliche Zahl"});
      continue;
    }
    p.quantity += *s.value;
    ++p.count;
    if (s.last().kind == "S") p.sMarked = true;
  }
}

}  // namespace

std::string D11Header::effectiveMask() const {
  std::string_view m = trimmedView(ozMask);
  return m.empty() ? std::string(kDefaultMask) : std::string(m);
}

bool D11Line::isEmptyCalc() const { return trimmedView(fn).empty() && trimmedView(text).empty(); }

std::string D11Statement::fn() const { return std::string(trimmedView(first().fn)); }

std::string D11Issue::debugText() const {
  std::string out = "Zeile " + std::to_string(lineNo);
  if (std::string_view o = trimmedView(oz); !o.empty()) out += ", OZ " + std::string(o);
  return out + ": " + message;
}

D11File D11::read(std::string_view bytes) {
  return parse(isValidUtf8(bytes) ? std::string(bytes) : decodeLatin1(bytes));
}

D11File D11::parse(std::string_view text) {
  D11File f;
  Grouper grouper(f.statements, f.issues);
  int lineNo = 0;
  std::string line;
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    if (pos == text.size() && end == pos) break;  // no line after a final line end
    ++lineNo;
    line.assign(text.substr(pos, end - pos));
    // CR LF counts as one line end, and so does a lone CR or LF. Without a final line end pos
    // becomes size + 1 here, which ends the loop.
    pos = end +
          (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'
               ? 2
               : 1);
    for (char& c : line)
      if (c == '\t') c = ' ';
    if (trimmedView(line).empty()) continue;
    Columns cols(line);
    std::string type = cols.get(1, 2);
    if (type == "00") {
      f.header = {.vbNumber = cols.trimmed(11, 16), .ozMask = cols.trimmed(72, 80)};
      if (!f.header.vbNumber.empty() && !f.header.vbNumber.starts_with("23.003"))
        f.issues.push_back({lineNo, "", "VB-Nummer „" + f.header.vbNumber + "“, erwartet 23.003"});
    } else if (type == "11") {
      grouper.add(lineOf(cols, lineNo));
    } else {
      f.issues.push_back(
          {lineNo, "",
           "Datenart „" + type + "“ wird übersprungen (nur 00 und 11 werden ausgewertet)"});
    }
  }
  grouper.finish();
  Evaluator(f.statements, f.issues).run();
  sumPositions(f);
  return f;
}

}  // namespace korvane
