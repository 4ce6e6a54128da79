/*
 * Checks how a database turns into an export map and back. Most tests fill a database or parse a
 * literal map, pass it through `exportDatabase` or `importDatabase`, and then compare records,
 * dumped text or the bytes on disk. The fixture gives each test a fresh folder and one factory,
 * which the imports share with the databases opened directly. That sharing matters where an import
 * meets a path that is already open, or one that a refused import has left open.
 */
#include "mervask/utils/export_import.h"

#include <gtest/gtest.h>

#include "mervask/tests/mervask_test_support.h"
#include "mervask/tests/test_codec.h"

namespace korvane::mervask {
namespace {

using testing::readFile;

class MervaskExportTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = testing::freshDir(); }
  std::string at(const char* name) { return (dir / name).string(); }
  std::filesystem::path dir;
  DatabaseFactoryIo factory;
};

TEST_F(MervaskExportTest, EmptyAndDeletedOnlyDatabasesHaveNoStores) {
  auto db = factory.openDatabase(at("a.db"));
  EXPECT_EQ(exportDatabase(*db).dump(), R"({"mervask_export":1,"version":1})");
  // A put followed by a delete leaves the store without live records, so the export omits `stores`
  // altogether instead of listing "s" with empty arrays.
  StoreRef("s").record("x").put(db, Json{{"v", 1}});
  StoreRef("s").record("x").delete_(db);
  EXPECT_EQ(exportDatabase(*db).dump(), R"({"mervask_export":1,"version":1})");
}

TEST_F(MervaskExportTest, SameContentGivesTheSameText) {
  auto a = factory.openDatabase(at("a.db"));
  auto b = factory.openDatabase(at("b.db"));
  // The two databases get the same three records in different orders (zeta 2, alpha, zeta 1
  // against zeta 1, alpha, zeta 2), so equal text shows that write order does not leak into the
  // export.
  StoreRef("zeta").record("2").put(a, Json{{"v", 2}});
  StoreRef("alpha").record(1).put(a, Json{{"t", Timestamp(0, 0).toValue()}});
  StoreRef("zeta").record("1").put(a, Json{{"v", 1}});
  StoreRef("zeta").record("1").put(b, Json{{"v", 1}});
  StoreRef("alpha").record(1).put(b, Json{{"t", Timestamp(0, 0).toValue()}});
  StoreRef("zeta").record("2").put(b, Json{{"v", 2}});
  const Json ea = exportDatabase(*a);
  EXPECT_EQ(ea.dump(), exportDatabase(*b).dump());
  // Stores come out by name and records by key. The integer key 1 stays a number while "1" and "2"
  // stay strings.
  EXPECT_EQ(
      ea["stores"].dump(),
      R"([{"name":"alpha","keys":[1],"values":[{"t":{"@Timestamp":"1970-01-01T00:00:00.000Z"}}]},)"
      R"({"name":"zeta","keys":["1","2"],"values":[{"v":1},{"v":2}]}])");
}

TEST_F(MervaskExportTest, ImportRoundTripsAcrossCodecs) {
  auto plain = factory.openDatabase(at("plain.db"), 3);
  StoreRef("s").record("k").put(plain,
                                Json{{"t", Timestamp(5, 0).toValue()}, {"b", Blob({1}).toValue()}});
  StoreRef("audit").record(7).put(plain, Json{{"n", 1}});
  const Json exported = exportDatabase(*plain);

  auto encoded = importDatabase(exported, factory, at("enc.db"), testing::xorCodec(0x44));
  EXPECT_EQ(encoded->version(), 3);
  EXPECT_EQ(*StoreRef("s").record("k").get(encoded),
            (Json{{"t", Timestamp(5, 0).toValue()}, {"b", Blob({1}).toValue()}}));
  // Only `stores` is compared: the codec changes the file, not what is exported from it.
  EXPECT_EQ(exportDatabase(*encoded)["stores"].dump(), exported["stores"].dump());
  encoded->close();
  const std::string text = readFile(dir / "enc.db");
  // The header line stays readable under a codec and gains a `codec` field; the records after it
  // must not show the type name.
  EXPECT_EQ(text.rfind("{\"version\":3,\"mervask\":1,\"codec\":", 0), 0u) << text;
  EXPECT_EQ(text.find("Timestamp"), std::string::npos);
}

