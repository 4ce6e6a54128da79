// Geo positions: the card over a fake location service, the dialog's input
// rules, the map picker, the map's projection and its tiles from a loopback
// tile server, and pasted coordinates mutated at random.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <cmath>
#include <filesystem>
#include <memory>

#include "core/tests/support/mutation.h"
#include "ui/settings/geo_ui.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/settings/dead_port.h"
#include "ui/tests/settings/fake_geolocation.h"
#include "ui/tests/settings/wait_for.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

using testing::waitUntil;

// Drives the geo models directly, without a window. A position travels between test and model as a
// QVariant: geoPointVariant packs it, geoPointOf unpacks it, and an invalid variant stands for no
// position. The card reports changes through its edited signal, which the fixture collects, while
// dialog and picker return theirs from accept() and result(). The map tests first check the
// projection by arithmetic, then let real requests run against a local server and wait for them.
// cologne() is the shared starting point; its fractional accuracy and height make rounding
// visible.
GeoPoint cologne() {
  return GeoPoint{.lat = 50.941278,
                  .lon = 6.958281,
                  .source = "gerät",
                  .accuracy = 4.6,
                  .altitude = 53.2,
                  .capturedAt = LocalDateTime(Date{2026, 3, 7}, 10, 15)};
}

// ---- the card ----

class GeoUiSection : public ::testing::Test {
 protected:
  void SetUp() override {
    useGeolocation(&device);
    notices = std::make_unique<testing::Notices>(context);
    card.setStoreContext(&context);
    card.setEditable(true);
    // An edit is recorded even when it carries no point, so a removal shows up as an empty
    // optional in handed and not as a missing entry.
    QObject::connect(&card, &GeoSectionModel::edited,
                     [this](const QVariant& p) { handed.push_back(geoPointOf(p)); });
  }
  // Runs before the fixture's members are destroyed, so the service pointer is cleared while
  // device still exists.
  void TearDown() override { useGeolocation(nullptr); }
  // Asks the device and waits until the card is done.
  void locate() {
    // The answer may arrive after fromDevice() has returned, so results are read only once
    // locating() is false. A failed ASSERT leaves this helper only; the calling test goes on.
    card.fromDevice();
    ASSERT_TRUE(waitUntil([&] { return !card.locating(); }));
  }
  // Flattens each row to "label: value" in the card's order, so one comparison covers wording,
  // order and the number of rows.
  std::vector<std::string> facts() const {
    std::vector<std::string> out;
    for (const QVariant& f : card.facts())
      out.push_back(
          (f.toMap()["label"].toString() + ": " + f.toMap()["value"].toString()).toStdString());
    return out;
  }

  // Members are destroyed in reverse order: card goes before the context and the device whose
  // addresses were handed out in SetUp.
  testing::FakeGeolocation device;
  StoreContext context;
  std::unique_ptr<testing::Notices> notices;
  GeoSectionModel card;
  std::vector<std::optional<GeoPoint>> handed;
};

TEST_F(GeoUiSection, FactsOfAPositionAndOfNone) {
  EXPECT_FALSE(card.hasPoint());
  EXPECT_TRUE(card.facts().isEmpty());
  card.setPoint(geoPointVariant(cologne()));
  // Coordinates get six decimals, while accuracy and height are rounded to whole metres: 4.6
  // becomes 5 and 53.2 becomes 53. The source carries the day of capture without the time.
  EXPECT_EQ(facts(), (std::vector<std::string>{"Breitengrad: 50.941278", "Längengrad: 6.958281",
                                               "Genauigkeit: ± 5 m", "Höhe: 53 m",
                                               "Quelle: gerät, 07.03.2026"}));
  // No accuracy, height or capture time: those rows drop out instead of showing zeros, and the
  // source stands without a date.
  GeoPoint typed{.lat = -33.5, .lon = 151.25, .source = "manuell"};
  card.setPoint(geoPointVariant(typed));
  EXPECT_EQ(facts(), (std::vector<std::string>{"Breitengrad: -33.500000", "Längengrad: 151.250000",
                                               "Quelle: manuell"}));
}

