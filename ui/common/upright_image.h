#pragma once

// Pictures on the screen turned as the documents print them. Qt's own reader
// reads a JPEG's EXIF orientation its own way (the first APP1 only, the
// thumbnail's IFD1 too, a tag of any count), so the screen and the PDF could
// disagree on the same file; here the orientation is the one jpegOrientation
// reads, which the PDF and the stored photos follow too.

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>

class QQmlEngine;
class QJSEngine;

namespace korvane::ui {

// The picture in `bytes` with its pixels turned upright by its EXIF
// orientation, scaled down to fit `requested` where that gives a width or a
// height (or both); null when the bytes are no picture. `fullSize`, when
// given, receives its upright size before scaling.
QImage uprightImage(const QByteArray& bytes, QSize requested = {}, QSize* fullSize = nullptr);

// The source of an Image that shows the bytes so, through the image provider
// "upright"; empty for no bytes. The bytes travel in the source itself, as in
// a data URL.
QUrl uprightSource(const QByteArray& bytes);

// `UprightImages.source(bytes)` in QML: `uprightSource`, with the image
// provider added to the engine that uses it.
class UprightImages : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static UprightImages* create(QQmlEngine* qml, QJSEngine* js);
  Q_INVOKABLE QUrl source(const QByteArray& bytes) const { return uprightSource(bytes); }

 private:
  explicit UprightImages(QObject* parent) : QObject(parent) {}
};

}  // namespace korvane::ui
