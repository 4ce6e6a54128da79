/*
 * Checks the value layer below the stores: text order and UTF-8 checks, timestamps and blobs,
 * their tagged JSON form, and the order used to compare values and keys. Most conversions are
 * tested in both directions, so that a value must come back equal after encoding and decoding.
 * Error cases separate unreadable input, a FormatError, from values that are readable but not
 * allowed, an ArgumentError.
 */
#include "mervask/src/api/value.h"

#include <gtest/gtest.h>

#include "mervask/src/api/exception.h"
#include "mervask/src/api/json_encodable_codec.h"
#include "mervask/src/api/sort.h"
#include "mervask/src/io/json_text.h"

namespace korvane::mervask {
namespace {

const JsonEncodableCodec& codec() { return mervaskDefaultJsonEncodableCodec(); }

TEST(MervaskValue, TextsCompareByUtf16CodeUnits) {
  EXPECT_LT(compareUtf16("A", "a"), 0);
  EXPECT_LT(compareUtf16("ab", "abc"), 0);
  EXPECT_EQ(compareUtf16("ä", "ä"), 0);
  // U+1F600 is a surrogate pair in UTF-16 and so sorts before U+FFFD, unlike in UTF-8.
  EXPECT_LT(compareUtf16("\xF0\x9F\x98\x80", "\xEF\xBF\xBD"), 0);
  // Both are single UTF-16 units above the surrogate range, so they keep their plain order, 0xE000
  // before 0xFFFD.
  EXPECT_LT(compareUtf16("\xEE\x80\x80", "\xEF\xBF\xBD"), 0);
  // Counts code units, not bytes or characters: 1 + 2 + 1 = 4, where UTF-8 needs 7 bytes.
  EXPECT_EQ(utf16Length("a\xF0\x9F\x98\x80ä"), 4u);
}

TEST(MervaskValue, Utf8Check) {
  // The letters beyond ASCII come after a long ASCII run, so a check that moves quickly over ASCII
  // still has to examine them.
  EXPECT_TRUE(isValidUtf8("plain ASCII text of more than eight bytes, ä ö ü"));
  EXPECT_FALSE(isValidUtf8("abc\xFF"));
  EXPECT_FALSE(isValidUtf8("\xC3"));          // cut
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));      // overlong
}

TEST(MervaskValue, TimestampTextForms) {
  // The fraction has three, six or nine digits, the shortest of these that loses nothing.
  EXPECT_EQ(Timestamp(0, 0).toIso8601String(), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(Timestamp(0, 123456000).toIso8601String(), "1970-01-01T00:00:00.123456Z");
  EXPECT_EQ(Timestamp(0, 123456789).toIso8601String(), "1970-01-01T00:00:00.123456789Z");
  // Digits after the ninth are dropped, and a short fraction is filled up on the right, so .5 is
  // 500,000,000 nanoseconds.
  EXPECT_EQ(Timestamp::parse("2020-01-01T00:00:00.123456789123Z").nanoseconds(), 123456789);
  EXPECT_EQ(Timestamp::parse("2020-01-01T00:00:00.5Z").nanoseconds(), 500000000);
  // The offset is taken off: 01:00 at +01:00 is 00:00 UTC, second 0.
  EXPECT_EQ(Timestamp::parse("1970-01-01T01:00:00+01:00").seconds(), 0);
  EXPECT_EQ(Timestamp::parse("1969-12-31T23:59:59.000Z").seconds(), -1);
  const Timestamp max = Timestamp::parse("9999-12-31T23:59:59.999999999Z");
  EXPECT_EQ(max.seconds(), Timestamp::maxSeconds);
  EXPECT_EQ(max.nanoseconds(), 999999999);
  EXPECT_FALSE(Timestamp::tryParse("kein Datum"));
  EXPECT_THROW(Timestamp::parse("kein Datum"), FormatError);
  try {
    // Unreadable text gives an empty result, but a well-formed date beyond the year 9999 throws
    // even from tryParse.
    Timestamp::tryParse("+10000-01-01T00:00:00.000Z");
    FAIL();
  } catch (const ArgumentError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("invalid seconds part ", 0), 0u) << e.what();
  }
  EXPECT_THROW(Timestamp(0, 1000000000), ArgumentError);
  // Rounds down to the whole second so that nanoseconds stay non-negative: -1 microsecond is
  // second -1 plus 999,999,000 nanoseconds.
  EXPECT_EQ(Timestamp::fromMicros(-1).seconds(), -1);
  EXPECT_EQ(Timestamp::fromMicros(-1).nanoseconds(), 999999000);
}

