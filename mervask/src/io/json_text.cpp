#include "mervask/src/io/json_text.h"

#include <cmath>

#include "mervask/src/api/exception.h"

namespace korvane::mervask {

namespace {

// Rejects what the compact form would write wrongly: NaN and infinities
// would come back as null.
void checkFinite(const Json& v) {
  if (v.is_number_float()) {
    if (!std::isfinite(v.get<double>()))
      throw ArgumentError("type double not supported: " + std::to_string(v.get<double>()));
  } else if (v.is_structured()) {
    for (const auto& e : v) checkFinite(e);
  }
}

}  // namespace

void appendJsonText(std::string& out, const Json& value) {
  try {
    nlohmann::detail::serializer<Json> s(nlohmann::detail::output_adapter<char>(out), ' ',
                                         Json::error_handler_t::strict);
    s.dump(value, false, false, 0);
  } catch (const Json::type_error& e) {
    throw ArgumentError(std::string("text not supported: ") + e.what());
  }
}

std::string jsonText(const Json& value) {
  checkFinite(value);
  std::string out;
  appendJsonText(out, value);
  return out;
}

Json parseJsonText(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    throw FormatError(e.what());
  }
}

}  // namespace korvane::mervask
