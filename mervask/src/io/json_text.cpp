#include "mervask/src/io/json_text.h"

#include <cmath>

#include "mervask/src/api/exception.h"

namespace korvane::mervask {

namespace {

[[noreturn]] void tooDeep() {
  throw FormatError("JSON nested deeper than " + std::to_string(maxEncodedDepth) + " levels");
}

// Rejects what the compact form would write wrongly: NaN and infinities
// would come back as null.
void checkFinite(const Json& v, std::size_t depth) {
  if (v.is_number_float()) {
    if (!std::isfinite(v.get<double>()))
      throw ArgumentError("type double not supported: " + std::to_string(v.get<double>()));
  } else if (v.is_structured()) {
    if (++depth > maxEncodedDepth) tooDeep();
    for (const auto& e : v) checkFinite(e, depth);
  }
}

// The nesting of a JSON text as written, strings skipped. Exact for valid
// JSON; for anything else the parse fails in any case.
bool textNestsDeeperThan(std::string_view text, std::size_t depth) {
  std::size_t level = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++level > depth) return true;
    } else if ((c == ']' || c == '}') && level > 0) {
      --level;
    }
  }
  return false;
}

}  // namespace

bool mayNestDeeperThan(std::string_view text, std::size_t depth) {
  std::size_t openers = 0;
  for (char c : text) openers += c == '[' || c == '{';
  return openers > depth;
}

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
  checkFinite(value, 0);
  std::string out;
  appendJsonText(out, value);
  return out;
}

Json parseJsonText(std::string_view text) {
  // Checked before parsing: every later walk over the value recurses.
  if (mayNestDeeperThan(text, maxEncodedDepth) && textNestsDeeperThan(text, maxEncodedDepth))
    tooDeep();
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    throw FormatError(e.what());
  }
}

}  // namespace korvane::mervask
