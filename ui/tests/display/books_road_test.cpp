// The books' main road on a real display: a manual booking typed into its
// dialog and the year's trial balance saved as CSV through the save dialog.
// Only clicks, keys and typing; judged by the database file and the CSV as
// Python's csv module reads it.
#include <gtest/gtest.h>

#include <QDate>
#include <filesystem>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

class DisplayBooksRoad : public DisplayTest {};

TEST_F(DisplayBooksRoad, ManualBookingAndTrialBalanceSaved) {
  startProgram();
  firstStart();
  ASSERT_TRUE(enterFirm());

  // "Auswertungen" → "Hauptbuch" → "Freie Buchungen" → "Buchung".
  go("Auswertungen");
  shot("auswertungen");
  click("ledger");
  ASSERT_NE(waitItem("ledgerTabs"), nullptr);
  shot("hauptbuch");
  click("ledgerTab:3");
  click("newBooking");
  ASSERT_NE(waitItem("bookingSave"), nullptr);
  const QString day = textOf("bookingDate", "shown");
  fill("bookingAccount", "4930");
  fill("bookingCounter", "1200");
  fill("bookingAmount", "119,00");
  choose("bookingTaxBox", "19 %");
  fill("bookingDocument", "B-17");
  fill("bookingText", "Büromaterial");
  shot("buchung");
  click("bookingSave");
  ASSERT_TRUE(waitGone("bookingSave"));
  shot("freie-buchungen");
  {
    Records db = database();
    ASSERT_EQ(db["bookings"].size(), 1u);
    const nlohmann::ordered_json b = db["bookings"].begin()->second;
    EXPECT_EQ(b.value("account", ""), "4930");
    EXPECT_EQ(b.value("counter", ""), "1200");
    EXPECT_EQ(b.value("document", ""), "B-17");
    EXPECT_EQ(b.value("text", ""), "Büromaterial");
    EXPECT_EQ(b.value("amount", nlohmann::ordered_json()).dump(), "\"119\"") << b.dump();
    EXPECT_EQ(b.value("taxRate", nlohmann::ordered_json()).dump(), "\"19\"") << b.dump();
  }

  // "Summen- und Saldenliste" of the year, balanced, "Als CSV" into the documents folder.
  click("ledgerTab:2");
  ASSERT_TRUE(waitFor([&] { return textOf("susaHeading").endsWith(" (ausgeglichen)"); }))
      << textOf("susaHeading").toStdString();
  shot("summen-und-saldenliste");
  click("susaCsv");
  ASSERT_NE(waitItem("saveFileName"), nullptr);
  EXPECT_EQ(focusName(), "saveFileName");
  EXPECT_EQ(textOf("saveFolder"), QString::fromStdString(documents.string()));
  const int year = QDate::fromString(day, "dd.MM.yyyy").year();
  const std::string name = "SuSa_31.12." + std::to_string(year) + ".csv";
  shot("speichern-unter");
  press(Qt::Key_Return);
  const fs::path susa = documents / name;
  ASSERT_TRUE(waitFor([&] { return fs::exists(susa); })) << susa;
  EXPECT_TRUE(waitGone("saveFileName"));
  EXPECT_EQ(textOf("noticeText"), QString::fromStdString("Gespeichert: " + name));
  shot("gespeichert");
  const std::string rows =
      runTool("PYTHONIOENCODING=utf-8 " + debianPython() + " -c " +
              shellQuote("import csv,sys\n"
                         "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),"
                         "delimiter=';'))\n"
                         "print(rows[0][0], rows[0][8], [r[0] for r in rows[1:]])\n"
                         "print([r[8:] for r in rows[1:]])") +
              " " + shellQuote(susa.string()))
          .output;
  EXPECT_EQ(rows,
            "Konto Saldo ['1200', '1576', '4930']\n"
            "[['119,00', 'H'], ['19,00', 'S'], ['100,00', 'S']]\n")
      << rows;

  fs::copy_file(susa, out() / susa.filename(), fs::copy_options::overwrite_existing);
  fs::copy_file(databaseFile(), out() / "korvane.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane::testing
