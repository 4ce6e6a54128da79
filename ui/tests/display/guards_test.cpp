// The faults once seen on a real display, each kept mended by one case of
// this table: the program on the virtual display, driven as a user does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDate>
#include <filesystem>
#include <fstream>

#include "core/tests/support/test_paths.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

class DisplayGuards;
struct Guard {
  const char* name;
  void (DisplayGuards::*run)();
};
void PrintTo(const Guard& g, std::ostream* out) { *out << g.name; }

class DisplayGuards : public DisplayTest, public ::testing::WithParamInterface<Guard> {
 public:
  // A draft invoice from the invoices page, open in its editor.
  void newInvoice() {
    go("Rechnungen");
    click("newDocument");
    ASSERT_NE(waitItem("docTitle"), nullptr);
  }
  // A contact made on the contacts page.
  void newContact(const QString& name, const QString& city) {
    go("Kontakte");
    click("newContact");
    fill("contactName", name);
    fill("contactCity", city);
    click("contactSave");
    ASSERT_TRUE(waitGone("contactSave"));
  }

  // "Liste als CSV" writes the file at the folder and name typed into the
  // save dialog, which starts in the documents folder; an existing file is
  // replaced only after "Ersetzen?".
  void saveDialogWritesTheFile() {
    startProgram();
    firstStart();
    go("Rechnungen");
    click("exportButton");
    click("exportCsv");
    ASSERT_NE(waitItem("saveFileName"), nullptr);
    EXPECT_EQ(textOf("saveFolder"), QString::fromStdString(documents.string()));
    EXPECT_EQ(focusName(), "saveFileName");
    shot("speichern-unter");
    press(Qt::Key_A, Qt::ControlModifier);
    type("Offene Posten");
    press(Qt::Key_Return);
    const fs::path file = documents / "Offene Posten.csv";
    ASSERT_TRUE(waitFor([&] { return fs::exists(file); }));
    EXPECT_TRUE(waitGone("saveFileName"));
    EXPECT_EQ(textOf("noticeText"), "Gespeichert: Offene Posten.csv");
    // Again: the file is there, so the dialog asks first.
    std::ofstream(file) << "alt";
    click("exportButton");
    click("exportCsv");
    ASSERT_NE(waitItem("saveFileName"), nullptr);
    press(Qt::Key_A, Qt::ControlModifier);
    type("Offene Posten");
    press(Qt::Key_Return);
    ASSERT_NE(waitItem("saveReplace"), nullptr);
    shot("ersetzen");
    EXPECT_EQ(fileBytes(file), "alt");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return fileBytes(file) != "alt"; }));
    EXPECT_NE(fileBytes(file).find("Nummer"), std::string::npos);
  }

  // "Kontakt wählen": typed "Mül", Enter picks the contact; the draft saved
  // carries its id.
  void pickerPicksByKeyboard() {
    startProgram();
    firstStart();
    newContact("Schreinerei Holz", "Bonn");
    newContact("Müller Bau GmbH", "Köln");
    newInvoice();
    click("pickContact");
    ASSERT_NE(waitItem("pickerList"), nullptr);
    EXPECT_EQ(focusName(), "pickerSearch");
    type("Mül");
    shot("kontakt-waehlen");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitGone("pickerList"));
    click("docSave");
    const Records db = database();
    ASSERT_EQ(db.count("contacts"), 1u);
    std::string muellerId;
    for (const auto& [key, c] : db.at("contacts"))
      if (c.value("name", "") == "Müller Bau GmbH") muellerId = c.value("id", "");
    ASSERT_FALSE(muellerId.empty());
    ASSERT_EQ(db.count("documents"), 1u);
    ASSERT_EQ(db.at("documents").size(), 1u);
    const auto& doc = db.at("documents").begin()->second;
    EXPECT_EQ(doc.value("contactId", ""), muellerId);
    EXPECT_EQ(doc.value("buyerName", ""), "Müller Bau GmbH");
  }

  // The window's close with unsaved changes asks; "Abbrechen" keeps the
  // window, "Speichern" saves and closes it.
  void closeWithUnsavedChanges() {
    startProgram();
    firstStart();
    newInvoice();
    fill("subject", "Fliesen Bad");
    ASSERT_FALSE(closeByWindowManager(1500));
    ASSERT_NE(waitItem("docLeave"), nullptr);
    shot("aenderungen-speichern");
    click("leaveCancel");
    settle(500);
    EXPECT_TRUE(windowOpen());
    EXPECT_TRUE(database()["documents"].empty());
    ASSERT_FALSE(closeByWindowManager(1500));
    click("leaveSave");
    ASSERT_TRUE(waitFor([&] { return !windowOpen(); }));
    const Records db = database();
    ASSERT_EQ(db.count("documents"), 1u);
    EXPECT_EQ(db.at("documents").begin()->second.value("subject", ""), "Fliesen Bad");
  }

  // "Dunkel" is stored without a keyring: it holds no secret.
  void appearanceWithoutKeyring() {
    startProgram();
    firstStart();
    go("Einstellungen");
    click("mode:dark");
    settle(500);
    EXPECT_EQ(item("noticeText"), nullptr);
    shot("dunkel");
    const Records db = database();
    ASSERT_TRUE(db.count("local") && db.at("local").count("ui"));
    EXPECT_EQ(db.at("local").at("ui").value("themeMode", ""), "dark");
    EXPECT_EQ(errorLog(), "");
  }

  // A dialog opens with the keyboard in its first field.
  void focusInFirstField() {
    startProgram();
    firstStart();
    go("Kontakte");
    click("newContact");
    ASSERT_NE(waitItem("contactSave"), nullptr);
    EXPECT_EQ(focusName(), "contactName");
    type("Bauherr Meier");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitGone("contactSave"));
    const Records db = database();
    ASSERT_EQ(db.count("contacts"), 1u);
    EXPECT_EQ(db.at("contacts").begin()->second.value("name", ""), "Bauherr Meier");
  }

  // The date picker: arrows move the day, Enter takes it, Esc keeps the date.
  void datePickerByKeyboard() {
    startProgram();
    firstStart();
    newInvoice();
    const QString before = textOf("docDate", "shown");
    click("docDate");
    ASSERT_NE(waitItem("datePickerGrid"), nullptr);
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("datePickerGrid"));
    EXPECT_EQ(textOf("docDate", "shown"), before);
    click("docDate");
    ASSERT_NE(waitItem("datePickerGrid"), nullptr);
    press(Qt::Key_Right);
    press(Qt::Key_Down);
    shot("datum");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitGone("datePickerGrid"));
    const QDate day = QDate::fromString(before, "dd.MM.yyyy");
    EXPECT_EQ(textOf("docDate", "shown"), day.addDays(8).toString("dd.MM.yyyy"));
  }
  // The program itself (the host with the application library), closed by
  // the window manager, quits without an entry in its error log: the
  // screens go while the event loop still exists.
  void hostQuitsCleanly() {
    const fs::path program = fs::path(KORVANE_BUILD_DIR) / "bin" / "korvane";
    ASSERT_TRUE(fs::exists(program));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      execl(program.c_str(), "korvane", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(waitFor([&] { return topLevelWindow("Korvane") != 0; }, 30000));
    settle(1000);  // past its first frame, as a user would be
    sendDelete(topLevelWindow("Korvane"));
    int status = -1;
    ASSERT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const fs::path log = home / ".local/share/Korvane/Korvane/fehler.log";
    EXPECT_EQ(fileBytes(log), "");
  }
};

TEST_P(DisplayGuards, Holds) { (this->*GetParam().run)(); }

const Guard kGuards[] = {
    {"SaveDialogWritesTheFile", &DisplayGuards::saveDialogWritesTheFile},
    {"PickerPicksByKeyboard", &DisplayGuards::pickerPicksByKeyboard},
    {"CloseWithUnsavedChanges", &DisplayGuards::closeWithUnsavedChanges},
    {"AppearanceWithoutKeyring", &DisplayGuards::appearanceWithoutKeyring},
    {"FocusInFirstField", &DisplayGuards::focusInFirstField},
    {"DatePickerByKeyboard", &DisplayGuards::datePickerByKeyboard},
    {"HostQuitsCleanly", &DisplayGuards::hostQuitsCleanly},
};

INSTANTIATE_TEST_SUITE_P(, DisplayGuards, ::testing::ValuesIn(kGuards),
                         [](const ::testing::TestParamInfo<Guard>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korvane::testing
