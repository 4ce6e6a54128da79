// Texts for the user, on a real display: the error log holds the program's
// own German messages after the pages that once wrote Qt's and an XML
// reader's words into it; the restore hint names this device's folder; the
// help pages and the settings name one version; the program says "Sie".
#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQmlIncubationController>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/src/db_location.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

using DisplayTextsRoad = DisplayTest;

// The rows a list makes in the background wait as long as it lives, as on a
// machine whose every core is busy: a list reset meanwhile meets them.
class SlowRows {
 public:
  explicit SlowRows(QQuickWindow* window)
      : engine_(qmlEngine(window)), before_(engine_->incubationController()) {
    engine_->setIncubationController(&held_);
  }
  SlowRows(const SlowRows&) = delete;
  SlowRows& operator=(const SlowRows&) = delete;
  ~SlowRows() { engine_->setIncubationController(before_); }

 private:
  struct Held : QQmlIncubationController {};
  QQmlEngine* engine_;
  QQmlIncubationController* before_;
  Held held_;
};

TEST_F(DisplayTextsRoad, TheLogHoldsOnlyTheProgramsMessages) {
  fs::create_directories(documents / "Export");
  {
    std::ofstream csv(documents / "Export" / "kontakte.csv");
    csv << "Firma;Straße;PLZ;Ort\n";
    for (int i = 0; i < 30; ++i) csv << "Firma Nummer " << (100 + i) << ";Weg 1;50667;Köln\n";
  }
  std::ofstream(documents / "Export" / "leer.x83").close();
  startProgram();
  firstStart();
  go("Kontakte");
  click("contactsImport");
  ASSERT_NE(waitItem("openFileName"), nullptr);
  type("Export/kontakte.csv", "openFileName");
  press(Qt::Key_Return, "openFileName");
  ASSERT_TRUE(waitFor([&] { return database()["contacts"].size() == 30u; }));
  settle(1000);

  // The search narrows ten rows to one while the list makes its rows.
  {
    SlowRows slow(window);
    click(inputOf(item("contactsSearch")));
    type("Firma Nummer 10");
    settle(600);
    type("5");
    settle(300);
  }
  EXPECT_EQ(shownNamed("contactRow").size(), 1);
  shot("kontakte-gesucht");
  // An empty GAEB file (the dialog opens where the last file was): said as such.
  go("LV-Projekte");
  click("importGaeb");
  ASSERT_NE(waitItem("openFileName"), nullptr);
  type("leer.x83", "openFileName");
  press(Qt::Key_Return, "openFileName");
  ASSERT_TRUE(waitFor([&] { return textOf("noticeText") == "Die GAEB-Datei leer.x83 ist leer."; }))
      << textOf("noticeText").toStdString();
  shot("gaeb-leer");

  // The same in the contact picker of a new invoice.
  go("Rechnungen");
  click("newDocument");
  ASSERT_NE(waitItem("docTitle"), nullptr);
  click("pickContact");
  ASSERT_NE(waitItem("pickerList"), nullptr);
  settle(600);
  {
    SlowRows slow(window);
    type("Firma Nummer 10");
    settle(600);
    type("5");
    settle(300);
  }
  EXPECT_NE(item("pickerRow:Firma Nummer 105"), nullptr);
  shot("kontakt-waehlen");

  const std::string log = errorLog();
  EXPECT_EQ(log.find("DelegateModel"), std::string::npos) << log;
  EXPECT_EQ(log.find("No document element"), std::string::npos) << log;
  EXPECT_EQ(log.find("[GAEB-Import]"), std::string::npos) << log;
}

TEST_F(DisplayTextsRoad, TheRestoreHintNamesThisDevicesFolder) {
  startProgram();
  firstStart();
  go("Einstellungen");
  QQuickItem* hint = waitItem("restoreHint");
  ASSERT_NE(hint, nullptr);
  reveal(hint);
  const std::string text = textOf("restoreHint").toStdString();
  EXPECT_NE(text.find("in den Datenordner " + appDataDir() + " kopieren"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("%APPDATA%"), std::string::npos) << text;
  EXPECT_EQ(fs::path(appDataDir()), home / ".local/share/Korvane/Korvane");
  shot("wiederherstellen");
}

TEST_F(DisplayTextsRoad, OneVersionInTheSettingsTheReleaseNotesAndTheLicences) {
  const std::string version = KORVANE_VERSION_TEXT;
  startProgram();
  firstStart();
  go("Einstellungen");
  ASSERT_NE(waitItem("updateInstalled"), nullptr);
  EXPECT_TRUE(textOf("updateInstalled")
                  .startsWith(QString::fromStdString("Installiert: Korvane " + version + " für ")))
      << textOf("updateInstalled").toStdString();
  reveal(waitItem("helpRow:Versionshinweise"));
  click("helpRow:Versionshinweise");
  ASSERT_NE(waitItem("releaseNoteVersion"), nullptr);
  EXPECT_EQ(textOf("releaseNoteVersion").toStdString(), "Version " + version);
  shot("versionshinweise");
  click("helpBack");
  ASSERT_TRUE(waitGone("releaseNotesPage"));
  reveal(waitItem("helpRow:Lizenzen der Bibliotheken"));
  click("helpRow:Lizenzen der Bibliotheken");
  ASSERT_NE(waitItem("licenceVersion"), nullptr);
  EXPECT_EQ(textOf("licenceVersion").toStdString(), "Version " + version);
  shot("lizenzen");
}

TEST_F(DisplayTextsRoad, TheExpensePageSaysSie) {
  startProgram();
  firstStart();
  go("Ausgaben");
  QString hint;
  ASSERT_TRUE(waitFor([&] {
    for (QQuickItem* label : shownOf("QQuickLabel"))
      if (label->property("text").toString().contains("werden erkannt"))
        hint = label->property("text").toString();
    return !hint.isEmpty();
  }));
  EXPECT_TRUE(hint.endsWith("werden erkannt, Sie prüfen und speichern.")) << hint.toStdString();
}

}  // namespace
}  // namespace korvane::testing
