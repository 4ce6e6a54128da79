#pragma once

// What a reader of a screenshot checks, run on every screen a test grabs: each
// text readable on what lies under it (4.5:1 for body text, 3:1 for large text
// and icons), one font everywhere (the packed Inter, the icon font for
// icons), and the theme's accent where the style's default pink would show.

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/tests/support/event_loop.h"
#include "ui/tests/qml_warnings.h"
#include "ui/shell/theme.h"

namespace korvane::testing {

class ScreenCheck {
 public:
  explicit ScreenCheck(QQuickWindow* window) : window_(window) {
    visit(window->contentItem(), 1.0, QRectF(QPointF(0, 0), window->size()));
  }

  // Texts whose contrast to their background is below what they need.
  std::vector<std::string> contrastFindings() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      const Text& t = texts_[i];
      if (covered(t)) continue;  // under a modal dialog's dimmer or another surface
      QColor bg = background(t);
      QColor fg = blend(t.color, t.opacity, bg);
      double ratio = ui::contrast(fg.rgba(), bg.rgba());
      double needed = t.icon || t.large ? 3.0 : 4.5;
      if (ratio + 1e-6 < needed)
        out.push_back("\"" + t.text + "\" " + fg.name().toStdString() + " auf " +
                      bg.name().toStdString() + ": " + std::to_string(ratio) + ":1 statt " +
                      std::to_string(needed) + ":1");
    }
    return out;
  }

  // Texts drawn in a font other than the packed ones.
  std::vector<std::string> fontFindings() const {
    std::vector<std::string> out;
    const ui::AppFonts& fonts = ui::loadAppFonts();
    for (const Text& t : texts_) {
      QString family = QFontInfo(t.font).family();
      if (family != (t.icon ? fonts.icons : fonts.text))
        out.push_back("\"" + t.text + "\" in " + family.toStdString());
    }
    return out;
  }

  // Pixels of the style's default accent (Material pink, light and dark), which
  // show where a control does not take the theme's accent.
  static int pinkPixels(const QImage& shot) {
    int n = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        QColor c = QColor::fromRgb(shot.pixel(x, y));
        float h = c.hslHueF() * 360, s = c.hslSaturationF(), l = c.lightnessF();
        if (h >= 325 && h <= 352 && s >= 0.5 && l >= 0.35 && l <= 0.85) ++n;
      }
    }
    return n;
  }

 private:
  struct Layer {
    QRectF rect;
    QColor color;
    double opacity;
    std::size_t order;
  };
  struct Text {
    std::string text;
    QPointF at;  // a point of the drawn glyphs, in the scene
    QColor color;
    double opacity;
    QFont font;
    bool icon = false;
    bool large = false;
    std::size_t order;
  };

  static QColor blend(const QColor& top, double opacity, const QColor& under) {
    double a = top.alphaF() * opacity;
    auto mixChannel = [&](double t, double u) { return t * a + u * (1 - a); };
    return QColor::fromRgbF(static_cast<float>(mixChannel(top.redF(), under.redF())),
                            static_cast<float>(mixChannel(top.greenF(), under.greenF())),
                            static_cast<float>(mixChannel(top.blueF(), under.blueF())));
  }

  QColor background(const Text& t) const {
    QColor bg = window_->color();
    bg.setAlpha(255);
    for (const Layer& l : layers_)
      if (l.order < t.order && l.rect.contains(t.at)) bg = blend(l.color, l.opacity, bg);
    return bg;
  }

  bool covered(const Text& t) const {
    for (const Layer& l : layers_)
      if (l.order > t.order && l.rect.contains(t.at) && l.color.alphaF() * l.opacity >= 0.2)
        return true;
    return false;
  }

  // Depth first in paint order: an item, then its children by z. What lies
  // outside the area of a clipping ancestor (a scrolled list, a dialog's
  // flickable) is not drawn.
  void visit(QQuickItem* item, double opacity, QRectF clip) {
    if (!item || !item->isVisible()) return;
    opacity *= item->opacity();
    if (opacity <= 0.01) return;
    const std::size_t order = ++order_;
    const QRectF whole = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (item->clip()) clip = clip.intersected(whole);
    const QRectF scene = whole.intersected(clip);
    if (item->inherits("QQuickRectangle")) {
      QColor c = item->property("color").value<QColor>();
      if (c.alpha() > 0 && scene.width() > 0 && scene.height() > 0)
        layers_.push_back({scene, c, opacity, order});
    }
    const bool textual = item->inherits("QQuickText") || item->inherits("QQuickTextEdit") ||
                         item->inherits("QQuickTextInput");
    if (textual && !item->inherits("QQuickPlaceholderText") && item->isEnabled()) {
      QString text = item->property("text").toString().trimmed();
      if (!text.isEmpty() && scene.width() > 1 && scene.height() > 1 &&
          QRectF(QPointF(0, 0), window_->size()).contains(scene.center())) {
        QFont font = item->property("font").value<QFont>();
        const ui::AppFonts& fonts = ui::loadAppFonts();
        double w = std::min<double>(item->width(), item->property("contentWidth").toDouble());
        double h = std::min<double>(item->height(), item->property("contentHeight").toDouble());
        int align = item->property("horizontalAlignment").toInt();
        double x = (align & Qt::AlignRight)     ? item->width() - w / 2
                   : (align & Qt::AlignHCenter) ? item->width() / 2
                                                : w / 2;
        QPointF at = item->mapToScene(QPointF(x, std::max(1.0, h / 2)));
        const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4 / 3;
        if (clip.contains(at))
          texts_.push_back({text.left(40).toStdString(), at,
                            item->property("color").value<QColor>(), opacity, font,
                            font.family() == fonts.icons,
                            px >= 24 || (px >= 18.66 && font.weight() >= QFont::Bold), order});
      }
    }
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (QQuickItem* c : children) visit(c, opacity, clip);
  }

  QQuickWindow* window_;
  std::size_t order_ = 0;
  std::vector<Layer> layers_;
  std::vector<Text> texts_;
};

