#pragma once

// The optical challenge of TAN generators (HHD 1.3 and 1.4 flicker codes)
// and the combined "CHLGUC…CHLGTEXT…" texts some banks send it in, with a
// flicker code or a photo code inside. Only read and checked here: nothing
// in this system draws the flickering display.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/base64.h"

namespace korvane::fints {

enum class HhdVersion { hhd13, hhd14 };

class FlickerCode {
 public:
  enum class Encoding { bcd, ascii };

  struct DataElement {
    std::optional<std::string> data{};  // none: the element is missing

    Encoding encoding() const;
    // Digits (padded with "F" to whole bytes) or the characters' codes in hex.
    std::string renderData() const;
    std::string renderLength(HhdVersion version) const;
    bool fits(HhdVersion version) const;
    friend bool operator==(const DataElement&, const DataElement&) = default;
  };

  struct StartCode : DataElement {
    std::vector<int> controlBytes{};
    std::string renderLength(HhdVersion version) const;
    friend bool operator==(const StartCode&, const StartCode&) = default;
  };

  // Throws BankDataFormatException "Invalid flicker code" for text that is no code.
  static FlickerCode parse(std::string_view text);
  // None for text that is no code.
  static std::optional<FlickerCode> tryParse(std::string_view text);

  HhdVersion version() const { return version_; }
  const StartCode& startCode() const { return startCode_; }
  const std::array<DataElement, 3>& dataElements() const { return dataElements_; }
  // What goes to the TAN generator, without its two check digits.
  std::string payload() const;

  friend bool operator==(const FlickerCode&, const FlickerCode&) = default;

 private:
  class Reader;
  static FlickerCode parseLayout(Reader& reader, int lcDigits, int lengthDigits);
  bool fitsTanGenerator() const;

  HhdVersion version_ = HhdVersion::hhd13;
  StartCode startCode_{};
  std::array<DataElement, 3> dataElements_{};
};

// A combined text with a flicker code whose length field matches.
bool hasEmbeddedFlickerCode(std::string_view text);
// The PNG image of a combined text (a photo code), or none.
std::optional<Bytes> embeddedPng(std::string_view text);
// The instruction of a combined text, or the text as it stands.
std::string challengeInstruction(std::string_view text);

}  // namespace korvane::fints