TEST_F(GeoUiSection, TheDevicesPositionGoesToTheHostWithAToast) {
  device.fix = {
      .lat = 50.9375, .lon = 6.9603, .accuracy = 12.4, .altitude = 55, .timeMs = 1772878500000};
  locate();
  ASSERT_EQ(handed.size(), 1u);
  ASSERT_TRUE(handed[0]);
  EXPECT_EQ(handed[0]->source, "gerät");
  // The point keeps 12.4 as measured; only the toast rounds it, to ± 12 m.
  EXPECT_EQ(handed[0]->accuracy, 12.4);
  EXPECT_EQ(handed[0]->altitude, 55.0);
  // The device reports milliseconds and fromEpochMicros takes microseconds, hence the factor 1000.
  EXPECT_EQ(handed[0]->capturedAt, LocalDateTime::fromEpochMicros(1772878500000LL * 1000));
  EXPECT_EQ(notices->last(), "Standort übernommen (± 12 m)");
  EXPECT_FALSE(notices->lastIsError());

  // Accuracy 0 and a height of exactly 0 are not known.
  device.fix = {.lat = 1, .lon = 2, .accuracy = 0, .altitude = 0, .timeMs = 0};
  locate();
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_FALSE(handed[1]->accuracy);
  EXPECT_FALSE(handed[1]->altitude);
  // With no known accuracy the toast loses its bracket; it must not claim ± 0 m.
  EXPECT_EQ(notices->last(), "Standort übernommen");
}

TEST_F(GeoUiSection, EveryFailureOfTheDeviceIsAnErrorToast) {
  // set changes a fresh fake that otherwise grants everything, so each case states only what goes
  // wrong. requests is how often the user may be asked for permission.
  struct Case {
    const char* what;
    std::function<void(testing::FakeGeolocation&)> set;
    std::string message;
    int requests;
  };
  // Shared by three cases: denied again after the question, denied for ever, and refused while
  // reading. The service's own text "Zugriff verweigert." must not reach the user.
  const std::string denied =
      "Korvane darf nicht auf den Standort zugreifen. Bitte in den Einstellungen des Geräts "
      "erlauben.";
  for (const Case& c : {
           Case{"off", [](auto& d) { d.on = false; },
                "Die Standortfunktion des Geräts ist ausgeschaltet.", 0},
           Case{"denied, asked once, denied again",
                [](auto& d) {
                  d.permission = LocationPermission::denied;
                  d.afterRequest = LocationPermission::denied;
                },
                denied, 1},
           Case{"denied, asked once, granted",
                [](auto& d) {
                  d.permission = LocationPermission::denied;
                  d.afterRequest = LocationPermission::granted;
                  // Permission is granted here, so the failure comes from reading the position.
                  // The toast shows only the text before the line break.
                  d.failure = "Zeitüberschreitung\nDetails des Dienstes";
                },
                "Standort nicht verfügbar: Zeitüberschreitung", 1},
           Case{"denied for ever: not asked",
                [](auto& d) { d.permission = LocationPermission::deniedForever; }, denied, 0},
           Case{"refused while reading", [](auto& d) { d.refuseRead = true; }, denied, 0},
           Case{"no valid position", [](auto& d) { d.fix.lat = std::nan(""); },
                "Standort nicht verfügbar: Das Gerät meldet keine gültige Position.", 0},
       }) {
    // Assigning over the object keeps its address, which the location service still uses, and sets
    // the request counter back to 0.
    device = testing::FakeGeolocation{};
    c.set(device);
    handed.clear();
    locate();
    EXPECT_TRUE(handed.empty()) << c.what;
    // The NaN latitude arrives as an ordinary answer without an exception, so the card has to
    // check the values themselves to reach its message.
    EXPECT_EQ(notices->last(), c.message) << c.what;
    EXPECT_TRUE(notices->lastIsError()) << c.what;
    // For "denied for ever" afterRequest is still granted, so a card that asked anyway would fail
    // twice: with a count of 1 and with a position handed over.
    EXPECT_EQ(device.requests, c.requests) << c.what;
  }
}

