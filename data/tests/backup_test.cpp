/*
 * Tests the automatic database backup on three levels: toRemove, which picks outdated copies from
 * names and a time alone; AutoBackup::run, which writes a copy into a folder; and runAutoBackup,
 * which also records the outcome in UiPrefs and calls a save callback. Tests of run pass the fixed
 * time kNow, while those of runAutoBackup use the current day through localDateText. The file
 * tests work in the temporary folder of their fixture, with a database written as plain lines.
 */
#include "data/src/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "data/src/ui_prefs.h"
#include "data/tests/db_file_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;

const LocalDateTime kNow(Date{2026, 12, 31}, 10, 20, 30);

// The second argument replaces the whole ending: "-101500.db" on 1 June 2026 gives
// "korvane-2026-06-01-101500.db".
std::string nameOf(const Date& d, const std::string& rest = ".db") {
  return "korvane-" + d.toIso() + rest;
}

TEST(AutoBackupRetention, KeepsThirtyDaysAndTheFirstOfEachMonthBefore) {
  std::vector<std::string> names;
  // One name a day from 31 December back to 3 October. Of these 90, the 31 names up to 1 December
  // stay, as do 1 November and 3 October, so 57 go.
  for (int i = 0; i < 90; ++i) names.push_back(nameOf(kNow.date().addDays(-i)));
  // Names without a date or with another prefix are not the backup's own and must never be offered
  // for removal.
  names.push_back("korvane-ohne-datum.db");
  names.push_back("andere-2026-01-01.db");
  auto removed = AutoBackup::toRemove(names, kNow);
  std::set<std::string> gone(removed.begin(), removed.end());
  EXPECT_TRUE(std::is_sorted(removed.begin(), removed.end()));
  for (int i = 0; i < 90; ++i) {
    Date d = kNow.date().addDays(-i);
    bool keep = i <= 30 || d.day == 1 || i == 89;  // 3 October is the first present in October
    EXPECT_EQ(!gone.count(nameOf(d)), keep) << d.toIso();
  }
  EXPECT_FALSE(gone.count("korvane-ohne-datum.db"));
  EXPECT_FALSE(gone.count("andere-2026-01-01.db"));
}

TEST(AutoBackupRetention, ThirtyDaysBackIsKeptThirtyOneIsNot) {
  // Here d30 is 1 December and d31 is 30 November. The 29 November copy is older still but stays
  // as the first one present in its month, so only 30 November goes.
  Date d30 = kNow.date().addDays(-30), d31 = kNow.date().addDays(-31);
  std::vector<std::string> names{nameOf(d31.addDays(-1)), nameOf(d31), nameOf(d30)};
  EXPECT_EQ(AutoBackup::toRemove(names, kNow), std::vector<std::string>{nameOf(d31)});
  // A forced copy sorts before the day's first copy and is the one kept for the month.
  Date first{2026, 6, 1};
  // "-" sorts before "." in ASCII, which puts the forced copy's name ahead of the plain one.
  auto r = AutoBackup::toRemove({nameOf(first), nameOf(first, "-101500.db")}, kNow);
  EXPECT_EQ(r, std::vector<std::string>{nameOf(first)});
}

class AutoBackupRun : public testing::TempDbFolder {
 protected:
  std::string folder() const { return (dir / "sicherungen").string(); }
};

TEST_F(AutoBackupRun, CopiesOncePerDayAndForcedCopiesCarryTheTime) {
  // The last line has no line break, like a write still in progress. The copy is expected to end
  // after the last complete line.
  spit(db, "{\"version\":1}\n{\"key\":\"a\"}\n{\"key\":\"halb");
  // With the umask cleared, the permissions checked below must come from the backup code and not
  // from the environment.
  const mode_t umaskBefore = ::umask(0);
  auto first = AutoBackup::run(folder(), false, db, kNow);
  ::umask(umaskBefore);
  ASSERT_TRUE(first);
  // The copy holds the firm's data: the user's alone, as is the folder made for it.
  EXPECT_EQ(fs::status(*first).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::path(*first).filename(), "korvane-2026-12-31.db");
  EXPECT_EQ(slurp(*first), "{\"version\":1}\n{\"key\":\"a\"}\n");
  // The day's copy exists, so an unforced run has nothing to do; the forced one below adds
  // 10:20:30 to its name as 102030.
  EXPECT_FALSE(AutoBackup::run(folder(), false, db, kNow));
  auto forced = AutoBackup::run(folder(), true, db, kNow);
  ASSERT_TRUE(forced);
  EXPECT_EQ(fs::path(*forced).filename(), "korvane-2026-12-31-102030.db");
  // The following day is used so that the missing database, and not an existing copy, is why
  // nothing is made.
  EXPECT_FALSE(AutoBackup::run(folder(), false, (dir / "fehlt.db").string(), kNow.addDays(1)));
}

