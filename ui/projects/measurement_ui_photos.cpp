// The photos and plans of a measurement sheet.
#include "ui/projects/measurement_ui_photos.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QPainter>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>

#include "core/src/datev/datev_upload.h"
#include "core/src/measure/measure_pdf_parts.h"
#include "data/src/image_tools.h"
#include "data/src/store.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"

namespace korvane::ui {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The file's name and bytes; a file over the limit is refused unread.
PreparedFile readChosenPhoto(const QString& path) {
  PreparedFile out;
  const QFileInfo info(path);
  out.name = info.fileName().toStdString();
  if (static_cast<std::uintmax_t>(info.size()) > kMaxSheetFileBytes) {
    out.error = out.name + " ist größer als 25 MB.";
    return out;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = out.name + " lässt sich nicht lesen.";
    return out;
  }
  const QByteArray bytes = file.readAll();
  out.bytes.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return out;
}

QStringList localPaths(const QList<QUrl>& files) {
  QStringList out;
  for (const QUrl& u : files) out << (u.isLocalFile() ? u.toLocalFile() : u.toString());
  return out;
}

}  // namespace

std::string jpegName(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ".jpg";
}

bool isPdfName(const std::string& name) {
  const std::string l = lower(name);
  return l.size() >= 4 && l.compare(l.size() - 4, 4, ".pdf") == 0;
}

