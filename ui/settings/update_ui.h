#pragma once

// The self-update's screens: the check at start with its snack bar, the card
// "Programm-Update" and the update dialog with the release notes, the
// download, the backup and the installer start.

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>
#include <string>

#include "core/src/base/dates.h"
#include "data/src/ui_prefs.h"
#include "data/src/updater.h"
#include "ui/shell/store_context.h"

namespace korvane::ui {

// At most once in 20 hours.
inline constexpr std::int64_t kUpdateCheckEvery = 72'000;  // seconds

// "12,3 MB"
std::string megabytes(std::int64_t bytes);
// "05.03.2026, 09:07 Uhr"
std::string updateTime(const LocalDateTime& t);
// Whether the check at start asks the source now.
bool updateCheckDue(const UiPrefs& prefs, const LocalDateTime& now);
// The token for the source: none for the built-in one; the credential
// store's entry for a configured one (empty when it cannot be read).
std::string quellToken(const std::string& source);

// `_pruefen`: the feed of the configured source; a success is noted in
// updateGeprueft while the same repository is open.
QCoro::Task<UpdateInfo> checkForUpdates(QPointer<StoreContext> context);

// The check at start, not awaited by the entry: with updateAuto on and the
// last check 20 hours old or more, a newer package whose version was not
// skipped is offered in the window's snack bar for 20 seconds with
// "Ansehen", which opens the update dialog. Never fails.
QCoro::Task<void> pruefeUpdateBeimStart(QPointer<StoreContext> context,
                                        QPointer<QQuickWindow> window);

// Opens the update dialog over `page` for an `info` with a package.
void zeigeUpdateDialog(QQuickItem* page, StoreContext* context, const UpdateInfo& info);

// Runs `what` once when the notice's action button is pressed; dropped with
// the next notice the bar shows.
class NoticeAction : public QObject {
  Q_OBJECT

 public:
  NoticeAction(QObject* notice, std::function<void()> what);

 public slots:
  void trigger();
  void drop();

 private:
  std::function<void()> what_;
};

class UpdateSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(
      StoreContext* storeContext READ storeContext WRITE setStoreContext NOTIFY storeContextChanged)
  Q_PROPERTY(QString installedLine READ installedLine CONSTANT)
  Q_PROPERTY(QString checkedLine READ checkedLine NOTIFY changed)
  Q_PROPERTY(bool searching READ searching NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QString installLabel READ installLabel NOTIFY changed)
  Q_PROPERTY(bool autoCheck READ autoCheck NOTIFY changed)

 public:
  explicit UpdateSectionModel(QObject* parent = nullptr);

  StoreContext* storeContext() const { return context_; }
  void setStoreContext(StoreContext* context);
  QString installedLine() const;
  QString checkedLine() const;
  bool searching() const { return searching_; }
  QString message() const { return message_; }
  // "Version … installieren" after a search that found an update; else empty.
  QString installLabel() const;
  bool autoCheck() const;
  const std::optional<UpdateInfo>& info() const { return info_; }

  Q_INVOKABLE void search();
  QCoro::Task<void> searchTask();
  Q_INVOKABLE void openDialog(QQuickItem* page);
  Q_INVOKABLE void setAutoCheck(bool on);

 signals:
  void storeContextChanged();
  void changed();

 private:
  QPointer<StoreContext> context_;
  QMetaObject::Connection watch_;
  std::string installed_;
  bool searching_ = false;
  QString message_;
  std::optional<UpdateInfo> info_;
};

class UpdateDialogModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Opened by zeigeUpdateDialog")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString intro READ intro CONSTANT)
  // {heading, items}
  Q_PROPERTY(QVariantList notes READ notes CONSTANT)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  // The fraction, or -1 while none is reported.
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)

 public:
  UpdateDialogModel(StoreContext* context, UpdateInfo info, QObject* parent = nullptr);

  QString title() const;
  QString intro() const;
  QVariantList notes() const;
  bool busy() const { return busy_; }
  double progress() const { return progress_.value_or(-1); }
  QString statusLine() const;
  QString error() const { return error_; }
  const UpdateInfo& info() const { return info_; }

  Q_INVOKABLE void install();
  QCoro::Task<void> installTask();
  // "Diese Version überspringen"; the dialog closes.
  Q_INVOKABLE void skip();

 signals:
  void changed();
  void closeRequested();

 private:
  QPointer<StoreContext> context_;
  UpdateInfo info_;
  bool busy_ = false;
  std::optional<double> progress_;
  std::string status_;
  QString error_;
};

}  // namespace korvane::ui
