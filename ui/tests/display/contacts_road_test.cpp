// The contacts' main road on a real display: a CSV exported from another
// program imported through the program's own open dialog, the file's folder
// typed, the file clicked, Enter. Judged by the contacts the database file
// holds afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

class DisplayContactsRoad : public DisplayTest {};

std::set<std::string> contactNames(DisplayTest::Records db) {
  std::set<std::string> names;
  for (const auto& [key, c] : db["contacts"]) names.insert(c.value("name", ""));
  return names;
}

TEST_F(DisplayContactsRoad, CsvImportedThroughTheOpenDialog) {
  fs::create_directories(documents / "Export");
  std::ofstream(documents / "Export" / "kontakte.csv")
      << "Firma;Straße;PLZ;Ort\n"
         "Bauhaus Meier GmbH;Gartenweg 3;50733;Köln\n"
         "\"Fliesen & Mehr, Inh. Roth\";Marktplatz 1;50667;Köln\n"
         ";Nebenweg 2;50667;Köln\n"
         "Öko-Bau Schröder;Lindenallee 9;53111;Bonn\n";
  std::ofstream(documents / "Export" / "kontakte.pdf") << "kein CSV";
  startProgram();
  firstStart();

  go("Kontakte");
  shot("kontakte-leer");
  click("contactsImport");
  ASSERT_NE(waitItem("openFileName"), nullptr);
  EXPECT_TRUE(waitFocus("openFileName")) << focusName().toStdString();
  EXPECT_NE(item("contactsImportDialog"), nullptr);
  EXPECT_EQ(textOf("openFolder"), QString::fromStdString(documents.string()));
  EXPECT_EQ(textOf("openConfirm"), "Öffnen");
  EXPECT_EQ(textOf("openCancel"), "Abbrechen");
  shot("oeffnen");
  type("Export", "openFileName");
  press(Qt::Key_Return, "openFileName");
  ASSERT_TRUE(waitFor([&] { return textOf("openFolder").endsWith("/Export"); }));
  EXPECT_EQ(item("openEntry:kontakte.pdf"), nullptr);  // the filter lets CSV through only
  click("openEntry:kontakte.csv");
  EXPECT_EQ(textOf("openFileName"), "kontakte.csv");
  shot("oeffnen-gewaehlt");
  press(Qt::Key_Return);
  ASSERT_TRUE(waitGone("openFileName"));
  ASSERT_TRUE(waitFor([&] {
    return textOf("noticeText") ==
           "3 Kontakte importiert, 0 bereits vorhanden, 1 Zeile ohne Namen übersprungen";
  })) << textOf("noticeText").toStdString();
  shot("importiert");
  EXPECT_EQ(contactNames(database()),
            (std::set<std::string>{"Bauhaus Meier GmbH", "Fliesen & Mehr, Inh. Roth",
                                   "Öko-Bau Schröder"}));

  // Again from the folder last used; Escape imports nothing.
  click("contactsImport");
  ASSERT_NE(waitItem("openFileName"), nullptr);
  EXPECT_EQ(textOf("openFolder"), QString::fromStdString((documents / "Export").string()));
  type("kontakte.csv", "openFileName");
  press(Qt::Key_Escape, "openFileName");
  ASSERT_TRUE(waitGone("openFileName"));
  settle(500);
  EXPECT_EQ(database()["contacts"].size(), 3u);

  fs::copy_file(databaseFile(), out() / "korvane.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane::testing
