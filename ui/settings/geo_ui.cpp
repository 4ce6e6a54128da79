/*
 * Reads, converts and edits positions for a card, a dialog with typed coordinates and a map
 * picker. Positions travel to and from QML as a variant map, written by geoPointVariant() and read
 * by geoPointOf(); an invalid variant stands for no position. New ones come from deviceLocation(),
 * GeoDialogModel::accept() or MapPickerModel::result(), each of which sets its own source and
 * time. GeoSectionModel does not change its point on an edit: it emits edited() and shows the new
 * position only once setPoint() brings it back.
 */
#include "ui/settings/geo_ui.h"

#include <fmt/format.h>

#include <QClipboard>
#include <QGuiApplication>
#include <charconv>
#include <cmath>

#include "core/src/base/de_format.h"
#include "core/src/base/errors.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"

namespace korvane::ui {
namespace {

// Six decimals resolve about 0.1 m of latitude. The decimal separator is a point whatever the
// locale, and coordinateNumber() can read the text back.
std::string sixDecimals(double v) { return fmt::format("{:.6f}", v); }
std::string noDecimals(double v) { return fmt::format("{:.0f}", v); }

std::string firstLine(std::string_view text) {
  // Without a line break find() gives npos, and substr() then takes the whole text.
  return std::string(text.substr(0, text.find('\n')));
}

const char* kServiceOff = "Die Standortfunktion des Geräts ist ausgeschaltet.";
const char* kNoPermission =
    "Korvane darf nicht auf den Standort zugreifen. Bitte in den Einstellungen des Geräts "
    "erlauben.";
const char* kOutOfRange =
    "Breite zwischen \u221290 und 90, Länge zwischen \u2212180 und 180 in Dezimalgrad.";

StateError unavailable(const std::exception& e) {
  return StateError("Standort nicht verfügbar: " + firstLine(e.what()));
}

}  // namespace

QVariant geoPointVariant(const std::optional<GeoPoint>& point) {
  if (!point) return {};
  QVariantMap m{{"lat", point->lat}, {"lon", point->lon}, {"source", qstr(point->source)}};
  // Optional values are left out instead of being written as 0, so that geoPointOf() can tell
  // "unknown" from a measured zero.
  if (point->accuracy) m["accuracy"] = *point->accuracy;
  if (point->altitude) m["altitude"] = *point->altitude;
  if (point->capturedAt) m["capturedAt"] = qstr(point->capturedAt->toIso());
  return m;
}

std::optional<GeoPoint> geoPointOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  const QVariantMap m = value.toMap();
  // A position needs both coordinates; a map with only one of them counts as no position.
  if (!m.contains("lat") || !m.contains("lon")) return std::nullopt;
  GeoPoint p;
  p.lat = m["lat"].toDouble();
  p.lon = m["lon"].toDouble();
  if (m.contains("source")) p.source = m["source"].toString().toStdString();
  if (m.contains("accuracy")) p.accuracy = m["accuracy"].toDouble();
  if (m.contains("altitude")) p.altitude = m["altitude"].toDouble();
  if (m.contains("capturedAt")) {
    try {
      p.capturedAt = LocalDateTime::parse(m["capturedAt"].toString().toStdString());
    } catch (const std::exception&) {
      // A time that is no time is left out, the position stays.
    }
  }
  return p;
}

// Asks in a fixed order: is the service on, is access granted, and only then for the position. The
// failures handled here leave as a StateError whose text can be shown to the user as it is.
QCoro::Task<GeoPoint> deviceLocation(Geolocation& service) {
  bool on = false;
  try {
    on = service.serviceEnabled();
  } catch (const std::exception& e) {
    throw unavailable(e);
  }
  if (!on) throw StateError(kServiceOff);
  LocationPermission permission = LocationPermission::denied;
  try {
    permission = service.checkPermission();
    // The user is asked only if the check says denied. Whatever is still not granted after that
    // ends with the permission text below.
    if (permission == LocationPermission::denied) permission = service.requestPermission();
  } catch (const std::exception& e) {
    throw unavailable(e);
  }
  if (permission != LocationPermission::granted) throw StateError(kNoPermission);
  DeviceFix fix;
  bool refused = false;
  std::optional<StateError> failed;
  try {
    fix = co_await service.currentPosition();
  } catch (const LocationDenied&) {
    // Caught ahead of the general handler: permission can still be refused at this point, and the
    // user should then read the same text as for a refusal before it.
    refused = true;
  } catch (const std::exception& e) {
    failed = unavailable(e);
  }
  if (refused) throw StateError(kNoPermission);
  if (failed) throw *failed;
  // What a service hands over is not taken unseen.
  if (!std::isfinite(fix.lat) || !std::isfinite(fix.lon) || std::abs(fix.lat) > 90 ||
      std::abs(fix.lon) > 180)
    throw StateError("Standort nicht verfügbar: Das Gerät meldet keine gültige Position.");
  GeoPoint p{.lat = fix.lat, .lon = fix.lon, .source = "gerät"};
  // An accuracy of 0 or less counts as not reported and stays empty.
  if (fix.accuracy > 0 && std::isfinite(fix.accuracy)) p.accuracy = fix.accuracy;
  // Exactly 0 counts as not reported. The check for finite is needed because NaN also differs from
  // 0.
  if (fix.altitude != 0 && std::isfinite(fix.altitude)) p.altitude = fix.altitude;
  // Milliseconds to microseconds: 1500 ms become 1500000.
  p.capturedAt = LocalDateTime::fromEpochMicros(fix.timeMs * 1000);
  co_return p;
}

