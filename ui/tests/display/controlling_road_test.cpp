// The controlling screens' main road on a real display: a maintenance
// invoice made a monthly plan from the invoice editor, starting a month ago,
// the due invoices generated, the first one partly paid, its payment reminder
// saved as ZIP through the save dialog and recorded, and the year's
// controlling tabs. Only clicks, keys and typing; judged by the database
// file and the ZIP as Python's zipfile and pdftotext read it.
#include <gtest/gtest.h>

#include <QDate>
#include <algorithm>
#include <filesystem>

#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class DisplayControllingRoad : public DisplayTest {
 protected:
  // The finalised invoices of the database file, oldest first.
  std::vector<Json> invoices() {
    std::vector<Json> out;
    Records db = database();
    for (const auto& [key, d] : db["documents"])
      if (d.value("type", "") == "invoice" && d.value("status", "") != "draft") out.push_back(d);
    std::sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
      return a.value("date", "") < b.value("date", "");
    });
    return out;
  }
};

TEST_F(DisplayControllingRoad, RecurringPlanGeneratedPaidInPartAndReminded) {
  startProgram();
  firstStart();
  ASSERT_TRUE(enterFirm());
  // The first reminder costs 5,00 € and is due a week after the payment date.
  fill("doc:reminderFee1", "5,00");
  fill("doc:reminderDays", "7");
  fill("doc:defaultPaymentDays", "14");
  click("settingsSave");
  ASSERT_TRUE(waitFor([&] {
    const Json firm = database()["settings"]["company"];
    return firm.dump().find("\"reminderDays\":7") != std::string::npos;
  })) << database()["settings"]["company"].dump();
  newCustomer("Hausverwaltung Lindner GmbH");

  // "Rechnungen" → a new invoice of 1 × 400,00 € at 19 % → "Als wiederkehrende
  // Rechnung anlegen": monthly, the next one a month ago, finalised at once.
  go("Rechnungen");
  click("newDocument");
  ASSERT_NE(waitItem("docTitle"), nullptr);
  click("pickContact");
  ASSERT_NE(waitItem("pickerList"), nullptr);
  type("Lindner", "pickerSearch");
  press(Qt::Key_Return, "pickerSearch");
  ASSERT_TRUE(waitGone("pickerList"));
  ASSERT_EQ(shownNamed("lineName").size(), 1);
  click(inputOf(shownNamed("lineName").front()));
  type("Wartung Sicherheitsbeleuchtung");
  click(inputOf(shownNamed("linePrice").front()));
  press(Qt::Key_A, Qt::ControlModifier);
  type("400");
  press(Qt::Key_Tab);
  shot("vorlage");
  click("docDraftMenu");
  chooseMenuEntry("Als wiederkehrende Rechnung anlegen");
  ASSERT_NE(waitItem("planSave"), nullptr);
  fill("planName", "Wartungsvertrag Lindner");
  EXPECT_EQ(textOf("planInterval", "displayText"), "monatlich");
  // Offered: a month after the invoice's date; two months back with the picker.
  click("planNextDate");
  ASSERT_NE(waitItem("datePickerGrid"), nullptr);
  press(Qt::Key_PageUp);
  press(Qt::Key_PageUp);
  press(Qt::Key_Return);
  ASSERT_TRUE(waitGone("datePickerGrid"));
  const QDate today = QDate::currentDate();
  const QDate first = today.addMonths(-1);
  EXPECT_EQ(textOf("planNextDate", "shown"), first.toString("dd.MM.yyyy"));
  if (!item("planFinalize")->property("checked").toBool()) click("planFinalize");
  shot("plan");
  click("planSave");
  ASSERT_TRUE(waitGone("planSave"));
  ASSERT_TRUE(waitFor([&] { return database()["recurring"].size() == 1; }));
  press(Qt::Key_Escape, "docTitle");
  ASSERT_TRUE(waitGone("docTitle"));

  // "Wiederkehrend": "1 fällige erzeugen" makes the month ago's and today's.
  go("Wiederkehrend");
  ASSERT_TRUE(waitFor([&] { return textOf("runDue") == "1 fällige erzeugen"; }))
      << textOf("runDue").toStdString();
  shot("wiederkehrend");
  click("runDue");
  ASSERT_TRUE(waitFor([&] { return invoices().size() == 2; }, 30000))
      << textOf("noticeText").toStdString();
  shot("erzeugt");
  const std::vector<Json> made = invoices();
  EXPECT_EQ(made[0].value("date", "").substr(0, 10), first.toString("yyyy-MM-dd").toStdString());
  EXPECT_EQ(made[1].value("date", "").substr(0, 10), today.toString("yyyy-MM-dd").toStdString());
  const std::string number = made[0].value("number", "");
  ASSERT_FALSE(number.empty());

  // The first: "Zahlung" of 100,00 €.
  go("Rechnungen");
  click(QString::fromStdString("docTile:" + number + " · Hausverwaltung Lindner GmbH"));
  ASSERT_NE(waitItem("docPayment"), nullptr);
  click("docPayment");
  ASSERT_NE(waitItem("paymentEnter"), nullptr);
  fill("paymentAmount", "100,00");
  shot("zahlung");
  click("paymentEnter");
  ASSERT_TRUE(waitGone("paymentEnter"));
  ASSERT_TRUE(waitFor([&] { return invoices()[0].value("status", "") == "partiallyPaid"; }))
      << invoices()[0].dump();
  press(Qt::Key_Escape, "docPayment");
  ASSERT_TRUE(waitGone("docPayment"));

  // "Mahnvorschläge": "Als ZIP speichern", "Mahnungen erstellen (1)".
  click("dunningButton");
  ASSERT_NE(waitItem("createReminders"), nullptr);
  EXPECT_EQ(textOf("dunningOutput", "displayText"), "Als ZIP speichern");
  ASSERT_EQ(textOf("createReminders"), "Mahnungen erstellen (1)");
  shot("mahnvorschlaege");
  click("createReminders");
  const fs::path zip =
      saveWithEnter("Mahnungen_" + today.toString("dd-MM-yyyy").toStdString() + ".zip", 30000);
  ASSERT_TRUE(fs::exists(zip));
  shot("mahnungen-gespeichert");
  const std::string listing =
      runTool("PYTHONIOENCODING=utf-8 " + debianPython() + " -c " +
              shellQuote("import zipfile,sys\n"
                         "z=zipfile.ZipFile(sys.argv[1])\n"
                         "assert z.testzip() is None\n"
                         "print(z.namelist())\n"
                         "open(sys.argv[2],'wb').write(z.read(z.namelist()[0]))") +
              " " + shellQuote(zip.string()) + " " + shellQuote((home / "brief.pdf").string()))
          .output;
  EXPECT_EQ(listing, "['Zahlungserinnerung_" + number + ".pdf']\n");
  const std::string letter =
      runTool("pdftotext " + shellQuote((home / "brief.pdf").string()) + " -").output;
  for (const char* words : {"offener Betrag", "Mahngebühr", "zu zahlender Betrag"})
    EXPECT_NE(letter.find(words), std::string::npos) << words << "\n" << letter;
  // Recorded on the invoice: the first level with its fee.
  ASSERT_TRUE(waitFor([&] {
    const Json r = invoices()[0].value("reminders", Json::array());
    return r.size() == 1 && r[0].value("level", 0) == 1;
  })) << invoices()[0].dump();
  EXPECT_EQ(invoices()[0]["reminders"][0]["fee"].dump(), "\"5\"") << invoices()[0].dump();
  EXPECT_TRUE(invoices()[1].value("reminders", Json::array()).empty());

  // Nothing left to remind; back, then "Auswertungen" → "Controlling", this year: its tabs.
  ASSERT_TRUE(waitFor([&] { return textOf("createReminders") == "Mahnungen erstellen (0)"; }));
  click("backButton");
  ASSERT_TRUE(waitGone("createReminders"));
  go("Auswertungen");
  click("controlling");
  ASSERT_NE(waitItem("controllingTabs"), nullptr);
  click("tabCosts");
  click("groupProjects");
  // This year's invoice without a project.
  ASSERT_NE(waitItem("costRow:"), nullptr);
  shot("controlling-projekte");
  click("groupCenters");
  shot("controlling-kostenstellen");
  click("tabKpis");
  shot("controlling-kennzahlen");
  click("tabCash");
  shot("controlling-liquiditaet");
  EXPECT_EQ(errorsBesidesStalls(), "");

  fs::copy_file(zip, out() / zip.filename(), fs::copy_options::overwrite_existing);
  fs::copy_file(databaseFile(), out() / "korvane.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane::testing
