#pragma once

// What the fuzz targets share: a failed check stops the run as a finding.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/decimal.h"
#include "core/src/einvoice/einvoice_reader.h"

namespace korvane::fuzz {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of the run's own under the temporary folder, removed at its end
// (the working folder stays: libFuzzer writes its corpus relative to it).
inline std::filesystem::path scratchFolder(const std::string& name) {
  static std::vector<std::filesystem::path> made;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("korvane-fuzz-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  if (made.empty())
    std::atexit([] {
      for (const auto& d : made) {
        std::error_code ignored;
        std::filesystem::remove_all(d, ignored);
      }
    });
  made.push_back(dir);
  return dir;
}

[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "Befund: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void check(bool holds, const std::string& what) {
  if (!holds) finding(what);
}

// A value read reads back from its own text.
inline void checkRoundTrip(const Decimal& d) {
  const std::string text = d.toString();
  Decimal back;
  check(Decimal::tryParse(text, back) && back == d, "Decimal liest sich nicht zurück: " + text);
}

// Every amount of a received invoice reads back from its own text.
inline void checkInvoice(const ReceivedInvoice& r) {
  for (const ReceivedTax& t : r.taxes) {
    checkRoundTrip(t.basis);
    checkRoundTrip(t.rate);
    checkRoundTrip(t.amount);
  }
  for (const ReceivedLine& l : r.lines) {
    checkRoundTrip(l.quantity);
    checkRoundTrip(l.netAmount);
  }
  checkRoundTrip(r.grossTotal);
  checkRoundTrip(r.payableAmount);
  check(r.syntax == "CII" || r.syntax == "UBL", "Syntax " + r.syntax);
}

}  // namespace korvane::fuzz
