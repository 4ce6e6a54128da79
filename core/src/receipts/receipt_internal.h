#pragma once

// What the receipt recognition's source files share: the patterns built once
// and the small text helpers.

#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/regex.h"

namespace korvane::receipts {

// An amount with exactly two decimals: German or with a decimal point.
const Regex& amountRe();
// German and common foreign legal forms, not followed by a letter.
const Regex& legalFormRe();

// The non-overlapping matches from left to right.
std::vector<Regex::Match> allMatches(const Regex& re, std::string_view text);
bool found(const Regex& re, std::string_view text);
bool hasDigit(std::string_view text);

}  // namespace korvane::receipts
