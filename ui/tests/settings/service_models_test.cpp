// The view models of the backup and local API sections over a real
// repository: their lines, their refusals and what they store.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QTcpServer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "api/src/local_api.h"
#include "data/src/db_location.h"
#include "ui/settings/api_settings.h"
#include "ui/settings/backup_ui.h"
#include "ui/settings/e2e_ui.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/settings/wait_for.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

// A data folder of its own, so that no database of this machine is copied.
class ServiceModels : public testing::DocScreens {
 protected:
  // The test name and process id make the folder unique, so tests running side by side do not
  // share one. The base class goes first because it builds the repository the models work on.
  void SetUp() override {
    DocScreens::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("korvane-service-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Copied into a string at once, because the pointer from getenv may no longer hold once the
    // variable is changed below.
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldData_ = old;
    qputenv("XDG_DATA_HOME", (dir_ / "data").c_str());
  }
  // An empty oldData_ means the variable was not set before. It is then removed again, since an
  // empty value is not the same as none.
  void TearDown() override {
    if (oldData_)
      qputenv("XDG_DATA_HOME", oldData_->c_str());
    else
      qunsetenv("XDG_DATA_HOME");
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::optional<std::string> oldData_;
};

TEST_F(ServiceModels, AutoBackupSectionLinesFollowThePreferences) {
  AutoBackupModel m;
  m.setStoreContext(context.get());
  // An empty backupDir stands for the default folder; ownFolder and the "(Standard)" ending follow
  // from it.
  store().ui.backupDir.clear();
  EXPECT_TRUE(m.folderLine().startsWith("Ordner: "));
  EXPECT_TRUE(m.folderLine().endsWith(" (Standard)"));
  EXPECT_FALSE(m.ownFolder());

  m.chooseFolder(QUrl::fromLocalFile(QString::fromStdString((dir_ / "cloud").string())));
  EXPECT_EQ(m.folderLine().toStdString(), "Ordner: " + (dir_ / "cloud").string());
  EXPECT_TRUE(m.ownFolder());
  // An empty URL changes nothing, so cancelling keeps the folder chosen before. Only
  // useDefaultFolder goes back to the default.
  m.chooseFolder(QUrl());  // the dialog was cancelled
  EXPECT_TRUE(m.ownFolder());
  m.useDefaultFolder();
  EXPECT_FALSE(m.ownFolder());

  struct Case {
    std::string iso, line;
  };
  for (const Case& c : std::vector<Case>{
           {"2026-03-07T14:05:09", "Letzte Sicherung: 07.03.2026 14:05 – /b/korvane.db"},
           {"2026-03-07T04:05", "Letzte Sicherung: 07.03.2026 04:05 – /b/korvane.db"},
           {"gestern", ""},
           {"", ""},
       }) {
    // The store is written behind the model's back, so lastLine has to read it at each call.
    // Seconds are optional and dropped: 14:05:09 shows as 14:05. A date that does not read gives
    // an empty line even though a path is stored.
    store().ui.backupLast = c.iso;
    store().ui.backupLastPath = "/b/korvane.db";
    EXPECT_EQ(m.lastLine().toStdString(), c.line) << c.iso;
  }
  store().ui.backupError = "Kein Platz";
  EXPECT_EQ(m.errorLine(), "Fehler bei der letzten Sicherung: Kein Platz");
  store().ui.backupError.clear();
  EXPECT_EQ(m.errorLine(), "");

  m.setEnabled(true);
  EXPECT_TRUE(m.enabled());
}

TEST_F(ServiceModels, AutoBackupSectionNowCopiesOrSaysWhy) {
  AutoBackupModel m;
  m.setStoreContext(context.get());
  store().ui.backupDir = (dir_ / "sicherungen").string();
  // An old error is planted so that the check on errorLine shows it being replaced by the new one.
  store().ui.backupError = "alter Fehler";

  // No database file in the data folder: that is what the toast says.
  m.backupNow();
  // The result is read only once busy() is false, because the copy may still be running when
  // backupNow returns.
  ASSERT_TRUE(testing::waitUntil([&] { return !m.busy(); }));
  EXPECT_EQ(notices->last(), "Sicherung fehlgeschlagen: Keine Datenbankdatei gefunden.");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(m.errorLine(), "Fehler bei der letzten Sicherung: Keine Datenbankdatei gefunden.");

  // With one, twice on one day: two copies, the second with the time.
  const fs::path db = databaseLocation();
  // This must stop the test and not just record a failure: the next lines write to this path, and
  // outside dir_ that could be the real database of the machine.
  ASSERT_EQ(db.string().rfind(dir_.string(), 0), 0u) << db;
  fs::create_directories(db.parent_path());
  std::ofstream(db) << "datenbank\n";
  for (int i = 0; i < 2; ++i) {
    m.backupNow();
    ASSERT_TRUE(testing::waitUntil([&] { return !m.busy(); }));
    EXPECT_EQ(notices->last().rfind("Gesichert: " + (dir_ / "sicherungen").string(), 0), 0u)
        << notices->last();
  }
  int copies = 0;
  // Adds one for each .db file. A count of two shows that the second backup of the day did not
  // overwrite the first.
  for (const auto& e : fs::directory_iterator(dir_ / "sicherungen"))
    copies += e.path().extension() == ".db";
  EXPECT_EQ(copies, 2);
  // A successful backup also clears the error that the failed one stored.
  EXPECT_EQ(m.errorLine(), "");
  EXPECT_FALSE(m.lastLine().isEmpty());

  // A folder that cannot be made: its error in the toast and the line.
  std::ofstream(dir_ / "datei") << "x";
  // "datei" is a regular file, so no folder can be made beneath it. Unlike missing permissions,
  // this fails for root too.
  store().ui.backupDir = (dir_ / "datei" / "unter").string();
  m.backupNow();
  ASSERT_TRUE(testing::waitUntil([&] { return !m.busy(); }));
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(notices->last().rfind("Sicherung fehlgeschlagen: ", 0), 0u);
  EXPECT_FALSE(m.errorLine().isEmpty());
}

// Port 0 lets the system pick an unused one. The probe closes on return, which releases the port
// for the server under test.
int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

TEST_F(ServiceModels, ApiSettingsPortTokenAndTheRunningServer) {
  ApiSettingsModel m;
  m.setStoreContext(context.get());
  EXPECT_TRUE(m.subtitle().startsWith("Aus."));
  store().ui.apiEnabled = true;
  EXPECT_EQ(m.subtitle(), "Startet nicht: unbekannter Fehler") << "no start-up, no server";

  auto api = std::make_unique<api::LocalApi>(store(), dir_);
  // The model gets a function that hands out the server, so it can ask for the current one when
  // needed.
  m.useLocalApi([&] { return api.get(); });
  const std::int64_t before = store().ui.apiPort;
  // 1023 and 65536 lie just outside the range on either side. "8080x" shows that digits followed
  // by other characters do not count as a number.
  for (const char* bad : {"80", "1023", "65536", "abc", "", "8080x", "-9000"}) {
    EXPECT_FALSE(m.submitPort(bad)) << bad;
    EXPECT_EQ(notices->last(), "Port zwischen 1024 und 65535");
    EXPECT_EQ(store().ui.apiPort, before) << bad;
  }
  const int port = freePort();
  // Blanks around the number are accepted. As apiEnabled is already true, the new port starts the
  // server at once, with no separate call.
  ASSERT_TRUE(m.submitPort(" " + QString::number(port) + " "));
  EXPECT_EQ(m.port(), QString::number(port));
  EXPECT_TRUE(api->running());
  EXPECT_EQ(m.subtitle().toStdString(),
            "Läuft auf http://127.0.0.1:" + std::to_string(port) +
                "/api/v1, nur von diesem Rechner erreichbar, solange Korvane offen ist.");

  // The key is hidden until asked; a new one replaces the old.
  EXPECT_EQ(m.tokenText(), QString(16, QChar(0x2022)));
  // Before this, the text is sixteen bullets in place of the key; after it, tokenText and token
  // agree.
  m.toggleToken();
  const QString old = m.tokenText();
  EXPECT_EQ(old, m.token());
  m.newToken();
  EXPECT_NE(m.token(), old);
  EXPECT_EQ(notices->last(), "Neuer Schlüssel erzeugt, der alte gilt nicht mehr");

  // A port that another program holds: the server's own reason.
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
  // submitPort judges only the number, so it returns true although the server cannot start; the
  // reason appears in the subtitle. The other socket stays open to the end of the test to hold the
  // port.
  ASSERT_TRUE(m.submitPort(QString::number(other.serverPort())));
  EXPECT_FALSE(api->running());
  EXPECT_EQ(m.subtitle().toStdString(),
            "Startet nicht: Port " + std::to_string(other.serverPort()) +
                " nicht verfügbar: Ein anderes Programm (oder ein zweites Korvane) belegt ihn "
                "schon. Bitte einen anderen Port wählen.");

  m.setEnabled(false);
  EXPECT_FALSE(api->running());
}

// The firm key opens everything on the server: only who may change the
// firm's settings sees it or shares it.
TEST_F(ServiceModels, E2eSectionFirmKeyOnlyWithTheRightToChangeSettings) {
  struct Case {
    Role role;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{{Role::owner, true},
                                         {Role::accounting, true},
                                         {Role::staff, false},
                                         {Role::taxAdvisor, false}}) {
    // The role has to be set before the context is reopened, and the model is built afterwards, so
    // each case is judged by its own role.
    repo->signInAs(c.role);
    repo->reopen(*context);
    E2eModel m;
    m.setStoreContext(context.get());
    EXPECT_EQ(m.canShowFirmKey(), c.allowed) << name(c.role);
    EXPECT_EQ(m.canShare(), c.allowed) << name(c.role);
    if (!c.allowed) {
      // The model itself returns an empty code, so the key does not depend on the view hiding it.
      EXPECT_EQ(m.firmRecoveryCode(), "") << name(c.role);
    }
  }
}

}  // namespace
}  // namespace korvane::ui