TEST_F(GeoUiSection, RemoveCopyAndAReadOnlyCard) {
  card.setPoint(geoPointVariant(cologne()));
  card.copyLink();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), cologne().mapUrl());
  EXPECT_EQ(notices->last(), "Kartenlink kopiert");
  card.remove();
  // Exactly one entry, from remove(): neither setPoint nor copyLink may emit edited, or a host
  // would take showing a point for a change.
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_FALSE(handed[0]);

  // Read-only: the link still, but no change reaches the host.
  card.setEditable(false);
  // Emptied first, otherwise the link copied above would satisfy the check below.
  QGuiApplication::clipboard()->clear();
  // There is still a link to copy after remove(), because the card only reports the removal; its
  // own point changes when the host calls setPoint.
  card.copyLink();
  EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
  card.remove();
  card.take(geoPointVariant(GeoPoint{.lat = 1, .lon = 2, .source = "karte"}));
  // Still the one entry from the removal above; neither remove() nor take() added another.
  EXPECT_EQ(handed.size(), 1u);
}

// ---- the dialog ----

TEST(GeoUiDialog, TypedCoordinatesAreCheckedAndTaken) {
  // The message uses the typographic minus U+2212, whereas the fields accept the plain hyphen, as
  // in "-180".
  const std::string refusal =
      "Breite zwischen \u221290 und 90, Länge zwischen \u2212180 und 180 in Dezimalgrad.";
  struct Case {
    const char* lat;
    const char* lon;
    std::optional<std::pair<double, double>> taken;
  };
  // A decimal comma and surrounding blanks are accepted. The limits belong to the range: 90 and
  // -180 pass, 90.0001 and -180.5 do not. One bad or empty field refuses the whole input.
  for (const Case& c : {
           Case{"51,5", "7,25", std::pair(51.5, 7.25)},
           Case{" 90 ", "-180", std::pair(90.0, -180.0)},
           Case{"90.0001", "7", std::nullopt},
           Case{"51", "-180.5", std::nullopt},
           Case{"51", "", std::nullopt},
           Case{"Nord", "7", std::nullopt},
       }) {
    GeoDialogModel form;
    form.begin(QVariant());
    form.setLat(c.lat);
    form.setLon(c.lon);
    const auto p = geoPointOf(form.accept());
    if (c.taken) {
      ASSERT_TRUE(p) << c.lat << " " << c.lon;
      // Exact comparison works because 51.5, 7.25, 90 and -180 have exact binary values.
      EXPECT_EQ(std::pair(p->lat, p->lon), *c.taken);
      EXPECT_EQ(p->source, "manuell");
      EXPECT_TRUE(p->capturedAt);
      EXPECT_EQ(form.error(), "");
    } else {
      EXPECT_FALSE(p) << c.lat << " " << c.lon;
      EXPECT_EQ(form.error().toStdString(), refusal);
    }
  }
}

TEST(GeoUiDialog, AccuracyAndHeightAreTakenAsTypedOrDropped) {
  GeoDialogModel form;
  form.begin(geoPointVariant(cologne()));
  EXPECT_EQ(form.lat(), "50.941278");
  // The fields start with rounded values, 4.6 as "5" and 53.2 as "53", while the latitude keeps
  // its six decimals.
  EXPECT_EQ(form.accuracy(), "5");
  EXPECT_EQ(form.altitude(), "53");
  // Unlike a bad coordinate, a word in the accuracy field does not block accept(); the value is
  // just left out. A negative height is valid.
  form.setAccuracy("ungefähr");
  form.setAltitude("-5");
  const auto p = geoPointOf(form.accept());
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->accuracy);
  EXPECT_EQ(p->altitude, -5.0);
}