TEST(MervaskValue, BlobBase64AndOrder) {
  EXPECT_EQ(Blob({1, 2, 3}).toBase64(), "AQID");
  EXPECT_EQ(Blob::fromBase64("AQI=").bytes(), std::vector<std::uint8_t>({1, 2}));
  EXPECT_EQ(Blob::fromBase64(Blob({250, 0}).toBase64()), Blob({250, 0}));
  EXPECT_THROW(Blob::fromBase64("A!=="), FormatError);
  // Bytes decide before length: a prefix sorts before the longer blob, yet {2} sorts after {1, 9}.
  EXPECT_LT(Blob({1, 2}).compareTo(Blob({1, 2, 0})), 0);
  EXPECT_GT(Blob({2}).compareTo(Blob({1, 9})), 0);
}

TEST(MervaskValue, TaggingOfTimestampsBlobsAndLookalikes) {
  const Json plain = {{"a", 1}};
  EXPECT_FALSE(codec().needsEncoding(plain));
  EXPECT_EQ(codec().toJsonEncodable(plain), plain);

  const Json ts = Timestamp(0, 0).toValue();
  EXPECT_EQ(jsonText(codec().toJsonEncodable(ts)), R"({"@Timestamp":"1970-01-01T00:00:00.000Z"})");
  EXPECT_EQ(codec().fromJsonEncodable(codec().toJsonEncodable(ts)), ts);
  EXPECT_EQ(jsonText(codec().toJsonEncodable(Blob({1, 2, 3}).toValue())), R"({"@Blob":"AQID"})");

  // An ordinary map whose one key starts with "@" looks like a tag. It is wrapped in an extra "@"
  // map, which decoding takes off again; without that, user data could come back as something
  // else.
  const Json lookalike = {{"@x", 1}};
  EXPECT_EQ(jsonText(codec().toJsonEncodable(lookalike)), R"({"@":{"@x":1}})");
  EXPECT_EQ(codec().fromJsonEncodable(codec().toJsonEncodable(lookalike)), lookalike);

  // Tags that do not decode stay ordinary maps.
  for (const char* text : {R"({"@Timestamp":"kein Datum"})", R"({"@Unbekannt":1})",
                           R"({"@Timestamp":"1970-01-01T00:00:00.000Z","b":1})"}) {
    // The texts fail in three ways: a payload that is no date, an unknown tag name, and a valid
    // tag beside a second key.
    const Json j = Json::parse(text);
    EXPECT_EQ(codec().fromJsonEncodable(j), j) << text;
  }
  const Json nested = {{"when", Timestamp(5, 0).toValue()}, {"l", {Blob({9}).toValue()}}};
  EXPECT_EQ(codec().fromJsonEncodable(codec().toJsonEncodable(nested)), nested);

  // A binary value whose subtype belongs to neither timestamps nor blobs is refused, not written
  // in a form that could not be read back.
  const Json unknownBinary = Json::binary({1}, 7);
  EXPECT_THROW(codec().toJsonEncodable(Json{{"x", unknownBinary}}), ArgumentError);
}

TEST(MervaskValue, JsonTextKeepsNumberKindsAndUtf8) {
  // The keys stay in the order b, a, n, 1.0 keeps its fraction, and ä is written as itself, not as
  // an escape.
  EXPECT_EQ(jsonText(Json::parse(R"({"b":1.0,"a":[1,2.5,"ä"],"n":null})")),
            R"({"b":1.0,"a":[1,2.5,"ä"],"n":null})");
  EXPECT_THROW(jsonText(Json("\xFF")), ArgumentError);
  EXPECT_THROW(parseJsonText("{\"a\":"), FormatError);
}

TEST(MervaskValue, TotalOrderOfValues) {
  // Kinds rank first: null, booleans, numbers, timestamps, texts, blobs, lists, maps. Integers and
  // fractions share one order, so 2.5 lies between -1 and 3. Lists compare by element before
  // length, so [1,0] comes before [2].
  const std::vector<Json> ascending = {nullptr,
                                       false,
                                       true,
                                       -1,
                                       2.5,
                                       3,
                                       Timestamp(0, 0).toValue(),
                                       "A",
                                       "a",
                                       Blob({1}).toValue(),
                                       Json::array({1}),
                                       Json::array({1, 0}),
                                       Json::array({2}),
                                       Json::object({{"z", 1}})};
  // Compares neighbours in both directions, so an answer that ignores the order of its arguments
  // fails too.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(compareValue(ascending[i], ascending[i + 1]), 0)
        << ascending[i].dump(-1, ' ', false, Json::error_handler_t::replace);
    EXPECT_GT(compareValue(ascending[i + 1], ascending[i]), 0);
  }
  // Maps have no order among themselves, so a result of 0 does not prove that two values are
  // equal.
  EXPECT_EQ(compareValue(Json::object({{"a", 1}}), Json::object({{"b", 2}})), 0);
  EXPECT_EQ(compareValue(1, 1.0), 0);
  // Integer keys come before text keys whatever their values, so 999 precedes "0".
  EXPECT_LT(compareKey(Key(999), Key("0")), 0);
}

}  // namespace
}  // namespace korvane::mervask
