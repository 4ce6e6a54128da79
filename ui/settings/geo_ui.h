#pragma once

// The geographic position of a measurement sheet: the card that shows it and
// sets it from the device, from typed or pasted coordinates or on a map; the
// dialog and the map picker it opens; and the map itself, a view of raster
// tiles in the Web Mercator projection fetched over HTTPS and kept on disk.
// The card stores nothing: its host saves what `edited` hands over.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/src/model/geo_point.h"
#include "platform/src/geolocation.h"
#include "ui/shell/store_context.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace korvane::ui {

// A position as QML passes it: a map of GeoPoint's fields, or null for none.
QVariant geoPointVariant(const std::optional<GeoPoint>& point);
std::optional<GeoPoint> geoPointOf(const QVariant& value);

// The device's position; every failure is a StateError with a German text
// for the user.
QCoro::Task<GeoPoint> deviceLocation(Geolocation& service = geolocation());

// A typed coordinate: blanks around it dropped, "," read as "."; none when it
// is no number.
std::optional<double> coordinateNumber(std::string_view text);

// ---- the position card ----

class GeoSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant point READ point WRITE setPoint NOTIFY pointChanged)
  Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY editableChanged)
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(bool hasPoint READ hasPoint NOTIFY pointChanged)
  // {label, value}: latitude, longitude, accuracy and height where known, source.
  Q_PROPERTY(QVariantList facts READ facts NOTIFY pointChanged)
  // Set while the device is asked; only one question runs per card.
  Q_PROPERTY(bool locating READ locating NOTIFY locatingChanged)

 public:
  explicit GeoSectionModel(QObject* parent = nullptr) : QObject(parent) {}
  QVariant point() const { return geoPointVariant(point_); }
  void setPoint(const QVariant& point);
  bool editable() const { return editable_; }
  void setEditable(bool on);
  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  bool hasPoint() const { return point_.has_value(); }
  QVariantList facts() const;
  bool locating() const { return locating_; }

  // "Standort des Geräts": the device's position goes to `edited`.
  Q_INVOKABLE void fromDevice();
  // "Kartenlink kopieren": the web map's link on the clipboard.
  Q_INVOKABLE void copyLink();
  // "Entfernen".
  Q_INVOKABLE void remove();
  // A position from the dialog or the map picker (null: none chosen); only an
  // editable card takes it.
  Q_INVOKABLE void take(const QVariant& point);

 signals:
  void pointChanged();
  void editableChanged();
  void storeContextChanged();
  void locatingChanged();
  // The new position for the host to store; null when it was removed.
  void edited(const QVariant& point);

 private:
  void notice(const std::string& text, bool error);
  std::optional<GeoPoint> point_;
  bool editable_ = false;
  bool locating_ = false;
  QPointer<StoreContext> context_;
};

// ---- "Standort eingeben" ----

class GeoDialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString lat READ lat WRITE setLat NOTIFY changed)
  Q_PROPERTY(QString lon READ lon WRITE setLon NOTIFY changed)
  Q_PROPERTY(QString accuracy READ accuracy WRITE setAccuracy NOTIFY changed)
  Q_PROPERTY(QString altitude READ altitude WRITE setAltitude NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QString pasteHint READ pasteHint CONSTANT)

 public:
  explicit GeoDialogModel(QObject* parent = nullptr) : QObject(parent) {}
  // The fields from the initial position (null: all empty), no error.
  Q_INVOKABLE void begin(const QVariant& initial);
  // The paste field: a text that holds a position fills latitude and
  // longitude; any other text changes nothing.
  Q_INVOKABLE void paste(const QString& text);
  // "Übernehmen": the typed position, or null with the error text set.
  Q_INVOKABLE QVariant accept();

  QString lat() const { return lat_; }
  void setLat(const QString& v);
  QString lon() const { return lon_; }
  void setLon(const QString& v);
  QString accuracy() const { return acc_; }
  void setAccuracy(const QString& v);
  QString altitude() const { return alt_; }
  void setAltitude(const QString& v);
  QString error() const { return error_; }
  QString pasteHint() const;

 signals:
  void changed();

 private:
  QString lat_, lon_, acc_, alt_, error_;
};

