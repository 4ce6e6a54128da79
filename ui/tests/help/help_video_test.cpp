// The help videos: the MP4 test, where a video is taken from, the download
// over a loopback HTTPS server with its failures, the cache and its row, the
// captions reader, the box's phases over a fake player, and a real clip.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/tests/support/event_loop.h"
#include "core/tests/support/run_task.h"
#include "core/tests/support/test_paths.h"
#include "data/tests/support/update_test_server.h"
#include "ui/help/help_content.h"
#include "ui/help/help_video.h"
#include "ui/help/help_video_captions.h"
#include "ui/help/help_video_store_io.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/view_window.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;
using testing::runTask;
using File = testing::UpdateTestServer::File;

// From 8 bytes up the result has exactly the asked size, since the header overwrites the first
// eight bytes instead of being put before them. The fill byte can tell two videos apart.
std::string mp4Bytes(std::size_t size, char fill = 'v') {
  std::string b(size, fill);
  // The length is given because the literal begins with a zero byte and would otherwise end there.
  // It is split in two because "f" is a hex digit and would be read as part of the \x20 escape.
  b.replace(0, 8,
            std::string("\0\0\0\x20"
                        "ftyp",
                        8));
  return b;
}

// Creates the folders on the way and replaces an existing file. The stream is a temporary, so the
// bytes are written out before the function returns.
void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs the task to its end and turns its exception into text. Success gives "kein Fehler", so a
// comparison with an expected message fails readably when no error came.
std::string errorOf(QCoro::Task<fs::path>&& task) {
  try {
    runTask(std::move(task));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "kein Fehler";
}

// A folder of its own for the support and program folders, and a loopback
// HTTPS server as the video host.
class HelpVideoStore : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The case's name and the process id keep test processes that run side by side out of each
    // other's folders.
    dir = fs::temp_directory_path() /
          ("korvane-hilfevideo-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The settings are global to the process, so the whole struct is copied before it is changed
    // and TearDown puts it back.
    saved_ = helpVideoNetwork();
    auto& n = helpVideoNetwork();
    n.supportFolder = dir / "support";
    n.programFolder = dir / "programm";
    n.baseUrl = server.url() + "/hilfe";
    // The loopback server shows a certificate made for the test, so downloads succeed only while
    // it is listed here.
    n.trusted =
        QSslCertificate::fromData(QByteArray::fromStdString(certificate.certPem), QSsl::Pem);
    // Short, so that the case with the stalled transfer ends soon.
    n.silence = std::chrono::milliseconds(400);
  }
  void TearDown() override {
    helpVideoNetwork() = saved_;
    fs::remove_all(dir);
  }
  // Put together by hand and not with helpVideoCacheDir(), which creates the folder and clears
  // older ones.
  fs::path cache() const { return dir / "support" / "hilfe_videos_v2"; }
  // Lists every entry, whatever its name, so a leftover partial file is seen as well. With the
  // error code, a folder that does not exist gives an empty list instead of an exception.
  std::vector<std::string> cacheFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cache(), ec))
      names.push_back(e.path().filename().string());
    return names;
  }

  fs::path dir;
  // Declared before the server, whose initializer takes it: members are built in the order of
  // their declaration.
  testing::TestCertificate certificate = testing::makeTestCertificate();
  testing::UpdateTestServer server{certificate};
  HelpVideoNetwork saved_;
};