TEST(GeoUiDialog, APastedLinkFillsLatitudeAndLongitudeOnly) {
  GeoDialogModel form;
  form.begin(QVariant());
  // A refused latitude first, so there is an error message whose staying or vanishing can be
  // observed.
  form.setLat("100");
  ASSERT_FALSE(form.accept().isValid());
  form.paste("Hier bitte");  // no position: nothing changes, the error stays
  EXPECT_EQ(form.lat(), "100");
  EXPECT_NE(form.error(), "");
  // Set before the paste, to show that a link leaves the accuracy field alone.
  form.setAccuracy("8");
  form.paste("https://www.openstreetmap.org/?mlat=50.94128&mlon=6.95828#map=18/50.94128/6.95828");
  // The link's five decimals, 50.94128, are padded to the field's six.
  EXPECT_EQ(form.lat(), "50.941280");
  EXPECT_EQ(form.lon(), "6.958280");
  EXPECT_EQ(form.accuracy(), "8");
  EXPECT_EQ(form.error(), "");
}

TEST(GeoUiDialog, PastedCoordinatesMutatedAtRandomGiveAPointOrNothing) {
  // The fragments mix pieces of accepted formats with values that are far out of range (999,
  // 1e308) or no number at all (NaN).
  testing::Mutator mutate({",", ".", "-", " ", ";", "mlat=", "&mlon=", "@", "#map=18/", "999",
                           "1e308", "NaN", "°", "\n", "%2C", "q="},
                          20260307);
  const std::vector<std::string> samples{
      "50,941278 6,958281",
      "48.137154, 11.576124",
      "https://www.openstreetmap.org/?mlat=50.94128&mlon=6.95828#map=18/50.94128/6.95828",
      "https://www.google.com/maps/@50.9412784,6.9582814,17z",
      "https://maps.google.com/?q=-33.8568,151.2153",
  };
  // The count applies to each sample: 400 mutants of five samples make 2000 texts.
  const std::size_t count = testing::mutantCount("KORVANE_GEO_MUTANTS", 400);
  std::size_t points = 0;
  for (const std::string& sample : samples) {
    for (std::size_t n = 0; n < count; ++n) {
      const std::string text = mutate(sample);
      // A new form for each text, so no coordinate from an earlier mutant can pass for this one's
      // result.
      GeoDialogModel form;
      form.begin(QVariant());
      form.paste(QString::fromStdString(text));
      const auto p = geoPointOf(form.accept());
      // An empty latitude means that paste() recognised nothing, and accept() must then refuse.
      if (form.lat().isEmpty()) {
        EXPECT_FALSE(p) << text;
        continue;
      }
      // The rule under test: whatever paste() writes into the fields is already in range, so
      // accept() may not refuse it.
      ASSERT_TRUE(p) << text;
      EXPECT_TRUE(std::isfinite(p->lat) && std::abs(p->lat) <= 90) << text;
      EXPECT_TRUE(std::isfinite(p->lon) && std::abs(p->lon) <= 180) << text;
      // Counted because a paste() that never recognised anything would send every text through the
      // branch above and still pass.
      ++points;
    }
  }
  EXPECT_GT(points, 0u);  // the mutants do not all miss
}

// ---- the picker ----

TEST(GeoUiPicker, OpensOnThePointOrOnGermanyAndTakesTaps) {
  MapPickerModel empty;
  EXPECT_EQ(empty.title(), "Standort auf der Karte wählen");
  EXPECT_EQ(empty.line(), "Auf die Karte tippen, um den Standort zu setzen.");
  EXPECT_EQ(std::tuple(empty.startLat(), empty.startLon(), empty.startZoom()),
            std::tuple(51.1634, 10.4477, 6));
  EXPECT_FALSE(empty.result().isValid());  // "Übernehmen" waits for the first tap
  empty.tap(50.5, 7.25);
  EXPECT_EQ(empty.line(), "50.500000, 7.250000 · zum Ändern auf die Karte tippen");
  auto p = geoPointOf(empty.result());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->source, "karte");
  EXPECT_FALSE(p->accuracy);
  EXPECT_FALSE(p->altitude);

  MapPickerModel shown;
  shown.setInitial(geoPointVariant(cologne()));
  shown.setReadOnly(true);
  EXPECT_EQ(shown.title(), "Standort");
  // A known point opens close up, at 18 instead of the 6 used for the whole country.
  EXPECT_EQ(shown.startZoom(), 18);
  shown.tap(1, 1);  // ignored
  // Neither the tap's 1, 1 nor the hint about changing the point appears while the picker is
  // read-only.
  EXPECT_EQ(shown.line(), "50.941278, 6.958281");
  shown.setReadOnly(false);
  // Even without a tap the coordinates are kept but source and capture time are renewed, so the
  // time differs from the fixed one in cologne().
  p = geoPointOf(shown.result());  // the initial point, anew from the map
  ASSERT_TRUE(p);
  EXPECT_EQ(std::pair(p->lat, p->lon), std::pair(50.941278, 6.958281));
  EXPECT_EQ(p->source, "karte");
  EXPECT_NE(p->capturedAt, cologne().capturedAt);
}

