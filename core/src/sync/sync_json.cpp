#include "core/src/sync/sync_json.h"

#include "core/src/base/errors.h"
#include "core/src/base/model.h"

namespace korvane {

namespace {

std::optional<Json> parsed(std::string_view text, const JsonBounds& bounds) {
  // The library's reader would end the text at a NUL byte and pass over a
  // byte order mark at its start; neither is JSON the server takes.
  if (text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF"))
    return std::nullopt;
  try {
    return parseJsonBounded(text, bounds);
  } catch (const Json::exception&) {
  } catch (const JsonTooDeep&) {
  }
  return std::nullopt;
}

}  // namespace

std::optional<Json> parseAnswerJson(std::string_view text) { return parsed(text, {}); }

std::optional<Json> parseServerAnswer(std::string_view text) {
  return parsed(text, {.records = "changes"});
}

std::string requireText(const Json& map, std::string_view key) {
  const Json& v = requireField(map, key);
  if (!v.is_string()) throw TypeError("Feld \"" + std::string(key) + "\" ist kein Text");
  return v.get<std::string>();
}

}  // namespace korvane
