#pragma once

// Where the help videos come from: a folder "hilfe" beside the program, the
// per-user cache, or a download from the video host into that cache.

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane::ui {

// A failure whose text the video box shows as it is.
class HelpVideoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kHelpVideoCacheVersion = 2;
inline constexpr const char* kVideoCut = "Der Download wurde unterbrochen.";
inline constexpr const char* kVideoSilent = "Der Download-Server antwortet nicht mehr.";
inline constexpr const char* kVideoTooLarge = "Das Video ist zu groß.";
inline constexpr const char* kVideoNotPublic =
    "Das Video ist auf dem Download-Server nicht öffentlich abrufbar.";
inline constexpr const char* kVideoNoVideo = "Der Download-Server liefert keine Videodatei.";

struct HelpVideoNetwork {
  // The raw-file address of the help repository's folder "hilfe" (HTTPS).
  std::string baseUrl;
  std::chrono::milliseconds connectTimeout{20'000};
  // Time without any data after which a download is given up.
  std::chrono::milliseconds silence{30'000};
  std::uint64_t maxBytes = 200'000'000;
  // Authorities trusted besides the system's: for tests only.
  QList<QSslCertificate> trusted{};
  // Empty: the application's per-user support folder and the program's own.
  std::filesystem::path supportFolder{};
  std::filesystem::path programFolder{};
};
HelpVideoNetwork& helpVideoNetwork();

// At least 8 bytes and "ftyp" at bytes 4 to 7.
bool isMp4Header(std::string_view bytes);
// Exists, at least 1024 bytes, and begins with an MP4 header.
bool isValidHelpVideo(const std::filesystem::path& file);
// "hilfe_videos_v2" in the support folder; made on first use, and then the
// folders of older cache versions are removed.
std::filesystem::path helpVideoCacheDir();
std::filesystem::path helpVideoFileName(const std::string& id);

// The installation's copy, else the cache's; an invalid cached file is
// deleted. Nothing when neither holds a valid video.
QCoro::Task<std::optional<std::filesystem::path>> localHelpVideo(std::string id);

// Called with received / announced length, or nothing when no length came.
using HelpVideoProgress = std::function<void(std::optional<double>)>;
// Streams the video into a temporary file of this download's own and renames
// it onto the cache file only once it is whole; fails with HelpVideoError
// (or the network layer's text) and leaves no file behind.
QCoro::Task<std::filesystem::path> downloadHelpVideo(std::string id, HelpVideoProgress onProgress);

// Bytes of the files directly in the cache folder.
QCoro::Task<std::uint64_t> helpVideoCacheSize();
// Deletes the files directly in the cache folder; the folder stays.
QCoro::Task<void> clearHelpVideoCache();
// Hands the file to the user's default video program.
QCoro::Task<void> openHelpVideoExternally(std::filesystem::path file);

}  // namespace korvane::ui
