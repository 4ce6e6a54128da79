/*
 * Takes a record's JSON text in parts, keeps them in the database under an upload id and checks
 * the whole once the last part has arrived. receivePart judges the request, stores the part and,
 * when the count is reached, has checkWhole pass the parts in order through a SHA-256 and a JSON
 * checker that works byte by byte, so the record is not put together in memory. The verdict is
 * written to the upload's row, where uploadsNamed and partedRefusal find it without reading the
 * parts again. commitUploads then marks the row as committed, which ends its exposure to tidying
 * and opens its parts to other users through answerParts.
 */
#include "server/src/record_parts.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

#include "core/src/base/json_bounded.h"
#include "core/src/base/sha256_stream.h"
#include "core/src/base/text.h"
#include "core/src/sync/record_parts.h"
#include "core/src/sync/roles.h"
#include "server/src/push_rules.h"

namespace korvane::server {

// ---- The check of a JSON text in pieces ----

namespace {

// Digits past this many are dropped from digits_ but still counted in integerDigits_, so a very
// long number keeps its true magnitude while its text stays short.
constexpr std::size_t kDigitsHeld = 400;
// Far beyond any exponent that could still meet a double's range, given
// the zeros a record of kMaxPartedBytes could put before its digits.
constexpr std::int64_t kExponentHeld = std::int64_t{1} << 50;

}  // namespace

// Does not return: the switches in structural and stringByte rely on that where no return follows
// the call. at_ counts the bytes before the current one over all pieces, so the offset is that of
// the whole record, not of the part.
void JsonTextCheck::fail(const std::string& what) const {
  throw PartRefused(400,
                    "kein gültiges JSON-Objekt (" + what + ", Byte " + std::to_string(at_) + ")");
}

// A piece may end anywhere, even inside a word, a number, an escape or a character of several
// bytes: whatever is pending lives in members, and the next call goes on from there.
void JsonTextCheck::add(std::string_view piece) {
  const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
  const auto* end = p + piece.size();
  while (p < end) {
    // A string's plain characters, the bulk of a file's Base64, in one run.
    if (token_ == Token::string && !topKey_ && !escape_ && !hex_ && !low_ && !utf8Left_) {
      const auto* from = p;
      while (p < end && *p != '"' && *p != '\\' && *p >= 0x20 && *p < 0x80) ++p;
      at_ += static_cast<std::uint64_t>(p - from);
      // The run reached the piece's end inside the string. Without this the step below would read
      // one byte too far.
      if (p == end) break;
    }
    step(*p++);
    ++at_;
  }
}

// A number is ended by the byte after it, yet none can be left pending here in a valid text: the
// root must be a map, so the last token is its closing brace.
void JsonTextCheck::finish() {
  if (token_ != Token::none || want_ != Want::end) fail("vorzeitig zu Ende");
}

void JsonTextCheck::step(unsigned char c) {
  switch (token_) {
    case Token::string:
      stringByte(c);
      return;
    case Token::literal:
      if (c != static_cast<unsigned char>(*literal_)) fail("unbekanntes Wort");
      if (*++literal_ == '\0') {
        token_ = Token::none;
        afterValue();
      }
      return;
    case Token::number:
      if (numberByte(c)) return;
      // The byte that ends a number is not part of it and must still be judged: in {"a":12} the
      // brace first ends 12, then goes on to structural and closes the map.
      endNumber();
      break;
    case Token::none:
      break;
  }
  structural(c);
}

void JsonTextCheck::structural(unsigned char c) {
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return;
  switch (want_) {
    case Want::end:
      fail("Zeichen nach dem Ende");
    case Want::colon:
      if (c != ':') fail("':' erwartet");
      want_ = Want::value;
      // The mark moves from the key to the value that follows. mark_ is free again and is set anew
      // by beginValue if that value is a number.
      markNext_ = std::exchange(mark_, false);
      return;
    case Want::next:
      if (c == ',') {
        // After a comma a key or value must follow, so this asks for key, not firstKey: {} passes,
        // but {"a":1,} fails at the brace.
        want_ = levels_.back() == '{' ? Want::key : Want::value;
        return;
      }
      if ((c == '}' && levels_.back() == '{') || (c == ']' && levels_.back() == '['))
        return close();
      fail("',' oder Klammer erwartet");
    case Want::firstKey:
      if (c == '}') return close();
      [[fallthrough]];
    case Want::key:
      if (c != '"') fail("Schlüssel erwartet");
      token_ = Token::string;
      key_ = true;
      // With one level open the key belongs to the root map. Deeper keys are checked but not
      // collected, so an "_e2e" further down does not mark the record.
      topKey_ = levels_.size() == 1;
      name_.clear();
      nameLong_ = false;
      return;
    case Want::firstValue:
      if (c == ']') return close();
      [[fallthrough]];
    case Want::value:
      beginValue(c);
      return;
  }
}

void JsonTextCheck::beginValue(unsigned char c) {
  if (levels_.empty() && c != '{') fail("kein Objekt");
  // Taken once and cleared at the value's first byte. For "_e2e":[1] the bracket uses it up, so
  // the 1 inside the list is not read as the mark.
  const bool mark = std::exchange(markNext_, false);
  // Only an integer marks the record sealed; any other value unmarks it.
  if (mark && c != '-' && (c < '0' || c > '9')) sealed_ = false;
  switch (c) {
    case '{':
      return open('{');
    case '[':
      return open('[');
    case '"':
      token_ = Token::string;
      key_ = false;
      topKey_ = false;
      return;
    case 't':
      literal_ = "rue";
      break;
    case 'f':
      literal_ = "alse";
      break;
    case 'n':
      literal_ = "ull";
      break;
    default:
      if (c != '-' && (c < '0' || c > '9')) fail("Wert erwartet");
      token_ = Token::number;
      mark_ = mark;
      whole_ = c != '-';
      overflow_ = false;
      value_ = c == '-' ? 0 : c - '0';
      num_ = c == '-' ? Num::minus : c == '0' ? Num::zero : Num::digits;
      digits_.clear();
      integerDigits_ = zerosAfterPoint_ = 0;
      exponent_ = 0;
      exponentNegative_ = false;
      if (c != '-') digit(c, true);
      return;
  }
  token_ = Token::literal;
}

void JsonTextCheck::open(char level) {
  // Tested before the level is added: kJsonDepthLimit levels may stand open at once and the next
  // bracket is refused, which also bounds levels_.
  if (levels_.size() >= kJsonDepthLimit)
    fail("tiefer als " + std::to_string(kJsonDepthLimit) + " Ebenen");
  levels_.push_back(level);
  want_ = level == '{' ? Want::firstKey : Want::firstValue;
}

void JsonTextCheck::close() {
  levels_.pop_back();
  afterValue();
}

// Want::next is set only while a level is open. That is what lets structural read levels_.back()
// without asking whether there is one.
void JsonTextCheck::afterValue() { want_ = levels_.empty() ? Want::end : Want::next; }

// Collects a root key as far as it could still equal "_e2e". A character outside ASCII or a ninth
// one sets nameLong_, so name_ stays short however long the key is; callers pass 0x80 for a
// character that cannot belong to that name.
void JsonTextCheck::keyChar(std::uint32_t c) {
  if (!topKey_) return;
  if (c >= 0x80 || name_.size() >= 8)
    nameLong_ = true;
  else
    name_ += static_cast<char>(c);
}

void JsonTextCheck::endString() {
  token_ = Token::none;
  if (!key_) return afterValue();
  want_ = Want::colon;
  mark_ = topKey_ && !nameLong_ && name_ == "_e2e";
  topKey_ = false;
}

void JsonTextCheck::stringByte(unsigned char c) {
  // What is pending comes before the tests for quote and backslash: a quote in the middle of a
  // character, an escape or a surrogate pair is judged there and does not end the string by
  // itself.
  if (utf8Left_) {
    if (c < utf8Low_ || c > utf8High_) fail("kein UTF-8");
    // The narrower range set by the lead byte holds for the second byte alone. Putting the full
    // range back here leaves it ready for the next character too.
    utf8Low_ = 0x80;
    utf8High_ = 0xBF;
    --utf8Left_;
    return;
  }
  if (hex_) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) fail("\\u ohne vier Hexziffern");
    code_ = code_ * 16 + static_cast<std::uint32_t>(digit);
    if (--hex_ == 0) escaped();
    return;
  }
  if (low_ == 1 || low_ == 2) {
    if (c != (low_ == 1 ? '\\' : 'u')) fail("Ersatzzeichen ohne zweite Hälfte");
    if (++low_ == 3) {
      hex_ = 4;
      code_ = 0;
    }
    return;
  }
  if (escape_) {
    escape_ = false;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        return keyChar(c);
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        return keyChar(0x80);
      case 'u':
        hex_ = 4;
        code_ = 0;
        return;
      default:
        fail("unbekannte Maskierung");
    }
  }
  if (c == '"') return endString();
  if (c == '\\') {
    escape_ = true;
    return;
  }
  if (c < 0x20) fail("Steuerzeichen im Text");
  if (c < 0x80) return keyChar(c);
  keyChar(0x80);
  if (c >= 0xC2 && c <= 0xDF) {
    utf8Left_ = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    utf8Left_ = 2;
    // These lead bytes allow a smaller range for the byte after them: E0 80 and F0 80 would be
    // overlong forms, ED A0 a surrogate, and F4 90 would lie beyond U+10FFFF. C0, C1 and F5
    // upwards begin no character at all and fail below.
    if (c == 0xE0) utf8Low_ = 0xA0;
    if (c == 0xED) utf8High_ = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    utf8Left_ = 3;
    if (c == 0xF0) utf8Low_ = 0x90;
    if (c == 0xF4) utf8High_ = 0x8F;
  } else {
    fail("kein UTF-8");
  }
}

