/*
 * Fetches the signed update feed, downloads the chosen package and starts its installer. Each
 * request goes through send, which checks the address and applies the timeouts held in
 * updateNetwork(), state shared by the whole process. UpdateInfo::pruefen loads the feed and its
 * signature as texts and parses the feed only after the signature check. An UpdateDownload then
 * has two steps in fixed order: laden streams the package to disk, compares its digest and
 * remembers the file, and installieren hands that file to the starter. The coroutines depend on a
 * running Qt event loop, which both resumes them and frees their network objects.
 */
#include "data/src/updater_io.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <memory>

#include "core/src/base/sha256_stream.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifndef KORVANE_VERSION_TEXT
// A build that passes no version still compiles and reports "0".
#define KORVANE_VERSION_TEXT "0"
#endif

namespace korvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoConnection = "Keine Verbindung zur Update-Quelle. Internetzugang prüfen.";
constexpr const char* kNoAnswer = "Die Update-Quelle antwortet nicht.";
constexpr const char* kUntrusted =
    "Die Update-Quelle weist sich nicht gültig aus (TLS-Zertifikat), Verbindung abgelehnt.";
constexpr const char* kTooLarge = "Update-Liste zu groß";
// The amount read from a reply in one step; laden lets the reply buffer four of these, 256 KiB.
constexpr qint64 kBlock = 64 * 1024;

using Reply = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)>;

// An abort inside one of the reply's own handlers finishes the reply there and
// resumes the waiting coroutine at once; what the coroutine owns must outlive
// that handler, so it goes once the event loop runs again.
template <class T>
auto later(T* object) {
  return std::unique_ptr<T, void (*)(T*)>(object, [](T* o) { o->deleteLater(); });
}

// UpdateInfo::pruefen recognises a missing signature by the text "HTTP 404" in this message, so
// that wording must stay in the 404 case.
std::string statusMessage(int status) {
  if (status == 401 || status == 403)
    return "Kein Zugriff auf die Update-Quelle (HTTP " + std::to_string(status) +
           "). Zugangsschlüssel prüfen.";
  if (status == 404)
    return "Update-Quelle nicht gefunden (HTTP 404). Adresse unter „Update-Quelle“ prüfen oder "
           "leer lassen.";
  return "Update-Quelle antwortet mit HTTP " + std::to_string(status) + ".";
}

// `_get`: the request as the updater sends it; the reply starts at once.
Reply send(QNetworkAccessManager& manager, const std::string& url, const std::string& token) {
  // Checked before the request exists, so a refused address never sees the token. The exception
  // leaves through the calling coroutine and reaches whoever awaits it.
  if (auto problem = updateAddressProblem(url)) throw UpdateError(*problem);
  QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  // A redirect is not followed but arrives as its own status, say 302, which the callers reject as
  // not 200. The bearer token therefore never travels on to another host.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setHeader(QNetworkRequest::UserAgentHeader, kUpdateUserAgent);
  // Counts idle time, not total time: a long download may run for minutes as long as bytes keep
  // coming. Expiry aborts the reply, and lineProblem words that as no answer.
  request.setTransferTimeout(static_cast<int>(updateNetwork().silence.count()));
  if (!token.empty())
    request.setRawHeader("authorization", QByteArray::fromStdString("Bearer " + token));
  // Works on a copy of the default configuration, so the extra authorities apply to this request
  // and not to other TLS connections of the process.
  if (!updateNetwork().trusted.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(updateNetwork().trusted);
    request.setSslConfiguration(tls);
  }
  return Reply(manager.get(request), [](QNetworkReply* r) { r->deleteLater(); });
}

// None when no HTTP answer came at all, for example after a failed connection or handshake.
// Callers use this to tell a server's refusal from a broken line.
std::optional<int> statusOf(QNetworkReply& reply) {
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return std::nullopt;
  return status.toInt();
}

// The ending of a reply that did not bring its whole body, in German.
std::string lineProblem(QNetworkReply& reply, bool stalled) {
  const auto error = reply.error();
  // A transfer timeout can surface as a cancelled operation, so both codes count as silence. An
  // abort made for another reason must be reported before this function is asked.
  if (stalled || error == QNetworkReply::OperationCanceledError ||
      error == QNetworkReply::TimeoutError)
    return kNoAnswer;
  if (error == QNetworkReply::SslHandshakeFailedError) return kUntrusted;
  return kNoConnection;
}

#ifdef _WIN32
// Lower-cases byte by byte; the cast to unsigned char is needed because tolower is undefined for
// negative values.
std::string lowerPath(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
#endif

}  // namespace

// Hands out the one mutable instance; a change affects requests sent after it.
UpdateNetwork& updateNetwork() {
  static UpdateNetwork n;
  return n;
}

std::string installierteVersion() { return KORVANE_VERSION_TEXT; }