std::string planSubtitle(const SheetPlan& plan) {
  std::vector<std::string> parts;
  if (isPdfName(plan.name)) parts.push_back("Seite " + std::to_string(plan.page));
  parts.push_back(std::to_string(plan.marks.size()) +
                  (plan.marks.size() == 1 ? " Markierung" : " Markierungen"));
  std::vector<std::string> ozs;
  for (const PlanMark& m : plan.marks)
    if (!m.oz.empty() && std::find(ozs.begin(), ozs.end(), m.oz) == ozs.end()) ozs.push_back(m.oz);
  if (!ozs.empty()) {
    std::string list;
    for (const std::string& oz : ozs) list += (list.empty() ? "" : ", ") + oz;
    parts.push_back("OZ " + list);
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

QVariantList ozOptions(const Project& project) {
  QVariantList out;
  for (const ProjectPosition& pos : project.positions)
    out << QVariantMap{{"value", qstr(pos.oz)}, {"text", qstr(pos.oz + "  " + pos.shortText)}};
  return out;
}

PreparedFile preparePhoto(const QString& path) {
  PreparedFile f = readChosenPhoto(path);
  if (!f.error.empty()) return f;
  auto jpeg = toJpeg(f.bytes);
  if (!jpeg) return {.name = f.name, .error = f.name + " ist kein lesbares Bild."};
  return {.name = jpegName(f.name), .bytes = std::move(*jpeg)};
}

PreparedFile preparePlan(const QString& path) {
  PreparedFile f = readChosenPhoto(path);
  if (!f.error.empty() || DatevUpload::isPdf(f.bytes)) return f;
  auto jpeg = toJpeg(f.bytes, 4000, 90);
  if (!jpeg) return {.name = f.name, .error = f.name + " ist weder PDF noch lesbares Bild."};
  return {.name = jpegName(f.name), .bytes = std::move(*jpeg)};
}

// ---- the sections ----

void SheetFilesModel::setSheetPage(SheetPageModel* page) {
  if (page == page_) return;
  if (page_) disconnect(page_, nullptr, this, nullptr);
  page_ = page;
  if (page_) connect(page_, &SheetPageModel::changed, this, &SheetFilesModel::changed);
  emit changed();
}

const MeasurementSheet* SheetFilesModel::sheet() const {
  StoreContext* c = page_ ? page_->storeContext() : nullptr;
  Store* s = c ? c->store() : nullptr;
  const Project* p = s ? s->project(page_->projectId().toStdString()) : nullptr;
  return p ? p->sheetOf(page_->sheetId().toStdString()) : nullptr;
}

QString SheetFilesModel::photosTitle() const {
  const MeasurementSheet* s = sheet();
  return s && !s->photos.empty() ? qstr("Fotos (" + std::to_string(s->photos.size()) + ")")
                                 : QString("Fotos");
}

QVariantList SheetFilesModel::photos() const {
  QVariantList out;
  const MeasurementSheet* s = sheet();
  if (!s) return out;
  for (std::size_t i = 0; i < s->photos.size(); ++i) {
    const SheetPhoto& p = s->photos[i];
    std::string sub = measure_pdf::dateTimeDe(p.takenAt);
    if (!p.oz.empty()) sub += " · OZ " + p.oz;
    out << QVariantMap{
        {"attachmentId", qstr(p.attachmentId)},
        {"name", qstr(p.name)},
        {"title", qstr(p.caption.empty() ? "Foto " + std::to_string(i + 1) : p.caption)},
        {"subtitle", qstr(sub)},
        {"first", i == 0},
        {"last", i + 1 == s->photos.size()}};
  }
  return out;
}

QString SheetFilesModel::plansTitle() const {
  const MeasurementSheet* s = sheet();
  return s && !s->plans.empty()
             ? qstr("Pläne und Markierungen (" + std::to_string(s->plans.size()) + ")")
             : QString("Pläne und Markierungen");
}

QVariantList SheetFilesModel::plans() const {
  QVariantList out;
  const MeasurementSheet* s = sheet();
  if (!s) return out;
  for (const SheetPlan& p : s->plans)
    out << QVariantMap{{"attachmentId", qstr(p.attachmentId)},
                       {"name", qstr(p.name)},
                       {"page", static_cast<int>(p.page)},
                       {"subtitle", qstr(planSubtitle(p))},
                       {"pdf", isPdfName(p.name)},
                       {"marks", static_cast<int>(p.marks.size())}};
  return out;
}

QVariantList SheetFilesModel::ozList() const {
  StoreContext* c = page_ ? page_->storeContext() : nullptr;
  Store* s = c ? c->store() : nullptr;
  const Project* p = s ? s->project(page_->projectId().toStdString()) : nullptr;
  return p ? ozOptions(*p) : QVariantList();
}

void SheetFilesModel::addPhotos(const QList<QUrl>& files) { addPhotoFiles(localPaths(files)); }
void SheetFilesModel::addPlans(const QList<QUrl>& files) { addPlanFiles(localPaths(files)); }

QCoro::Task<int> SheetFilesModel::addPhotoFiles(QStringList paths) {
  QPointer<SheetFilesModel> self(this);
  if (paths.isEmpty() || busy_) co_return 0;
  busy_ = true;
  emit busyChanged();
  int stored = 0;
  for (const QString& path : paths) {
    // The future first: g++ 12 destroys temporaries of a co_await expression twice.
    QFuture<PreparedFile> preparing = QtConcurrent::run([path] { return preparePhoto(path); });
    PreparedFile f = co_await preparing;
    if (!self || !page_) co_return stored;  // the page went meanwhile
    StoreContext* c = page_->storeContext();
    if (!f.error.empty()) {
      if (c) c->toast(qstr(f.error), true);
      continue;
    }
    Store* s = c ? c->store() : nullptr;
    const Project* p = s ? s->project(page_->projectId().toStdString()) : nullptr;
    const MeasurementSheet* sh = p ? p->sheetOf(page_->sheetId().toStdString()) : nullptr;
    if (!sh) break;
    Project copy = *p;
    const MeasurementSheet at = *sh;
    if (storeCall(c, [&] { s->addSheetPhoto(copy, at, f.name, f.bytes); })) ++stored;
  }
  busy_ = false;
  emit busyChanged();
  if (stored > 0 && page_ && page_->storeContext())
    page_->storeContext()->toast(
        qstr(std::to_string(stored) + (stored == 1 ? " Foto" : " Fotos") + " hinzugefügt"), false);
  co_return stored;
}

QCoro::Task<int> SheetFilesModel::addPlanFiles(QStringList paths) {
  QPointer<SheetFilesModel> self(this);
  if (paths.isEmpty() || busy_) co_return 0;
  busy_ = true;
  emit busyChanged();
  int stored = 0;
  for (const QString& path : paths) {
    QFuture<PreparedFile> preparing = QtConcurrent::run([path] { return preparePlan(path); });
    PreparedFile f = co_await preparing;
    if (!self || !page_) co_return stored;
    StoreContext* c = page_->storeContext();
    if (!f.error.empty()) {
      if (c) c->toast(qstr(f.error), true);
      continue;
    }
    Store* s = c ? c->store() : nullptr;
    const Project* p = s ? s->project(page_->projectId().toStdString()) : nullptr;
    const MeasurementSheet* sh = p ? p->sheetOf(page_->sheetId().toStdString()) : nullptr;
    if (!sh) break;
    Project copy = *p;
    const MeasurementSheet at = *sh;
    SheetPlan plan;
    if (!storeCall(c, [&] { plan = s->addSheetPlan(copy, at, f.name, f.bytes); })) continue;
    ++stored;
    // The user marks each new plan before the next file is handled.
    if (page_->shown()) {
      co_await page_->showPlan(qstr(plan.attachmentId), static_cast<int>(plan.page));
      if (!self || !page_) co_return stored;
    }
  }
  busy_ = false;
  emit busyChanged();
  co_return stored;
}

bool SheetFilesModel::movePhoto(int index, int delta) {
  const MeasurementSheet* s = sheet();
  const int to = index + delta;
  if (!page_ || !s || index < 0 || to < 0 || index >= static_cast<int>(s->photos.size()) ||
      to >= static_cast<int>(s->photos.size()))
    return false;
  return page_->save(
      [&](Project&, MeasurementSheet& sh) {
        std::swap(sh.photos[static_cast<std::size_t>(index)],
                  sh.photos[static_cast<std::size_t>(to)]);
      },
      "Fotos sortiert");
}

QVariantMap SheetFilesModel::photo(int index) const {
  const MeasurementSheet* s = sheet();
  if (!s || index < 0 || index >= static_cast<int>(s->photos.size())) return {};
  const SheetPhoto& p = s->photos[static_cast<std::size_t>(index)];
  return {{"title", qstr("Foto " + std::to_string(index + 1) + ": " + p.name)},
          {"taken", qstr("Aufgenommen " + measure_pdf::dateTimeDe(p.takenAt))},
          {"caption", qstr(p.caption)},
          {"oz", qstr(p.oz)},
          {"name", qstr(p.name)},
          {"attachmentId", qstr(p.attachmentId)}};
}

bool SheetFilesModel::describePhoto(int index, const QString& caption, const QString& oz) {
  const MeasurementSheet* s = sheet();
  if (!page_ || !s || index < 0 || index >= static_cast<int>(s->photos.size())) return false;
  const std::string id = s->photos[static_cast<std::size_t>(index)].attachmentId;
  const std::string name = s->photos[static_cast<std::size_t>(index)].name;
  return page_->save(
      [&](Project&, MeasurementSheet& sh) {
        for (SheetPhoto& p : sh.photos) {
          if (p.attachmentId != id) continue;
          p.caption = caption.trimmed().toStdString();
          p.oz = oz.trimmed().toStdString();
        }
      },
      "Foto " + name + " beschrieben");
}

bool SheetFilesModel::removePhoto(int index) {
  const MeasurementSheet* s = sheet();
  if (!page_ || !s || index < 0 || index >= static_cast<int>(s->photos.size())) return false;
  StoreContext* c = page_->storeContext();
  Store* st = c->store();
  Project copy = *st->project(page_->projectId().toStdString());
  const MeasurementSheet at = *s;
  const SheetPhoto photo = s->photos[static_cast<std::size_t>(index)];
  return storeCall(c, [&] { st->removeSheetPhoto(copy, at, photo); });
}

QVariantMap SheetFilesModel::removePlanQuestion(int index) const {
  const MeasurementSheet* s = sheet();
  if (!s || index < 0 || index >= static_cast<int>(s->plans.size())) return {};
  const SheetPlan& p = s->plans[static_cast<std::size_t>(index)];
  return {{"title", "Plan entfernen?"},
          {"message", qstr(p.name + " mit " + std::to_string(p.marks.size()) + " Markierungen")},
          {"ok", "Entfernen"},
          {"danger", true}};
}

bool SheetFilesModel::removePlan(int index) {
  const MeasurementSheet* s = sheet();
  if (!page_ || !s || index < 0 || index >= static_cast<int>(s->plans.size())) return false;
  StoreContext* c = page_->storeContext();
  Store* st = c->store();
  Project copy = *st->project(page_->projectId().toStdString());
  const MeasurementSheet at = *s;
  const SheetPlan plan = s->plans[static_cast<std::size_t>(index)];
  return storeCall(c, [&] { st->removeSheetPlan(copy, at, plan); });
}

QByteArray SheetFilesModel::fileBytes(const QString& attachmentId) const {
  StoreContext* c = page_ ? page_->storeContext() : nullptr;
  Store* s = c ? c->store() : nullptr;
  const auto bytes = s ? s->sheetFile(attachmentId.toStdString()) : std::nullopt;
  return bytes ? QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())) : QByteArray();
}

