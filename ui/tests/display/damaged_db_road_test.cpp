// A firm whose database file was damaged while the program was closed: the
// next start names the damage before the firm is used and changes nothing
// of the file until the user chose, so that a window closed before that asks
// again at the next start; the backup made in the settings brings the firm
// back. Only clicks and keys; judged by the database file, the error log and
// a picture per step.
#include <gtest/gtest.h>

#include <QDate>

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

// Customers `from` to `to` imported from a CSV file on the contacts page.
void importCustomers(DisplayTest& t, std::size_t from, std::size_t to) {
  const fs::path file = t.documents / ("kunden-" + std::to_string(from) + ".csv");
  std::ofstream csv(file);
  csv << "Firma;Straße;PLZ;Ort\n";
  for (std::size_t i = from; i <= to; ++i) csv << "Kunde " << i << ";Gartenweg 3;50733;Köln\n";
  csv.close();
  t.go("Kontakte");
  t.click("contactsImport");
  t.openWithEnter(QString::fromStdString(file.string()));
  ASSERT_TRUE(t.waitFor([&] { return t.database()["contacts"].size() == to; }));
}

// Fifty customers imported from a CSV file, then "Jetzt sichern": the copy
// holds them (the start's own copy came before them); the program closed.
void firmBackedUp(DisplayTest& t) {
  t.startProgram();
  t.firstStart();
  importCustomers(t, 1, kCustomers);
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

// The newest backup chosen on the damage screen and confirmed with Enter:
// the firm of the backup is back.
void newestBackupBack(DisplayTest& t) {
  t.click("restoreBackupButton");
  ASSERT_NE(t.waitItem("backupQuestion"), nullptr);
  t.press(Qt::Key_Return);
  ASSERT_TRUE(t.waitGone("errorTitle", 20000));
  EXPECT_EQ(t.database()["contacts"].size(), kCustomers);
}

// Closed before the choice, the next start asks the same again.
void askedAgain(DisplayTest& t, const fs::path& file, const std::string& bytes,
                const QString& message) {
  closedBeforeTheChoice(t, file, bytes);
  t.startProgram();
  ASSERT_NE(t.waitItem("errorTitle", 20000), nullptr);
  EXPECT_EQ(t.textOf("errorMessage"), message);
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

  // The next start asks again.
  askedAgain(*this, file, cut, message);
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
    newestBackupBack(*this);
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

  newestBackupBack(*this);
  bool kept = false;
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    kept |= e.path().filename().string().starts_with("korvane.vor-wiederherstellung-") &&
            fileBytes(e.path()) == picture;
  EXPECT_TRUE(kept);
}

// Twenty more customers after the backup; the program closed.
void moreSinceTheBackup(DisplayTest& t) {
  t.startProgram();
  ASSERT_NE(t.waitItem("sideDock", 20000), nullptr);
  importCustomers(t, kCustomers + 1, kCustomers + 20);
  ASSERT_TRUE(t.closeByWindowManager());
  t.endProgram();
}

// The file cut at the last line feed before its middle, while the program
// was closed: every line left reads. Gives the cut file.
std::string cutAtALineEnd(const fs::path& file) {
  std::string bytes = fileBytes(file);
  bytes.resize(bytes.rfind('\n', bytes.size() / 2) + 1);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  return bytes;
}

// The customers a file holds, read as the display suite reads the database.
std::size_t customersIn(const std::string& bytes) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find("\"store\":\"contacts\""); at != std::string::npos;
       at = bytes.find("\"store\":\"contacts\"", at + 1))
    ++n;
  return n;
}

