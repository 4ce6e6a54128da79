// The plan markup editor and the painter of its marks.
#include "ui/projects/plan_markup_ui.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFontMetricsF>
#include <QFuture>
#include <QImageReader>
#include <QJSValue>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QQuickItem>
#include <QSemaphore>
#include <QStaticText>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

#include "core/src/base/de_format.h"
#include "data/src/plan_render.h"
#include "data/src/store.h"
#include "ui/common/common.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"
#include "ui/projects/measurement_ui_photos.h"
#include "ui/projects/projects.h"

namespace korvane::ui {
namespace {

// The strings are the values tool_ holds. hint() and dragStart() compare with the same literals,
// so a renamed tool has to change there too.
constexpr std::pair<const char*, PlanMarkKind> kTools[] = {{"pin", PlanMarkKind::pin},
                                                           {"line", PlanMarkKind::line},
                                                           {"area", PlanMarkKind::area},
                                                           {"freehand", PlanMarkKind::freehand},
                                                           {"text", PlanMarkKind::text}};

// Gives nullopt for a name outside the table; tap() then places nothing and looks for a mark under
// the finger instead.
std::optional<PlanMarkKind> kindOfTool(const QString& tool) {
  for (const auto& [name, kind] : kTools)
    if (tool == name) return kind;
  return std::nullopt;
}

// Projects the point onto the line through a and b and clamps the foot to the segment, so beyond
// an end the distance to that end counts. From (13,4) to the segment (0,0)-(10,0): t is 1.3,
// clamped to 1, and the result is 5.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  // Two equal end points would divide by zero; t = 0 then measures the distance to that one point.
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Non-zero winding: the outline turns around the point.
bool inside(const std::vector<QPointF>& poly, double x, double y) {
  // Example: the square (0,0), (10,0), (10,10), (0,10) and the point (5,5). The edge from (10,0)
  // to (10,10) crosses the point's row with cross = 50 and adds 1; the edge back from (0,10) to
  // (0,0) also has cross = 50, which is not negative, and adds nothing. The winding is 1, so the
  // point is inside.
  int winding = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const QPointF& a = poly[i];
    const QPointF& b = poly[(i + 1) % poly.size()];
    const double cross = (b.x() - a.x()) * (y - a.y()) - (x - a.x()) * (b.y() - a.y());
    // One end of an edge is compared with <= and the other with >, so a corner lying exactly on
    // the point's row is not counted for both edges that meet there.
    if (a.y() <= y) {
      if (b.y() > y && cross > 0) ++winding;
    } else if (b.y() <= y && cross < 0) {
      --winding;
    }
  }
  return winding != 0;
}

// The low 32 bits are read as 0xAARRGGBB, whatever sign the stored number has. The alpha must be
// part of the value: 0xFF0000FF is opaque blue, while 255 alone has alpha 0 and paints nothing
// visible.
QColor markColor(std::int64_t value) {
  return QColor::fromRgba(static_cast<QRgb>(static_cast<std::uint32_t>(value)));
}

// The bold fonts of the marks by pixel size, with their metrics, made once
// per painting thread and kept to the end.
struct MarkFont {
  QFont font;
  QFontMetricsF metrics;
};
const MarkFont& markFont(int size) {
  // One map per thread, so the bands painted at the same time need no lock for their fonts.
  thread_local auto* fonts = new std::map<int, std::unique_ptr<MarkFont>>;
  auto& f = (*fonts)[size];
  if (!f) {
    QFont font;
    font.setPixelSize(size);
    font.setWeight(QFont::Bold);
    f = std::make_unique<MarkFont>(MarkFont{font, QFontMetricsF(font)});
  }
  return *f;
}

// A label laid out once per thread, by pixel size and text: the marks are
// painted again on every change, and shaping the same labels each time was
// a fifth of it.
struct LaidOut {
  QStaticText glyphs;
  double width;
};
// Size and text are enough as the key because markFont() has a single font per size; a second
// weight or family would have to join the key. The returned reference lasts until a later call
// empties the cache, so use it before asking for the next label.
const LaidOut& laidOut(const MarkFont& f, int size, const QString& t) {
  thread_local auto* cache = new std::map<std::pair<int, QString>, LaidOut>;
  // Bounds the memory when labels keep changing; an emptied cache costs only a new layout of the
  // labels still in use.
  if (cache->size() > 4096) cache->clear();
  auto [it, made] = cache->try_emplace({size, t}, LaidOut{QStaticText(t), 0});
  if (made) {
    // Without this, Qt guesses the format, and a label that looks like markup would be shown as
    // rich text.
    it->second.glyphs.setTextFormat(Qt::PlainText);
    it->second.glyphs.prepare(QTransform(), f.font);
    it->second.width = f.metrics.horizontalAdvance(t);
  }
  return it->second;
}

// `at` is the label's top left corner, or its middle with `center`: a label of 40 by 16 centred at
// (100,50) starts at (80,42). `box` puts a mostly opaque white ground behind it so that it stays
// readable on the plan.
void paintLabel(QPainter& p, const QString& t, QPointF at, const QColor& color, int size,
                bool center = false, bool box = false) {
  const MarkFont& f = markFont(size);
  const LaidOut& l = laidOut(f, size, t);
  const QSizeF extent(l.width, f.metrics.height());
  if (center) at -= QPointF(extent.width() / 2, extent.height() / 2);
  if (box)
    p.fillRect(QRectF(at.x() - 2, at.y() - 1, extent.width() + 4, extent.height() + 2),
               QColor(255, 255, 255, static_cast<int>(0.85 * 255)));
  p.setFont(f.font);
  p.setPen(color);
  p.drawStaticText(at, l.glyphs);
}

// One mark as the painter draws it; `pins` counts the pins drawn before it.
void paintMark(QPainter& p, const PlanMark& m, bool drawing, int& pins, double width,
               double height) {
  // Leaves before the pin count is raised; jobsOf() skips such marks as well, so both ways of
  // painting number the pins alike.
  if (m.points.empty()) return;
  const QColor color = markColor(m.color);
  QPolygonF pts;
  // Points are stored as fractions of the plan's box, so the same mark fits whatever size the box
  // has: 0.25 lies at 200 in a box 800 wide.
  for (const auto& [x, y] : m.points) pts << QPointF(x * width, y * height);
  const QPointF p0 = pts.front();
  // A mark without its own label shows its oz; with neither, lines, areas and pins go unlabelled.
  const QString shown = qstr(m.label.empty() ? m.oz : m.label);
  QPen outline(color, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (m.kind) {
    case PlanMarkKind::pin: {
      // Pin numbers are not stored but follow from the order of the marks: once the second of
      // three pins is deleted, the third is painted as 2.
      ++pins;
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(p0, 11, 11);
      // A white ring over the disc's edge sets the pin off from dark parts of the plan. Disc, ring
      // and label offsets must stay within the margins that rowsOf() allows.
      p.setPen(QPen(Qt::white, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(p0, 11, 11);
      paintLabel(p, QString::number(pins), p0, Qt::white, 11, true);
      if (!shown.isEmpty()) paintLabel(p, shown, p0 + QPointF(14, -7), color, 12, false, true);
      break;
    }
    case PlanMarkKind::text:
      paintLabel(p, shown, p0, color, 13, false, true);
      break;
    case PlanMarkKind::area:
      // An area still being drawn, or one with fewer than three points, appears as an open line,
      // as there is no surface to fill yet.
      if (!drawing && pts.size() > 2) {
        QColor fill = color;
        // Replaces the colour's own alpha for the fill, so the plan shows through; the outline
        // keeps the alpha as stored.
        fill.setAlphaF(0.18f);
        p.setPen(outline);
        p.setBrush(fill);
        p.drawPolygon(pts);
        p.setBrush(Qt::NoBrush);
      } else {
        p.setPen(outline);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(pts);
      }
      break;
    case PlanMarkKind::line:
    case PlanMarkKind::freehand:
      p.setPen(outline);
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(pts);
      break;
  }
  // These two kinds have painted their text above and have no outline to put dots or a label on.
  if (m.kind == PlanMarkKind::pin || m.kind == PlanMarkKind::text) return;
  if (drawing) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Dots on the points set so far make even the first tap visible, when there is no line yet.
    for (const QPointF& q : pts) p.drawEllipse(q, 4, 4);
    p.setBrush(Qt::NoBrush);
  } else if (!shown.isEmpty()) {
    // The label starts at the mean of the points: for (0,0), (100,0), (100,50), (0,50) that is
    // (50,25). The mean lies between the topmost and lowest point, which rowsOf() relies on.
    QPointF mean(0, 0);
    for (const QPointF& q : pts) mean += q;
    mean /= static_cast<double>(pts.size());
    paintLabel(p, shown, mean, color, 12, false, true);
  }
}

}  // namespace

namespace plan {

// Turns a position in the plan's box into the stored fractions. Positions outside are pulled to
// the edge, so x = 1250 in a box 1000 wide gives 1.0; a box without size gives (0,0) instead of
// dividing by zero.
Point norm(double x, double y, double width, double height) {
  if (width <= 0 || height <= 0) return {0, 0};
  return {std::clamp(x / width, 0.0, 1.0), std::clamp(y / height, 0.0, 1.0)};
}

// Returns the index of the mark nearest to the position, or -1 if none is near enough. The
// position and the distances are in units of the unzoomed box.
int hit(const std::vector<PlanMark>& marks, double x, double y, double width, double height,
        double zoom) {
  // The reach shrinks with the zoom so that it stays 18 units on the screen: at zoom 2 it is 9
  // units of the box. A zoom of 0 or less counts as 1.
  double best = 18.0 / (zoom > 0 ? zoom : 1.0);
  int chosen = -1;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const PlanMark& m = marks[i];
    if (m.points.empty()) continue;
    std::vector<QPointF> pts;
    for (const auto& [px, py] : m.points) pts.emplace_back(px * width, py * height);
    double d = 0;
    if (pts.size() == 1) {
      d = std::hypot(x - pts[0].x(), y - pts[0].y());
    } else {
      d = std::numeric_limits<double>::infinity();
      // An area also has the edge from its last point back to the first; a line or freehand mark
      // stays open.
      const std::size_t segments = m.kind == PlanMarkKind::area ? pts.size() : pts.size() - 1;
      for (std::size_t s = 0; s < segments; ++s) {
        const QPointF& a = pts[s];
        const QPointF& b = pts[(s + 1) % pts.size()];
        d = std::min(d, segmentDistance(x, y, a.x(), a.y(), b.x(), b.y()));
      }
      // A tap in the surface of an area counts as a direct hit, however far the outline is.
      if (m.kind == PlanMarkKind::area && inside(pts, x, y)) d = 0;
    }
    // With <= the later of two equally near marks wins, which is the one painted on top. A pin
    // stored after the area it lies in can thus be picked by tapping it exactly, while a tap
    // beside it gets the area.
    if (d <= best) {
      best = d;
      chosen = static_cast<int>(i);
    }
  }
  return chosen;
}

// finish() refuses a drawing with fewer points than this.
int minimumPoints(PlanMarkKind kind) { return kind == PlanMarkKind::area ? 3 : 2; }

// Thins out a freehand line: the next point must lie more than 3 box units from the last, sideways
// and up or down added together. In a box of 1000 by 1000 a move of 0.002 and 0.001 makes 2 + 1 =
// 3 and is dropped.
bool farEnough(const Point& last, const Point& next, double width, double height) {
  return std::abs(next.first - last.first) * width + std::abs(next.second - last.second) * height >
         3;
}

namespace {

// A mark to paint with the count of the pins before it, so that a band can
// paint it alone and number it as painting all marks in order does.
struct Job {
  const PlanMark* mark;
  bool drawing;
  int pins;
};

// The marks from `first` on, the mark in progress last; `pins` counts the
// pins before `first` and ends as the count after the stored marks.
std::vector<Job> jobsOf(const std::vector<PlanMark>& marks, std::size_t first,
                        const PlanMark* inProgress, int& pins) {
  std::vector<Job> jobs;
  jobs.reserve(marks.size() - first + 1);
  for (std::size_t i = first; i < marks.size(); ++i) {
    if (marks[i].points.empty()) continue;  // painted as nothing, counted as no pin
    jobs.push_back({&marks[i], false, pins});
    if (marks[i].kind == PlanMarkKind::pin) ++pins;
  }
  if (inProgress && !inProgress->points.empty()) jobs.push_back({inProgress, true, pins});
  return jobs;
}

// The rows of plan-box units a mark may touch: its points, a pin's disc,
// labels below and right of them, with room to spare for tall glyphs.
std::pair<double, double> rowsOf(const PlanMark& m, double height) {
  double top = std::numeric_limits<double>::infinity(), bottom = -top;
  for (const auto& point : m.points) {
    top = std::min(top, point.second * height);
    bottom = std::max(bottom, point.second * height);
  }
  // Bands skip a mark outside these rows, so a larger pin, a bigger font or a label placed lower
  // in paintMark() needs wider margins here; otherwise the mark is cut off at a band's edge.
  return {top - 20, bottom + 32};
}

// Workers that paint bands beside the calling thread; kept for the process,
// as each keeps its fonts and laid-out labels.
QThreadPool& bandWorkers() {
  static QThreadPool* const pool = [] {
    auto* made = new QThreadPool;
    // One thread is left for the caller, which paints too: 4 cores give 3 workers, a single core
    // still gives 1, and more than 7 are not used.
    made->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 7));
    // Idle threads would otherwise end after a while and take their thread-local fonts and labels
    // out of use.
    made->setExpiryTimeout(-1);
    return made;
  }();
  return *pool;
}

// Runs band(0) … band(count - 1) on the calling thread and the workers at
// once and returns when all are done. The calling thread takes bands too, so
// busy workers delay nothing; those that never started are taken back.
void eachBand(int count, const std::function<void(int)>& band) {
  // Callers and helpers draw the next band number from this counter, so a band runs once, on
  // whichever thread is free first.
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) band(i);
  };
  QThreadPool& pool = bandWorkers();
  QSemaphore done;
  std::vector<std::unique_ptr<QRunnable>> helpers;
  for (int h = std::min(count - 1, pool.maxThreadCount()); h > 0; --h) {
    helpers.emplace_back(QRunnable::create([&] {
      work();
      done.release();
    }));
    // The unique_ptr owns the helper. If the pool deleted it after running, tryTake() and the
    // vector would work on a dead pointer.
    helpers.back()->setAutoDelete(false);
    pool.start(helpers.back().get());
  }
  work();
  int started = 0;
  // tryTake() succeeds for a helper still waiting in the queue. The others have started or
  // finished and will release the semaphore, even if they found no band left.
  for (const auto& helper : helpers)
    if (!pool.tryTake(helper.get())) ++started;
  // The helpers use this function's variables and `band` by reference, so it must not return
  // before those that started are through.
  done.acquire(started);
}

