#pragma once

// Writes a project's measurement records, or one sheet's, as a D11 file
// (REB-VB 23.003, data type 11): per record a text line and one statement
// of formula 91 with the record's formula, or its quantity where the
// formula cannot be carried. What does not fit becomes a German note.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/model/project.h"

namespace korvane {

struct D11Export {
  std::string text{};                // 80-column lines, each ended by CR LF
  std::vector<std::string> notes{};  // in the order found
  int count = 0;                     // records written

  // With `only`, that sheet's records whatever its state; otherwise the
  // records that count. Never fails on the project's data.
  static D11Export build(const Project& project, const std::string& title,
                         const MeasurementSheet* only = nullptr);

  // The notice after saving: "4 Rechenansätze als D11 (REB-VB 23.003)
  // gespeichert", then ". Hinweise: " and the notes joined by "; ".
  std::string savedNotice() const;
  // Why there is no file to save when not one record could be written
  // (a file of the header alone carries nothing); none when one was.
  std::optional<std::string> refusal() const;

  // The common OZ structure of the positions as a 9-character mask, or none.
  // A last part of one character after the position number is an index
  // (01.02.0030.A) and is left out of the comparison.
  static std::optional<std::string> maskFor(const std::vector<ProjectPosition>& positions);
  // The OZ laid out in the nine OZ columns by the mask; an index goes into
  // the mask's "I" place. None when it does not fit.
  static std::optional<std::string> ozField(std::string_view oz, std::string_view mask);
  // One 80-column line from (start column, text) pairs, later ones on top.
  static std::string _line(const std::vector<std::pair<int, std::string>>& fields);
  static std::string _ascii(std::string_view text);
  // The formula's continuation lines, broken after operators, the last ending in " =".
  static std::vector<std::string> _split(std::string_view formula);
};

}  // namespace korvane
