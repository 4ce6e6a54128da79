/*
 * Keeps the attachment list of one record, named by owner and ownerId, and reloads it when the
 * context or either of these changes. Adding files reads each one within the size limit, stores it
 * and ends in a single reload and notice. Opening emits a signal chosen by the MIME type, with the
 * bytes for the view to show or save. Deleting takes two steps: remove() asks a question, and the
 * deletion runs when answer() comes back with its id.
 */
#include "ui/settings/attachments_ui.h"

#include <fstream>
#include <stdexcept>

#include "core/src/base/de_format.h"
#include "data/src/store.h"
#include "ui/common/qstr.h"
#include "ui/common/store_call.h"

namespace korvane::ui {

std::string attachmentSubtitle(const Attachment& a) {
  // Adding 1023 before the integer division rounds up: 1 byte and 1024 bytes both give 1 KB, 1025
  // bytes give 2 KB, and an empty file stays at 0 KB.
  return dateDe(a.addedAt) + " · " + std::to_string((a.size + 1023) / 1024) + " KB";
}

std::string attachmentKind(const Attachment& a) {
  if (a.mime == "application/pdf") return "pdf";
  if (a.mime.starts_with("image/")) return "image";
  return "file";
}

std::optional<std::string> readAttachmentFile(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload reports a missing or unreadable path through ec instead of throwing,
  // so the message below can name the file.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec)
    throw std::runtime_error("Die Datei " + path.filename().string() +
                             " kann nicht gelesen werden.");
  // A file of exactly 26,214,400 bytes still passes.
  if (size > kMaxAttachmentBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  // read() fails if fewer than size bytes arrive, for example when the file shrank after its size
  // was taken, so a truncated attachment is never returned.
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)))
    throw std::runtime_error("Die Datei " + path.filename().string() +
                             " kann nicht gelesen werden.");
  return bytes;
}

void AttachmentsModel::setStoreContext(StoreContext* context) {
  if (context == context_) return;
  context_ = context;
  emit storeContextChanged();
  load();
}

void AttachmentsModel::setOwner(const QString& owner) {
  if (owner == owner_) return;
  owner_ = owner;
  load();
}

void AttachmentsModel::setOwnerId(const QString& id) {
  if (id == ownerId_) return;
  ownerId_ = id;
  load();
}

void AttachmentsModel::setTitle(const QString& title) {
  title_ = title;
  emit changed();
}

void AttachmentsModel::setLocked(bool locked) {
  locked_ = locked;
  emit changed();
}

QString AttachmentsModel::cardTitle() const {
  // The count appears only after a load that found something, so an empty list shows the bare
  // title and not "(0)".
  if (!loaded_ || list_.empty()) return title_;
  return title_ + " (" + QString::number(list_.size()) + ")";
}

QVariantList AttachmentsModel::rows() const {
  QVariantList out;
  for (const Attachment& a : list_)
    out << QVariantMap{{"id", qstr(a.id)},
                       {"name", qstr(a.name)},
                       {"kind", qstr(attachmentKind(a))},
                       {"subtitle", qstr(attachmentSubtitle(a))}};
  return out;
}

// Loads when shown and after its own changes; other changes of the
// repository leave it as it is.
void AttachmentsModel::load() {
  Store* s = context_ ? context_->store() : nullptr;
  // Owner and id arrive through separate setters; until there is an id and a store, nothing is
  // fetched and the present list stays.
  if (!s || ownerId_.isEmpty()) return;
  list_ = s->attachments(owner_.toStdString(), ownerId_.toStdString());
  loaded_ = true;
  emit changed();
}

int AttachmentsModel::attach(const QVariantList& files) {
  std::vector<std::filesystem::path> paths;
  // The dialog delivers URLs, while the file system calls need local paths.
  for (const QVariant& f : files) paths.emplace_back(f.toUrl().toLocalFile().toStdString());
  return attachPaths(paths);
}

int AttachmentsModel::attachPaths(const std::vector<std::filesystem::path>& paths) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s || paths.empty()) return 0;
  int stored = 0;
  bool refused = false;
  // Why files were left out; told with the count, so no notice hides another.
  std::vector<std::string> reasons;
  for (const auto& path : paths) {
    const std::string name = path.filename().string();
    std::optional<std::string> bytes;
    try {
      bytes = readAttachmentFile(path);
    } catch (const std::exception& e) {
      // An unreadable file is noted and skipped; the files after it are still tried.
      reasons.emplace_back(e.what());
      continue;
    }
    if (!bytes) {
      reasons.push_back(name + " ist größer als 25 MB und wurde nicht angehängt.");
      continue;
    }
    // A refusal stops the rest; what was stored before stays.
    if (!storeCall(context_, [&] {
          s->addAttachment(owner_.toStdString(), ownerId_.toStdString(), name, *bytes);
        })) {
      refused = true;
      break;
    }
    ++stored;
  }
  // One reload after the loop, also after a refusal, so the files stored before it appear in the
  // list.
  load();
  if (refused) return stored;
  const std::string told =
      batchNotice(stored > 0 ? counted(stored, "Datei", "Dateien") + " angehängt" : "", reasons);
  // With two files stored and one too large, a single notice carries both the count and the
  // reason, and the reason marks it as an error.
  if (!told.empty()) context_->toast(qstr(told), !reasons.empty());
  return stored;
}

void AttachmentsModel::open(int index) {
  Store* s = context_ ? context_->store() : nullptr;
  if (!s || index < 0 || index >= static_cast<int>(list_.size())) return;
  // A copy, so the name and type stay valid even if a slot of the signals below reloads list_.
  const Attachment a = list_[static_cast<std::size_t>(index)];
  auto bytes = s->attachmentBytes(a);
  if (!bytes) return;
  const std::string kind = attachmentKind(a);
  if (kind == "pdf")
    emit showPdf(qstr(a.name), qstr(a.name), byteArrayOf(*bytes));
  else if (kind == "image")
    emit showImage(qstr(a.name), byteArrayOf(*bytes));
  else
    emit saveFile(qstr(a.name), byteArrayOf(*bytes));
}

void AttachmentsModel::remove(int index) {
  if (index < 0 || index >= static_cast<int>(list_.size())) return;
  // The callback holds the attachment itself and not its index, because the list may be reloaded
  // while the question is open and the index could then mean another row.
  const Attachment a = list_[static_cast<std::size_t>(index)];
  const Question q = asker_.ask("confirm",
                                {{"title", "Anhang löschen?"},
                                 {"message", qstr(a.name)},
                                 {"ok", "Löschen"},
                                 {"danger", true}},
                                [this, a](bool confirmed, const QVariantMap&) {
                                  if (!confirmed) return;
                                  // Looked up again, since the store may have gone between the
                                  // question and its answer.
                                  Store* s = context_ ? context_->store() : nullptr;
                                  if (!s) return;
                                  storeCall(context_, [&] { s->deleteAttachment(a); });
                                  load();
                                });
  emit ask(q.id, q.kind, q.content);
}

void AttachmentsModel::answer(int id, bool confirmed, const QVariantMap& values) {
  // An id for which the asker hands back no callback is ignored.
  if (Asker::Resume resume = asker_.take(id)) resume(confirmed, values);
}

}  // namespace korvane::ui
