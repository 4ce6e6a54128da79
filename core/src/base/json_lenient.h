#pragma once

// Lenient readers for fields that tolerate what older versions or peers
// stored: any JSON value as text, enum names that fall back to a default.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/model.h"

namespace korvane {

// A text as it stands, null as the empty text, anything else as its JSON
// text (the number 100 gives "100").
inline std::string jsonText(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

// The member of exactly that name, or none.
template <typename E, std::size_t N>
std::optional<E> findEnum(const std::array<EnumEntry<E>, N>& table, std::string_view name) {
  for (const auto& e : table)
    if (e.name == name) return e.value;
  return std::nullopt;
}

// The member named by the field's text; def for anything else, a missing
// key, null or a value that is no text included.
template <typename E, std::size_t N>
E readEnumOr(const std::array<EnumEntry<E>, N>& table, const Json& map, std::string_view key,
             E def) {
  const Json& v = field(map, key);
  if (!v.is_string()) return def;
  return findEnum(table, v.get_ref<const std::string&>()).value_or(def);
}

}  // namespace korvane