// Reads a typed number with a decimal comma or point; the whole text has to be the number. " 50,94
// " gives 50.94 and "50.94 N" gives none. Thousands separators are not understood: "1.234,5" turns
// into "1.234.5", parsing stops at the second point, and the result is none.
std::optional<double> coordinateNumber(std::string_view text) {
  std::string t(text);
  const auto first = t.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  t = t.substr(first, t.find_last_not_of(" \t\r\n") - first + 1);
  for (char& c : t)
    if (c == ',') c = '.';
  // from_chars accepts a leading minus but no plus.
  if (!t.empty() && t.front() == '+') t.erase(0, 1);
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars also reads "inf" and "nan" as numbers, hence the check for finite.
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// ---- GeoSectionModel ----

void GeoSectionModel::setPoint(const QVariant& point) {
  point_ = geoPointOf(point);
  emit pointChanged();
}

void GeoSectionModel::setEditable(bool on) {
  // Stops here on an unchanged value, so that a binding does not set off needless updates.
  if (on == editable_) return;
  editable_ = on;
  emit editableChanged();
}

void GeoSectionModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
}

// Latitude, longitude and source are listed for every position, accuracy and height only when
// known, which makes three to five rows. Metres are rounded: 4.6 shows as "± 5 m".
QVariantList GeoSectionModel::facts() const {
  QVariantList out;
  if (!point_) return out;
  auto fact = [&](const char* label, const std::string& value) {
    out << QVariantMap{{"label", label}, {"value", qstr(value)}};
  };
  fact("Breitengrad", sixDecimals(point_->lat));
  fact("Längengrad", sixDecimals(point_->lon));
  if (point_->accuracy) fact("Genauigkeit", "± " + noDecimals(*point_->accuracy) + " m");
  if (point_->altitude) fact("Höhe", noDecimals(*point_->altitude) + " m");
  std::string source = point_->source;
  if (point_->capturedAt) source += ", " + dateDe(*point_->capturedAt);
  fact("Quelle", source);
  return out;
}

void GeoSectionModel::notice(const std::string& text, bool error) {
  if (context_) context_->toast(qstr(text), error);
}

void GeoSectionModel::fromDevice() {
  // One request at a time; locating_ is reset at the end of the coroutine, after failures too.
  if (locating_) return;
  locating_ = true;
  emit locatingChanged();
  // The model comes in as a parameter, not as a capture: parameters are copied into the
  // coroutine's frame, while captures would die with the temporary lambda at the first suspension.
  [](QPointer<GeoSectionModel> self) -> QCoro::Task<> {
    std::optional<GeoPoint> got;
    std::optional<std::string> refused;
    try {
      got = co_await deviceLocation();
    } catch (const StateError& e) {
      refused = e.what();
    } catch (const std::exception& e) {
      reportUnexpected(e);
    }
    // The card may have gone while the device was asked.
    if (!self) co_return;
    if (got) {
      // Whoever handles this signal may remove the card, which is why self is checked again before
      // the notice and before the reset.
      emit self->edited(geoPointVariant(got));
      std::string text = "Standort übernommen";
      if (got->accuracy) text += " (± " + noDecimals(*got->accuracy) + " m)";
      if (self) self->notice(text, false);
    } else if (refused) {
      self->notice(*refused, true);
    }
    if (!self) co_return;
    self->locating_ = false;
    emit self->locatingChanged();
  }(QPointer<GeoSectionModel>(this));
}

void GeoSectionModel::copyLink() {
  if (!point_) return;
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(qstr(point_->mapUrl()));
  notice("Kartenlink kopiert", false);
}

void GeoSectionModel::remove() {
  // The invalid variant tells the receiver to clear the position.
  if (editable_) emit edited(QVariant());
}