TEST_F(AutoBackupRun, AnEmptyCopyIsAFailureAndNeverTheDaysCopy) {
  // Without a single line break there is no complete line, so the copy would be empty.
  spit(db, "{\"version\":1} ohne Zeilenende");
  UiPrefs ui;
  ui.backupDir = folder();
  int saves = 0;
  EXPECT_FALSE(runAutoBackup(
      ui, [&] { ++saves; }, false, db));
  EXPECT_FALSE(ui.backupError.empty());
  EXPECT_TRUE(ui.backupLast.empty());
  // The failed attempt is saved too, so that the error text is kept.
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(fs::exists(fs::path(folder()) / ("korvane-" + localDateText() + ".db")));

  // No file was left for today, so a second unforced run can succeed and clear the error.
  spit(db, "{\"version\":1}\n");
  auto path = runAutoBackup(
      ui, [&] { ++saves; }, false, db);
  ASSERT_TRUE(path);
  EXPECT_EQ(ui.backupLastPath, *path);
  EXPECT_TRUE(ui.backupError.empty());
  std::string last = ui.backupLast;
  EXPECT_FALSE(runAutoBackup(
      ui, [&] { ++saves; }, false, db));
  EXPECT_EQ(ui.backupLast, last);

  ui.backupEnabled = false;
  EXPECT_FALSE(runAutoBackup(
      ui, [&] { ++saves; }, false, db));
  // Forcing overrides both the switched-off setting and the copy that already exists for today.
  EXPECT_TRUE(runAutoBackup(
      ui, [&] { ++saves; }, true, db));
}

// Preferences that cannot all be stored (the API token without a keyring)
// leave a made copy a success.
TEST_F(AutoBackupRun, ACopyMadeStaysASuccessWhenThePreferencesCannotAllBeStored) {
  spit(db, "{\"version\":1}\n");
  UiPrefs ui;
  ui.backupDir = folder();
  ui.backupError = "alt";
  // The save callback throws after the copy was written; the path is still returned and the old
  // error is cleared.
  auto path = runAutoBackup(
      ui, [] { throw std::runtime_error("Der Schlüsselbund dieses Geräts ist nicht erreichbar."); },
      true, db);
  ASSERT_TRUE(path);
  EXPECT_TRUE(fs::exists(*path));
  EXPECT_EQ(ui.backupLastPath, *path);
  EXPECT_EQ(ui.backupError, "");
}

TEST_F(AutoBackupRun, ACopyThatReadsBackShortIsAFailureAndRemoved) {
  spit(db, "{\"version\":1}\n{\"key\":\"a\"}\n");
  UiPrefs ui;
  ui.backupDir = folder();
  // readBack is a hook shared by all runs, so the original is put back before the expectations;
  // otherwise later tests would read short as well.
  auto saved = AutoBackup::readBack;
  AutoBackup::readBack = [&](const std::string& path, const AutoBackup::Chunks& chunk) {
    std::string bytes = slurp(path);
    // The two lines have 14 and 12 bytes, 26 in all; half of them gives the 13 named in the
    // message.
    chunk(std::string_view(bytes).substr(0, bytes.size() / 2));
  };
  int saves = 0;
  auto path = runAutoBackup(
      ui, [&] { ++saves; }, false, db);
  AutoBackup::readBack = saved;
  EXPECT_FALSE(path);
  EXPECT_NE(ui.backupError.find("ist unvollständig (13 von 26 Byte) und wurde gelöscht."),
            std::string::npos)
      << ui.backupError;
  EXPECT_TRUE(ui.backupLast.empty());
  EXPECT_EQ(saves, 1);
  const fs::path today = fs::path(folder()) / ("korvane-" + localDateText() + ".db");
  // The short file must be gone, or the next unforced run would take it for the day's copy.
  EXPECT_FALSE(fs::exists(today));
  // The next run makes the day's copy after all.
  ASSERT_TRUE(runAutoBackup(
      ui, [&] { ++saves; }, false, db));
  EXPECT_EQ(slurp(today), slurp(db));
  EXPECT_TRUE(ui.backupError.empty());
}