// What the pixels of a drawn area show: its most common colour (the ground)
// and the colour that stands out most from it (the ink), as a renderer that
// leaves out an effect would show them.
struct DrawnArea {
  QColor ground;
  QColor ink;
  double contrast = 1;
};

inline DrawnArea drawnArea(const QImage& shot, const QRectF& area) {
  std::map<QRgb, int> counts;
  const QRect r = area.toAlignedRect().intersected(shot.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[shot.pixel(x, y) | 0xFF000000u];
  DrawnArea d;
  if (counts.empty()) return d;
  QRgb ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                  return a.second < b.second;
                })->first;
  d.ground = QColor::fromRgb(ground);
  d.ink = d.ground;
  for (const auto& [rgb, n] : counts) {
    double c = ui::contrast(rgb, ground);
    if (c > d.contrast) d.contrast = c, d.ink = QColor::fromRgb(rgb);
  }
  return d;
}

// The item of that name below `root` in the visual tree (delegates of a
// repeater included, which findChild does not reach).
inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* c : root->childItems())
    if (QQuickItem* f = findItem(c, name)) return f;
  return nullptr;
}

// An item's area in the window, for drawnArea.
inline QRectF sceneRect(const QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Runs the event loop until nothing of the window is in a transition and two
// pictures of it taken one after the other are the same, 30 s at most: a shot
// taken mid-fade shows half-transparent text, and a loaded machine draws late.
// What stays in motion (a busy indicator) only costs the wait.
inline QImage settledShot(QQuickWindow* window) {
  QElapsedTimer t;
  t.start();
  testing::runLoopUntil([&] { return !testing::inTransition(window); }, 30000);
  QImage last = window->grabWindow();
  while (t.elapsed() < 30000) {
    testing::runLoopFor(50);
    QImage now = window->grabWindow();
    if (now == last && !testing::inTransition(window)) break;
    last = std::move(now);
  }
  return last;
}

// Fails the running test with every finding of the screen `name`.
inline void expectReadableScreen(QQuickWindow* window, const QImage& shot,
                                 const std::string& name) {
  ScreenCheck check(window);
  for (const std::string& f : check.contrastFindings())
    ADD_FAILURE() << name << ": zu wenig Kontrast: " << f;
  for (const std::string& f : check.fontFindings())
    ADD_FAILURE() << name << ": fremde Schrift: " << f;
  int pink = ScreenCheck::pinkPixels(shot);
  EXPECT_LT(pink, 12) << name << ": " << pink << " Pixel im Pink des Stils statt im Akzent";
}

}  // namespace korvane::testing