// ---- the map ----

TEST(GeoUiTileMap, WebMercatorAndTapToCoordinate) {
  // At zoom 0 the whole world is one tile of 256 pixels, so latitude and longitude 0 lie at its
  // middle.
  EXPECT_EQ(worldPixel(0, 0, 0), QPointF(128, 128));
  const QPointF corner = worldPixel(kMaxLatitude, -180, 3);
  EXPECT_NEAR(corner.x(), 0, 1e-6);
  EXPECT_NEAR(corner.y(), 0, 1e-6);
  const QPointF k = worldPixel(50.9375, 6.9603, 12);
  // Divided by the tile size, a world pixel gives the tile number and the place within it: (6.9603
  // + 180) / 360 * 4096 = 2127.19275, so column 2127.
  EXPECT_NEAR(k.x() / kTileSize, 2127.19275, 1e-5);
  EXPECT_NEAR(k.y() / kTileSize, 1372.37792, 1e-5);
  const auto [lat, lon] = coordinateAt(k, 12);
  EXPECT_NEAR(lat, 50.9375, 1e-9);
  EXPECT_NEAR(lon, 6.9603, 1e-9);

  TileMapModel map;
  // Geometry needs no pictures, so the tile address points at a refusing port before the view gets
  // a size and a centre.
  testing::DeadPort dead;
  map.setTileUrl(dead.tileUrl());
  map.setViewWidth(600);
  map.setViewHeight(400);
  map.centerOn(50.9375, 6.9603, 12);
  // The middle of the view is the centre; a tap elsewhere lands where it points.
  const QVariantMap middle = map.coordinateAtView(300, 200);
  EXPECT_NEAR(middle["lat"].toDouble(), 50.9375, 1e-9);
  const QVariantMap right = map.coordinateAtView(300 + 256, 200);
  // 256 pixels are one tile, and at zoom 12 there are 4096 tiles around the world, so the step is
  // 360 / 4096 degrees.
  EXPECT_NEAR(right["lon"].toDouble() - 6.9603, 360.0 / 4096, 1e-9);
  map.setMarker(50.9375, 6.9603);
  EXPECT_NEAR(map.markerX(), 300, 1e-6);
  EXPECT_NEAR(map.markerY(), 200, 1e-6);
  // The visible tiles cover the view and hold the centre's tile.
  const auto tiles = map.visibleTiles();
  // Half the width is 300 / 256 = 1.17 tiles, so columns run from 2126.02 to 2128.36; rows run
  // from 1371.60 to 1373.16. That touches three of each.
  EXPECT_EQ(tiles.size(), 9u);  // three by three
  EXPECT_TRUE(std::any_of(tiles.begin(), tiles.end(),
                          [](const TileSlot& s) { return s.x == 2127 && s.y == 1372; }));
  // Panning moves the view by pixels; zooming keeps the place under the pointer.
  map.panBy(-256, 0);
  // A negative x drags the map to the left, which moves the centre east, here by one tile.
  EXPECT_NEAR(map.centerLon() - 6.9603, 360.0 / 4096, 1e-9);
  const QVariantMap before = map.coordinateAtView(100, 50);
  // The pointer is away from the middle, so the centre has to shift for the place under it to stay
  // put.
  map.zoomAt(2, 100, 50);
  EXPECT_EQ(map.zoom(), 14);
  const QVariantMap after = map.coordinateAtView(100, 50);
  EXPECT_NEAR(after["lat"].toDouble(), before["lat"].toDouble(), 1e-9);
  EXPECT_NEAR(after["lon"].toDouble(), before["lon"].toDouble(), 1e-9);
  // 14 + 10 would overshoot; the zoom stops at the limit.
  map.zoomAt(10, 0, 0);
  EXPECT_EQ(map.zoom(), kMaxZoom);
}

