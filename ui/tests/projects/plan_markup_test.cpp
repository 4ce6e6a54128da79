// The plan markup editor: its geometry, its model over the repository and
// the painter on pixels.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "ui/projects/measurement_ui_photos.h"
#include "ui/projects/plan_markup_ui.h"
#include "ui/tests/projects/project_fixture.h"

namespace korvane::ui {
namespace {

// Makes the simplest mark, a pin with one point. Points are fractions of the plan from 0 to 1, so
// the same pin is used with boxes of different sizes in the tests below.
PlanMark pinAt(double x, double y, std::string oz = {}) {
  return PlanMark{.kind = PlanMarkKind::pin, .points = {{x, y}}, .oz = std::move(oz)};
}

TEST(PlanGeometry, NormClampsToThePlanBox) {
  struct Case {
    double x, y;
    plan::Point expected;
  };
  // Each axis is divided by its own side and clamped by itself: 200 of 400 is 0.5 and 50 of 200 is
  // 0.25, while -5 becomes 0 and 250 of 200 becomes 1.
  const Case cases[] = {{400, 200, {1, 1}},
                        {0, 0, {0, 0}},
                        {200, 50, {0.5, 0.25}},
                        {-5, 250, {0, 1}},
                        {450, -1, {1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(plan::norm(c.x, c.y, 400, 200), c.expected);
  }
}

// The reach is fixed on the screen, so in plan units it shrinks with the zoom: 18 units at zoom 1,
// but 18 / 12 = 1.5 at zoom 12.
TEST(PlanGeometry, HitWithin18ScreenPixelsAtAnyZoom) {
  const std::vector<PlanMark> marks{pinAt(0.5, 0.5)};
  struct Case {
    double zoom, dx;
    int expected;
  };
  const Case cases[] = {{1, 18, 0}, {1, 19, -1}, {12, 18.0 / 12, 0}, {12, 19.0 / 12, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.zoom) + " " + std::to_string(c.dx));
    // The pin lies at 200, 200 in a box of 400. The result is the index of the mark, or -1 when
    // none is near enough.
    EXPECT_EQ(plan::hit(marks, 200 + c.dx, 200, 400, 400, c.zoom), c.expected);
  }
}

TEST(PlanGeometry, TiesGoToTheLaterMarkAndAreasCountInside) {
  // Both pins are 5 units away; the later one in the list wins.
  EXPECT_EQ(plan::hit({pinAt(0.5, 0.5), pinAt(0.5, 0.5)}, 205, 200, 400, 400, 1), 1);
  const std::vector<std::pair<double, double>> square{
      {0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}};
  const PlanMark area{.kind = PlanMarkKind::area, .points = square};
  const PlanMark line{.kind = PlanMarkKind::line, .points = square};
  // The middle is 160 units from the nearest edge of the square, far beyond the reach, so the area
  // is hit by its inside alone and the line is not hit.
  EXPECT_EQ(plan::hit({area}, 200, 200, 400, 400, 1), 0);
  EXPECT_EQ(plan::hit({line}, 200, 200, 400, 400, 1), -1);
  // The closing edge counts for an area only.
  EXPECT_EQ(plan::hit({area}, 25, 200, 400, 400, 1), 0);
  // The left side runs at x = 40 and exists only as the closing edge. The area was hit from
  // outside, 15 units away; the line is missed at 10 units because it has no such edge.
  EXPECT_EQ(plan::hit({line}, 30, 200, 400, 400, 1), -1);
  // A mark without points must neither be hit nor break the search, even at the origin.
  EXPECT_EQ(plan::hit({PlanMark{.kind = PlanMarkKind::line}}, 0, 0, 400, 400, 1), -1);
  EXPECT_EQ(plan::minimumPoints(PlanMarkKind::area), 3);
  EXPECT_EQ(plan::minimumPoints(PlanMarkKind::line), 2);
  // The distance is the sum of both axes and must be more than 3: 2 + 1 is not enough, 2 + 1.1 is.
  // The straight distances, about 2.2 and 2.3, would both stay below the limit.
  EXPECT_FALSE(plan::farEnough({0.5, 0.5}, {0.5 + 2.0 / 400, 0.5 + 1.0 / 400}, 400, 400));
  EXPECT_TRUE(plan::farEnough({0.5, 0.5}, {0.5 + 2.0 / 400, 0.5 + 1.1 / 400}, 400, 400));
}

// Paints on white, so a pixel that is not white shows that something was painted there. The
// progress mark is handed over apart from the finished ones.
QImage painted(const std::vector<PlanMark>& marks, const PlanMark* progress = nullptr,
               int size = 400) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  plan::paintMarks(p, marks, progress, size, size);
  return image;
}

// The edges of a QRect from bottom() and right() still belong to it, hence <= in both loops.
bool whiteIn(const QImage& image, const QRect& r) {
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return false;
  return true;
}

TEST(PlanPainter, PinsNumberedLabelledAndPlacedByFractions) {
  // Centred at any size.
  for (int size : {400, 1600}) {
    const QImage image = painted({pinAt(0.5, 0.5)}, nullptr, size);
    // The point 9 units left of the centre is red at both sizes, and the square further out is
    // white: a pin keeps its size while the plan grows.
    EXPECT_EQ(image.pixel(size / 2 - 9, size / 2), QColor(0xD3, 0x2F, 0x2F).rgb()) << size;
    EXPECT_TRUE(whiteIn(image, QRect(size / 2 - 30, size / 2 - 30, 10, 10))) << size;
  }
  // A pin shows its OZ beside it when it has no label; with neither only its number.
  const QRect beside(214, 193, 40, 14);
  EXPECT_FALSE(whiteIn(painted({pinAt(0.5, 0.5, "01.0010")}), beside));
  EXPECT_TRUE(whiteIn(painted({pinAt(0.5, 0.5)}), beside));
  // Three pins: after the second goes, the third shows the number 2.
  const PlanMark a = pinAt(0.1, 0.1), b = pinAt(0.3, 0.1), c = pinAt(0.5, 0.5);
  const QRect atC(190, 190, 21, 21);
  const QImage third = painted({a, b, c}).copy(atC);
  const QImage second = painted({a, c}).copy(atC);
  // The pin is at the same place in both pictures, so the difference is its number.
  EXPECT_NE(third, second);
  // The number comes from the position in the list and not from the mark: behind another first pin
  // the same pin looks identical.
  EXPECT_EQ(second, painted({pinAt(0.9, 0.9), c}).copy(atC));
}

TEST(PlanPainter, AnAreaIsFilledOnlyOnceFinished) {
  PlanMark area{.kind = PlanMarkKind::area,
                .color = 0xFF1976D2,
                .points = {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}}};
  // The area is passed as the mark in progress, with an empty list of finished ones; its middle
  // must stay white.
  const QImage drawing = painted({}, &area);
  EXPECT_EQ(drawing.pixel(200, 200), qRgb(255, 255, 255));
  EXPECT_NE(drawing.pixel(80, 80), qRgb(255, 255, 255));  // a point circle on the corner
  const QImage done = painted({area});
  EXPECT_NE(done.pixel(200, 200), qRgb(255, 255, 255));
  // More blue than red: the filling takes its tint from the colour of the mark.
  EXPECT_GT(qBlue(done.pixel(200, 200)), qRed(done.pixel(200, 200)));
}

// The painted item's pixels as its scene-graph node prepares them before it
// asks the item to paint: scaled to the device pixels, clipped to a partial
// update, filled. They are kept from frame to frame.
struct NodePixels {
  // Chooses which of the two buffers below is used; the format has no meaning for a pixmap.
  bool pixmap;
  QImage::Format format;
  QImage image{};
  QPixmap pix{};

