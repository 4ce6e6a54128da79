/*
 * Checks the conversion of bank bytes to UTF-8 and the small text helpers around it.
 * decodeBankText chooses the character set from the bytes alone, while decodeXmlText first looks
 * for an encoding declaration and falls back to it. Number parsing reports bad input as nullopt,
 * whereas base64 and entity decoding throw.
 */
#include "fints/src/util/text_encoding.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "fints/src/core/errors.h"

namespace korvane::fints {
namespace {

TEST(BankTextEncoding, DecodesBankBytesWhateverTheirCharacterSet) {
  // A lone FC is not valid UTF-8, so the whole text is read as Latin-1; valid UTF-8 passes
  // unchanged.
  EXPECT_EQ(decodeBankText("M\xFCller"), "Müller");
  EXPECT_EQ(decodeBankText("Müller"), "Müller");
  EXPECT_EQ(decodeBankText("\xEF\xBB\xBFM\xFCller"), "M\uFFFDller");  // marked: never Latin-1
  EXPECT_EQ(decodeBankText("\xEF\xBB"), "\u00EF\u00BB");              // two bytes are no mark
  EXPECT_EQ(decodeBankText("\xEF\xBB\xBFplain"), "plain");

  // Byte 80 tells the two declared sets apart: it is the euro sign in windows-1252 and the control
  // character U+0080 in ISO-8859-1.
  const std::string body = "<a>\x80 \xE4</a>";
  EXPECT_EQ(decodeXmlText("<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + body),
            "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>€ ä</a>");
  EXPECT_EQ(decodeXmlText("<?xml encoding='ISO-8859-1'?>" + body),
            "<?xml encoding='ISO-8859-1'?><a>\u0080 ä</a>");
  EXPECT_EQ(decodeXmlText("<?xml encoding=\"UTF-8\"?><a>Ä</a>"),
            "<?xml encoding=\"UTF-8\"?><a>Ä</a>");
  // A declaration beyond the first 200 bytes is not seen: Latin-1 by decodeBankText.
  EXPECT_EQ(decodeXmlText(std::string(200, ' ') + "encoding=\"cp1252\"\x80"),
            std::string(200, ' ') + "encoding=\"cp1252\"\u0080");
  // Windows-1252 assigns no character to 81, so it keeps its own number instead of failing.
  EXPECT_EQ(decodeWindows1252("\x9F\x81"), "\u0178\u0081");
}

TEST(BankTextEncoding, SmallTextFunctions) {
  EXPECT_EQ(withAsciiForms("\uFF11\uFF12\u3000\uFF41"), "12 a");
  EXPECT_EQ(maskedId("12345678"), "…5678");
  // Four characters or fewer would be shown in full, so nothing but the ellipsis remains.
  EXPECT_EQ(maskedId("1234"), "…");
  EXPECT_EQ(withoutLeadingZeros("000"), "");
  EXPECT_EQ(withoutLeadingZeros("0120"), "120");
  EXPECT_EQ(tryParseInt(" 42 "), 42);
  EXPECT_EQ(tryParseInt("+7"), 7);
  // The range ends at 2^53 - 1 on both sides, the integers a double holds exactly; one more is
  // refused.
  EXPECT_EQ(tryParseInt("-9007199254740991"), -9007199254740991);
  EXPECT_EQ(tryParseInt("9007199254740992"), std::nullopt);
  EXPECT_EQ(tryParseInt("4x"), std::nullopt);
  EXPECT_EQ(tryParseInt(std::nullopt), std::nullopt);
  EXPECT_EQ(withoutWhitespace(" a\tb\u00A0c\n"), "abc");
  EXPECT_EQ(decodeBase64Lines("SGFs\r\nbG8=\n"), (Bytes{'H', 'a', 'l', 'l', 'o'}));
  // Line breaks may be dropped, but three characters are no complete base64 group.
  EXPECT_THROW(decodeBase64Lines("SGF"), FormatError);
}

TEST(BankTextEncoding, EntityReferences) {
  EXPECT_EQ(decodeBankEntities("&#x41;&#65;&amp;&lt;&gt;&quot;&apos;"), "AA&<>\"'");
  EXPECT_EQ(decodeBankEntities("no refs"), "no refs");
  // Joins message and source with a bar, so the cases below also show which type was thrown: an
  // unterminated reference has no bar and thus comes as another FormatError. The handler with the
  // source must stay first, since the general one would take its exceptions.
  auto message = [](const char* text) -> std::string {
    try {
      decodeBankEntities(text);
    } catch (const BankDataFormatException& e) {
      return std::string(e.what()) + " | " + e.source().value_or("");
    } catch (const FormatError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message("&#X41;"), "Invalid XML character reference | &#X41;");
  EXPECT_EQ(message("&#0;"), "Invalid XML character reference | &#0;");
  EXPECT_EQ(message("&#xD800;"), "Invalid XML character reference | &#xD800;");
  EXPECT_EQ(message("&#x110000;"), "Invalid XML character reference | &#x110000;");
  EXPECT_EQ(message("&nbsp;"), "Invalid XML: unknown entity | &nbsp;");
  EXPECT_EQ(message("a & b"), "Invalid XML: unterminated entity reference");
  EXPECT_EQ(message("a &amp"), "Invalid XML: unterminated entity reference");
}

}  // namespace
}  // namespace korvane::fints
