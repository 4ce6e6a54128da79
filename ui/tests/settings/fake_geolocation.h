#pragma once

// A location service that answers as a test sets it: switched on or off, the
// permission before and after the one question, a failure or a position.

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/src/geolocation.h"

namespace korvane::testing {

struct FakeGeolocation : Geolocation {
  bool on = true;
  LocationPermission permission = LocationPermission::granted;
  LocationPermission afterRequest = LocationPermission::granted;
  std::optional<std::string> failure{};  // the text the service fails with
  bool refuseRead = false;               // the service refuses when the position is read
  DeviceFix fix{
      .lat = 50.9375, .lon = 6.9603, .accuracy = 5, .altitude = 55, .timeMs = 1772878500000};
  int requests = 0;

  bool serviceEnabled() override { return on; }
  LocationPermission checkPermission() override { return permission; }
  LocationPermission requestPermission() override {
    ++requests;
    return afterRequest;
  }
  QCoro::Task<DeviceFix> currentPosition() override {
    if (refuseRead) throw LocationDenied("Zugriff verweigert.");
    if (failure) throw std::runtime_error(*failure);
    co_return fix;
  }
};

}  // namespace korvane::testing