TEST_F(MervaskExportTest, ImportPutsEachValueUnderTheKeyAtItsPosition) {
  // Key "b" takes 1 and "a" takes 2, in array order. The surplus value 3 has no key and is dropped
  // without an error.
  const Json map = Json::parse(
      R"({"mervask_export":1,"version":1,"stores":[{"name":"s","keys":["b","a"],"values":[1,2,3]}]})");
  auto db = importDatabase(map, factory, at("i.db"), nullptr);
  EXPECT_EQ(*StoreRef("s").record("b").get(db), 1);
  EXPECT_EQ(*StoreRef("s").record("a").get(db), 2);
  EXPECT_EQ(StoreRef("s").count(db), 2);
}

TEST_F(MervaskExportTest, ImportReplacesAnOpenDatabase) {
  auto old = factory.openDatabase(at("x.db"));
  StoreRef("s").record("old").put(old, Json{{"v", 1}});
  // A map without `version` or `stores` is valid: the result is an empty database at version 1,
  // and the old record is gone from the file too.
  auto db = importDatabase(Json{{"mervask_export", 1}}, factory, at("x.db"), nullptr);
  EXPECT_TRUE(old->isClosed());
  EXPECT_NE(db.get(), old.get());
  EXPECT_EQ(StoreRef("s").count(db), 0);
  EXPECT_EQ(readFile(dir / "x.db"), "{\"version\":1,\"mervask\":1}\n");
}

TEST_F(MervaskExportTest, ImportRefusals) {
  auto keep = factory.openDatabase(at("keep.db"));
  StoreRef("s").record("k").put(keep, Json{{"v", 1}});
  // A wrong marker value and a missing marker are refused with the same message.
  for (const char* text : {R"({"mervask_export":2})", R"({"version":1})"}) {
    try {
      importDatabase(Json::parse(text), factory, at("keep.db"), nullptr);
      FAIL();
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), "invalid export format");
    }
  }
  try {
    importDatabase(Json::parse(R"({"mervask_export":1,"type_prefix":"#"})"), factory, at("keep.db"),
                   nullptr);
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "Unsupported export type prefix #");
  }
  // Refused before anything was deleted.
  EXPECT_EQ(*StoreRef("s").record("k").get(keep), (Json{{"v", 1}}));

  // Too few values: nothing of the import is committed, the new database stays open.
  EXPECT_THROW(
      importDatabase(
          Json::parse(
              R"({"mervask_export":1,"stores":[{"name":"s","keys":["a","b"],"values":[1]}]})"),
          factory, at("short.db"), nullptr),
      FormatError);
  // Key "a" did have a value, yet it is absent as well: the import is all or nothing, and the file
  // holds just its header.
  auto db = factory.openDatabase(at("short.db"));
  EXPECT_EQ(StoreRef("s").count(db), 0);
  EXPECT_EQ(readFile(dir / "short.db"), "{\"version\":1,\"mervask\":1}\n");
}

TEST_F(MervaskExportTest, ImportWithDollarPrefix) {
  // The map names its own type prefix, so `$Timestamp` is read as a timestamp here, one second
  // after the epoch.
  const Json map = Json::parse(
      R"({"mervask_export":1,"type_prefix":"$","stores":[{"name":"s","keys":[1],"values":[{"$Timestamp":"1970-01-01T00:00:01.000Z"}]}]})");
  auto db = importDatabase(map, factory, at("d.db"), nullptr);
  EXPECT_EQ(*StoreRef("s").record(1).get(db), Timestamp(1, 0).toValue());
}

}  // namespace
}  // namespace korvane::mervask
