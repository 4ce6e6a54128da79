#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mervask/src/api/value.h"

namespace korvane::mervask {

// The form a record's value is held in between reads: a byte string about
// the size of its JSON text, where the tree of the same value takes ten
// times as much. Every kind comes back as it went in (integer, unsigned and
// floating point apart, Blob and Timestamp with their subtype, key order).
// Lists and maps carry their byte length, so that one field is found
// without reading the rest.
//
// Values must be checked first (depth, no discarded value): packing and
// unpacking recurse.
std::string packValue(const Json& value);
Json unpackValue(std::string_view packed);

// The value at a field path, read alone: the answer of
// getPartsMapRawValue on the unpacked value; none where it gives none.
std::optional<Json> unpackField(std::string_view packed, const std::vector<std::string>& parts,
                                bool* walkedList = nullptr);
// The same, where an index outside its list finds nothing (a filter's walk).
std::optional<Json> unpackListedField(std::string_view packed,
                                      const std::vector<std::string>& parts);

}  // namespace korvane::mervask
