#pragma once

// The device's location service: whether it is switched on, the user's
// permission, and one current position. Over Qt Positioning, which asks the
// system's service (the Windows location service, GeoClue on Linux).

#include <QCoro/QCoroTask>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>

class QGeoPositionInfoSource;
class QObject;

namespace korvane {

enum class LocationPermission { granted, denied, deniedForever };

// One position as the service gave it.
struct DeviceFix {
  double lat = 0;
  double lon = 0;
  double accuracy = std::numeric_limits<double>::quiet_NaN();  // metres; NaN: not given
  double altitude = std::numeric_limits<double>::quiet_NaN();  // metres; NaN: not given
  std::int64_t timeMs = 0;                                     // milliseconds since 1970 (UTC)
};

// The service refused the position for lack of the user's permission.
class LocationDenied : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Geolocation {
 public:
  virtual ~Geolocation() = default;
  virtual bool serviceEnabled() = 0;
  virtual LocationPermission checkPermission() = 0;
  // Asks the user once where the platform can; gives the answer.
  virtual LocationPermission requestPermission() = 0;
  // One current position. Fails with LocationDenied when the service refuses
  // for lack of permission, else with a std::exception whose text says why.
  virtual QCoro::Task<DeviceFix> currentPosition() = 0;
};

// Over Qt Positioning: the system's default source, or the one `makeSource`
// gives (a recorded NMEA log in tests). A source is made for each question
// and dropped after it, so nothing runs between requests.
class QtGeolocation : public Geolocation {
 public:
  using SourceFactory = std::function<QGeoPositionInfoSource*(QObject* parent)>;
  explicit QtGeolocation(SourceFactory makeSource = {});

  bool serviceEnabled() override;
  // Qt 6.4 has no permission request of its own: the system answers it when
  // the position is read. A refusal seen there counts from then on.
  LocationPermission checkPermission() override;
  LocationPermission requestPermission() override;
  QCoro::Task<DeviceFix> currentPosition() override;

  int timeoutMs = 30000;

 private:
  QGeoPositionInfoSource* make(QObject* parent) const;
  SourceFactory makeSource_;
  bool refused_ = false;
};

// The location service of this run: Qt Positioning's default unless
// `useGeolocation` named another (a fake in tests; nullptr: the default).
Geolocation& geolocation();
void useGeolocation(Geolocation* service);

}  // namespace korvane
