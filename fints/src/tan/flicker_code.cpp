/*
 * Reads the text of a flicker code, bare or wrapped in a combined challenge text, and renders it
 * back as the payload for a TAN generator. Parsing first unwraps a combined text, then tries three
 * field layouts in a fixed order, with a fresh cursor for each. It takes the first layout that
 * consumes the text exactly and stays within the device limits; a layout that fails throws, and
 * the next gets its turn. The helpers for combined texts report a mismatch as an empty optional
 * instead, and their splitting also serves photo codes and the instruction for the user.
 */
#include "fints/src/tan/flicker_code.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "fints/src/core/errors.h"
#include "fints/src/util/text_encoding.h"

namespace korvane::fints {
namespace {

constexpr std::size_t kMaxControlBytes = 10;
constexpr std::size_t kMaxElementLength = 63;
// 510 hex characters are 255 bytes, the most that the leading count byte of the payload can
// express.
constexpr std::size_t kMaxPayloadChars = 510;

// Empty text fails the test. The cast keeps negative char values away from the ctype functions,
// which are undefined for them.
bool allOf(std::string_view text, int (*test)(int)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [test](char c) {
    return test(static_cast<unsigned char>(c)) != 0;
  });
}

bool isPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The width is a minimum: 300 at width 2 would give "12C", so callers must keep the value in
// range.
std::string hexText(unsigned value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", width, value);
  return buffer;
}

struct CombinedParts {
  std::string data;
  std::string instruction;
  std::string lengthField;
};

// Splits a text such as "CHLGUC00100070512345CHLGTEXT0123 Enter" into the length field "0010", the
// data "0070512345" and the instruction "Enter". The length is not compared here, because photo
// codes are accepted without that match.
std::optional<CombinedParts> combinedParts(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  constexpr std::string_view kLead = "CHLGUC";
  constexpr std::string_view kMarker = "CHLGTEXT";
  const std::size_t marker = text.find(kMarker);
  if (!text.starts_with(kLead) || marker == std::string_view::npos) return std::nullopt;
  // The marker takes the white space and up to four digits after it.
  std::size_t after = marker + kMarker.size();
  while (after < text.size() && isSpace(text[after])) ++after;
  for (int digits = 0;
       digits < 4 && after < text.size() && std::isdigit(static_cast<unsigned char>(text[after]));
       ++digits)
    ++after;
  // Before the marker when "CHLGUC" and "CHLGTEXT" overlap: no data then.
  const std::string between =
      marker >= kLead.size() ? withoutWhitespace(text.substr(kLead.size(), marker - kLead.size()))
                             : std::string();
  // These four digits are what lets lengthMatches convert the field without std::stoi throwing.
  if (between.size() < 4 || !allOf(std::string_view(between).substr(0, 4), isdigit))
    return std::nullopt;
  std::string_view instruction = text.substr(after);
  while (!instruction.empty() && isSpace(instruction.front())) instruction.remove_prefix(1);
  return CombinedParts{between.substr(4), std::string(instruction), between.substr(0, 4)};
}

bool lengthMatches(const CombinedParts& parts) {
  return static_cast<std::size_t>(std::stoi(parts.lengthField)) == codePointCount(parts.data);
}

std::optional<CombinedParts> splitCombined(std::string_view text) {
  auto parts = combinedParts(text);
  if (!parts || !lengthMatches(*parts)) return std::nullopt;
  return parts;
}

std::optional<Bytes> png(std::string_view data) {
  Bytes bytes;
  try {
    bytes = base64Decode(data);
  } catch (const FormatError&) {
    return std::nullopt;
  }
  static constexpr std::uint8_t kSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};
  // The size test must come first, since std::equal reads eight bytes of the decoded data.
  if (bytes.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin()))
    return std::nullopt;
  return bytes;
}

}  // namespace

