// The photos and plans of a measurement sheet.
#include "ui/projects/measurement_ui_photos.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QtConcurrent/QtConcurrent>
#include <algorithm>

#include "core/src/base/de_format.h"
#include "core/src/datev/datev_upload.h"
#include "core/src/measure/measure_pdf_parts.h"
#include "data/src/image_tools.h"
#include "data/src/store.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"

namespace korvane::ui {
namespace {

// Handles the photos and plans of a measurement sheet, from the chosen files to the picture on
// screen. SheetFilesModel holds no copy of the sheet: it looks it up through the sheet page on
// each call and hands out maps for QML. New files are read and converted to JPEG on a worker
// thread, PDF plans excepted, and then stored one after another, with busy_ refusing a second
// batch meanwhile. SheetPicture loads a stored file by its attachment id, decodes it on a worker
// thread and draws it as a scene graph node.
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
  // A file that does not exist has size 0 and passes this test; open() then refuses it.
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
  // Only the last dot counts: "hof.nord.png" becomes "hof.nord.jpg", and a name without a dot
  // simply gets the ending.
  const auto dot = fileName.rfind('.');
  return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ".jpg";
}

bool isPdfName(const std::string& name) {
  const std::string l = lower(name);
  // The length test comes first, because size() - 4 would wrap around for a shorter name.
  return l.size() >= 4 && l.compare(l.size() - 4, 4, ".pdf") == 0;
}

// Joins what is known of a plan and leaves out parts that do not apply: the page number appears
// only for PDF names, the OZ list only when a mark has one. Marks with 01.01, 01.02 and again
// 01.01 count as three but are listed as "OZ 01.01, 01.02".
std::string planSubtitle(const SheetPlan& plan) {
  std::vector<std::string> parts;
  if (isPdfName(plan.name)) parts.push_back("Seite " + std::to_string(plan.page));
  parts.push_back(
      counted(static_cast<std::int64_t>(plan.marks.size()), "Markierung", "Markierungen"));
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

// Called on a worker thread, so it touches no store and reports failure in the error field, which
// callers test first. The picture is always handed on as JPEG, hence the new ending: "hof.png"
// becomes "hof.jpg".
PreparedFile preparePhoto(const QString& path) {
  PreparedFile f = readChosenPhoto(path);
  if (!f.error.empty()) return f;
  auto jpeg = toJpeg(f.bytes);
  if (!jpeg) return {.name = f.name, .error = f.name + " ist kein lesbares Bild."};
  return {.name = jpegName(f.name), .bytes = std::move(*jpeg)};
}

PreparedFile preparePlan(const QString& path) {
  PreparedFile f = readChosenPhoto(path);
  // Bytes that are a PDF pass through unchanged under their own name, as does a failed read with
  // its error. The bytes decide here, whereas isPdfName() later goes by the name.
  if (!f.error.empty() || DatevUpload::isPdf(f.bytes)) return f;
  auto jpeg = toJpeg(f.bytes, 4000, 90);
  if (!jpeg) return {.name = f.name, .error = f.name + " ist weder PDF noch lesbares Bild."};
  return {.name = jpegName(f.name), .bytes = std::move(*jpeg)};
}

// ---- the sections ----

void SheetFilesModel::setSheetPage(SheetPageModel* page) {
  if (page == page_) return;
  // Without this the old page would still make this model report changes.
  if (page_) disconnect(page_, nullptr, this, nullptr);
  page_ = page;
  if (page_) connect(page_, &SheetPageModel::changed, this, &SheetFilesModel::changed);
  emit changed();
}

// Walks from the page to the stored sheet and gives null as soon as one step is missing. A result
// that is not null therefore proves that page, context, store and project exist, which photo() and
// the remove methods rely on. The pointer leads into the repository and must not be kept across a
// change or a wait.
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

// The returned task is dropped; the coroutine has already started and runs on without it.
void SheetFilesModel::addPhotos(const QList<QUrl>& files) { addPhotoFiles(localPaths(files)); }
void SheetFilesModel::addPlans(const QList<QUrl>& files) { addPlanFiles(localPaths(files)); }

QCoro::Task<int> SheetFilesModel::addPhotoFiles(QStringList paths) {
  // The model can be destroyed during a co_await, and its members must not be touched then; this
  // guard tells after the wait.
  QPointer<SheetFilesModel> self(this);
  if (paths.isEmpty() || busy_) co_return 0;
  busy_ = true;
  emit busyChanged();
  int stored = 0;
  // Why photos were left out, in turn; told with the count, so no notice
  // hides another. A refusal of the repository names its files, once for all
  // it refused alike; the details of a refused write go behind "Details".
  struct LeftOut {
    std::string names;  // empty where the reason names its file
    std::string reason;
  };
  std::vector<LeftOut> left;
  std::vector<std::string> details;
  for (const QString& path : paths) {
    // The future first: g++ 12 destroys temporaries of a co_await expression twice.
    QFuture<PreparedFile> preparing = QtConcurrent::run([path] { return preparePhoto(path); });
    PreparedFile f = co_await preparing;
    if (!self || !page_) co_return stored;  // the page went meanwhile
    StoreContext* c = page_->storeContext();
    if (!f.error.empty()) {
      left.push_back({.names = {}, .reason = f.error});
      continue;
    }
    // Looked up again for each photo, as the repository may have changed during the wait or
    // through the photo stored before.
    Store* s = c ? c->store() : nullptr;
    const Project* p = s ? s->project(page_->projectId().toStdString()) : nullptr;
    const MeasurementSheet* sh = p ? p->sheetOf(page_->sheetId().toStdString()) : nullptr;
    // With the sheet gone no later photo could be stored either, but the notice about the earlier
    // ones is still shown.
    if (!sh) break;
    Project copy = *p;
    const MeasurementSheet at = *sh;
    // A refusal of the repository leaves this photo out; the next is still tried.
    if (storeCallTelling([&] { s->addSheetPhoto(copy, at, f.name, f.bytes); },
                         [&](const Refusal& r) {
                           // Photos refused for the same reason share one entry, giving "a.jpg,
                           // b.jpg: reason". Entries without names come from files that could not
                           // be prepared and never match, since their reason already names the
                           // file.
                           auto alike = std::find_if(left.begin(), left.end(), [&](auto& l) {
                             return !l.names.empty() && l.reason == r.message;
                           });
                           if (alike != left.end())
                             alike->names += ", " + f.name;
                           else
                             left.push_back({.names = f.name, .reason = r.message});
                           if (!r.detail.empty()) details.push_back(r.detail);
                         }))
      ++stored;
  }
  busy_ = false;
  emit busyChanged();
  std::vector<std::string> reasons;
  for (const LeftOut& l : left)
    reasons.push_back(l.names.empty() ? l.reason : l.names + ": " + l.reason);
  const std::string told = batchNotice(
      stored > 0 ? std::to_string(stored) + (stored == 1 ? " Foto" : " Fotos") + " hinzugefügt"
                 : "",
      reasons);
  if (!told.empty() && page_ && page_->storeContext())
    page_->storeContext()->toast(qstr(told), !reasons.empty(), qstr(joinedText(details, "\n")));
  co_return stored;
}

// Works like addPhotoFiles(), except that each failure gets its own notice at once and that a
// stored plan is opened for marking before the next file. The count covers the plans stored,
// whether or not they were marked.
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
      // The user may take any time over the marking, so model and page are checked again.
      if (!self || !page_) co_return stored;
    }
  }
  busy_ = false;
  emit busyChanged();
  co_return stored;
}

