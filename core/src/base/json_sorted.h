#pragma once

// The canonical JSON text that hashes are taken over: the keys of every map
// sorted by their UTF-16 code units, no whitespace, a fixed set of escapes.
// Peers that recompute a hash (a tax audit's tools, a script) rely on every
// byte of it.

#include <string>
#include <string_view>

#include "core/src/base/json.h"

namespace korvane {

// Never fails. Strings are written as UTF-8 with only the quote, the
// backslash and characters below U+0020 escaped (\b \t \n \f \r, the rest as
// \u00xx); an encoded lone surrogate is written as \udxxx and any other byte
// that is no UTF-8 as U+FFFD. Integers in plain decimal, other numbers in
// their shortest form, true, false and null as words.
std::string jsonEncodeSorted(const Json& value);
// The same appended to `out`.
void jsonEncodeSortedInto(std::string& out, const Json& value);
// One string in that form, quotes included, appended to `out`.
void jsonQuoteInto(std::string& out, std::string_view text);

// Order of two UTF-8 texts by their UTF-16 code units. It differs from the
// byte order only between characters above U+FFFF and those of U+E000 to U+FFFF.
bool utf16Less(std::string_view a, std::string_view b);

}  // namespace korvane
