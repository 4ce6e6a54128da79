/*
 * Checks the arithmetic of window places on plain rectangles, without a window or a screen. Two
 * tables drive the parameterised tests: one for fitting a frame into an area, one for reading
 * stored settings back. The first start has a test of its own.
 */
#include "host/window_place.h"

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>
#include <optional>
#include <ostream>
#include <string>

namespace {

using korvane::host::firstPlace;
using korvane::host::fitInto;
using korvane::host::placeFrom;
using korvane::host::WindowPlace;

struct Fit {
  const char* name;
  QRect frame;
  QRect area;
  QRect fitted;
};

class WindowPlaceFit : public ::testing::TestWithParam<Fit> {};

TEST_P(WindowPlaceFit, StaysInsideTheArea) {
  const Fit& c = GetParam();
  EXPECT_EQ(fitInto(c.frame, c.area), c.fitted);
  EXPECT_TRUE(c.area.contains(fitInto(c.frame, c.area)));
}

// Size is cut first, then the corner is moved. On the screen no longer there, 800 by 600 fits into
// 1366 by 728, so x 2000 falls to 1366 - 800 = 566 and y 300 to 728 - 600 = 128.
const Fit kFits[] = {
    {"InsideStays", {100, 80, 800, 600}, {0, 0, 1600, 1000}, {100, 80, 800, 600}},
    {"TitleBarAboveTheTop", {10, -20, 800, 600}, {0, 0, 1600, 1000}, {10, 0, 800, 600}},
    {"BelowAPanelAtTheTop", {10, 10, 800, 600}, {0, 32, 1600, 968}, {10, 32, 800, 600}},
    {"BeyondTheRight", {1200, 100, 800, 600}, {0, 0, 1600, 1000}, {800, 100, 800, 600}},
    {"OnAScreenNoLongerThere", {2000, 300, 800, 600}, {0, 0, 1366, 728}, {566, 128, 800, 600}},
    {"LargerThanTheArea", {10, 10, 1288, 756}, {0, 0, 1366, 728}, {10, 0, 1288, 728}},
    {"LargerBothWays", {-50, -50, 3000, 2000}, {0, 24, 1280, 696}, {0, 24, 1280, 696}},
};

INSTANTIATE_TEST_SUITE_P(, WindowPlaceFit, ::testing::ValuesIn(kFits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowPlace, FirstStartAtTenTenWithItsFrameInside) {
  // A desktop of 1600 by 1000: the content of 1280 by 720 under a title bar.
  const QRect wide = firstPlace({0, 0, 1600, 1000}, 30);
  EXPECT_EQ(wide.topLeft(), QPoint(10, 10));
  EXPECT_GE(wide.height(), 720 + 30);
  // A laptop's 1366 by 768 with a panel of 40 at the top: below the panel,
  // no taller than what is left.
  const QRect laptop = firstPlace({0, 40, 1366, 728}, 30);
  // The frame wants 720 + 30 + 4 = 754 in height and is cut to 728, which leaves 40 as its only
  // possible top.
  EXPECT_TRUE(QRect(0, 40, 1366, 728).contains(laptop));
  EXPECT_EQ(laptop.left(), 10);
  EXPECT_EQ(laptop.height(), 728);
}

// The settings' values as stored, by this version or an earlier one that
// kept the frame, and the place the next start takes from them.
struct Stored {
  const char* name;
  QVariant geometry, frame, maximized;
  std::optional<WindowPlace> place;
};

// GoogleTest finds this by its name and prints a failing row's name instead of its bytes.
void PrintTo(const Stored& c, std::ostream* out) { *out << c.name; }

class WindowPlaceStored : public ::testing::TestWithParam<Stored> {};

TEST_P(WindowPlaceStored, IsReadBack) {
  const Stored& c = GetParam();
  const std::optional<WindowPlace> place = placeFrom(c.geometry, c.frame, c.maximized);
  // Ends the test on a mismatch, so that below both places are present or both are absent.
  ASSERT_EQ(place.has_value(), c.place.has_value());
  if (!place) return;
  EXPECT_EQ(place->geometry, c.place->geometry);
  EXPECT_EQ(place->maximized, c.place->maximized);
}

// An earlier frame loses 4 at the left, right and bottom and 32 at the top: 200, 150, 1108 by 676
// becomes 204, 182, 1100 by 640. A frame of 6 by 30 would come out at -2 by -6, which is not
// valid, so no place is left.
const Stored kStored[] = {
    {"TheWindowsRectangle",
     QRect(201, 170, 1100, 640),
     {},
     false,
     WindowPlace{{201, 170, 1100, 640}, false}},
    {"AnEarlierFrameWithoutItsGuessedMargins",
     {},
     QRect(200, 150, 1108, 676),
     false,
     WindowPlace{{204, 182, 1100, 640}, false}},
    {"TheRectangleBeforeAnEarlierFrame", QRect(201, 170, 1100, 640), QRect(0, 0, 800, 600), true,
     WindowPlace{{201, 170, 1100, 640}, true}},
    {"MaximisedWithoutAPlace", {}, {}, true, WindowPlace{{}, true}},
    {"Nothing", {}, {}, {}, std::nullopt},
    {"NoRectangles", QString("breit"), 42, {}, std::nullopt},
    {"AFrameTooSmallForItsMargins", {}, QRect(0, 0, 6, 30), false, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(, WindowPlaceStored, ::testing::ValuesIn(kStored),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