// Raster pixels that bands of rows can be painted on at once, each on its own
// painter: a clip to whole device rows keeps every antialiased edge as one
// painter draws it. Bands are not used where device and user pixels differ
// by a ratio, as a clip might then miss whole rows.
struct Pixels {
  uchar* bits;
  QSize size;
  qsizetype bytesPerLine;
  QImage::Format format;
};

bool bandable(const Pixels& px, const QTransform& transform) {
  // The comparison rules out the invalid, one-bit and 8-bit indexed formats, and TxScale admits
  // moving and scaling but no rotation, shear or perspective. A null `bits`, as bandablePixels()
  // gives for an unsuitable painter, fails here too.
  return px.bits && px.format > QImage::Format_Indexed8 && px.size.height() >= 2 &&
         transform.type() <= QTransform::TxScale;
}

// About a hundred rows a band, at most one for each thread: every band more
// paints again the marks across its edges.
int bandsFor(const Pixels& px) {
  // With 7 workers, 1080 rows allow 11 bands and are held to 8; 300 rows give 3, and 90 rows give
  // 0, raised to 1.
  return std::clamp(std::min(px.size.height() / 96, bandWorkers().maxThreadCount() + 1), 1, 8);
}

// Paints the jobs onto the pixels as one painter with `transform` and `hints`
// would, band by band; `prepare` runs first in each band with the painter
// clipped to it and already transformed. Returns the number of bands.
int paintInBands(const Pixels& px, const QTransform& transform, QPainter::RenderHints hints,
                 const std::vector<Job>& jobs, double width, double height,
                 const std::function<void(QPainter&, int top, int rows)>& prepare) {
  // Works out the device rows of the jobs once, before the bands start; the threads then just read
  // them.
  const int count = bandsFor(px);
  std::vector<std::pair<double, double>> rows;
  rows.reserve(jobs.size());
  for (const Job& job : jobs) {
    const auto [top, bottom] = rowsOf(*job.mark, height);
    const QRectF mapped = transform.mapRect(QRectF(0, top, 1, bottom - top));
    // Two more rows on either side cover antialiased edges and rounding.
    rows.emplace_back(mapped.top() - 2, mapped.bottom() + 2);
  }
  const int h = px.size.height();
  eachBand(count, [&](int band) {
    // Neighbouring bands share the same bound, so no row is left out or painted twice: 1000 rows
    // in 3 bands split at 333 and 666.
    const int top = h * band / count, bottom = h * (band + 1) / count;
    // A view on the shared pixels, not a copy. It spans the full height so that the transform and
    // the coordinates are the same in all bands; the clip alone keeps a band to its rows.
    QImage view(px.bits, px.size.width(), h, px.bytesPerLine, px.format);
    QPainter c(&view);
    // A new painter starts with hints of its own; they are cleared so that exactly the given ones
    // apply.
    c.setRenderHints(c.renderHints(), false);
    c.setRenderHints(hints);
    // Set before the transform, so the rectangle is in device pixels. After it, the clip would be
    // scaled and could leave the band's rows.
    c.setClipRect(QRect(0, top, px.size.width(), bottom - top));
    c.setWorldTransform(transform);
    if (prepare) prepare(c, top, bottom - top);
    // Switched on after `prepare`, so that the background is filled with the caller's hints, as it
    // would be before painting the marks.
    c.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (rows[i].second < top || rows[i].first > bottom) continue;
      // A copy, because paintMark() raises the count and the other bands read the same job.
      int pins = jobs[i].pins;
      paintMark(c, *jobs[i].mark, jobs[i].drawing, pins, width, height);
    }
  });
  return count;
}

