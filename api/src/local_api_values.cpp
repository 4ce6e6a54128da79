/*
 * Turns the raw parts of a request, its target, query and body, into checked values for the route
 * handlers. The target is split before it is decoded, and the body is tested for encoding and
 * nesting before it is parsed; handlers then read single members through the typed readers. Those
 * body readers treat an absent member and null alike, as no value, and throw FormatError with a
 * German message naming the member or quoting the value when something else is wrong. The query
 * readers are lenient instead and fall back to a default or to none. The functions keep no state
 * between calls beyond constant tables.
 */
#include "api/src/local_api_values.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <charconv>
#include <type_traits>

#include "core/src/base/base64.h"
#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/base/text_case.h"

namespace korvane::api {

// The replace handler puts a substitute character where a string holds invalid UTF-8; with the
// default handler, dump would throw while a reply is being written.
std::string _jsonText(const Json& value) {
  return value.dump(1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// The keys open on the way to where the reader stops, and the number it
// stopped at, where one too large for a double stopped it.
struct KeyTrail {
  // One slot per open container, on top of a root slot that keeps back() valid. For
  // {"a":[{"b":1e999}]} the slots end as "", "a", "", "b"; the empty ones belong to the root and
  // the array.
  std::vector<std::string> keys{std::string()};
  std::string token{};

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(std::int64_t) { return true; }
  bool number_unsigned(std::uint64_t) { return true; }
  bool number_float(double, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  // Each callback must return true, or the reader stops; the comma expression pushes the slot
  // first and then gives true.
  bool start_object(std::size_t) { return keys.emplace_back(), true; }
  bool start_array(std::size_t) { return keys.emplace_back(), true; }
  bool key(std::string& k) { return keys.back() = k, true; }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    // Only the range error is about a number, and its message quotes that number, so the text
    // between the first and the last quote mark is taken. Returning false ends the reading and
    // leaves the keys as they stood at that point.
    if constexpr (std::is_same_v<Exception, Json::out_of_range>) {
      const std::string what = e.what();
      const auto open = what.find('\'');
      const auto close = what.rfind('\'');
      if (open != std::string::npos && close > open)
        token = what.substr(open + 1, close - open - 1);
    }
    return false;
  }

 private:
  bool close() {
    // The root slot is never removed. After an inner container closes, the outer slot still holds
    // its last key until the next key overwrites it.
    if (keys.size() > 1) keys.pop_back();
    return true;
  }
};

// Which member a number too large for a double stands in: the body is read
// again, noting the keys on the way, only for this message.
std::string numberOutOfRange(std::string_view bytes) {
  KeyTrail trail;
  Json::sax_parse(bytes, &trail);
  const std::string& token = trail.token;
  std::string name;
  // Empty slots are skipped, so a member inside an array is named without its index: a price in a
  // list gives "positionen.preis", whichever entry it stands in.
  for (const std::string& k : trail.keys)
    if (!k.empty()) name += (name.empty() ? "" : ".") + k;
  std::string text = "Zahl außerhalb des Wertebereichs";
  if (!token.empty()) text += ": „" + lenientUtf8(cutChars(token, 40)) + "“";
  return name.empty() ? text : name + ": " + text;
}

// Where the reader stopped, as line and character (not byte) of the body,
// and why, in German.
std::string syntaxText(std::string_view bytes, const Json::parse_error& e) {
  const std::size_t stop = std::min<std::size_t>(e.byte > 0 ? e.byte - 1 : 0, bytes.size());
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < stop; ++i)
    if (bytes[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  const std::size_t column = codePointCount(bytes.substr(lineStart, stop - lineStart)) + 1;
  const std::string what = e.what();
  // The parser's message puts its reason after " - ". Without that marker, or with a reason not
  // listed below, the general German text stays.
  const auto dash = what.find(" - ");
  const std::string_view reason =
      dash == std::string::npos ? std::string_view() : std::string_view(what).substr(dash + 3);
  std::string german = "unerwartetes Zeichen";
  if (reason.starts_with("unexpected end of input"))
    german = "unerwartetes Ende";
  else if (reason.starts_with("invalid literal"))
    german = "unbekanntes Wort (erwartet true, false oder null)";
  else if (reason.starts_with("invalid number"))
    german = "ungültige Zahl";
  else if (reason.starts_with("invalid string"))
    german = "ungültiger Text (Steuerzeichen oder Escape-Folge)";
  return "JSON nicht lesbar: Zeile " + std::to_string(line) + ", Zeichen " +
         std::to_string(column) + ": " + german;
}

}  // namespace

std::optional<Json> _parseBody(std::string_view bytes) {
  // The encoding is tested first because the error texts count characters in these bytes. An empty
  // body gives none, which _map refuses and _mapOrEmpty turns into an empty object.
  if (!isValidUtf8(bytes)) throw FormatError("Anfrage ist kein gültiges UTF-8.");
  if (bytes.empty()) return std::nullopt;
  // Counted before parsing: 64 MiB of "[[[" would otherwise build millions of values.
  int depth = 0;
  // Brackets inside a string must not count, so the scan follows quotes and backslashes: in "a\"["
  // the escaped quote does not end the string, and the bracket is ignored.
  bool inString = false;
  bool escaped = false;
  for (char c : bytes) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // A depth of exactly kMaxJsonDepth still passes.
      if (++depth > kMaxJsonDepth) throw FormatError("JSON zu tief verschachtelt");
    } else if (c == ']' || c == '}') {
      // Surplus closing brackets can push the count below zero. That hides no deep nesting from
      // the parser, which stops at the first bracket that closes nothing.
      --depth;
    }
  }
  try {
    return Json::parse(bytes);
  } catch (const Json::parse_error& e) {
    throw JsonSyntaxError(syntaxText(bytes, e), e.what());
  } catch (const Json::out_of_range&) {
    throw FormatError(numberOutOfRange(bytes));
  }
}

bool _same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // CRYPTO_memcmp takes the same time wherever the first difference lies, so the duration does not
  // tell how much of a secret was right. It reads the same length from both sides, hence the size
  // test before it.
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Null means the parameter is absent, which differs from one present with an empty value. The
// pointer leads into the query and lasts no longer than its entry.
const std::string* _param(const Query& query, const std::string& key) {
  auto it = query.find(key);
  return it == query.end() ? nullptr : &it->second;
}

namespace {

bool allDigits(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Text that is no whole number gives the default, a negative number gives 0, and large ones are
// capped: "+5" gives 5, "-3" gives 0, "250000" gives 100000. The default itself is returned
// without the cap.
int _limit(const Query& query, int byDefault) {
  constexpr unsigned long long kMost = 100000;
  const std::string* text = _param(query, "limit");
  if (!text) return byDefault;
  std::string_view t = trimmedView(*text);
  const bool negative = !t.empty() && t.front() == '-';
  if (!t.empty() && (t.front() == '+' || negative)) t.remove_prefix(1);
  if (!allDigits(t)) return byDefault;
  if (negative) return 0;
  // Digits beyond any count are still a whole number above the most.
  unsigned long long n = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec == std::errc::result_out_of_range) return static_cast<int>(kMost);
  return static_cast<int>(std::min(n, kMost));
}

std::optional<Date> _dayParam(const Query& query, const char* key) {
  const std::string* text = _param(query, key);
  if (!text) return std::nullopt;
  try {
    const LocalDateTime t = LocalDateTime::parse(trimmedView(*text));
    // A UTC time is moved to local time before its day is taken: where local time is an hour
    // ahead, 23:30 UTC on 31 December belongs to 1 January.
    return t.isUtc() ? t.toLocal().date() : t.date();
  } catch (const std::exception&) {
    // Also a 30 February, which the reader takes for an argument error.
    return std::nullopt;
  }
}

std::optional<int> _yearParam(const Query& query, const char* key) {
  const std::string* text = _param(query, key);
  if (!text) return std::nullopt;
  const std::string_view t = trimmedView(*text);
  int year = 0;
  // Years 1 to 9999 pass; "0", "-5" and "12345" give none, so the caller's default applies. The
  // length limit also keeps the number well within an int.
  if (allDigits(t) && t.size() <= 4 &&
      std::from_chars(t.data(), t.data() + t.size(), year).ec == std::errc() && year >= 1)
    return year;
  return std::nullopt;
}

std::vector<std::string> _words(const std::string* query) {
  std::vector<std::string> words;
  if (!query) return words;
  const std::string lower = lowerText(*query);
  std::size_t i = 0;
  while (i < lower.size()) {
    // spaceAt gives the length in bytes of a space at this position, or 0, so a space of several
    // bytes is skipped whole.
    std::size_t space = spaceAt(lower, i);
    if (space) {
      i += space;
      continue;
    }
    std::size_t start = i;
    while (i < lower.size() && !spaceAt(lower, i)) ++i;
    words.push_back(lower.substr(start, i - start));
  }
  return words;
}

bool _matches(const std::vector<std::string>& words, std::string_view text) {
  const std::string lower = lowerText(text);
  // Each word may stand anywhere in the text, in any order and inside longer words. An empty list
  // matches every text, so a search without words filters nothing. The words must already be in
  // lower case, as _words leaves them.
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return lower.find(w) != std::string::npos; });
}