// The parameters are taken by value because the coroutine outlives the caller's expression across
// its suspension. Two handlers can abort the reply, and both leave the same error code on it, so
// the flags tooLarge and late record which one it was.
QCoro::Task<std::string> ladeText(std::string url, std::string token) {
  // Declared before the reply, so that the reply is released first.
  auto manager = later(new QNetworkAccessManager);
  Reply reply = send(*manager, url, token);
  QNetworkReply* raw = reply.get();
  bool tooLarge = false, late = false;
  // Looks at the announced length as well as the bytes received: an answer announcing 2,000,000
  // bytes is aborted at the first progress signal. An unknown total is -1 and never triggers. The
  // flag is set before abort, since abort can re-enter handlers and resume the coroutine.
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                   [raw, &tooLarge](qint64 received, qint64 total) {
                     if ((received > static_cast<qint64>(kMaxFeedBytes) ||
                          total > static_cast<qint64>(kMaxFeedBytes)) &&
                         !tooLarge) {
                       tooLarge = true;
                       raw->abort();
                     }
                   });
  auto deadline = later(new QTimer);
  deadline->setSingleShot(true);
  QObject::connect(deadline.get(), &QTimer::timeout, raw, [raw, &late] {
    late = true;
    raw->abort();
  });
  deadline->start(updateNetwork().answer);
  co_await raw;
  // The reply has ended; a deadline firing now would set late and abort a finished reply.
  deadline->stop();
  const auto status = statusOf(*raw);
  // Comes before the size check, so a huge 404 page is reported as 404 and not as a list that is
  // too large. Once the deadline has struck, the timeout is the message instead.
  if (status && *status != 200 && !late) throw UpdateError(statusMessage(*status));
  // Must precede the error check below, which would report this function's own abort as a silent
  // server.
  if (tooLarge) throw UpdateError(kTooLarge);
  if (late || !status || raw->error() != QNetworkReply::NoError)
    throw UpdateError(lineProblem(*raw, late));
  const QByteArray body = raw->readAll();
  // Holds the limit for the body itself, whatever the progress signals reported.
  if (body.size() > static_cast<qsizetype>(kMaxFeedBytes)) throw UpdateError(kTooLarge);
  const QString text = QString::fromUtf8(body);
  // Malformed UTF-8 turns into replacement characters: then it was not UTF-8.
  if (text.toUtf8() != body) throw UpdateError("Die Update-Quelle sendet keinen UTF-8-Text.");
  co_return body.toStdString();
}

QCoro::Task<UpdateInfo> UpdateInfo::pruefen(std::string installiert, std::string quelle,
                                            std::string token) {
  // tokenFor decides separately for each address whether the token goes along.
  const std::string feedUrl = updateUrl(quelle, kFeedFile);
  const std::string feed = co_await ladeText(feedUrl, tokenFor(quelle, feedUrl, token));
  const std::string sigUrl = updateUrl(quelle, kFeedSignatureFile);
  std::string signature;
  try {
    signature = co_await ladeText(sigUrl, tokenFor(quelle, sigUrl, token));
  } catch (const UpdateError& e) {
    // Without a signature beside it a feed is refused like a forged one.
    if (std::string(e.what()).find("HTTP 404") != std::string::npos)
      throw UpdateError(kUnsignedFeed);
    throw;
  }
  // Nothing of the feed is read before the release key vouches for it.
  pruefeSignatur(feed, signature, updateConfig().releaseKey);
  co_return ausFeed(feed, installiert);
}

fs::path updateDownloadDir() {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty()) throw UpdateError("Der Cache-Ordner dieses Geräts ist nicht bestimmbar.");
  const fs::path dir = fs::path(cache.toStdString()) / "korvane-update";
  std::error_code ec;
  // Creates just the parents; the last folder is left to mkdir so that it is private from its
  // first moment. An error here is ignored because mkdir then fails and reports it.
  fs::create_directories(dir.parent_path(), ec);
#ifndef _WIN32
  // Only this user may place or swap files the installer will run.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw UpdateError("Der Download-Ordner " + dir.string() + " lässt sich nicht anlegen.");
  // lstat does not follow a link, so a link to a folder fails the S_ISDIR test. EEXIST was let
  // through above, which is why type and owner are checked here.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    throw UpdateError("Der Download-Ordner " + dir.string() +
                      " gehört nicht diesem Benutzer. Update abgelehnt.");
  // Tightens a folder that existed before: mode 0755 leaves 0055 under the mask and is set to
  // 0700.
  if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    throw UpdateError("Der Download-Ordner " + dir.string() + " lässt sich nicht schützen.");
#else
  fs::create_directories(dir);
#endif
  return dir;
}

// Returns a reference, so assigning to it replaces the start for every UpdateDownload.
UpdateDownload::Starter& UpdateDownload::starter() {
  static Starter start = [](const ProgramCall& call) {
    QStringList args;
    for (const auto& a : call.args) args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(call.program), args);
  };
  return start;
}

UpdateDownload::UpdateDownload(UpdatePaket paket, std::string quelle, std::string token)
    : paket_(std::move(paket)), quelle_(std::move(quelle)), token_(std::move(token)) {}

