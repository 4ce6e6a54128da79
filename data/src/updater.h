#pragma once

// The update source and what it serves: addresses of its files, the version
// rule, the signed feed "update.json" with the packages by platform and the
// release notes, and the Windows installer command. Pure; the network and
// the files are updater_io's.

#include <QCoro/QCoroTask>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/base64.h"
#include "core/src/base/json.h"
#include "platform/src/os_scripts.h"

namespace korvane {

// A failure of the update check, the download or the installer start; its
// text is the whole German message for the user.
class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kUpdateUserAgent = "Korvane-Update";
inline constexpr const char* kUpdateTokenEntry = "korvane.update.token";
inline constexpr const char* kFeedFile = "update.json";
// The Ed25519 signature of the feed's bytes, in Base64, beside the feed.
inline constexpr const char* kFeedSignatureFile = "update.json.sig";
// Feeds and their signatures are small; anything larger is refused unread.
inline constexpr std::size_t kMaxFeedBytes = 1'048'576;
inline constexpr const char* kUnsignedFeed = "Update-Liste nicht signiert, Update abgelehnt.";
inline constexpr const char* kBadFileName = "Ungültiger Dateiname im Update-Paket.";

// What the build says about updates: the default source (the CMake setting
// KORVANE_UPDATE_SOURCE, an https address whose path is "/korvane/download")
// and the release key whose signature a feed must carry (KORVANE_UPDATE_KEY,
// a 32-byte Ed25519 public key; without one no feed is accepted).
struct UpdateConfig {
  std::string defaultSource{};
  Bytes releaseKey{};
};
const UpdateConfig& updateConfig();
// Tests point the program at their own server and key.
void useUpdateConfig(UpdateConfig config);

// The address of `file` (a path with "/" separators) at the source; the
// default source when `source` is blank. A source with "{datei}" gets the
// whole path encoded as one component in its place; otherwise each segment
// is encoded and appended after one "/".
std::string updateUrl(std::string_view source, std::string_view file);
// −1, 0 or 1 as `a` is older than, equal to or newer than `b`: the first
// three numbers before any "+", a part that is no number counting as 0.
int vergleicheVersion(std::string_view a, std::string_view b);
// The feed's key of this platform's package ("linux", "windows") and its
// name in texts ("Linux", "Windows").
std::string_view plattformKey();
std::string_view plattformName();

// None when the address may be asked: https anywhere, http only on this
// machine (the token and the installer never travel in clear).
std::optional<std::string> updateAddressProblem(std::string_view url);
// The token for a request to `url`: only to the host of a configured
// source, never to the default one or elsewhere.
std::string tokenFor(std::string_view source, std::string_view url, std::string_view token);

// Throws kUnsignedFeed unless `signature` (Base64 of 64 bytes, blanks
// around it ignored) is the Ed25519 signature of the feed's bytes by `key`.
void pruefeSignatur(std::string_view feed, std::string_view signature, const Bytes& key);

// A file name that stays a name inside the download folder: not empty, no
// "/", "\\", "..", ":", no leading ".", no control characters; else kBadFileName.
void checkDateiname(std::string_view name);

struct UpdatePaket {
  std::string version{};
  std::string datei{};   // path below the source
  std::string sha256{};  // 64 hex digits, lower case
  std::int64_t groesse = 0;

  // UpdateError with a German reason for a member that is missing or of the
  // wrong kind, a digest that is no SHA-256 and a file name that is unsafe.
  static UpdatePaket fromJson(const Json& j);
  // The part of `datei` after its last "/".
  std::string dateiname() const;
};

struct UpdateHinweis {
  std::string version{};
  std::string titel{};
  std::vector<std::string> punkte{};  // "neu", then "verbessert", then "behoben"
};

struct UpdateInfo {
  std::string installiert{};
  std::string plattform{};
  std::optional<UpdatePaket> paket{};     // this platform's
  std::vector<UpdateHinweis> hinweise{};  // newer than installiert, newest first

  bool verfuegbar() const;

  // UpdateError "Update-Liste unlesbar: …" for anything that is not a feed.
  static UpdateInfo ausFeed(std::string_view text, std::string_view installiert,
                            std::string_view plattform = plattformKey());
  // Loads the feed and its signature from the source, checks the signature
  // with the build's release key, then reads the feed (updater_io).
  static QCoro::Task<UpdateInfo> pruefen(std::string installiert, std::string quelle,
                                         std::string token);
};

// PowerShell's single-quoted text: "'" + text + "'", with every quote that
// PowerShell reads as one (' ‘ ’ ‚ ‛) doubled.
std::string psQuote(std::string_view text);
// "cmd.exe /c start "" /min powershell.exe … -EncodedCommand <Base64>": a
// hidden script that waits two seconds, runs the installer silently with its
// log and starts the program again after it.
ProgramCall windowsUpdateStart(const std::string& executable, const std::string& logFile,
                               bool currentUser, const std::string& installer);
// The script's text as powershell's -EncodedCommand takes it: UTF-16LE in Base64.
std::string encodedCommand(std::string_view script);

}  // namespace korvane
