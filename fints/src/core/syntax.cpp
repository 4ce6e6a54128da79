/*
 * Writes segment descriptions as bytes and reads bytes back into segments. For writing,
 * SegmentSpec::build flattens each element into one group, then encodes, escapes and joins the
 * values. For reading, Parser walks the range once and creates views into a shared buffer, and the
 * accessors of Segment look values up by group and element index, decoding texts on demand. A
 * missing position reads as empty or none, while broken syntax throws a FormatError during
 * parsing.
 */
#include "fints/src/core/syntax.h"

#include <charconv>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "fints/src/util/text_encoding.h"

namespace korvane::fints {

namespace {

bool isSpecial(unsigned char c) {
  return c == '\'' || c == '+' || c == ':' || c == '?' || c == '@';
}

bool isSeparator(unsigned char c) { return c == '\'' || c == '+' || c == ':'; }

void appendNumber(std::string& out, std::int64_t n) { out += std::to_string(n); }

}  // namespace

bool isLatin1(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    // nextCodePoint moves i forward itself; the loop has no other step for characters outside
    // ASCII.
    if (nextCodePoint(utf8, i) > 0xFF) return false;
  }
  return true;
}

// The choice is made for the whole text, never per character. "ü" alone becomes the single byte
// FC, but in a text that also holds "€" (U+20AC, above FF) it stays two bytes of UTF-8.
std::string encodeText(std::string_view utf8) {
  if (!isLatin1(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    out += static_cast<char>(nextCodePoint(utf8, i));
  }
  return out;
}

void appendEscaped(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    if (isSpecial(static_cast<unsigned char>(c))) out += '?';
    out += c;
  }
}

// An absent value and a list write nothing; lists have to be taken apart by flattenInto first.
void SpecValue::appendEncoded(std::string& out) const {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          appendEscaped(out, encodeText(trimBlanks(v)));
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          appendNumber(out, v);
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? 'J' : 'N';
        } else if constexpr (std::is_same_v<T, Binary>) {
          // The content is not escaped, because a reader skips it by its length, counted in bytes:
          // a+b is written as @3@a+b.
          out += '@';
          appendNumber(out, static_cast<std::int64_t>(v.bytes.size()));
          out += '@';
          out += v.bytes;
        } else if constexpr (std::is_same_v<T, Verbatim>) {
          appendEscaped(out, encodeText(v.text));
        }
      },
      value_);
}

// The pointers lead into this value, which must outlive and not change under them. An empty list
// contributes nothing.
void SpecValue::flattenInto(std::vector<const SpecValue*>& out) const {
  if (const auto* list = std::get_if<List>(&value_)) {
    for (const auto& v : *list) v.flattenInto(out);
  } else {
    out.push_back(this);
  }
}

namespace {

// Empty values inside a group keep their place, and only those at the end are dropped: "a",
// absent, "b", absent gives a::b. Binary data of length 0 is written as @0@ and therefore stays.
std::string encodeGroup(const SpecValue& entry) {
  std::vector<const SpecValue*> values;
  entry.flattenInto(values);
  std::vector<std::string> encoded;
  encoded.reserve(values.size());
  for (const auto* v : values) {
    std::string e;
    v->appendEncoded(e);
    encoded.push_back(std::move(e));
  }
  while (!encoded.empty() && encoded.back().empty()) encoded.pop_back();
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (i > 0) out += ':';
    out += encoded[i];
  }
  return out;
}

}  // namespace

// The number comes before the version in the head. Type HKTAN, version 6, elements "4", absent,
// absent and number 3 give HKTAN:3:6+4', while absent, "x" gives HKTAN:3:6++x'.
std::string SegmentSpec::build(int number) const {
  std::string out = encodeText(type);
  out += ':';
  appendNumber(out, number);
  out += ':';
  appendNumber(out, version);
  std::vector<std::string> groups;
  groups.reserve(elements.size());
  for (const auto& e : elements) groups.push_back(encodeGroup(e));
  while (!groups.empty() && groups.back().empty()) groups.pop_back();
  for (const auto& g : groups) {
    out += '+';
    out += g;
  }
  out += '\'';
  return out;
}

