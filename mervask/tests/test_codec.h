/*
 * Gives tests a reversible line encoding that depends on a key and notices a wrong one. Encoding
 * and decoding run the same checksum over the plain bytes, seeded with the key, and decoding
 * compares it before the text is parsed as JSON. The factory function wraps the codec with a
 * signature into the form a database is opened with.
 */
#pragma once

#include <memory>
#include <string>

#include "mervask/src/api/codec.h"
#include "mervask/src/api/exception.h"
#include "mervask/src/io/json_text.h"

namespace korvane::mervask::testing {

// Stands in for an encrypting line codec: hex of the JSON text XORed with a
// key byte, and a check byte, so a wrong key fails with a format error.
class XorCodec : public ContentCodec {
 public:
  explicit XorCodec(unsigned char key) : key_(key) {}
  // With key 5, the text {} becomes X7e7827: 7b and 7d XOR 5 give 7e and 78. The check byte goes 5
  // * 31 + 123 = 278, cut to 22, then 22 * 31 + 125 = 807, cut to 39, hex 27.
  std::string encode(const Json& value) const override {
    const std::string text = jsonText(value);
    std::string out = "X";
    unsigned char sum = key_;
    for (unsigned char c : text) {
      sum = static_cast<unsigned char>(sum * 31 + c);
      appendHex(out, c ^ key_);
    }
    appendHex(out, sum);
    return out;
  }
  Json decode(std::string_view line) const override {
    // "X" plus two digits per byte makes a valid length odd, and 3 is the "X" with the check byte
    // alone.
    if (line.size() < 3 || line[0] != 'X' || line.size() % 2 != 1) throw FormatError("not encoded");
    std::string text;
    unsigned char sum = key_;
    // Stops before the last pair, which is the check byte and not text.
    for (std::size_t i = 1; i + 2 < line.size(); i += 2) {
      const unsigned char c = static_cast<unsigned char>(hex(line.substr(i, 2)) ^ key_);
      sum = static_cast<unsigned char>(sum * 31 + c);
      text += static_cast<char>(c);
    }
    if (hex(line.substr(line.size() - 2)) != sum) throw FormatError("wrong key");
    return parseJsonText(text);
  }

 private:
  static void appendHex(std::string& out, unsigned v) {
    const char* d = "0123456789abcdef";
    out += d[(v >> 4) & 15];
    out += d[v & 15];
  }
  // Accepts lower-case digits, the form appendHex writes; others throw.
  static unsigned hex(std::string_view two) {
    unsigned v = 0;
    for (char c : two) {
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= c - '0';
      else if (c >= 'a' && c <= 'f')
        v |= c - 'a' + 10;
      else
        throw FormatError("not hex");
    }
    return v;
  }
  unsigned char key_;
};

// The default signature is the same for different keys, so codecs that should differ in it need
// one passed in.
inline std::shared_ptr<const MervaskCodec> xorCodec(unsigned char key,
                                                    std::string signature = "test-xor-v1") {
  return std::make_shared<MervaskCodec>(
      MervaskCodec{std::move(signature), std::make_shared<XorCodec>(key), nullptr});
}

}  // namespace korvane::mervask::testing
