// The location service over Qt Positioning, fed by a recorded NMEA log as a
// receiver writes it.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDateTime>
#include <QFile>
#include <QNmeaPositionInfoSource>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/tests/support/run_task.h"
#include "platform/src/geolocation.h"

namespace korvane {
namespace {

using testing::runTask;

// A sentence with its checksum, the XOR of the characters between "$" and "*".
std::string sentence(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

class QtGeolocationOverNmea : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensureQtApp();
    log_ = std::filesystem::temp_directory_path() /
           ("korvane-nmea-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".nmea");
  }
  void TearDown() override { std::filesystem::remove(log_); }

  // The service over the log's sentences, with the receiver's range error
  // (0: the receiver gives none, so there is no accuracy).
  QtGeolocation over(const std::vector<std::string>& bodies, double rangeError = 0) {
    std::ofstream out(log_, std::ios::binary);
    for (const std::string& b : bodies) out << sentence(b);
    out.close();
    const QString path = QString::fromStdString(log_.string());
    return QtGeolocation([path, rangeError](QObject* parent) {
      auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, parent);
      auto* file = new QFile(path, source);
      file->open(QIODevice::ReadOnly);
      source->setDevice(file);
      if (rangeError > 0) source->setUserEquivalentRangeError(rangeError);
      return source;
    });
  }

  std::filesystem::path log_;
};

// Köln, 55 m above sea level, horizontal dilution 1.2, on 7 March 2026.
const std::vector<std::string> kFix{
    "GPGGA,101500.00,5056.2500,N,00657.6180,E,1,08,1.2,55.0,M,47.0,M,,",
    "GPRMC,101500.00,A,5056.2500,N,00657.6180,E,0.0,0.0,070326,,,A",
    "GPGGA,101501.00,5056.2500,N,00657.6180,E,1,08,1.2,55.0,M,47.0,M,,",
    "GPRMC,101501.00,A,5056.2500,N,00657.6180,E,0.0,0.0,070326,,,A",
};

TEST_F(QtGeolocationOverNmea, ARecordedFixGivesPositionHeightAndTime) {
  QtGeolocation geo = over(kFix);
  EXPECT_TRUE(geo.serviceEnabled());
  EXPECT_EQ(geo.checkPermission(), LocationPermission::granted);
  DeviceFix fix = runTask(geo.currentPosition());
  EXPECT_NEAR(fix.lat, 50.9375, 1e-6);
  EXPECT_NEAR(fix.lon, 6.9603, 1e-6);
  EXPECT_NEAR(fix.altitude, 55.0, 1e-6);
  EXPECT_TRUE(std::isnan(fix.accuracy));  // a receiver without range error gives none
  EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(fix.timeMs, Qt::UTC).date(), QDate(2026, 3, 7));

  // With the receiver's range error Qt gives twice the dilution times it
  // (95 % of the fixes lie within).
  QtGeolocation rated = over(kFix, 5.0);
  EXPECT_NEAR(runTask(rated.currentPosition()).accuracy, 12.0, 1e-6);
}

TEST_F(QtGeolocationOverNmea, NoFixAndNoServiceAreFailuresWithAText) {
  // Sentences without a fix: the request runs out of time.
  QtGeolocation geo =
      over({"GPGGA,101500.00,,,,,0,00,99.9,,M,,M,,", "GPRMC,101500.00,V,,,,,,,070326,,,N"});
  geo.timeoutMs = 300;
  try {
    runTask(geo.currentPosition());
    ADD_FAILURE();
  } catch (const LocationDenied&) {
    ADD_FAILURE() << "no permission question was refused";
  } catch (const std::exception& e) {
    EXPECT_STRNE(e.what(), "");
  }
  EXPECT_EQ(geo.checkPermission(), LocationPermission::granted);

  QtGeolocation none([](QObject*) { return nullptr; });
  EXPECT_FALSE(none.serviceEnabled());
  EXPECT_THROW(runTask(none.currentPosition()), std::runtime_error);
}

}  // namespace
}  // namespace korvane
