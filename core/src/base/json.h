#pragma once

#include <nlohmann/json.hpp>

// Generated once, in json.cpp: nearly every file reads or writes records, and
// each would otherwise compile the whole of the JSON type again.
extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template class nlohmann::detail::serializer<nlohmann::ordered_json>;

namespace korvane {

// Insertion-ordered, so every record's toJson keeps its fixed key order.
using Json = nlohmann::ordered_json;

}  // namespace korvane
