/*
 * Converts timestamps, byte strings and keys to text and Json and back, and puts them in order.
 * Timestamp and Blob both travel as Json binaries told apart by the subtype, so isValue has to
 * hold before fromValue reads one. Timestamp texts pass through calendar helpers that count whole
 * days and seconds from 1970 in UTC, with the fraction of a second handled separately. Text keys
 * are ordered by compareUtf16, which works on the UTF-8 bytes without converting them.
 */
#include "mervask/src/api/value.h"

#include <cstring>
#include <functional>

#include "mervask/src/api/exception.h"

namespace korvane::mervask {

namespace {

// Lead bytes of U+E000..U+FFFF sort after the four-byte forms in UTF-16.
int utf16Rank(unsigned char lead) { return (lead == 0xEE || lead == 0xEF) ? lead + 0x10 : lead; }

// Days from 1970-01-01, negative before it. Years are counted from March, so a leap day is the
// last day of its year, and grouped into eras of 400 years, which have 146097 days each. 719468 is
// the distance from 0000-03-01 to 1970-01-01: that date gives era 4 and day 135080 of the era, and
// 4 * 146097 + 135080 - 719468 = 0.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 0, 31,
  // 61, 92 and so on.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil, through the same eras and March years.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days, so that the last day of a leap year does not spill
  // into the next year: day 146096 gives (146096 - 100 + 4 - 1) / 365 = 399, not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March year, but belong to the next calendar year.
  y += m <= 2;
}

// Rounds down where plain division rounds towards zero, which times before 1970 need: second -1 is
// day -1 with 86399 seconds left, 23:59:59 of the day before. b must not be 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The width counts digits without the sign: -5 at width 4 becomes "-0005". Longer numbers are not
// cut.
std::string pad(std::int64_t v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return v < 0 ? "-" + s : s;
}

// "year-month-day", the separator, "hh:mm:ss" of whole seconds in UTC.
std::string civilText(std::int64_t seconds, char separator) {
  std::int64_t y;
  unsigned m, d;
  const std::int64_t days = floorDiv(seconds, 86400);
  const std::int64_t rest = seconds - days * 86400;
  civilFromDays(days, y, m, d);
  // Appended piece by piece: g++ 12 warns falsely on "literal" + string at -O3.
  std::string s = pad(y, 4);
  for (auto [sep, value] : {std::pair<char, std::int64_t>{'-', m},
                            {'-', d},
                            {separator, rest / 3600},
                            {':', rest / 60 % 60},
                            {':', rest % 60}}) {
    s += sep;
    s += pad(value, 2);
  }
  return s;
}

// "year-month-day hh:mm:ss.mmm[uuu]Z", the text of range errors.
std::string utcText(std::int64_t seconds, std::int64_t nanos) {
  std::string s = civilText(seconds, ' ') + "." + pad(nanos / 1000000 % 1000, 3);
  if (nanos / 1000 % 1000 != 0) s += pad(nanos / 1000 % 1000, 3);
  return s + "Z";
}

// Moves i past the digits it reads, even when it then fails; callers give up on false and do not
// use i again.
bool readDigits(std::string_view t, std::size_t& i, int n, int& out) {
  out = 0;
  for (int k = 0; k < n; ++k, ++i) {
    if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
    out = out * 10 + (t[i] - '0');
  }
  return true;
}

// A date or date-time without fraction, optionally with "Z" or an offset;
// a text without zone counts as UTC. Gives seconds since the epoch.
std::optional<std::int64_t> readDateTime(std::string_view t) {
  std::size_t i = 0;
  bool negYear = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negYear = t[i++] == '-';
  int year, month, day, hh = 0, mm = 0, ss = 0;
  std::size_t start = i;
  year = 0;
  // At most six digits, which keeps the year well within an int.
  while (i < t.size() && t[i] >= '0' && t[i] <= '9' && i - start < 6)
    year = year * 10 + (t[i++] - '0');
  if (i - start < 4) return std::nullopt;
  if (negYear) year = -year;
  if (i >= t.size() || t[i++] != '-' || !readDigits(t, i, 2, month)) return std::nullopt;
  if (i >= t.size() || t[i++] != '-' || !readDigits(t, i, 2, day)) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  if (i < t.size() && (t[i] == 'T' || t[i] == 't' || t[i] == ' ')) {
    ++i;
    if (!readDigits(t, i, 2, hh)) return std::nullopt;
    if (i < t.size() && t[i] == ':') ++i;
    if (!readDigits(t, i, 2, mm)) return std::nullopt;
    if (i < t.size() && t[i] == ':') {
      ++i;
      if (!readDigits(t, i, 2, ss)) return std::nullopt;
    }
    if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
  }
  std::int64_t offset = 0;
  if (i < t.size()) {
    if (t[i] == 'Z' || t[i] == 'z') {
      ++i;
    } else if (t[i] == '+' || t[i] == '-') {
      const int sign = t[i++] == '-' ? -1 : 1;
      int oh, om = 0;
      if (!readDigits(t, i, 2, oh)) return std::nullopt;
      if (i < t.size() && t[i] == ':') ++i;
      if (i < t.size() && !readDigits(t, i, 2, om)) return std::nullopt;
      // Local time is ahead of UTC for a positive offset, so it is subtracted below: 12:00+02:00
      // is 10:00 UTC.
      offset = sign * (oh * 3600 + om * 60);
    }
  }
  // Text left over after the date, time and zone makes the whole text unreadable.
  if (i != t.size()) return std::nullopt;
  return daysFromCivil(year, month, day) * 86400 + hh * 3600 + mm * 60 + ss - offset;
}

constexpr char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

bool nestsDeeperThan(const Json& value, std::size_t depth) {
  std::vector<std::pair<const Json*, std::size_t>> open;
  if (value.is_structured()) open.emplace_back(&value, 1);
  while (!open.empty()) {
    // A copy, since pop_back destroys the element.
    const auto [v, level] = open.back();
    open.pop_back();
    if (level > depth) return true;
    for (const auto& e : *v) {
      if (e.is_structured()) open.emplace_back(&e, level + 1);
    }
  }
  return false;
}

int compareUtf16(std::string_view a, std::string_view b) {
  // Byte order and UTF-16 order differ only between U+E000..U+FFFF and the characters above, which
  // UTF-16 writes as surrogates from 0xD800. U+FFFD starts with 0xEF, ranked 0xFF, so U+1F600 with
  // 0xF0 sorts before it, as in UTF-16. If one text begins the other, the shorter comes first.
  const std::size_t n = std::min(a.size(), b.size());
  const int c = std::memcmp(a.data(), b.data(), n);
  if (c == 0) return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  std::size_t i = 0;
  while (a[i] == b[i]) ++i;
  const auto x = static_cast<unsigned char>(a[i]);
  const auto y = static_cast<unsigned char>(b[i]);
  // Only at a character start can the two forms disagree on the order.
  if ((x & 0xC0) != 0x80 && (y & 0xC0) != 0x80) return utf16Rank(x) < utf16Rank(y) ? -1 : 1;
  return x < y ? -1 : 1;
}

std::size_t utf16Length(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    // Continuation bytes add nothing, and a four-byte form adds two for its surrogate pair: "a",
    // U+20AC and U+1F600 make 1 + 1 + 2 = 4.
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

bool isValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Eight ASCII bytes at a time: the common case of record lines.
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // A high bit set in one of the eight bytes means it is not ASCII; the code below then takes
      // one character before blocks are tried again.
      if (w & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p >= end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int len;
    std::uint32_t cp;
    // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 only values past
    // U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p < len) return false;
    for (int k = 1; k < len; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Refuses overlong forms and surrogates, which the lead byte alone does not show: E0 80 80
    // decodes to 0, ED A0 80 to 0xD800.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    p += len;
  }
  return true;
}

Timestamp::Timestamp(std::int64_t seconds, std::int64_t nanoseconds)
    : seconds_(seconds), nanoseconds_(nanoseconds) {
  if (seconds < minSeconds || seconds > maxSeconds)
    throw ArgumentError("invalid seconds part " + utcText(seconds, 0));
  if (nanoseconds < 0 || nanoseconds > 999999999)
    throw ArgumentError("invalid nanoseconds part " + utcText(seconds, 0));
}

// Nanoseconds count forwards even before 1970: -1 microsecond becomes second -1 and 999999000
// nanoseconds.
Timestamp Timestamp::fromMicros(std::int64_t micros) {
  const std::int64_t s = floorDiv(micros, 1000000);
  return Timestamp(s, (micros - s * 1000000) * 1000);
}

// Writes 3, 6 or 9 digits, the fewest that lose nothing: 500000000 gives ".500", 1000 gives
// ".000001".
std::string Timestamp::toIso8601String() const {
  std::string s = civilText(seconds_, 'T') + ".";
  if (nanoseconds_ % 1000000 == 0) {
    s += pad(nanoseconds_ / 1000000, 3);
  } else if (nanoseconds_ % 1000 == 0) {
    s += pad(nanoseconds_ / 1000, 6);
  } else {
    s += pad(nanoseconds_, 9);
  }
  return s + "Z";
}

std::optional<Timestamp> Timestamp::tryParse(std::string_view text) {
  const std::size_t p = text.rfind('.');
  if (p == std::string_view::npos) {
    auto s = readDateTime(text);
    if (!s) return std::nullopt;
    return Timestamp(*s, 0);
  }
  std::size_t q = p + 1;
  while (q < text.size() && text[q] >= '0' && text[q] <= '9') ++q;
  std::string fraction(text.substr(p + 1, std::min<std::size_t>(q - p - 1, 9)));
  // Joins what stands before and after the fraction, so a zone behind it is still read:
  // "10:00:00.25+02:00" leaves "10:00:00+02:00".
  auto s = readDateTime(std::string(text.substr(0, p)) + std::string(text.substr(q)));
  if (!s) return std::nullopt;
  // Filled up on the right, so "25" means 250000000 nanoseconds. Digits after the ninth were cut
  // above, not rounded.
  fraction.resize(9, '0');
  return Timestamp(*s, std::stoll(fraction));
}

Timestamp Timestamp::parse(std::string_view text) {
  auto t = tryParse(text);
  if (!t) throw FormatError("timestamp " + std::string(text));
  return *t;
}

int Timestamp::compareTo(const Timestamp& o) const {
  if (seconds_ != o.seconds_) return seconds_ < o.seconds_ ? -1 : 1;
  return nanoseconds_ < o.nanoseconds_ ? -1 : (nanoseconds_ > o.nanoseconds_ ? 1 : 0);
}

// Eight bytes of seconds, then four of nanoseconds, in the machine's byte order; fromValue reads
// the same layout. The constructor's limit of 999999999 lets the nanoseconds fit in 32 bits.
Json Timestamp::toValue() const {
  std::vector<std::uint8_t> bytes(12);
  std::memcpy(bytes.data(), &seconds_, 8);
  const auto n = static_cast<std::int32_t>(nanoseconds_);
  std::memcpy(bytes.data() + 8, &n, 4);
  return Json::binary(std::move(bytes), binarySubtype);
}

// The size test keeps the fixed-length reads of fromValue within the bytes.
bool Timestamp::isValue(const Json& v) {
  return v.is_binary() && v.get_binary().has_subtype() &&
         v.get_binary().subtype() == binarySubtype && v.get_binary().size() == 12;
}

Timestamp Timestamp::fromValue(const Json& v) {
  std::int64_t s;
  std::int32_t n;
  std::memcpy(&s, v.get_binary().data(), 8);
  std::memcpy(&n, v.get_binary().data() + 8, 4);
  return Timestamp(s, n);
}

Blob Blob::fromBase64(std::string_view text) {
  int table[256];
  for (int& t : table) t = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(b64[i])] = i;
  if (text.size() % 4 != 0) throw FormatError("Invalid base64 " + std::string(text));
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int padCount = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only in the last two places of the last group, and nothing but padding may
      // follow it.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++padCount;
      } else if (padCount > 0 || (v[k] = table[static_cast<unsigned char>(c)]) < 0) {
        throw FormatError("Invalid base64 " + std::string(text));
      }
    }
    // Four times six bits make three bytes, less one for each "=": "QUI=" gives 0x414200, of which
    // 0x41 and 0x42 are kept.
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (padCount < 2) out.push_back(static_cast<std::uint8_t>(n >> 8 & 0xFF));
    if (padCount < 1) out.push_back(static_cast<std::uint8_t>(n & 0xFF));
  }
  return Blob(std::move(out));
}