TEST_F(AutoBackupRun, DevicesSharingAFolderSkipAndPruneOnlyTheirOwnCopies) {
  spit(db, "{\"version\":1}\n");
  // 40 days before 31 December is 21 November, beyond the 30 days; the copies one day earlier are
  // the first of that month.
  const LocalDateTime old = kNow.addDays(-40);
  // Another device's copies of today and of 40 days ago, and one of this
  // device 40 days ago that is not its first of that month.
  fs::create_directories(folder());
  for (const std::string& n :
       {nameOf(kNow.date(), "-GERAETB.db"), nameOf(old.date(), "-GERAETB.db"),
        nameOf(old.date().addDays(-1), "-GERAETB.db"),
        nameOf(old.date().addDays(-1), "-GERAETA.db"), nameOf(old.date(), "-GERAETA.db")})
    spit(fs::path(folder()) / n, "x\n");
  // The other device's copy of today does not count as this device's. The hyphen of the id is
  // dropped in the file name, which leaves "geraetA".
  auto mine = AutoBackup::run(folder(), false, db, kNow, "geraet-A");
  ASSERT_TRUE(mine);
  EXPECT_EQ(fs::path(*mine).filename(), nameOf(kNow.date(), "-geraetA.db"));
  auto forced = AutoBackup::run(folder(), true, db, kNow, "geraet-A");
  ASSERT_TRUE(forced);
  EXPECT_EQ(fs::path(*forced).filename(), nameOf(kNow.date(), "-geraetA-102030.db"));
  EXPECT_FALSE(AutoBackup::run(folder(), false, db, kNow, "geraet-A"));
  // Case matters in the id: "GERAETA" is another device than "geraetA".
  for (const std::string& n :
       {nameOf(kNow.date(), "-GERAETB.db"), nameOf(old.date(), "-GERAETB.db"),
        nameOf(old.date().addDays(-1), "-GERAETB.db"), nameOf(old.date(), "-GERAETA.db")})
    EXPECT_TRUE(fs::exists(fs::path(folder()) / n)) << n;
  // Its own older copy goes; the first of the month stays.
  spit(fs::path(folder()) / nameOf(old.date().addDays(-1), "-G1.db"), "x\n");
  // G1 now has copies of 20 and 21 November; the run keeps the 20th as its first of the month and
  // removes the 21st.
  spit(fs::path(folder()) / nameOf(old.date(), "-G1.db"), "x\n");
  ASSERT_TRUE(AutoBackup::run(folder(), false, db, kNow, "G1"));
  EXPECT_TRUE(fs::exists(fs::path(folder()) / nameOf(old.date().addDays(-1), "-G1.db")));
  EXPECT_FALSE(fs::exists(fs::path(folder()) / nameOf(old.date(), "-G1.db")));
  // Without a session the device's copies are another's too.
  EXPECT_EQ(AutoBackup::toRemove({nameOf(old.date(), "-G1.db")}, kNow), std::vector<std::string>{});
}

TEST_F(AutoBackupRun, AForcedRunWithoutDatabaseSaysSo) {
  UiPrefs ui;
  ui.backupDir = folder();
  ui.backupError = "alter Fehler";
  // An unforced run without a database is no error and leaves the earlier text alone; only the
  // forced one reports it.
  EXPECT_FALSE(runAutoBackup(
      ui, [] {}, false, (dir / "fehlt.db").string()));
  EXPECT_EQ(ui.backupError, "alter Fehler");
  EXPECT_FALSE(runAutoBackup(
      ui, [] {}, true, (dir / "fehlt.db").string()));
  EXPECT_EQ(ui.backupError, "Keine Datenbankdatei gefunden.");
}

TEST_F(AutoBackupRun, AFolderThatCannotBeMadeEndsInBackupError) {
  spit(db, "{\"version\":1}\n");
  spit(dir / "datei", "x");
  UiPrefs ui;
  // "datei" is a regular file, so no folder can be created below it. The callback throws as well,
  // and its text must not replace the folder's.
  ui.backupDir = (dir / "datei" / "unter").string();
  EXPECT_FALSE(runAutoBackup(
      ui, [] { throw std::runtime_error("Speichern scheitert"); }, false, db));
  EXPECT_EQ(ui.backupError, "Der Sicherungsordner " + ui.backupDir + " lässt sich nicht anlegen.");
}

// A folder the user may not write (a system folder) or one that only looks
// like a folder (/proc/self) takes no copies. Run as a user without rights,
// since root may write /etc.
TEST_F(AutoBackupRun, OnlyFoldersTheUserCanWriteTakeTheCopies) {
  EXPECT_EQ(AutoBackup::folderProblem(dir.string()), std::nullopt);
  EXPECT_EQ(AutoBackup::folderProblem("/proc/self"),
            "In den Ordner /proc/self kann Korvane keine Sicherung schreiben");
  EXPECT_EQ(AutoBackup::folderProblem((dir / "fehlt").string()),
            "Ordner " + (dir / "fehlt").string() + " gibt es nicht");
  EXPECT_EQ(AutoBackup::folderProblem("sicherung"), "Ordner muss ein vollständiger Pfad sein");
  // The rights are dropped in a child process, because they could not be regained for the
  // remaining tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer change it. _exit ends the
    // child without running the test program's own cleanup. Code 2 means that the rights could not
    // be dropped, 0 the expected answer and 1 another one.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(2);
    _exit(AutoBackup::folderProblem("/etc") ==
                  std::optional<std::string>(
                      "In den Ordner /etc kann Korvane keine Sicherung schreiben")
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A test run without root ends here as skipped, because setgid or setuid to the other user is
  // refused.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "kein Nutzer ohne Rechte";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace korvane
