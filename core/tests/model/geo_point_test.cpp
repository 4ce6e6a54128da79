#include "core/src/model/geo_point.h"

#include <gtest/gtest.h>

#include "core/src/base/errors.h"
#include "core/tests/support/json_keys.h"

namespace korvane {
namespace {

using testing::keysOf;

GeoPoint at(double lat, double lon) {
  GeoPoint p;
  p.lat = lat;
  p.lon = lon;
  return p;
}

struct ParseCase {
  const char* text;
  std::optional<std::pair<double, double>> point;
};

TEST(GeoPoint, TryParseLinksAndPairs) {
  const ParseCase cases[] = {
      {"https://www.openstreetmap.org/?mlat=48.137154&mlon=11.576124", {{48.137154, 11.576124}}},
      // the marker query wins over the view fragment
      {"https://www.openstreetmap.org/?mlat=48.137154&mlon=11.576124#map=18/1.5/2.5",
       {{48.137154, 11.576124}}},
      {"https://www.openstreetmap.org/#map=17/52.520008/13.404954", {{52.520008, 13.404954}}},
      {"https://maps.example.com/place/@47.5,-8.25,15z", {{47.5, -8.25}}},
      {"https://maps.example.com/?q=50.1,8.6", {{50.1, 8.6}}},
      {"https://maps.example.com/?x=1&ll=50.1%2C8.6", {{50.1, 8.6}}},
      {"48.1, 11.5", {{48.1, 11.5}}},
      {"48.1;11.5", {{48.1, 11.5}}},
      {"48.1 11.5", {{48.1, 11.5}}},
      {"  48 , -11  ", {{48, -11}}},
      {"48,1 11,5", {{48.1, 11.5}}},
      {"48,1;11,5", {{48.1, 11.5}}},
      {"48,1, 11,5", std::nullopt},
      {"91, 10", std::nullopt},
      {"45, 181", std::nullopt},
      {"-90, 180", {{-90, 180}}},
      // the first matching link pattern decides, even when out of range
      {"?mlat=95.5&mlon=10.0 and @48.1,11.5", std::nullopt},
      {" \t\n ", std::nullopt},
      {"", std::nullopt},
      {"Hauptstraße 5", std::nullopt},
      {"48.1, 11.5\n", {{48.1, 11.5}}},
      {"48.1, 11.5\nx", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto p = GeoPoint::tryParse(c.text);
    ASSERT_EQ(p.has_value(), c.point.has_value());
    if (!p) continue;
    EXPECT_DOUBLE_EQ(p->lat, c.point->first);
    EXPECT_DOUBLE_EQ(p->lon, c.point->second);
    EXPECT_EQ(p->source, "manuell");
    EXPECT_FALSE(p->accuracy || p->altitude || p->capturedAt);
  }
}

TEST(GeoPoint, LabelAndMapUrlUseSixDecimals) {
  GeoPoint p = at(48.1, -11.5);
  EXPECT_EQ(p.label(), "48.100000, -11.500000");
  GeoPoint q = at(48.137154, -0.5);
  EXPECT_EQ(q.mapUrl(),
            "https://www.openstreetmap.org/?mlat=48.137154&mlon=-0.500000"
            "#map=18/48.137154/-0.500000");
}

TEST(GeoPoint, JsonRoundTrip) {
  GeoPoint full{.lat = 48.137154,
                .lon = 11.576124,
                .source = "gerät",
                .accuracy = 4.5,
                .altitude = 519.0,
                .capturedAt = LocalDateTime(Date{2025, 6, 3}, 10, 15, 30, 250000)};
  Json j = full.toJson();
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"lat", "lon", "source", "accuracy", "altitude",
                                                 "capturedAt"}));
  EXPECT_EQ(j["capturedAt"], "2025-06-03T10:15:30.250");
  EXPECT_EQ(GeoPoint::fromJson(j), full);

  GeoPoint plain = GeoPoint::fromJson(Json::parse(R"({"lat": 48, "lon": 11})"));
  EXPECT_EQ(plain, at(48, 11));
  EXPECT_EQ(plain.toJson().dump(), R"({"lat":48.0,"lon":11.0,"source":"manuell"})");
  EXPECT_EQ(GeoPoint::fromJson(plain.toJson()), plain);
}

TEST(GeoPoint, BadJsonFailsTheRead) {
  for (const char* text : {R"({"lon": 11})", R"({"lat": "48", "lon": 11})",
                           R"({"lat": 48, "lon": 11, "accuracy": "5"})",
                           R"({"lat": 48, "lon": 11, "capturedAt": 5})"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(GeoPoint::fromJson(Json::parse(text)), TypeError);
  }
}

}  // namespace
}  // namespace korvane
