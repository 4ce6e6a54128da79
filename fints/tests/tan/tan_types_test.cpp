/*
 * Checks how bank challenge data become images, flicker codes and readable messages. The bank's
 * bytes and text go into TanChallenge::create, which uses TanImage::tryParse for the framed image
 * form, and plainMessage later derives the display text from the stored message and the method.
 * Byte frames are built by hand here, so length fields can be made to disagree with the data.
 * Refused input shows up as an empty optional, not as an exception. Copies such as nextAttempt
 * leave their source unchanged.
 */
#include "fints/src/tan/tan_types.h"

#include <gtest/gtest.h>

#include <random>

#include "core/src/base/base64.h"

namespace korvane::fints {
namespace {

// Builds the frame by hand: a two-byte length, high byte first, then the media type, then the same
// again for the image. A statedLength of zero or more replaces the true image length, so a frame
// can promise 4 bytes and carry only the 3 of "abc".
std::string imageData(std::string_view type, std::string_view image, int statedLength = -1) {
  const auto n = static_cast<unsigned>(statedLength < 0 ? image.size() : statedLength);
  std::string data;
  data += static_cast<char>(type.size() >> 8);
  data += static_cast<char>(type.size() & 0xFF);
  data += type;
  data += static_cast<char>(n >> 8);
  data += static_cast<char>(n & 0xFF);
  data += image;
  return data;
}

// structuredChallenge is what switches on the reading of tags and entities in plainMessage; the
// one-step method used elsewhere leaves the text as it is.
TanMethod structured() {
  TanMethod method{.securityFunction = "942", .name = "pushTAN"};
  method.structuredChallenge = true;
  return method;
}

TEST(TanImage, ReadsMediaTypeAndImageFromChallengeData) {
  // Bytes behind the stated image length are ignored, so "rest" must not appear in the image. The
  // media type matches in either case.
  const auto image = TanImage::tryParse(imageData("IMAGE/PNG", "abc") + "rest");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->bytes, (Bytes{'a', 'b', 'c'}));
  EXPECT_TRUE(TanImage::tryParse(imageData("image/webp", "x")));

