/*
 * Checks that base64Encode and base64Decode undo each other on fixed vectors, raw bytes included,
 * and that malformed text ends in a FormatError.
 */
#include "core/src/base/base64.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

// RFC 4648's vectors, each read back; every padding and every last group.
TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFF\xFE\x00\x01", 4), "//4AAQ=="},
  };
  for (const auto& [plain, text] : vectors) {
    EXPECT_EQ(base64Encode(plain), text) << text;
    const Bytes back = base64Decode(text);
    EXPECT_EQ(std::string(back.begin(), back.end()), plain) << text;
  }
}

TEST(Base64, RefusesWhatIsNoBase64) {
  // In order: a length of three, data after padding, a lone character with only six bits, a
  // foreign character, padding in front.
  for (const char* text : {"Zg=", "Zg=a", "Z===", "Zm9v!A==", "=Zm9"})
    EXPECT_THROW(base64Decode(text), FormatError) << text;
}

}  // namespace
}  // namespace korvane
