#include "host/first_frame.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>
#include <memory>
#include <utility>

#ifdef _WIN32
#include "host/win32/win32_host.h"
#endif

namespace korvane::host {
namespace {

// Should a driver never report a frame, the window still appears.
constexpr int kRevealAnywayMs = 2000;

SetSeen platformSetSeen() {
#ifdef _WIN32
  return [](QQuickWindow& window, bool seen) {
    win32::setCloaked(reinterpret_cast<HWND>(window.winId()), !seen);
  };
#else
  // Only X11 draws a background before the first frame; the other platforms
  // warn when asked for an opacity.
  if (QGuiApplication::platformName() != "xcb") return [](QQuickWindow&, bool) {};
  return [](QQuickWindow& window, bool seen) { window.setOpacity(seen ? 1.0 : 0.0); };
#endif
}

}  // namespace

void showAfterFirstFrame(QQuickWindow& window) { showAfterFirstFrame(window, platformSetSeen()); }

void showAfterFirstFrame(QQuickWindow& window, SetSeen setSeen) {
  setSeen(window, false);
  auto pending = std::make_shared<SetSeen>(std::move(setSeen));
  auto reveal = [&window, pending] {
    if (!*pending) return;
    SetSeen once = std::exchange(*pending, nullptr);
    once(window, true);
  };
  // frameSwapped comes from the render thread; the window is touched on its own.
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, reveal,
                   static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
  QTimer::singleShot(kRevealAnywayMs, &window, reveal);
  window.show();
}

}  // namespace korvane::host