// The painter's pixels when they can take bands: a raster image painted
// without clip, view transform, opacity or another composition.
Pixels bandablePixels(QPainter& p) {
  const QPaintDevice* device = p.device();
  if (!device || device->devType() != QInternal::Image || !p.paintEngine() ||
      p.paintEngine()->type() != QPaintEngine::Raster || p.hasClipping() ||
      p.viewTransformEnabled() || p.opacity() != 1 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      device->devicePixelRatio() != 1)
    return {};
  const auto* image = static_cast<const QImage*>(device);
  // The painter draws on the data it found when it began: no detaching.
  return {const_cast<uchar*>(image->constBits()), image->size(), image->bytesPerLine(),
          image->format()};
}

}  // namespace

// Paints the marks with the one in progress on top and returns the number of bands used, 1 when a
// single painter did it. If bands are asked for but the painter's pixels do not suit them, it
// falls back to painting in order.
int paintMarks(QPainter& p, const std::vector<PlanMark>& marks, const PlanMark* inProgress,
               double width, double height, Painting painting) {
  p.setRenderHint(QPainter::Antialiasing);
  int pins = 0;
  if (painting == Painting::inBands) {
    const Pixels px = bandablePixels(p);
    if (bandable(px, p.worldTransform()))
      return paintInBands(px, p.worldTransform(), p.renderHints(),
                          jobsOf(marks, 0, inProgress, pins), width, height, {});
  }
  for (const PlanMark& m : marks) paintMark(p, m, false, pins, width, height);
  if (inProgress) paintMark(p, *inProgress, true, pins, width, height);
  return 1;
}