// Cut at a line's end, the file reads as a smaller firm: the start names it
// on the damage screen and asks again until chosen. Going on with it keeps
// what it holds and asks no more; cut again, the newest backup brings the
// firm of the backup back.
TEST_F(DamagedDatabaseRoad, ACutAtALineEndReachesTheDamageScreenAndEitherChoiceHolds) {
  firmBackedUp(*this);
  moreSinceTheBackup(*this);
  const fs::path file = databaseFile();
  const std::string cut = cutAtALineEnd(file);
  const std::size_t left = database()["contacts"].size();
  ASSERT_LT(left, kCustomers);
  ASSERT_EQ(customersIn(cut), left);

  startProgram();
  ASSERT_NE(waitItem("errorTitle", 20000), nullptr);
  EXPECT_EQ(textOf("errorTitle"), "Die Datenbank war beschädigt");
  const QString message = textOf("errorMessage");
  EXPECT_TRUE(message.startsWith(
      "Die Datenbank war beschädigt: Die Datei ist kürzer, als Korvane sie zuletzt hinterlassen "
      "hat, und endet nach einer ganzen Zeile: Was danach stand, fehlt. Zuletzt hielt sie "))
      << message.toStdString();
  EXPECT_TRUE(message.contains("Aus der Sicherung vom ")) << message.toStdString();
  EXPECT_FALSE(textOf("errorAdvice").contains("beschaedigt-"))
      << textOf("errorAdvice").toStdString();
  EXPECT_NE(errorLog().find("Die Datenbank war beschädigt: Die Datei ist kürzer"),
            std::string::npos);
  shot("gekuerzt");

  // Going on with what the file holds, at the next start.
  askedAgain(*this, file, cut, message);
  click("carryOnButton");
  ASSERT_TRUE(waitGone("errorTitle", 20000));
  go("Kontakte");
  shot("weitergearbeitet");
  EXPECT_EQ(database()["contacts"].size(), left);
  EXPECT_EQ(fileBytes(file).rfind(cut, 0), 0u);
  ASSERT_TRUE(closeByWindowManager());
  endProgram();

  // Asked no more: the next start opens the firm as it is now.
  startProgram();
  ASSERT_NE(waitItem("sideDock", 20000), nullptr);
  EXPECT_EQ(item("errorTitle"), nullptr);
  ASSERT_TRUE(closeByWindowManager());
  endProgram();

  // Cut again: the newest backup takes its place.
  cutAtALineEnd(file);
  startProgram();
  ASSERT_NE(waitItem("restoreBackupButton", 20000), nullptr);
  newestBackupBack(*this);
  go("Kontakte");
  shot("sicherung");
  ASSERT_TRUE(closeByWindowManager());
  endProgram();
  startProgram();
  ASSERT_NE(waitItem("sideDock", 20000), nullptr);
  EXPECT_EQ(item("errorTitle"), nullptr);
}

// A whole line that is no record is named as one, not as a file that ends
// inside a line. The restore question says how many records that are
// readable now the backup lacks and where they stay; after the restore they
// are in that file, and the backup folder holds the backups alone.
TEST_F(DamagedDatabaseRoad, TheRestoreQuestionSaysWhatOnlyTheSetAsideFileKeeps) {
  firmBackedUp(*this);
  moreSinceTheBackup(*this);
  const fs::path file = databaseFile();
  std::string bytes = fileBytes(file);
  const std::size_t at = bytes.rfind('\n', bytes.find("\"Kunde 10\"")) + 1;
  bytes.replace(at, bytes.find('\n', at) - at, "{kein JSON");
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

  startProgram();
  ASSERT_NE(waitItem("errorTitle", 20000), nullptr);
  const QString message = textOf("errorMessage");
  EXPECT_TRUE(message.startsWith(
      "Die Datenbank war beschädigt: 1 Zeile ließ sich nicht lesen. Lesbar sind noch "))
      << message.toStdString();
  EXPECT_FALSE(message.contains("mitten in einer Zeile")) << message.toStdString();
  click("restoreBackupButton");
  QQuickItem* question = waitItem("backupQuestion");
  ASSERT_NE(question, nullptr);
  const std::string kept = "korvane.vor-wiederherstellung-" +
                           QDate::currentDate().toString(Qt::ISODate).toStdString() + ".db";
  // The dialog's text, as its label shows it.
  QObject* dialog = popupOf(question);
  ASSERT_NE(dialog, nullptr);
  const QString asked = dialog->property("message").toString();
  EXPECT_TRUE(asked.endsWith(QString::fromStdString(
      " 20 Datensätze, die jetzt lesbar sind, fehlen in der Sicherung; sie bleiben nur in „" +
      kept + "“ erhalten.")))
      << asked.toStdString();
  shot("wiederherstellen-fragt");
  press(Qt::Key_Return);
  ASSERT_TRUE(waitGone("errorTitle", 20000));
  EXPECT_EQ(database()["contacts"].size(), kCustomers);
  EXPECT_EQ(fileBytes(file.parent_path() / kept), bytes);
  EXPECT_EQ(customersIn(bytes), kCustomers + 20);
  for (const auto& e : fs::directory_iterator(documents / "Korvane" / "Sicherungen")) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.starts_with("korvane-") && name.ends_with(".db")) << name;
  }
}

}  // namespace
}  // namespace korvane::testing
