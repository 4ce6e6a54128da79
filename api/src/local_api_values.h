#pragma once

// The value functions that every route of the local API reads its requests
// and writes its answers with. Malformed input is a FormatError with the
// German text the client sees (400).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/decimal.h"
#include "core/src/base/errors.h"
#include "core/src/base/json.h"
#include "core/src/base/value_bounds.h"
#include "core/src/model/sales_doc.h"
#include "core/src/model/tax_key.h"

namespace korvane::api {

using Query = std::map<std::string, std::string>;

// JSON nested deeper than this is refused before it is built.
inline constexpr int kMaxJsonDepth = 64;

// A body that is no JSON: the German text says where it broke, the reader's
// own (English) text is kept for the log.
class JsonSyntaxError : public FormatError {
 public:
  JsonSyntaxError(const std::string& message, std::string detail)
      : FormatError(message), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// The JSON text of an answer: one blank of indentation per level.
std::string _jsonText(const Json& value);
// Strict UTF-8, then JSON of at most kMaxJsonDepth levels; the empty text
// gives none. FormatError otherwise.
std::optional<Json> _parseBody(std::string_view bytes);

// Constant time for texts of one length: every position is visited.
bool _same(std::string_view a, std::string_view b);

// ---- query parameters ----
// A parameter the route does not read is ignored, and one its reader cannot
// read gives the route's default, as clients of the API rely on; only the
// few routes that say so refuse an unreadable value.

// The parameter's text as sent, or null.
const std::string* _param(const Query& query, const std::string& key);
// "limit" as a whole number, clamped to 0..100000 (a negative one gives 0);
// missing or unreadable gives the default.
int _limit(const Query& query, int byDefault);
// An ISO 8601 date or date-time (a time in UTC counts on the local day);
// none when missing or unreadable.
std::optional<Date> _dayParam(const Query& query, const char* key);
// A year from 1 to 9999; none when missing or not one.
std::optional<int> _yearParam(const Query& query, const char* key);

// The lower-cased query split at white space; empty when the query is none
// or blank.
std::vector<std::string> _words(const std::string* query);
// Whether the lower-cased search text holds every word.
bool _matches(const std::vector<std::string>& words, std::string_view lowerText);
template <class T>
std::vector<T*> _search(const std::vector<T*>& items, const std::string* query,
                        const std::function<std::string(const T&)>& text);

const Json& _map(const std::optional<Json>& body);
// The body as an object; absent gives an empty one. Another JSON value is
// the FormatError of `_map`.
Json _mapOrEmpty(const std::optional<Json>& body);

// What a text member holds, which fixes how long it may be and what it may
// contain. Codes (numbers, postcodes, accounts, identifiers) take a whole
// JSON number too, in its digits; names and free texts only a JSON string.
enum class TextKind {
  line,  // one line: a name, a place, a word; at most 1,000 characters, no control characters
  code,  // a line as above that may also come as a whole JSON number
  text,  // free text over several lines: at most 100,000 characters; tabs and line ends allowed
};
inline constexpr std::size_t kMaxLineChars = 1000;
inline constexpr std::size_t kMaxTextChars = 100000;

// The member's text; none when it is missing or null. A value of another
// JSON type, a text over its length or one with a control character that its
// kind does not allow is a FormatError naming the member ("name muss ein
// Text sein"). `where` goes before the name ("positionen.").
std::optional<std::string> _textOf(const Json& map, const char* key, TextKind kind = TextKind::line,
                                   std::string_view where = {});
std::string _textOr(const Json& map, const char* key, std::string_view byDefault,
                    TextKind kind = TextKind::line, std::string_view where = {});
// The same checks for a value that is not a member (list elements, keys).
std::string _checkedText(const Json& value, std::string_view name, TextKind kind);
// An argument error's text in German: the enumerations' readers name an
// unknown member in English.
std::string _argumentText(const std::string& what);
// A member that must be true, false or null: none for null or missing.
std::optional<bool> _boolOf(const Json& map, const char* key);
// The member, or null when missing (missing and null mean the same).
const Json& _get(const Json& map, const char* key);
bool _has(const Json& map, const char* key);

// The text form of a JSON value: a string as it is, anything else as its
// JSON text (a number in its shortest form).
std::string _text(const Json& value);
std::optional<std::string> _jd(const std::optional<LocalDateTime>& date);
std::string _ymd(const LocalDateTime& date);
std::string _ymd(const Date& date);
// The decimal of a JSON number or decimal text; none for null. A value outside
// its measure's bound is a FormatError naming it ("positionen.menge ist zu
// groß (höchstens 1.000.000.000)").
std::optional<Decimal> _dec(const Json& value, std::string_view name = "Zahl",
                            Measure measure = Measure::number);
// The same for a member of `map`; `where` goes before the name.
std::optional<Decimal> _decOf(const Json& map, const char* key, Measure measure,
                              std::string_view where = {});
// FormatError naming the value when it is outside its measure's bound.
void _checkBound(const Decimal& value, std::string_view name, Measure measure);
std::optional<LocalDateTime> _date(const Json& value);
std::optional<std::string> _str(const std::optional<Json>& body);
// "von" and "bis" (`_dayParam`); without a readable "von" 1 January of
// today's year, without a readable "bis" 31 December of the year of "von".
std::pair<Date, Date> _period(const Query& query, const Date& today = Date::today());
std::optional<DocType> _type(std::string_view word);
// A decimal in the answers' text form, or null.
Json _decJson(const std::optional<Decimal>& value);

std::string safeFileName(std::string_view name);
// The bytes of a base64 text in either alphabet of RFC 4648; FormatError
// when it is none.
std::string _base64(const Json& value);

// The path segments of a request target, percent-decoded, and its query
// parameters. FormatError for a broken escape or a segment that is no UTF-8.
struct Target {
  std::vector<std::string> segments{};
  Query query{};
};
Target _target(std::string_view target);

template <class T>
std::vector<T*> _search(const std::vector<T*>& items, const std::string* query,
                        const std::function<std::string(const T&)>& text) {
  const std::vector<std::string> words = _words(query);
  if (words.empty()) return items;
  std::vector<T*> out;
  for (T* item : items)
    if (_matches(words, text(*item))) out.push_back(item);
  return out;
}

}  // namespace korvane::api