// A cursor over one text. The position never passes the end, so the subtraction in take cannot
// wrap, and a take that fails leaves the position where it was.
class FlickerCode::Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::string_view take(std::size_t n) {
    if (text_.size() - position_ < n) throw FormatError("Flicker code too short");
    const std::string_view part = text_.substr(position_, n);
    position_ += n;
    return part;
  }
  std::size_t decimal(std::size_t n) {
    const std::string_view digits = take(n);
    if (!allOf(digits, isdigit))
      throw BankDataFormatException("Invalid length field", std::string(digits));
    return std::stoul(std::string(digits));
  }
  int hex() {
    const std::string_view digits = take(2);
    if (!allOf(digits, isxdigit))
      throw BankDataFormatException("Invalid length field", std::string(digits));
    return std::stoi(std::string(digits), nullptr, 16);
  }
  std::size_t remaining() const { return text_.size() - position_; }
  bool isAtEnd() const { return position_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

FlickerCode::Encoding FlickerCode::DataElement::encoding() const {
  return !data || allOf(*data, isdigit) ? Encoding::bcd : Encoding::ascii;
}

std::string FlickerCode::DataElement::renderData() const {
  if (!data) return {};
  if (encoding() == Encoding::bcd) return data->size() % 2 == 0 ? *data : *data + "F";
  std::string rendered;
  for (const char c : *data) rendered += hexText(static_cast<unsigned char>(c), 2);
  return rendered;
}

// The length counts rendered bytes, not characters: "12345" is rendered as "12345F", three bytes,
// hence "03". The ASCII text "AB" gives "42" under HHD 1.4 (2 + 64) and "12" under HHD 1.3.
std::string FlickerCode::DataElement::renderLength(HhdVersion version) const {
  if (!data) return {};
  const auto bytes = static_cast<unsigned>(renderData().size() / 2);
  if (encoding() == Encoding::bcd) return hexText(bytes, 2);
  // Bit 6 marks ASCII under HHD 1.4; HHD 1.3 has a nibble of its own for it.
  return version == HhdVersion::hhd14 ? hexText(bytes + 64, 2) : "1" + hexText(bytes, 1);
}

bool FlickerCode::DataElement::fits(HhdVersion version) const {
  if (!data) return true;
  // HHD 1.4 leaves six bits for the length below its two flag bits, HHD 1.3 a single hex digit.
  const std::size_t limit = version == HhdVersion::hhd14 ? 63 : 15;
  return isPrintableAscii(*data) && renderData().size() / 2 <= limit;
}

std::string FlickerCode::StartCode::renderLength(HhdVersion version) const {
  std::string length = DataElement::renderLength(version);
  if (length.empty() || version == HhdVersion::hhd13 || controlBytes.empty()) return length;
  // Bit 7 marks the control bytes that follow.
  return hexText(static_cast<unsigned>(std::stoul(length, nullptr, 16)) + 128, 2);
}

FlickerCode FlickerCode::parse(std::string_view text) {
  std::string code;
  if (auto parts = splitCombined(text)) {
    code = parts->data;
  } else {
    std::string_view trimmed = text;
    while (!trimmed.empty() && isSpace(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && isSpace(trimmed.back())) trimmed.remove_suffix(1);
    code = trimmed;
  }
  // The order decides where more than one layout could read a text. "070512345" fails with a
  // three-digit total, as 070 asks for more than is left, and is read by the last layout with the
  // total 07.
  static constexpr int kLayouts[][2] = {{3, 2}, {3, 3}, {2, 2}};
  for (const auto& [lcDigits, lengthDigits] : kLayouts) {
    Reader reader(code);
    try {
      return parseLayout(reader, lcDigits, lengthDigits);
    } catch (const FormatError&) {
      // The next layout may read it.
    }
  }
  throw BankDataFormatException("Invalid flicker code", std::string(text));
}

std::optional<FlickerCode> FlickerCode::tryParse(std::string_view text) {
  try {
    return parse(text);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

// Reads the total length, then confines the fields to a reader of their own, so that none can run
// past that length. In "0070512345" with a three-digit total the body is "0512345": start length
// 5, data "12345", no further elements.
FlickerCode FlickerCode::parseLayout(Reader& reader, int lcDigits, int lengthDigits) {
  const std::size_t lc = reader.decimal(lcDigits);
  Reader body(reader.take(lc));
  FlickerCode code;
  int ls = body.hex();
  if (ls & 128) {
    int controlByte = 0;
    do {
      // Tested before the read, so ten control bytes pass and an eleventh fails.
      if (code.startCode_.controlBytes.size() == kMaxControlBytes)
        throw FormatError("Too many control bytes in flicker code");
      controlByte = body.hex();
      code.startCode_.controlBytes.push_back(controlByte);
    } while (controlByte & 128);
  }
  // The top bit was the flag for control bytes: hex 85 leaves a length of 5.
  const std::size_t startLength = static_cast<std::size_t>(ls & 127);
  if (startLength < 1 || startLength > kMaxElementLength)
    throw FormatError("Invalid data element length");
  code.startCode_.data = std::string(body.take(startLength));
  for (auto& element : code.dataElements_) {
    // Elements are filled in order, so once the body has ended, this one and those after it stay
    // missing.
    if (body.isAtEnd()) continue;
    const std::size_t length = body.decimal(lengthDigits);
    if (length < 1 || length > kMaxElementLength) throw FormatError("Invalid data element length");
    if (length > body.remaining()) throw FormatError("Flicker code too short");
    element.data = std::string(body.take(length));
  }
  // Characters left over in either reader mean that this layout does not match the text, even if
  // its fields could be read.
  if (!body.isAtEnd() || !reader.isAtEnd())
    throw FormatError("Flicker code fields do not match its length");
  // Must be set before the fit test, whose limits and payload depend on the version.
  code.version_ = code.startCode_.controlBytes.empty() ? HhdVersion::hhd13 : HhdVersion::hhd14;
  if (!code.fitsTanGenerator())
    throw FormatError("Flicker code data the TAN generator cannot take");
  return code;
}

// The elements are tested before the payload is rendered, because their lengths must first be
// known to fit the fields.
bool FlickerCode::fitsTanGenerator() const {
  return startCode_.fits(version_) &&
         std::all_of(dataElements_.begin(), dataElements_.end(),
                     [this](const DataElement& element) { return element.fits(version_); }) &&
         payload().size() <= kMaxPayloadChars;
}

// Start data "12345" without control bytes or further elements gives "050312345F": the length 03,
// the padded digits, and in front the count of all five bytes.
std::string FlickerCode::payload() const {
  std::string body = startCode_.renderLength(version_);
  for (const int byte : startCode_.controlBytes) body += hexText(static_cast<unsigned>(byte), 2);
  body += startCode_.renderData();
  for (const auto& element : dataElements_)
    body += element.renderLength(version_) + element.renderData();
  // The leading byte counts the body's bytes and itself.
  return hexText(static_cast<unsigned>((body.size() + 2) / 2), 2) + body;
}

bool hasEmbeddedFlickerCode(std::string_view text) { return splitCombined(text).has_value(); }

std::optional<Bytes> embeddedPng(std::string_view text) {
  const auto parts = combinedParts(text);
  return parts ? png(parts->data) : std::nullopt;
}

// The wrapping is dropped only if the data has the stated length or is a PNG image; otherwise the
// user gets the whole text.
std::string challengeInstruction(std::string_view text) {
  const auto parts = combinedParts(text);
  if (!parts || (!lengthMatches(*parts) && !png(parts->data))) return std::string(text);
  return parts->instruction;
}

}  // namespace korvane::fints