  // Gives a fresh buffer. It has to be filled, since the pixels of a new QImage are not
  // initialised.
  void resize(QSize pixels) {
    if (pixmap) {
      pix = QPixmap(pixels);
      pix.fill(Qt::transparent);
    } else {
      image = QImage(pixels, format);
      image.fill(Qt::transparent);
    }
  }
  template <class Paint>
  void frame(double scale, QSizeF size, QRect clip, const QColor& fill, Paint paint) {
    QPainter p;
    if (pixmap)
      p.begin(&pix);
    else
      p.begin(&image);
    // Scaling comes before the clip and the filling, so both are given in logical units and not in
    // device pixels.
    p.scale(scale, scale);
    const QRect all(0, 0, qRound(size.width()), qRound(size.height()));
    if (!clip.isNull()) p.setClipRect(clip);
    // Source replaces what the last frame left behind. With SourceOver a transparent fill would
    // change nothing, and the old marks would show through.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(clip.isNull() ? all : clip, fill);
    // Back to normal blending before the item paints, or half-transparent marks would replace the
    // ground instead of covering it.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paint(p);
  }
  QByteArray bytes() const {
    const QImage i = pixmap ? pix.toImage() : image;
    // This constructor copies the bytes, so the result outlives the local image.
    return QByteArray(reinterpret_cast<const char*>(i.constBits()), i.sizeInBytes());
  }
};

// Three buffers get the same frames: painted by one thread, in bands, and through the kept
// picture. The counter of full paints shows besides that the kept marks are really reused.
TEST(PlanPainter, TheKeptMarksGiveTheSamePixelsAsPaintingAll) {
  const auto mark = [](PlanMarkKind kind, std::vector<plan::Point> points, std::string label,
                       std::string oz = {}, std::int64_t color = 0xFFD32F2F) {
    return PlanMark{
        .kind = kind, .color = color, .points = std::move(points), .label = label, .oz = oz};
  };
  // One mark of each kind, and a second pin at the end so that a change in the numbering can be
  // seen.
  const std::vector<PlanMark> start{
      pinAt(0.1, 0.1, "01.0010"),
      mark(PlanMarkKind::area, {{0.2, 0.2}, {0.6, 0.25}, {0.5, 0.7}}, "Decke", "", 0xFF1976D2),
      mark(PlanMarkKind::line, {{0.1, 0.9}, {0.9, 0.8}}, "", "02.0010"),
      mark(PlanMarkKind::freehand, {{0.7, 0.1}, {0.72, 0.15}, {0.75, 0.13}, {0.8, 0.3}}, ""),
      mark(PlanMarkKind::text, {{0.4, 0.45}}, "Achse 2", "", 0xFF2E7D32),
      pinAt(0.55, 0.3)};
  // Serves first as the line being drawn and later, unchanged, as a finished mark.
  const PlanMark line = mark(PlanMarkKind::line, {{0.3, 0.3}, {0.45, 0.6}, {0.52, 0.61}}, "");
  struct Device {
    const char* name;
    bool pixmap;
    QImage::Format format;
    QColor fill;
  };
  const Device devices[] = {
      {"window's texture", false, QImage::Format_ARGB32_Premultiplied, Qt::transparent},
      {"software pixmap", true, QImage::Format_Invalid, Qt::transparent},
      {"RGBA texture filled white", false, QImage::Format_RGBA8888_Premultiplied, Qt::white}};
  for (const Device& d : devices) {
    SCOPED_TRACE(d.name);
    NodePixels all{d.pixmap, d.format}, banded{d.pixmap, d.format}, kept{d.pixmap, d.format};
    std::vector<PlanMark> marks = start;
    // Lives through the frames of one device, since its kept state is what is being tested; the
    // next device starts with a new one.
    plan::MarksPicture picture;
    // The frames read scale and size by reference, so resize() has to run before the first of
    // them.
    double scale = 0;
    QSizeF size;
    // One frame each way; the bands and the kept marks must give the pixels
    // of one painter byte for byte.
    const auto frame = [&](const char* step, const PlanMark* progress, QRect clip = {}) {
      SCOPED_TRACE(step);
      all.frame(scale, size, clip, d.fill, [&](QPainter& p) {
        plan::paintMarks(p, marks, progress, size.width(), size.height(),
                         plan::Painting::onThisThread);
      });
      int bands = 0;
      banded.frame(scale, size, clip, d.fill, [&](QPainter& p) {
        bands = plan::paintMarks(p, marks, progress, size.width(), size.height());
      });
      kept.frame(scale, size, clip, d.fill, [&](QPainter& p) {
        // The picture is told the fill colour, because its kept marks must blend with the ground
        // as in a direct paint.
        picture.paint(p, marks, progress, size.width(), size.height(), d.fill);
      });
      EXPECT_EQ(all.bytes(), banded.bytes());
      EXPECT_EQ(all.bytes(), kept.bytes());
      // A clipped painter, or one on a pixmap, paints on its own thread.
      EXPECT_EQ(bands > 1, !d.pixmap && clip.isNull());
      // Unlike the direct paint above, the picture works in bands for a pixmap and a clipped
      // painter too.
      EXPECT_GT(picture.bands(), 1);
    };
    // Replaces the three buffers together. The picture is not told; it has to notice the new size
    // at the next paint.
    const auto resize = [&](double s, QSizeF to) {
      scale = s;
      size = to;
      const QSize pixels(qRound(to.width() * s), qRound(to.height() * s));
      all.resize(pixels);
      banded.resize(pixels);
      kept.resize(pixels);
    };
    resize(1, {300, 200});
    frame("fresh", nullptr);
    frame("drawing a line", &line);
    frame("a point more", &line, QRect(80, 50, 90, 80));
    // Three frames and one full paint: a change to the line in progress, or a clip, does not cost
    // the kept marks.
    EXPECT_EQ(picture.fullPaints(), 1);
    // Marks added at the end are painted onto the kept ones, the pin numbered on.
    marks.push_back(line);
    marks.push_back(pinAt(0.9, 0.5, "03.0010"));
    frame("two marks added", nullptr);
    EXPECT_EQ(picture.fullPaints(), 1);
    // The first pin removed: the other pins are numbered anew.
    marks.erase(marks.begin());
    frame("a mark removed", &line);
    EXPECT_EQ(picture.fullPaints(), 2);
    // The number of marks stays the same here, so the change can be found by their content alone.
    marks[1].label = "Wand";
    frame("a label changed", nullptr);
    EXPECT_EQ(picture.fullPaints(), 3);
    // Twice the device pixels, then a fractional size as a fitted plan has.
    resize(2, {300, 200});
    frame("device pixel ratio 2", &line);
    // A box that is not a whole number of pixels: 287.5 × 191.6 is painted into an image of 288 ×
    // 192.
    resize(1, {287.5, 191.6});
    frame("fitted box", nullptr);
    // The three from before plus one for the new scale and one for the new box.
    EXPECT_EQ(picture.fullPaints(), 5);
  }
}

// Marks of every kind in a grid, most of them across the edge of a band.
TEST(PlanPainter, BandsGiveThePixelsOfOnePainter) {
  std::vector<PlanMark> marks;
  for (int i = 0; i < 300; ++i) {
    // A grid of 20 columns and 15 rows. i / 20 is a division of integers and gives the row; the
    // small shift by i % 7 keeps the marks of a row from lying at one height.
    const double x = (i % 20) / 20.0 + 0.01, y = (i / 20) / 15.0 + 0.003 * (i % 7);
    // The kinds, colours, labels and numbers repeat at different steps, so they meet in many
    // combinations.
    PlanMark m{.kind = static_cast<PlanMarkKind>(i % 5),
               .color = plan::kPalette[i % 6].argb,
               .points = {{x, y}},
               .label = i % 4 ? "" : "Achse " + std::to_string(i),
               .oz = i % 3 ? "" : "01." + std::to_string(1000 + i)};
    // Pins and texts stay at their one point; the other kinds get seven more, a short zigzag.
    if (m.kind != PlanMarkKind::pin && m.kind != PlanMarkKind::text)
      for (int k = 1; k < 8; ++k) m.points.push_back({x + k * 0.004, y + (k % 3) * 0.012});
    marks.push_back(std::move(m));
  }
  // Reaches from a tenth to nine tenths of the height, and so across the edges between bands.
  const PlanMark progress{.kind = PlanMarkKind::area,
                          .color = plan::kPalette[1].argb,
                          .points = {{0.1, 0.1}, {0.5, 0.4}, {0.2, 0.9}}};
  struct Case {
    const char* name;
    QSizeF box;
    double scale;
    QImage::Format format;
  };
  // The second case has the same 900 × 600 pixels as the first but reaches them by scaling, and
  // the third has a box with fractions.
  const Case cases[] = {{"window's texture", {900, 600}, 1, QImage::Format_ARGB32_Premultiplied},
                        {"twice the pixels", {450, 300}, 2, QImage::Format_ARGB32_Premultiplied},
                        {"fitted box, RGBA", {871.5, 583.3}, 1, QImage::Format_RGBA8888_Premultiplied},
                        {"straight alpha", {900, 600}, 1, QImage::Format_ARGB32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSize pixels(qRound(c.box.width() * c.scale), qRound(c.box.height() * c.scale));
    QImage one(pixels, c.format), bands(pixels, c.format);
    int count = 0;
    // The order matters: count keeps the value of the last run, which is the one in bands, and the
    // check below relies on that.
    for (QImage* image : {&one, &bands}) {
      // Both images need the same ground, since a new QImage has undefined pixels and the
      // comparison covers the whole image.
      image->fill(Qt::white);
      QPainter p(image);
      p.scale(c.scale, c.scale);
      count = plan::paintMarks(p, marks, &progress, c.box.width(), c.box.height(),
                               image == &one ? plan::Painting::onThisThread
                                             : plan::Painting::inBands);
    }
    EXPECT_GT(count, 1);
    EXPECT_TRUE(one == bands);
  }
}

// Opens the editor on a plan of a draft sheet. The tests send taps and drags in a box of 400 × 200
// and look for the result in the store, the audit log and the notices.
class PlanEditor : public testing::ProjectScreens {
 protected:
  void SetUp() override {
    testing::ProjectScreens::SetUp();
    projectId = project().id;
    sheetId = sheet(projectId, "AB-001", false);
    Project copy = *store().project(projectId);
    const MeasurementSheet sh = *copy.sheetOf(sheetId);
    // A small blank picture is enough as content: the tests pass the size of the box with each tap
    // and drag.
    QImage png(40, 20, QImage::Format_RGB32);
    png.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    plan = store().addSheetPlan(copy, sh, "Grundriss.pdf", bytes.toStdString());
    editor = std::make_unique<PlanEditorModel>();
    editor->classBegin();
    editor->setStoreContext(context.get());
    // The three ids name the plan and are set before componentComplete(), as the QML engine would
    // do with properties.
    editor->setProperty("projectId", QString::fromStdString(projectId));
    editor->setProperty("sheetId", QString::fromStdString(sheetId));
    editor->setProperty("attachmentId", QString::fromStdString(plan.attachmentId));
    editor->setPage(1);
    editor->componentComplete();
  }
  // Reads the marks from the store and not from the editor, so a mark that was never saved is
  // missed. It returns a copy that later edits do not change.
  std::vector<PlanMark> storedMarks() {
    return store().project(projectId)->sheetOf(sheetId)->plans.at(0).marks;
  }
  std::string lastLog() { return store().auditFor(projectId).back().action; }

  std::string projectId, sheetId;
  SheetPlan plan;
  std::unique_ptr<PlanEditorModel> editor;
};

TEST_F(PlanEditor, ToolsMakeMarksEachSavedWithItsText) {
  ASSERT_TRUE(editor->found());
  EXPECT_EQ(editor->title(), "Grundriss.pdf");
  EXPECT_EQ(editor->hint(),
            "Verschieben und zoomen. Markierung antippen zum Bearbeiten. 0 Markierungen.");
  editor->setTool("pin");
  editor->setOz("01.0010");
  // The arguments are the position, the size of the box and the zoom. An empty map means that the
  // editor has nothing to ask.
  EXPECT_TRUE(editor->tap(400, 200, 400, 200, 1).isEmpty());
  ASSERT_EQ(storedMarks().size(), 1u);
  // The tap on the lower right corner gives the fractions 1 and 1.
  EXPECT_EQ(storedMarks()[0].points[0], (plan::Point{1, 1}));
  EXPECT_EQ(storedMarks()[0].oz, "01.0010");
  EXPECT_EQ(lastLog(), "Aufmaßblatt AB-001 Plan Grundriss.pdf: Pin gesetzt");

  // A line needs two points; switching the tool drops one in progress.
  editor->setTool("line");
  editor->tap(10, 10, 400, 200, 1);
  EXPECT_EQ(editor->finishLabel(), "Linie fertig (1)");
  EXPECT_FALSE(editor->finish());
  EXPECT_EQ(notices->last(), "Linie: mindestens 2 Punkte setzen.");
  // A refused finish keeps the point, so the user can go on with the line.
  EXPECT_TRUE(editor->drawing());
  editor->setTool("area");
  EXPECT_FALSE(editor->drawing());
  editor->tap(10, 10, 400, 200, 1);
  editor->tap(50, 10, 400, 200, 1);
  EXPECT_FALSE(editor->finish());
  EXPECT_EQ(notices->last(), "Fläche: mindestens 3 Punkte setzen.");
  // The two points set before the refusal still count; this third one completes the area.
  editor->tap(50, 50, 400, 200, 1);
  EXPECT_TRUE(editor->finish());
  EXPECT_EQ(lastLog(), "Aufmaßblatt AB-001 Plan Grundriss.pdf: Fläche gezeichnet");

  // Freehand keeps points more than 3 units apart; one point alone is dropped.
  editor->setTool("freehand");
  editor->dragStart(100, 100, 400, 200);
  editor->dragMove(101, 101, 400, 200);
  // The move is 1 + 1 = 2 units, not more than 3, so the stroke has a single point and is not
  // saved.
  EXPECT_FALSE(editor->dragEnd());
  EXPECT_EQ(storedMarks().size(), 2u);
  editor->dragStart(100, 100, 400, 200);
  editor->dragMove(101, 101, 400, 200);
  editor->dragMove(104, 101, 400, 200);
  editor->dragMove(500, 101, 400, 200);
  EXPECT_TRUE(editor->dragEnd());
  ASSERT_EQ(storedMarks().size(), 3u);
  // The start, 104 and 500 are kept; 101 is too close to the start. The point outside the plan is
  // clamped to its edge.
  EXPECT_EQ(storedMarks()[2].points.size(), 3u);
  EXPECT_EQ(storedMarks()[2].points.back().first, 1.0);

  // The text tool asks, starting with the OZ; a blank text makes nothing.
  editor->setTool("text");
  // The text tool makes no mark yet but returns a question, and the mark follows with addText() at
  // the same position.
  const QVariantMap ask = editor->tap(200, 100, 400, 200, 1);
  EXPECT_EQ(ask["ask"], "text");
  EXPECT_EQ(ask["initial"], "01.0010");
  EXPECT_FALSE(editor->addText("  ", 200, 100, 400, 200));
  EXPECT_TRUE(editor->addText(" Achse 2 ", 200, 100, 400, 200));
  EXPECT_EQ(lastLog(), "Aufmaßblatt AB-001 Plan Grundriss.pdf: Text „Achse 2“");
  // The pin, the area, the freehand stroke and the text.
  EXPECT_EQ(editor->markCount(), 4);

  // Picking in the view tool, editing and removing.
  editor->setTool("move");
  // One unit beside the pin in the corner on each axis, well within reach; the answer carries the
  // index of the mark to edit.
  const QVariantMap picked = editor->tap(401, 199, 400, 200, 1);
  ASSERT_EQ(picked["edit"], 0);
  EXPECT_EQ(editor->mark(0)["title"], "Markierung: Pin");
  EXPECT_TRUE(editor->editMark(0, " Stütze ", "", plan::kPalette[1].argb));
  EXPECT_EQ(storedMarks()[0].label, "Stütze");
  EXPECT_EQ(storedMarks()[0].color, 0xFF1976D2);
  // Takes away the mark made last, which is the text, and not the pin edited last.
  EXPECT_TRUE(editor->removeLast());
  EXPECT_EQ(lastLog(), "Aufmaßblatt AB-001 Plan Grundriss.pdf: Text entfernt");
  EXPECT_TRUE(editor->deleteMark(0));
  EXPECT_EQ(lastLog(), "Aufmaßblatt AB-001 Plan Grundriss.pdf: Markierung gelöscht");
  // Four marks less the text and the pin.
  EXPECT_EQ(storedMarks().size(), 2u);
}

TEST_F(PlanEditor, PageChangesAskAndRefuseAPageShownTwice) {
  // Choosing the page already shown is marked in the answer as no change, unlike an empty answer,
  // which means go ahead without asking.
  EXPECT_TRUE(editor->pageQuestion(1).contains("none"));
  EXPECT_TRUE(editor->pageQuestion(2).isEmpty());  // no marks: no question
  editor->setTool("pin");
  editor->tap(10, 10, 400, 200, 1);
  const QVariantMap q = editor->pageQuestion(2);
  // The marks keep their fractions when the page changes, so they may no longer fit what lies
  // beneath them; hence the question.
  EXPECT_EQ(q["message"], "Die 1 Markierung bleibt an ihrer Stelle und liegt dann auf Seite 2.");
  // The same file's page 3 is a plan of its own.
  change(projectId, [&](Project& p) {
    // Same attachment, different page: the pair of both identifies a plan within the sheet.
    SheetPlan other = plan;
    other.page = 3;
    p.sheetOf(sheetId)->plans.push_back(other);
  });
  // Refused, because the sheet would otherwise hold the same page of the same file twice.
  EXPECT_FALSE(editor->changePage(3));
  EXPECT_EQ(notices->last(), "Seite 3 ist schon als eigener Plan im Blatt.");
  EXPECT_TRUE(editor->changePage(2));
  EXPECT_EQ(editor->page(), 2);
  // The change has reached the store, in the first plan; the copy for page 3 was added behind it.
  EXPECT_EQ(store().project(projectId)->sheetOf(sheetId)->plans[0].page, 2);
  EXPECT_EQ(lastLog(), "Aufmaßblatt AB-001 Plan Grundriss.pdf: Seite 2");
}

TEST_F(PlanEditor, ARefusedMarkLeavesNothingBehind) {
  editor->setTool("line");
  editor->tap(10, 10, 400, 200, 1);
  editor->tap(90, 10, 400, 200, 1);
  // Another user releases the sheet meanwhile.
  Project copy = *store().project(projectId);
  // Goes through the store and past the editor, which still holds a line of two points.
  store().releaseSheet(copy, *copy.sheetOf(sheetId));
  // The line itself is complete, so the refusal comes from the released sheet.
  EXPECT_FALSE(editor->finish());
  EXPECT_EQ(notices->last(), "Aufmaßblatt AB-001 ist freigegeben und gesperrt.");
  EXPECT_FALSE(editor->editable());
  // A locked sheet offers no tools, so the hint shrinks to the count.
  EXPECT_EQ(editor->hint(), "0 Markierungen");
  EXPECT_TRUE(storedMarks().empty());
  // The editor's own list must be empty as well, or the screen would show a mark that the store
  // does not have.
  EXPECT_TRUE(editor->marks().empty());
}

}  // namespace
}  // namespace korvane::ui
