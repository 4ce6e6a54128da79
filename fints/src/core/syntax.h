#pragma once

// The FinTS 3.0 character syntax: segment descriptions written as bytes,
// received bytes read into segments of data element groups. Parsed
// segments are views into the received buffer; only escaped texts are
// copied, and texts are decoded on first use.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane::fints {

// Bytes written as binary data: "@" length "@" bytes.
struct Binary {
  std::string bytes;
  friend bool operator==(const Binary&, const Binary&) = default;
};

// A text written escaped but not trimmed: values that must reach the bank
// exactly as it sent them (dialog id, system id, continuation reference).
struct Verbatim {
  std::string text;
  static std::optional<Verbatim> of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return Verbatim{*text};
  }
  friend bool operator==(const Verbatim&, const Verbatim&) = default;
};

// One value of a segment description: absent, a text (trimmed when
// written), a number, a truth value ("J"/"N"), Binary, Verbatim, or a list
// whose values, at any depth, become the data elements of one group.
class SpecValue {
 public:
  using List = std::vector<SpecValue>;

  SpecValue() = default;
  SpecValue(std::nullopt_t) {}
  SpecValue(const char* text) : value_(std::string(text)) {}
  SpecValue(std::string text) : value_(std::move(text)) {}
  SpecValue(std::string_view text) : value_(std::string(text)) {}
  SpecValue(int number) : value_(static_cast<std::int64_t>(number)) {}
  SpecValue(long number) : value_(static_cast<std::int64_t>(number)) {}
  SpecValue(long long number) : value_(static_cast<std::int64_t>(number)) {}
  SpecValue(bool flag) : value_(flag) {}
  SpecValue(Binary binary) : value_(std::move(binary)) {}
  SpecValue(Verbatim verbatim) : value_(std::move(verbatim)) {}
  SpecValue(List list) : value_(std::move(list)) {}
  SpecValue(std::initializer_list<SpecValue> list) : value_(List(list)) {}
  template <typename T>
  SpecValue(const std::optional<T>& value) {
    if (value) *this = SpecValue(*value);
  }

  bool isList() const { return std::holds_alternative<List>(value_); }
  // The value's bytes as one data element (lists are flattened by the writer).
  void appendEncoded(std::string& out) const;
  void flattenInto(std::vector<const SpecValue*>& out) const;

 private:
  std::variant<std::monostate, std::string, std::int64_t, bool, Binary, Verbatim, List> value_;
};

// One segment to be written: type, version and its data element groups.
struct SegmentSpec {
  std::string type;
  int version = 1;
  std::vector<SpecValue> elements{};

  // The segment's bytes with the given segment number; trailing empty
  // groups and elements are dropped.
  std::string build(int number) const;
  // An HKTAN from 1-based positions; missing positions are empty groups.
  static SegmentSpec numbered(int version, const std::map<int, SpecValue>& elementsByPosition);
};

// ISO 8859-1 when every character fits, else UTF-8.
std::string encodeText(std::string_view utf8);
bool isLatin1(std::string_view utf8);
// "?" before every "'", "+", ":", "?" and "@".
void appendEscaped(std::string& out, std::string_view bytes);

// One parsed data element: a view of the message (binary data, or text
// without escapes) or its unescaped bytes.
class DataElement {
 public:
  DataElement(std::string_view bytes, bool binary) : bytes_(bytes), binary_(binary) {}
  DataElement(DataElement&&) noexcept = default;
  DataElement& operator=(DataElement&&) noexcept = default;

  std::string_view bytes() const { return bytes_; }
  bool isBinary() const { return binary_; }
  // A binary element of length 0 is not empty.
  bool isEmpty() const { return !binary_ && bytes_.empty(); }
  // The bytes decoded as bank text, kept after the first call.
  const std::string& text() const;

 private:
  std::string_view bytes_;
  bool binary_;
  mutable std::unique_ptr<std::string> text_;
};

using Group = std::vector<DataElement>;

// One parsed segment; cheap to copy, and it keeps the received buffer alive.
class Segment {
 public:
  struct Data;
  explicit Segment(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

  // Group i (group 0 is the head), empty when the segment has fewer.
  const Group& group(std::size_t i) const;
  std::size_t groupCount() const;
  const DataElement* element(std::size_t i, std::size_t j = 0) const;
  // None when the element is missing or empty.
  std::optional<std::string> text(std::size_t i, std::size_t j = 0) const;
  std::vector<std::optional<std::string>> texts(std::size_t i) const;
  std::optional<std::int64_t> integer(std::size_t i, std::size_t j = 0) const;
  // The bytes of element 0 of group i when it was written as binary data.
  std::optional<std::string_view> binary(std::size_t i) const;
  // The bytes one byte a character (ISO 8859-1), not decoded as bank text.
  std::optional<std::string> verbatim(std::size_t i, std::size_t j = 0) const;
  // text(0) trimmed, or the empty text.
  std::string type() const;
  // The segment from its first "'" to "'", terminator included.
  std::string_view raw() const;
  // Everything after the head: from the first unescaped "+" or "'".
  std::string_view encodeAfterHeader() const;
  std::string debugText() const;
  // The number of data elements (for the weight of a message).
  std::size_t elementCount() const;

 private:
  std::shared_ptr<const Data> data_;
};

struct Segment::Data {
  std::shared_ptr<const std::string> buffer;
  std::string_view raw;
  std::vector<Group> groups;
  // Unescaped texts, each on the heap so that views into it stay put.
  std::vector<std::unique_ptr<std::string>> unescaped;
};

inline constexpr std::size_t kMaxElementsAndSegments = 1'000'000;

// The segments of a message in order; a FormatError for broken syntax.
std::vector<Segment> parseSegments(std::string bytes);
// The segments of `range`, a part of `buffer`; their views share `buffer`.
std::vector<Segment> parseSegments(const std::shared_ptr<const std::string>& buffer,
                                   std::string_view range);

}  // namespace korvane::fints