void JsonTextCheck::escaped() {
  if (low_ == 3) {
    if (code_ < 0xDC00 || code_ > 0xDFFF) fail("Ersatzzeichen ohne zweite Hälfte");
    low_ = 0;
    return keyChar(0x80);
  }
  if (code_ >= 0xD800 && code_ <= 0xDBFF) {
    low_ = 1;
    return;
  }
  if (code_ >= 0xDC00 && code_ <= 0xDFFF) fail("Ersatzzeichen ohne erste Hälfte");
  keyChar(code_);
}

// True while the byte belongs to the number. False comes only from states in which a number may
// end (zero, digits, frac, exp); after a minus, a point, an e or an exponent's sign a missing
// digit fails instead, so "1." and "1e+" are refused.
bool JsonTextCheck::numberByte(unsigned char c) {
  const bool digit = c >= '0' && c <= '9';
  switch (num_) {
    case Num::minus:
      if (!digit) fail("Ziffer erwartet");
      num_ = c == '0' ? Num::zero : Num::digits;
      this->digit(c, true);
      return true;
    case Num::zero:
    case Num::digits:
      if (digit) {
        if (num_ == Num::zero) fail("führende Null");
        // Up to this bound value_ * 10 + 9 still fits 64 bits. Beyond it value_ may wrap, but
        // overflow_ stays set for the rest of the number and endNumber then ignores value_.
        if (value_ > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) overflow_ = true;
        value_ = value_ * 10 + (c - '0');
        this->digit(c, true);
        return true;
      }
      if (c == '.') {
        num_ = Num::dot;
        whole_ = false;
        return true;
      }
      if (c == 'e' || c == 'E') {
        num_ = Num::e;
        whole_ = false;
        return true;
      }
      return false;
    case Num::dot:
      if (!digit) fail("Ziffer erwartet");
      num_ = Num::frac;
      this->digit(c, false);
      return true;
    case Num::frac:
      if (digit) {
        this->digit(c, false);
        return true;
      }
      if (c == 'e' || c == 'E') {
        num_ = Num::e;
        return true;
      }
      return false;
    case Num::e:
      if (c == '+' || c == '-') {
        num_ = Num::eSign;
        exponentNegative_ = c == '-';
        return true;
      }
      [[fallthrough]];
    case Num::eSign:
      if (!digit) fail("Ziffer erwartet");
      num_ = Num::exp;
      [[fallthrough]];
    case Num::exp:
      if (!digit) return false;
      // Held at the cap, so an exponent of any length cannot overflow the sum: even ten times the
      // cap plus a digit fits an int64.
      exponent_ = std::min(exponent_ * 10 + (c - '0'), kExponentHeld);
      return true;
  }
  return false;
}

