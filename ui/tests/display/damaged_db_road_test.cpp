// A firm whose database file was cut short while the program was closed:
// the next start names the damage before the firm is used, and the backup
// made in the settings brings the firm back. Only clicks and keys; judged
// by the database file, the error log and a picture per step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/tests/support/test_paths.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

using DamagedDatabaseRoad = DisplayTest;

TEST_F(DamagedDatabaseRoad, ACutFileIsNamedAndTheNewestBackupBringsTheFirmBack) {
  startProgram();
  firstStart();
  for (const char* name : {"Alpha Bau", "Beta Dach", "Gamma Holz"}) newCustomer(name);
  // "Jetzt sichern": the copy holds the customers (the start's own copy came before them).
  go("Einstellungen");
  reveal(waitItem("backupNow"));
  click("backupNow");
  const fs::path backups = documents / "Korvane" / "Sicherungen";
  auto withCustomers = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(backups, ec)) {
      std::ifstream in(e.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.find("Gamma Holz") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(waitFor(withCustomers, 20000));
  ASSERT_EQ(database()["contacts"].size(), 3u);
  ASSERT_TRUE(closeByWindowManager());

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

}  // namespace
}  // namespace korvane::testing