// A loopback tile server: answers every request with a tile (or with
// garbage) and records the paths and User-Agents it saw.
class TileServer {
 public:
  explicit TileServer(bool garbage = false) : garbage_(garbage) {
    QImage tile(256, 256, QImage::Format_RGB32);
    // One flat colour, so a single pixel of the drawn map tells whether a tile was painted.
    tile.fill(QColor(0x30, 0x60, 0x90));
    QBuffer buffer(&png_);
    tile.save(&buffer, "PNG");
    // No port is given, so the system picks a free one; url() reads it back.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // One signal can stand for several waiting connections, hence the loop.
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString url() const {
    return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(server_.serverPort());
  }
  QStringList paths, agents;

 private:
  // Runs on every readyRead, since a request may arrive in pieces. The bytes gather per socket
  // until the blank line that ends the headers; before that nothing is recorded or answered.
  void answer(QTcpSocket* s) {
    QByteArray& seen = buffers_[s];
    seen += s->readAll();
    if (!seen.contains("\r\n\r\n")) return;
    const QList<QByteArray> lines = seen.split('\n');
    // The request line reads like "GET /12/2127/1372.png HTTP/1.1"; its second word is the path.
    // value() yields an empty array if that word is missing.
    paths << QString::fromLatin1(lines[0].split(' ').value(1));
    // Header names ignore case. The name with its colon is 11 characters long, and trimming also
    // removes the carriage return left by splitting at the line feed.
    for (const QByteArray& l : lines)
      if (l.toLower().startsWith("user-agent:")) agents << QString::fromUtf8(l.mid(11).trimmed());
    // Garbage is still sent with status 200 and as image/png, so the map can only notice it when
    // decoding.
    const QByteArray body = garbage_ ? QByteArray("<html>kein Bild</html>") : png_;
    s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
             QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Closes only after the pending bytes are written, so the body is not cut off.
    s->disconnectFromHost();
    // Must come last: seen refers to this entry and is invalid afterwards.
    buffers_.remove(s);
  }
  bool garbage_;
  QByteArray png_;
  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> buffers_;
};

class GeoUiTiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs and the tests of this fixture out of each
    // other's folder.
    cache = fs::temp_directory_path() /
            ("korvane-tiles-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Tiles left by an aborted run would be shown without a request and spoil the counts. A
    // missing folder is no error.
    fs::remove_all(cache);
    map.setCacheFolder(QString::fromStdString(cache.string()));
    map.setViewWidth(512);
    map.setViewHeight(256);
  }
  void TearDown() override { fs::remove_all(cache); }
  // The view drawn as the layer draws it.
  QImage frame() const {
    // Same size as the view set in SetUp, so image pixels and view coordinates agree.
    QImage image(512, 256, QImage::Format_RGB32);
    QPainter painter(&image);
    TileLayer::draw(painter, map, QColor(0xee, 0xee, 0xee), QColor(0xcc, 0xcc, 0xcc));
    return image;
  }
  fs::path cache;
  TileMapModel map;
};

