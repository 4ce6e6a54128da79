#include "core/src/base/json.h"

template class nlohmann::basic_json<korvane::mervask::JsonMap>;
template class nlohmann::detail::serializer<korvane::mervask::Json>;
template class nlohmann::detail::json_sax_dom_parser<korvane::mervask::Json>;
template class nlohmann::detail::json_sax_dom_callback_parser<korvane::mervask::Json>;
template class nlohmann::detail::lexer<korvane::mervask::Json,
                                       nlohmann::detail::iterator_input_adapter<const char*>>;
template class nlohmann::detail::lexer<
    korvane::mervask::Json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
template class nlohmann::detail::parser<korvane::mervask::Json,
                                        nlohmann::detail::iterator_input_adapter<const char*>>;
template class nlohmann::detail::parser<
    korvane::mervask::Json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;
