#pragma once

// D11 files for the tests that read them whole: hand-made fixtures of every
// kind of statement, and their random mutants (shifted columns, cycles,
// long chains of references, huge values), for every reader that must
// never fail on a client's file.

#include <string>
#include <vector>

#include "core/tests/support/d11_lines.h"
#include "core/tests/support/mutation.h"

namespace korvane::testing {

inline std::vector<std::string> d11Fixtures() {
  auto row = [](const char* fn, std::array<std::string, 5> v, const char* ops = "     ",
                const char* address = "", const char* kind = "") {
    return D11Row{.kind = kind, .fn = fn, .text = valueColumns(v, ops), .address = address}.str();
  };
  std::vector<std::string> catalogue{d11Header()};
  for (const char* fn : {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12",
                         "13", "14", "15", "20", "24"})
    catalogue.push_back(row(fn, {"3,0", "4,0", "5,0", "2,0", "1,0"}));
  catalogue.push_back(row("21", {"", "0,0", "0,0", "3,0", "4,0"}, "  -  "));
  catalogue.push_back(row("21", {"2,0", "6,0", "8,0"}, "    ="));
  catalogue.push_back(row("22", {"", "1,0", "0,0", "2,0", "0,0"}));
  catalogue.push_back(row("22", {"", "1,0", "1,0"}, "    ="));
  catalogue.push_back(row("23", {"0+000", "2,0"}));
  catalogue.push_back(row("23", {"0+010", "1,0", "3,0"}, "    ="));
  catalogue.push_back(row("25", {"0+000", "2,0", "1,0", "3,0"}));
  catalogue.push_back(row("25", {"1+250,5", "2,0", "3,0", "5,0"}, "    ="));
  catalogue.push_back(row("30", {"9,0", "16,0"}, "+   =", "1A0"));
  catalogue.push_back(row("31", {"1,0", "2,0", "3,0"}, "    =", "1A1", "H"));
  catalogue.push_back(row("32", {"3,0", "1A1"}, "    =", "1A2", "S"));
  catalogue.push_back(row("00", {"1A0", "2,5", "9,0e307"}, "**=", "1A3", "Z"));
  catalogue.push_back(D11Row{.text = "sin(100) + 1A3 * 01A1 **2 =", .address = "1A4"}.str());
  catalogue.push_back(D11Row{.group = "B", .text = "(1A4 - 1A5) / 2 =", .address = "1A5"}.str());
  catalogue.push_back(D11Row{.kind = "P", .fn = "  ", .address = "1A6"}.str());
  catalogue.push_back(D11Row{.kind = "*", .fn = "", .text = "Text"}.str());

  std::vector<std::string> chain{d11Header("23.003", "11PPPP")};
  for (int i = 0; i < 300; ++i)
    chain.push_back(
        D11Row{.oz = "0100" + std::to_string(10 + i % 7),
               .text = std::to_string(i / 10 + 2) + "A" + std::to_string(i % 10) + " + 1 =",
               .address = std::to_string(i / 10 + 1) + "A" + std::to_string(i % 10)}
            .str());

  std::vector<std::string> long_;
  for (int i = 0; i < 25; ++i) long_.push_back(D11Row{.text = "1 + ( 2 *"}.str());
  long_.push_back("12 unbekannt");
  return {d11File(catalogue), d11File(chain), d11File(long_)};
}

// A blank inserted at one column of every line, so each field after it moves.
inline std::string shiftColumns(const std::string& text, std::size_t column) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    line.insert(std::min(column, line.size()), " ");
    out += line;
    if (end == std::string::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

// A chain of `n` statements, each referring to the next one.
inline std::string d11Chain(int n) {
  std::vector<std::string> lines;
  auto address = [](int i) { return std::to_string(i / 10 + 1) + "A" + std::to_string(i % 10); };
  for (int i = 0; i < n; ++i)
    lines.push_back(
        D11Row{.text = i + 1 < n ? address(i + 1) + " + 1 =" : "1 =", .address = address(i)}.str());
  return d11File(lines);
}

// The tokens that mean something in a D11 file, for the mutants.
inline std::vector<std::string> d11Tokens() {
  return {"=",   "1A0", "9,0e307", "-",  " Z", " P",   " H",      "**",
          "(((", "\r",  "\n",      "91", "00", "\xFC", "\xC3\xA4"};
}

// The fixtures, each also with its columns shifted at a few places.
inline std::vector<std::string> d11Inputs() {
  std::vector<std::string> out;
  for (const std::string& f : d11Fixtures()) {
    out.push_back(f);
    for (std::size_t column : {1, 13, 30, 69}) out.push_back(shiftColumns(f, column));
  }
  return out;
}

// `count` mutants of those inputs, for every reader of D11 files.
inline std::vector<std::string> d11Mutants(std::uint32_t seed, std::size_t count) {
  Mutator mutate(d11Tokens(), seed);
  std::vector<std::string> inputs = d11Inputs(), out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(mutate(inputs[i % inputs.size()]));
  return out;
}

}  // namespace korvane::testing
