// The update card and the check at start: when the check is due, which
// token goes where, and a search against a loopback source with signed,
// unsigned and broken feeds, and an install from the dialog.
#include "ui/settings/update_ui.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "core/tests/support/test_paths.h"
#include "data/src/credential_store.h"
#include "data/src/updater.h"
#include "data/src/updater_io.h"
#include "data/tests/support/update_test_server.h"
#include "ui/settings/service_common.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/settings/wait_for.h"

namespace korvane::ui {
namespace {

TEST(UpdateUi, TextsAndWhenTheCheckAtStartIsDue) {
  struct Size {
    std::int64_t bytes;
    std::string text;
  };
  for (const Size& c : std::vector<Size>{
           {0, "0,0 MB"}, {1'048'576, "1,0 MB"}, {52'428'800, "50,0 MB"}, {1'153'434, "1,1 MB"}})
    EXPECT_EQ(megabytes(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(updateTime(LocalDateTime::parse("2026-03-05T09:07:30")), "05.03.2026, 09:07 Uhr");

  const LocalDateTime now = LocalDateTime::parse("2026-03-05T12:00:00");
  struct Due {
    bool automatic;
    std::string last;
    bool due;
  };
  for (const Due& c : std::vector<Due>{
           {true, "", true},
           {true, "kaputt", true},
           {true, "2026-03-04T16:00:01", false},  // 19 h 59 min 59 s ago
           {true, "2026-03-04T16:00:00", true},   // 20 h ago
           {true, "2026-03-05T11:00:00", false},
           {false, "", false},
           {false, "2026-01-01T00:00:00", false},
       }) {
    UiPrefs prefs;
    prefs.updateAuto = c.automatic;
    prefs.updateGeprueft = c.last;
    EXPECT_EQ(updateCheckDue(prefs, now), c.due) << c.automatic << " " << c.last;
  }
}

TEST(UpdateUi, TheTokenOnlyForAConfiguredSource) {
  MemoryCredentialStore secrets;
  useServiceSecrets(&secrets);
  secrets.write(kUpdateTokenEntry, "geheim");
  EXPECT_EQ(quellToken(""), "");
  EXPECT_EQ(quellToken("  "), "");
  EXPECT_EQ(quellToken("https://updates.firma.de/korvane/download"), "geheim");
  secrets.remove(kUpdateTokenEntry);
  EXPECT_EQ(quellToken("https://updates.firma.de/korvane/download"), "");
  useServiceSecrets(nullptr);
}

class UpdateUiSearch : public testing::DocScreens {
 protected:
  void SetUp() override {
    DocScreens::SetUp();
    saved_ = updateConfig();
    useUpdateConfig({server.source(), testing::testReleaseKey()});
    store().ui.updateQuelle.clear();
    store().ui.updateGeprueft.clear();
  }
  void TearDown() override { useUpdateConfig(saved_); }
  void search(UpdateSectionModel& m) {
    m.search();
    ASSERT_TRUE(testing::waitUntil([&] { return !m.searching(); }, 30000));
  }
  testing::UpdateTestServer server;
  UpdateConfig saved_;
};

TEST_F(UpdateUiSearch, ASignedFeedOffersTheNewVersionAndOtherFeedsAreRefused) {
  UpdateSectionModel m;
  m.setStoreContext(context.get());
  EXPECT_EQ(m.installLabel(), "");

  // Nothing served yet: a German reason, nothing offered, nothing noted.
  search(m);
  EXPECT_FALSE(m.message().isEmpty());
  EXPECT_EQ(m.installLabel(), "");
  EXPECT_EQ(store().ui.updateGeprueft, "");

  const std::string package = "installer-bytes";
  const std::string feed = testing::feedFor(
      "1.26.0", "linux/korvane-1.26.0.run", package,
      R"([{"version": "1.26.0", "titel": "Frühjahr", "neu": ["Versiegelte Dateien"]}])");
  // Unsigned: refused before any package is named.
  server.put("/korvane/download/update.json", {.body = feed});
  search(m);
  EXPECT_EQ(m.message().toStdString(), kUnsignedFeed);
  EXPECT_EQ(m.installLabel(), "");

  // Signed by another key.
  server.put("/korvane/download/update.json.sig", {.body = testing::signFeed(feed + " ")});
  search(m);
  EXPECT_EQ(m.message().toStdString(), kUnsignedFeed);

  server.putFeed(feed);
  search(m);
  EXPECT_EQ(m.installLabel(), "Version 1.26.0 installieren") << m.message().toStdString();
  EXPECT_FALSE(store().ui.updateGeprueft.empty()) << "a success is noted";
  EXPECT_FALSE(m.checkedLine().isEmpty());

  // The same version as installed: nothing to install.
  server.putFeed(testing::feedFor(std::string(installierteVersion()), "linux/k.run", package));
  search(m);
  EXPECT_EQ(m.installLabel(), "");
  EXPECT_FALSE(m.message().isEmpty());

  // A signed feed that is no feed.
  for (const std::string& bad :
       {std::string("[]"), std::string("{\"pakete\": 5}"), std::string("kein json")}) {
    server.putFeed(bad);
    search(m);
    EXPECT_EQ(m.installLabel(), "") << bad;
    EXPECT_TRUE(m.message().startsWith("Update-Liste unlesbar")) << m.message().toStdString();
  }
}

// "Herunterladen und installieren": the package arrives block by block with
// its progress, the database is backed up, the installer starts and the
// program ends.
TEST_F(UpdateUiSearch, InstallDownloadsBacksUpAndStartsTheInstaller) {
  namespace fs = std::filesystem;
  const fs::path dir = testing::testOutDir("update-install");
  fs::remove_all(dir);
  // The download and the data folder of this test: no database file there.
  std::map<std::string, std::optional<std::string>> savedEnv;
  for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    const char* old = std::getenv(name);
    savedEnv[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  qputenv("XDG_CACHE_HOME", (dir / "cache").c_str());
  qputenv("XDG_DATA_HOME", (dir / "data").c_str());
  store().ui.backupDir = (dir / "sicherungen").string();
  fs::create_directories(store().ui.backupDir);

  std::string package(300'000, '\0');
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 7 + i / 251);
  const std::string feed = testing::feedFor("1.26.0", "linux/korvane-1.26.0.run", package);
  server.putFeed(feed);
  server.putPackage("linux/korvane-1.26.0.run", package);

  std::vector<ProgramCall> started;
  const UpdateDownload::Starter savedStarter = UpdateDownload::starter();
  UpdateDownload::starter() = [&](const ProgramCall& call) {
    started.push_back(call);
    return true;
  };
  int restarts = 0;
  const std::function<void()> savedRestart = restartProgram();
  restartProgram() = [&] { ++restarts; };
  std::vector<double> seen;
  QString error;
  {
    UpdateDialogModel d(context.get(), UpdateInfo::ausFeed(feed, installierteVersion()));
    QObject::connect(&d, &UpdateDialogModel::changed, [&] {
      if (d.progress() >= 0) seen.push_back(d.progress());
    });
    d.install();
    EXPECT_TRUE(d.busy());
    EXPECT_TRUE(testing::waitUntil([&] { return restarts == 1 || !d.error().isEmpty(); }, 30000));
    error = d.error();
  }
  UpdateDownload::starter() = savedStarter;
  restartProgram() = savedRestart;
  for (const auto& [name, value] : savedEnv) {
    if (value)
      qputenv(name.c_str(), value->c_str());
    else
      qunsetenv(name.c_str());
  }

  EXPECT_EQ(error, "");
  EXPECT_EQ(restarts, 1);
  ASSERT_EQ(started.size(), 1u);
  const fs::path installer = dir / "cache" / "korvane-update" / "korvane-1.26.0.run";
  EXPECT_EQ(testing::fileBytes(installer), package);
  EXPECT_NE(std::find(started[0].args.begin(), started[0].args.end(), installer.string()),
            started[0].args.end());
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_DOUBLE_EQ(seen.back(), 1.0);
  // The backup before it failed (no database file here) and said so; the
  // update went on.
  EXPECT_EQ(store().ui.backupError, "Keine Datenbankdatei gefunden.");
}

}  // namespace
}  // namespace korvane::ui