QCoro::Task<fs::path> UpdateDownload::laden(Progress onProgress) {
  const std::string name = paket_.dateiname();
  // A package can also be filled in directly, without fromJson, so the name is checked before it
  // becomes part of a path.
  checkDateiname(name);
  const fs::path dir = folder.empty() ? updateDownloadDir() : folder;
  const fs::path partial = dir / (name + ".teil");
  const fs::path target = dir / name;
  std::error_code ec;
  // Clears what an interrupted download left, since NewOnly refuses an existing file. A failed
  // removal shows up when opening.
  fs::remove(partial, ec);
  QFile file(QString::fromStdString(partial.string()));
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    throw UpdateError("Die Datei " + partial.string() + " lässt sich nicht anlegen.");

  auto manager = later(new QNetworkAccessManager);
  const std::string url = updateUrl(quelle_, paket_.datei);
  Reply reply = send(*manager, url, tokenFor(quelle_, url, token_));
  QNetworkReply* raw = reply.get();
  // Bounds memory: when the buffer is full, Qt stops reading from the network until take has
  // drained it.
  raw->setReadBufferSize(kBlock * 4);
  Sha256Stream digest;
  qint64 received = 0;
  std::optional<std::string> failure;
  // Each block goes to the file and the digest as it arrives.
  auto take = [&] {
    const auto status = statusOf(*raw);
    if (!status) return;
    while (raw->bytesAvailable() > 0 && !failure) {
      const QByteArray block = raw->read(kBlock);
      if (*status != 200) continue;  // an error page is read and dropped
      // The reason is stored before abort, because abort can resume the coroutine, which then
      // looks at failure.
      if (file.write(block) != block.size()) {
        failure = "Die Datei " + partial.string() + " lässt sich nicht schreiben.";
        raw->abort();
        return;
      }
      digest.add(std::string_view(block.constData(), static_cast<std::size_t>(block.size())));
      received += block.size();
      if (onProgress) {
        // The server's length wins, the feed's size stands in when the header is missing. With
        // groesse 10,485,760 the first full block reports 65,536 / 10,485,760 = 0.00625. The cap
        // at 1.0 covers a body longer than announced.
        qint64 total = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (total <= 0) total = paket_.groesse;
        if (total > 0)
          onProgress(std::min(1.0, static_cast<double>(received) / static_cast<double>(total)));
        else
          onProgress(std::nullopt);
      }
    }
  };
  // connect stores a copy of the lambda, but its captures are references, so this copy and the
  // direct call below share file, digest and counters.
  QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
  co_await raw;
  // Collects bytes still buffered when the reply finished; without them the digest could miss the
  // end of the file.
  take();
  // Flushes the data and releases the file, which Windows requires before the rename.
  file.close();
  const auto status = statusOf(*raw);
  // Asked first, because a write failure aborts the reply and would otherwise read as a network
  // problem.
  if (failure) throw UpdateError(*failure);
  if (status && *status != 200) {
    fs::remove(partial, ec);
    throw UpdateError(statusMessage(*status));
  }
  // The partial file stays behind here; the next call of laden removes it and starts from the
  // beginning.
  if (!status || raw->error() != QNetworkReply::NoError) {
    const std::string why = lineProblem(*raw, false);
    throw UpdateError("Download abgebrochen: " + why);
  }
  // A comparison of text, so both digests need the same letter case. Only a file that passes gets
  // the installer's name.
  if (digest.hex() != paket_.sha256) {
    fs::remove(partial, ec);
    throw UpdateError(
        "Prüfsumme stimmt nicht, die Datei wurde verworfen. Bitte später erneut versuchen.");
  }
  fs::remove(target, ec);
  fs::rename(partial, target, ec);
  if (ec) throw UpdateError("Die Datei " + target.string() + " lässt sich nicht ablegen.");
#ifndef _WIN32
  ::chmod(target.c_str(), 0700);
#endif
  // Set last: installieren accepts nothing before a download has passed every step.
  installer_ = target;
  co_return target;
}

QCoro::Task<bool> UpdateDownload::installieren() {
  if (!installer_) throw UpdateError("Paket noch nicht geladen.");
  const std::string executable =
      programFile.empty() ? QCoreApplication::applicationFilePath().toStdString() : programFile;
  const std::string log = (installer_->parent_path() / "setup.log").string();
#ifdef _WIN32
  const char* local = std::getenv("LOCALAPPDATA");
  const bool currentUser = local && *local && lowerPath(executable).starts_with(lowerPath(local));
  const ProgramCall call = windowsUpdateStart(executable, log, currentUser, installer_->string());
#else
  // The appended slash keeps "/home/anna" from matching "/home/annabell/app". An empty home would
  // leave just "/", a prefix of every absolute path, hence the size test.
  const std::string home = QDir::homePath().toStdString() + "/";
  const bool currentUser = home.size() > 1 && executable.starts_with(home);
  const ProgramCall call = linuxUpdateStart(executable, log, currentUser, installer_->string());
#endif
  // True means that the process was started; how the installation ends is not known here.
  if (!starter()(call)) throw UpdateError("Das Installationsprogramm ließ sich nicht starten.");
  co_return true;
}

}  // namespace korvane
