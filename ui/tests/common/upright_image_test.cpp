// A camera's file shows on the screen as the PDF prints it: the attachment's
// image dialog and the PDF both turn it by the one reading of its EXIF
// orientation, also where readers differ.
#include "ui/common/upright_image.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <array>
#include <string>

#include "core/src/files/exif.h"
#include "core/src/render/pdf_doc.h"
#include "core/tests/support/event_loop.h"
#include "core/tests/support/jpeg_samples.h"
#include "core/tests/support/pdf_tools.h"
#include "core/tests/support/pixels.h"
#include "ui/tests/view_window.h"

namespace korvane::ui {
namespace {

using Corners = std::array<std::uint32_t, 4>;

std::string cornersText(const Corners& c) {
  std::string out;
  for (std::uint32_t v : c) out += QString::asprintf(" %06X", v).toStdString();
  return out;
}

// The picture as the image dialog shows it.
Corners onScreen(testing::ViewWindow& views, QObject* dialog, const std::string& bytes) {
  QMetaObject::invokeMethod(dialog, "show", Q_ARG(QVariant, QString("foto.jpg")),
                            Q_ARG(QVariant, QVariant(QByteArray::fromStdString(bytes))));
  QQuickItem* image = nullptr;
  testing::runLoopUntil(
      [&] {
        image = views.window()->contentItem()->findChild<QQuickItem*>("imageDialogPicture");
        return image && image->property("status").toInt() == 1 &&
               image->property("paintedWidth").toReal() > 0 && dialog->property("opened").toBool();
      },
      30000);
  if (!image) return {};
  const QImage frame = testing::settledShot(views.window());
  const double w = image->property("paintedWidth").toReal();
  const double h = image->property("paintedHeight").toReal();
  const QPointF at =
      image->mapToScene(QPointF((image->width() - w) / 2, (image->height() - h) / 2));
  const double ratio = frame.width() / views.window()->width();
  const Corners c = testing::cornersOf(int(w), int(h), [&](int x, int y) {
    return frame.pixelColor(QPoint(int((at.x() + x) * ratio), int((at.y() + y) * ratio))).rgb() &
           0xFFFFFF;
  });
  QMetaObject::invokeMethod(dialog, "close");
  testing::runLoopUntil([&] { return !dialog->property("visible").toBool(); }, 30000);
  return c;
}

// The picture as a PDF page prints it, read by pdftoppm.
Corners inThePdf(const testing::OrientedJpeg& c, int index) {
  pdf::Document doc({testing::kInterRegular, testing::kInterSemiBold, {}},
                    {.margins = pdf::Insets::all(72)});
  const bool quarter = turnsQuarter(c.orientation);
  doc.add(pdf::image(pdf::Image::decode(c.bytes),
                     {.width = quarter ? 200.0 : 300.0, .height = quarter ? 300.0 : 200.0}));
  const auto file = testing::keepPdf("upright-" + std::to_string(index), doc.renderPdf());
  const testing::PagePixels page = testing::pagePixels(file, 1);
  if (page.width == 0) return {};
  return testing::cornersOf(quarter ? 200 : 300, quarter ? 300 : 200,
                            [&](int x, int y) { return page.at(72 + x, 72 + y); });
}

TEST(UprightImages, TheScreenTurnsAPhotoAsThePdfDoes) {
  testing::ViewWindow views;
  QObject* dialog = views.load("ImageDialog { id: piece }", nullptr, 900, 700);
  ASSERT_NE(dialog, nullptr);
  int index = 0;
  for (const testing::OrientedJpeg& c : testing::orientedJpegs()) {
    SCOPED_TRACE(c.name);
    const Corners expected = testing::cornersShown(c.orientation);
    const Corners screen = onScreen(views, dialog, c.bytes);
    const Corners printed = inThePdf(c, ++index);
    EXPECT_TRUE(testing::sameCorners(screen, expected)) << cornersText(screen);
    EXPECT_TRUE(testing::sameCorners(printed, expected)) << cornersText(printed);
  }
}

// Scaled for a small box (the letterhead's preview asks for a height), the
// picture keeps its proportions upright; bytes that are no picture give none.
TEST(UprightImages, ScaledToTheRequestedSizeUpright) {
  const std::string six = testing::withOrientation(testing::cornerJpeg(), 6);
  QSize full;
  const QImage small = uprightImage(QByteArray::fromStdString(six), QSize(0, 120), &full);
  EXPECT_EQ(full, QSize(400, 600));
  EXPECT_EQ(small.size(), QSize(80, 120));
  EXPECT_EQ(uprightImage(QByteArray::fromStdString(six)).size(), QSize(400, 600));
  EXPECT_TRUE(uprightImage("kein Bild").isNull());
  EXPECT_TRUE(uprightSource({}).isEmpty());
}

}  // namespace
}  // namespace korvane::ui