TEST_F(GeoUiTiles, TilesComeFromTheServerNamingTheProgram) {
  TileServer server;
  map.setTileUrl(server.url());
  map.centerOn(50.9375, 6.9603, 12);
  const auto tiles = map.visibleTiles();
  // all_of is true for an empty list, so without this check the wait below could succeed with no
  // tile at all.
  ASSERT_FALSE(tiles.empty());
  ASSERT_TRUE(waitUntil([&] {
    return std::all_of(tiles.begin(), tiles.end(), [&](const TileSlot& s) { return map.tile(s); });
  }));
  QStringList expected;
  for (const TileSlot& s : tiles) expected << QStringLiteral("/12/%1/%2.png").arg(s.x).arg(s.y);
  // Each tile once, as the map asked; on the wire a request may come twice.
  EXPECT_EQ(map.tilesAsked(), int(tiles.size()));
  QStringList seen = server.paths;
  seen.sort();
  seen.removeDuplicates();
  expected.sort();
  EXPECT_EQ(seen, expected);
  ASSERT_FALSE(server.agents.isEmpty());
  for (const QString& a : server.agents) EXPECT_EQ(a, TileMapModel::userAgent());
  EXPECT_TRUE(TileMapModel::userAgent().startsWith("Korvane/"));
  EXPECT_TRUE(TileMapModel::userAgent().endsWith(" (de.korvane.desktop)"));
  EXPECT_EQ(frame().pixelColor(256, 128), QColor(0x30, 0x60, 0x90));
  // The same view again asks for nothing more.
  map.panBy(0, 0);
  // Lets queued work run first, so that a late request would still be counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(map.tilesAsked(), int(tiles.size()));
}

TEST_F(GeoUiTiles, WithoutTilesAGridStaysAndTapsStillTell) {
  for (int kind = 0; kind < 2; ++kind) {
    // Both rounds share one map and its counter keeps growing, so only differences are compared.
    const int before = map.tilesAsked();
    std::unique_ptr<TileServer> garbage;
    testing::DeadPort dead;
    if (kind == 0) {
      // Port 0 means that binding failed and there is no refusing port to test with.
      ASSERT_NE(dead.port(), 0);
      map.setTileUrl(dead.tileUrl());
    } else {
      garbage = std::make_unique<TileServer>(true);
      map.setTileUrl(garbage->url());
    }
    map.centerOn(0, 0, 3);
    const std::size_t visible = map.visibleTiles().size();
    // Every tile was asked for once and failed; the server saw each of them.
    ASSERT_TRUE(waitUntil([&] { return map.pendingTiles() == 0; }));
    const int asked = map.tilesAsked();
    // The second round shows the same view as the first, so a new tile address must make the map
    // forget the failures of the old one.
    EXPECT_EQ(asked - before, int(visible));
    if (garbage) {
      QStringList seen = garbage->paths;
      seen.removeDuplicates();
      EXPECT_EQ(seen.size(), qsizetype(visible));
    }
    for (const TileSlot& s : map.visibleTiles()) EXPECT_EQ(map.tile(s), nullptr);
    const QImage shown = frame();
    // The world's middle at zoom 3 is a tile corner: grid there, ground inside.
    EXPECT_EQ(shown.pixelColor(256, 128), QColor(0xcc, 0xcc, 0xcc));
    // The centre is world pixel 1024, 1024, the corner of tile 4/4. This point lies 100 and 60
    // pixels inside that tile, away from its edges.
    EXPECT_EQ(shown.pixelColor(256 + 100, 128 + 60), QColor(0xee, 0xee, 0xee));
    const QVariantMap c = map.coordinateAtView(256, 128);
    EXPECT_NEAR(c["lat"].toDouble(), 0, 1e-9);
    EXPECT_NEAR(c["lon"].toDouble(), 0, 1e-9);
    if (garbage) {
      // Failed tiles are not asked for again: a pan asks only for the tiles
      // it brings into view.
      const std::vector<TileSlot> failed = map.visibleTiles();
      // One pixel is enough: the left edge moves from world pixel 768, where column 3 begins, to
      // 767, which belongs to column 2.
      map.panBy(1, 0);
      std::size_t fresh = 0;
      for (const TileSlot& s : map.visibleTiles())
        fresh += std::none_of(failed.begin(), failed.end(), [&](const TileSlot& f) {
          return f.z == s.z && f.x == s.x && f.y == s.y;
        });
      EXPECT_EQ(map.tilesAsked() - asked, int(fresh));
    }
  }
}

}  // namespace
}  // namespace korvane::ui
