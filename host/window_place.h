#pragma once

#include <QRect>
#include <QVariant>
#include <optional>

class QQuickWindow;

namespace korvane::host {

// The place of the main window: its own rectangle on the desktop (without
// the frame the window manager draws around it) and whether it was
// maximised. A maximised window keeps the rectangle it goes back to.
struct WindowPlace {
  QRect geometry;
  bool maximized = false;
};

// The first start's place: the frame at (10, 10) of the available area, its
// content 1280 by 720 logical pixels, as far as the area holds it.
QRect firstPlace(const QRect& area, int titleBar);

// The frame moved, and where larger shrunk, into the area: no edge, and no
// title bar, beyond it.
QRect fitInto(const QRect& frame, const QRect& area);

// The place kept in the settings, from their values as stored: the window's
// rectangle, or an earlier version's frame, which the frame's guessed margins
// turn into a rectangle once; none while neither is valid.
std::optional<WindowPlace> placeFrom(const QVariant& geometry, const QVariant& frame,
                                     const QVariant& maximized);

// Opens the window where it was last closed, where that place still lies
// wholly inside a screen's available area; else at the first start's place.
// Once the window manager has framed it, a frame beyond the area is moved
// back in. Before the window is shown.
void placeWindow(QQuickWindow& window);

// Keeps the window's place for the next start whenever it is asked to
// close, while it is still shown.
void keepPlaceOnClose(QQuickWindow& window);

}  // namespace korvane::host
