// A firm whose database file was damaged while the program was closed: the
// next start names the damage before the firm is used and changes nothing
// of the file until the user chose, so that a window closed before that asks
// again at the next start; the backup made in the settings brings the firm
// back. Only clicks and keys; judged by the database file, the error log and
// a picture per step.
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

constexpr std::size_t kCustomers = 50;

// Fifty customers imported from a CSV file, then "Jetzt sichern": the copy
// holds them (the start's own copy came before them); the program closed.
void firmBackedUp(DisplayTest& t) {
  std::ofstream csv(t.documents / "kunden.csv");
  csv << "Firma;Straße;PLZ;Ort\n";
  for (std::size_t i = 1; i <= kCustomers; ++i) csv << "Kunde " << i << ";Gartenweg 3;50733;Köln\n";
  csv.close();
  t.startProgram();
  t.firstStart();
  t.go("Kontakte");
  t.click("contactsImport");
  t.openWithEnter(QString::fromStdString((t.documents / "kunden.csv").string()));
  ASSERT_TRUE(t.waitFor([&] { return t.database()["contacts"].size() == kCustomers; }));
  t.go("Einstellungen");
  t.reveal(t.waitItem("backupNow"));
  t.click("backupNow");
  const fs::path backups = t.documents / "Korvane" / "Sicherungen";
  auto withCustomers = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(backups, ec))
      if (fileBytes(e.path()).find("Kunde 50") != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(t.waitFor(withCustomers, 20000));
  ASSERT_TRUE(t.closeByWindowManager());
}

// The damage screen closed with the title bar's button, the program ended:
// the file is as it was, and no copy beside it names it damaged (no choice
// was made).
void closedBeforeTheChoice(DisplayTest& t, const fs::path& file, const std::string& bytes) {
  ASSERT_TRUE(t.closeByWindowManager());
  t.endProgram();
  EXPECT_TRUE(fileBytes(file) == bytes) << "the file changed before a choice";
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    EXPECT_EQ(e.path().filename().string().find("beschaedigt"), std::string::npos) << e.path();
}

TEST_F(DamagedDatabaseRoad, ACutFileWaitsForTheChoiceAndTheNewestBackupBringsTheFirmBack) {
  firmBackedUp(*this);

  // Half the file lost while the program was closed.
  const fs::path file = databaseFile();
  fs::resize_file(file, fs::file_size(file) / 2);
  const std::string cut = fileBytes(file);

  startProgram();
  ASSERT_NE(waitItem("errorTitle", 20000), nullptr);
  EXPECT_EQ(textOf("errorTitle"), "Die Datenbank war beschädigt");
  const QString message = textOf("errorMessage");
  EXPECT_TRUE(
      message.startsWith("Die Datenbank war beschädigt: 1 Zeile ließ sich nicht lesen. "
                         "Die Datei bricht mitten in einer Zeile ab"))
      << message.toStdString();
  EXPECT_TRUE(message.contains("Aus der Sicherung vom ")) << message.toStdString();
  EXPECT_EQ(item("retryButton"), nullptr);
  EXPECT_NE(item("carryOnButton"), nullptr);
  EXPECT_NE(errorLog().find("Die Datenbank war beschädigt: "), std::string::npos);
  shot("beschaedigt");

  closedBeforeTheChoice(*this, file, cut);

  // The next start asks again.
  startProgram();
  ASSERT_NE(waitItem("errorTitle", 20000), nullptr);
  EXPECT_EQ(textOf("errorMessage"), message);
  shot("wieder-gefragt");

  // The newest backup, confirmed with Enter.
  click("restoreBackupButton");
  ASSERT_NE(waitItem("backupQuestion"), nullptr);
  shot("sicherung-einsetzen");
  press(Qt::Key_Return);
  ASSERT_TRUE(waitGone("errorTitle", 20000));
  go("Kontakte");
  shot("wiederhergestellt");
  EXPECT_EQ(database()["contacts"].size(), kCustomers);
}

// However short, a damaged file reaches the damage screen with its choices,
// in German and without a parser's words, and stays as it was until chosen.
TEST_F(DamagedDatabaseRoad, AShortOrStrangeFileReachesTheDamageScreen) {
  firmBackedUp(*this);
  const fs::path file = databaseFile();
  const std::string whole = fileBytes(file);
  const std::pair<const char*, std::string> files[] = {
      {"zehn-bytes", whole.substr(0, 10)},
      {"fremdes-json", "{\"hallo\": \"welt\"}\n"},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    startProgram();
    ASSERT_NE(waitItem("errorTitle", 20000), nullptr);
    EXPECT_EQ(textOf("errorTitle"), "Die Datenbank war beschädigt");
    const QString message = textOf("errorMessage");
    EXPECT_TRUE(message.startsWith("Die Datenbank war beschädigt: 1 Zeile ließ sich nicht lesen."))
        << message.toStdString();
    EXPECT_TRUE(message.contains("Kein Datensatz ist lesbar.")) << message.toStdString();
    EXPECT_TRUE(message.contains("Aus der Sicherung vom ")) << message.toStdString();
    EXPECT_EQ(item("retryButton"), nullptr);
    click("detailsToggle");
    ASSERT_NE(waitItem("logPath"), nullptr);
    EXPECT_EQ(item("errorDetailText"), nullptr);  // no parser's text
    shot(name);
    closedBeforeTheChoice(*this, file, bytes);

    startProgram();
    ASSERT_NE(waitItem("restoreBackupButton", 20000), nullptr);
    click("restoreBackupButton");
    ASSERT_NE(waitItem("backupQuestion"), nullptr);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitGone("errorTitle", 20000));
    EXPECT_EQ(database()["contacts"].size(), kCustomers);
    ASSERT_TRUE(closeByWindowManager());
  }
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
  EXPECT_EQ(database()["contacts"].size(), kCustomers);
  bool kept = false;
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    kept |= e.path().filename().string().starts_with("korvane.vor-wiederherstellung-") &&
            fileBytes(e.path()) == picture;
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace korvane::testing
