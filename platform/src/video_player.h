#pragma once

// The platform's video player: it plays a local file and tells its state;
// the application draws the controls and the captions itself. Over Qt
// Multimedia (GStreamer on Linux, Media Foundation on Windows).

#include <QCoro/QCoroTask>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/src/video_captions.h"

class QObject;

namespace korvane {

struct VideoState {
  std::int64_t positionMs = 0;
  std::int64_t durationMs = 0;
  bool playing = false;
  double volume = 1;
  std::vector<std::pair<std::int64_t, std::int64_t>> buffered;  // spans in ms
  std::string caption;  // the cue covering the position, empty when none
};

class VideoPlayer {
 public:
  virtual ~VideoPlayer() = default;
  // Opens the file and waits for the captions; fails (std::exception with
  // its text) when either fails. Afterwards duration and aspect ratio hold.
  virtual QCoro::Task<void> initialize() = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(std::int64_t positionMs) = 0;
  virtual void setVolume(double volume) = 0;
  virtual VideoState state() const = 0;
  virtual double aspectRatio() const = 0;
  // Called on every change of the state.
  virtual void setListener(std::function<void()> listener) = 0;
  // Where the frames go: a QML VideoOutput (or nothing).
  virtual void setVideoOutput(QObject* output) = 0;
};

// A player for `file` with its captions still pending.
using VideoPlayerFactory = std::function<std::unique_ptr<VideoPlayer>(
    std::filesystem::path file, QCoro::Task<std::vector<CaptionCue>> captions)>;

// Qt Multimedia's player unless `useVideoPlayerFactory` named another (a
// fake in tests; an empty function: the default).
const VideoPlayerFactory& videoPlayerFactory();
void useVideoPlayerFactory(VideoPlayerFactory factory);

std::unique_ptr<VideoPlayer> makeQtVideoPlayer(std::filesystem::path file,
                                               QCoro::Task<std::vector<CaptionCue>> captions);

}  // namespace korvane