// Swaps two photos rather than shifting those in between: from A, B, C, index 0 with delta 2 gives
// C, B, A. A target outside the list, such as index 0 with delta -1, returns false without saving.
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
  const bool stored = page_->storeContext()->store()->sheetFile(p.attachmentId).has_value();
  return {{"title", qstr("Foto " + std::to_string(index + 1) + ": " + p.name)},
          {"hasBytes", stored},
          {"taken", qstr("Aufgenommen " + measure_pdf::dateTimeDe(p.takenAt))},
          {"caption", qstr(p.caption)},
          {"oz", qstr(p.oz)},
          {"name", qstr(p.name)},
          {"attachmentId", qstr(p.attachmentId)}};
}

bool SheetFilesModel::describePhoto(int index, const QString& caption, const QString& oz) {
  const MeasurementSheet* s = sheet();
  if (!page_ || !s || index < 0 || index >= static_cast<int>(s->photos.size())) return false;
  // Id and name are copied out before saving, and the photo is then found by its attachment id, so
  // the change does not depend on its place in the sheet passed to the lambda.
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
  // The store gets copies of project, sheet and photo, as the pointers lead into the data that the
  // removal changes.
  Project copy = *st->project(page_->projectId().toStdString());
  const MeasurementSheet at = *s;
  const SheetPhoto photo = s->photos[static_cast<std::size_t>(index)];
  return storeCall(c, [&] { st->removeSheetPhoto(copy, at, photo); });
}