SegmentSpec SegmentSpec::numbered(int version, const std::map<int, SpecValue>& elementsByPosition) {
  SegmentSpec spec{"HKTAN", version, {}};
  // The map is sorted, so its last key is the highest position. Keys 1 and 3 make three elements,
  // the second one absent.
  const int highest = elementsByPosition.empty() ? 0 : elementsByPosition.rbegin()->first;
  // The lower bound of 0 keeps a negative position from turning into a huge size; positions below
  // 1 are skipped in the loop.
  spec.elements.resize(static_cast<std::size_t>(std::max(highest, 0)));
  for (const auto& [position, value] : elementsByPosition) {
    if (position >= 1) spec.elements[static_cast<std::size_t>(position - 1)] = value;
  }
  return spec;
}

// The first call writes the cached text although the method is const, and copies of a segment
// share their elements. Two threads must not make that first call at the same time.
const std::string& DataElement::text() const {
  if (!text_) text_ = std::make_unique<std::string>(decodeBankText(bytes_));
  return *text_;
}

namespace {
// A lasting empty group, so that group() can return a reference even for an index beyond the end.
const Group kNoGroup;
}

const Group& Segment::group(std::size_t i) const {
  return i < data_->groups.size() ? data_->groups[i] : kNoGroup;
}

std::size_t Segment::groupCount() const { return data_->groups.size(); }

// The pointer stays valid only while this segment or a copy of it lives.
const DataElement* Segment::element(std::size_t i, std::size_t j) const {
  const Group& g = group(i);
  return j < g.size() ? &g[j] : nullptr;
}

std::optional<std::string> Segment::text(std::size_t i, std::size_t j) const {
  const DataElement* e = element(i, j);
  if (e == nullptr || e->isEmpty()) return std::nullopt;
  return e->text();
}

std::vector<std::optional<std::string>> Segment::texts(std::size_t i) const {
  std::vector<std::optional<std::string>> out;
  for (const auto& e : group(i)) {
    out.push_back(e.isEmpty() ? std::nullopt : std::optional<std::string>(e.text()));
  }
  return out;
}

std::optional<std::int64_t> Segment::integer(std::size_t i, std::size_t j) const {
  const auto t = text(i, j);
  if (!t) return std::nullopt;
  return tryParseInt(std::string_view(*t));
}

std::optional<std::string_view> Segment::binary(std::size_t i) const {
  const DataElement* e = element(i, 0);
  if (e == nullptr || !e->isBinary()) return std::nullopt;
  return e->bytes();
}

// Because each byte becomes one character, encodeText later turns the value back into the very
// same bytes.
std::optional<std::string> Segment::verbatim(std::size_t i, std::size_t j) const {
  const DataElement* e = element(i, j);
  if (e == nullptr || e->isEmpty()) return std::nullopt;
  return decodeLatin1(e->bytes());
}

std::string Segment::type() const {
  const auto t = text(0);
  return t ? trimBlanks(*t) : std::string();
}

std::string_view Segment::raw() const { return data_->raw; }

// Steps over the character after each "?", so an escaped separator does not end the head.
// HNABC:1:3+0' gives +0', and a segment that is only a head gives its terminator.
std::string_view Segment::encodeAfterHeader() const {
  std::string_view raw = data_->raw;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '?') {
      ++i;
    } else if (raw[i] == '+' || raw[i] == '\'') {
      return raw.substr(i);
    }
  }
  return {};
}

std::string Segment::debugText() const { return decodeBankText(data_->raw); }

std::size_t Segment::elementCount() const {
  std::size_t n = 0;
  for (const auto& g : data_->groups) n += g.size();
  return n;
}

namespace {

class Parser {
 public:
  // The range must lie within the buffer: the segments hold on to the buffer, and their views are
  // only as good as that.
  Parser(const std::shared_ptr<const std::string>& buffer, std::string_view range)
      : buffer_(buffer), in_(range) {}

  std::vector<Segment> run() {
    std::vector<Segment> segments;
    while (true) {
      // Line breaks and blanks are skipped only between segments; inside one they belong to the
      // data.
      while (pos_ < in_.size() && (in_[pos_] == '\n' || in_[pos_] == '\r' || in_[pos_] == ' '))
        ++pos_;
      if (pos_ >= in_.size()) break;
      auto segment = readSegment();
      if (segment) segments.push_back(std::move(*segment));
    }
    return segments;
  }

