#pragma once

#include <string>

#include "mervask/src/api/json_map.h"

// Generated once, in json.cpp: nearly every file reads or writes records, and
// each would otherwise compile the whole of the JSON type again.
extern template class nlohmann::basic_json<korvane::mervask::JsonMap>;
extern template class nlohmann::detail::serializer<korvane::mervask::Json>;
// The reader, for text given as a string or as characters.
extern template class nlohmann::detail::json_sax_dom_parser<korvane::mervask::Json>;
extern template class nlohmann::detail::json_sax_dom_callback_parser<korvane::mervask::Json>;
extern template class nlohmann::detail::lexer<
    korvane::mervask::Json, nlohmann::detail::iterator_input_adapter<const char*>>;
extern template class nlohmann::detail::lexer<
    korvane::mervask::Json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
extern template class nlohmann::detail::parser<
    korvane::mervask::Json, nlohmann::detail::iterator_input_adapter<const char*>>;
extern template class nlohmann::detail::parser<
    korvane::mervask::Json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;

namespace korvane {

// Insertion-ordered, so every record's toJson keeps its fixed key order; the
// database engine's value type, so records pass to it as they are.
using Json = mervask::Json;

}  // namespace korvane
