#pragma once

#include <QRect>
#include <optional>

class QQuickWindow;

namespace korvane::host {

// The place of the main window: its frame (title bar and border included)
// on the desktop, and whether it was maximised.
struct WindowPlace {
  QRect frame;
  bool maximized = false;
};

// The first start's place: the frame at (10, 10) of the available area, its
// content 1280 by 720 logical pixels, as far as the area holds it.
QRect firstPlace(const QRect& area, int titleBar);

// The frame moved, and where larger shrunk, into the area: no edge, and no
// title bar, beyond it.
QRect fitInto(const QRect& frame, const QRect& area);

// Opens the window where it was last closed, where that place still lies
// wholly inside a screen's available area; else at the first start's place.
// Once the window manager has framed it, a frame beyond the area is moved
// back in. Before the window is shown.
void placeWindow(QQuickWindow& window);

// Keeps the window's place for the next start whenever it is asked to
// close, while it is still shown with its frame (hidden it has none).
void keepPlaceOnClose(QQuickWindow& window);

}  // namespace korvane::host