// Splits the number into significant digits and their place. Leading zeros are not kept, but those
// right after the point are counted: 0.00123 gives digits_ "123", integerDigits_ 0 and
// zerosAfterPoint_ 2.
void JsonTextCheck::digit(unsigned char c, bool integerPart) {
  if (digits_.empty() && c == '0') {
    if (!integerPart) ++zerosAfterPoint_;
    return;
  }
  if (integerPart) ++integerDigits_;
  if (digits_.size() < kDigitsHeld) digits_ += static_cast<char>(c);
}

// As the devices' reader, which refuses a number that rounds to infinity as
// a double. The boundary, 2^1024 - 2^970, has 309 significant digits: the
// first kDigitsHeld of a number tell on which side of it the number lies.
bool JsonTextCheck::beyondDouble() const {
  if (digits_.empty()) return false;  // zero
  // The power of ten of the first significant digit: 120.5 has three integer digits and gives 2,
  // 0.00123 gives -3.
  const std::int64_t first = integerDigits_ > 0 ? static_cast<std::int64_t>(integerDigits_) - 1
                                                : -static_cast<std::int64_t>(zerosAfterPoint_) - 1;
  const std::int64_t power = first + (exponentNegative_ ? -exponent_ : exponent_);
  // Only powers of exactly 308 need a closer look; lower ones fit or round towards zero, higher
  // ones are too large. 0.00012e312 has first -4, so power 308, and becomes 1.2e308, which fits;
  // 20e307 becomes 2.0e308 and is refused.
  if (power != 308) return power > 308;
  std::string text = digits_.substr(0, 1);
  if (digits_.size() > 1) text += "." + digits_.substr(1);
  text += "e308";
  double value = 0;
  return std::from_chars(text.data(), text.data() + text.size(), value).ec ==
         std::errc::result_out_of_range;
}