  // Each entry breaks one rule of the frame. The fifth needs its explicit size of 7, because the
  // leading zero byte would otherwise end the string; it announces a type of 9 bytes and brings 5.
  const std::string refused[] = {
      imageData("text/plain", "abc"),
      imageData("image/png", "abc", 4),  // runs past the end
      imageData("image/png", "", 0),
      imageData("", "abc"),
      std::string("\x00\x09image", 7),  // type runs past the end
      "abc",
      "",
  };
  for (const auto& data : refused) EXPECT_FALSE(TanImage::tryParse(data)) << data.size();
}

TEST(TanChallenge, TakesImageOrFlickerCodeFromTheBankData) {
  const TanMethod method = TanMethod::oneStep();
  const auto photo = TanChallenge::create(imageData("image/png", "abc"), false, "Scannen", method);
  EXPECT_TRUE(photo.image);
  EXPECT_FALSE(photo.flickerCode);
  EXPECT_EQ(photo.attempt, 1);
  EXPECT_FALSE(photo.suspendable);

  const auto flicker =
      TanChallenge::create("0248A0120452019980812345678", false, "nochallenge", method, "ref-1");
  ASSERT_TRUE(flicker.flickerCode);
  // The input counts digits, the payload counts bytes: 8A announces the ten digits 2045201998 and
  // becomes 85, and 08 before 12345678 becomes 04.
  EXPECT_EQ(flicker.flickerCode->payload(), "0D850120452019980412345678");
  // The text "nochallenge" is a marker for no text, so neither form of the message may be shown.
  EXPECT_FALSE(flicker.message);
  EXPECT_FALSE(flicker.plainMessage());
  EXPECT_EQ(flicker.taskReference, "ref-1");

  // A media type that is no image: the data are tried as a flicker code.
  const auto neither = TanChallenge::create(imageData("text/plain", "abc"), true, "", method);
  EXPECT_FALSE(neither.image);
  EXPECT_FALSE(neither.flickerCode);
  EXPECT_FALSE(neither.message);
  EXPECT_TRUE(neither.decoupled);
  // Empty bank data count as absent, not as present with zero length.
  EXPECT_FALSE(TanChallenge::create(std::string(), false, "x", method).challengeHhdUc);

  // Codes and images inside a combined challenge text.
  const std::string combined =
      "CHLGUC0027"
      "0248A0120452019980812345678"
      "CHLGTEXT0244 Generator halten";
  // With no separate bank data, the code is taken out of the text itself. The message keeps the
  // whole combined text, while plainMessage holds only what follows CHLGTEXT and its four digits.
  const auto embedded = TanChallenge::create(std::nullopt, false, combined, method);
  ASSERT_TRUE(embedded.flickerCode);
  EXPECT_EQ(embedded.flickerCode->startCode().data, "2045201998");
  EXPECT_EQ(embedded.message, combined);
  EXPECT_EQ(embedded.plainMessage(), "Generator halten");

  // The first eight bytes are the PNG signature, and no media type accompanies the image here. The
  // stated length 0001 does not fit the 12 base64 characters either, yet the image is still found.
  const Bytes png = {137, 80, 78, 71, 13, 10, 26, 10, 1};
  const auto embeddedPhoto = TanChallenge::create(
      std::nullopt, false, "CHLGUC0001" + base64Encode(png) + "CHLGTEXT Foto", method);
  ASSERT_TRUE(embeddedPhoto.image);
  EXPECT_EQ(embeddedPhoto.image->bytes, png);
  EXPECT_EQ(embeddedPhoto.plainMessage(), "Foto");
}

TEST(TanChallenge, PlainMessageOfStructuredChallenges) {
  const auto plain = [](std::string text, TanMethod method = structured()) {
    return TanChallenge::create(std::nullopt, false, std::move(text), std::move(method))
        .plainMessage()
        .value();
  };
  // Line breaks and paragraphs turn into newlines in any letter case, bold tags vanish, and &nbsp;
  // stays a non-breaking space.
  EXPECT_EQ(plain("Betrag&nbsp;f&auml;llig<BR/>Zahlung <b>12,50</b> &euro;<p>Ende</P>"),
            "Betrag\u00A0fällig\nZahlung 12,50 €\nEnde");
  // Only valid references are replaced; the others stay as written, including a capital X, zero, a
  // surrogate and a value above 10FFFF. Decoding runs once, so &amp;lt; ends as &lt; and not as a
  // bare bracket.
  EXPECT_EQ(plain("&#x41;&#66;|&#41A;|&bogus;|&#X41;|&#0;|&#xD800;|&#x110000;|&amp;lt;"),
            "AB|&#41A;|&bogus;|&#X41;|&#0;|&#xD800;|&#x110000;|&lt;");
  EXPECT_EQ(plain("  <li>a</li>\n\n\n\nb <a href=\"x\">c</a> <span>d</span>  "),
            "a\n\nb <a href=\"x\">c</a> <span>d</span>");
  EXPECT_EQ(plain("<bold>x</bold><u>y</u>"), "<bold>x</bold>y");  // \b keeps other tags

  const std::string tagged = "<b>x</b>&auml;";
  EXPECT_EQ(plain(tagged, TanMethod::oneStep()), tagged);
  // The subtracted 3 is the length of "<b>", so the whole text has 65537 characters, one above the
  // limit, and comes back with its tag. At exactly 65536 it is still converted.
  const std::string longText = "<b>" + std::string(65537 - 3, 'x');
  EXPECT_EQ(plain(longText), longText);
  const std::string atLimit = "<b>" + std::string(65536 - 3, 'x');
  EXPECT_EQ(plain(atLimit), std::string(65536 - 3, 'x'));
}

TEST(TanChallenge, CopiesCountAttemptsAndKeepWhatIsNotGiven) {
  const auto first = TanChallenge::create(std::nullopt, true, "Bitte in der App freigeben",
                                          TanMethod::oneStep(), "ref");
  // An absent new text keeps the previous message; a given one replaces it. The count grows from
  // the copied challenge, 1 to 2 to 3.
  const auto second = first.nextAttempt(std::nullopt);
  EXPECT_EQ(second.attempt, 2);
  EXPECT_EQ(second.message, "Bitte in der App freigeben");
  const auto third = second.nextAttempt("Neue Anweisung");
  EXPECT_EQ(third.attempt, 3);
  EXPECT_EQ(third.message, "Neue Anweisung");
  EXPECT_EQ(third.taskReference, "ref");
  EXPECT_FALSE(third.suspendable);
  EXPECT_TRUE(third.suspendableCopy().suspendable);
  EXPECT_EQ(first.attempt, 1);
  EXPECT_FALSE(first.withResolved(nullptr).resolved);
}

TEST(TanChallenge, ChallengeTextAndRandomInputNeverThrow) {
  EXPECT_FALSE(challengeText(std::nullopt));
  EXPECT_FALSE(challengeText(""));
  EXPECT_FALSE(challengeText("nochallenge"));
  // Only the exact word is dropped; with a trailing space it is an ordinary text.
  EXPECT_EQ(challengeText("nochallenge "), "nochallenge ");

  std::mt19937 random(15113);
  const std::string alphabet = "<>/&#;xbrpliBRPLI 0123456789abcdefuml\n\x89PNG\x00\x01\xC3\xA4";
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    const int length = std::uniform_int_distribution<int>(0, 60)(random);
    for (int i = 0; i < length; ++i)
      s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    // The same string serves as bank data and as text, with a structured method, so one round
    // passes through the image, flicker code and markup readers.
    EXPECT_NO_THROW({
      (void)TanImage::tryParse(s);
      (void)TanChallenge::create(s, false, s, structured()).plainMessage();
    });
  }
}

}  // namespace
}  // namespace korvane::fints
