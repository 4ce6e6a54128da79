#pragma once

// JSON from outside read with a bound on its nesting. The reader itself
// keeps its levels on the heap, but every later copy, comparison or print
// of a tree recurses once per level: 150,000 nested lists overflow the
// stack wherever the tree goes next.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/src/base/json.h"

namespace korvane {

// Levels of lists and maps, the outermost counted.
inline constexpr std::size_t kJsonDepthLimit = 64;

// The text nests deeper than the limit; nothing of it was built that deep.
class JsonTooDeep : public std::runtime_error {
 public:
  explicit JsonTooDeep(std::size_t limit);
};

struct JsonBounds {
  std::size_t depth = kJsonDepthLimit;
  // Non-empty: a list of records under this key of the root map, as in
  // {"changes": [{"data": …}, …]}, where a record's field that nests too
  // deep becomes a discarded value (is_discarded()) and the rest is read.
  std::string_view records{};
};

// The events of the library's SAX reader for a reader that builds values:
// each value comes to Reader::value(Json&&), each list or map as it opens,
// empty, to Reader::open(Json&&), and as it ends to Reader::close(); the
// keys are the reader's own. A broken text's parse_error is thrown. A
// reader may take ends and errors itself.
template <class Reader>
class JsonValueEvents {
 public:
  bool end_object() { return self().close(); }
  bool end_array() { return self().close(); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    throw e;
  }
  bool null() { return self().value(Json()); }
  bool boolean(bool v) { return self().value(Json(v)); }
  bool number_integer(std::int64_t v) { return self().value(Json(v)); }
  bool number_unsigned(std::uint64_t v) { return self().value(Json(v)); }
  bool number_float(double v, const std::string&) { return self().value(Json(v)); }
  bool string(std::string& v) { return self().value(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return self().value(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return self().open(Json::object()); }
  bool start_array(std::size_t) { return self().open(Json::array()); }

 private:
  Reader& self() { return static_cast<Reader&>(*this); }
};

// The text's value as Json::parse gives it (and its parse_error on broken
// text or invalid UTF-8), refused with JsonTooDeep at the first list or map
// beyond the bound, before it is built.
Json parseJsonBounded(std::string_view text, const JsonBounds& bounds = {});

}  // namespace korvane