namespace {

// The image format of the painter's own pixels when a kept picture can be
// copied onto them unchanged, else Format_Invalid.
QImage::Format copyableFormat(QPainter& p) {
  const QPaintDevice* device = p.device();
  if (!device || !p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster)
    return QImage::Format_Invalid;
  if (device->devType() == QInternal::Image) return static_cast<const QImage*>(device)->format();
  // A raster pixmap with alpha holds premultiplied ARGB32; one without may be 16 bit.
  if (device->devType() == QInternal::Pixmap &&
      static_cast<const QPixmap*>(device)->hasAlphaChannel())
    return QImage::Format_ARGB32_Premultiplied;
  return QImage::Format_Invalid;
}

}  // namespace

// Keeps a picture of the stored marks in image_ and copies it onto the painter; the mark in
// progress is painted over the copy and is not kept. A drag therefore repaints one mark per step.
// marks_, pins_ and key_ describe what image_ holds and must change together with it.
void MarksPicture::paint(QPainter& p, const std::vector<PlanMark>& marks,
                         const PlanMark* inProgress, double width, double height,
                         const QColor& fill) {
  const QImage::Format format = copyableFormat(p);
  if (format == QImage::Format_Invalid) {
    // Where the format rules out an unchanged copy, the marks are painted directly and the kept
    // picture stays as it was.
    paintMarks(p, marks, inProgress, width, height);
    return;
  }
  const QPaintDevice& device = *p.device();
  // Whatever changes the pixels of the same marks belongs in this key; a value left out would
  // bring back an outdated picture.
  const Key key{.pixels = QSize(device.width(), device.height()),
                .format = format,
                .ratio = device.devicePixelRatio(),
                .transform = p.worldTransform(),
                .hints = p.renderHints().toInt(),
                .width = width,
                .height = height,
                .fill = fill};
  // The kept picture still serves if its marks are the unchanged beginning of the new list. With
  // 40 marks kept and a 41st added, that one alone is painted; an edited, removed or recoloured
  // mark starts the picture anew.
  const bool appended = !image_.isNull() && key == key_ && marks.size() >= marks_.size() &&
                        std::equal(marks_.begin(), marks_.end(), marks.begin());
  bool fresh = false;  // to be painted from the fill on one painter
  if (!appended) {
    if (image_.size() != key.pixels || image_.format() != key.format)
      image_ = QImage(key.pixels, key.format);
    image_.setDevicePixelRatio(key.ratio);
    // Emptied so that the loop further down begins at the first mark and the pins count from 1
    // again.
    marks_.clear();
    pins_ = 0;
    key_ = key;
    ++fullPaints_;
    const Pixels px{image_.bits(), image_.size(), image_.bytesPerLine(), image_.format()};
    if (key.ratio == 1 && bandable(px, key.transform)) {
      // The pixels of painting all marks on one painter after filling, band by band.
      bands_ = paintInBands(px, key.transform, p.renderHints(), jobsOf(marks, 0, nullptr, pins_),
                            width, height, [&](QPainter& c, int top, int rows) {
                              // Clears this band's rows directly in memory. The fill below may
                              // cover less than the image or be missing, and a reused image still
                              // holds the old marks.
                              QImage(px.bits + top * px.bytesPerLine, px.size.width(), rows,
                                     px.bytesPerLine, px.format)
                                  .fill(Qt::transparent);
                              if (!fill.isValid()) return;
                              // Source replaces the pixels, so a translucent fill ends up with its
                              // own alpha instead of being blended; the marks need SourceOver
                              // again.
                              c.setCompositionMode(QPainter::CompositionMode_Source);
                              c.fillRect(QRect(0, 0, qRound(width), qRound(height)), fill);
                              c.setCompositionMode(QPainter::CompositionMode_SourceOver);
                            });
      // Records the marks as painted, so the block for added marks below is skipped.
      marks_ = marks;
    } else {
      image_.fill(Qt::transparent);
      bands_ = 1;
      fresh = true;
    }
  }
  // Reached with a fresh image, where marks_ is empty and all marks are painted, or with a kept
  // one that lacks the marks at the end. pins_ carries on from the last stored pin.
  if (fresh || marks.size() > marks_.size()) {
    QPainter c(&image_);
    c.setRenderHints(c.renderHints(), false);
    c.setRenderHints(p.renderHints());
    c.setWorldTransform(key.transform);
    if (fresh) {
      // As the item fills its pixels before it paints.
      c.setCompositionMode(QPainter::CompositionMode_Source);
      if (fill.isValid()) c.fillRect(QRect(0, 0, qRound(width), qRound(height)), fill);
      c.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    c.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = marks_.size(); i < marks.size(); ++i)
      paintMark(c, marks[i], false, pins_, width, height);
    marks_.insert(marks_.end(), marks.begin() + static_cast<std::ptrdiff_t>(marks_.size()),
                  marks.end());
  }
  p.save();
  p.resetTransform();
  // Copies transparent pixels as well, so the result does not depend on what the painter held
  // before. The kept picture is already transformed, hence the reset.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QPointF(0, 0), image_);
  p.restore();
  p.setRenderHint(QPainter::Antialiasing);
  // A copy of the count, as the mark in progress must not raise the number kept for the stored
  // marks.
  int pins = pins_;
  if (inProgress) paintMark(p, *inProgress, true, pins, width, height);
}

}  // namespace plan

