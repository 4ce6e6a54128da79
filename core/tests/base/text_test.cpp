#include "core/src/base/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"

namespace korvane {
namespace {

using namespace std::string_literals;

std::string allBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

TEST(TextDecoder, CodePagesByte) {
  struct Case {
    CodePage page;
    std::string bytes;
    std::string utf8;
  };
  for (const Case& c : {
           // The whole 0x80..0x9F row of Windows-1252, the letters a short table misses too.
           Case{CodePage::windows1252, "\x80\x83\x88\x8E\x98\x9E\x9F", "€ƒˆŽ˜žŸ"},
           Case{CodePage::windows1252, "\x8A\x9A\x96\x97\x84\x93", "Šš–—„“"},
           Case{CodePage::windows1252, "\xE4\xF6\xFC\xDF\xC4", "äöüßÄ"},
           // The five bytes the code page leaves open: the character of their number.
           Case{CodePage::windows1252, "\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
           Case{CodePage::latin1, "\x80\x9F\xE4\xFF", "\u0080\u009Fäÿ"},
           Case{CodePage::cp850, "\x84\x94\x81\xE1\x8E\x99\x9A", "äöüßÄÖÜ"},
           Case{CodePage::cp850, "\xFF\xC4\xB3", "\u00A0─│"},
           // ASCII stays ASCII in every page (ICU's 850 would swap 0x1A, 0x1C and 0x7F).
           Case{CodePage::cp850, "a\x1A\x1C\x7F\0z"s, "a\x1A\x1C\x7F\0z"s},
           Case{CodePage::windows1252, "", ""},
       }) {
    EXPECT_EQ(decodeCodePage(c.bytes, c.page), c.utf8);
  }
}

// Python's codecs are the independent table: every byte of each page.
TEST(TextDecoder, AgreesWithPythonOnEveryByte) {
  const auto dir = testing::testOutDir("text");
  const auto bytesFile = testing::writeOut(dir / "bytes.bin", allBytes());
  struct Page {
    CodePage page;
    const char* python;
  };
  for (const Page& p : {Page{CodePage::latin1, "latin-1"}, Page{CodePage::windows1252, "cp1252"},
                        Page{CodePage::cp850, "cp850"}}) {
    // cp1252 leaves five bytes undefined in Python: those take their own number.
    const std::string script =
        "import sys; b=open(sys.argv[1],'rb').read(); "
        "s=''.join(bytes([x]).decode(sys.argv[2], errors='ignore') or chr(x) for x in b); "
        "sys.stdout.buffer.write(s.encode('utf-8'))";
    testing::ToolResult r =
        testing::runTool(testing::debianPython() + " -c " + testing::shellQuote(script) + " " +
                         testing::shellQuote(bytesFile.string()) + " " + p.python);
    ASSERT_EQ(r.exitCode, 0) << p.python;
    EXPECT_EQ(decodeCodePage(allBytes(), p.page), r.output) << p.python;
  }
}

TEST(TextDecoder, Utf8OrFallsBackOnlyForBadUtf8) {
  EXPECT_EQ(utf8Or("Gr\xC3\xBC\xC3\x9F"
                   "e \xE2\x82\xAC",
                   CodePage::windows1252),
            "Grüße €");
  EXPECT_EQ(utf8Or("Gr\xFC\xDF"
                   "e \x80",
                   CodePage::windows1252),
            "Grüße €");
  EXPECT_EQ(utf8Or("M\xFC", CodePage::latin1), "Mü");
  EXPECT_EQ(utf8Or("\x81", CodePage::cp850), "ü");
}

TEST(TextDecoder, LenientUtf8ReplacesOnlyBadSequences) {
  EXPECT_EQ(lenientUtf8("ä€😀"), "ä€😀");
  EXPECT_EQ(lenientUtf8("a\xFF"
                        "b"),
            "a\uFFFDb");
  EXPECT_EQ(lenientUtf8("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD") << "a surrogate is no scalar value";
  EXPECT_EQ(lenientUtf8("x\xE2\x82"), "x\uFFFD") << "a cut sequence is one replacement";
  EXPECT_TRUE(isValidUtf8(lenientUtf8(allBytes())));
}

TEST(TextDecoder, AppendUtf8AndCharsets) {
  std::string s;
  for (char32_t c : {U'A', U'ä', U'€', U'😀', char32_t{0xD800}, char32_t{0x110000}})
    appendUtf8(s, c);
  EXPECT_EQ(s, "Aä€😀\uFFFD\uFFFD");
  EXPECT_EQ(decodeCharset("ISO-8859-15", "\xA4"), "€");
  EXPECT_EQ(decodeCharset("no-such-charset", "x"), std::nullopt);
}

TEST(TextSpace, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trimSpace(" \t\u00A0\u2003Mauerwerk aus\u3000\uFEFF\n"), "Mauerwerk aus");
  EXPECT_EQ(trimSpace("\u2028\u0085"), "");
  EXPECT_EQ(trimSpaceEnd("  a \u202F"), "  a");
  // Neither a zero-width space nor a broken sequence is white space.
  EXPECT_EQ(trimSpace("\u200Bx\u200B"), "\u200Bx\u200B");
  EXPECT_EQ(trimSpace("\xE2\x80 x"), "\xE2\x80 x");
  EXPECT_EQ(spaceAt("a\u00A0", 1), 2u);
  EXPECT_EQ(spaceAt("\xC2", 0), 0u) << "a cut sequence at the end";
}

}  // namespace
}  // namespace korvane
