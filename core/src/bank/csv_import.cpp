#include "core/src/bank/csv_import.h"

#include <algorithm>

#include "core/src/base/text.h"

namespace korvane {
namespace {

std::vector<std::string> fields(std::string_view record, char separator) {
  std::vector<std::string> out;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < record.size(); ++i) {
    char c = record[i];
    if (c == '"') {
      if (quoted && i + 1 < record.size() && record[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == separator && !quoted) {
      out.emplace_back(trimSpace(field));
      field.clear();
    } else {
      field += c;
    }
  }
  out.emplace_back(trimSpace(field));
  return out;
}

}  // namespace

std::vector<std::vector<std::string>> CsvImporter::rows(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t i = 0; i <= text.size();) {
    std::size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(i, end - i);
    if (!trimSpace(line).empty()) lines.push_back(line);
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    i = end + 1;
  }
  if (lines.empty()) return {};

  char separator = ';';
  std::size_t most = fields(lines.front(), ';').size();
  for (char candidate : {',', '\t'}) {
    std::size_t n = fields(lines.front(), candidate).size();
    if (n > most) most = n, separator = candidate;
  }

  std::vector<std::vector<std::string>> out;
  std::string record;
  std::size_t quotes = 0;
  for (std::string_view line : lines) {
    if (quotes % 2 == 1) {
      record += '\n';
    } else {
      record.clear();
      quotes = 0;
    }
    record += line;
    quotes += static_cast<std::size_t>(std::count(line.begin(), line.end(), '"'));
    if (quotes % 2 == 0) out.push_back(fields(record, separator));
  }
  // A quote that never closes: the rest is one last record.
  if (quotes % 2 == 1) out.push_back(fields(record, separator));
  return out;
}

}  // namespace korvane