void GeoSectionModel::take(const QVariant& point) {
  // The map of a card that may not be edited only shows the position.
  if (!editable_ || !geoPointOf(point)) return;
  emit edited(point);
}

// ---- GeoDialogModel ----

void GeoDialogModel::begin(const QVariant& initial) {
  // The fields hold text, not numbers, so that half-typed input survives; parsing waits until
  // accept().
  const auto p = geoPointOf(initial);
  lat_ = p ? qstr(sixDecimals(p->lat)) : QString();
  lon_ = p ? qstr(sixDecimals(p->lon)) : QString();
  acc_ = p && p->accuracy ? qstr(noDecimals(*p->accuracy)) : QString();
  alt_ = p && p->altitude ? qstr(noDecimals(*p->altitude)) : QString();
  error_.clear();
  emit changed();
}

void GeoDialogModel::paste(const QString& text) {
  auto p = GeoPoint::tryParse(text.toStdString());
  // Text in which no position is recognised changes nothing, not even an error already shown.
  if (!p) return;
  lat_ = qstr(sixDecimals(p->lat));
  lon_ = qstr(sixDecimals(p->lon));
  error_.clear();
  emit changed();
}

QVariant GeoDialogModel::accept() {
  const auto lat = coordinateNumber(lat_.toStdString());
  const auto lon = coordinateNumber(lon_.toStdString());
  // The tests for a missing number come first because the comparisons dereference. The limits
  // themselves are allowed: 90 passes, 90.1 is refused. On refusal the typed text stays and the
  // invalid variant tells the caller that there is no position.
  if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180) {
    error_ = qstr(kOutOfRange);
    emit changed();
    return {};
  }
  // Accuracy and height are taken as typed; what is no number is left out.
  GeoPoint p{.lat = *lat, .lon = *lon, .source = "manuell"};
  p.accuracy = coordinateNumber(acc_.toStdString());
  p.altitude = coordinateNumber(alt_.toStdString());
  p.capturedAt = LocalDateTime::now();
  return geoPointVariant(p);
}

void GeoDialogModel::setLat(const QString& v) {
  lat_ = v;
  emit changed();
}
void GeoDialogModel::setLon(const QString& v) {
  lon_ = v;
  emit changed();
}
void GeoDialogModel::setAccuracy(const QString& v) {
  acc_ = v;
  emit changed();
}
void GeoDialogModel::setAltitude(const QString& v) {
  alt_ = v;
  emit changed();
}

QString GeoDialogModel::pasteHint() const {
  return "50,941278 6,958281 oder Link aus OpenStreetMap / Google Maps";
}

// ---- MapPickerModel ----

void MapPickerModel::setInitial(const QVariant& initial) {
  // initial_ keeps where the map starts, point_ is the current choice. Setting a new start also
  // replaces a choice made by tapping.
  initial_ = geoPointOf(initial);
  if (initial_)
    point_ = std::pair(initial_->lat, initial_->lon);
  else
    point_.reset();
  emit initialChanged();
  emit changed();
}

void MapPickerModel::setReadOnly(bool on) {
  readOnly_ = on;
  emit changed();
}

QString MapPickerModel::title() const {
  return readOnly_ ? "Standort" : "Standort auf der Karte wählen";
}

QString MapPickerModel::line() const {
  if (!point_) return "Auf die Karte tippen, um den Standort zu setzen.";
  std::string text = sixDecimals(point_->first) + ", " + sixDecimals(point_->second);
  if (!readOnly_) text += " · zum Ändern auf die Karte tippen";
  return qstr(text);
}

// Taps do not move the start, since it depends on initial_ alone; without an initial position
// fixed coordinates serve instead.
double MapPickerModel::startLat() const { return initial_ ? initial_->lat : 51.1634; }
double MapPickerModel::startLon() const { return initial_ ? initial_->lon : 10.4477; }

void MapPickerModel::tap(double lat, double lon) {
  // NaN has to be stopped here, because clamp() would pass it through unchanged.
  if (readOnly_ || !std::isfinite(lat) || !std::isfinite(lon)) return;
  // A tap beyond the edge of the map lands on the limit: longitude 181.2 becomes 180.
  point_ = std::pair(std::clamp(lat, -90.0, 90.0), std::clamp(lon, -180.0, 180.0));
  emit changed();
}

// Built from the chosen coordinates alone: accuracy and height of the initial position are not
// carried over, and the time is that of this call.
QVariant MapPickerModel::result() const {
  if (!point_) return {};
  GeoPoint p{.lat = point_->first, .lon = point_->second, .source = "karte"};
  p.capturedAt = LocalDateTime::now();
  return geoPointVariant(p);
}

}  // namespace korvane::ui