// Returns a reference into the caller's body, which must outlive it.
const Json& _map(const std::optional<Json>& body) {
  if (!body || !body->is_object()) throw FormatError("JSON-Objekt erwartet");
  return *body;
}

// Forgives a missing body but not a wrong one: an array or a number still throws through _map.
Json _mapOrEmpty(const std::optional<Json>& body) {
  if (!body) return Json::object();
  return _map(body);
}

namespace {

// Characters no one-line field may hold: C0 and C1 controls, DEL, the line
// and paragraph separators and the marks that turn the writing direction.
bool lineControl(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
// In free text: the C0 controls but tab, line feed and carriage return, and DEL.
bool textControl(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

}  // namespace

std::string _checkedText(const Json& value, std::string_view name, TextKind kind) {
  std::string text;
  if (value.is_string())
    text = value.get<std::string>();
  else if (kind == TextKind::code && value.is_number_integer())
    text = _text(value);  // exact digits; a float would come as "1.2345678901234568e+29"
  else
    throw FormatError(std::string(name) + (kind == TextKind::code
                                               ? " muss ein Text oder eine ganze Zahl sein"
                                               : " muss ein Text sein"));
  const std::size_t max = kind == TextKind::text ? kMaxTextChars : kMaxLineChars;
  // A text never has more characters than bytes, so the count is needed just when the bytes exceed
  // the limit. A thousand "ä" take 2000 bytes and still pass as 1000 characters.
  if (text.size() > max && codePointCount(text) > max)
    throw FormatError(std::string(name) + " ist zu lang (höchstens " +
                      (kind == TextKind::text ? "100.000" : "1.000") + " Zeichen)");
  for (std::size_t i = 0; i < text.size();) {
    // nextCodePoint moves i past the character it returns, which is why the loop header has no
    // increment.
    const char32_t c = nextCodePoint(text, i);
    if (kind == TextKind::text ? textControl(c) : lineControl(c))
      throw FormatError(std::string(name) +
                        (kind == TextKind::text
                             ? " enthält ein Steuerzeichen"
                             : " enthält ein Steuerzeichen (Zeilenumbruch, Tabulator, "
                               "Schreibrichtung oder Ähnliches)"));
  }
  return text;
}

std::optional<std::string> _textOf(const Json& map, const char* key, TextKind kind,
                                   std::string_view where) {
  const Json& v = _get(map, key);
  if (v.is_null()) return std::nullopt;
  return _checkedText(v, std::string(where) + key, kind);
}

std::string _textOr(const Json& map, const char* key, std::string_view byDefault, TextKind kind,
                    std::string_view where) {
  // The default stands in for an absent or null member only; an empty string sent by the caller
  // stays empty.
  return _textOf(map, key, kind, where).value_or(std::string(byDefault));
}

std::string _argumentText(const std::string& what) {
  constexpr std::string_view kEnum = "No enum value with that name: ";
  // Only the message for an unknown enum name is translated, without the quote marks around the
  // name; other messages pass unchanged.
  if (!what.starts_with(kEnum)) return what;
  std::string name = what.substr(kEnum.size());
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  return "Unbekannter Wert „" + lenientUtf8(cutChars(name, 60)) + "“";
}

std::optional<bool> _boolOf(const Json& map, const char* key) {
  const Json& v = _get(map, key);
  if (v.is_null()) return std::nullopt;
  // Texts such as "true" and numbers are refused, so a caller can tell yes, no and not given
  // apart.
  if (!v.is_boolean()) throw FormatError(std::string(key) + " muss true, false oder null sein");
  return v.get<bool>();
}

const Json& _get(const Json& map, const char* key) {
  // A shared null lets the function return a reference even when the key is absent. find also
  // gives end() on a value that is not an object, so such a value reads as having no members.
  static const Json null;
  auto it = map.find(key);
  return it == map.end() ? null : *it;
}

bool _has(const Json& map, const char* key) { return map.is_object() && map.contains(key); }

std::string _text(const Json& value) {
  // A string comes back without its quotes and other values as their JSON text, so 12.5 and "12.5"
  // look the same to the readers built on this.
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> _jd(const std::optional<LocalDateTime>& date) {
  if (!date) return std::nullopt;
  return _ymd(*date);
}
std::string _ymd(const LocalDateTime& date) { return date.date().toIso(); }
std::string _ymd(const Date& date) { return date.toIso(); }

namespace {

bool digitsAt(std::string_view t, std::size_t& i) {
  std::size_t start = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  return i > start;
}

// "^[+-]?\d+([.,]\d+)?$"
bool plainDecimal(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  if (!digitsAt(t, i)) return false;
  if (i == t.size()) return true;
  if (t[i] != '.' && t[i] != ',') return false;
  ++i;
  // The digits after the separator must reach the end, so a second separator fails: "1.234,56" is
  // refused.
  return digitsAt(t, i) && i == t.size();
}

// The decimal of a trimmed text; none when it is not plain.
std::optional<Decimal> plainValue(std::string text) {
  if (!plainDecimal(text)) return std::nullopt;
  // Point and comma both mark decimals and never thousands, so "1.234" is a little over one and
  // "1,5" becomes 1.5.
  std::replace(text.begin(), text.end(), ',', '.');
  if (text.front() == '+') text.erase(0, 1);
  return Decimal::parse(text);
}

}  // namespace

std::optional<Decimal> _dec(const Json& value, std::string_view name, Measure measure) {
  if (value.is_null()) return std::nullopt;
  // Numbers and texts share this path. An empty text is an error here, not a missing value, and so
  // is a JSON number that is written out with an exponent, such as 1e20.
  const std::string text(trimmedView(_text(value)));
  const std::optional<Decimal> out = plainValue(text);
  if (!out)
    throw FormatError("Zahl nicht lesbar: „" + lenientUtf8(cutChars(text, 60)) +
                      "“ (erwartet z. B. 1234.56)");
  _checkBound(*out, name, measure);
  return out;
}

std::optional<Decimal> _decOf(const Json& map, const char* key, Measure measure,
                              std::string_view where) {
  return _dec(_get(map, key), std::string(where) + key, measure);
}

void _checkBound(const Decimal& value, std::string_view name, Measure measure) {
  if (auto complaint = boundError(value, measure))
    throw FormatError(std::string(name) + " " + *complaint);
}

std::optional<LocalDateTime> _date(const Json& value) {
  if (value.is_null()) return std::nullopt;
  const std::string text(trimmedView(_text(value)));
  try {
    return LocalDateTime::parse(text);
  } catch (const std::exception&) {
    // Also a 31 February, which the reader takes for an argument error.
    throw FormatError("Datum nicht lesbar: „" + lenientUtf8(cutChars(text, 60)) +
                      "“ (erwartet JJJJ-MM-TT)");
  }
}

// Asks for the "typ" member without insisting on a body: a missing body or one that is no object
// gives none, where _map would throw.
std::optional<std::string> _str(const std::optional<Json>& body) {
  if (!body || !body->is_object()) return std::nullopt;
  const Json& typ = _get(*body, "typ");
  if (typ.is_null()) return std::nullopt;
  return _text(typ);
}

std::pair<Date, Date> _period(const Query& query, const Date& today) {
  const Date from = _dayParam(query, "von").value_or(Date{today.year, 1, 1});
  // The default end follows the start's year, not today's: "von" 2023-03-15 without "bis" runs to
  // 2023-12-31. A day that cannot be read counts as missing.
  const Date to = _dayParam(query, "bis").value_or(Date{from.year, 12, 31});
  return {from, to};
}

std::optional<DocType> _type(std::string_view word) {
  // Words here must be in lower case, since the lowered input is compared with them as they stand.
  static const std::pair<std::string_view, DocType> kWords[] = {
      {"angebot", DocType::offer},
      {"offer", DocType::offer},
      {"auftragsbestaetigung", DocType::orderConfirmation},
      {"auftragsbestätigung", DocType::orderConfirmation},
      {"orderconfirmation", DocType::orderConfirmation},
      {"lieferschein", DocType::deliveryNote},
      {"deliverynote", DocType::deliveryNote},
      {"rechnung", DocType::invoice},
      {"invoice", DocType::invoice},
      {"abschlagsrechnung", DocType::partialInvoice},
      {"partialinvoice", DocType::partialInvoice},
      {"schlussrechnung", DocType::finalInvoice},
      {"finalinvoice", DocType::finalInvoice},
      {"gutschrift", DocType::creditNote},
      {"creditnote", DocType::creditNote},
  };
  const std::string lower = lowerText(word);
  for (const auto& [w, type] : kWords)
    if (w == lower) return type;
  return std::nullopt;
}

Json _decJson(const std::optional<Decimal>& value) {
  return value ? Json(value->toString()) : Json(nullptr);
}

std::string _base64(const Json& value) {
  std::string text = _text(value);
  // The URL form of the alphabet is mapped to the standard one first, so both forms decode. The
  // result is raw bytes held in a string and may contain zero bytes.
  std::replace(text.begin(), text.end(), '-', '+');
  std::replace(text.begin(), text.end(), '_', '/');
  const Bytes bytes = base64Decode(text);
  return std::string(bytes.begin(), bytes.end());
}

std::string safeFileName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool bad = u < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' ||
                     c == '"' || c == '<' || c == '>' || c == '|';
    out += bad ? '_' : c;
  }
  // Path separators have already become underscores, so "../a" arrives as ".._a", and its run of
  // leading dots shrinks to one underscore, giving "__a".
  std::size_t dots = 0;
  while (dots < out.size() && out[dots] == '.') ++dots;
  if (dots) out.replace(0, dots, "_");
  out = std::string(trimmedView(lenientUtf8(out)));
  if (out.empty()) return "Beleg.pdf";
  const std::size_t chars = codePointCount(out);
  // The front is cut, not the end, so that the file extension survives; charOffset keeps the cut
  // on a character boundary.
  if (chars > 120) out = out.substr(charOffset(out, chars - 120));
  return out;
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text, and lo is read only once hi is valid, so "%4" at the
      // end throws without reading past it. "%41" gives 4 * 16 + 1 = 65, the letter A.
      int hi = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
      int lo = hi >= 0 ? hexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) throw FormatError("Ungültige Prozent-Kodierung im Pfad");
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += plusIsSpace && c == '+' ? ' ' : c;
    }
  }
  // This test has to follow the decoding, because percent sequences can form any byte.
  if (!isValidUtf8(out)) throw FormatError("Pfad ist kein gültiges UTF-8");
  return out;
}

}  // namespace