 private:
  void count() {
    if (++count_ > kMaxElementsAndSegments)
      throw FormatError("More than 1000000 data elements and segments");
  }

  std::optional<Segment> readSegment() {
    auto data = std::make_shared<Segment::Data>();
    data->buffer = buffer_;
    const std::size_t start = pos_;
    // The head group has to exist before the loop uses back(). Every group gets at least one
    // element, so A++B' yields three groups, the middle one with a single empty element.
    data->groups.emplace_back();
    while (true) {
      count();
      data->groups.back().push_back(readElement(*data));
      // readElement stops at a separator or at the end of the input, so reaching the end here
      // means the closing "'" is missing. A ":" needs no branch: the next element joins the same
      // group.
      if (pos_ >= in_.size()) throw FormatError("Segment without terminator");
      const char separator = in_[pos_++];
      if (separator == '+') {
        data->groups.emplace_back();
      } else if (separator == '\'') {
        break;
      }
    }
    count();
    data->raw = in_.substr(start, pos_ - start);
    Segment segment(std::move(data));
    // A segment without a type is left out of the result, but its bytes are consumed and parsing
    // goes on behind it.
    if (segment.type().empty()) return std::nullopt;
    return segment;
  }

  DataElement readElement(Segment::Data& data) {
    // "@" announces binary data only as the first character of an element; further in it is
    // ordinary text.
    if (pos_ < in_.size() && in_[pos_] == '@') return readBinary();
    const std::size_t start = pos_;
    bool escaped = false;
    while (pos_ < in_.size()) {
      const auto c = static_cast<unsigned char>(in_[pos_]);
      if (isSeparator(c)) break;
      if (c == '?') {
        if (pos_ + 1 >= in_.size()) throw FormatError("Escape character at the end of the message");
        escaped = true;
        // Skips the escaped character together with the "?", so that a separator after it does not
        // end the element.
        pos_ += 2;
        continue;
      }
      ++pos_;
    }
    std::string_view bytes = in_.substr(start, pos_ - start);
    if (!escaped) return DataElement(bytes, false);
    // A short std::string keeps its characters inside the object, so moving it would break the
    // view. On the heap it stays put while the vector of unescaped texts grows.
    auto plain = std::make_unique<std::string>();
    plain->reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '?') ++i;
      *plain += bytes[i];
    }
    std::string_view view = *plain;
    data.unescaped.push_back(std::move(plain));
    return DataElement(view, false);
  }

  DataElement readBinary() {
    ++pos_;  // '@'
    std::size_t length = 0;
    const std::size_t digitsStart = pos_;
    while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
      length = length * 10 + static_cast<std::size_t>(in_[pos_] - '0');
      // Checked after each digit, which stops a long run of digits before the number can overflow.
      if (length > in_.size()) throw FormatError("Binary data beyond the end of the message");
      ++pos_;
    }
    if (pos_ == digitsStart || pos_ >= in_.size() || in_[pos_] != '@')
      throw FormatError("Malformed binary length");
    ++pos_;
    // Compares with the bytes left instead of adding to pos_; pos_ is never past the end, so the
    // subtraction cannot wrap.
    if (in_.size() - pos_ < length) throw FormatError("Binary data beyond the end of the message");
    std::string_view bytes = in_.substr(pos_, length);
    pos_ += length;
    // The end of the input is let through here, because readSegment reports the missing
    // terminator.
    if (pos_ < in_.size() && !isSeparator(static_cast<unsigned char>(in_[pos_])))
      throw FormatError("Binary data not followed by a separator");
    return DataElement(bytes, true);
  }

  std::shared_ptr<const std::string> buffer_;
  std::string_view in_;
  std::size_t pos_ = 0;
  std::size_t count_ = 0;
};

}  // namespace

std::vector<Segment> parseSegments(const std::shared_ptr<const std::string>& buffer,
                                   std::string_view range) {
  return Parser(buffer, range).run();
}

std::vector<Segment> parseSegments(std::string bytes) {
  // The bytes move into their final place before parsing starts, since the views point into this
  // shared string.
  auto buffer = std::make_shared<const std::string>(std::move(bytes));
  return parseSegments(buffer, *buffer);
}

}  // namespace korvane::fints
