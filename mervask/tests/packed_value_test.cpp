/*
 * Checks that a value survives being packed to bytes and unpacked, that a single field can be read
 * from the packed bytes with the same result as from the whole value, and that records and
 * snapshots built on this packing give their values back. Comparisons go through expectSame, which
 * is stricter than the equality of Json, and two of the tests share one sample document.
 */
#include "mervask/src/api/packed_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "mervask/src/api/record.h"

namespace korvane::mervask {
namespace {

// Equal as values and of the same kind all the way down: integer, unsigned
// and floating point are not interchangeable, nor keys in another order.
void expectSame(const Json& got, const Json& want, const std::string& where = "$") {
  // Json's own equality takes 1 and 1.0 as equal, so the type is compared first. A failed ASSERT
  // leaves only this call; the callers go on with the next entries, and `where` tells the place,
  // such as $.lines[1].pos.
  ASSERT_EQ(got.type(), want.type()) << where;
  if (want.is_object()) {
    // Equal sizes are required before the walk, since g is advanced along with w and has no end
    // check of its own.
    ASSERT_EQ(got.size(), want.size()) << where;
    auto g = got.begin();
    for (auto w = want.begin(); w != want.end(); ++w, ++g) {
      ASSERT_EQ(g.key(), w.key()) << where;
      expectSame(*g, *w, where + "." + w.key());
    }
  } else if (want.is_array()) {
    ASSERT_EQ(got.size(), want.size()) << where;
    for (std::size_t i = 0; i < want.size(); ++i)
      expectSame(got[i], want[i], where + "[" + std::to_string(i) + "]");
  } else if (want.is_binary()) {
    // This equality covers the subtype as well as the bytes.
    EXPECT_EQ(got.get_binary(), want.get_binary()) << where;
  } else {
    // The text tells -0.0 from 0.0, which compare equal as numbers.
    EXPECT_EQ(got.dump(), want.dump()) << where;
  }
}

Json sampleDocument() {
  Json lines = Json::array();
  for (int l = 0; l < 3; ++l)
    lines.push_back({{"pos", l + 1}, {"text", "Fliesen " + std::to_string(l)}, {"unit", "m²"}});
  // z stands before a on purpose of order: a packing that sorted its keys would fail expectSame.
  return {{"z", 1},
          {"a", "Rechnung"},
          {"lines", lines},
          {"nested", {{"deep", {{"er", Json::array({1, Json::array({2, 3})})}}}}},
          {"empty", Json::object()},
          {"none", nullptr}};
}

TEST(MervaskPackedValue, EveryKindComesBackAsItWentIn) {
  const Json cases[] = {
      Json(),
      Json(true),
      Json(false),
      Json(std::int64_t{0}),
      Json(std::int64_t{-1}),
      Json(std::numeric_limits<std::int64_t>::min()),
      Json(std::numeric_limits<std::int64_t>::max()),
      Json(std::uint64_t{0}),
      Json(std::numeric_limits<std::uint64_t>::max()),
      Json(1.0),
      Json(-0.0),
      Json(0.1),
      Json(std::numeric_limits<double>::denorm_min()),
      Json(""),
      Json(std::string("a\0b", 3)),
      Json("Größe ✓ \xF0\x9F\x98\x80"),
      Json(std::string(300, 'x')),
      Json::array(),
      Json::object(),
      Blob(std::vector<std::uint8_t>{0, 255, 7}).toValue(),
      Blob().toValue(),
      Timestamp(-62135596800LL, 999999999).toValue(),
      Json::binary(std::vector<std::uint8_t>{1, 2}, 0xFFFFFFFFULL),
      sampleDocument(),
      Json::array({Json::object(), Json::array(), nullptr, std::string(200, 'y')}),
  };
  for (const Json& v : cases) {
    SCOPED_TRACE(v.dump(-1, ' ', false, Json::error_handler_t::replace));
    expectSame(unpackValue(packValue(v)), v);
  }
  // Wide maps and long lists carry lengths of several bytes.
  Json wide = Json::object();
  // Keys go in from k2999 down to k0, so their order is neither sorted by text nor by number.
  for (int i = 0; i < 3000; ++i) wide["k" + std::to_string(2999 - i)] = i;
  expectSame(unpackValue(packValue(wide)), wide);
  Json deep = 1;
  // Wraps the number in exactly maxValueDepth lists, a depth that must still pack and unpack.
  for (std::size_t i = 0; i < maxValueDepth; ++i) deep = Json::array({deep});
  expectSame(unpackValue(packValue(deep)), deep);
}

TEST(MervaskPackedValue, AFieldReadAloneIsTheFieldOfTheWholeValue) {
  const Json doc = sampleDocument();
  const std::string packed = packValue(doc);
  const char* paths[] = {"z",           "a",          "lines",      "lines.1",  "lines.1.text",
                         "lines.0x2.pos", "lines. 0 .unit", "lines.7",   "lines.7.pos", "lines.-1",
                         "lines.x.text",  "nested.deep.er.1.0", "nested.deep.er.5", "a.b",
                         "missing",     "none",       "empty",      "empty.x",  "z.y"};
  // No expected results are written out: the walk over the unpacked document is the measure, also
  // for odd spellings such as `0x2`, a padded or negative index, and steps into a text or number.
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const auto parts = getFieldParts(path);
    bool walkedWhole = false, walkedAlone = false;
    const Json* whole = getPartsMapRawValue(doc, parts, &walkedWhole);
    const std::optional<Json> alone = unpackField(packed, parts, &walkedAlone);
    // Both ways must agree on whether there is a value before either result is read.
    ASSERT_EQ(alone.has_value(), whole != nullptr);
    if (whole) expectSame(*alone, *whole);
    // The flag must agree too, even where nothing was found.
    EXPECT_EQ(walkedAlone, walkedWhole);
  }
  // A filter's walk finds nothing at an index outside its list.
  EXPECT_EQ(unpackListedField(packed, getFieldParts("lines.2.pos")), Json(3));
  // The list has three entries, so 2 is its last index, and pos is the index plus one.
  EXPECT_FALSE(unpackListedField(packed, getFieldParts("lines.7.pos")));
  EXPECT_FALSE(unpackListedField(packed, getFieldParts("lines.x")));
  // A value that is no map has no fields.
  EXPECT_FALSE(unpackField(packValue(Json::array({1})), {"0"}));
  // The whole value is a list or a text here, so even the part "0" finds nothing.
  EXPECT_FALSE(unpackField(packValue(Json("text")), {"a"}));
}

TEST(MervaskPackedValue, ARecordHoldsItsValuePackedAndGivesItBackWhole) {
  const Json doc = sampleDocument();
  const RecordPtr r = ImmutableMervaskRecord::make(Key("doc-1"), doc);
  // For this document the packed form must be shorter than its JSON text.
  EXPECT_LT(r->packed.size(), doc.dump().size());
  expectSame(r->value(), doc);
  expectSame(*valueOf(r), doc);
  MervaskRecordSnapshot snap("documents", r);
  expectSame(snap.value(), doc);
  EXPECT_EQ(&snap.value(), &snap.value());  // unpacked once per snapshot
  EXPECT_EQ(snap.getValue("lines.2.text"), Json("Fliesen 2"));
  // The field is there but holds null, and getValue reports it like a missing one.
  EXPECT_FALSE(snap.getValue("none"));
  EXPECT_EQ(snap.getValue("_key"), Json("doc-1"));
  const RecordPtr gone = ImmutableMervaskRecord::makeDeleted(Key("doc-1"));
  // A deleted record still answers: its value is null and a field read gives nothing.
  EXPECT_TRUE(gone->value().is_null());
  EXPECT_FALSE(gone->field({"a"}));
}

}  // namespace
}  // namespace korvane::mervask
