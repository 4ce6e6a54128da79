#include "ui/common/upright_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QTransform>
#include <algorithm>
#include <string_view>

#include "core/src/files/exif.h"

namespace korvane::ui {
namespace {

constexpr const char* kProvider = "upright";

// The stored pixels turned by the orientation (1 to 8, as the TIFF tag counts).
QImage turned(const QImage& stored, int orientation) {
  const auto quarter = [&](qreal angle) { return stored.transformed(QTransform().rotate(angle)); };
  switch (orientation) {
    case 2:
      return stored.mirrored(true, false);
    case 3:
      return stored.mirrored(true, true);
    case 4:
      return stored.mirrored(false, true);
    case 5:
      return quarter(90).mirrored(true, false);
    case 6:
      return quarter(90);
    case 7:
      return quarter(90).mirrored(false, true);
    case 8:
      return quarter(-90);
    default:
      return stored;
  }
}

// The bytes of a source id; decoded off the UI thread.
class UprightProvider : public QQuickImageProvider {
 public:
  UprightProvider()
      : QQuickImageProvider(QQmlImageProviderBase::Image,
                            QQmlImageProviderBase::ForceAsynchronousImageLoading) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requested) override {
    return uprightImage(QByteArray::fromBase64(id.toLatin1(), QByteArray::Base64UrlEncoding),
                        requested, size);
  }
};

}  // namespace

QImage uprightImage(const QByteArray& bytes, QSize requested, QSize* fullSize) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);
  const int orientation =
      jpegOrientation(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  const QSize stored = reader.size();
  const QSize upright = turnsQuarter(orientation) ? stored.transposed() : stored;
  if (fullSize) *fullSize = upright;
  if (upright.isValid() && !upright.isEmpty() &&
      (requested.width() > 0 || requested.height() > 0)) {
    const double byWidth =
        requested.width() > 0 ? double(requested.width()) / upright.width() : 1e9;
    const double byHeight =
        requested.height() > 0 ? double(requested.height()) / upright.height() : 1e9;
    const double scale = std::min(byWidth, byHeight);
    if (scale < 1) {
      const QSize scaled(std::max(1, qRound(stored.width() * scale)),
                         std::max(1, qRound(stored.height() * scale)));
      reader.setScaledSize(scaled);
    }
  }
  const QImage image = reader.read();
  return image.isNull() ? image : turned(image, orientation);
}

UprightImages* UprightImages::create(QQmlEngine* qml, QJSEngine*) {
  if (!qml->imageProvider(kProvider)) qml->addImageProvider(kProvider, new UprightProvider);
  auto* made = new UprightImages(qml);
  QJSEngine::setObjectOwnership(made, QJSEngine::CppOwnership);
  return made;
}

QUrl uprightSource(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  return QUrl(QStringLiteral("image://%1/").arg(QLatin1String(kProvider)) +
              QString::fromLatin1(
                  bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
}

}  // namespace korvane::ui
