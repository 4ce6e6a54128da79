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
  EXPECT_TRUE(waitFocus("saveFileName")) << focusName().toStdString();
  EXPECT_EQ(textOf("saveFolder"), QString::fromStdString(documents.string()));
  const int year = QDate::fromString(day, "dd.MM.yyyy").year();
  const std::string name = "SuSa_31.12." + std::to_string(year) + ".csv";
  shot("speichern-unter");
  press(Qt::Key_Return, "saveFileName");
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

// Two earlier years, a profit and a larger loss, and this year without
// opening bookings: the trial balance shows the carried loss on its own row
// and balances, on the screen and in the saved CSV.
TEST_F(DisplayBooksRoad, TheCarriedResultStandsInTheTrialBalance) {
  startProgram();
  firstStart();
  ASSERT_TRUE(enterFirm());
  go("Auswertungen");
  click("ledger");
  ASSERT_NE(waitItem("ledgerTabs"), nullptr);
  click("ledgerTab:3");
  // A manual booking dated `months` back through the date picker.
  const auto booking = [&](int months, const char* account, const char* counter, const char* amount,
                           const char* text) {
    click("newBooking");
    ASSERT_NE(waitItem("bookingSave"), nullptr);
    click("bookingDate");
    ASSERT_NE(waitItem("datePickerGrid"), nullptr);
    for (int i = 0; i < months; ++i) press(Qt::Key_PageUp);
    click("datePickerOk");
    ASSERT_TRUE(waitGone("datePickerGrid"));
    fill("bookingAccount", account);
    fill("bookingCounter", counter);
    fill("bookingAmount", amount);
    fill("bookingText", text);
    click("bookingSave");
    ASSERT_TRUE(waitGone("bookingSave"));
  };
  booking(24, "1200", "8100", "2000,00", "Erlös steuerfrei");
  booking(12, "4210", "1200", "2500,00", "Miete");
  booking(0, "4210", "1200", "100,00", "Miete");
  ASSERT_TRUE(waitFor([&] { return database()["bookings"].size() == 3u; }));
  // Picking the dates left the filter behind the dialog alone.
  EXPECT_EQ(textOf("onlyFixed", "selected"), "false");

  click("ledgerTab:2");
  ASSERT_TRUE(waitFor([&] {
    return textOf("susaHeading") == "2 Konten · Summe der Salden 0,00 € (ausgeglichen)";
  })) << textOf("susaHeading").toStdString();
  shot("vortrag-in-der-saldenliste");
  click("susaCsv");
  ASSERT_NE(waitItem("saveFileName"), nullptr);
  const std::string name = "SuSa_31.12." + std::to_string(QDate::currentDate().year()) + ".csv";
  press(Qt::Key_Return, "saveFileName");
  const fs::path susa = documents / name;
  ASSERT_TRUE(waitFor([&] { return fs::exists(susa); })) << susa;
  EXPECT_TRUE(waitGone("saveFileName"));
  const std::string rows =
      runTool("PYTHONIOENCODING=utf-8 " + debianPython() + " -c " +
              shellQuote("import csv,sys\n"
                         "rows=list(csv.reader(open(sys.argv[1],encoding='cp1252',newline=''),"
                         "delimiter=';'))\n"
                         "print([r[:2] for r in rows[1:]])\n"
                         "print([r[8:] for r in rows[1:]])\n"
                         "print(sum((-1 if r[9]=='H' else 1)*float(r[8].replace(',','.')) "
                         "for r in rows[1:]))") +
              " " + shellQuote(susa.string()))
          .output;
  EXPECT_EQ(rows,
            "[['1200', 'Bank'], ['4210', 'Miete'], ['', 'Gewinnvortrag/Verlustvortrag']]\n"
            "[['600,00', 'H'], ['100,00', 'S'], ['500,00', 'S']]\n"
            "0.0\n")
      << rows;
  fs::copy_file(susa, out() / susa.filename(), fs::copy_options::overwrite_existing);
  fs::copy_file(databaseFile(), out() / "korvane.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane::testing