void JsonTextCheck::endNumber() {
  if (beyondDouble()) fail("Zahl außerhalb des Wertebereichs");
  token_ = Token::none;
  // Assigned, not added to an earlier finding, so of several root "_e2e" members the last decides.
  // The conditions match the integer of at least 1 that the push rules ask for: 1 seals, while 0,
  // -1, 1.0 and 1e0 do not.
  if (mark_)
    sealed_ = whole_ && !overflow_ && value_ >= 1 &&
              value_ <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  mark_ = false;
  afterValue();
}

// ---- Uploads ----

namespace {

// In seconds, as `now` and the uploads' created column must be. The refusal in admitUpload tells
// the user the same 24 hours and has to change with it.
constexpr std::int64_t kAbandonedAfter = 24 * 3600;

// The query's values by name, percent-decoded; none for a broken escape.
std::optional<std::map<std::string, std::string>> queryValues(std::string_view query) {
  std::map<std::string, std::string> values;
  auto decoded = [](std::string_view text) -> std::optional<std::string> {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '%') {
        out += text[i] == '+' ? ' ' : text[i];
        continue;
      }
      unsigned value = 0;
      // Two characters must follow the percent sign: "%4" is refused here, "%41" becomes "A".
      if (i + 2 >= text.size()) return std::nullopt;
      auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
      // from_chars stops without an error at the first character that is no hex digit, so "%4g" is
      // told apart by where it ended.
      if (ec != std::errc() || end != text.data() + i + 3) return std::nullopt;
      out += static_cast<char>(value);
      i += 2;
    }
    return out;
  };
  while (!query.empty()) {
    const std::string_view pair = query.substr(0, query.find('&'));
    // Removes the pair and its "&". The last pair has none, hence the smaller of the two lengths.
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    const std::size_t eq = pair.find('=');
    auto name = decoded(pair.substr(0, eq));
    auto value = decoded(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    // A name given twice keeps its last value. A name without "=" gets an empty one, which
    // textField refuses like a missing field.
    values[*name] = std::move(*value);
  }
  return values;
}