// ---- the map picker page ----

class MapPickerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant initial READ initial WRITE setInitial NOTIFY initialChanged)
  Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY changed)
  Q_PROPERTY(bool hasPoint READ hasPoint NOTIFY changed)
  Q_PROPERTY(double lat READ lat NOTIFY changed)
  Q_PROPERTY(double lon READ lon NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString line READ line NOTIFY changed)
  // Where the map opens: on the point at zoom 18, else the middle of Germany at 6.
  Q_PROPERTY(double startLat READ startLat NOTIFY initialChanged)
  Q_PROPERTY(double startLon READ startLon NOTIFY initialChanged)
  Q_PROPERTY(int startZoom READ startZoom NOTIFY initialChanged)

 public:
  explicit MapPickerModel(QObject* parent = nullptr) : QObject(parent) {}
  QVariant initial() const { return geoPointVariant(initial_); }
  void setInitial(const QVariant& initial);
  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool on);
  bool hasPoint() const { return point_.has_value(); }
  double lat() const { return point_ ? point_->first : 0; }
  double lon() const { return point_ ? point_->second : 0; }
  QString title() const;
  QString line() const;
  double startLat() const;
  double startLon() const;
  int startZoom() const { return initial_ ? 18 : 6; }

  // A tap on the map; ignored when read-only.
  Q_INVOKABLE void tap(double lat, double lon);
  // "Übernehmen": the point as a position picked on the map, now; null without one.
  Q_INVOKABLE QVariant result() const;

 signals:
  void initialChanged();
  void changed();

 private:
  std::optional<GeoPoint> initial_;
  std::optional<std::pair<double, double>> point_;
  bool readOnly_ = false;
};

// ---- the map: Web Mercator (EPSG:3857) in tile pixels ----

inline constexpr int kTileSize = 256;
inline constexpr int kMaxZoom = 19;
inline constexpr double kMaxLatitude = 85.0511287798066;

// The point's place in the world of 256 · 2^zoom pixels, north-west at 0, 0.
QPointF worldPixel(double lat, double lon, int zoom);
// The coordinate at a place of that world: {latitude, longitude}.
std::pair<double, double> coordinateAt(QPointF world, int zoom);

// A tile the view shows and where its north-west corner stands in the view.
struct TileSlot {
  int z = 0;
  int x = 0;  // wrapped round the world
  int y = 0;
  double left = 0;
  double top = 0;
};

class TileMapModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double centerLat READ centerLat NOTIFY viewChanged)
  Q_PROPERTY(double centerLon READ centerLon NOTIFY viewChanged)
  Q_PROPERTY(int zoom READ zoom NOTIFY viewChanged)
  Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewChanged)
  Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY viewChanged)
  // The tile server's address, "https://…/{z}/{x}/{y}.png".
  Q_PROPERTY(QString tileUrl READ tileUrl WRITE setTileUrl NOTIFY tilesChanged)
  // Where fetched tiles are kept between runs; the user's cache folder unless set.
  Q_PROPERTY(QString cacheFolder READ cacheFolder WRITE setCacheFolder NOTIFY tilesChanged)
  Q_PROPERTY(bool hasMarker READ hasMarker NOTIFY viewChanged)
  Q_PROPERTY(double markerX READ markerX NOTIFY viewChanged)
  Q_PROPERTY(double markerY READ markerY NOTIFY viewChanged)

 public:
  explicit TileMapModel(QObject* parent = nullptr);
  ~TileMapModel() override;

  double centerLat() const { return lat_; }
  double centerLon() const { return lon_; }
  int zoom() const { return zoom_; }
  double viewWidth() const { return width_; }
  void setViewWidth(double w);
  double viewHeight() const { return height_; }
  void setViewHeight(double h);
  QString tileUrl() const { return url_; }
  void setTileUrl(const QString& url);
  QString cacheFolder() const { return cacheFolder_; }
  void setCacheFolder(const QString& folder);
  bool hasMarker() const { return marker_.has_value(); }
  double markerX() const;
  double markerY() const;

  Q_INVOKABLE void centerOn(double lat, double lon, int zoom);
  Q_INVOKABLE void panBy(double dx, double dy);
  // Zooms by whole steps, keeping the place under (x, y) where it is.
  Q_INVOKABLE void zoomAt(int steps, double x, double y);
  // {lat, lon} of a place of the view.
  Q_INVOKABLE QVariantMap coordinateAtView(double x, double y) const;
  Q_INVOKABLE void setMarker(double lat, double lon);
  Q_INVOKABLE void clearMarker();

  std::vector<TileSlot> visibleTiles() const;
  // The tile's picture once it arrived; null while missing.
  const QImage* tile(const TileSlot& slot) const;
  // Asks the server for the visible tiles it was not asked for yet; a tile
  // that failed once is not asked for again while the map lives.
  void fetchMissing();
  // The address of a tile, and the User-Agent every request names.
  QString tileAddress(int z, int x, int y) const;
  static QString userAgent();
  // Puts a picture in place of a fetched tile (the benchmark's warm cache).
  void putTile(int z, int x, int y, QImage image);
  // Requests under way.
  int pendingTiles() const { return static_cast<int>(pending_.size()); }
  // Tiles this map has asked for. The network stack may send a request
  // once more on its own when a connection closes under it; this counts
  // what the map asked.
  int tilesAsked() const { return asked_; }
  // The server and cache folder of the maps made from now on (tests give a
  // loopback server and a folder of their own); empty texts: the defaults.
  static void useServer(const QString& tileUrl, const QString& cacheFolder);

 signals:
  void viewChanged();
  void tilesChanged();

 private:
  static std::uint64_t key(int z, int x, int y);
  void arrived(QNetworkReply* reply, std::uint64_t key, int generation);
  void keepInMemory(std::uint64_t key, QImage image);
  double lat_ = 51.1634;
  double lon_ = 10.4477;
  int zoom_ = 6;
  double width_ = 0;
  double height_ = 0;
  QString url_;
  QString cacheFolder_;
  std::optional<std::pair<double, double>> marker_;
  bool placed_ = false;                   // nothing is fetched before the first centerOn
  QNetworkAccessManager* net_ = nullptr;  // made on the first request
  std::unordered_map<std::uint64_t, QImage> tiles_;
  std::list<std::uint64_t> lru_;  // most recent first
  QSet<std::uint64_t> pending_;
  QSet<std::uint64_t> failed_;
  int generation_ = 0;  // answers to an earlier server or folder are dropped
  int asked_ = 0;
};

// The map's tiles drawn into the view; a faint 256-pixel grid where a tile is missing.
class TileLayer : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(TileMapModel* map READ map WRITE setMap NOTIFY mapChanged)
  Q_PROPERTY(QColor ground MEMBER ground_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor grid MEMBER grid_ NOTIFY colorsChanged)

 public:
  explicit TileLayer(QQuickItem* parent = nullptr);
  TileMapModel* map() const { return map_; }
  void setMap(TileMapModel* map);
  void paint(QPainter* painter) override;
  // One frame of the map as the layer draws it.
  static void draw(QPainter& painter, const TileMapModel& map, const QColor& ground,
                   const QColor& grid);

 signals:
  void mapChanged();
  void colorsChanged();

 private:
  QPointer<TileMapModel> map_;
  QColor ground_{0xee, 0xee, 0xee};
  QColor grid_{0xcc, 0xcc, 0xcc};
};

}  // namespace korvane::ui
