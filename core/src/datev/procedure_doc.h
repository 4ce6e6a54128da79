#pragma once

// A first version of the firm's procedure documentation (how it keeps its
// records electronically, as the GoBD ask): one German HTML page filled from
// the settings and a few facts of the installation, with every place the
// firm must complete itself marked yellow.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/dates.h"

namespace korvane {

struct CompanySettings;

// The program's version, as the build states it ("1.25.4+64").
std::string programVersion();

struct ProcedureFacts {
  std::string version = programVersion();
  std::string os{};
  std::string dbLocation{};
  std::string mailModes{};  // ", "-joined; may be empty
  std::optional<std::string> serverUrl{};
  bool localApi = false;
  std::int64_t documentCount = 0;
  std::int64_t expenseCount = 0;
  std::int64_t takenOverCount = 0;
  std::optional<LocalDateTime> firstDocumentDate{};
  LocalDateTime created = LocalDateTime::now();
};

struct ProcedureDoc {
  static std::string build(const CompanySettings& settings, const ProcedureFacts& facts);

  static std::string _x(std::string_view text);
  // A place for the firm to complete: the hint, highlighted, in brackets.
  static std::string gap(std::string_view hint);
  // The value escaped, or the gap when it is blank.
  static std::string _v(std::string_view value, std::string_view hint);
  static std::string _seqLabel(std::string_view key);
};

}  // namespace korvane