const std::string& textField(const std::map<std::string, std::string>& values, const char* key,
                             std::size_t max) {
  // The reference returned points into `values`, so the map must outlive it. The length limit
  // applies to the decoded bytes.
  auto it = values.find(key);
  if (it == values.end() || it->second.empty() || it->second.size() > max)
    throw PartRefused(400, std::string("Ungültige Anfrage: ") + key + " fehlt oder ist ungültig.");
  return it->second;
}

std::int64_t numberField(const std::map<std::string, std::string>& values, const char* key,
                         std::int64_t low, std::int64_t high) {
  // Twenty characters hold any int64 with its sign. The whole text must be the number: "12x" is
  // refused, not read as 12.
  const std::string& text = textField(values, key, 20);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < low || n > high)
    throw PartRefused(400, std::string("Ungültige Anfrage: ") + key + " fehlt oder ist ungültig.");
  return n;
}

bool hexDigest(const std::string& text) {
  // Capital digits are refused, because the digest is compared as text, both with the upload's row
  // and with the hash of the parts.
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string megabytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// What an unfinished upload counts against its login's bound: what it
// announced, and at least one part, so that the bound holds their number
// too.
std::int64_t heldFor(std::int64_t announced) {
  return std::max(announced, static_cast<std::int64_t>(kPartBytes));
}

// A new upload of `bytes` fits beside the login's unfinished ones, or is
// refused in German (507: the record is not at fault; it fits again once
// the login's other uploads are named by their pushes or tidied).
void admitUpload(Tx& tx, const std::string& userId, std::int64_t bytes, const std::string& key) {
  std::int64_t held = 0;
  for (Row& r : tx.rows("SELECT bytes FROM uploads WHERE user_id = ? AND committed = 0", {userId}))
    held += heldFor(asInt(r[0]));
  if (held + heldFor(bytes) <= static_cast<std::int64_t>(kOpenUploadBytes)) return;
  throw PartRefused(
      507, key + ": Dieser Zugang hat schon unfertige Übertragungen von " +
               megabytes(static_cast<std::size_t>(held)) + " auf dem Server (höchstens " +
               megabytes(kOpenUploadBytes) +
               " zugleich). Eine Übertragung zählt nicht mehr, sobald ihr Gerät den Datensatz "
               "abgeglichen hat; abgebrochene löscht der Server nach 24 Stunden.");
}

void dropUpload(Tx& tx, const std::string& id) {
  // Both deletions run in the caller's transaction, so parts and row go together or not at all.
  tx.exec("DELETE FROM parts WHERE upload = ?", {id});
  tx.exec("DELETE FROM uploads WHERE id = ?", {id});
}

// Uploads never named by a push: a day old, or of the same record from the
// same device, which sends it anew.
void tidy(Tx& tx, std::int64_t now, const std::string& userId, const std::string& device,
          const std::string& entity, const std::string& rid) {
  for (Row& r : tx.rows("SELECT id FROM uploads WHERE committed = 0 AND (created < ? OR "
                        "(user_id = ? AND device = ? AND entity = ? AND rid = ?))",
                        {now - kAbandonedAfter, userId, device, entity, rid}))
    dropUpload(tx, asText(r[0]));
}

// Reads the parts one at a time, each in a transaction of its own, so that
// neither the record nor the database's lock is held while it is checked.
bool checkWhole(Db& db, const std::string& id, std::int64_t pieces, std::int64_t bytes,
                const std::string& sha256) {
  Sha256Stream hash;
  JsonTextCheck json;
  // Told once size and SHA-256 hold: parts swapped on the way read as no
  // JSON too, and the device sends damaged parts again, not a bad record.
  std::optional<PartRefused> notJson;
  std::int64_t size = 0;
  for (std::int64_t n = 0; n < pieces; ++n) {
    std::optional<std::string> body;
    db.transaction(false, [&](Tx& tx) {
      body = tx.text("SELECT body FROM parts WHERE upload = ? AND n = ?", {id, n});
    });
    // Each part is read in its own transaction, so the upload may have been dropped by another
    // request since the count was taken. Parts are numbered from 0 in the table, from 1 in the
    // message.
    if (!body) throw PartRefused(400, "Teil " + std::to_string(n + 1) + " fehlt");
    size += static_cast<std::int64_t>(body->size());
    if (size > bytes) throw PartRefused(400, "die Teile sind größer als angegeben");
    hash.add(*body);
    try {
      // After the first JSON error the checker is not fed again, as it stands in the middle of a
      // broken text. Size and hash still run on to the end, since they decide which refusal is
      // given.
      if (!notJson) json.add(*body);
    } catch (const PartRefused& e) {
      notJson = e;
    }
  }
  if (size != bytes) throw PartRefused(400, "die Teile sind kleiner als angegeben");
  if (hash.hex() != sha256) throw PartRefused(400, "die Prüfsumme stimmt nicht");
  if (notJson) throw *notJson;
  json.finish();
  return json.sealed();
}

std::string roleDenied(std::string_view what, Role role) {
  return "keine Berechtigung: " + std::string(what) + " (Rolle " + std::string(label(role)) + ")";
}

}  // namespace

