#pragma once

// The video box above a chapter's text: poster and play button, loading with
// progress, the player with its own controls and captions, or the failure
// with a retry. And the settings' row of the downloaded videos.

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/src/video_player.h"

namespace korvane::ui {

// "1:15": whole minutes, then the seconds with two digits.
QString videoTimeText(std::int64_t ms);
// "Video wird geladen …", with " 42 %" once the share is known.
QString videoLoadingText(std::optional<double> progress);
// The size row's text: "12,3 MB auf diesem Gerät".
QString videoCacheSizeText(std::uint64_t bytes);
// The chapter's captions asset, read as WebVTT; fails when it is missing or
// no WebVTT file.
QCoro::Task<std::vector<CaptionCue>> loadHelpCaptions(std::string id);

// In QML `HelpVideoModel`: HelpVideo.qml draws it.
class HelpVideo : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(HelpVideoModel)
  Q_PROPERTY(QString chapterId READ chapterId WRITE setChapterId NOTIFY chapterChanged)
  Q_PROPERTY(QString playLabel READ playLabel NOTIFY chapterChanged)
  Q_PROPERTY(QString poster READ poster NOTIFY chapterChanged)
  Q_PROPERTY(QString phase READ phase NOTIFY changed)
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  Q_PROPERTY(QString loadingText READ loadingText NOTIFY changed)
  Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY changed)
  Q_PROPERTY(bool playing READ playing NOTIFY changed)
  Q_PROPERTY(double played READ played NOTIFY changed)
  Q_PROPERTY(double buffered READ buffered NOTIFY changed)
  Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
  Q_PROPERTY(bool captionsOn READ captionsOn NOTIFY changed)
  Q_PROPERTY(QString caption READ caption NOTIFY changed)
  Q_PROPERTY(bool muted READ muted NOTIFY changed)
  Q_PROPERTY(bool atEnd READ atEnd NOTIFY changed)
  Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY changed)

 public:
  enum class Phase { idle, loading, ready, error, external };

  explicit HelpVideo(QObject* parent = nullptr);
  ~HelpVideo() override;

  QString chapterId() const { return id_; }
  void setChapterId(const QString& id);
  QString playLabel() const;
  QString poster() const;
  QString phase() const;
  Phase phaseValue() const { return phase_; }
  double progress() const { return progress_ ? *progress_ : -1; }
  QString loadingText() const;
  QString errorDetail() const { return error_; }
  bool playing() const { return state_.playing; }
  double played() const;
  double buffered() const;
  QString timeText() const;
  bool captionsOn() const { return captionsOn_; }
  // The caption to show: empty while the switch is off.
  QString caption() const;
  bool muted() const { return state_.volume <= 0; }
  bool atEnd() const;
  double aspectRatio() const { return player_ ? player_->aspectRatio() : 16.0 / 9.0; }
  const std::optional<std::filesystem::path>& file() const { return file_; }

  // The play button and "Erneut versuchen".
  Q_INVOKABLE void start() { startTask(); }
  QCoro::Task<void> startTask();
  Q_INVOKABLE void togglePlay();
  Q_INVOKABLE void seekTo(double fraction);
  Q_INVOKABLE void replay();
  Q_INVOKABLE void toggleCaptions();
  Q_INVOKABLE void toggleSound();
  Q_INVOKABLE void attachOutput(QObject* output);
  // "Erneut öffnen": the kept file in the default video program.
  Q_INVOKABLE void openExternally();

 signals:
  void chapterChanged();
  void changed();

 private:
  void refresh();

  QString id_;
  Phase phase_ = Phase::idle;
  std::optional<double> progress_;
  QString error_;
  std::shared_ptr<VideoPlayer> player_;
  VideoState state_;
  bool captionsOn_ = true;
  std::optional<std::filesystem::path> file_;
  QObject* output_ = nullptr;
};

// In QML `HelpVideoCacheModel`: the size of the downloaded videos.
class HelpVideoCacheTile : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(HelpVideoCacheModel)
  Q_PROPERTY(bool shown READ shown NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

 public:
  explicit HelpVideoCacheTile(QObject* parent = nullptr);
  bool shown() const { return size_ > 0; }
  QString subtitle() const { return videoCacheSizeText(size_); }
  std::uint64_t size() const { return size_; }

  Q_INVOKABLE void load() { loadTask(); }
  QCoro::Task<void> loadTask();
  // "Löschen": without asking, then the size again.
  Q_INVOKABLE void clear() { clearTask(); }
  QCoro::Task<void> clearTask();

 signals:
  void changed();

 private:
  std::uint64_t size_ = 0;
};

}  // namespace korvane::ui
