#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mervask/src/api/json_map.h"

namespace korvane::mervask {

// The value tree of records: JSON with its key order, integers and floating
// point kept apart. Blob and Timestamp ride in JSON's binary kind (a Blob has
// no subtype, a Timestamp the subtype below), so records of plain JSON need no
// conversion at all on the way in or out. Json itself is in json_map.h.

// A stored value is shared and never changed: callers get it read only.
using ValuePtr = std::shared_ptr<const Json>;

// Lists and maps nest at most this deep in a record's value ({"a":1} is one
// level). The walks over values recurse, so a deeper value from a damaged
// file would overflow the stack: its line counts as damaged, and a write of
// one is refused.
inline constexpr std::size_t maxValueDepth = 256;
// Bound of the walks over the encoded form: the row map of a line and the
// tags and escapes stand above the value's own levels.
inline constexpr std::size_t maxEncodedDepth = 2 * maxValueDepth;

// True when lists and maps nest more than `depth` levels deep in the value.
// Walks without recursion, so it may be asked of any value.
bool nestsDeeperThan(const Json& value, std::size_t depth);

// Texts ordered by UTF-16 code units, from their UTF-8 bytes.
int compareUtf16(std::string_view a, std::string_view b);

// Length of a UTF-8 text in UTF-16 code units.
std::size_t utf16Length(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// A point in time with nanoseconds, 0001-01-01 to 9999-12-31 UTC.
class Timestamp {
 public:
  static constexpr std::int64_t minSeconds = -62135596800LL;
  static constexpr std::int64_t maxSeconds = 253402300799LL;
  static constexpr std::uint64_t binarySubtype = 0x54;

  Timestamp(std::int64_t seconds, std::int64_t nanoseconds);

  // Microseconds since the epoch, floor-divided into seconds and nanoseconds.
  static Timestamp fromMicros(std::int64_t micros);
  static Timestamp parse(std::string_view text);
  static std::optional<Timestamp> tryParse(std::string_view text);

  std::int64_t seconds() const { return seconds_; }
  std::int64_t nanoseconds() const { return nanoseconds_; }
  std::int64_t toMicros() const { return seconds_ * 1000000 + nanoseconds_ / 1000; }
  std::string toIso8601String() const;
  std::string debugText() const { return "Timestamp(" + toIso8601String() + ")"; }
  int compareTo(const Timestamp& other) const;
  bool operator==(const Timestamp&) const = default;

  Json toValue() const;
  static bool isValue(const Json& value);
  static Timestamp fromValue(const Json& value);

 private:
  std::int64_t seconds_;
  std::int64_t nanoseconds_;
};

// A byte string.
class Blob {
 public:
  Blob() = default;
  explicit Blob(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  static Blob fromBase64(std::string_view text);
  std::string toBase64() const;
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  int compareTo(const Blob& other) const;
  bool operator==(const Blob&) const = default;
  std::string debugText() const { return "Blob(len: " + std::to_string(bytes_.size()) + ")"; }

  Json toValue() const;
  static bool isValue(const Json& value);
  static Blob fromValue(const Json& value);

 private:
  std::vector<std::uint8_t> bytes_;
};

// A record key: a 64-bit integer or a text; every integer sorts before every text.
class Key {
 public:
  Key(std::int64_t i) : v_(i) {}  // NOLINT: keys are written as plain literals
  Key(int i) : v_(std::int64_t{i}) {}
  Key(std::string s) : v_(std::move(s)) {}
  Key(const char* s) : v_(std::string(s)) {}

  bool isInt() const { return v_.index() == 0; }
  bool isText() const { return v_.index() == 1; }
  std::int64_t asInt() const { return std::get<0>(v_); }
  const std::string& asText() const { return std::get<1>(v_); }

  Json toJson() const;
  // The key of a record line; none for kinds a key cannot have.
  static std::optional<Key> fromJson(const Json& j);
  std::string text() const { return isInt() ? std::to_string(asInt()) : asText(); }
  std::size_t hash() const;

  int compare(const Key& other) const;
  bool operator==(const Key& other) const { return v_ == other.v_; }
  bool operator<(const Key& other) const { return compare(other) < 0; }

 private:
  std::variant<std::int64_t, std::string> v_;
};

struct KeyLess {
  bool operator()(const Key& a, const Key& b) const { return a.compare(b) < 0; }
};

// Kind name of a value, for error texts.
std::string typeName(const Json& value);

}  // namespace korvane::mervask
