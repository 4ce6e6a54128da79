#pragma once

// What every record shares: identifiers, and how values are written to and
// read from the JSON maps that the database, the sync and the API carry.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/errors.h"
#include "core/src/base/json.h"

namespace korvane {

// 19 characters of 0-9a-z: microseconds since 1970 in base 36 (11 places),
// then 8 uniformly random base-36 digits from the secure random source.
std::string newId();

// Identifiers of records taken over from another system: ^[a-z]+-inv-
bool isTakenOver(std::string_view id);

// Optional date-time to JSON: none gives null.
Json _iso(const std::optional<LocalDateTime>& v);
// JSON to optional date-time: null gives none; a non-text is a TypeError.
std::optional<LocalDateTime> _date(const Json& v);
// JSON (string or number) to optional decimal: null gives none.
std::optional<Decimal> _dec(const Json& v);
// Like _dec, none gives zero.
Decimal _decZ(const Json& v);

// Writes a decimal as its plain text.
inline Json decJson(const Decimal& v) { return v.toString(); }
inline Json decJson(const std::optional<Decimal>& v) {
  return v ? Json(v->toString()) : Json(nullptr);
}

// The value under key, or null when missing.
const Json& field(const Json& map, std::string_view key);

// Readers for the other kinds; missing or null takes the default.
std::string readText(const Json& map, std::string_view key, std::string_view def = "");
std::optional<std::string> readOptText(const Json& map, std::string_view key);
std::int64_t readInt(const Json& map, std::string_view key, std::int64_t def = 0);
std::optional<std::int64_t> readOptInt(const Json& map, std::string_view key);
bool readBool(const Json& map, std::string_view key, bool def = false);
std::vector<std::string> readTexts(const Json& map, std::string_view key);
// Required keys: a missing or null value is a TypeError naming the key.
const Json& requireField(const Json& map, std::string_view key);

// Every element must be a map, read by T::fromJson; missing or null is empty.
template <typename T>
std::vector<T> readList(const Json& map, std::string_view key) {
  const Json& v = field(map, key);
  std::vector<T> out;
  if (v.is_null()) return out;
  if (!v.is_array()) throw TypeError("Feld \"" + std::string(key) + "\" ist keine Liste");
  out.reserve(v.size());
  for (const Json& e : v) {
    if (!e.is_object()) throw TypeError("Element von \"" + std::string(key) + "\" ist keine Map");
    out.push_back(T::fromJson(e));
  }
  return out;
}

template <typename T>
Json listJson(const std::vector<T>& items) {
  Json a = Json::array();
  for (const T& e : items) a.push_back(e.toJson());
  return a;
}

// Enumerations are stored by member name. Each enum has a table of entries;
// name(), fromName() and label() are written once over it.
template <typename E>
struct EnumEntry {
  E value;
  std::string_view name;
  std::string_view label;
};

template <typename E, std::size_t N>
std::string_view enumName(const std::array<EnumEntry<E>, N>& table, E v) {
  for (const auto& e : table)
    if (e.value == v) return e.name;
  return {};
}

template <typename E, std::size_t N>
std::string_view enumLabel(const std::array<EnumEntry<E>, N>& table, E v) {
  for (const auto& e : table)
    if (e.value == v) return e.label;
  return {};
}

[[noreturn]] void throwUnknownEnumName(std::string_view name);

// Exact, case-sensitive; an unknown name is an ArgumentError naming it.
template <typename E, std::size_t N>
E enumFromName(const std::array<EnumEntry<E>, N>& table, std::string_view name) {
  for (const auto& e : table)
    if (e.name == name) return e.value;
  throwUnknownEnumName(name);
}

// Reads an enum field: missing or null gives def; a non-text is a TypeError.
template <typename E, std::size_t N>
E readEnum(const std::array<EnumEntry<E>, N>& table, const Json& map, std::string_view key, E def) {
  const Json& v = field(map, key);
  if (v.is_null()) return def;
  if (!v.is_string()) throw TypeError("Feld \"" + std::string(key) + "\" ist kein Text");
  return enumFromName(table, v.get_ref<const std::string&>());
}

}  // namespace korvane
