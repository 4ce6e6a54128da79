/*
 * Plays a local video through Qt Multimedia behind the abstract player interface. Opening awaits
 * the captions, sets the source and then follows the media status until the file is ready, fails
 * or stays silent too long. Qt's change signals all lead to one listener, which carries no data:
 * the application asks for a fresh snapshot of the state. A process-wide slot can replace the
 * factory that makes players.
 */
#include "platform/src/video_player.h"

#include <QAudioOutput>
#include <QCoro/QCoroSignal>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMediaTimeRange>
#include <QSize>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace korvane {

namespace {

// Limits each wait for a status change, not the whole opening: a file that keeps reporting
// progress may take longer.
constexpr std::chrono::seconds kOpenTimeout{15};

class QtVideoPlayer : public VideoPlayer {
 public:
  QtVideoPlayer(std::filesystem::path file, QCoro::Task<std::vector<CaptionCue>> captions)
      : file_(std::move(file)), captions_(std::move(captions)) {
    player_.setAudioOutput(&audio_);
    // One handler for every signal; it looks up the listener at call time, so one set later or
    // replaced takes effect without reconnecting.
    const auto changed = [this] {
      if (listener_) listener_();
    };
    QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, changed);
    QObject::connect(&player_, &QMediaPlayer::durationChanged, &player_, changed);
    QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_, changed);
    QObject::connect(&player_, &QMediaPlayer::bufferProgressChanged, &player_, changed);
    // Volume and mute live in the audio output, not in the player, so they need connections of
    // their own.
    QObject::connect(&audio_, &QAudioOutput::volumeChanged, &player_, changed);
    QObject::connect(&audio_, &QAudioOutput::mutedChanged, &player_, changed);
  }

  QCoro::Task<void> initialize() override {
    // Moving the task out makes this a one-time step: a second call would find no captions to
    // await. If the captions fail, the exception leaves here before the file is opened.
    cues_ = co_await std::move(captions_);
    player_.setSource(QUrl::fromLocalFile(QString::fromStdString(file_.string())));
    while (true) {
      // The status is read before each wait, so a file that is already loaded, or has already
      // failed, does not wait for a signal that has passed.
      const auto status = player_.mediaStatus();
      if (player_.error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia)
        throw std::runtime_error(player_.errorString().isEmpty()
                                     ? std::string("Das Video lässt sich nicht öffnen.")
                                     : player_.errorString().toStdString());
      if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
          status == QMediaPlayer::BufferingMedia)
        break;
      // An empty result means the time ran out; a status that arrived is examined at the top of
      // the loop.
      const auto next = co_await qCoro(&player_, &QMediaPlayer::mediaStatusChanged, kOpenTimeout);
      if (!next) throw std::runtime_error("Das Video lässt sich nicht öffnen (keine Antwort).");
    }
  }

  void play() override { player_.play(); }
  void pause() override { player_.pause(); }
  void seek(std::int64_t positionMs) override { player_.setPosition(positionMs); }
  void setVolume(double volume) override {
    // Values outside the range are pulled in: 1.5 becomes 1.0 and -0.2 becomes 0.0.
    audio_.setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
  }

  VideoState state() const override {
    VideoState s;
    s.positionMs = player_.position();
    s.durationMs = player_.duration();
    s.playing = player_.playbackState() == QMediaPlayer::PlayingState;
    s.volume = audio_.volume();
    for (const auto& span : player_.bufferedTimeRange().intervals())
      s.buffered.emplace_back(span.start(), span.end());
    // Uses the position stored above rather than asking the player again, so caption and position
    // belong together.
    s.caption = captionAt(cues_, s.positionMs);
    return s;
  }

  // 1920 by 1080 gives about 1.78. Without a resolution in the metadata, or with a height of zero,
  // 16:9 stands in and no division by zero occurs.
  double aspectRatio() const override {
    const QSize size = player_.metaData().value(QMediaMetaData::Resolution).toSize();
    return size.isValid() && size.height() > 0 ? static_cast<double>(size.width()) / size.height()
                                               : 16.0 / 9.0;
  }

  void setListener(std::function<void()> listener) override { listener_ = std::move(listener); }
  void setVideoOutput(QObject* output) override { player_.setVideoOutput(output); }

 private:
  std::filesystem::path file_;
  QCoro::Task<std::vector<CaptionCue>> captions_;
  std::vector<CaptionCue> cues_;
  QMediaPlayer player_;
  QAudioOutput audio_;
  std::function<void()> listener_;
};

VideoPlayerFactory& factorySlot() {
  static VideoPlayerFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<VideoPlayer> makeQtVideoPlayer(std::filesystem::path file,
                                               QCoro::Task<std::vector<CaptionCue>> captions) {
  return std::make_unique<QtVideoPlayer>(std::move(file), std::move(captions));
}

const VideoPlayerFactory& videoPlayerFactory() {
  static const VideoPlayerFactory qt = makeQtVideoPlayer;
  // An empty function tests false, so both an unset slot and one cleared again lead to Qt's
  // player.
  return factorySlot() ? factorySlot() : qt;
}

void useVideoPlayerFactory(VideoPlayerFactory factory) { factorySlot() = std::move(factory); }

}  // namespace korvane
