#pragma once

// A position in decimal WGS 84 degrees, attached to a measurement sheet.

#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/dates.h"
#include "core/src/base/json.h"

namespace korvane {

struct GeoPoint {
  double lat = 0;  // -90..90, north positive
  double lon = 0;  // -180..180, east positive
  // "manuell" (typed or pasted), "gerät" (device), "karte" (picked on the map)
  std::string source = "manuell";
  std::optional<double> accuracy{};  // metres, device positions only
  std::optional<double> altitude{};  // metres
  std::optional<LocalDateTime> capturedAt{};

  static GeoPoint fromJson(const Json& map);
  Json toJson() const;

  // Reads a pasted map link or a typed pair ("48.1, 11.5", "48,1;11,5");
  // none when the text holds no position or one out of range.
  static std::optional<GeoPoint> tryParse(std::string_view text);

  // "48.137154, 11.576124"
  std::string label() const;
  // The point on the public web map, with a marker, at zoom 18.
  std::string mapUrl() const;

  friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

}  // namespace korvane