// ---- the editor ----

void PlanEditorModel::componentComplete() {
  complete_ = true;
  load();
  emit changed();
}

void PlanEditorModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  if (context_) disconnect(context_, nullptr, this, nullptr);
  context_ = context;
  if (context_) {
    connect(context_, &StoreContext::changed, this, &PlanEditorModel::changed);
    connect(context_, &StoreContext::storeChanged, this, &PlanEditorModel::changed);
  }
  emit inputChanged();
}

// Just notes which page is meant; reading the picture of a page is left to load().
void PlanEditorModel::setPage(int page) {
  if (page == page_) return;
  page_ = page;
  emit changed();
}

// Looked up anew on each call. The functions below treat the result as a short-lived pointer into
// the store and copy what they need before saving.
const Project* PlanEditorModel::project() const {
  Store* s = context_ ? context_->store() : nullptr;
  return s ? s->project(projectId_.toStdString()) : nullptr;
}

// A plan is identified by its attachment and its page together, as a sheet may hold several pages
// of one file as separate plans. Null if the store, project, sheet or plan is not there.
const SheetPlan* PlanEditorModel::plan() const {
  const Project* p = project();
  const MeasurementSheet* sheet = p ? p->sheetOf(sheetId_.toStdString()) : nullptr;
  if (!sheet) return nullptr;
  for (const SheetPlan& pl : sheet->plans)
    if (qstr(pl.attachmentId) == attachmentId_ && static_cast<int>(pl.page) == page_) return &pl;
  return nullptr;
}

std::string PlanEditorModel::planName() const {
  const SheetPlan* p = plan();
  return p ? p->name : "";
}

QString PlanEditorModel::title() const {
  const SheetPlan* p = plan();
  if (!p) return "Plan";
  std::string t = p->name;
  // A file of one page shows the bare name; otherwise it reads like "EG · Seite 2 von 5".
  if (pageCount_ >= 2)
    t += " · Seite " + std::to_string(page_) + " von " + std::to_string(pageCount_);
  return qstr(t);
}

// Needs both a sheet still in draft and the user's right to write projects; otherwise taps just
// pick marks.
bool PlanEditorModel::editable() const {
  Store* s = context_ ? context_->store() : nullptr;
  const Project* p = project();
  const MeasurementSheet* sheet = p ? p->sheetOf(sheetId_.toStdString()) : nullptr;
  return s && sheet && s->sheetState(*sheet) == SheetState::draft &&
         s->can(Permission::projectsWrite);
}

void PlanEditorModel::setTool(const QString& tool) {
  if (tool == tool_) return;
  tool_ = tool;
  // An unfinished drawing belongs to the tool it was begun with. Dropping it here lets tap() add
  // to progress_ without checking its kind.
  progress_.reset();
  emit changed();
}

void PlanEditorModel::setColor(qint64 color) {
  color_ = color;
  emit changed();
}

void PlanEditorModel::setOz(const QString& oz) {
  oz_ = oz;
  emit changed();
}

int PlanEditorModel::markCount() const {
  const SheetPlan* p = plan();
  return p ? static_cast<int>(p->marks.size()) : 0;
}

