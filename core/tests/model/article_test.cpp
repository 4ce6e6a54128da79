#include "core/src/model/article.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(Article, FullAndDefaultRoundTripInKeyOrder) {
  Article a{.id = "a1",
            .number = "P-100",
            .name = "Prüfung",
            .description = "E-Check\nje Gerät",
            .unitCode = "HUR",
            .price = "85.5"_d,
            .purchasePrice = "40"_d,
            .taxKey = TaxKey::reduced7,
            .isService = true};
  Json j = a.toJson();
  EXPECT_EQ(j.dump(),
            R"({"id":"a1","number":"P-100","name":"Prüfung","description":"E-Check\nje Gerät",)"
            R"("unitCode":"HUR","price":"85.5","purchasePrice":"40","taxKey":"reduced7",)"
            R"("isService":true})");
  EXPECT_EQ(Article::fromJson(j), a);

  Article d = Article::fromJson(Json{{"id", "a2"}});
  EXPECT_EQ(d.unitCode, "C62");
  EXPECT_EQ(d.taxKey, TaxKey::standard19);
  EXPECT_FALSE(d.isService);
  Json dj = d.toJson();
  EXPECT_EQ(dj.dump(),
            R"({"id":"a2","number":"","name":"","description":"","unitCode":"C62","price":"0",)"
            R"("purchasePrice":null,"taxKey":"standard19","isService":false})");
  EXPECT_EQ(Article::fromJson(dj), d);
}

TEST(Article, ReadingValues) {
  EXPECT_EQ(Article::fromJson(Json{{"id", "a"}, {"price", 12.5}}).toJson()["price"], "12.5");
  EXPECT_EQ(Article::fromJson(Json{{"id", "a"}, {"taxKey", "vat19"}}).taxKey, TaxKey::standard19);
  EXPECT_THROW(Article::fromJson(Json::object()), TypeError);
  EXPECT_THROW(Article::fromJson(Json{{"id", "a"}, {"name", 1}}), TypeError);
  EXPECT_THROW(Article::fromJson(Json{{"id", "a"}, {"price", "12,50"}}), FormatError);
  EXPECT_THROW(Article::fromJson(Json{{"id", "a"}, {"isService", "ja"}}), TypeError);
}

}  // namespace
}  // namespace korvane
