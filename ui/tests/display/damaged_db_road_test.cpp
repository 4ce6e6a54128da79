// A firm whose database file was cut short while the program was closed:
// the next start names the damage before the firm is used, and the backup
// made in the settings brings the firm back. Only clicks and keys; judged
// by the database file, the error log and a picture per step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/src/base/text.h"
#include "core/tests/support/test_paths.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

using DamagedDatabaseRoad = DisplayTest;

// Three customers, then "Jetzt sichern": the copy holds them (the start's own
// copy came before them); the program closed.
void firmBackedUp(DisplayTest& t) {
  t.startProgram();
  t.firstStart();
  for (const char* name : {"Alpha Bau", "Beta Dach", "Gamma Holz"}) t.newCustomer(name);
  t.go("Einstellungen");
  t.reveal(t.waitItem("backupNow"));
  t.click("backupNow");
  const fs::path backups = t.documents / "Korvane" / "Sicherungen";
  auto withCustomers = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(backups, ec))
      if (fileBytes(e.path()).find("Gamma Holz") != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(t.waitFor(withCustomers, 20000));
  ASSERT_EQ(t.database()["contacts"].size(), 3u);
  ASSERT_TRUE(t.closeByWindowManager());
}

TEST_F(DamagedDatabaseRoad, ACutFileIsNamedAndTheNewestBackupBringsTheFirmBack) {
  firmBackedUp(*this);

  // Half the file lost while the program was closed.
  const fs::path file = databaseFile();
  fs::resize_file(file, fs::file_size(file) / 2);

  startProgram();
  ASSERT_NE(waitItem("errorTitle", 20000), nullptr);
  EXPECT_EQ(textOf("errorTitle"), "Die Datenbank war beschädigt");
  const QString message = textOf("errorMessage");
  EXPECT_TRUE(message.startsWith("Die Datenbank war beschädigt: ")) << message.toStdString();
  EXPECT_TRUE(message.contains("Aus der Sicherung vom ")) << message.toStdString();
  EXPECT_EQ(item("retryButton"), nullptr);
  EXPECT_NE(errorLog().find("Die Datenbank war beschädigt: "), std::string::npos);
  shot("beschaedigt");

  // The newest backup, confirmed with Enter.
  click("restoreBackupButton");
  ASSERT_NE(waitItem("backupQuestion"), nullptr);
  shot("sicherung-einsetzen");
  press(Qt::Key_Return);
  ASSERT_TRUE(waitGone("errorTitle", 20000));
  go("Kontakte");
  shot("wiederhergestellt");
  EXPECT_EQ(database()["contacts"].size(), 3u);
}

// A picture where the database stands: the start says in German that it is
// no Korvane database, shows no parser's words, keeps the log UTF-8, and the
// backup takes its place while the picture is kept beside it.
TEST_F(DamagedDatabaseRoad, AForeignFileIsNamedAsSuchAndTheBackupTakesItsPlace) {
  firmBackedUp(*this);
  const fs::path file = databaseFile();
  const std::string picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x08", 20);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << picture;

  startProgram();
  ASSERT_NE(waitItem("errorTitle", 20000), nullptr);
  EXPECT_EQ(textOf("errorTitle"), "Die Datei ist keine Korvane-Datenbank");
  const QString message = textOf("errorMessage");
  EXPECT_TRUE(message.startsWith(
      QString::fromStdString("Die Datei " + file.string() + " ist keine Korvane-Datenbank.")))
      << message.toStdString();
  EXPECT_TRUE(message.contains("Aus der Sicherung vom ")) << message.toStdString();
  EXPECT_FALSE(textOf("errorAdvice").contains("belegt")) << textOf("errorAdvice").toStdString();
  EXPECT_EQ(item("retryButton"), nullptr);
  click("detailsToggle");
  ASSERT_NE(waitItem("logPath"), nullptr);
  EXPECT_EQ(item("errorDetailText"), nullptr);  // no parser's text
  shot("fremde-datei");
  const std::string log = errorLog();
  EXPECT_TRUE(isValidUtf8(log)) << log;
  EXPECT_NE(log.find("ist keine Korvane-Datenbank (erste Bytes: 89 50 4E 47"), std::string::npos)
      << log;

  click("restoreBackupButton");
  ASSERT_NE(waitItem("backupQuestion"), nullptr);
  press(Qt::Key_Return);
  ASSERT_TRUE(waitGone("errorTitle", 20000));
  EXPECT_EQ(database()["contacts"].size(), 3u);
  bool kept = false;
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    kept |= e.path().filename().string().starts_with("korvane.vor-wiederherstellung-") &&
            fileBytes(e.path()) == picture;
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace korvane::testing