QString PlanEditorModel::hint() const {
  const std::string n = counted(markCount(), "Markierung", "Markierungen");
  // Without the right to edit, the tool does not matter and the number of marks is shown alone.
  if (!editable()) return qstr(n);
  if (tool_ == "pin") return "In den Plan tippen, um einen Pin zu setzen.";
  if (tool_ == "text") return "In den Plan tippen, um einen Text zu setzen.";
  if (tool_ == "line") return "Punkte der Linie antippen, dann „fertig“.";
  if (tool_ == "area") return "Eckpunkte der Fläche antippen, dann „fertig“.";
  if (tool_ == "freehand") return "Mit gedrückter Maustaste oder dem Finger zeichnen.";
  return qstr("Verschieben und zoomen. Markierung antippen zum Bearbeiten. " + n + ".");
}

QString PlanEditorModel::finishLabel() const {
  if (!progress_) return {};
  return qstr(std::string(label(progress_->kind)) + " fertig (" +
              std::to_string(progress_->points.size()) + ")");
}

QVariantList PlanEditorModel::ozList() const {
  const Project* p = project();
  return p ? ozOptions(*p) : QVariantList();
}

const std::vector<PlanMark>& PlanEditorModel::marks() const {
  // The function returns a reference, so the case without a plan needs an empty list that outlives
  // the call.
  static const std::vector<PlanMark> none;
  const SheetPlan* p = plan();
  return p ? p->marks : none;
}

// The way by which the editor's changes to a plan reach the store: `edit` works on the plan inside
// a copy of the project, and the sheet goes to the store with `what` as the description. Returns
// false if there is nothing to edit or the store call fails.
bool PlanEditorModel::save(const std::function<void(SheetPlan&)>& edit, const std::string& what) {
  Store* s = context_ ? context_->store() : nullptr;
  const Project* stored = project();
  if (!s || !stored || !stored->sheetOf(sheetId_.toStdString()) || !plan()) return false;
  // The stored project stays untouched until the store accepts the copy.
  Project copy = *stored;
  MeasurementSheet& sheet = *copy.sheetOf(sheetId_.toStdString());
  for (SheetPlan& pl : sheet.plans)
    if (qstr(pl.attachmentId) == attachmentId_ && static_cast<int>(pl.page) == page_) {
      edit(pl);
      break;
    }
  const MeasurementSheet changedSheet = sheet;
  const bool ok = storeCall(context_, [&] { s->saveSheet(copy, changedSheet, what); });
  // Sent after a failure too, so that the views show what the store really holds.
  emit changed();
  return ok;
}

// The answer tells the page what to do next: empty for nothing, "ask" to request a text, "edit"
// with the index of the mark that was hit. A pin is stored at once, while points of a line or area
// gather in progress_ until finish().
QVariantMap PlanEditorModel::tap(double x, double y, double width, double height, double zoom) {
  if (!plan()) return {};
  const auto kind = kindOfTool(tool_);
  const plan::Point p = plan::norm(x, y, width, height);
  if (kind && editable()) {
    switch (*kind) {
      case PlanMarkKind::pin: {
        PlanMark m{
            .kind = PlanMarkKind::pin, .color = color_, .points = {p}, .oz = oz_.toStdString()};
        save([&](SheetPlan& pl) { pl.marks.push_back(m); }, "Plan " + planName() + ": Pin gesetzt");
        return {};
      }
      case PlanMarkKind::text:
        return {{"ask", "text"}, {"initial", oz_}};
      case PlanMarkKind::line:
      case PlanMarkKind::area:
        // Colour and oz are taken at the first point; changing them while drawing affects the next
        // mark.
        if (!progress_)
          progress_ = PlanMark{.kind = *kind, .color = color_, .oz = oz_.toStdString()};
        progress_->points.push_back(p);
        emit changed();
        return {};
      case PlanMarkKind::freehand:
        // A freehand line comes from dragStart(), dragMove() and dragEnd(); a plain tap with this
        // tool does nothing.
        return {};
    }
  }
  // Reached without a drawing tool or without the right to edit. The index refers to the plan's
  // current marks and is what mark(), editMark() and deleteMark() take.
  const int picked = plan::hit(plan()->marks, x, y, width, height, zoom);
  if (picked < 0) return {};
  return {{"edit", picked}};
}

bool PlanEditorModel::addText(const QString& textIn, double x, double y, double width,
                              double height) {
  const std::string t = textIn.trimmed().toStdString();
  // A text of blanks alone is refused, as it would leave a mark with nothing of its own to show.
  if (t.empty() || !editable()) return false;
  PlanMark m{.kind = PlanMarkKind::text,
             .color = color_,
             .points = {plan::norm(x, y, width, height)},
             .label = t,
             .oz = oz_.toStdString()};
  return save([&](SheetPlan& pl) { pl.marks.push_back(m); },
              "Plan " + planName() + ": Text „" + t + "“");
}

bool PlanEditorModel::finish() {
  if (!progress_) return false;
  const int minimum = plan::minimumPoints(progress_->kind);
  const std::string kindText(label(progress_->kind));
  // The drawing is kept, so the user can set the missing points and try again.
  if (static_cast<int>(progress_->points.size()) < minimum) {
    if (context_)
      context_->toast(
          qstr(kindText + ": mindestens " + std::to_string(minimum) + " Punkte setzen."), true);
    return false;
  }
  const PlanMark m = *progress_;
  // Cleared before saving: save() emits changed(), and the painter would otherwise show the mark
  // twice, stored and in progress.
  progress_.reset();
  return save([&](SheetPlan& pl) { pl.marks.push_back(m); },
              "Plan " + planName() + ": " + kindText + " gezeichnet");
}

void PlanEditorModel::discard() {
  progress_.reset();
  emit changed();
}

bool PlanEditorModel::removeLast() {
  const SheetPlan* p = plan();
  if (!p || p->marks.empty()) return false;
  // Read before saving, as the mark is gone from the list afterwards.
  const std::string kindText(label(p->marks.back().kind));
  return save([](SheetPlan& pl) { pl.marks.pop_back(); },
              "Plan " + planName() + ": " + kindText + " entfernt");
}

