#pragma once

// Receipt recognition: the facts of a scanned or PDF receipt. For now the
// IBAN check that the transfer files share with it.

#include <string_view>

namespace korvane {

// Upper-cased and without white space: two letters, two digits and 11 to 30
// letters or digits, exactly 22 characters for "DE", and the ISO 7064 mod 97
// check (first four characters moved to the end, letters as 10 to 35,
// remainder 1). Never fails.
bool ibanValid(std::string_view text);

}  // namespace korvane
