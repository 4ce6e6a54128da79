#include "core/src/sync/sync_json.h"

#include "core/src/base/errors.h"
#include "core/src/base/model.h"

namespace korvane {

namespace {

bool nestsDeeperThan(std::string_view text, std::size_t depth) {
  std::size_t level = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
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

std::optional<Json> parseAnswerJson(std::string_view text) {
  if (nestsDeeperThan(text, kMaxAnswerDepth)) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string requireText(const Json& map, std::string_view key) {
  const Json& v = requireField(map, key);
  if (!v.is_string()) throw TypeError("Feld \"" + std::string(key) + "\" ist kein Text");
  return v.get<std::string>();
}

}  // namespace korvane