void PlanEditorModel::dragStart(double x, double y, double width, double height) {
  // The other tools leave drags alone and keep what they have in progress.
  if (tool_ != "freehand" || !editable() || !plan()) return;
  dragWidth_ = width;
  dragHeight_ = height;
  progress_ = PlanMark{.kind = PlanMarkKind::freehand,
                       .color = color_,
                       .points = {plan::norm(x, y, width, height)},
                       .oz = oz_.toStdString()};
  emit changed();
}

void PlanEditorModel::dragMove(double x, double y, double width, double height) {
  if (!progress_ || progress_->kind != PlanMarkKind::freehand) return;
  const plan::Point p = plan::norm(x, y, width, height);
  // progress_ has at least the point from dragStart(), so back() is valid.
  if (!plan::farEnough(progress_->points.back(), p, width, height)) return;
  progress_->points.push_back(p);
  emit changed();
}

bool PlanEditorModel::dragEnd() {
  if (!progress_ || progress_->kind != PlanMarkKind::freehand) return false;
  const PlanMark m = *progress_;
  progress_.reset();
  emit changed();
  // A press without real movement leaves a single point and is dropped without storing anything.
  if (m.points.size() < 2) return false;
  return save([&](SheetPlan& pl) { pl.marks.push_back(m); },
              "Plan " + planName() + ": Freihand gezeichnet");
}

QVariantMap PlanEditorModel::mark(int index) const {
  const SheetPlan* p = plan();
  if (!p || index < 0 || index >= static_cast<int>(p->marks.size())) return {};
  const PlanMark& m = p->marks[static_cast<std::size_t>(index)];
  return {{"title", qstr("Markierung: " + std::string(label(m.kind)))},
          {"label", qstr(m.label)},
          {"oz", qstr(m.oz)},
          {"color", static_cast<qint64>(m.color)}};
}

bool PlanEditorModel::editMark(int index, const QString& labelText, const QString& oz,
                               qint64 color) {
  const SheetPlan* p = plan();
  if (!p || index < 0 || index >= static_cast<int>(p->marks.size())) return false;
  // The mark is found again by its id in the copy that save() edits, not by its position. The id
  // is copied because `p` points into the stored project.
  const std::string id = p->marks[static_cast<std::size_t>(index)].id;
  return save(
      [&](SheetPlan& pl) {
        for (PlanMark& m : pl.marks) {
          if (m.id != id) continue;
          // Label and oz are replaced together; an emptied label makes the painter show the oz
          // instead.
          m.label = labelText.trimmed().toStdString();
          m.oz = oz.toStdString();
          m.color = color;
        }
      },
      "Plan " + planName() + ": Markierung geändert");
}

bool PlanEditorModel::deleteMark(int index) {
  const SheetPlan* p = plan();
  if (!p || index < 0 || index >= static_cast<int>(p->marks.size())) return false;
  const std::string id = p->marks[static_cast<std::size_t>(index)].id;
  return save([&](SheetPlan& pl) { std::erase_if(pl.marks, [&](auto& m) { return m.id == id; }); },
              "Plan " + planName() + ": Markierung gelöscht");
}

// Four answers are possible: "none" if there is nothing to change, "error" if another plan of the
// sheet already shows that page of the file, an empty map if the change needs no question, and the
// text of a question if marks would move to the other page.
QVariantMap PlanEditorModel::pageQuestion(int page) const {
  const SheetPlan* p = plan();
  if (!p || page == page_) return {{"none", true}};
  const Project* pr = project();
  const MeasurementSheet* sheet = pr ? pr->sheetOf(sheetId_.toStdString()) : nullptr;
  // `sheet` is not null here, since plan() has just found its result in the same sheet.
  for (const SheetPlan& other : sheet->plans)
    if (&other != p && other.attachmentId == p->attachmentId &&
        static_cast<int>(other.page) == page)
      return {{"error",
               qstr("Seite " + std::to_string(page) + " ist schon als eigener Plan im Blatt.")}};
  if (p->marks.empty()) return {};
  return {{"title", "Seite wechseln?"},
          {"message", qstr("Die " +
                           counted(p->marks.size(), "Markierung bleibt an ihrer Stelle und liegt",
                                   "Markierungen bleiben an ihrer Stelle und liegen") +
                           " dann auf Seite " + std::to_string(page) + ".")},
          {"ok", "Wechseln"}};
}

bool PlanEditorModel::changePage(int page) {
  const QVariantMap q = pageQuestion(page);
  // Only "none" and "error" stop the change. A question does not, so the caller has to ask it
  // through pageQuestion() beforehand.
  if (q.contains("none")) return false;
  if (q.contains("error")) {
    if (context_) context_->toast(q["error"].toString(), true);
    return false;
  }
  const std::string name = planName();
  const int before = page_;
  if (!save([&](SheetPlan& pl) { pl.page = page; },
            "Plan " + name + ": Seite " + std::to_string(page))) {
    page_ = before;
    return false;
  }
  // Follows the save because save() finds the plan by the old page number; from here on plan()
  // finds it under the new one.
  page_ = page;
  // The old page's picture is removed at once, so the marks do not lie on the wrong page while the
  // new one is rendered.
  image_ = {};
  emit imageChanged();
  emit changed();
  load();
  return true;
}

