// The map of the position picker: Web Mercator over 256-pixel tiles of an
// XYZ tile server, fetched over HTTPS with a disk cache.
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/settings/geo_ui.h"

#ifndef KORVANE_TILE_URL
// tileAddress() puts the numbers in place of {z}, {x} and {y}, so an address defined by the build
// needs these three marks as well.
#define KORVANE_TILE_URL "https://tile.openstreetmap.org/{z}/{x}/{y}.png"
#endif
#ifndef KORVANE_VERSION_TEXT
#define KORVANE_VERSION_TEXT "0"
#endif

namespace korvane::ui {
namespace {

// A tile is a small picture; an answer beyond this is no tile.
constexpr qint64 kMaxTileBytes = 1 << 20;
// Pictures kept in memory; those of the view are never dropped.
constexpr std::size_t kMemoryTiles = 256;

// Width and height of the world in pixels, doubling with each zoom step: 256 at zoom 0, 16384 at
// zoom 6.
double worldSize(int zoom) { return static_cast<double>(kTileSize) * std::ldexp(1.0, zoom); }

// Only the constructor reads the two overrides, so a map that already exists keeps its server and
// folder.
QString& serverOverride() {
  static QString url;
  return url;
}
QString& folderOverride() {
  static QString folder;
  return folder;
}

}  // namespace

// The latitude is clamped because the logarithm grows without bound towards the poles. The
// longitude is not wrapped: 190 degrees gives an x beyond the world's east edge, which callers
// must expect. At zoom 0, latitude 0 and longitude 0 land on (128, 128).
QPointF worldPixel(double lat, double lon, int zoom) {
  const double size = worldSize(zoom);
  const double phi = std::clamp(lat, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180;
  const double x = (lon + 180) / 360 * size;
  const double y = (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / std::numbers::pi) / 2 * size;
  return {x, y};
}

// The inverse of worldPixel(). A y outside the world is held at its north or south edge, while an
// x outside it is wrapped.
std::pair<double, double> coordinateAt(QPointF world, int zoom) {
  const double size = worldSize(zoom);
  double lon = world.x() / size * 360 - 180;
  // fmod keeps the sign of its first operand, hence the second round. A longitude of -190 becomes
  // -10, then 350, and ends as 170; the result lies from -180 up to, but not including, 180.
  lon = std::fmod(std::fmod(lon + 180, 360) + 360, 360) - 180;  // round the world
  const double n = std::numbers::pi * (1 - 2 * std::clamp(world.y(), 0.0, size) / size);
  const double lat = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
  return {lat, lon};
}

// ---- TileMapModel ----

TileMapModel::TileMapModel(QObject* parent)
    : QObject(parent),
      url_(serverOverride().isEmpty() ? QStringLiteral(KORVANE_TILE_URL) : serverOverride()),
      cacheFolder_(folderOverride().isEmpty()
                       ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                             "/kartenkacheln"
                       : folderOverride()) {}

void TileMapModel::useServer(const QString& tileUrl, const QString& cacheFolder) {
  serverOverride() = tileUrl;
  folderOverride() = cacheFolder;
}

TileMapModel::~TileMapModel() = default;

// Packs zoom, x and y into bits 58, 29 and 0 upwards. At zoom 19 x and y stay below 2^19, so the
// fields cannot overlap. A negative x would spill into the zoom bits, so x must be wrapped and y
// cut to the world first, as visibleTiles() does.
std::uint64_t TileMapModel::key(int z, int x, int y) {
  return (static_cast<std::uint64_t>(z) << 58) | (static_cast<std::uint64_t>(x) << 29) |
         static_cast<std::uint64_t>(y);
}

void TileMapModel::setViewWidth(double w) {
  if (w == width_) return;
  width_ = w;
  emit viewChanged();
  fetchMissing();
}

void TileMapModel::setViewHeight(double h) {
  if (h == height_) return;
  height_ = h;
  emit viewChanged();
  fetchMissing();
}

void TileMapModel::setTileUrl(const QString& url) {
  if (url == url_) return;
  url_ = url;
  // Another server: what failed on the old one may come from the new one.
  ++generation_;
  // Running requests are not aborted. Their answers still reach arrived(), which drops them by the
  // older generation, so the same keys can be asked of the new server at once.
  tiles_.clear();
  lru_.clear();
  pending_.clear();
  failed_.clear();
  emit tilesChanged();
  fetchMissing();
}

void TileMapModel::setCacheFolder(const QString& folder) {
  if (folder == cacheFolder_) return;
  cacheFolder_ = folder;
  ++generation_;
  delete net_;  // the next request opens the new folder
  net_ = nullptr;
  // The requests marked here belonged to the deleted manager. Pictures in memory and failures
  // stay, since the server is the same.
  pending_.clear();
  emit tilesChanged();
}

double TileMapModel::markerX() const {
  if (!marker_) return 0;
  const QPointF m = worldPixel(marker_->first, marker_->second, zoom_);
  const QPointF c = worldPixel(lat_, lon_, zoom_);
  // The marker's copy of the world nearest to the middle.
  const double size = worldSize(zoom_);
  double dx = m.x() - c.x();
  // Moves dx by whole worlds into half a world either side of the middle. At zoom 0, a marker at
  // longitude 170 and a centre at -170 are about 242 pixels apart; one world of 256 less gives
  // -14, just left of the middle.
  dx -= std::round(dx / size) * size;
  return width_ / 2 + dx;
}

double TileMapModel::markerY() const {
  if (!marker_) return 0;
  return height_ / 2 + worldPixel(marker_->first, marker_->second, zoom_).y() -
         worldPixel(lat_, lon_, zoom_).y();
}

void TileMapModel::centerOn(double lat, double lon, int zoom) {
  // Opens the gate in fetchMissing(). Sizes set before this call therefore load no tiles for the
  // default centre.
  placed_ = true;
  lat_ = std::clamp(lat, -kMaxLatitude, kMaxLatitude);
  lon_ = lon;
  zoom_ = std::clamp(zoom, 0, kMaxZoom);
  emit viewChanged();
  fetchMissing();
}

void TileMapModel::panBy(double dx, double dy) {
  const QPointF c = worldPixel(lat_, lon_, zoom_);
  // The offset is subtracted because the map follows the drag: dx = 100 moves the picture right,
  // so the centre goes 100 pixels west.
  const auto [lat, lon] = coordinateAt(QPointF(c.x() - dx, c.y() - dy), zoom_);
  lat_ = std::clamp(lat, -kMaxLatitude, kMaxLatitude);
  lon_ = lon;
  emit viewChanged();
  fetchMissing();
}

// Finds the coordinate under (x, y) at the old zoom, then sets the centre so that it has the same
// offset at the new one. With a width of 800, x = 600 and the centre at pixel 1000, the place is
// at 1200; one step in puts it at 2400 and the centre at 2200. At either zoom limit nothing moves.
void TileMapModel::zoomAt(int steps, double x, double y) {
  const int zoom = std::clamp(zoom_ + steps, 0, kMaxZoom);
  if (zoom == zoom_) return;
  const QPointF c = worldPixel(lat_, lon_, zoom_);
  const QPointF under(c.x() + x - width_ / 2, c.y() + y - height_ / 2);
  const auto [lat, lon] = coordinateAt(under, zoom_);
  const QPointF after = worldPixel(lat, lon, zoom);
  const auto [clat, clon] =
      coordinateAt(QPointF(after.x() - x + width_ / 2, after.y() - y + height_ / 2), zoom);
  zoom_ = zoom;
  lat_ = std::clamp(clat, -kMaxLatitude, kMaxLatitude);
  lon_ = clon;
  emit viewChanged();
  fetchMissing();
}

QVariantMap TileMapModel::coordinateAtView(double x, double y) const {
  const QPointF c = worldPixel(lat_, lon_, zoom_);
  const auto [lat, lon] =
      coordinateAt(QPointF(c.x() + x - width_ / 2, c.y() + y - height_ / 2), zoom_);
  return {{"lat", lat}, {"lon", lon}};
}

void TileMapModel::setMarker(double lat, double lon) {
  marker_ = std::pair(lat, lon);
  emit viewChanged();
}

void TileMapModel::clearMarker() {
  marker_.reset();
  emit viewChanged();
}

// Columns may run past the world's edge, and rows are cut at it. A view wider than the world
// therefore lists the same tile more than once, at different places.
std::vector<TileSlot> TileMapModel::visibleTiles() const {
  std::vector<TileSlot> out;
  if (width_ <= 0 || height_ <= 0) return out;
  const QPointF c = worldPixel(lat_, lon_, zoom_);
  const double left = c.x() - width_ / 2;
  const double top = c.y() - height_ / 2;
  const int count = 1 << zoom_;
  const int x0 = static_cast<int>(std::floor(left / kTileSize));
  // The last pixel counts, not the edge after it: from left = 0, a width of 512 ends at 511 and
  // needs columns 0 and 1, not 2.
  const int x1 = static_cast<int>(std::floor((left + width_ - 1) / kTileSize));
  const int y0 = std::max(0, static_cast<int>(std::floor(top / kTileSize)));
  const int y1 = std::min(count - 1, static_cast<int>(std::floor((top + height_ - 1) / kTileSize)));
  for (int ty = y0; ty <= y1; ++ty)
    for (int tx = x0; tx <= x1; ++tx)
      out.push_back(
          {zoom_, ((tx % count) + count) % count, ty, tx * kTileSize - left, ty * kTileSize - top});
  return out;
}

// The pointer goes into tiles_ and holds only until that entry is dropped, so use it at once.
// Looking a tile up does not move it in lru_.
const QImage* TileMapModel::tile(const TileSlot& slot) const {
  auto it = tiles_.find(key(slot.z, slot.x, slot.y));
  return it == tiles_.end() ? nullptr : &it->second;
}

QString TileMapModel::tileAddress(int z, int x, int y) const {
  QString address = url_;
  address.replace("{z}", QString::number(z));
  address.replace("{x}", QString::number(x));
  address.replace("{y}", QString::number(y));
  return address;
}

QString TileMapModel::userAgent() {
  return QStringLiteral("Korvane/%1 (de.korvane.desktop)")
      .arg(QStringLiteral(KORVANE_VERSION_TEXT));
}

void TileMapModel::putTile(int z, int x, int y, QImage image) {
  keepInMemory(key(z, x, y), std::move(image));
}

// tiles_ and lru_ hold the same keys, each once, so a replaced picture leaves its old place in
// lru_ before it goes to the front.
void TileMapModel::keepInMemory(std::uint64_t k, QImage image) {
  if (auto it = tiles_.find(k); it != tiles_.end()) {
    it->second = std::move(image);
    lru_.remove(k);
  } else {
    tiles_.emplace(k, std::move(image));
  }
  lru_.push_front(k);
  if (tiles_.size() <= kMemoryTiles) return;
  QSet<std::uint64_t> shown;
  for (const TileSlot& s : visibleTiles()) shown.insert(key(s.z, s.x, s.y));
  // Walks from the oldest key forwards. erase() returns the element behind the dropped one, so the
  // next decrement reaches its newer neighbour. If the view alone needs more than 256 tiles, the
  // store stays above the limit.
  for (auto it = lru_.end(); it != lru_.begin() && tiles_.size() > kMemoryTiles;) {
    --it;
    if (shown.contains(*it)) continue;
    tiles_.erase(*it);
    it = lru_.erase(it);
  }
}

void TileMapModel::fetchMissing() {
  if (!placed_) return;
  const std::vector<TileSlot> shown = visibleTiles();
  for (const TileSlot& s : shown) {
    const std::uint64_t k = key(s.z, s.x, s.y);
    // A key enters pending_ within this loop, so a tile listed twice in the view is still asked
    // for once.
    if (tiles_.count(k) || pending_.contains(k) || failed_.contains(k)) continue;
    if (!net_) {
      net_ = new QNetworkAccessManager(this);
      auto* cache = new QNetworkDiskCache(net_);
      cache->setCacheDirectory(cacheFolder_);
      cache->setMaximumCacheSize(64LL * 1024 * 1024);
      net_->setCache(cache);
    }
    QNetworkRequest request{QUrl(tileAddress(s.z, s.x, s.y))};
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    // PreferCache takes a stored answer even when it has expired and goes to the network only
    // without one.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setTransferTimeout(20000);
    QNetworkReply* reply = net_->get(request);
    pending_.insert(k);
    ++asked_;
    // Stops an oversized answer while it is still loading. abort() also ends in finished, so
    // arrived() books the tile as failed.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
      if (received > kMaxTileBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, k, g = generation_] { arrived(reply, k, g); });
  }
}

void TileMapModel::arrived(QNetworkReply* reply, std::uint64_t k, int generation) {
  reply->deleteLater();
  // The generation is tested first: a late answer must not remove the mark of a newer request for
  // the same key.
  if (generation != generation_ || !pending_.remove(k)) return;  // asked of an earlier server
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  QImage image;
  if (reply->error() == QNetworkReply::NoError && status == 200) {
    // Reading one byte beyond the limit is enough to tell an oversized answer from one of exactly
    // 1048576 bytes.
    const QByteArray bytes = reply->read(kMaxTileBytes + 1);
    if (bytes.size() <= kMaxTileBytes) image.loadFromData(bytes, "PNG");
  }
  // A tile that does not come stays a square of the grid.
  if (image.isNull()) {
    failed_.insert(k);
    emit tilesChanged();
    return;
  }
  // draw() paints a picture at its own size, so a 512-pixel tile would cover its neighbours.
  if (image.width() != kTileSize || image.height() != kTileSize)
    image = image.scaled(kTileSize, kTileSize);
  keepInMemory(k, std::move(image));
  emit tilesChanged();
}

// ---- TileLayer ----

TileLayer::TileLayer(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void TileLayer::setMap(TileMapModel* map) {
  if (map == map_) return;
  // Without this the layer would go on repainting for the former map.
  if (map_) disconnect(map_, nullptr, this, nullptr);
  map_ = map;
  if (map_) {
    connect(map_, &TileMapModel::viewChanged, this, [this] { update(); });
    connect(map_, &TileMapModel::tilesChanged, this, [this] { update(); });
  }
  emit mapChanged();
  update();
}

void TileLayer::draw(QPainter& painter, const TileMapModel& map, const QColor& ground,
                     const QColor& grid) {
  painter.fillRect(QRectF(0, 0, map.viewWidth(), map.viewHeight()), ground);
  painter.setPen(QPen(grid, 1));
  for (const TileSlot& s : map.visibleTiles()) {
    const QRectF place(s.left, s.top, kTileSize, kTileSize);
    if (const QImage* image = map.tile(s))
      painter.drawImage(place.topLeft(), *image);
    else
      painter.drawRect(place);
  }
}

void TileLayer::paint(QPainter* painter) {
  if (map_) draw(*painter, *map_, ground_, grid_);
}

}  // namespace korvane::ui
