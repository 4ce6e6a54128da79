/*
 * Finds, downloads, measures and clears the help videos on disk. A video is looked for beside the
 * program first and then in a cache folder whose name carries the cache version. A download goes
 * into a temporary file in that same folder and gets its final name only after the status, length
 * and header checks have passed. Folders, server address and limits come from the one shared
 * helpVideoNetwork() object, and failures are reported as HelpVideoError.
 */
#include "ui/help/help_video_store_io.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <fstream>
#include <memory>

#include "platform/src/url_launcher.h"

#ifndef KORVANE_HELP_VIDEO_URL
// A build may define this itself. It is the initial baseUrl, to which the download appends a
// slash, the file name and the cache version.
#define KORVANE_HELP_VIDEO_URL ""
#endif

namespace korvane::ui {

namespace fs = std::filesystem;

namespace {

constexpr qint64 kBlock = 64 * 1024;
// Smaller files are not accepted as a video by isValidHelpVideo().
constexpr std::uintmax_t kMinVideoBytes = 1024;

// A folder set in helpVideoNetwork() takes precedence over the platform's data folder.
fs::path supportFolder() {
  const auto& n = helpVideoNetwork();
  if (!n.supportFolder.empty()) return n.supportFolder;
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  if (dir.isEmpty()) throw HelpVideoError("Der Datenordner dieses Geräts ist nicht bestimmbar.");
  return fs::path(dir.toStdString());
}

fs::path programFolder() {
  const auto& n = helpVideoNetwork();
  if (!n.programFolder.empty()) return n.programFolder;
  return fs::path(QCoreApplication::applicationDirPath().toStdString());
}

// The version is also part of the download URL, so raising it changes both the folder and the
// address asked for.
std::string cacheDirName() { return "hilfe_videos_v" + std::to_string(kHelpVideoCacheVersion); }

// Reading the cache never creates it.
fs::path existingCacheDir() { return supportFolder() / cacheDirName(); }

}  // namespace

// Returns the single instance by reference: changes apply to later calls, and a running download
// sees them too, as it reads its limits through a reference.
HelpVideoNetwork& helpVideoNetwork() {
  static HelpVideoNetwork n{.baseUrl = KORVANE_HELP_VIDEO_URL};
  return n;
}

// An MP4 file starts with a four-byte box size followed by the type "ftyp", so bytes 4 to 7
// decide.
bool isMp4Header(std::string_view bytes) {
  return bytes.size() >= 8 && bytes.substr(4, 4) == "ftyp";
}

bool isValidHelpVideo(const fs::path& file) {
  std::error_code ec;
  // On an error file_size() returns the largest possible value, which passes the size test; the
  // final check of ec catches that case.
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) < kMinVideoBytes || ec)
    return false;
  std::ifstream in(file, std::ios::binary);
  char head[8] = {};
  in.read(head, sizeof head);
  return in.gcount() == 8 && isMp4Header(std::string_view(head, 8));
}

fs::path helpVideoFileName(const std::string& id) { return id + ".mp4"; }

// Creates the folder when needed. An existing one is returned at once, so older versions are
// cleared only in the call that creates the current folder.
fs::path helpVideoCacheDir() {
  const fs::path support = supportFolder();
  const fs::path dir = support / cacheDirName();
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return dir;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir))
    throw HelpVideoError("Der Ordner " + dir.string() + " lässt sich nicht anlegen.");
  // A new cache version drops the folders of the older ones.
  for (const auto& entry : fs::directory_iterator(support, ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code skip;
    // With "hilfe_videos_v2" as the current name, a folder "hilfe_videos_v1" is removed, while
    // files and folders with other names stay.
    if (name != cacheDirName() && name.starts_with("hilfe_videos") && entry.is_directory(skip))
      fs::remove_all(entry.path(), skip);
  }
  return dir;
}

QCoro::Task<std::optional<fs::path>> localHelpVideo(std::string id) {
  const fs::path installed = programFolder() / "hilfe" / helpVideoFileName(id);
  if (isValidHelpVideo(installed)) co_return installed;
  const fs::path cached = helpVideoCacheDir() / helpVideoFileName(id);
  if (isValidHelpVideo(cached)) co_return cached;
  std::error_code ec;
  // A cached file that failed the check is deleted, so it no longer takes up space and the caller
  // downloads it anew.
  if (fs::exists(cached, ec)) fs::remove(cached, ec);
  co_return std::nullopt;
}

