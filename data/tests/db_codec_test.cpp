#include "data/src/db_codec.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/src/base/json.h"
#include "core/src/sync/db_crypt.h"

namespace korvane {
namespace {

const mervask::ContentCodec& lines(const std::shared_ptr<const mervask::MervaskCodec>& c) {
  return *c->codec;
}

TEST(DbCodec, EncryptsEachLineFreshAndMarksOnlyTheSignature) {
  Bytes key = newDbKey();
  auto codec = dbCodec(key);
  EXPECT_EQ(codec->signature, "korvane-aes256gcm-v1");
  Json rec{{"id", "a"}, {"betrag", "12.50"}};
  std::string a = lines(codec).encode(rec), b = lines(codec).encode(rec);
  EXPECT_NE(a, b);
  EXPECT_EQ(lines(codec).decode(a), rec);
  EXPECT_EQ(lines(codec).decode(b), rec);
  EXPECT_EQ(a.find('\n'), std::string::npos);

  std::string sig = lines(codec).encode(Json{{"signature", "korvane-aes256gcm-v1"}});
  EXPECT_EQ(sig.substr(0, 7), "K-" + dbKeyId(key) + ":");
  EXPECT_EQ(lines(codec).decode(sig), (Json{{"signature", "korvane-aes256gcm-v1"}}));
  EXPECT_FALSE(lines(codec).encode(Json{{"signature", "x"}, {"b", 1}}).starts_with("K-"));
  EXPECT_EQ(lines(codec).decode(" \n" + a + "\n "), rec);
}

TEST(DbCodec, DecodingFailuresAreFormatErrors) {
  auto codec = dbCodec(newDbKey());
  std::string other = lines(dbCodec(newDbKey())).encode(Json{{"a", 1}});
  try {
    lines(codec).decode(other);
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "Falscher Schlüssel oder Datensatz beschädigt.");
  }
  // A plain line fails, so the engine reads it as plain JSON.
  EXPECT_THROW(lines(codec).decode(R"({"a":1})"), FormatError);
  EXPECT_THROW(lines(codec).decode("AAAA"), FormatError);
}

}  // namespace
}  // namespace korvane
