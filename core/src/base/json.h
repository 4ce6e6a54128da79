#pragma once

#include <nlohmann/json.hpp>

namespace korvane {

// Insertion-ordered, so every record's toJson keeps its fixed key order.
using Json = nlohmann::ordered_json;

}  // namespace korvane