// The reply's signals and two timers feed shared local state, and the checks after the wait turn
// it into one error or the finished file. Aborting merely ends the wait; the reason is recorded in
// a flag or in `failure` beforehand.
QCoro::Task<fs::path> downloadHelpVideo(std::string id, HelpVideoProgress onProgress) {
  const HelpVideoNetwork& net = helpVideoNetwork();
  const fs::path target = helpVideoCacheDir() / helpVideoFileName(id);
  // Each download writes a file of its own, so two of one video never mix.
  const fs::path temporary =
      target.string() + "." +
      QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toStdString() + ".part";
  std::error_code ec;
  QFile file(QString::fromStdString(temporary.string()));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw HelpVideoError("Die Datei " + temporary.string() + " lässt sich nicht anlegen.");
  // Declared after `file`, so it is destroyed first and can still close it. Unless `keep` is set,
  // the temporary file goes on every way out, exceptions included.
  struct Cleanup {
    QFile& file;
    fs::path path;
    bool keep = false;
    ~Cleanup() {
      file.close();
      std::error_code ignored;
      if (!keep) fs::remove(path, ignored);
    }
  } cleanup{file, temporary};

  // An abort ends the wait below at once, inside the reply's own call: so
  // the reply, its manager and the timers are deleted later, not with this
  // frame, and the reply's handlers (which point into it) are cut first.
  std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> manager(
      new QNetworkAccessManager, [](QNetworkAccessManager* m) { m->deleteLater(); });
  QNetworkRequest request(QUrl(QString::fromStdString(
      net.baseUrl + "/" + id + ".mp4?v=" + std::to_string(kHelpVideoCacheVersion))));
  // These certificates are added to the default ones, so servers accepted by default remain so.
  if (!net.trusted.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(net.trusted);
    request.setSslConfiguration(tls);
  }
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(manager->get(request),
                                                                 [](QNetworkReply* r) {
                                                                   r->disconnect();
                                                                   r->deleteLater();
                                                                 });
  QNetworkReply* raw = reply.get();
  // Limits what Qt holds in memory to 256 KiB; it stops reading from the network until take() has
  // made room.
  raw->setReadBufferSize(kBlock * 4);

  const auto stop = [raw] { raw->abort(); };
  bool connected = false, unreachable = false, silent = false;
  std::optional<std::string> failure;
  using Timer = std::unique_ptr<QTimer, void (*)(QTimer*)>;
  const auto laterDeleted = [](QTimer* t) {
    t->stop();
    t->disconnect();
    t->deleteLater();
  };
  Timer connectTimer(new QTimer, laterDeleted), silenceTimer(new QTimer, laterDeleted);
  connectTimer->setSingleShot(true);
  silenceTimer->setSingleShot(true);
  QObject::connect(connectTimer.get(), &QTimer::timeout, raw, [&] {
    unreachable = true;
    stop();
  });
  QObject::connect(silenceTimer.get(), &QTimer::timeout, raw, [&] {
    silent = true;
    stop();
  });
  // Covers the time until the response headers arrive; from then on the silence timer takes over.
  connectTimer->start(net.connectTimeout);

  std::string header;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> announced;
  bool discard = false;
  const auto fail = [&](std::string why) {
    failure = std::move(why);
    stop();
  };
  // Runs for headers and for data, and does its first part once, when the status is known.
  auto take = [&] {
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || failure) return;
    if (!connected) {
      connected = true;
      connectTimer->stop();
      const QString type = raw->header(QNetworkRequest::ContentTypeHeader).toString();
      // An error status or a text page is not written to the file. Its body is still read to the
      // end, so that the reply can finish and the checks below can name the cause.
      discard = status.toInt() != 200 || type.trimmed().toLower().startsWith("text/");
      bool ok = false;
      const qint64 length = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
      // A missing or zero length leaves `announced` empty. Progress is then reported as unknown
      // and the length comparison is left out.
      if (ok && length > 0) announced = static_cast<std::uint64_t>(length);
      if (!discard && announced && *announced > net.maxBytes) return fail(kVideoTooLarge);
    }
    // Restarted with each arrival, so it measures the pause between data and not the whole
    // duration.
    silenceTimer->start(net.silence);
    while (raw->bytesAvailable() > 0 && !failure) {
      const QByteArray block = raw->read(kBlock);
      if (discard) continue;
      const std::string_view bytes(block.constData(), static_cast<std::size_t>(block.size()));
      // The first eight bytes may be spread over several blocks. With 5 bytes in the first, 3 are
      // taken from the next, and the test runs once all 8 are there.
      if (header.size() < 8) {
        header.append(bytes.substr(0, 8 - header.size()));
        if (header.size() == 8 && !isMp4Header(header)) return fail(kVideoNoVideo);
      }
      // Checked before writing, so the file stays within the limit even when the server announced
      // no length or a wrong one.
      if (received + bytes.size() > net.maxBytes) return fail(kVideoTooLarge);
      if (file.write(block) != block.size())
        return fail("Die Datei " + temporary.string() + " lässt sich nicht schreiben.");
      received += bytes.size();
      if (onProgress) {
        if (announced)
          onProgress(
              std::min(1.0, static_cast<double>(received) / static_cast<double>(*announced)));
        else
          onProgress(std::nullopt);
      }
    }
  };
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, take);
  QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
  co_await raw;
  // Fetches what was still buffered when the reply finished. This can start the silence timer
  // again, hence the stops come after it.
  take();
  connectTimer->stop();
  silenceTimer->stop();
  file.close();

  // The order of the checks matters: an abort also leaves a general error in the reply, so the
  // recorded causes come before raw->error().
  if (failure) throw HelpVideoError(*failure);
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid() && status.toInt() != 200)
    throw HelpVideoError("Server antwortet mit " + std::to_string(status.toInt()));
  if (status.isValid() && discard) throw HelpVideoError(kVideoNotPublic);
  if (silent) throw HelpVideoError(kVideoSilent);
  if (unreachable) throw HelpVideoError("Der Download-Server ist nicht erreichbar.");
  // A body shorter (or longer) than announced is never taken for the video.
  if (status.isValid() && announced && received != *announced) throw HelpVideoError(kVideoCut);
  if (raw->error() != QNetworkReply::NoError)
    throw HelpVideoError(raw->errorString().toStdString());
  // Catches a body of fewer than eight bytes, for which the test in take() never ran.
  if (!isMp4Header(header)) throw HelpVideoError(kVideoNoVideo);
  // The rename replaces an older file in one step.
  fs::rename(temporary, target, ec);
  if (ec) throw HelpVideoError("Die Datei " + target.string() + " lässt sich nicht ablegen.");
  // The temporary name no longer exists, so the cleanup has nothing left to remove.
  cleanup.keep = true;
  co_return target;
}

