#pragma once

// The attachments of one record (a document or a project): listing, adding
// files from the disk, opening and deleting unless the record is locked.

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/src/attachment.h"
#include "ui/common/asker.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

// The largest file attached: 25 MiB.
inline constexpr std::uintmax_t kMaxAttachmentBytes = 26'214'400;

// "05.03.2026 · 2 KB": the day added and the size in whole kilobytes, rounded up.
std::string attachmentSubtitle(const Attachment& a);
// "pdf", "image" or "file": how a row opens, and its icon.
std::string attachmentKind(const Attachment& a);
// The bytes of a file of at most kMaxAttachmentBytes; the size is read from
// the file system first, so a larger file is never read. None when it is too
// large; throws std::runtime_error when it cannot be read.
std::optional<std::string> readAttachmentFile(const std::filesystem::path& path);

class AttachmentsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString owner READ owner WRITE setOwner NOTIFY changed)
  Q_PROPERTY(QString ownerId READ ownerId WRITE setOwnerId NOTIFY changed)
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
  Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY changed)
  Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY changed)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

 public:
  explicit AttachmentsModel(QObject* parent = nullptr) : QObject(parent) {}

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString owner() const { return owner_; }
  void setOwner(const QString& owner);
  QString ownerId() const { return ownerId_; }
  void setOwnerId(const QString& id);
  QString title() const { return title_; }
  void setTitle(const QString& title);
  bool locked() const { return locked_; }
  void setLocked(bool locked);
  QString cardTitle() const;
  bool loaded() const { return loaded_; }
  // {id, name, kind, subtitle}
  QVariantList rows() const;
  const std::vector<Attachment>& list() const { return list_; }
  const Question& question() const { return asker_.current(); }

  Q_INVOKABLE void load();
  // The files chosen in the dialog (urls), in its order; returns how many
  // were stored. A list of variants, which the QML compiler passes whole.
  Q_INVOKABLE int attach(const QVariantList& files);
  int attachPaths(const std::vector<std::filesystem::path>& paths);
  // Opens the row: a PDF preview, the image dialog, or the save dialog.
  Q_INVOKABLE void open(int index);
  Q_INVOKABLE void remove(int index);
  Q_INVOKABLE void answer(int id, bool confirmed, const QVariantMap& values = {});

 signals:
  void storeContextChanged();
  void changed();
  void ask(int id, const QString& kind, const QVariantMap& content);
  void showPdf(const QString& title, const QString& fileName, const QByteArray& bytes);
  void showImage(const QString& fileName, const QByteArray& bytes);
  void saveFile(const QString& fileName, const QByteArray& bytes);

 private:
  QPointer<StoreContext> context_;
  QString owner_ = "doc";
  QString ownerId_;
  QString title_;
  bool locked_ = false;
  bool loaded_ = false;
  std::vector<Attachment> list_;
  Asker asker_;
};

}  // namespace korvane::ui
