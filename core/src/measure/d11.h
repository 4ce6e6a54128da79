#pragma once

// D11 measurement files (REB-VB 23.003, data type 11): fixed-column lines
// of quantity calculations per OZ, as firms and clients exchange them. The
// reader groups the lines into statements, values each one in floating
// point, sums them per OZ and reports every problem as an issue; it never
// fails on content.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct D11Header {
  std::string vbNumber{};  // columns 11-16, trimmed
  std::string ozMask{};    // columns 72-80, trimmed

  static constexpr std::string_view kDefaultMask = "1122PPPPI";
  // The mask, or the default one when the file names none.
  std::string effectiveMask() const;
};

// One quantity calculation line (record type "11").
struct D11Line {
  int lineNo = 0;           // 1-based, blank lines counted
  std::string oz{};         // columns 3-11 as written
  std::string groupMark{};  // column 12, trimmed
  std::string kind{};       // column 13, trimmed: "*", "H", "Z", "P", "S" or empty
  bool minus = false;       // column 23 holds "-"
  std::string factor{};     // columns 24-29, trimmed
  std::string fn{};         // columns 30-31 as written
  std::string text{};       // columns 32-69 as written (38 characters)
  std::string address{};    // columns 70-75 without blanks and leading zeros

  // No formula number and no calculation.
  bool isEmptyCalc() const;
};

struct D11Statement {
  std::vector<D11Line> lines{};  // at least one
  std::optional<double> value{};
  std::optional<std::string> error{};

  // The first line's formula number, trimmed.
  std::string fn() const;
  const D11Line& first() const { return lines.front(); }
  const D11Line& last() const { return lines.back(); }
};

struct D11Position {
  std::string oz{};  // as written in the first line of its first statement
  double quantity = 0;
  bool sMarked = false;  // a summed statement holds an estimate ("S")
  int count = 0;         // statements summed
};

struct D11Issue {
  int lineNo = 0;
  std::string oz{};  // as written; empty for header and record-type problems
  std::string message{};

  // "Zeile 12, OZ 01.02.0010: message"
  std::string debugText() const;

  friend bool operator==(const D11Issue&, const D11Issue&) = default;
};

struct D11File {
  D11Header header{};
  std::vector<D11Statement> statements{};  // in file order
  std::vector<D11Position> positions{};    // in order of first appearance
  std::vector<D11Issue> issues{};          // in the order found
};

class D11 {
 public:
  // Turns an address into the number stored under it; throws FormatError.
  using Resolver = std::function<double(const std::string& address)>;

  // Nesting of an expression (brackets, functions, signs) before it is refused.
  static constexpr int kMaxDepth = 1000;
  static constexpr std::size_t kCalcWidth = 38;  // calculation columns 32-69

  // Strict UTF-8, else Latin-1; then parse. Never throws on content.
  static D11File read(std::string_view bytes);
  static D11File parse(std::string_view text);

  // ---- the calculation columns and the formula catalogue ----

  // The value of one statement's formula from the calculation texts of its
  // lines (each as written, 38 characters); FormatError with the German reason.
  static double formulaValue(std::string_view fn, const std::vector<std::string_view>& texts,
                             const Resolver& resolve);
  // The expression language of formula 91.
  static double expression(std::string_view text, const Resolver& resolve);
  // A D11 number: without "," or "." an integer in thousandths, else a decimal.
  static std::optional<double> fixed(std::string_view text);
  // "1+250,5" (kilometre and metres) or a D11 number.
  static std::optional<double> station(std::string_view text);
  // One to four digits, an upper-case letter and a digit: "12A3".
  static bool isAddress(std::string_view text);
  // The five value fields and the five operator characters of a calculation text.
  static std::vector<std::string_view> valueFields(std::string_view text);
  static std::vector<std::string_view> operators(std::string_view text);
  // A number in decimal notation with a point that the expression language
  // reads back as the same double: 0.25, -1250, 0.000001.
  static std::string plainNumber(double v);
};

}  // namespace korvane
