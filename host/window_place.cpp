#include "host/window_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <algorithm>

namespace korvane::host {
namespace {

// The window's content at the first start, in logical pixels.
constexpr QSize kFirstSize(1280, 720);
constexpr QPoint kFirstOffset(10, 10);
// The frame the window manager adds, until it says which one it drew.
constexpr int kTitleBarGuess = 32;
constexpr int kBorderGuess = 4;

// The window's own rectangle; an earlier version kept the frame instead,
// which the guessed margins could not give back exactly.
constexpr const char* kGeometryKey = "window/geometry";
constexpr const char* kFrameKey = "window/frame";
constexpr const char* kMaximizedKey = "window/maximized";

constexpr QMargins kGuessedMargins(kBorderGuess, kTitleBarGuess, kBorderGuess, kBorderGuess);

// The available area of a screen that holds the whole rectangle.
std::optional<QRect> areaHolding(const QRect& rect) {
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().contains(rect)) return screen->availableGeometry();
  return std::nullopt;
}

QRect primaryArea() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// The content's rectangle within a frame of that size.
QRect contentOf(const QRect& frame, const QMargins& margins) { return frame - margins; }

}  // namespace

QRect firstPlace(const QRect& area, int titleBar) {
  const QSize frame(kFirstSize.width() + 2 * kBorderGuess,
                    kFirstSize.height() + titleBar + kBorderGuess);
  return fitInto(QRect(area.topLeft() + kFirstOffset, frame), area);
}

QRect fitInto(const QRect& frame, const QRect& area) {
  if (area.isEmpty()) return frame;
  const QSize size = frame.size().boundedTo(area.size());
  const int x = std::clamp(frame.x(), area.left(), area.left() + area.width() - size.width());
  const int y = std::clamp(frame.y(), area.top(), area.top() + area.height() - size.height());
  return QRect(QPoint(x, y), size);
}

std::optional<WindowPlace> placeFrom(const QVariant& geometry, const QVariant& frame,
                                     const QVariant& maximized) {
  WindowPlace place{geometry.toRect(), maximized.toBool()};
  if (!place.geometry.isValid() && frame.toRect().isValid())
    place.geometry = contentOf(frame.toRect(), kGuessedMargins);
  if (!place.geometry.isValid() && !place.maximized) return std::nullopt;
  return place;
}

void placeWindow(QQuickWindow& window) {
  QSettings settings;
  const std::optional<WindowPlace> stored = placeFrom(
      settings.value(kGeometryKey), settings.value(kFrameKey), settings.value(kMaximizedKey));
  const std::optional<QRect> storedArea =
      stored && stored->geometry.isValid() ? areaHolding(stored->geometry) : std::nullopt;
  const QRect area = storedArea ? *storedArea : primaryArea();
  if (storedArea) {
    // The rectangle without the frame: a window manager draws its frame
    // around it where it stands, and without one there is none.
    window.setGeometry(stored->geometry);
  } else {
    // The frame's corner is placed, so the title bar stands where it is
    // asked to; the margins are guessed until the window manager has drawn
    // them. Resizing counts the position without the frame again: it goes
    // first.
    const QRect frame = firstPlace(area, kTitleBarGuess);
    window.resize(contentOf(frame, kGuessedMargins).size());
    window.setFramePosition(frame.topLeft());
  }
  // Queued: the window's own deferred set-up, queued as it was loaded, gives
  // it the platform's default state first.
  if (stored && stored->maximized)
    QMetaObject::invokeMethod(
        &window, [&window] { window.setWindowState(Qt::WindowMaximized); }, Qt::QueuedConnection);
  // With its real frame the window may reach beyond the area after all.
  QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [&window, area] {
        if (window.windowState() != Qt::WindowNoState) return;
        const QRect drawn = window.frameGeometry();
        if (area.contains(drawn)) return;
        const QRect fitted = fitInto(drawn, area);
        window.resize(contentOf(fitted, window.frameMargins()).size());
        window.setFramePosition(fitted.topLeft());
      },
      static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void keepPlaceOnClose(QQuickWindow& window) {
  // Ahead of the window's own handling, which may still keep it open.
  class OnClose : public QObject {
   public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Close) keepPlace(*static_cast<QQuickWindow*>(watched));
      return false;
    }
    static void keepPlace(QQuickWindow& window) {
      QSettings settings;
      const bool maximized = window.windowStates().testFlag(Qt::WindowMaximized);
      // A maximised window keeps the place it goes back to.
      if (window.windowState() == Qt::WindowNoState) {
        settings.setValue(kGeometryKey, window.geometry());
        settings.remove(kFrameKey);
      }
      settings.setValue(kMaximizedKey, maximized);
    }
  };
  window.installEventFilter(new OnClose(&window));
}

}  // namespace korvane::host
