#pragma once

// The network and file side of the self-update: texts of the update source
// (the feed and its signature), the download of a package block by block
// into a private folder with its SHA-256 check, and the detached start of
// the installer that starts the program again afterwards.

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "data/src/updater.h"

namespace korvane {

// How long the updater waits. `answer` bounds a text's whole answer;
// `silence` bounds connecting and every pause of a download.
struct UpdateNetwork {
  std::chrono::milliseconds answer{30'000};
  std::chrono::milliseconds silence{20'000};
  // Authorities trusted besides the system's: for tests with a server
  // certificate of their own only.
  QList<QSslCertificate> trusted{};
};
UpdateNetwork& updateNetwork();

// GET with the user agent "Korvane-Update" (and "authorization: Bearer …"
// when the token is not empty), TLS checked, no redirect followed; the body
// as UTF-8 text of at most kMaxFeedBytes. Every failure is an UpdateError in
// German.
QCoro::Task<std::string> ladeText(std::string url, std::string token);

// The installed program's version, as the build names it ("1.25.4+64").
std::string installierteVersion();

// The user's cache folder + "korvane-update": made with mode 0700 when
// missing; refused when it is a link or another user's.
std::filesystem::path updateDownloadDir();

class UpdateDownload {
 public:
  // A fraction of 0 to 1 after each block, none while the size is unknown.
  using Progress = std::function<void(std::optional<double>)>;
  // Starts a program detached, so that it outlives this one; false when it
  // did not start.
  using Starter = std::function<bool(const ProgramCall&)>;

  UpdateDownload(UpdatePaket paket, std::string quelle, std::string token);

  // Downloads into "<name>.teil" (created anew, never an existing file),
  // hashing block by block; the checked file takes the installer's name.
  QCoro::Task<std::filesystem::path> laden(Progress onProgress = {});
  // Starts the installer script; true once it runs. The caller ends the program.
  QCoro::Task<bool> installieren();

  const UpdatePaket& paket() const { return paket_; }
  const std::optional<std::filesystem::path>& installer() const { return installer_; }

  // The download folder; updateDownloadDir() unless set.
  std::filesystem::path folder{};
  // The running program, started again after the installer; the
  // application's file unless set.
  std::string programFile{};
  // QProcess::startDetached unless a test records the call instead.
  static Starter& starter();

 private:
  UpdatePaket paket_;
  std::string quelle_;
  std::string token_;
  std::optional<std::filesystem::path> installer_;
};

}  // namespace korvane
