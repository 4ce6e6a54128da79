/*
 * Checks the reading of flicker codes against a second, separate implementation of the HHD rules
 * kept in this test. From one HhdCode the helpers write both the challenge text the bank would
 * send and the data set a TAN generator would receive. The tests parse the challenge text and
 * compare the payload with that data set less its check digits. Fixed examples cover the text
 * layouts, the size limits and challenge texts that mix a code or a picture with an instruction.
 * Random codes and random texts then look for disagreements and unexpected exceptions.
 */
#include "fints/src/tan/flicker_code.h"

#include <gtest/gtest.h>

#include <random>

#include "core/src/base/base64.h"
#include "core/src/base/errors.h"
#include "fints/src/core/errors.h"

namespace korvane::fints {
namespace {

// The TAN generator's data set written straight from the HHD rules, apart
// from the reader: length bytes, data, then the Luhn digit over control
// bytes, start code and element data (every second half-byte doubled) and
// the XOR of all half-bytes.
struct HhdElement {
  std::string data;
};

// Control bytes also decide the version: with at least one the code is written as HHD 1.4, with
// none as HHD 1.3. All but the last control byte must carry bit 7, which the caller sets.
struct HhdCode {
  std::vector<int> controlBytes;
  std::string startCode;
  std::vector<HhdElement> elements;
};

std::string hex2(unsigned v) {
  static const char* digits = "0123456789ABCDEF";
  return {digits[(v >> 4) & 15], digits[v & 15]};
}

bool numeric(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Digits are packed two to a byte and an odd count is filled up with F, so "12345" gives 12345F.
// Other text takes one byte per character, so "Ab" gives 4162. The result always has an even
// number of hex digits.
std::string hhdData(const std::string& s) {
  if (numeric(s)) return s.size() % 2 ? s + "F" : s;
  std::string out;
  for (unsigned char c : s) out += hex2(c);
  return out;
}

// The length counts bytes after packing, not characters, and also marks the encoding. Five letters
// give 45 under HHD 1.4, where 0x40 marks ASCII, and 15 under HHD 1.3, where the first hex digit
// does. The older form has one digit left for the length, so it holds at most 15 bytes.
std::string hhdLengthByte(const std::string& s, bool hhd14) {
  const unsigned bytes = static_cast<unsigned>(hhdData(s).size() / 2);
  if (numeric(s)) return hex2(bytes);
  if (hhd14) return hex2(bytes | 0x40);
  return "1" + hex2(bytes).substr(1);
}

std::string hhdBody(const HhdCode& code) {
  const bool hhd14 = !code.controlBytes.empty();
  unsigned ls =
      static_cast<unsigned>(std::stoul(hhdLengthByte(code.startCode, hhd14), nullptr, 16));
  // Bit 7 of the start code's length byte announces that control bytes follow.
  if (hhd14) ls |= 0x80;
  std::string out = hex2(ls);
  for (int b : code.controlBytes) out += hex2(static_cast<unsigned>(b));
  out += hhdData(code.startCode);
  for (const auto& e : code.elements) out += hhdLengthByte(e.data, hhd14) + hhdData(e.data);
  // The leading length byte counts what follows it, including one byte for the two check digits
  // that hhdDataSet adds. The published example has 12 bytes here, so it starts with 0D, which is
  // 13.
  return hex2(static_cast<unsigned>(out.size() / 2 + 1)) + out;
}

// Accepts only 0-9 and upper-case A-F, which is what hex2 and hhdData write.
int nibble(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// The length bytes stay out of the Luhn sum but are part of the XOR, so the two digits are taken
// over different strings.
std::string hhdDataSet(const HhdCode& code) {
  std::string luhnInput;
  for (int b : code.controlBytes) luhnInput += hex2(static_cast<unsigned>(b));
  luhnInput += hhdData(code.startCode);
  for (const auto& e : code.elements) luhnInput += hhdData(e.data);
  int sum = 0;
  // Steps by whole bytes, which works because each part has an even number of digits. The second
  // half-byte is doubled and its decimal digits are added: 8 gives 16, which adds 1 + 6 = 7.
  for (std::size_t i = 0; i < luhnInput.size(); i += 2) {
    const int doubled = 2 * nibble(luhnInput[i + 1]);
    sum += nibble(luhnInput[i]) + doubled / 10 + doubled % 10;
  }
  // The outer remainder turns 10 into 0 when the sum is already a multiple of ten. The published
  // example sums to 75, which gives 5.
  const int luhn = (10 - sum % 10) % 10;
  const std::string body = hhdBody(code);
  int x = 0;
  for (char c : body) x ^= nibble(c);
  return body + std::to_string(luhn) + hex2(static_cast<unsigned>(x)).substr(1);
}

// The challenge text of a code: 3-digit LC, 2-digit element lengths.
std::string hhdChallenge(const HhdCode& code) {
  const auto pad = [](std::size_t v, int width) {
    std::string s = std::to_string(v);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
  };
  // In the challenge text the lengths count characters, unlike in the data set. Ten digits give 0A
  // here but 05 in hhdBody, and with control bytes these become 8A and 85.
  unsigned ls = static_cast<unsigned>(code.startCode.size());
  if (!code.controlBytes.empty()) ls |= 0x80;
  std::string body = hex2(ls);
  for (int b : code.controlBytes) body += hex2(static_cast<unsigned>(b));
  body += code.startCode;
  for (const auto& e : code.elements) body += pad(e.data.size(), 2) + e.data;
  return pad(body.size(), 3) + body;
}

// Tells whether the random test may expect a code to be read, so its limits have to match those of
// the parser.
bool fitsGenerator(const HhdCode& code) {
  const bool hhd14 = !code.controlBytes.empty();
  const auto ok = [&](const std::string& s) {
    for (unsigned char c : s)
      if (c < 0x20 || c > 0x7E) return false;
    // Both limits apply: 63 characters of text, and the packed size the length byte can hold.
    // Under HHD 1.3, 30 digits fit in 15 bytes, but 16 letters do not fit.
    return s.size() >= 1 && s.size() <= 63 && hhdData(s).size() / 2 <= (hhd14 ? 63u : 15u);
  };
  if (code.controlBytes.size() > 10 || !ok(code.startCode)) return false;
  for (const auto& e : code.elements)
    if (!ok(e.data)) return false;
  // 510 hex digits are 255 bytes, the largest value the one-byte leading length can hold.
  return hhdBody(code).size() <= 510;
}

const char* const kPublished = "0248A0120452019980812345678";

TEST(FlickerCode, ReadsThePublishedHhd14Example) {
  const FlickerCode code = FlickerCode::parse(kPublished);
  EXPECT_EQ(code.version(), HhdVersion::hhd14);
  EXPECT_EQ(code.startCode().data, "2045201998");
  EXPECT_EQ(code.startCode().controlBytes, std::vector<int>{0x01});
  EXPECT_EQ(code.dataElements()[0].data, "12345678");
  EXPECT_FALSE(code.dataElements()[1].data);
  EXPECT_FALSE(code.dataElements()[2].data);
  EXPECT_EQ(code.payload(), "0D850120452019980412345678");

  // The published data set is that payload with its two check digits.
  const HhdCode oracle{{0x01}, "2045201998", {{"12345678"}}};
  EXPECT_EQ(hhdDataSet(oracle), "0D85012045201998041234567855");
  EXPECT_EQ(hhdChallenge(oracle), kPublished);
  EXPECT_EQ(hhdBody(oracle), code.payload());
}

TEST(FlickerCode, TriesTheThreeLayoutsInOrder) {
  // Three-digit LC, two-digit element lengths: the first layout.
  const FlickerCode first = FlickerCode::parse("  0130512345041234  ");
  // The start code length 05 has bit 7 clear, so no control bytes are read and the version is HHD
  // 1.3.
  EXPECT_EQ(first.version(), HhdVersion::hhd13);
  EXPECT_EQ(first.startCode().data, "12345");
  EXPECT_EQ(first.dataElements()[0].data, "1234");
  // Three-digit element lengths.
  const FlickerCode second = FlickerCode::parse("014041234005ABCDE");
  // LC 014 covers 04, 1234, 005 and ABCDE. With two-digit lengths the element would begin with 00,
  // so the first layout fails and the second is tried.
  EXPECT_EQ(second.dataElements()[0].data, "ABCDE");
  // A two-digit LC that neither three-digit layout can read.
  const FlickerCode third = FlickerCode::parse("148701123456701X");
  // Read with three digits, LC would be 148, far more than the text holds. As 14 it covers 87, 01,
  // 1234567, 01 and X, and 87 stands for seven characters with control bytes.
  EXPECT_EQ(third.version(), HhdVersion::hhd14);
  EXPECT_EQ(third.startCode().data, "1234567");
  EXPECT_EQ(third.startCode().controlBytes, std::vector<int>{0x01});
  EXPECT_EQ(third.dataElements()[0].data, "X");
}

TEST(FlickerCode, RendersElementsByEncodingAndVersion) {
  const FlickerCode::DataElement odd{"12345"};
  EXPECT_EQ(odd.encoding(), FlickerCode::Encoding::bcd);
  EXPECT_EQ(odd.renderData(), "12345F");
  EXPECT_EQ(odd.renderLength(HhdVersion::hhd14), "03");
  const FlickerCode::DataElement ascii{"Ab 1!"};
  EXPECT_EQ(ascii.encoding(), FlickerCode::Encoding::ascii);
  EXPECT_EQ(ascii.renderData(), "4162203121");
  EXPECT_EQ(ascii.renderLength(HhdVersion::hhd14), "45");
  EXPECT_EQ(ascii.renderLength(HhdVersion::hhd13), "15");
  const FlickerCode::DataElement letters{std::string(20, 'K')};
  // Twenty letters need 20 bytes, within the 63 of HHD 1.4 but over the 15 of HHD 1.3.
  EXPECT_TRUE(letters.fits(HhdVersion::hhd14));
  EXPECT_FALSE(letters.fits(HhdVersion::hhd13));
  // An absent element is valid and renders as nothing, which is how unused element places stay out
  // of the payload.
  EXPECT_TRUE(FlickerCode::DataElement{}.fits(HhdVersion::hhd13));
  EXPECT_EQ(FlickerCode::DataElement{}.renderLength(HhdVersion::hhd14), "");
  EXPECT_FALSE(FlickerCode::DataElement{"a\tb"}.fits(HhdVersion::hhd14));
}

TEST(FlickerCode, RefusesWhatNoLayoutReads) {
  // Control bytes chained by bit 7, the last one without it.
  const auto chained = [](int count) {
    std::string body = "85";
    for (int i = 1; i < count; ++i) body += "81";
    body += "0112345";
    // The body has 2 * count + 7 characters, 27 for ten control bytes and 29 for eleven. One
    // leading zero therefore always makes a correct three-digit LC, and only the number of control
    // bytes differs between the two texts.
    return "0" + std::to_string(body.size()) + body;
  };
  const std::string elevenControlBytes = chained(11);
  const std::string tenControlBytes = chained(10);
  EXPECT_TRUE(FlickerCode::tryParse(tenControlBytes));
  const std::string cases[] = {
      elevenControlBytes,
      "0130512345041234X",  // characters after the body
      "013051234504123",    // body shorter than LC
      "0290512345"
      "20"
      "KKKKKKKKKKKKKKKKKKKK",  // 20 bytes for HHD 1.3
      "0060012345",            // start code length 0
      "009041234"
      "01\x01",  // not printable
      "",
      "12",
      "0x40512345",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(FlickerCode::tryParse(text));
    // parse must refuse the same texts as tryParse, with one fixed message and the whole input
    // kept as the source.
    try {
      FlickerCode::parse(text);
      ADD_FAILURE() << "parsed";
    } catch (const BankDataFormatException& e) {
      EXPECT_STREQ(e.what(), "Invalid flicker code");
      EXPECT_EQ(e.source(), text);
    }
  }
  // The same 20 letters under HHD 1.4 fit.
  EXPECT_TRUE(
      FlickerCode::tryParse("031850112345"
                            "20"
                            "KKKKKKKKKKKKKKKKKKKK"));
}

TEST(FlickerCode, ReadsCombinedChallengeTexts) {
  // The length field 0027 matches the 27 characters of the published code. The blanks around it
  // and the digits after CHLGTEXT belong to neither the code nor the instruction.
  const std::string combined =
      std::string("  CHLGUC 00") + "27" + kPublished + " CHLGTEXT0244 Bitte TAN-Generator halten";
  EXPECT_TRUE(hasEmbeddedFlickerCode(combined));
  EXPECT_EQ(challengeInstruction(combined), "Bitte TAN-Generator halten");
  EXPECT_EQ(FlickerCode::parse(combined), FlickerCode::parse(kPublished));
  EXPECT_FALSE(embeddedPng(combined));

  const Bytes image = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13};
  // The length field says 0002 although 16 Base64 characters follow, so a picture is recognised by
  // its PNG signature and not by that field.
  const std::string photo = "CHLGUC0002" + base64Encode(image) + "CHLGTEXT Foto scannen";
  EXPECT_FALSE(hasEmbeddedFlickerCode(photo));
  EXPECT_EQ(embeddedPng(photo), image);
  EXPECT_EQ(challengeInstruction(photo), "Foto scannen");

  const std::string neither[] = {
      "CHLGUC0002ABCDEFCHLGTEXT Text",  // length field off, no PNG
      "CHLGUC0002" + base64Encode(std::string("GIF89a--")) + "CHLGTEXT x",
      "CHLGUC0027" + std::string(kPublished) + " Bitte",  // no marker
      "Text CHLGUC0027" + std::string(kPublished) + "CHLGTEXT x",
      "CHLGUC12CHLGTEXT x",    // length field under four characters
      "CHLGUCab12CHLGTEXT x",  // not digits
      "CHLGTEXT",
  };
  for (const auto& text : neither) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(hasEmbeddedFlickerCode(text));
    // A text that does not match the combined form is shown to the user unchanged, so no part of
    // the bank's message gets lost.
    EXPECT_EQ(challengeInstruction(text), text);
    EXPECT_FALSE(FlickerCode::tryParse(text));
  }
  EXPECT_FALSE(embeddedPng("CHLGUC0002!!!!CHLGTEXT x"));
}

// Random codes in and just past the limits agree with the renderer above.
TEST(FlickerCode, AgreesWithTheHhdRendererOnRandomCodes) {
  // The fixed seed repeats the same run on one standard library. Another library may draw other
  // codes, since the distributions are not specified exactly.
  std::mt19937 random(27114);
  const auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  const auto text = [&](int length) {
    std::string s;
    const bool digits = pick(0, 1) == 0;
    for (int i = 0; i < length; ++i)
      s += digits ? static_cast<char>('0' + pick(0, 9)) : static_cast<char>(pick(0x20, 0x7E));
    // 0x7F lies just past the printable range, so now and then a code is refused for one character
    // alone.
    if (!digits && pick(0, 40) == 0 && length > 0) s[0] = '\x7F';
    return s;
  };
  int accepted = 0;
  int refused = 0;
  for (int round = 0; round < 4000; ++round) {
    HhdCode code;
    // About one code in seven gets 9 to 11 control bytes, on both sides of the limit of ten. The
    // length ranges below straddle 63 characters and the 15 bytes of HHD 1.3 in the same way.
    const int controls = pick(0, 6) == 0 ? pick(9, 11) : pick(0, 2);
    for (int i = 0; i < controls; ++i)
      code.controlBytes.push_back(pick(0, 127) | (i + 1 < controls ? 128 : 0));
    code.startCode = text(pick(0, 3) == 0 ? pick(55, 64) : pick(1, 12));
    const int elements = pick(0, 3);
    for (int i = 0; i < elements; ++i)
      code.elements.push_back({text(pick(0, 3) == 0 ? pick(14, 64) : pick(1, 16))});
    // The length shares its byte with the control byte flag 0x80, so the challenge text can
    // express 127 characters at most.
    if (code.startCode.empty() || code.startCode.size() > 127) continue;
    const std::string challenge = hhdChallenge(code);
    // Parsing trims the text; a blank at its end is no part of a code.
    if (challenge.back() == ' ') continue;
    const auto parsed = FlickerCode::tryParse(challenge);
    SCOPED_TRACE(challenge);
    if (!fitsGenerator(code)) {
      ++refused;
      // Another layout may happen to read the text; never as this code.
      if (parsed) {
        EXPECT_NE(parsed->payload(), hhdBody(code));
      }
      continue;
    }
    ++accepted;
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->version(), code.controlBytes.empty() ? HhdVersion::hhd13 : HhdVersion::hhd14);
    EXPECT_EQ(parsed->startCode().data, code.startCode);
    EXPECT_EQ(parsed->startCode().controlBytes, code.controlBytes);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(parsed->dataElements()[i].data,
                i < code.elements.size() ? std::optional(code.elements[i].data) : std::nullopt);
    const std::string dataSet = hhdDataSet(code);
    // Dropping the last two characters removes the Luhn and XOR digits, which payload() leaves
    // out.
    EXPECT_EQ(parsed->payload(), dataSet.substr(0, dataSet.size() - 2));
  }
  // Guards the loop itself: if the generator drifted to one side, the checks above could pass
  // without testing much.
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused, 500);
}

TEST(FlickerCode, RandomTextsNeverThrow) {
  std::mt19937 random(5114);
  const std::string alphabet = "0123456789ABCDEFabcdef CHLGUCTEXT\x01\xC3\xA4+/=";
  for (int round = 0; round < 3000; ++round) {
    // Every third text opens like a combined challenge and every fifth ends with the marker, so
    // one in fifteen has both. The odd bytes in the alphabet bring in control characters and
    // broken UTF-8.
    std::string s = round % 3 == 0 ? "CHLGUC" : "";
    const int length = std::uniform_int_distribution<int>(0, 80)(random);
    for (int i = 0; i < length; ++i)
      s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    if (round % 5 == 0) s += "CHLGTEXT" + std::to_string(round);
    EXPECT_NO_THROW({
      (void)FlickerCode::tryParse(s);
      (void)hasEmbeddedFlickerCode(s);
      (void)embeddedPng(s);
      (void)challengeInstruction(s);
    });
  }
}

}  // namespace
}  // namespace korvane::fints
