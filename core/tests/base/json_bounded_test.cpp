// The bounded reader of JSON from outside reads what the library reads, in
// the same order; a key read twice stays at its first place with its last
// value, however many keys its map holds.

#include "core/src/base/json_bounded.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

TEST(JsonBounded, ReadsAsTheLibraryDoesAKeyTwiceAtItsFirstPlaceWithItsLastValue) {
  std::string many = "{";
  for (int i = 0; i < 5000; ++i)
    many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  many += R"("k17":{"a":[1,{"b":2,"b":3}]},"k4999":"last"})";
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"b":1,"a":2,"b":3})", R"({"b":3,"a":2})"},
      {R"({"x":{"b":1,"a":2,"b":null},"x":{"c":1,"c":[]}})", R"({"x":{"c":[]}})"},
      {many, ""},
  };
  for (const auto& [text, want] : cases) {
    const Json j = parseJsonBounded(text);
    EXPECT_EQ(j, Json::parse(text));
    EXPECT_EQ(j.dump(), Json::parse(text).dump());
    if (!want.empty()) {
      EXPECT_EQ(j.dump(), want);
    }
  }
  const Json j = parseJsonBounded(many);
  ASSERT_EQ(j.size(), 5000u);
  EXPECT_EQ(std::next(j.begin(), 17).key(), "k17");
  EXPECT_EQ(std::next(j.begin(), 17).value().dump(), R"({"a":[1,{"b":3}]})");
  EXPECT_EQ(j.back(), "last");
  EXPECT_EQ(j["k2500"], 2500);
}

}  // namespace
}  // namespace korvane
