#pragma once

// D11 lines laid out by the column table, for fixtures that read like the
// file: the OZ, the formula number and the calculation columns of each line.

#include <array>
#include <string>
#include <vector>

namespace korvane::testing {

// Text written from a 1-based column onwards into an 80-column line.
inline void place(std::string& line, std::size_t column, const std::string& text) {
  for (std::size_t i = 0; i < text.size() && column - 1 + i < line.size(); ++i)
    line[column - 1 + i] = text[i];
}

struct D11Row {                  // the fields in column order
  std::string oz = "010200010";  // columns 3-11
  std::string group{};           // column 12
  std::string kind{};            // column 13
  std::string location{};        // columns 14-22
  bool minus = false;            // column 23
  std::string factor{};          // columns 24-29
  std::string fn = "91";         // columns 30-31
  std::string text{};            // columns 32-69
  std::string address{};         // columns 70-75, right-aligned

  std::string str() const {
    std::string line(80, ' ');
    place(line, 1, "11");
    place(line, 3, oz);
    place(line, 12, group);
    place(line, 13, kind);
    place(line, 14, location);
    if (minus) place(line, 23, "-");
    place(line, 24, factor);
    place(line, 30, fn);
    place(line, 32, text);
    if (!address.empty()) place(line, 76 - address.size(), address);
    return line;
  }
};

// The calculation columns of formula 00 and the catalogue: five value fields
// (9, 6, 6, 6, 6 characters) each followed by its operator character.
inline std::string valueColumns(const std::array<std::string, 5>& values,
                                const std::string& ops = "     ") {
  std::string text(38, ' ');
  const std::size_t at[5] = {0, 10, 17, 24, 31}, width[5] = {9, 6, 6, 6, 6};
  for (std::size_t k = 0; k < 5; ++k) {
    for (std::size_t i = 0; i < values[k].size() && i < width[k]; ++i)
      text[at[k] + i] = values[k][i];
    if (k < ops.size()) text[at[k] + width[k]] = ops[k];
  }
  return text;
}

inline std::string d11Header(const std::string& vb = "23.003",
                             const std::string& mask = "1122PPPPI") {
  std::string line(80, ' ');
  place(line, 1, "00");
  place(line, 11, vb);
  place(line, 17, "2009");
  place(line, 21, "Testprojekt");
  place(line, 72, mask);
  return line;
}

inline std::string d11File(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace korvane::testing