// Adds up the files directly in the folder, including partial ones of running downloads. A missing
// folder counts as 0; a file whose size cannot be read is left out.
QCoro::Task<std::uint64_t> helpVideoCacheSize() {
  std::uint64_t sum = 0;
  std::error_code ec;
  const fs::path dir = existingCacheDir();
  if (!fs::exists(dir, ec)) co_return std::uint64_t{0};
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::error_code skip;
    if (entry.is_regular_file(skip)) {
      const auto size = entry.file_size(skip);
      if (!skip) sum += size;
    }
  }
  if (ec) throw HelpVideoError("Der Ordner der Erklärvideos lässt sich nicht lesen.");
  co_return sum;
}

QCoro::Task<void> clearHelpVideoCache() {
  std::error_code ec;
  // If the folder is missing, the iterator is already at its end and nothing happens. The folder
  // itself stays.
  for (const auto& entry : fs::directory_iterator(existingCacheDir(), ec)) {
    std::error_code skip;
    if (entry.is_regular_file(skip)) fs::remove(entry.path(), skip);
  }
  co_return;
}

QCoro::Task<void> openHelpVideoExternally(fs::path file) {
  if (!openLocalFile(file.string()))
    throw HelpVideoError("Das Standard-Videoprogramm ließ sich nicht starten.");
  co_return;
}

}  // namespace korvane::ui