bool validUploadId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
          c == '_'))
      return false;
  return true;
}

// Works in three stages: it judges the request before the database is touched, stores the part in
// one transaction, and after that, if the parts are complete, checks the whole and writes the
// verdict. Sending a part again is harmless: it is answered from what is held.
Json receivePart(Db& db, const UserRow& user, std::string_view query, const std::string& text,
                 std::int64_t now) {
  const auto values = queryValues(query);
  if (!values) throw PartRefused(400, "Ungültige Anfrage: Adresse nicht lesbar.");
  const std::string& id = textField(*values, "upload", 64);
  if (!validUploadId(id)) throw PartRefused(400, "Ungültige Anfrage: upload ist ungültig.");
  const std::string& device = textField(*values, "device", 200);
  const std::string& entity = textField(*values, "entity", 500);
  const std::string& rid = textField(*values, "id", 500);
  const std::string key = entity + "/" + rid;
  const std::int64_t bytes =
      numberField(*values, "bytes", 1, std::numeric_limits<std::int64_t>::max());
  // Asked apart from numberField's range, so that a record too large is answered with 413 and its
  // key instead of a 400 for a bad field.
  if (static_cast<std::uint64_t>(bytes) > kMaxPartedBytes)
    throw PartRefused(413, key + ": Datensatz größer als " + megabytes(kMaxPartedBytes) + ".");
  const std::int64_t pieces =
      numberField(*values, "count", 1, static_cast<std::int64_t>(kMaxParts));
  const std::int64_t part = numberField(*values, "part", 0, pieces - 1);
  const std::string& sha256 = textField(*values, "sha256", 64);
  if (!hexDigest(sha256)) throw PartRefused(400, "Ungültige Anfrage: sha256 ist ungültig.");
  if (text.size() > kPartBytes)
    throw PartRefused(413,
                      key + ": Teil zu groß (höchstens " + megabytes(kPartBytes) + " je Teil).");
  if (text.empty() || text.size() > static_cast<std::size_t>(bytes))
    throw PartRefused(400, "Ungültige Anfrage: der Teil ist leer oder größer als der Datensatz.");
  // Parts end between characters: each is text for either database.
  if (!isValidUtf8(text) || text.find('\0') != std::string::npos)
    throw PartRefused(400, "Ungültige Anfrage: der Teil ist kein UTF-8-Text.");
  const Role role = roleByName(user.role);
  if (readOnlyRole(user.role))
    throw PartRefused(403, key + ": keine Berechtigung (Rolle " + roleLabel(user.role) + ")");
  if (!travelsInParts(entity))
    throw PartRefused(400, key + ": Datensätze dieser Art nimmt der Server nur als Ganzes an.");
  if (!mayWrite(role, entity, rid)) {
    const std::optional<Permission> p = writePermission(entity, rid);
    throw PartRefused(
        403, key + ": " +
                 roleDenied(p ? label(*p) : std::string_view("Verschlüsselung einrichten"), role));
  }
  bool complete = false, checked = false;
  db.transaction(true, [&](Tx& tx) {
    if (auto r = tx.row("SELECT user_id, device, entity, rid, pieces, bytes, sha256, verified FROM "
                        "uploads WHERE id = ?",
                        {id})) {
      const Row& u = *r;
      // A known id must come with the same user, device, record, count, size and digest as its
      // first part. Otherwise parts of two records could mix under one id.
      if (asText(u[0]) != user.id || asText(u[1]) != device || asText(u[2]) != entity ||
          asText(u[3]) != rid || asInt(u[4]) != pieces || asInt(u[5]) != bytes ||
          asText(u[6]) != sha256)
        throw PartRefused(409,
                          key + ": die Übertragung " + id + " gehört zu einem anderen Datensatz.");
      checked = asInt(u[7]) != 0;
    } else {
      // Tidying comes before admitting: a record sent anew from the same device first gives up its
      // earlier unfinished upload, which would otherwise count against the login's bound beside
      // the new one.
      tidy(tx, now, user.id, device, entity, rid);
      admitUpload(tx, user.id, bytes, key);
      tx.exec(
          "INSERT INTO uploads(id, user_id, device, entity, rid, pieces, bytes, sha256, created) "
          "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {id, user.id, device, entity, rid, pieces, bytes, sha256, now});
    }
    // A part already held is kept as first sent and not counted twice: with 10 bytes announced, a
    // part of 6 sent two times leaves received at 6, and the remaining 4 still fit.
    if (!checked && !tx.row("SELECT 1 FROM parts WHERE upload = ? AND n = ?", {id, part})) {
      // The parts hold no more than the upload announced: the login's bound
      // counts what it announced.
      const auto size = static_cast<std::int64_t>(text.size());
      if (tx.integer("SELECT received FROM uploads WHERE id = ?", {id}).value_or(0) + size > bytes)
        throw PartRefused(400,
                          key +
                              ": Die Teile ergeben keinen Datensatz: die Teile sind größer als "
                              "angegeben.");
      tx.exec("INSERT INTO parts(upload, n, body) VALUES(?, ?, ?)", {id, part, text});
      tx.exec("UPDATE uploads SET received = received + ? WHERE id = ?", {size, id});
    }
    // Comparing counts is enough: `part` lies between 0 and pieces - 1 and each number is stored
    // once, so as many rows as pieces means that none is missing.
    complete = checked || tx.integer("SELECT COUNT(*) FROM parts WHERE upload = ?", {id}) == pieces;
  });
  // Also reached when an earlier request stored the last part but ended before a verdict was
  // written: sending any part again then repeats the check.
  if (complete && !checked) {
    bool sealed = false;
    try {
      sealed = checkWhole(db, id, pieces, bytes, sha256);
    } catch (const PartRefused& e) {
      // The parts must go with the failed check. If they stayed, those sent again would be skipped
      // as already held and the same text would fail each time. Errors other than PartRefused
      // leave the upload in place.
      db.transaction(true, [&](Tx& tx) { dropUpload(tx, id); });
      throw PartRefused(e.status, key + ": Die Teile ergeben keinen Datensatz: " + e.what() + ".");
    }
    db.transaction(true, [&](Tx& tx) {
      tx.exec("UPDATE uploads SET verified = 1, sealed = ? WHERE id = ?",
              {std::int64_t{sealed ? 1 : 0}, id});
    });
  }
  return Json{{"upload", id}, {"complete", complete}};
}

// Gives two kinds of answer: with "part" the raw text of that part, without it a JSON list of the
// part numbers held, from which a device can see what is still to be sent. A part of an
// uncommitted upload is given to its own user only.
std::string answerParts(Db& db, const UserRow& user, std::string_view query) {
  const auto values = queryValues(query);
  if (!values) throw PartRefused(400, "Ungültige Anfrage: Adresse nicht lesbar.");
  const std::string& id = textField(*values, "upload", 64);
  if (!validUploadId(id)) throw PartRefused(400, "Ungültige Anfrage: upload ist ungültig.");
  std::optional<std::int64_t> part;
  if (values->contains("part"))
    part = numberField(*values, "part", 0, static_cast<std::int64_t>(kMaxParts) - 1);
  std::string answer;
  db.transaction(false, [&](Tx& tx) {
    if (part) {
      auto text = tx.text(
          "SELECT p.body FROM parts p JOIN uploads u ON u.id = p.upload WHERE p.upload = ? AND "
          "p.n = ? AND (u.committed = 1 OR u.user_id = ?)",
          {id, *part, user.id});
      if (!text)
        throw PartRefused(
            404, "Teil " + std::to_string(*part + 1) + " von " + id + " ist nicht auf dem Server.");
      answer = std::move(*text);
      return;
    }
    // An unknown upload, or one of another user, is answered like one not yet begun: no parts, not
    // complete, and no error.
    Json held = Json::array();
    bool complete = false;
    if (auto r =
            tx.row("SELECT verified FROM uploads WHERE id = ? AND user_id = ?", {id, user.id})) {
      complete = asInt((*r)[0]) != 0;
      for (Row& n : tx.rows("SELECT n FROM parts WHERE upload = ? ORDER BY n", {id}))
        held.push_back(asInt(n[0]));
    }
    answer = Json{{"upload", id}, {"parts", held}, {"complete", complete}}.dump();
  });
  return answer;
}

// Asks in the same order as PushRules::refusal, the server's mode first and the role second. An
// unsealed upload is passed as an empty map, not as null, because modeRefusal takes null for a
// deletion and lets it through.
std::optional<std::string> partedRefusal(const UploadRow& upload, const std::string& role,
                                         const std::string& entity, const std::string& id,
                                         bool sealedServer) {
  // Judged by the mark the upload's check found, as a record sent whole by its own.
  const Json form = upload.sealed ? Json{{"_e2e", 1}} : Json::object();
  if (auto why = modeRefusal(entity, id, form, sealedServer)) return why;
  const Role r = roleByName(role);
  if (!mayWrite(r, entity, id)) {
    const std::optional<Permission> p = writePermission(entity, id);
    return roleDenied(p ? label(*p) : std::string_view("Verschlüsselung einrichten"), r);
  }
  return std::nullopt;
}

// Ids without a row are left out of the result, so a caller has to look for each one it named.
// `complete` means that the check of the whole passed, not merely that the parts are there.
std::map<std::string, UploadRow> uploadsNamed(Tx& tx, const std::vector<std::string>& ids) {
  std::map<std::string, UploadRow> found;
  for (const std::string& id : ids) {
    if (found.contains(id)) continue;
    if (auto r =
            tx.row("SELECT user_id, entity, rid, verified, sealed FROM uploads WHERE id = ?", {id}))
      found[id] = UploadRow{.userId = asText((*r)[0]),
                            .entity = asText((*r)[1]),
                            .rid = asText((*r)[2]),
                            .complete = asInt((*r)[3]) != 0,
                            .sealed = asInt((*r)[4]) != 0};
  }
  return found;
}

// From here on tidy no longer deletes the upload, admitUpload and openUploads no longer count it,
// and answerParts gives its parts to other users as well. An id without a row changes nothing.
void commitUploads(Tx& tx, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) tx.exec("UPDATE uploads SET committed = 1 WHERE id = ?", {id});
}

// Describes the upload from its row alone; whether it is verified or committed is not asked here.
std::optional<std::string> partsOf(Tx& tx, const std::string& id) {
  auto r = tx.row("SELECT pieces, bytes, sha256 FROM uploads WHERE id = ?", {id});
  if (!r) return std::nullopt;
  Json parts = Json::object();
  parts["upload"] = id;
  parts["count"] = asInt((*r)[0]);
  parts["bytes"] = asInt((*r)[1]);
  parts["sha256"] = asText((*r)[2]);
  return parts.dump();
}

// Sums the bytes received, whereas admitUpload counts those announced, so a login can reach its
// bound while this shows less. The cast keeps the sum an integer where the database widens it, as
// PostgreSQL does for BIGINT.
std::vector<OpenUploads> openUploads(Tx& tx) {
  std::vector<OpenUploads> out;
  for (Row& r :
       tx.rows("SELECT user_id, COUNT(*), CAST(COALESCE(SUM(received), 0) AS BIGINT) FROM uploads "
               "WHERE committed = 0 GROUP BY user_id ORDER BY user_id"))
    out.push_back({asText(r[0]), asInt(r[1]), asInt(r[2])});
  return out;
}

}  // namespace korvane::server
