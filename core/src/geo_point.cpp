#include "core/src/geo_point.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/format.h>
#include <pcre2.h>

#include <array>
#include <charconv>
#include <memory>

#include "core/src/errors.h"
#include "core/src/model.h"

namespace korvane {
namespace {

constexpr std::string_view kMapBase = "https://www.openstreetmap.org";

// A compiled pattern that gives the texts of its first two groups.
class PairPattern {
 public:
  explicit PairPattern(const char* pattern) {
    int err = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                          PCRE2_DOLLAR_ENDONLY, &err, &offset, nullptr);
    if (code_ == nullptr) throw StateError("Muster nicht übersetzbar");
  }
  PairPattern(const PairPattern&) = delete;
  PairPattern& operator=(const PairPattern&) = delete;
  ~PairPattern() { pcre2_code_free(code_); }

  std::optional<std::pair<std::string, std::string>> search(std::string_view text) const {
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
        pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                         md.get(), nullptr);
    if (rc < 3) return std::nullopt;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
    return std::make_pair(std::string(text.substr(ov[2], ov[3] - ov[2])),
                          std::string(text.substr(ov[4], ov[5] - ov[4])));
  }

 private:
  pcre2_code* code_ = nullptr;
};

const std::array<PairPattern, 4>& linkPatterns() {
  static const std::array<PairPattern, 4> p{
      PairPattern(R"(mlat=(-?\d{1,3}\.\d+)&mlon=(-?\d{1,3}\.\d+))"),
      PairPattern(R"(#map=\d+/(-?\d{1,3}\.\d+)/(-?\d{1,3}\.\d+))"),
      PairPattern(R"(@(-?\d{1,3}\.\d+),(-?\d{1,3}\.\d+))"),
      PairPattern(R"([?&](?:q|query|ll)=(-?\d{1,3}\.\d+)(?:,|%2C)(-?\d{1,3}\.\d+))"),
  };
  return p;
}

const PairPattern& pointPair() {
  static const PairPattern p(R"(^(-?\d{1,3}(?:\.\d+)?)\s*[,;\s]\s*(-?\d{1,3}(?:\.\d+)?)$)");
  return p;
}

const PairPattern& commaPair() {
  static const PairPattern p(R"(^(-?\d{1,3},\d+)\s*[;\s]\s*(-?\d{1,3},\d+)$)");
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

std::optional<GeoPoint> convert(const std::pair<std::string, std::string>& pair) {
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
  for (const PairPattern& p : linkPatterns())
    if (auto pair = p.search(text)) return convert(*pair);
  if (auto pair = pointPair().search(text)) return convert(*pair);
  if (auto pair = commaPair().search(text)) return convert(*pair);
  return std::nullopt;
}

std::string GeoPoint::label() const { return coordinate(lat) + ", " + coordinate(lon); }

std::string GeoPoint::mapUrl() const {
  std::string a = coordinate(lat), o = coordinate(lon);
  return fmt::format("{}/?mlat={}&mlon={}#map=18/{}/{}", kMapBase, a, o, a, o);
}

}  // namespace korvane