std::string Blob::toBase64() const {
  std::string s;
  s.reserve((bytes_.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes_.size(); i += 3) {
    const std::size_t rem = bytes_.size() - i;
    std::uint32_t n = bytes_[i] << 16;
    if (rem > 1) n |= bytes_[i + 1] << 8;
    if (rem > 2) n |= bytes_[i + 2];
    s += b64[n >> 18 & 63];
    s += b64[n >> 12 & 63];
    // A last group of one byte ends in "==", one of two bytes in a single "=".
    s += rem > 1 ? b64[n >> 6 & 63] : '=';
    s += rem > 2 ? b64[n & 63] : '=';
  }
  return s;
}

int Blob::compareTo(const Blob& o) const {
  const std::size_t n = std::min(bytes_.size(), o.bytes_.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Bytes widen to int, so the difference keeps its sign; callers may rely on the sign alone, as
    // 0x01 against 0xFF gives -254.
    if (bytes_[i] != o.bytes_[i]) return bytes_[i] - o.bytes_[i];
  }
  return bytes_.size() < o.bytes_.size() ? -1 : (bytes_.size() > o.bytes_.size() ? 1 : 0);
}

Json Blob::toValue() const { return Json::binary(bytes_); }

bool Blob::isValue(const Json& v) { return v.is_binary() && !v.get_binary().has_subtype(); }

Blob Blob::fromValue(const Json& v) {
  const auto& b = v.get_binary();
  return Blob(std::vector<std::uint8_t>(b.begin(), b.end()));
}

Json Key::toJson() const { return isInt() ? Json(asInt()) : Json(asText()); }

std::optional<Key> Key::fromJson(const Json& j) {
  // The cast below would turn such a number into a negative key.
  if (j.is_number_unsigned() && j.get<std::uint64_t>() > INT64_MAX) return std::nullopt;
  if (j.is_number_integer()) return Key(j.get<std::int64_t>());
  if (j.is_string()) return Key(j.get_ref<const std::string&>());
  return std::nullopt;
}

std::size_t Key::hash() const {
  return isInt() ? std::hash<std::int64_t>()(asInt()) : std::hash<std::string>()(asText());
}

int Key::compare(const Key& o) const {
  if (isInt() && o.isInt()) return asInt() < o.asInt() ? -1 : (asInt() > o.asInt() ? 1 : 0);
  // Kind decides before content, so the integer 10 sorts before the text "2".
  if (isInt() != o.isInt()) return isInt() ? -1 : 1;
  return compareUtf16(asText(), o.asText());
}

std::string typeName(const Json& v) {
  // Both are binaries to the switch below, so they are tested first; "binary" is left for other
  // subtypes or sizes.
  if (Timestamp::isValue(v)) return "Timestamp";
  if (Blob::isValue(v)) return "Blob";
  switch (v.type()) {
    case Json::value_t::null:
      return "Null";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "int";
    case Json::value_t::number_float:
      return "double";
    case Json::value_t::string:
      return "String";
    case Json::value_t::array:
      return "List";
    case Json::value_t::object:
      return "Map";
    case Json::value_t::binary:
      return "binary";
    default:
      return "discarded";
  }
}

}  // namespace korvane::mervask
