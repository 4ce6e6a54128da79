/*
 * Drives the help video box and the settings row for downloaded videos. Starting looks for a local
 * file, downloads one if there is none, opens a player with the chapter's captions, and ends in
 * the ready or error phase. From then on the controls act on the player, and refresh() copies its
 * state into the snapshot that most getters read. The coroutines hold a QPointer to their object
 * and test it after waiting, because QML may destroy the object meanwhile.
 */
#include "ui/help/help_video.h"

#include <QFile>
#include <QPointer>
#include <cmath>
#include <exception>

#include "ui/help/help_content.h"
#include "ui/help/help_video_captions.h"
#include "ui/help/help_video_store_io.h"

namespace korvane::ui {

namespace {

QString posterAsset(const QString& id) {
  return QStringLiteral(":/assets/hilfe/videos/") + id + QStringLiteral("_vorschau.jpg");
}

}  // namespace

// Part seconds are cut and negative times count as zero: 75 900 ms gives "1:15". Minutes do not
// roll over into hours, so 3 661 000 ms gives "61:01".
QString videoTimeText(std::int64_t ms) {
  const std::int64_t seconds = std::max<std::int64_t>(0, ms) / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
}

// Rounds to tenths of a decimal megabyte in whole numbers: 12 340 000 + 50 000, divided by 100
// 000, is 123 and reads "12,3".
QString videoCacheSizeText(std::uint64_t bytes) {
  const std::uint64_t tenths = (bytes + 50'000) / 100'000;
  return QStringLiteral("%1,%2 MB auf diesem Gerät").arg(tenths / 10).arg(tenths % 10);
}

// Takes the id by value so that the coroutine frame owns it. A QCoro task starts at the call, but
// what it throws surfaces where the task is awaited.
QCoro::Task<std::vector<CaptionCue>> loadHelpCaptions(std::string id) {
  QFile file(QStringLiteral(":/assets/hilfe/videos/") + QString::fromStdString(id) +
             QStringLiteral(".vtt"));
  if (!file.open(QIODevice::ReadOnly)) throw HelpVideoError("Die Untertitel fehlen.");
  const QByteArray text = file.readAll();
  co_return parseWebVtt(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

HelpVideo::HelpVideo(QObject* parent) : QObject(parent) {}

HelpVideo::~HelpVideo() = default;

void HelpVideo::setChapterId(const QString& id) {
  if (id == id_) return;
  id_ = id;
  emit chapterChanged();
}

// An id that matches no chapter stands in for the title itself.
QString HelpVideo::playLabel() const {
  QString title = id_;
  for (const HelpChapter& c : helpChapters())
    if (QString::fromUtf8(c.id.data(), static_cast<qsizetype>(c.id.size())) == id_)
      title = QString::fromUtf8(c.title.data(), static_cast<qsizetype>(c.title.size()));
  return QStringLiteral("Erklärvideo ") + title + QStringLiteral(" abspielen");
}

// The asset path begins with ":/", so putting "qrc" in front makes the URL form that QML loads.
// Without a poster the result is empty.
QString HelpVideo::poster() const {
  return QFile::exists(posterAsset(id_)) ? QStringLiteral("qrc") + posterAsset(id_) : QString();
}

QString HelpVideo::phase() const {
  switch (phase_) {
    case Phase::idle:
      return QStringLiteral("idle");
    case Phase::loading:
      return QStringLiteral("loading");
    case Phase::ready:
      return QStringLiteral("ready");
    case Phase::error:
      return QStringLiteral("error");
    case Phase::external:
      return QStringLiteral("external");
  }
  return QStringLiteral("idle");
}

QString videoLoadingText(std::optional<double> progress) {
  if (!progress) return QStringLiteral("Video wird geladen …");
  return QStringLiteral("Video wird geladen … %1 %").arg(std::lround(*progress * 100));
}

QString HelpVideo::loadingText() const { return videoLoadingText(progress_); }

// The guard keeps an unknown duration of 0 from being divided by.
double HelpVideo::played() const {
  return state_.durationMs > 0
             ? std::clamp(static_cast<double>(state_.positionMs) / state_.durationMs, 0.0, 1.0)
             : 0;
}

// Takes the furthest end among ranges that begin at or before the position, so data loaded beyond
// a gap is not counted. At 20 s of 60 s with ranges 0–30 s and 50–60 s, the result is 0.5.
double HelpVideo::buffered() const {
  if (state_.durationMs <= 0) return 0;
  std::int64_t end = 0;
  for (const auto& [from, to] : state_.buffered)
    if (from <= state_.positionMs) end = std::max(end, to);
  return std::clamp(static_cast<double>(end) / state_.durationMs, 0.0, 1.0);
}

QString HelpVideo::timeText() const {
  return videoTimeText(state_.positionMs) + QStringLiteral(" / ") +
         videoTimeText(state_.durationMs);
}

QString HelpVideo::caption() const {
  return captionsOn_ ? QString::fromStdString(state_.caption) : QString();
}

// Stopping within the last 200 ms counts as the end: with 75 000 ms, a pause at 74 800 ms does.
bool HelpVideo::atEnd() const {
  return player_ && state_.durationMs > 0 && !state_.playing &&
         state_.positionMs >= state_.durationMs - 200;
}

void HelpVideo::refresh() {
  if (player_) state_ = player_->state();
  emit changed();
}

// Does nothing while loading or ready, so a second press cannot start a parallel run. From idle,
// error and external it runs, which makes it the retry as well.
QCoro::Task<void> HelpVideo::startTask() {
  if (phase_ == Phase::loading || phase_ == Phase::ready) co_return;
  QPointer<HelpVideo> self(this);
  // Copied before the first wait, as id_ may change while the file is being fetched.
  const std::string id = id_.toStdString();
  phase_ = Phase::loading;
  progress_.reset();
  error_.clear();
  emit changed();
  try {
    std::optional<std::filesystem::path> file = co_await localHelpVideo(id);
    if (!self) co_return;
    if (!file) {
      // A named function: GCC 12 destroys a temporary in a co_await argument twice.
      HelpVideoProgress onProgress = [self](std::optional<double> fraction) {
        if (!self) return;
        self->progress_ = fraction;
        emit self->changed();
      };
      file = co_await downloadHelpVideo(id, std::move(onProgress));
    }
    if (!self) co_return;
    // Kept before the player is created, so openExternally() still has the file when the player
    // fails to open it.
    file_ = file;
    // Kept by this run as well, so leaving the page during the start ends
    // the player only once it has finished opening.
    std::shared_ptr<VideoPlayer> player = videoPlayerFactory()(*file, loadHelpCaptions(id));
    co_await player->initialize();
    if (!self) co_return;
    player->setListener([self] {
      if (self) self->refresh();
    });
    // An output attached before the player existed is handed over here; a later one goes through
    // attachOutput().
    if (output_) player->setVideoOutput(output_);
    // Set before play(), because refresh() reads the state through player_ and the listener may
    // already fire.
    player_ = player;
    player_->play();
    phase_ = Phase::ready;
    refresh();
  } catch (const std::exception& e) {
    if (!self) co_return;
    phase_ = Phase::error;
    error_ = QString::fromUtf8(e.what());
    emit changed();
  }
}

void HelpVideo::togglePlay() {
  if (!player_) return;
  // Asks the player itself, since the snapshot in state_ may be older.
  if (player_->state().playing)
    player_->pause();
  else
    player_->play();
  refresh();
}

void HelpVideo::seekTo(double fraction) {
  if (!player_) return;
  const VideoState s = player_->state();
  // The fraction is clamped first: 0.5 of 75 000 ms seeks to 37 500 ms, and 1.2 seeks to the end.
  player_->seek(std::llround(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(s.durationMs)));
  refresh();
}

void HelpVideo::replay() {
  if (!player_) return;
  player_->seek(0);
  player_->play();
  refresh();
}

void HelpVideo::toggleCaptions() {
  captionsOn_ = !captionsOn_;
  emit changed();
}

void HelpVideo::toggleSound() {
  if (!player_) return;
  // Switches between silent and full volume; a level in between is not remembered.
  player_->setVolume(player_->state().volume > 0 ? 0 : 1);
  refresh();
}

void HelpVideo::attachOutput(QObject* output) {
  output_ = output;
  if (player_) player_->setVideoOutput(output);
}

void HelpVideo::openExternally() {
  if (!file_) return;
  QPointer<HelpVideo> self(this);
  // The pointer and path are parameters, not captures: parameters are copied into the coroutine
  // frame, while the lambda object is gone after this statement.
  [](QPointer<HelpVideo> self, std::filesystem::path file) -> QCoro::Task<void> {
    try {
      co_await openHelpVideoExternally(file);
      if (!self) co_return;
      self->phase_ = Phase::external;
    } catch (const std::exception& e) {
      if (!self) co_return;
      self->phase_ = Phase::error;
      self->error_ = QString::fromUtf8(e.what());
    }
    emit self->changed();
  }(self, *file_);
}

HelpVideoCacheTile::HelpVideoCacheTile(QObject* parent) : QObject(parent) { load(); }

QCoro::Task<void> HelpVideoCacheTile::loadTask() {
  QPointer<HelpVideoCacheTile> self(this);
  std::uint64_t size = 0;
  try {
    size = co_await helpVideoCacheSize();
  } catch (const std::exception&) {
    size = 0;  // an unreadable cache hides the row
  }
  if (!self) co_return;
  size_ = size;
  emit changed();
}

QCoro::Task<void> HelpVideoCacheTile::clearTask() {
  QPointer<HelpVideoCacheTile> self(this);
  try {
    co_await clearHelpVideoCache();
  } catch (const std::exception&) {
  }
  if (!self) co_return;
  // Measures again even after a failed clearing, so the row shows what is really left.
  co_await loadTask();
}

}  // namespace korvane::ui