// Reads the file from the store on the calling thread and renders and decodes it on a worker; the
// results are put into the members after the co_await.
QCoro::Task<> PlanEditorModel::load() {
  QPointer<PlanEditorModel> self(this);
  // Raised before the first exit, so a load that finds no file also makes an earlier one still
  // running drop its result.
  const int run = ++loadRun_;
  Store* s = context_ ? context_->store() : nullptr;
  auto bytes = s ? s->sheetFile(attachmentId_.toStdString()) : std::nullopt;
  if (!bytes) {
    loadError_ = "Die Plandatei fehlt in der Dateiablage.";
    emit imageChanged();
    co_return;
  }
  struct Loaded {
    QImage image{};
    int pages = 1;
    QString error{};
  };
  const int page = page_;
  // The future first: g++ 12 destroys temporaries of a co_await expression twice.
  QFuture<Loaded> loading = QtConcurrent::run([file = std::move(*bytes), page] {
    const auto rendered = planImage(file, page);
    if (!rendered) return Loaded{.error = "Der Plan lässt sich auf diesem Gerät nicht darstellen."};
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(rendered->image.data()),
                                    static_cast<int>(rendered->image.size()));
    if (image.isNull()) return Loaded{.error = "Der Plan lässt sich nicht lesen."};
    return Loaded{.image = std::move(image), .pages = rendered->pages};
  });
  Loaded loaded = co_await loading;
  // `self` has to be tested first: once the editor is gone, loadRun_ may not be read either.
  if (!self || run != loadRun_) co_return;  // closed, or a later load took over
  loadError_ = loaded.error;
  image_ = std::move(loaded.image);
  pageCount_ = std::max(1, loaded.pages);
  emit imageChanged();
  // The number of pages appears in the title, which follows changed() and not imageChanged().
  emit changed();
}

// ---- the painted items ----

PlanPicture::PlanPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void PlanPicture::setEditor(PlanEditorModel* editor) {
  if (editor == editor_) return;
  if (editor_) disconnect(editor_, nullptr, this, nullptr);
  editor_ = editor;
  // Listens to imageChanged() alone, so setting or dragging marks does not draw the large plan
  // picture again.
  if (editor_) connect(editor_, &PlanEditorModel::imageChanged, this, [this] { update(); });
  emit editorChanged();
  update();
}

void PlanPicture::paint(QPainter* painter) {
  if (!editor_ || editor_->image().isNull()) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  // Stretched to the item's size. The marks are fractions of their own item's size, so both items
  // must cover the same area for the marks to sit right.
  painter->drawImage(QRectF(0, 0, width(), height()), editor_->image());
}

PlanMarksPainter::PlanMarksPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void PlanMarksPainter::setEditor(PlanEditorModel* editor) {
  if (editor == editor_) return;
  if (editor_) disconnect(editor_, nullptr, this, nullptr);
  editor_ = editor;
  // changed() also comes with each point of a drag; MarksPicture keeps these repaints cheap.
  if (editor_) connect(editor_, &PlanEditorModel::changed, this, [this] { update(); });
  emit editorChanged();
  update();
}

void PlanMarksPainter::paint(QPainter* painter) {
  if (!editor_) return;
  const auto& progress = editor_->inProgress();
  // The fill colour is handed on because the kept picture replaces the item's pixels, including
  // the background already filled in.
  picture_.paint(*painter, editor_->marks(), progress ? &*progress : nullptr, width(), height(),
                 fillColor());
}

namespace {

// Tells, from the event loop, once the watched page has left the shell's
// stack, or the shell itself went.
class PageLeftWatch : public QObject {
  Q_OBJECT

 public:
  PageLeftWatch(QObject* shell, QObject* page) : page_(page) {
    // Connected by name because pageClosed is looked up on the shell's type at run time; a changed
    // name or parameter there shows up as a warning, not as an error in compiling.
    connect(shell, SIGNAL(pageClosed(QVariant)), this, SLOT(closed(QVariant)));
    connect(shell, &QObject::destroyed, this, &PageLeftWatch::left, Qt::QueuedConnection);
  }

 signals:
  void left();

 private slots:
  void closed(const QVariant& page) {
    // The page may arrive wrapped as a JavaScript value or as a plain object pointer, depending on
    // how QML passes it.
    QObject* gone = page.metaType() == QMetaType::fromType<QJSValue>()
                        ? page.value<QJSValue>().toQObject()
                        : page.value<QObject*>();
    // Not inside the stack's own change: the waiter may push the next page.
    if (gone == page_) QMetaObject::invokeMethod(this, &PageLeftWatch::left, Qt::QueuedConnection);
  }

 private:
  // Serves for comparing addresses alone and is not dereferenced, so the page may already be
  // destroyed.
  const QObject* page_;
};

}  // namespace

// Pushes the editor page onto the shell's stack and completes once it has been left, so a caller
// can await it and then go on. Completes at once without a shell or if the push yields no page.
// The strings are taken by value, as a coroutine's reference parameters may not outlive its
// suspension.
QCoro::Task<> openPlanEditor(QQuickItem* context, QString projectId, QString sheetId,
                             QString attachmentId, int page) {
  QQuickItem* shell = shellOf(context);
  if (!shell) co_return;
  const QVariantMap properties{{"storeContext", QVariant::fromValue(storeContextOf(context))},
                               {"projectId", projectId},
                               {"sheetId", sheetId},
                               {"attachmentId", attachmentId},
                               {"planPage", page}};
  QVariant pushed;
  QMetaObject::invokeMethod(shell, "push", Q_RETURN_ARG(QVariant, pushed),
                            Q_ARG(QVariant, QString("qrc:/Korvane/Shell/PlanEditorPage.qml")),
                            Q_ARG(QVariant, properties), Q_ARG(QVariant, QVariant()));
  QObject* editor = pushed.value<QObject*>();
  if (!editor) co_return;
  // Lives in the coroutine's frame until the wait is over; its connections end with it. It is made
  // directly after the push, before control returns to the event loop.
  PageLeftWatch watch(shell, editor);
  co_await qCoro(&watch, &PageLeftWatch::left);
}

}  // namespace korvane::ui

#include "plan_markup_ui.moc"
