/*
 * Reads one position from Qt Positioning and turns Qt's signals into a coroutine result. Each
 * question builds its own source, connects handlers, starts the request and suspends until the
 * first answer or error. A refusal is remembered in the object, and the permission queries report
 * it from then on. A process-wide pointer can put another service in place of the default.
 */
#include "platform/src/geolocation.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QObject>
#include <QPromise>
#include <memory>
#include <optional>

namespace korvane {
namespace {

// The default branch also covers errors without a text of their own, so the result is never null.
const char* errorText(QGeoPositionInfoSource::Error e) {
  switch (e) {
    case QGeoPositionInfoSource::ClosedError:
      return "Der Standortdienst wurde beendet.";
    case QGeoPositionInfoSource::UpdateTimeoutError:
      return "Keine Position innerhalb der Wartezeit.";
    case QGeoPositionInfoSource::AccessError:
      return "Zugriff verweigert.";
    default:
      return "Der Standortdienst meldet einen Fehler.";
  }
}

// Returns a reference to the pointer itself, so the same function serves for reading and for
// replacing it. The service pointed to is not owned here.
Geolocation*& chosen() {
  static Geolocation* service = nullptr;
  return service;
}

}  // namespace

QtGeolocation::QtGeolocation(SourceFactory makeSource) : makeSource_(std::move(makeSource)) {}

QGeoPositionInfoSource* QtGeolocation::make(QObject* parent) const {
  return makeSource_ ? makeSource_(parent) : QGeoPositionInfoSource::createDefaultSource(parent);
}

bool QtGeolocation::serviceEnabled() {
  // Qt reports a service switched off in the system's settings as a source
  // without positioning methods.
  std::unique_ptr<QGeoPositionInfoSource> source(make(nullptr));
  return source &&
         source->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

LocationPermission QtGeolocation::checkPermission() {
  // Permission counts as granted until a request has been refused; nothing in this class resets
  // the flag.
  return refused_ ? LocationPermission::deniedForever : LocationPermission::granted;
}

LocationPermission QtGeolocation::requestPermission() { return checkPermission(); }

QCoro::Task<DeviceFix> QtGeolocation::currentPosition() {
  std::unique_ptr<QGeoPositionInfoSource> source(make(nullptr));
  if (!source) throw std::runtime_error("Kein Standortdienst auf diesem Gerät.");
  std::optional<QGeoPositionInfo> got;
  // At most one of the two optionals gets filled, because each handler first checks both.
  std::optional<QGeoPositionInfoSource::Error> failed;
  QPromise<void> answered;
  answered.start();
  QFuture<void> answer = answered.future();
  // The first answer counts; a source may report an error after its position.
  QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated,
                   [&](const QGeoPositionInfo& info) {
                     if (got || failed) return;
                     got = info;
                     answered.finish();
                   });
  QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred,
                   [&](QGeoPositionInfoSource::Error e) {
                     if (got || failed || e == QGeoPositionInfoSource::NoError) return;
                     failed = e;
                     answered.finish();
                   });
  // Requested only after both handlers are connected, so an answer given at once is not lost.
  source->requestUpdate(timeoutMs);
  co_await answer;
  // The handlers refer to locals of this coroutine, so they are cut off before anything below can
  // throw or return.
  source->disconnect();
  // Only an access error becomes LocationDenied and sets the flag; a timeout leaves the permission
  // as granted.
  if (failed && *failed == QGeoPositionInfoSource::AccessError) {
    refused_ = true;
    throw LocationDenied(errorText(*failed));
  }
  if (failed) throw std::runtime_error(errorText(*failed));
  // Without a failure the future was finished by the position handler, so the optional holds a
  // value.
  const QGeoCoordinate c = got->coordinate();
  if (!c.isValid()) throw std::runtime_error("Der Standortdienst lieferte keine gültige Position.");
  DeviceFix fix;
  fix.lat = c.latitude();
  fix.lon = c.longitude();
  // Altitude and accuracy keep their NaN when the source gives none, so 0 m stays a real
  // measurement.
  if (c.type() == QGeoCoordinate::Coordinate3D) fix.altitude = c.altitude();
  if (got->hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
    fix.accuracy = got->attribute(QGeoPositionInfo::HorizontalAccuracy);
  fix.timeMs = got->timestamp().toMSecsSinceEpoch();
  co_return fix;
}

Geolocation& geolocation() {
  // The default service is constructed only when it is first needed without a replacement.
  if (chosen()) return *chosen();
  static QtGeolocation system;
  return system;
}

void useGeolocation(Geolocation* service) { chosen() = service; }

}  // namespace korvane