TEST(HelpVideoFiles, Mp4HeaderAndValidVideo) {
  struct Case {
    std::string bytes;
    bool mp4;
  } cases[] = {
      {std::string("\0\0\0\x20"
                   "ftypmp42",
                   12),
       true},
      {"xxxxftyp", true},  // bytes 0 to 3 may hold anything
      {"xxxxFTYP", false},
      {"xxxxfty", false},
      {"", false},
      {"<!DOCTYPE html>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isMp4Header(c.bytes), c.mp4) << c.bytes;

  const fs::path d = testing::testOutDir("ui-help-video") / ("valid-" + std::to_string(::getpid()));
  writeFile(d / "a.mp4", mp4Bytes(1023));
  writeFile(d / "b.mp4", mp4Bytes(1024));
  writeFile(d / "c.mp4", std::string(2048, 'x'));
  // The size limit is inclusive: 1023 bytes with a good header are too few, 1024 are enough. The
  // third file is long enough but lacks the header.
  EXPECT_FALSE(isValidHelpVideo(d / "a.mp4"));
  EXPECT_TRUE(isValidHelpVideo(d / "b.mp4"));
  EXPECT_FALSE(isValidHelpVideo(d / "c.mp4"));
  EXPECT_FALSE(isValidHelpVideo(d / "fehlt.mp4"));
  fs::remove_all(d);
}

TEST_F(HelpVideoStore, LocalVideoPrefersTheInstallationAndDropsAnInvalidCopy) {
  writeFile(dir / "programm" / "hilfe" / "04_rechnungen.mp4", mp4Bytes(4096, 'i'));
  writeFile(cache() / "04_rechnungen.mp4", mp4Bytes(4096, 'c'));
  // Both places hold a valid file, and the one beside the program wins.
  EXPECT_EQ(runTask(localHelpVideo("04_rechnungen")),
            dir / "programm" / "hilfe" / "04_rechnungen.mp4");
  EXPECT_TRUE(server.requests().empty());

  writeFile(cache() / "06_kontakte.mp4", mp4Bytes(4096));
  EXPECT_EQ(runTask(localHelpVideo("06_kontakte")), cache() / "06_kontakte.mp4");
  // An invalid cached file is deleted, then downloaded again.
  writeFile(cache() / "08_bank.mp4", std::string(4096, 'x'));
  // An unusable copy counts as no video, not as an error, so the caller can go on to download it.
  EXPECT_EQ(runTask(localHelpVideo("08_bank")), std::nullopt);
  EXPECT_FALSE(fs::exists(cache() / "08_bank.mp4"));
  const std::string video = mp4Bytes(5000);
  // The key is the whole request target: the download asks with "?v=2" behind the file name.
  server.put("/hilfe/08_bank.mp4?v=2", File{.body = video});
  EXPECT_EQ(runTask(downloadHelpVideo("08_bank", {})), cache() / "08_bank.mp4");
  EXPECT_EQ(testing::fileBytes(cache() / "08_bank.mp4"), video);
  // One request in all: none of the three local lookups before it asked the server.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/hilfe/08_bank.mp4?v=2");
}

TEST_F(HelpVideoStore, ANewCacheVersionRemovesTheOldFolders) {
  writeFile(dir / "support" / "hilfe_videos_v1" / "a.mp4", "alt");
  writeFile(dir / "support" / "hilfe_videos" / "b.mp4", "alt");
  writeFile(dir / "support" / "korvane.db", "bleibt");
  // The call does more than name the folder. As the folder is missing, it is created and the
  // earlier ones go, with or without a version number; the database beside them stays.
  EXPECT_EQ(helpVideoCacheDir(), cache());
  EXPECT_FALSE(fs::exists(dir / "support" / "hilfe_videos_v1"));
  EXPECT_FALSE(fs::exists(dir / "support" / "hilfe_videos"));
  EXPECT_TRUE(fs::exists(dir / "support" / "korvane.db"));
  // Once the folder exists, nothing else is touched.
  writeFile(dir / "support" / "hilfe_videos_v1" / "a.mp4", "alt");
  helpVideoCacheDir();
  EXPECT_TRUE(fs::exists(dir / "support" / "hilfe_videos_v1"));
}

TEST_F(HelpVideoStore, DownloadFailuresLeaveNoFile) {
  const std::string video = mp4Bytes(300'000);
  // Two of the cases are web pages sent with status 200. The first is known by its content type,
  // the second only by its bytes, and each has its own message. The stalled one ends through the
  // short silence set in SetUp.
  struct Case {
    const char* name;
    File file;
    std::string error;
  } cases[] = {
      {"404", File{.status = 404, .body = "nicht da"}, "Server antwortet mit 404"},
      {"html", File{.body = "<html>Anmelden</html>", .contentType = "text/html; charset=utf-8"},
       kVideoNotPublic},
      {"html-binaer", File{.body = "<!DOCTYPE html><html>" + std::string(5000, ' ')},
       kVideoNoVideo},
      {"kurz", File{.body = "\0\0\0", .noLength = true}, kVideoNoVideo},
      // A cut body passes the header test but is not the video.
      {"abgeschnitten", File{.body = video, .cutShort = true}, kVideoCut},
      {"stockt", File{.body = video, .stall = true}, kVideoSilent},
  };
  for (Case& c : cases) {
    server.put(std::string("/hilfe/") + c.name + ".mp4?v=2", c.file);
    EXPECT_EQ(errorOf(downloadHelpVideo(c.name, {})), c.error) << c.name;
    // Checked after each case, so a file left behind is blamed on the failure that left it.
    EXPECT_TRUE(cacheFiles().empty()) << c.name;
  }
}

TEST_F(HelpVideoStore, AVideoOverTheLimitStopsBeforeMoreIsWritten) {
  // Set for this case alone; TearDown restores the shared settings.
  helpVideoNetwork().maxBytes = 100'000;
  server.put("/hilfe/gross.mp4?v=2", File{.body = mp4Bytes(300'000)});
  // With a length the server announces the excess before the body. Without one it only shows as
  // bytes arrive, so they have to be counted on the way.
  server.put("/hilfe/ohne.mp4?v=2", File{.body = mp4Bytes(300'000), .noLength = true});
  EXPECT_EQ(errorOf(downloadHelpVideo("gross", {})), kVideoTooLarge);
  std::vector<std::optional<double>> progress;
  EXPECT_EQ(errorOf(downloadHelpVideo("ohne", [&](auto f) { progress.push_back(f); })),
            kVideoTooLarge);
  EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(HelpVideoStore, ProgressWithAndWithoutALength) {
  const std::string video = mp4Bytes(400'000);
  server.put("/hilfe/a.mp4?v=2", File{.body = video});
  server.put("/hilfe/b.mp4?v=2", File{.body = video, .noLength = true});
  std::vector<std::optional<double>> progress;
  runTask(downloadHelpVideo("a", [&](auto f) { progress.push_back(f); }));
  ASSERT_FALSE(progress.empty());
  // An empty optional sorts before any number, so a report without a fraction may come first but
  // not between two fractions.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 1.0);
  progress.clear();
  EXPECT_EQ(
      testing::fileBytes(runTask(downloadHelpVideo("b", [&](auto f) { progress.push_back(f); }))),
      video);
  ASSERT_FALSE(progress.empty());
  // Without a length there is no whole to divide by, so each report comes without a fraction and
  // the text leaves out the percentage.
  for (const auto& f : progress) EXPECT_FALSE(f.has_value());
  EXPECT_EQ(videoLoadingText(std::nullopt), "Video wird geladen …");
  EXPECT_EQ(videoLoadingText(0.424), "Video wird geladen … 42 %");
}

TEST_F(HelpVideoStore, TheHostMustProveItsCertificate) {
  // With the test's certificate gone from the list, nothing vouches for the loopback server.
  helpVideoNetwork().trusted.clear();
  server.put("/hilfe/a.mp4?v=2", File{.body = mp4Bytes(2000)});
  // Any error will do; its wording is not part of the check.
  EXPECT_NE(errorOf(downloadHelpVideo("a", {})), "kein Fehler");
  EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(HelpVideoStore, TwoDownloadsOfOneVideoDoNotMix) {
  std::string video = mp4Bytes(3'000'000);
  // Starts at 8 to keep the header. The product cut to one byte runs through all 256 values before
  // it repeats, so pieces written at a wrong place show, which a constant fill would hide.
  for (std::size_t i = 8; i < video.size(); ++i) video[i] = static_cast<char>(i * 13);
  server.put("/hilfe/a.mp4?v=2", File{.body = video});
  // A QCoro task starts running when it is called, so both downloads are under way before the
  // first is waited for.
  auto first = downloadHelpVideo("a", {});
  auto second = downloadHelpVideo("a", {});
  EXPECT_EQ(runTask(std::move(first)), cache() / "a.mp4");
  EXPECT_EQ(runTask(std::move(second)), cache() / "a.mp4");
  EXPECT_EQ(testing::fileBytes(cache() / "a.mp4"), video);
  // Neither download may leave a file of its own beside the finished one.
  EXPECT_EQ(cacheFiles(), std::vector<std::string>{"a.mp4"});
}

TEST_F(HelpVideoStore, CacheSizeRowAndClearing) {
  // The cache folder does not exist yet: that counts as zero bytes and hides the row.
  EXPECT_EQ(runTask(helpVideoCacheSize()), 0u);
  HelpVideoCacheTile empty;
  runTask(empty.loadTask());
  EXPECT_FALSE(empty.shown());

  writeFile(cache() / "a.mp4", std::string(12'000'000, 'a'));
  writeFile(cache() / "b.mp4", std::string(345'678, 'b'));
  writeFile(cache() / "innen" / "c.mp4", std::string(1000, 'c'));  // not counted
  // 12,000,000 + 345,678 bytes; the 1000 in the inner folder are left out.
  EXPECT_EQ(runTask(helpVideoCacheSize()), 12'345'678u);
  HelpVideoCacheTile tile;
  runTask(tile.loadTask());
  EXPECT_TRUE(tile.shown());
  // Megabytes are counted in millions and shown with one decimal and a comma: 12.345678 becomes
  // "12,3".
  EXPECT_EQ(tile.subtitle(), "12,3 MB auf diesem Gerät");
  // Clearing removes the files that were counted; the folder itself and the inner folder stay.
  runTask(tile.clearTask());
  EXPECT_FALSE(tile.shown());
  EXPECT_TRUE(fs::is_directory(cache()));
  EXPECT_TRUE(fs::exists(cache() / "innen" / "c.mp4"));
  EXPECT_EQ(videoCacheSizeText(0), "0,0 MB auf diesem Gerät");
  // 1.95 lies halfway between two shown values and goes up.
  EXPECT_EQ(videoCacheSizeText(1'950'000), "2,0 MB auf diesem Gerät");
}

TEST(HelpVideoCaptions, WebVttCues) {
  // Holds a byte order mark, CRLF line ends, a header with text behind it, a note, a cue number
  // and settings behind the times. None of these may end up in a cue's text.
  const std::string vtt =
      "\xEF\xBB\xBFWEBVTT - Rechnungen\r\n\r\nNOTE nur für uns\r\nmehrzeilig\r\n\r\n"
      "1\r\n00:00.200 --> 00:05.000 align:center\r\nErste <i>Zeile</i>\r\nzweite &amp; "
      "&lt;b&gt;\r\n\r\n"
      "01:00:01.000 --> 01:00:02.500\r\nSpät\r\n\r\n"
      "00:03.000 --> 00:02.000\r\nrückwärts\r\n\r\n"
      "00:07.0 --> 00:08.000\r\nkaputt\r\n\r\n"
      "STYLE\r\n::cue { color: red }\r\n";
  const auto cues = parseWebVtt(vtt);
  // Of the four timed blocks two are dropped without an error: one ends before it starts, the
  // other has a single digit after the point instead of three.
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].startMs, 200);
  EXPECT_EQ(cues[0].endMs, 5000);
  // Tags go before the entities are decoded; the other way round, "&lt;b&gt;" would turn into a
  // tag and vanish.
  EXPECT_EQ(cues[0].text, "Erste Zeile\nzweite & <b>");
  // The hours are optional in a time; here one hour and one second make 3,600,000 + 1,000 ms.
  EXPECT_EQ(cues[1].startMs, 3'601'000);
  EXPECT_EQ(cues[1].endMs, 3'602'500);
  // The start belongs to the cue and the end does not, so cues that touch never show together.
  EXPECT_EQ(captionAt(cues, 199), "");
  EXPECT_EQ(captionAt(cues, 200), cues[0].text);
  EXPECT_EQ(captionAt(cues, 5000), "");

  // The signature must stand alone: "WEBVTTX" is refused although valid times follow it. A file
  // with nothing but the signature is valid and has no cues.
  for (const char* bad :
       {"", "WEBVTTX\n\n00:01.000 --> 00:02.000\nx", "1\n00:01.000 --> 00:02.000\nx", "<html>"})
    EXPECT_THROW(parseWebVtt(bad), CaptionsError) << bad;
  EXPECT_TRUE(parseWebVtt("WEBVTT").empty());
}

TEST(HelpVideoCaptions, EveryChapterHasPosterAndCaptions) {
  for (const HelpChapter& c : helpChapters()) {
    const std::string id(c.id);
    // Asks the resources built into the program, so a picture that is not packed fails here.
    EXPECT_TRUE(
        QFile::exists(QString::fromStdString(":/assets/hilfe/videos/" + id + "_vorschau.jpg")))
        << id;
    const auto cues = runTask(loadHelpCaptions(id));
    ASSERT_FALSE(cues.empty()) << id;
    // The last cue has to end within forty seconds.
    EXPECT_LE(cues.back().endMs, 40'000) << id;
  }
  // Missing captions are an error and not an empty list, so the box can show it.
  EXPECT_THROW(runTask(loadHelpCaptions("99_fehlt")), HelpVideoError);
}

// A player that does what it is told, at a position the test sets.
struct FakePlayer : VideoPlayer {
  // Belongs to the fixture and outlives the players. It steers them and points to the newest one
  // that is still alive.
  struct Log {
    int players = 0;
    bool failOpen = false;
    FakePlayer* last = nullptr;
  };
  FakePlayer(Log& log, QCoro::Task<std::vector<CaptionCue>> captions)
      : log(log), captions(std::move(captions)) {
    ++log.players;
    log.last = this;
  }
  ~FakePlayer() override {
    // Only the player's own entry is cleared: a newer player may have signed in before this one
    // goes.
    if (log.last == this) log.last = nullptr;
  }
  QCoro::Task<void> initialize() override {
    // The captions come first, so their failure leaves through initialize and wins over failOpen.
    // The length is set only when both went well.
    cues = co_await std::move(captions);
    if (log.failOpen) throw std::runtime_error("Format nicht unterstützt");
    s.durationMs = 130'000;
  }
  void play() override {
    set([](VideoState& v) { v.playing = true; });
  }
  void pause() override {
    set([](VideoState& v) { v.playing = false; });
  }
  void seek(std::int64_t ms) override {
    set([ms](VideoState& v) { v.positionMs = ms; });
  }
  void setVolume(double v) override {
    set([v](VideoState& s) { s.volume = v; });
  }
  // The caption is worked out from the position on each call, so a seek needs no extra step to
  // keep it right.
  VideoState state() const override {
    VideoState v = s;
    v.caption = captionAt(cues, v.positionMs);
    return v;
  }
  double aspectRatio() const override { return 16.0 / 9.0; }
  void setListener(std::function<void()> l) override { listener = std::move(l); }
  void setVideoOutput(QObject*) override {}
  template <class F>
  void set(F f) {
    // The state changes before the listener is told, so a listener that reads state() gets the new
    // values.
    f(s);
    if (listener) listener();
  }

  Log& log;
  QCoro::Task<std::vector<CaptionCue>> captions;
  std::vector<CaptionCue> cues;
  VideoState s;
  std::function<void()> listener;
};

class HelpVideoBox : public HelpVideoStore {
 protected:
  void SetUp() override {
    // The base makes the folders and network settings first; the factory then replaces the real
    // player for each box the case starts.
    HelpVideoStore::SetUp();
    useVideoPlayerFactory([this](fs::path, QCoro::Task<std::vector<CaptionCue>> captions) {
      return std::make_unique<FakePlayer>(log, std::move(captions));
    });
  }
  void TearDown() override {
    // The factory holds a pointer to this fixture, so it is withdrawn before the fixture goes.
    useVideoPlayerFactory({});
    HelpVideoStore::TearDown();
  }
  FakePlayer::Log log;
};

TEST_F(HelpVideoBox, StartsPlaysAndDrawsItsControls) {
  writeFile(cache() / "04_rechnungen.mp4", mp4Bytes(4096));
  HelpVideo box;
  box.setChapterId("04_rechnungen");
  EXPECT_EQ(box.phase(), "idle");
  EXPECT_EQ(box.playLabel(), "Erklärvideo Rechnungen abspielen");
  EXPECT_TRUE(box.poster().startsWith("qrc:/assets/hilfe/videos/04_rechnungen_vorschau.jpg"));
  runTask(box.startTask());
  ASSERT_EQ(box.phase(), "ready") << box.errorDetail().toStdString();
  ASSERT_NE(log.last, nullptr);
  EXPECT_TRUE(box.playing());
  // The video lay in the cache, so the start needed no download.
  EXPECT_TRUE(server.requests().empty());

  struct Time {
    std::int64_t position;
    const char* text;
  } times[] = {{75'000, "1:15 / 2:10"}, {5'000, "0:05 / 2:10"}, {0, "0:00 / 2:10"}};
  for (const Time& t : times) {
    // seekTo takes a fraction of the length, which the fake player sets to 130,000 ms, or 2:10. So
    // 75,000 / 130,000 lands on 1:15.
    box.seekTo(static_cast<double>(t.position) / 130'000);
    EXPECT_EQ(box.timeText(), t.text);
  }
  // The captions of the asset, switched off and on; the switch survives a pause.
  box.seekTo(1000.0 / 130'000);
  EXPECT_EQ(box.caption(), "Rechnungen: das Wichtigste in gut einer halben Minute.");
  box.toggleCaptions();
  EXPECT_EQ(box.caption(), "");
  box.togglePlay();
  EXPECT_FALSE(box.playing());
  EXPECT_FALSE(box.captionsOn());
  box.toggleCaptions();
  EXPECT_NE(box.caption(), "");

  // "Nochmal ansehen" from 200 ms before the end once playback stopped.
  box.seekTo(129'850.0 / 130'000);
  // The end counts from 129,800 ms: 129,850 is 150 ms before the end and inside, 129,750 is 250 ms
  // before it and outside.
  EXPECT_TRUE(box.atEnd());
  box.seekTo(129'750.0 / 130'000);
  EXPECT_FALSE(box.atEnd());
  box.togglePlay();
  box.seekTo(129'850.0 / 130'000);
  EXPECT_FALSE(box.atEnd());  // still playing
  box.replay();
  EXPECT_EQ(box.timeText(), "0:00 / 2:10");

  EXPECT_FALSE(box.muted());
  box.toggleSound();
  EXPECT_TRUE(box.muted());
  box.toggleSound();
  EXPECT_FALSE(box.muted());

  // A new box starts again at idle, with the captions on.
  HelpVideo again;
  again.setChapterId("04_rechnungen");
  EXPECT_EQ(again.phase(), "idle");
  EXPECT_TRUE(again.captionsOn());
}

TEST_F(HelpVideoBox, FailuresShowTheirTextAndRetryStartsAgain) {
  HelpVideo box;
  box.setChapterId("06_kontakte");
  server.put("/hilfe/06_kontakte.mp4?v=2", File{.status = 503, .body = "später"});
  runTask(box.startTask());
  EXPECT_EQ(box.phase(), "error");
  EXPECT_EQ(box.errorDetail(), "Server antwortet mit 503");

  server.put("/hilfe/06_kontakte.mp4?v=2", File{.body = mp4Bytes(8000)});
  // Starting again from the error phase is the retry: it asks the server anew, so the count below
  // is two.
  runTask(box.startTask());
  EXPECT_EQ(box.phase(), "ready");
  EXPECT_EQ(server.requests().size(), 2u);
  // Downloaded once, found without a download next time.
  HelpVideo next;
  next.setChapterId("06_kontakte");
  runTask(next.startTask());
  EXPECT_EQ(next.phase(), "ready");
  // Still two: the first box left the video in the cache.
  EXPECT_EQ(server.requests().size(), 2u);

  // Captions missing, or a file the player cannot open.
  writeFile(cache() / "99_fehlt.mp4", mp4Bytes(4096));
  HelpVideo noCaptions;
  noCaptions.setChapterId("99_fehlt");
  runTask(noCaptions.startTask());
  EXPECT_EQ(noCaptions.phase(), "error");
  EXPECT_EQ(noCaptions.errorDetail(), "Die Untertitel fehlen.");
  // Holds for each player made from here on. The video and the captions of this chapter are there,
  // so the error can only come from the player.
  log.failOpen = true;
  HelpVideo broken;
  broken.setChapterId("06_kontakte");
  runTask(broken.startTask());
  EXPECT_EQ(broken.errorDetail(), "Format nicht unterstützt");
}

TEST_F(HelpVideoBox, BoxAndCacheRowLoadWithoutWarnings) {
  writeFile(cache() / "04_rechnungen.mp4", mp4Bytes(2'000'000));
  // Collects from before the window is built until after the inner block has taken it down, so
  // warnings from the teardown count too.
  std::optional<testing::QmlWarnings> warnings(std::in_place);
  {
    testing::ViewWindow views;
    struct Case {
      const char* body;
      const char* picture;
      bool start;
    } cases[] = {
        {"HelpVideo { id: piece; width: 640; chapterId: \"04_rechnungen\" }", "video-poster.png",
         false},
        {"HelpVideo { id: piece; width: 640; chapterId: \"04_rechnungen\" }", "video-player.png",
         true},
        {"HelpVideo { id: piece; width: 640; chapterId: \"99_fehlt\" }", "video-fehler.png", true},
        {"Column { width: 600; HelpVideoCacheTile { id: piece; width: 600 } }",
         "video-speicher.png", false},
    };
    for (const Case& c : cases) {
      QObject* piece = views.load(c.body, nullptr, 700, 420);
      ASSERT_NE(piece, nullptr) << c.body;
      if (c.start) {
        auto* model = piece->property("model").value<HelpVideo*>();
        ASSERT_NE(model, nullptr);
        runTask(model->startTask());
        // No player may be left, as with the chapter that has no video. Otherwise the seek moves
        // to a moment with a caption, so the picture shows one.
        if (log.last) log.last->seek(1000);
      }
      views.grab(testing::testOutDir("screens/help") / c.picture);
    }
  }
  // Read while the collector still exists; it is then ended before the check reports.
  const QStringList seen = testing::QmlWarnings::list();
  warnings.reset();
  EXPECT_TRUE(seen.isEmpty()) << seen.join("\n").toStdString();
}

// The platform's own player on a two-second clip.
TEST(HelpVideoPlayer, PlaysATwoSecondClip) {
  const fs::path clip = fs::path(KORVANE_SOURCE_DIR) / "testdata" / "help" / "clip-2s.mp4";
  ASSERT_TRUE(fs::exists(clip));
  // The two cues meet at 1000 ms, so "zwei" can only be seen once playback has passed the middle.
  auto captions = []() -> QCoro::Task<std::vector<CaptionCue>> {
    co_return std::vector<CaptionCue>{{0, 1000, "eins"}, {1000, 2000, "zwei"}};
  };
  auto player = makeQtVideoPlayer(clip, captions());
  try {
    runTask(player->initialize());
  } catch (const std::exception& e) {
    // Whether the clip can be decoded depends on the plugins of the machine, so a failed start
    // skips the case.
    GTEST_SKIP() << "Kein Decoder für den Testclip (GStreamer-Plugins fehlen?): " << e.what();
  }
  EXPECT_NEAR(static_cast<double>(player->state().durationMs), 2000, 100);
  EXPECT_NEAR(player->aspectRatio(), 16.0 / 9.0, 0.01);
  int changes = 0;
  player->setListener([&] { ++changes; });
  // Keeps the run silent; the check at the end shows that the volume held through playback.
  player->setVolume(0);
  player->play();
  bool sawSecond = false;
  // Runs until the clip has played to its end (bounded in case it hangs).
  QElapsedTimer guard;
  guard.start();
  while (guard.elapsed() < 30'000) {
    testing::turnLoop();
    const VideoState s = player->state();
    if (s.caption == "zwei") sawSecond = true;
    // Just after play() the player may not report playing yet. Asking for a position above zero
    // keeps that moment from being taken for the end.
    if (s.positionMs > 0 && !s.playing) break;
  }
  const VideoState end = player->state();
  EXPECT_FALSE(end.playing);
  // The last reported position may fall a little short of the clip's 2000 ms.
  EXPECT_GE(end.positionMs, 1800);
  EXPECT_TRUE(sawSecond);
  EXPECT_GT(changes, 0);
  EXPECT_EQ(end.volume, 0);
}

}  // namespace
}  // namespace korvane::ui
