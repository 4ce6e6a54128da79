#pragma once

#include <functional>

class QQuickWindow;

namespace korvane::host {

// Keeps a shown window from the user's eyes (seen false) or gives it back.
using SetSeen = std::function<void(QQuickWindow& window, bool seen)>;

// Shows the window so that the user first sees it with its first frame drawn,
// not the empty background before it: cloaked on Windows, fully transparent
// under X11. Wayland and offscreen show nothing before the first frame anyway.
void showAfterFirstFrame(QQuickWindow& window);
void showAfterFirstFrame(QQuickWindow& window, SetSeen setSeen);

}  // namespace korvane::host