// Splitting comes before decoding, so an encoded slash stays inside its segment:
// "/mitarbeiter/A%2FB/lohn" gives three segments, the second being "A/B".
Target _target(std::string_view target) {
  Target out;
  const std::size_t q = target.find('?');
  std::string_view path = target.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
  if (const std::size_t hash = query.find('#'); hash != std::string_view::npos)
    query = query.substr(0, hash);
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // The target "/" gives no segments at all, while a slash at the end of a longer path adds an
  // empty last one.
  if (!path.empty()) {
    std::size_t start = 0;
    for (;;) {
      std::size_t slash = path.find('/', start);
      out.segments.push_back(percentDecode(path.substr(start, slash - start), false));
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
  }
  std::size_t start = 0;
  while (start < query.size()) {
    std::size_t amp = query.find('&', start);
    std::string_view part = query.substr(start, amp - start);
    if (!part.empty()) {
      // Only the first equals sign separates, so "a=b=c" gives the value "b=c"; a part without one
      // gets an empty value.
      std::size_t eq = part.find('=');
      std::string key = percentDecode(part.substr(0, eq), true);
      std::string value =
          eq == std::string_view::npos ? "" : percentDecode(part.substr(eq + 1), true);
      // A key that appears twice keeps its last value.
      out.query[std::move(key)] = std::move(value);
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return out;
}

}  // namespace korvane::api
