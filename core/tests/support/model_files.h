#pragma once

// For the tests of the file writers: little-endian fields of written bytes,
// the entries of a stored ZIP, and the independent readers of
// model_files_check.py.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/tests/support/run_tool.h"

namespace korvane::testing {

template <typename Bytes>
std::uint32_t le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8);
}

template <typename Bytes>
std::uint32_t le32(const Bytes& b, std::size_t at) {
  return le16(b, at) | (le16(b, at + 2) << 16);
}

// Name and data of each entry of an archive of stored entries, by walking its
// local headers.
template <typename Bytes>
std::vector<std::pair<std::string, std::string>> storedEntries(const Bytes& z) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = 0;
  while (at + 30 <= z.size() && le32(z, at) == 0x04034B50u) {
    std::size_t size = le32(z, at + 18), nameLen = le16(z, at + 26);
    std::size_t data = at + 30 + nameLen;
    out.emplace_back(std::string(z.begin() + at + 30, z.begin() + data),
                     std::string(z.begin() + data, z.begin() + data + size));
    at = data + size;
  }
  return out;
}

// What Python's zipfile, openpyxl, email or vobject read from the file, as
// JSON on stdout; kind is zip, xlsx, eml or vcf.
inline ToolResult readWithOracle(const std::string& kind, const std::filesystem::path& file) {
  return runTool(debianPython() + " " + KORVANE_SOURCE_DIR +
                 "/core/tests/support/model_files_check.py " + kind + " " + shellQuote(file));
}

}  // namespace korvane::testing
