#include "core/src/base/csv_text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(CsvText, QuotesAndDisarmsFormulas) {
  const std::pair<const char*, const char*> cases[] = {
      {"Meier", "\"Meier\""}, {"Sag \"ja\"", "\"Sag \"\"ja\"\"\""},
      {"=1+2", "\"'=1+2\""},  {"+49 211", "\"'+49 211\""},
      {"-5", "\"'-5\""},      {"@SUMME(A1)", "\"'@SUMME(A1)\""},
      {"a=b", "\"a=b\""},     {"", "\"\""},
  };
  for (const auto& [text, cell] : cases) EXPECT_EQ(csvText(text), cell) << text;
}

TEST(EncodeAnsi, IsWindows1252) {
  struct Case {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"Müller & Söhne", "M\xFCller & S\xF6hne"},
      {"100 €", "100 \x80"},
      {"„Zitat“ – …", "\x84Zitat\x93 \x96 \x85"},
      {"‚a‘ ’ — ™ œ Š ž Ÿ ƒ ˆ ˜ † ‡ • ‰ ‹ ›",
       "\x82"
       "a\x91 \x92 \x97 \x99 \x9C \x8A \x9E \x9F \x83 \x88 \x98 \x86 \x87 \x95 \x89 \x8B \x9B"},
      {"ÿ ß é", "\xFF \xDF \xE9"},
      // A C1 control is no character of Windows-1252 (0x96 there is the en dash).
      {"\xC2\x96", "[U+0096]"},
      // What it lacks, in a form it has: never "?".
      {"false → true ← ⇒ ≤ ≥", "false -> true <- => <= >="},
      {"Łódź Dvořák ő ẞ ﬁ 𝐀",
       "L\xF3"
       "dz Dvor\xE1k o SS fi A"},
      {"a\u2009b\u200Bc\u3000d", "a bc d"},
      {"Emoji 😀 Ω", "Emoji [U+1F600] [U+03A9]"},
      {"plain ASCII 0-9\t\n", "plain ASCII 0-9\t\n"},
      {"bad \xFF byte", "bad ? byte"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(encodeAnsi(c.text), c.bytes) << c.text;
}

TEST(EncodeLatin1, EveryCharacterUpToFFItsOwnByte) {
  EXPECT_EQ(encodeLatin1("Müller & Söhne ÿ"), "M\xFCller & S\xF6hne \xFF");
  // The euro sign, quotes and dashes have no place in ISO-8859-1 (C1
  // controls do): their plain forms, never "?".
  const std::pair<const char*, const char*> lacking[] = {
      {"€ – — 😀 \xC2\x96", "EUR - - [U+1F600] \x96"},
      {"„Zitat“ ‚a‘ ’ … ‹›", "\"Zitat\" 'a' ' ... <>"},
      {"Œ œ Š š Ž ž Ÿ ƒ ˆ ˜", "OE oe S s Z z Y f ^ ~"},
      {"† ‡ • ‰ ™ →", "+ ++ * o/oo (TM) ->"},
      {"Dvořák", "Dvor\xE1k"},
  };
  for (const auto& [text, bytes] : lacking) EXPECT_EQ(encodeLatin1(text), bytes) << text;
  EXPECT_EQ(encodeLatin1("bad \xFF byte"), "bad ? byte");
}

}  // namespace
}  // namespace korvane
