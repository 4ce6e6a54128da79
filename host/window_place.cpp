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

constexpr const char* kFrameKey = "window/frame";
constexpr const char* kMaximizedKey = "window/maximized";

std::optional<WindowPlace> storedPlace() {
  QSettings settings;
  const QRect frame = settings.value(kFrameKey).toRect();
  if (!frame.isValid()) return std::nullopt;
  return WindowPlace{frame, settings.value(kMaximizedKey).toBool()};
}

// The available area of a screen that holds the whole frame.
std::optional<QRect> areaHolding(const QRect& frame) {
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().contains(frame)) return screen->availableGeometry();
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

void placeWindow(QQuickWindow& window) {
  const std::optional<WindowPlace> stored = storedPlace();
  const std::optional<QRect> storedArea = stored ? areaHolding(stored->frame) : std::nullopt;
  const QRect area = storedArea ? *storedArea : primaryArea();
  const QRect frame = storedArea ? stored->frame : firstPlace(area, kTitleBarGuess);
  // The frame's corner is placed, so the title bar stands where it is asked
  // to; the margins are guessed until the window manager has drawn them.
  const QMargins guess(kBorderGuess, kTitleBarGuess, kBorderGuess, kBorderGuess);
  // Resizing counts the position without the frame again: it goes first.
  window.resize(contentOf(frame, guess).size());
  window.setFramePosition(frame.topLeft());
  if (storedArea && stored->maximized) window.setWindowState(Qt::WindowMaximized);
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
      if (window.windowState() == Qt::WindowNoState)
        settings.setValue(kFrameKey, window.frameGeometry());
      settings.setValue(kMaximizedKey, maximized);
    }
  };
  window.installEventFilter(new OnClose(&window));
}

}  // namespace korvane::host