// Supplies only the texts of the confirmation; an index outside the list gives an empty map.
// Removing is a separate call to removePlan(), which checks the index again.
QVariantMap SheetFilesModel::removePlanQuestion(int index) const {
  const MeasurementSheet* s = sheet();
  if (!s || index < 0 || index >= static_cast<int>(s->plans.size())) return {};
  const SheetPlan& p = s->plans[static_cast<std::size_t>(index)];
  return {{"title", "Plan entfernen?"},
          {"message",
           qstr(p.name + " mit " +
                counted(static_cast<std::int64_t>(p.marks.size()), "Markierung", "Markierungen"))},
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

namespace {

// The picture in the bytes, at `width` pixels when it is wider (0: at its
// own size); null when the bytes are no picture.
QImage decodePicture(const QByteArray& data, int width) {
  QBuffer buffer;
  buffer.setData(data);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  // A picture of 4000 by 3000 at width 400 is decoded as 400 by 300. For 5000 by 10 the integer
  // division would give a height of 0, so it is raised to 1.
  if (width > 0 && size.isValid() && size.width() > width)
    reader.setScaledSize(QSize(width, std::max(1, size.height() * width / size.width())));
  return reader.read();
}

}  // namespace

SheetPicture::SheetPicture(QQuickItem* parent) : QQuickItem(parent) {
  // Without this flag the scene graph does not call updatePaintNode().
  setFlag(ItemHasContents);
  connect(this, &QQuickItem::widthChanged, this, &QQuickItem::update);
  connect(this, &QQuickItem::heightChanged, this, &QQuickItem::update);
  connect(this, &SheetPicture::changed, this, &QQuickItem::update);
}

void SheetPicture::setAttachmentId(const QString& id) {
  if (id == attachmentId_) return;
  attachmentId_ = id;
  reload();
}

void SheetPicture::setFullSize(bool full) {
  if (full == fullSize_) return;
  fullSize_ = full;
  reload();
}

void SheetPicture::reload() {
  // Drops the old picture at once, so it is not shown under the new id while loading.
  image_ = {};
  imageChanged_ = true;
  status_ = "loading";
  emit changed();
  if (!attachmentId_.isEmpty()) load(attachmentId_, fullSize_);
}

// Reads the bytes on the calling thread and leaves only the decoding to a worker. The parameters
// are values, since the coroutine can outlive its caller's arguments and compares them after the
// wait to drop an outdated result.
QCoro::Task<> SheetPicture::load(QString id, bool fullSize) {
  QPointer<SheetPicture> self(this);
  Store* s = context_ ? context_->store() : nullptr;
  const auto bytes = s ? s->sheetFile(id.toStdString()) : std::nullopt;
  if (!bytes) {
    status_ = "missing";
    emit changed();
    co_return;
  }
  QByteArray data(bytes->data(), static_cast<qsizetype>(bytes->size()));
  const int width = fullSize ? 0 : 400;
  QFuture<QImage> decoding =
      QtConcurrent::run([data, width] { return decodePicture(data, width); });
  QImage image = co_await decoding;
  // Gone, or given another file or size meanwhile.
  if (!self || id != attachmentId_ || fullSize != fullSize_) co_return;
  image_ = image;
  imageChanged_ = true;
  status_ = image_.isNull() ? "broken" : "shown";
  emit changed();
}

// Called by the scene graph with the node returned last time. With a separate render thread it
// runs there while the GUI thread is blocked, which is why the item's members can be read here but
// not elsewhere in rendering.
QSGNode* SheetPicture::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  // The cast holds because this method returns nothing but image nodes or null.
  auto* node = static_cast<QSGImageNode*>(old);
  if (imageChanged_) {
    // A new picture gets a new node, which takes its texture along when it goes.
    delete node;
    node = nullptr;
    imageChanged_ = false;
  }
  const QRectF box = boundingRect();
  // Deleting the node and returning null takes the picture off the screen. Once there is something
  // to draw again, the missing node is created anew from image_.
  if (image_.isNull() || box.isEmpty() || !window()) {
    delete node;
    return nullptr;
  }
  if (!node) {
    node = window()->createImageNode();
    node->setOwnsTexture(true);
    node->setTexture(window()->createTextureFromImage(
        image_, fullSize_ ? QQuickWindow::TextureHasMipmaps : QQuickWindow::TextureCanUseAtlas));
    node->setFiltering(QSGTexture::Linear);
    // Fitted into a small box a large picture needs its smaller copies.
    node->setMipmapFiltering(fullSize_ ? QSGTexture::Linear : QSGTexture::None);
  }
  const QSizeF picture = image_.size();
  const double sx = box.width() / picture.width(), sy = box.height() / picture.height();
  if (fit_) {
    // Fitting takes the smaller factor: a picture of 400 by 300 in a box of 100 by 100 has the
    // factors 0.25 and 0.333, is drawn 100 by 75 and starts 12.5 below the top edge.
    const double scale = std::min(sx, sy);
    const QSizeF drawn = picture * scale;
    node->setRect(QRectF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2,
                         drawn.width(), drawn.height()));
    node->setSourceRect(QRectF(QPointF(0, 0), picture));
  } else {
    // Covering the box: the middle of the picture in the box's proportions.
    const double scale = std::max(sx, sy);
    // With the same picture the larger factor 0.333 applies: the box shows a part of 300 by 300,
    // starting 50 pixels from the picture's left edge.
    const QSizeF part = box.size() / scale;
    node->setRect(box);
    node->setSourceRect(QRectF((picture.width() - part.width()) / 2,
                               (picture.height() - part.height()) / 2, part.width(),
                               part.height()));
  }
  return node;
}

}  // namespace korvane::ui
