#include "core/src/model/geo_point.h"

#include <fmt/format.h>

#include <array>
#include <charconv>

#include "core/src/base/errors.h"
#include "core/src/base/model.h"
#include "core/src/base/regex.h"

namespace korvane {
namespace {

constexpr std::string_view kMapBase = "https://www.openstreetmap.org";

using Pair = std::pair<std::string, std::string>;

// The first two groups of the first match.
std::optional<Pair> searchPair(const Regex& re, std::string_view text) {
  auto m = re.search(text);
  if (!m || m->groups.size() < 3 || !m->groups[1] || !m->groups[2]) return std::nullopt;
  return Pair(*m->groups[1], *m->groups[2]);
}

const std::array<Regex, 4>& linkPatterns() {
  static const std::array<Regex, 4> p{
      Regex(R"(mlat=(-?\d{1,3}\.\d+)&mlon=(-?\d{1,3}\.\d+))"),
      Regex(R"(#map=\d+/(-?\d{1,3}\.\d+)/(-?\d{1,3}\.\d+))"),
      Regex(R"(@(-?\d{1,3}\.\d+),(-?\d{1,3}\.\d+))"),
      Regex(R"([?&](?:q|query|ll)=(-?\d{1,3}\.\d+)(?:,|%2C)(-?\d{1,3}\.\d+))"),
  };
  return p;
}

// The trimmed text never ends in a line feed, so "$" is the end of the text.
const Regex& pointPair() {
  static const Regex p(R"(^(-?\d{1,3}(?:\.\d+)?)\s*[,;\s]\s*(-?\d{1,3}(?:\.\d+)?)$)");
  return p;
}

const Regex& commaPair() {
  static const Regex p(R"(^(-?\d{1,3},\d+)\s*[;\s]\s*(-?\d{1,3},\d+)$)");
  return p;
}

std::optional<double> readCoordinate(std::string text) {
  for (char& c : text)
    if (c == ',') c = '.';
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<GeoPoint> convert(const Pair& pair) {
  auto lat = readCoordinate(pair.first);
  auto lon = readCoordinate(pair.second);
  if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180) return std::nullopt;
  GeoPoint g;
  g.lat = *lat;
  g.lon = *lon;
  return g;
}

double readNumber(const Json& map, std::string_view key) {
  const Json& v = requireField(map, key);
  if (!v.is_number()) throw TypeError("Feld \"" + std::string(key) + "\" ist keine Zahl");
  return v.get<double>();
}

std::optional<double> readOptNumber(const Json& map, std::string_view key) {
  const Json& v = field(map, key);
  if (v.is_null()) return std::nullopt;
  return readNumber(map, key);
}

std::string coordinate(double v) { return fmt::format("{:.6f}", v); }

}  // namespace

GeoPoint GeoPoint::fromJson(const Json& map) {
  GeoPoint g;
  g.lat = readNumber(map, "lat");
  g.lon = readNumber(map, "lon");
  g.source = readText(map, "source", "manuell");
  g.accuracy = readOptNumber(map, "accuracy");
  g.altitude = readOptNumber(map, "altitude");
  g.capturedAt = _date(field(map, "capturedAt"));
  return g;
}

Json GeoPoint::toJson() const {
  Json j = Json::object();
  j["lat"] = lat;
  j["lon"] = lon;
  j["source"] = source;
  if (accuracy) j["accuracy"] = *accuracy;
  if (altitude) j["altitude"] = *altitude;
  if (capturedAt) j["capturedAt"] = capturedAt->toIso();
  return j;
}

std::optional<GeoPoint> GeoPoint::tryParse(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  // The first link pattern that matches decides, even when its pair is out of range.
  for (const Regex& p : linkPatterns())
    if (auto pair = searchPair(p, text)) return convert(*pair);
  if (auto pair = searchPair(pointPair(), text)) return convert(*pair);
  if (auto pair = searchPair(commaPair(), text)) return convert(*pair);
  return std::nullopt;
}

std::string GeoPoint::label() const { return coordinate(lat) + ", " + coordinate(lon); }

std::string GeoPoint::mapUrl() const {
  std::string a = coordinate(lat), o = coordinate(lon);
  return fmt::format("{}/?mlat={}&mlon={}#map=18/{}/{}", kMapBase, a, o, a, o);
}

}  // namespace korvane