// ---- the picture of a stored file ----

SheetPicture::SheetPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
  connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void SheetPicture::setAttachmentId(const QString& id) {
  if (id == attachmentId_) return;
  attachmentId_ = id;
  image_ = {};
  status_ = "loading";
  emit changed();
  update();
  if (!id.isEmpty()) load(id);
}

QCoro::Task<> SheetPicture::load(QString id) {
  QPointer<SheetPicture> self(this);
  Store* s = context_ ? context_->store() : nullptr;
  const auto bytes = s ? s->sheetFile(id.toStdString()) : std::nullopt;
  if (!bytes) {
    status_ = "broken";
    emit changed();
    update();
    co_return;
  }
  QByteArray data(bytes->data(), static_cast<qsizetype>(bytes->size()));
  QFuture<QImage> decoding = QtConcurrent::run([data] {
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 400)
      reader.setScaledSize(QSize(400, std::max(1, size.height() * 400 / size.width())));
    return reader.read();
  });
  QImage image = co_await decoding;
  if (!self || id != attachmentId_) co_return;  // gone, or given another file meanwhile
  image_ = image;
  status_ = image_.isNull() ? "broken" : "shown";
  emit changed();
  update();
}

void SheetPicture::paint(QPainter* painter) {
  const QRectF box(0, 0, width(), height());
  if (image_.isNull() || box.isEmpty()) return;
  const double sx = box.width() / image_.width(), sy = box.height() / image_.height();
  const double scale = fit_ ? std::min(sx, sy) : std::max(sx, sy);
  const QSizeF drawn(image_.width() * scale, image_.height() * scale);
  const QRectF target((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2,
                      drawn.width(), drawn.height());
  painter->save();
  painter->setClipRect(box);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(target, image_);
  painter->restore();
}

}  // namespace korvane::ui
