// The faults once seen on a real display, each kept mended by one case of
// this table: the program on the virtual display, driven as a user does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QBuffer>
#include <QDate>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/src/base/base64.h"
#include "core/tests/support/full_disk.h"
#include "core/tests/support/jpeg_samples.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "ui/tests/display/display_app.h"
#include "ui/tests/display/virtual_display.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class DisplayGuards;
using Guard = NamedRun<DisplayGuards>;

class DisplayGuards : public DisplayTest, public ::testing::WithParamInterface<Guard> {
 public:
  // A draft invoice from the invoices page, open in its editor.
  void newInvoice() {
    go("Rechnungen");
    click("newDocument");
    ASSERT_NE(waitItem("docTitle"), nullptr);
  }
  // "Liste als CSV" of the invoices page: the save dialog, open.
  void saveInvoiceList() {
    click("exportButton");
    click("exportCsv");
    ASSERT_NE(waitItem("saveFileName"), nullptr);
  }
  // A new project on the projects page, at that tab.
  void newProjectAt(const QString& tab) {
    go("LV-Projekte");
    click("newProject");
    ASSERT_NE(waitItem("projectTabs", 30000), nullptr);
    click("tab:" + tab);
  }
  // A contact made on the contacts page.
  void newContact(const QString& name, const QString& city, const QString& email = {}) {
    go("Kontakte");
    click("newContact");
    fill("contactName", name);
    fill("contactStreet", "Gartenweg 3");
    fill("contactPostcode", "50733");
    fill("contactCity", city);
    if (!email.isEmpty()) fill("contactEmail", email);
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
    saveInvoiceList();
    EXPECT_EQ(textOf("saveFolder"), QString::fromStdString(documents.string()));
    EXPECT_TRUE(waitFocus("saveFileName")) << focusName().toStdString();
    // Escape cancels: nothing written.
    press(Qt::Key_Escape, "saveFileName");
    ASSERT_TRUE(waitGone("saveFileName"));
    for (const auto& e : fs::recursive_directory_iterator(documents))
      EXPECT_NE(e.path().extension(), ".csv") << e.path();
    saveInvoiceList();
    shot("speichern-unter");
    press(Qt::Key_A, "saveFileName", Qt::ControlModifier);
    type("Offene Posten", "saveFileName");
    press(Qt::Key_Return, "saveFileName");
    const fs::path file = documents / "Offene Posten.csv";
    ASSERT_TRUE(waitFor([&] { return fs::exists(file); }));
    EXPECT_TRUE(waitGone("saveFileName"));
    EXPECT_EQ(textOf("noticeText"), "Gespeichert: Offene Posten.csv");
    // Again: the file is there, so the dialog asks first.
    std::ofstream(file) << "alt";
    saveInvoiceList();
    press(Qt::Key_A, "saveFileName", Qt::ControlModifier);
    type("Offene Posten", "saveFileName");
    press(Qt::Key_Return, "saveFileName");
    ASSERT_NE(waitItem("saveReplace"), nullptr);
    shot("ersetzen");
    EXPECT_EQ(fileBytes(file), "alt");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return fileBytes(file) != "alt"; }));
    EXPECT_NE(fileBytes(file).find("Nummer"), std::string::npos);
  }

  // A draft's PDF is saved from its preview; without a mail program the
  // draft for it says so in German, and the message saved as .eml is a mail
  // that a mail reader opens.
  void mailWithoutMailProgram() {
    startProgram();
    firstStart();
    newContact("Müller Bau GmbH", "Köln", "einkauf@mueller-bau.de");
    newInvoice();
    click("pickContact");
    ASSERT_NE(waitItem("pickerList"), nullptr);
    type("Mül", "pickerSearch");
    press(Qt::Key_Return, "pickerSearch");
    ASSERT_TRUE(waitGone("pickerList"));
    fill("lineName", "Fliesen verlegen");
    fill("linePrice", "100");
    press(Qt::Key_Tab);
    // The draft's PDF preview saves as well.
    click("docPdf");
    ASSERT_NE(waitItem("pdfSave", 30000), nullptr);
    click("pdfSave");
    const fs::path pdf = saveOffered(".pdf");
    ASSERT_FALSE(pdf.empty());
    EXPECT_EQ(runTool("qpdf --check " + shellQuote(pdf.string())).exitCode, 0);
    ASSERT_TRUE(waitGone("saveFileName"));
    press(Qt::Key_Escape, "pdfTitle");
    ASSERT_NE(waitItem("docDraftMenu"), nullptr);
    click("docDraftMenu");
    chooseMenuEntry("E-Mail-Vorschau (ohne Abschluss, nicht sendbar)");
    ASSERT_NE(waitItem("mailDraftButton", 30000), nullptr);
    click("mailDraftButton");
    ASSERT_TRUE(waitFor([&] { return item("mailError") != nullptr; }, 30000));
    const QString said = textOf("mailError");
    EXPECT_TRUE(said.startsWith("Kein Mailprogramm eingerichtet")) << said.toStdString();
    EXPECT_FALSE(said.contains("xdg-open") || said.contains("not found")) << said.toStdString();
    // Where the user looks: beside the buttons, not scrolled away.
    settle(300);
    EXPECT_TRUE(inSight(item("mailError"))) << "die Meldung ist nicht zu sehen";
    shot("kein-mailprogramm");
    click("mailSaveEml");
    const fs::path eml = saveOffered(".eml");
    ASSERT_FALSE(eml.empty());
    EXPECT_TRUE(textOf("noticeText").startsWith("Gespeichert: "))
        << textOf("noticeText").toStdString();
    shot("eml-gespeichert");
    // Python's mail parser: the recipient, and the PDF among the parts.
    const ToolResult read =
        runTool(debianPython() + " -c " +
                shellQuote("import email,sys\n"
                           "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                           "print(m['To'])\n"
                           "print(' '.join(p.get_content_type() for p in m.walk()))") +
                " " + shellQuote(eml.string()));
    ASSERT_EQ(read.exitCode, 0) << read.output;
    EXPECT_NE(read.output.find("einkauf@mueller-bau.de"), std::string::npos) << read.output;
    EXPECT_NE(read.output.find("application/pdf"), std::string::npos) << read.output;
  }

  // "Kontakt wählen": typed "Mül", Enter picks the contact; the draft saved
  // carries its id.
  void pickerPicksByKeyboard() {
    startProgram();
    firstStart();
    newContact("Schreinerei Holz", "Bonn");
    newContact("Öko-Haus Berger", "Bonn");
    newContact("Müller Bau GmbH", "Köln");
    // The contact list in German order: "Ö" as "O", not after "S".
    QList<QQuickItem*> listed = shownNamed("contactRow");
    std::sort(listed.begin(), listed.end(),
              [](QQuickItem* a, QQuickItem* b) { return sceneRect(a).top() < sceneRect(b).top(); });
    QStringList order;
    for (QQuickItem* row : listed) order << row->property("title").toString();
    EXPECT_EQ(order, QStringList({"Müller Bau GmbH", "Öko-Haus Berger", "Schreinerei Holz"}));
    // The vCard export through the save dialog, read by Python's vobject.
    click("vcardExport");
    const fs::path vcf = saveOffered(".vcf");
    ASSERT_FALSE(vcf.empty());
    EXPECT_TRUE(textOf("noticeText").startsWith("Gespeichert: "))
        << textOf("noticeText").toStdString();
    const ToolResult cards = runTool(
        debianPython() + " -c " +
        shellQuote(
            "import vobject,sys\n"
            "print(sorted(c.fn.value for c in vobject.readComponents(open(sys.argv[1]).read())))") +
        " " + shellQuote(vcf.string()));
    ASSERT_EQ(cards.exitCode, 0) << cards.output;
    EXPECT_EQ(cards.output, "['Müller Bau GmbH', 'Schreinerei Holz', 'Öko-Haus Berger']\n");
    newInvoice();
    click("pickContact");
    QQuickItem* list = waitItem("pickerList");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(waitFocus("pickerSearch")) << focusName().toStdString();
    // The list fills the dialog: room for eight rows at least.
    const QList<QQuickItem*> rows = shownNamed("pickerRow:Müller Bau GmbH");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_GE(list->height(), 8 * rows[0]->height());
    type("Mül", "pickerSearch");
    shot("kontakt-waehlen");
    press(Qt::Key_Return, "pickerSearch");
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
    EXPECT_EQ(errorsBesidesStalls(), "");
    // A save that needs the keyring says in German why it cannot keep the secret.
    click("smtpPassword");
    type("geheim");
    press(Qt::Key_Return);
    ASSERT_NE(waitItem("noticeText"), nullptr);
    const QString said = textOf("noticeText");
    EXPECT_TRUE(said.contains("Schlüsselbund") &&
                said.contains("lassen sich so nicht sicher speichern"))
        << said.toStdString();
    EXPECT_FALSE(said.contains("error", Qt::CaseInsensitive)) << said.toStdString();
    shot("ohne-schluesselbund");
  }

  // The disk full: "Dunkel" tells why it was not stored, and the window keeps
  // the brightness that is stored, the one the next start shows; a refused
  // accent leaves the colour field as it was.
  void darkThemeOnAFullDisk() {
    startProgram();
    firstStart();
    go("Einstellungen");
    auto storedMode = [&] {
      const Records db = database();
      return db.count("local") && db.at("local").count("ui")
                 ? db.at("local").at("ui").value("themeMode", "")
                 : std::string();
    };
    click("mode:light");
    ASSERT_TRUE(waitFor([&] { return storedMode() == "light"; }));
    // The page's background in the window's corner, far from any card.
    auto brightness = [&] {
      return window->grabWindow().pixelColor(window->width() - 4, window->height() - 4).lightness();
    };
    ASSERT_GT(brightness(), 160);
    {
      FullDisk full(databaseFile());
      click("mode:dark");
      ASSERT_NE(waitItem("appearanceSaveError"), nullptr);
      EXPECT_TRUE(textOf("appearanceSaveError").startsWith("Speichern fehlgeschlagen: "))
          << textOf("appearanceSaveError").toStdString();
      shot("dunkel-ohne-platz");
      EXPECT_GT(brightness(), 160);
      EXPECT_TRUE(item("mode:light")->property("checked").toBool());
      EXPECT_FALSE(item("mode:dark")->property("checked").toBool());
      EXPECT_EQ(storedMode(), "light");
      // An accent the disk refuses: the field keeps the stored colour.
      click("swatch:1");
      ASSERT_TRUE(waitFor([&] { return textOf("appearanceSaveError").contains("nicht"); }));
      EXPECT_EQ(textOf("accent-hex"), "#0E7C7B");
    }
    // With room again the choice is stored and shown.
    click("mode:dark");
    ASSERT_TRUE(waitFor([&] { return storedMode() == "dark"; }));
    ASSERT_TRUE(waitFor([&] { return brightness() < 100; }));
    EXPECT_EQ(item("appearanceSaveError"), nullptr);
  }

  // With the local API on and no keyring, a save keeps the settings and
  // says nothing failed: the API key not being kept is a note, once.
  void settingsSaveWithoutKeyring() {
    startProgram();
    firstStart();
    go("Einstellungen");
    click("apiSwitch");
    click("mode:dark");
    ASSERT_TRUE(waitFor([&] {
      const Records db = database();
      return db.count("local") && db.at("local").count("ui") &&
             db.at("local").at("ui").value("themeMode", "") == "dark";
    }));
    click("mode:light");
    ASSERT_TRUE(
        waitFor([&] { return database().at("local").at("ui").value("themeMode", "") == "light"; }));
    ASSERT_NE(waitItem("notesText"), nullptr);
    const QString notes = textOf("notesText");
    EXPECT_EQ(notes.count("Einstellungen gespeichert. Den Zugangsschlüssel der lokalen "
                          "Schnittstelle kann dieses Gerät ohne Schlüsselbund nicht aufbewahren"),
              1)
        << notes.toStdString();
    EXPECT_FALSE(notes.contains("fehlgeschlagen")) << notes.toStdString();
    EXPECT_EQ(item("appearanceSaveError"), nullptr);
    shot("ohne-schluesselbund-gespeichert");

    // The next start makes a key of its own for the API and saves nothing:
    // it says nothing of a save.
    ASSERT_TRUE(closeByWindowManager());
    startProgram();
    // The notes are there before the main window is made.
    ASSERT_NE(waitItem("sideDock"), nullptr);
    EXPECT_EQ(item("notesText"), nullptr) << textOf("notesText").toStdString();
    shot("ohne-schluesselbund-neu-gestartet");
  }

  // A figure beyond its bound is named under its field and never stored.
  void figuresKeepToTheirBounds() {
    startProgram();
    firstStart();
    newInvoice();
    fill("lineName", "Fliesen verlegen");
    fill("lineQuantity", "2000000000");
    press(Qt::Key_Tab);
    QQuickItem* error = nullptr;
    ASSERT_TRUE(waitFor([&] {
      QQuickItem* field = item("lineQuantity");
      error = field ? itemIn(field, "decimalError") : nullptr;
      return error && error->isVisible();
    }));
    EXPECT_EQ(error->property("text").toString(), "Wert ist zu groß (höchstens 1.000.000.000)");
    shot("menge-zu-gross");
    click("docSave");
    // The draft as stored keeps the name typed before, without the quantity.
    const auto stored = [&](const std::string& text) {
      const Records db = database();
      if (!db.count("documents")) return false;
      for (const auto& [id, doc] : db.at("documents"))
        if (doc.dump().find(text) != std::string::npos) return true;
      return false;
    };
    ASSERT_TRUE(waitFor([&] { return stored("Fliesen verlegen"); }));
    EXPECT_FALSE(stored("2000000000"));
  }

  // A logo that Qt shows but the documents cannot print is refused when chosen.
  void damagedLogoIsRefused() {
    fs::copy_file(fs::path(KORVANE_SOURCE_DIR) / "fuzz" / "images" / "damaged-corrupt-scan.jpg",
                  documents / "logo.jpg");
    startProgram();
    firstStart();
    go("Einstellungen");
    click("logoButton");
    ASSERT_NE(waitItem("openFileName"), nullptr);
    type("logo.jpg", "openFileName");
    press(Qt::Key_Return, "openFileName");
    ASSERT_TRUE(waitGone("openFileName"));
    ASSERT_TRUE(waitFor([&] {
      return textOf("noticeText") == "Das Bild ist beschädigt und kann nicht gedruckt werden.";
    })) << textOf("noticeText").toStdString();
    shot("logo-beschaedigt");
    EXPECT_EQ(item("logoImage"), nullptr);
    EXPECT_EQ(item("logoRemove"), nullptr);
  }

  // A logo photographed with a phone lies on its side in the file (EXIF
  // orientation 6): the settings card shows it upright, as the documents
  // print it, red above and blue below; also behind an XMP block. The same
  // tag only in IFD1, the thumbnail's, leaves it as stored, red left of blue.
  void logoStandsUpright() {
    QImage onItsSide(600, 400, QImage::Format_RGB32);
    onItsSide.fill(QColor(30, 60, 200));
    QPainter(&onItsSide).fillRect(0, 0, 300, 400, QColor(200, 20, 20));
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    onItsSide.save(&buffer, "JPG", 95);
    const IfdEntry six{.value = 6};
    struct Logo {
      const char* file;
      std::string segments;
      bool upright;
    };
    const Logo logos[] = {
        {"logo.jpg", exifSegment({six}), true},
        {"logo-xmp.jpg", xmpSegment() + exifSegment({six}), true},
        {"logo-ifd1.jpg", exifSegment({{.tag = 0x0100, .value = 600}}, {six}), false}};
    startProgram();
    firstStart();
    go("Einstellungen");
    for (const Logo& l : logos) {
      SCOPED_TRACE(l.file);
      std::ofstream(documents / l.file, std::ios::binary)
          << withSegments(plain.toStdString(), l.segments);
      click("logoButton");
      openWithEnter(l.file);
      QQuickItem* logo = waitItem("logoImage");
      ASSERT_NE(logo, nullptr);
      const double ratio = l.upright ? 400.0 / 600.0 : 600.0 / 400.0;
      ASSERT_TRUE(waitFor([&] {
        const double h = logo->property("paintedHeight").toReal();
        return logo->property("status").toInt() == 1 && h > 0 &&
               std::abs(logo->property("paintedWidth").toReal() / h - ratio) < 0.05;
      }));  // Image.Ready
      reveal(logo);
      settle(300);
      shot(l.file);
      const double w = logo->property("paintedWidth").toReal();
      const double h = logo->property("paintedHeight").toReal();
      const QRectF r = sceneRect(logo);
      const QImage frame = window->grabWindow();
      const QPoint red = l.upright ? QPoint(r.center().x(), r.center().y() - h * 0.3)
                                   : QPoint(r.center().x() - w * 0.3, r.center().y());
      const QPoint blue = l.upright ? QPoint(r.center().x(), r.center().y() + h * 0.3)
                                    : QPoint(r.center().x() + w * 0.3, r.center().y());
      EXPECT_GT(frame.pixelColor(red).red(), 150) << frame.pixelColor(red).name().toStdString();
      EXPECT_GT(frame.pixelColor(blue).blue(), 150) << frame.pixelColor(blue).name().toStdString();
    }
  }

  // A dialog opens with the keyboard in its first field.
  void focusInFirstField() {
    startProgram();
    firstStart();
    go("Kontakte");
    click("newContact");
    ASSERT_NE(waitItem("contactSave"), nullptr);
    EXPECT_TRUE(waitFocus("contactName")) << focusName().toStdString();
    type("Bauherr Meier", "contactName");
    press(Qt::Key_Return, "contactName");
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
  // In the editor's dialogs Escape cancels (the editor stays) and Enter
  // confirms; Tab leaves a description instead of typing a tab.
  void keysInTheEditor() {
    startProgram();
    firstStart();
    newInvoice();
    click("newContact");
    ASSERT_NE(waitItem("contactSave"), nullptr);
    EXPECT_TRUE(waitFocus("contactName")) << focusName().toStdString();
    type("Verworfen", "contactName");
    press(Qt::Key_Escape, "contactName");
    ASSERT_TRUE(waitGone("contactSave"));
    EXPECT_NE(item("docTitle"), nullptr);  // the editor is still open
    EXPECT_TRUE(database()["contacts"].empty());
    click("newContact");
    ASSERT_NE(waitItem("contactSave"), nullptr);
    type("Bauherr Meier", "contactName");
    press(Qt::Key_Return, "contactName");
    ASSERT_TRUE(waitGone("contactSave"));
    EXPECT_EQ(textOf("docTitle"), "Rechnung Entwurf");
    ASSERT_EQ(database()["contacts"].size(), 1u);
    QQuickItem* description = inputOf(waitItem("lineDescription"));
    ASSERT_NE(description, nullptr);
    click(description);
    type("Wand");
    press(Qt::Key_Tab);
    EXPECT_NE(focusName(), "lineDescription");
    type("x");
    EXPECT_EQ(description->property("text").toString(), "Wand");
    shot("tastatur");
  }

  // Texts fit their place: a menu as wide as its longest entry, a date label
  // beside its neighbour, a long position name from its start, a notice
  // beside the dialog's buttons.
  void textsFitTheirPlace() {
    startProgram();
    firstStart();
    go("Aufträge");
    click("newDocument");
    ASSERT_NE(waitItem("docTitle"), nullptr);
    QQuickItem* dateLabel = itemIn(waitItem("docDate"), "dateLabel");
    QQuickItem* language = waitItem("docLanguage");
    ASSERT_TRUE(dateLabel && language);
    EXPECT_EQ(dateLabel->property("text").toString(), "Auftragsbestätigungsdatum");
    EXPECT_LE(sceneRect(dateLabel).left() + dateLabel->implicitWidth(), sceneRect(language).left())
        << "Datum und Sprache laufen ineinander";
    click("docDraftMenu");
    waitFor([&] { return !shownOf("QQuickMenuItem").isEmpty(); });
    settle(300);
    int entries = 0;
    for (QQuickItem* entry : shownOf("QQuickMenuItem")) {
      ++entries;
      EXPECT_GE(entry->width() + 0.5, entry->implicitWidth())
          << entry->property("text").toString().toStdString() << " abgeschnitten";
    }
    EXPECT_GE(entries, 2);
    shot("menue");
    press(Qt::Key_Escape);
    const QString longName =
        "Fliesenarbeiten im Bad nach Aufmaß einschließlich Abdichtung der Duschtasse und "
        "Silikonfugen";
    fill("lineName", longName);
    press(Qt::Key_Tab);
    QQuickItem* name = inputOf(waitItem("lineName"));
    QRectF first;
    QMetaObject::invokeMethod(name, "positionToRectangle", Q_RETURN_ARG(QRectF, first),
                              Q_ARG(int, 0));
    EXPECT_GE(first.x(), 0) << "der Anfang der Bezeichnung ist nicht zu sehen";
    shot("lange-bezeichnung");
    // "Name fehlt" beside the contact dialog's buttons, not over them.
    click("newContact");
    ASSERT_NE(waitItem("contactSave"), nullptr);
    click("contactSave");
    ASSERT_NE(waitItem("noticeText"), nullptr);
    EXPECT_EQ(textOf("noticeText"), "Name fehlt");
    settle(300);
    const QRectF notice = sceneRect(waitItem("noticeText")->parentItem());
    EXPECT_FALSE(notice.intersects(sceneRect(waitItem("contactSave"))))
        << "die Meldung deckt die Knöpfe des Dialogs zu";
    shot("name-fehlt");
  }

  // The settings page's unsaved payment term is not lost by another page:
  // the leave question holds the change; "Speichern" stores the term.
  void settingsHoldUnsavedChanges() {
    startProgram();
    firstStart();
    go("Einstellungen");
    click("newTerm");
    ASSERT_NE(waitItem("termApply"), nullptr);
    fill("termName", "Bau 30");
    fill("termDays", "30");
    click("termApply");
    ASSERT_TRUE(waitGone("termApply"));
    go("Kontakte");
    ASSERT_NE(waitItem("settingsLeave"), nullptr);
    shot("einstellungen-verlassen");
    click("leaveCancel");
    ASSERT_TRUE(waitGone("leaveCancel"));
    EXPECT_NE(item("templatesSection"), nullptr);
    EXPECT_EQ(item("newContact"), nullptr);
    go("Kontakte");
    ASSERT_NE(waitItem("settingsLeave"), nullptr);
    click("leaveSave");
    ASSERT_NE(waitItem("newContact"), nullptr);
    const auto company = database()["settings"]["company"];
    ASSERT_TRUE(company.contains("paymentTerms"));
    ASSERT_EQ(company["paymentTerms"].size(), 1u);
    EXPECT_EQ(company["paymentTerms"][0].value("name", ""), "Bau 30");
  }

  // A template needs a name and a text, a payment term's discount days lie
  // within its net days: each said at its field, the dialog stays open.
  void validationAtTheField() {
    startProgram();
    firstStart();
    go("Einstellungen");
    click("newTemplate");
    ASSERT_NE(waitItem("templateApply"), nullptr);
    press(Qt::Key_Return);
    settle(300);
    ASSERT_NE(item("templateApply"), nullptr) << "leere Vorlage übernommen";
    EXPECT_EQ(textOf("templateName", "error"), "Bitte einen Namen eingeben.");
    EXPECT_EQ(textOf("templateText", "error"), "Bitte den Text der Vorlage eingeben.");
    shot("vorlage-ohne-namen");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("templateApply"));
    click("newTerm");
    ASSERT_NE(waitItem("termApply"), nullptr);
    fill("termDays", "14");
    fill("termSkonto", "2");
    fill("termSkontoDays", "21");
    click("termApply");
    settle(300);
    ASSERT_NE(item("termApply"), nullptr) << "Skonto-Frist über dem Zahlungsziel übernommen";
    EXPECT_EQ(textOf("termSkontoDays", "error"),
              "Die Skonto-Frist darf nicht länger sein als das Zahlungsziel (14 Tage).");
    shot("skonto-frist");
    fill("termSkontoDays", "10");
    click("termApply");
    EXPECT_TRUE(waitGone("termApply"));
  }

  // A finalised invoice of the editor, to the contact found by `who`: one
  // position of 1 × the price typed.
  std::string finalInvoice(const QString& who, const QString& price) {
    newInvoice();
    click("pickContact");
    EXPECT_NE(waitItem("pickerList"), nullptr);
    type(who, "pickerSearch");
    press(Qt::Key_Return, "pickerSearch");
    EXPECT_TRUE(waitGone("pickerList"));
    fill("lineName", "Fliesen verlegen");
    fill("linePrice", price);
    press(Qt::Key_Tab);
    click("docFinalize");
    EXPECT_NE(waitItem("docConfirm"), nullptr);
    press(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return item("docMoreActions") != nullptr; }));
    return textOf("docTitle").toStdString();
  }
  void menuEntry(const QString& entry) {
    click("docMoreActions");
    chooseMenuEntry(entry);
    settle(400);
  }

  // A credit note made from a paid invoice's menu names that invoice on its
  // PDF and lists with its minus; the paid invoice's credit lowers no other
  // customer's debt on the dashboard, and no more is paid than invoiced.
  void creditNoteOfAPaidInvoice() {
    startProgram();
    firstStart();
    if (!enterFirm()) GTEST_SKIP() << "Die Firmendaten folgen mit der Einstellungsseite.";
    newContact("Müller Bau GmbH", "Köln");
    const std::string paidTitle = finalInvoice("Mül", "100");  // 119,00 € gross
    click("docPayment");
    ASSERT_NE(waitItem("paymentEnter"), nullptr);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitGone("paymentEnter"));
    menuEntry("Gutschrift erstellen");
    ASSERT_TRUE(waitFor([&] { return textOf("docTitle") == "Gutschrift Entwurf"; }));
    fill("linePrice", "49,90");  // 59,38 € gross back
    press(Qt::Key_Tab);
    click("docFinalize");
    ASSERT_NE(waitItem("docConfirm"), nullptr);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return item("docMoreActions") != nullptr; }));
    click("docPdf");
    ASSERT_NE(waitItem("pdfSave", 30000), nullptr);
    click("pdfSave");
    const fs::path pdf = saveOffered(".pdf");
    ASSERT_FALSE(pdf.empty());
    shot("gutschrift-pdf");
    const std::string paidNumber = paidTitle.substr(paidTitle.find(' ') + 1);
    const std::string text = runTool("pdftotext " + shellQuote(pdf.string()) + " -").output;
    EXPECT_NE(text.find("Zur Rechnung"), std::string::npos) << text;
    EXPECT_NE(text.find(paidNumber), std::string::npos) << text;
    press(Qt::Key_Escape, "pdfTitle");
    press(Qt::Key_Escape, "docTitle");
    ASSERT_TRUE(waitGone("docTitle"));
    // Another customer's open invoice of 297,50 €.
    newContact("Müllheim Sanitär", "Bonn");
    finalInvoice("Müllh", "250");
    press(Qt::Key_Escape, "docTitle");
    ASSERT_TRUE(waitGone("docTitle"));
    go("Rechnungen");
    QStringList amounts;
    for (QQuickItem* a : shownNamed("tileAmount")) amounts << a->property("text").toString();
    EXPECT_TRUE(amounts.contains("-59,38 €")) << amounts.join(" | ").toStdString();
    shot("rechnungen");
    go("Übersicht");
    ASSERT_NE(waitItem("receivablesTotal"), nullptr);
    EXPECT_EQ(textOf("receivablesTotal"), "297,50 €");
    EXPECT_EQ(textOf("receivablesCredits"), "Guthaben von Kunden: 59,38 €");
    EXPECT_TRUE(textOf("paymentsInvoiced").contains("119,00 € von 416,50 € bezahlt"))
        << textOf("paymentsInvoiced").toStdString();
    shot("uebersicht");
  }

  // The program itself (the host with the application library), closed by
  // the window manager, quits without an entry in its error log: the
  // screens go while the event loop still exists.
  void hostQuitsCleanly() {
    const pid_t pid = startHost();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFor([&] { return topLevelWindow("Korvane") != 0; }, 30000));
    settle(1000);  // past its first frame, as a user would be
    wmClose(topLevelWindow("Korvane"));
    int status = -1;
    ASSERT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const fs::path log = home / ".local/share/Korvane/Korvane/fehler.log";
    EXPECT_EQ(fileBytes(log), "");
  }

  // A folder "Scans" in the documents folder with a staff times file.
  void timesInScans() {
    fs::create_directories(documents / "Scans");
    std::ofstream(documents / "Scans" / "stunden.csv")
        << "Datum;Beginn;Ende;Pause;Mitarbeiter\n05.01.2027;07:00;16:00;60;Köhler\n";
  }
  // The open dialog speaks German and starts in the documents folder, lists
  // the files its filter lets through, opens a typed folder, names a missing
  // file, cancels with Escape and opens by double click; the next one starts
  // where the last file was.
  void openDialogChoosesTheFile() {
    std::ofstream(documents / "notiz.txt") << "kein Beleg";
    timesInScans();
    startProgram();
    firstStart();
    go("Ausgaben");
    click("uploadReceipts");
    ASSERT_NE(waitItem("openFileName"), nullptr);
    EXPECT_TRUE(waitFocus("openFileName")) << focusName().toStdString();
    EXPECT_EQ(textOf("openFolder"), QString::fromStdString(documents.string()));
    EXPECT_EQ(textOf("openConfirm"), "Öffnen");
    EXPECT_NE(item("openEntry:Scans"), nullptr);
    EXPECT_EQ(item("openEntry:notiz.txt"), nullptr);
    type("fehlt.pdf", "openFileName");
    press(Qt::Key_Return, "openFileName");
    EXPECT_EQ(textOf("openError"), "Die Datei gibt es nicht: fehlt.pdf");
    shot("oeffnen-fehlt");
    press(Qt::Key_Escape, "openFileName");
    ASSERT_TRUE(waitGone("openFileName"));
    settle(500);
    EXPECT_EQ(item("expenseSave"), nullptr);
    EXPECT_TRUE(database()["expenses"].empty());
    // The staff import: a typed folder opens, a double click takes the file.
    go("Mitarbeiter");
    click("staffImport");
    ASSERT_NE(waitItem("openFileName"), nullptr);
    type("Scans", "openFileName");
    press(Qt::Key_Return, "openFileName");
    ASSERT_TRUE(waitFor([&] { return textOf("openFolder").endsWith("/Scans"); }));
    shot("oeffnen-ordner");
    doubleClick("openEntry:stunden.csv");
    ASSERT_TRUE(waitGone("openFileName"));
    ASSERT_NE(waitItem("staffImportDialog"), nullptr);
    shot("oeffnen-gewaehlt");
    press(Qt::Key_Escape);
    settle(500);
    click("staffImport");
    ASSERT_NE(waitItem("openFileName"), nullptr);
    EXPECT_EQ(textOf("openFolder"), QString::fromStdString((documents / "Scans").string()));
    press(Qt::Key_Escape, "openFileName");
    ASSERT_TRUE(waitGone("openFileName"));
  }
  // The receipt inbox: the program's folder dialog, in German, lists only
  // folders; the folder typed is the one kept.
  void inboxFolderChosenInGerman() {
    fs::create_directories(documents / "Scanner");
    std::ofstream(documents / "beleg.pdf") << "%PDF";
    startProgram();
    firstStart();
    go("Ausgaben");
    click("chooseInbox");
    ASSERT_NE(waitItem("openFileName"), nullptr);
    EXPECT_NE(item("inboxFolderDialog"), nullptr);
    EXPECT_TRUE(waitFocus("openFileName")) << focusName().toStdString();
    EXPECT_EQ(textOf("openFolder"), QString::fromStdString(documents.string()));
    EXPECT_EQ(textOf("openConfirm"), "Ordner wählen");
    EXPECT_NE(item("openEntry:Scanner"), nullptr);
    EXPECT_EQ(item("openEntry:beleg.pdf"), nullptr);
    type("Fehlt", "openFileName");
    press(Qt::Key_Return, "openFileName");
    EXPECT_EQ(textOf("openError"), "Den Ordner gibt es nicht: Fehlt");
    shot("ordner-fehlt");
    fill("openFileName", "Scanner");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitGone("openFileName"));
    const std::string chosen = (documents / "Scanner").string();
    ASSERT_TRUE(waitFor([&] { return database()["local"]["ui"].value("inboxDir", "") == chosen; }))
        << database()["local"]["ui"].dump();
    shot("ordner-gewaehlt");
  }
  // Without a keyring, beside the local API (whose key finds no keyring): a
  // bank connection saved stays saved, and "Jetzt abrufen" asks for the PIN
  // instead of failing on the keyring or on a connection it lost.
  void bankConnectionWithoutKeyring() {
    startProgram();
    firstStart();
    go("Einstellungen");
    click("apiSwitch");
    click("bankConnectionAdd");
    ASSERT_NE(waitItem("bcSave"), nullptr);
    fill("bcBankCode", "12030000");
    fill("bcUrl", "https://127.0.0.1:9/fints");
    fill("bcUserId", "kunde1");
    fill("bcProductId", "KORVANETEST");
    click("bcSave");
    ASSERT_TRUE(waitGone("bcSave"));
    ASSERT_TRUE(waitFor([&] { return textOf("noticeText").startsWith("Bankverbindung „"); }))
        << textOf("noticeText").toStdString();
    EXPECT_TRUE(textOf("noticeText").endsWith("“ gespeichert"));
    const std::string id =
        database()["local"]["ui"]["bankConnections"][0].value("id", std::string());
    QQuickItem* row = waitItem(QString::fromStdString("bankConnection:" + id));
    ASSERT_NE(row, nullptr);
    click(itemIn(row, "bankConnectionFetch"));
    ASSERT_NE(waitItem("pinField"), nullptr) << textOf("noticeText").toStdString();
    shot("pin-ohne-schluesselbund");
    click("pinCancel");
    ASSERT_TRUE(waitGone("pinField"));
  }

  // "Kontakt wählen" and "Artikel einfügen": one click on a row picks it
  // and closes the dialog; the draft saved carries the contact and the
  // article.
  void pickerPicksByClick() {
    startProgram();
    firstStart();
    newContact("Müller Bau GmbH", "Köln");
    newContact("Schreinerei Holz", "Bonn");
    go("Artikel");
    click("newArticle");
    fill("articleName", "Fliesen verlegen");
    fill("articlePrice", "48,90");
    click("articleSave");
    ASSERT_TRUE(waitGone("articleSave"));
    newInvoice();
    click("pickContact");
    ASSERT_NE(waitItem("pickerList", 30000), nullptr);
    click("pickerRow:Schreinerei Holz");
    ASSERT_TRUE(waitGone("pickerList", 30000)) << "ein Klick wählt den Kontakt nicht";
    click("addArticle");
    ASSERT_NE(waitItem("pickerList", 30000), nullptr);
    click("pickerRow:Fliesen verlegen");
    ASSERT_TRUE(waitGone("pickerList", 30000)) << "ein Klick fügt den Artikel nicht ein";
    shot("mit-einem-klick");
    click("docSave");
    Records db = database();
    std::string holzId;
    for (const auto& [key, c] : db["contacts"])
      if (c.value("name", "") == "Schreinerei Holz") holzId = c.value("id", "");
    ASSERT_FALSE(holzId.empty());
    ASSERT_EQ(db["documents"].size(), 1u);
    const auto& doc = db["documents"].begin()->second;
    EXPECT_EQ(doc.value("contactId", ""), holzId);
    QStringList lines;
    for (const auto& line : doc.value("lines", nlohmann::ordered_json::array()))
      if (!line.value("articleId", "").empty())
        lines << QString::fromStdString(line.value("name", ""));
    EXPECT_EQ(lines, QStringList{"Fliesen verlegen"});
  }

  // A double click on a folder of the open dialog opens the folder and ends
  // there: the file that comes under the pointer in the new listing is not
  // opened. The clicks come as the display sends them, the second once the
  // new listing is there.
  void openDialogDoubleClickOnAFolder() {
    timesInScans();
    startProgram();
    firstStart();
    go("Mitarbeiter");
    click("staffImport");
    ASSERT_NE(waitItem("openFileName", 30000), nullptr);
    QQuickItem* folder = waitItem("openEntry:Scans");
    ASSERT_NE(folder, nullptr);
    // The new listing under the pointer within the double click's time.
    doubleClickAcross(folder, [&] { return item("openEntry:stunden.csv") != nullptr; });
    EXPECT_TRUE(textOf("openFolder").endsWith("/Scans"));
    EXPECT_NE(item("openFileName"), nullptr) << "der Doppelklick öffnete auch die Datei";
    EXPECT_EQ(item("staffImportDialog"), nullptr);
    EXPECT_EQ(textOf("openFileName"), "");
    shot("ordner-geoeffnet");
    // A double click on the file itself still opens it.
    doubleClick("openEntry:stunden.csv");
    ASSERT_TRUE(waitGone("openFileName", 30000));
    EXPECT_NE(waitItem("staffImportDialog", 30000), nullptr);
  }

  // "Stunden erfassen": a date picked with the keyboard leaves the focus on
  // the date field, so that Tab goes on to the next field and what is typed
  // lands there, not at the front of another one.
  void dateFieldKeepsTheFocus() {
    startProgram();
    firstStart();
    newProjectAt("Stunden und Kalkulation");
    click("hoursAdd");
    ASSERT_NE(waitItem("entrySave", 30000), nullptr);
    const QDate before = QDate::fromString(textOf("entryDate", "shown"), "dd.MM.yyyy");
    ASSERT_TRUE(before.isValid());
    click("entryDate");
    ASSERT_NE(waitItem("datePickerGrid", 30000), nullptr);
    press(Qt::Key_Left);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitGone("datePickerGrid", 30000));
    ASSERT_TRUE(waitFor([&] { return focusName() == "entryDate"; }, 30000))
        << focusName().toStdString();
    settle(300);
    EXPECT_EQ(focusName(), "entryDate");
    press(Qt::Key_Tab);
    type("8");
    EXPECT_TRUE(inputOf(waitItem("entryHours"))->hasActiveFocus());
    fill("entryActivity", "Fliesen legen");
    shot("stunden-getippt");
    EXPECT_EQ(textOf("entryDate", "shown"), before.addDays(-1).toString("dd.MM.yyyy"));
    EXPECT_EQ(inputOf(waitItem("entryHours"))->property("text").toString(), "8");
    EXPECT_EQ(inputOf(waitItem("entryActivity"))->property("text").toString(), "Fliesen legen");
    click("entrySave");
    ASSERT_TRUE(waitGone("entrySave", 30000));
    const std::string dump = database()["projects"].begin()->second.dump();
    EXPECT_NE(dump.find("\"Fliesen legen\""), std::string::npos) << dump;
    EXPECT_NE(dump.find(before.addDays(-1).toString("yyyy-MM-dd").toStdString()), std::string::npos)
        << dump;
  }

  // The dashboard's revenue charts (the tile's months up to this one, the
  // card's twelve) show their months, values and labels at the window's
  // first size, smaller and maximised.
  void revenueChartAtEveryWindowSize() {
    startProgram();
    firstStart();
    ASSERT_TRUE(enterFirm());
    newCustomer("Müller Bau GmbH");
    ASSERT_FALSE(DisplayTest::finalInvoice("Mül", "Fliesen verlegen", "1000").empty());
    go("Übersicht");
    const unsigned id = static_cast<unsigned>(window->winId());
    auto judge = [&](const std::string& size) {
      SCOPED_TRACE(size);
      // The revenue tile: a point for each month up to this one, the dot on
      // the last one whole and the months' initials under their points.
      QQuickItem* area = waitItem("areaChart", 30000);
      QQuickItem* dot = waitItem("areaDot");
      ASSERT_TRUE(area && dot);
      reveal(area);
      settle(500);
      const QRectF plotArea = area->property("plotArea").toRectF();
      EXPECT_GE(plotArea.height(), 60) << plotArea.height();
      const QRectF tile = sceneRect(area->parentItem());
      const QRectF mark = sceneRect(dot);
      EXPECT_TRUE(tile.contains(mark)) << "der Punkt liegt nicht ganz im Diagramm";
      EXPECT_GE(mark.width(), 10);
      const QList<QQuickItem*> initials = shownNamed("areaInitial");
      ASSERT_EQ(initials.size(), QDate::currentDate().month());
      for (QQuickItem* initial : initials) EXPECT_TRUE(tile.contains(sceneRect(initial)));
      EXPECT_NEAR(sceneRect(initials.back()).center().x(), mark.center().x(), 1.5);
      EXPECT_LT(mark.center().y(), sceneRect(area).top() + plotArea.center().y())
          << "der Umsatz des Monats steht nicht über der Mitte";
      shot("flaeche-" + size);
      QQuickItem* bars = waitItem("monthBars", 30000);
      QQuickItem* card = waitItem("monthCard");
      ASSERT_TRUE(bars && card);
      reveal(bars);
      // The bars grow in; the chart is judged once it holds still.
      QRectF last;
      waitFor(
          [&] {
            settle(200);
            const QRectF now = bars->property("plotArea").toRectF();
            const bool still = now == last && now.width() > 0;
            last = now;
            return still;
          },
          30000);
      const QRectF plot = bars->property("plotArea").toRectF();
      EXPECT_GE(bars->width(), card->width() - 2 * 16 - 4)
          << "das Diagramm füllt seine Karte nicht";
      // Twelve months' labels ("Jan" … "Dez") side by side, and bars of some height.
      EXPECT_GE(plot.width(), 12 * 24) << plot.width();
      EXPECT_GE(plot.height(), 120) << plot.height();
      shot("umsatz-" + size);
    };
    judge("1280x720");
    wmMoveResize(id, QPoint(20, 20), QSize(1000, 700));
    ASSERT_TRUE(waitFor([&] { return window->width() == 1000 && window->height() == 700; }, 30000));
    judge("1000x700");
    wmMoveResize(id, QPoint(20, 20), QSize(760, 560));
    ASSERT_TRUE(waitFor([&] { return window->width() == 760; }, 30000));
    judge("760x560");
    wmMaximize(id);
    ASSERT_TRUE(waitFor([&] { return window->width() > 1500; }, 30000)) << window->width();
    judge("maximiert");
  }

  // "Einklappen": the dock is 80 pixels wide and the page takes what it
  // freed, up to the window's right edge.
  void collapsedDockGivesThePageItsRoom() {
    startProgram();
    firstStart();
    go("Kontakte");
    QQuickItem* dock = waitItem("sideDock");
    QQuickItem* page = waitItem("destinationPage");
    ASSERT_TRUE(dock && page);
    EXPECT_EQ(sceneRect(page).left(), sceneRect(dock).right());
    click("dock:Einklappen");
    ASSERT_TRUE(waitFor([&] { return dock->width() == 80; }, 30000)) << dock->width();
    ASSERT_TRUE(waitFor([&] { return sceneRect(page).left() == 80; }, 30000))
        << sceneRect(page).left();
    EXPECT_EQ(sceneRect(page).right(), window->width());
    QQuickItem* content = page->property("item").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(sceneRect(content).left(), 80);
    EXPECT_EQ(content->width(), window->width() - 80);
    shot("eingeklappt");
    // And back: the labels return with their room.
    click("dock:Beschriftung einblenden");
    ASSERT_TRUE(waitFor([&] { return dock->width() == 212; }, 30000)) << dock->width();
    EXPECT_TRUE(waitFor([&] { return sceneRect(page).left() == 212; }, 30000));
  }

  // The program itself opens its window inside the desktop's available
  // area, title bar included, at the first start and after a restart; a
  // place it was closed at comes back where it still fits, one beyond the
  // screen's edge does not.
  void windowOpensOnTheScreen() {
    const QRect area = workArea();
    ASSERT_FALSE(area.isEmpty());
    // One run of the program: its window's frame once shown and still,
    // after `move` (a user's drag by the title bar), then closed.
    auto run = [&](const std::function<void(unsigned)>& move) {
      const pid_t pid = startHost();
      QRect frame;
      unsigned id = 0;
      EXPECT_TRUE(waitFor([&] { return (id = topLevelWindow("Korvane")) != 0; }, 30000));
      // Framed by the window manager and placed: the same frame twice running.
      QRect last;
      EXPECT_TRUE(waitFor(
          [&] {
            settle(300);
            frame = frameOf(id);
            const bool still = frame == last && !frame.isEmpty();
            last = frame;
            return still;
          },
          30000));
      if (move) {
        move(id);
        settle(500);
      }
      wmClose(id);
      int status = -1;
      EXPECT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000));
      return frame;
    };
    const QRect first =
        run([&](unsigned id) { wmMoveResize(id, QPoint(200, 150), QSize(1100, 640)); });
    EXPECT_TRUE(area.contains(first)) << "erster Start: Rahmen " << first.x() << "," << first.y()
                                      << " " << first.width() << "×" << first.height();
    EXPECT_EQ(first.topLeft(), area.topLeft() + QPoint(10, 10));
    // Restarted: where it was closed, with its size.
    const QRect again = run(
        [&](unsigned id) { wmMoveResize(id, QPoint(area.right() - 300, 150), QSize(1100, 640)); });
    EXPECT_EQ(again.topLeft(), QPoint(200, 150));
    EXPECT_TRUE(area.contains(again));
    // Closed reaching beyond the screen's right edge: inside the area again.
    const QRect third = run({});
    EXPECT_TRUE(area.contains(third)) << "Rahmen " << third.x() << "," << third.y() << " "
                                      << third.width() << "×" << third.height();
  }

  // A key pressed while a dialog still closes went nowhere: the closing
  // dialog keeps the focus and holds the window's shortcuts back until its
  // animation ends, which on a busy machine lasts. The keys wait until it
  // has gone. A dialog of the test's own that closes slowly stands for the
  // busy machine; Escape after it reaches the editor below.
  void keysWaitForAClosingDialog() {
    startProgram();
    firstStart();
    newInvoice();
    QQmlComponent slow(qmlEngine(window));
    slow.setData(R"(import QtQuick
import QtQuick.Controls
Popup {
    modal: true
    focus: true
    width: 300
    height: 200
    exit: Transition { NumberAnimation { property: "opacity"; to: 0; duration: 3000 } }
})",
                 QUrl());
    std::unique_ptr<QObject> dialog(
        slow.createWithInitialProperties({{"parent", QVariant::fromValue(window->contentItem())}}));
    ASSERT_NE(dialog, nullptr) << slow.errorString().toStdString();
    QMetaObject::invokeMethod(dialog.get(), "open");
    ASSERT_TRUE(waitFor([&] { return dialog->property("opened").toBool(); }));
    QMetaObject::invokeMethod(dialog.get(), "close");
    ASSERT_TRUE(inTransition());
    press(Qt::Key_Escape, "docTitle");
    // The editor of a new draft asks before it goes.
    EXPECT_NE(waitItem("docLeave"), nullptr) << "Escape erreichte den Editor nicht";
  }

  // "Position aus LV" by keyboard as by the mouse: Down from the search into
  // the list and Enter, Tab into the list and Enter, Enter on the one row
  // the search left; each time the line dialog of the position picked, and
  // the line stored on it.
  void positionPickerByKeyboard() {
    startProgram();
    firstStart();
    newProjectAt("Leistungsverzeichnis");
    for (const auto& [oz, text] : {std::pair{"01.0010", "Fliesen verlegen"},
                                   {"01.0020", "Fliesen verfugen"},
                                   {"02.0010", "Sockel setzen"}}) {
      click("newPosition");
      ASSERT_NE(waitItem("positionAccept"), nullptr);
      fill("positionOz", oz);
      fill("positionShortText", text);
      fill("positionQuantity", "20");
      fill("positionUnit", "m2");
      fill("positionPrice", "10");
      click("positionAccept");
      ASSERT_TRUE(waitGone("positionAccept"));
    }
    click("tab:Aufmaß");
    click("newSheet");
    ASSERT_NE(waitItem("sheetTitle"), nullptr);
    struct Pick {
      const char* typed;
      std::vector<Qt::Key> keys;
      const char* oz;
    };
    const Pick picks[] = {
        {"Fliesen", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "01.0020"},
        {"Fliesen", {Qt::Key_Tab, Qt::Key_Return}, "01.0010"},
        {"Sockel", {Qt::Key_Return}, "02.0010"},
    };
    std::vector<std::string> expected;
    for (const Pick& pick : picks) {
      click("addPosition");
      ASSERT_NE(waitItem("pickerSearch"), nullptr);
      type(pick.typed, "pickerSearch");
      for (Qt::Key key : pick.keys) press(key);
      ASSERT_NE(waitItem("lineAccept"), nullptr) << pick.typed << " und Tasten: keine Wahl";
      fill("line:formula", "5");
      click("lineAccept");
      ASSERT_TRUE(waitGone("lineAccept"));
      expected.push_back(pick.oz);
    }
    std::vector<std::string> stored;
    EXPECT_TRUE(waitFor([&] {
      Records db = database();
      stored.clear();
      for (const auto& [key, p] : db["projects"])
        for (const auto& line : p.value("measurements", nlohmann::ordered_json::array()))
          stored.push_back(line.value("oz", ""));
      return stored == expected;
    })) << ::testing::PrintToString(stored);
  }

  // The program closed and started again, three times over, comes back at
  // the size and place it had: from the first start's 1280 × 720, from the
  // place and size a user gave it and maximised; under the window manager
  // and on a display without one. Judged by the window as the X server has it.
  void windowComesBackAsItWas() {
    struct Screen {
      std::string display;  // empty: this test's own, with openbox
      std::function<unsigned()> find;
      std::function<QRect(unsigned)> content;
      std::function<void(unsigned)> close;
      std::function<pid_t(unsigned)> process;
    };
    auto text = [](const QRect& r) {
      std::ostringstream out;
      out << r.width() << " × " << r.height() << " bei " << r.x() << "," << r.y();
      return out.str();
    };
    // One run of the program: its window once shown and still, then what
    // the user does (`act`), waited for (`until`); its rectangle as it is
    // closed.
    auto run = [&](const Screen& screen, const std::function<void(unsigned)>& act = {},
                   const std::function<bool(unsigned)>& until = {}) {
      const pid_t pid = startHost(out() / "host.txt", screen.display);
      // This run's window, not the one of the run before, which the window
      // manager may list a moment longer.
      unsigned id = 0;
      EXPECT_TRUE(waitFor([&] { return (id = screen.find()) != 0 && screen.process(id) == pid; }));
      QRect shown, last;
      EXPECT_TRUE(waitFor([&] {
        settle(300);
        shown = screen.content(id);
        const bool still = shown == last && !shown.isEmpty();
        last = shown;
        return still;
      }));
      if (act) {
        act(id);
        EXPECT_TRUE(waitFor([&] { return until(id); }))
            << text(screen.content(id)) << ", Rahmen " << text(frameOf(id));
        settle(300);
        shown = screen.content(id);
      }
      screen.close(id);
      int status = -1;
      EXPECT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << status << fileBytes(out() / "host.txt");
      return shown;
    };
    const QRect area = workArea();
    ASSERT_FALSE(area.isEmpty());
    const Screen managed{{},
                         [] { return topLevelWindow("Korvane"); },
                         [](unsigned id) { return contentOf(id); },
                         [](unsigned id) { wmClose(id); },
                         [](unsigned id) { return processOf(id); }};
    // The first start's window, then three more starts.
    const QRect first = run(managed);
    EXPECT_EQ(first.size(), QSize(1280, 720)) << text(first);
    for (int start = 2; start <= 4; ++start) {
      const QRect again = run(managed);
      EXPECT_EQ(again, first) << "Start " << start << ": " << text(again);
    }
    // Moved and sized by the user through the window manager.
    const QRect given = run(
        managed, [](unsigned id) { wmMoveResize(id, QPoint(200, 150), QSize(1100, 640)); },
        [](unsigned id) { return contentOf(id).size() == QSize(1100, 640); });
    for (int start = 1; start <= 3; ++start) {
      const QRect again = run(managed);
      EXPECT_EQ(again, given) << "Start " << start << " nach " << text(given) << ": "
                              << text(again);
    }
    // Maximised: it comes back so, filling the desktop's available area.
    auto filling = [&](unsigned id) { return frameOf(id) == area; };
    run(
        managed, [](unsigned id) { wmMaximize(id); }, filling);
    run(
        managed, [](unsigned) {}, filling);

    // A display without a window manager: the window's rectangle is all there is.
    VirtualDisplay bare{VirtualDisplay::Bare{}};
    ASSERT_FALSE(bare.name().empty()) << bare.error();
    xcb_connection_t* c = xcb_connect(bare.name().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const Screen plain{bare.name(), [c] { return bareWindow(c, "Korvane"); },
                       [c](unsigned id) { return contentOf(id, c); },
                       [c](unsigned id) { askToClose(c, id); },
                       [c](unsigned id) { return processOf(id, c); }};
    fs::remove_all(home / ".config" / "Korvane");  // a fresh start there too
    const QRect bareFirst = run(plain);
    EXPECT_EQ(bareFirst, QRect(10, 10, 1280, 720)) << text(bareFirst);
    for (int start = 2; start <= 4; ++start) {
      const QRect again = run(plain);
      EXPECT_EQ(again, bareFirst) << "Start " << start << " ohne Fenstermanager: " << text(again);
    }
    xcb_disconnect(c);
  }

  // Every entry of the shown menu as wide as its text.
  void expectMenuEntriesFit(const std::string& menu) {
    ASSERT_TRUE(waitFor([&] { return !shownOf("QQuickMenuItem").isEmpty(); }))
        << menu << ": kein Menü";
    settle(300);
    for (QQuickItem* entry : shownOf("QQuickMenuItem"))
      EXPECT_GE(entry->width() + 0.5, entry->implicitWidth())
          << menu << ": " << entry->property("text").toString().toStdString() << " abgeschnitten";
  }

  // The address list under "An" moves "Kopie (CC)" down instead of covering
  // it, and a click on an address takes it.
  void mailCompletionBesideCc() {
    startProgram();
    firstStart();
    newContact("Müller Bau GmbH", "Köln", "einkauf@mueller-bau.de");
    newInvoice();
    fill("lineName", "Fliesen verlegen");
    fill("linePrice", "100");
    press(Qt::Key_Tab);
    click("docDraftMenu");
    chooseMenuEntry("E-Mail-Vorschau (ohne Abschluss, nicht sendbar)");
    QQuickItem* to = waitItem("mailTo", 30000);
    ASSERT_NE(to, nullptr);
    fill("mailTo", "ein");
    QQuickItem* list = itemIn(to, "recipientSuggestions");
    ASSERT_TRUE(waitFor([&] { return list && list->isVisible() && list->height() > 0; }))
        << "keine Adressen zur Auswahl";
    settle(300);
    shot("adressliste");
    QQuickItem* cc = inputOf(waitItem("mailCc"));
    ASSERT_NE(cc, nullptr);
    EXPECT_FALSE(sceneRect(list).intersects(sceneRect(cc))) << "die Adressliste deckt CC zu";
    click(itemIn(list, "suggestion:einkauf@mueller-bau.de"));
    ASSERT_TRUE(waitFor([&] {
      return inputOf(to)->property("text").toString().startsWith("einkauf@mueller-bau.de");
    })) << inputOf(to)->property("text").toString().toStdString();
    EXPECT_FALSE(list->isVisible());
  }

  // A drop-down's shown text and each of its choices as wide as their text.
  void expectDropDownFits(QQuickItem* box, const std::string& what) {
    QQuickItem* shown = box->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(shown, nullptr) << what;
    EXPECT_GE(shown->width() + 0.5, shown->implicitWidth())
        << what << ": " << box->property("displayText").toString().toStdString()
        << " abgeschnitten";
    click(box);
    QList<QQuickItem*> choices;
    waitFor([&] { return !(choices = shownOf("QQuickMenuItem")).isEmpty(); }, 3000);
    settle(300);
    EXPECT_FALSE(choices.isEmpty()) << what;
    for (QQuickItem* choice : choices) {
      // The style's entries are at least 200 wide; what counts is their text.
      QQuickItem* label = choice->property("contentItem").value<QQuickItem*>();
      ASSERT_NE(label, nullptr) << what;
      EXPECT_GE(label->width() + 0.5, label->implicitWidth())
          << what << ": " << choice->property("text").toString().toStdString() << " abgeschnitten";
    }
    press(Qt::Key_Escape);
    settle(300);
  }
  // Each drop-down of that name on the current screen.
  void expectDropDownsFit(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      QQuickItem* box = waitItem(name);
      ASSERT_NE(box, nullptr) << name;
      // The finance screens' drop-downs wear their label above the box.
      if (QQuickItem* inner = itemIn(box, "dropdownBox")) box = inner;
      reveal(box);
      expectDropDownFits(box, name);
    }
  }

  // Fixed widths against the longest text they hold: the books' and staff
  // screens' drop-downs of fixed German choices.
  void fixedWidthsHoldTheirTextsInBooks() {
    startProgram();
    firstStart();
    ASSERT_TRUE(enterFirm());
    go("Auswertungen");
    click("ledger");
    ASSERT_NE(waitItem("ledgerTabs"), nullptr);
    expectDropDownsFit({"yearChoice", "monthChoice"});
    shot("hauptbuch-monat");
    click("backButton");
    click(waitItem("controlling"));
    expectDropDownsFit({"controllingYear"});
    click("backButton");
    click(waitItem("auditLog"));
    expectDropDownsFit({"auditArea"});
    click("backButton");

    go("Anlagen");
    click("newAsset");
    expectDropDownsFit({"assetMethod"});
    shot("anlage-abschreibung");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("assetMethod"));

    openCash();
    click("cashExpense");
    ASSERT_NE(waitItem("cashBook"), nullptr);
    choose("cashKind", "Sonstige Ausgabe");
    expectDropDownsFit({"cashKind", "cashCategory"});
    shot("barausgabe-kategorie");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("cashBook"));

    go("Mitarbeiter");
    click("newEmployee");
    ASSERT_NE(waitItem("masterSave"), nullptr);
    fill("masterName", "Jana Köhler");
    click("masterSave");
    ASSERT_TRUE(waitGone("masterSave"));
    ASSERT_NE(waitItem("employeeTabs"), nullptr);
    click("tab:Abwesenheiten");
    click(waitItem("addAbsence"));
    expectDropDownsFit({"absenceKind"});
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("absenceKind"));
    click("tab:Lohn");
    click(waitItem("addPayslip"));
    expectDropDownsFit({"payslipMonth"});
    shot("lohnabrechnung-monat");
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("payslipMonth"));
    // The staff member's page covers the dock.
    click("employeeBack");

    go("Ausgaben");
    click(waitItem("prepareTransfers"));
    expectDropDownsFit({"fileFormat"});
    shot("ueberweisung-format");
  }

  // Fixed widths against the longest text they hold: the document design's
  // drop-downs with each choice, the bank row's menu.
  void fixedWidthsHoldTheirTexts() {
    startProgram();
    firstStart();
    go("Einstellungen");
    ASSERT_NE(waitItem("layoutEditor"), nullptr);
    reveal(item("layoutEditor"));
    for (const char* key : {"style", "font", "logoPosition", "taxColumn", "footer"}) {
      const QString name = QString("layout:") + key;
      QQuickItem* box = waitItem(name);
      ASSERT_NE(box, nullptr) << key;
      reveal(box);
      expectDropDownFits(box, key);
      press(Qt::Key_Escape);
      settle(300);
    }
    shot("belegdesign");

    importStatement();
    click("rowMenuButton");
    expectMenuEntriesFit("Bank");
    shot("bank-menue");
    press(Qt::Key_Escape);
  }

  // Without a video to fetch, the failure stands on the plain frame, not over
  // the poster's title.
  void helpVideoErrorOnItsOwn() {
    startProgram();
    firstStart();
    click("dock:Hilfe");
    ASSERT_NE(waitItem("helpChapterPage"), nullptr);
    ASSERT_NE(waitItem("videoPlay"), nullptr);
    click("videoPlay");
    ASSERT_NE(waitItem("videoRetry", 60000), nullptr);
    settle(300);
    shot("video-fehler");
    QQuickItem* poster = itemIn(waitItem("helpVideo"), "videoPoster");
    ASSERT_NE(poster, nullptr);
    EXPECT_FALSE(poster->isVisible()) << "die Meldung steht über dem Titel des Videos";
    EXPECT_TRUE(inSight(item("videoErrorText")));
  }

  // The mark dialog lies over the plan: a colour clicked in it colours the
  // mark it was opened for, and the plan behind takes no tap (which picked
  // the mark under the swatch and stored the colour there instead).
  void markColourStaysInItsDialog() {
    KORVANE_REQUIRE_CORPORA(corpora);
    startProgram();
    firstStart();
    const fs::path planFile = documents / "Plan.pdf";
    fs::copy_file(corpora /
                      "gaeb/da-xml-3.3-pruefdateien/bauausfuehrung/"
                      "Ausdruck-Musterdatei-Bauausfuehrung-GAEB-DA-XML-3.3-06-01-2021.pdf",
                  planFile);
    newProjectAt("Aufmaß");
    click("newSheet");
    ASSERT_NE(waitItem("sheetTitle", 30000), nullptr);
    click("addPlan");
    ASSERT_NE(waitItem("openFileName"), nullptr);
    type(QString::fromStdString(planFile.string()), "openFileName");
    press(Qt::Key_Return, "openFileName");
    ASSERT_TRUE(waitGone("openFileName"));
    QQuickItem* box = waitItem("planBox", 30000);
    ASSERT_NE(box, nullptr);
    const auto marks = [&] {
      Records db = database();
      if (db["projects"].empty()) return nlohmann::ordered_json::array();
      const nlohmann::ordered_json p = db["projects"].begin()->second;
      const nlohmann::ordered_json plan = p["sheets"][0]["plans"][0];
      return plan.contains("marks") ? plan["marks"] : nlohmann::ordered_json::array();
    };
    const auto pin = [&](QPointF scene) {
      click("tool:pin");
      const std::size_t before = marks().size();
      click(box, box->mapFromScene(scene));
      ASSERT_TRUE(waitFor([&] { return marks().size() == before + 1; })) << marks().dump();
      click("tool:move");
    };
    const auto openMark = [&](QPointF scene) {
      click(box, box->mapFromScene(scene));
      ASSERT_NE(waitItem("markColors", 30000), nullptr);
    };
    // A pin, and a second one where the dialog's blue swatch lies.
    const QPointF first = box->mapToScene(QPointF(box->width() * 0.15, box->height() * 0.15));
    pin(first);
    openMark(first);
    const QPointF swatch = sceneRect(itemIn(item("markColors"), "swatch:Blau")).center();
    ASSERT_TRUE(sceneRect(box).contains(swatch));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitGone("markColors"));
    pin(swatch);
    const nlohmann::ordered_json before = marks();

    openMark(first);
    click(itemIn(item("markColors"), "swatch:Blau"));
    shot("markierung-blau");
    click("markAccept");
    ASSERT_TRUE(waitGone("markColors"));
    ASSERT_TRUE(waitFor([&] { return marks() != before; })) << marks().dump();
    const nlohmann::ordered_json after = marks();
    ASSERT_EQ(after.size(), 2u) << after.dump();
    EXPECT_EQ(after[0].value("color", qint64(0)), qint64(0xFF1976D2)) << after.dump();
    EXPECT_EQ(after[1].dump(), before[1].dump());
  }

  // "Datei anhängen" on a draft not yet saved: one file, then several chosen
  // in the open dialog, one of them too large; each attached file lies in the
  // database with its bytes under the draft, kept once the draft is saved.
  void attachmentsFromTheOpenDialog() {
    std::string pdf = "%PDF-1.4\n%Aufmass\n";
    pdf.resize(37 * 1024, ' ');
    std::ofstream(documents / "Aufmass.pdf", std::ios::binary) << pdf;
    std::ofstream(documents / "leer.pdf", std::ios::binary);
    std::ofstream(documents / "Bestellung.pdf", std::ios::binary) << "kein PDF";
    std::ofstream(documents / "Fotos.zip", std::ios::binary);
    fs::resize_file(documents / "Fotos.zip", 26'214'401);
    startProgram();
    firstStart();
    newInvoice();
    ASSERT_NE(scrollTo("docBody", "attachFile"), nullptr);
    click("attachFile");
    openWithEnter("Aufmass.pdf");
    ASSERT_NE(waitItem("attachment:Aufmass.pdf"), nullptr) << errorLog();
    EXPECT_EQ(textOf("noticeText"), "1 Datei angehängt");
    shot("ein-anhang");
    click("attachFile");
    openWithEnter("\"leer.pdf\" \"Fotos.zip\" \"Bestellung.pdf\"");
    ASSERT_NE(waitItem("attachment:Bestellung.pdf"), nullptr);
    EXPECT_NE(item("attachment:leer.pdf"), nullptr);
    EXPECT_EQ(item("attachment:Fotos.zip"), nullptr);
    EXPECT_EQ(textOf("noticeText"),
              "2 Dateien angehängt. Fotos.zip ist größer als 25 MB und wurde nicht angehängt.");
    shot("drei-gewaehlt");
    click("docSave");
    std::string docId;
    ASSERT_TRUE(waitFor([&] {
      const Records db = database();
      if (!db.count("documents") || db.at("documents").empty()) return false;
      docId = db.at("documents").begin()->second.value("id", "");
      return true;
    }));
    std::map<std::string, std::string> attached;
    Records db = database();
    for (const auto& [key, r] : db["files"])
      if (key.starts_with("att-")) {
        EXPECT_EQ(r.value("owner", ""), "doc");
        EXPECT_EQ(r.value("ownerId", ""), docId);
        const Bytes b = base64Decode(r.value("data", ""));
        attached[r.value("name", "")] = std::string(b.begin(), b.end());
      }
    EXPECT_EQ(attached,
              (std::map<std::string, std::string>{
                  {"Aufmass.pdf", pdf}, {"leer.pdf", ""}, {"Bestellung.pdf", "kein PDF"}}));
    EXPECT_EQ(errorsBesidesStalls(), "");
  }

  // A double click on a folder of the save dialog opens the folder and
  // writes nothing, though a file comes under the pointer in the new
  // listing; "Speichern" then writes there.
  void saveDialogDoubleClickOnAFolder() {
    fs::create_directories(documents / "Ablage");
    std::ofstream(documents / "Ablage" / "alt.txt") << "alt";
    startProgram();
    firstStart();
    go("Rechnungen");
    saveInvoiceList();
    const QString name = textOf("saveFileName");
    QQuickItem* folder = waitItem("saveEntry:Ablage");
    ASSERT_NE(folder, nullptr);
    doubleClickAcross(folder, [&] { return item("saveEntry:alt.txt") != nullptr; });
    EXPECT_TRUE(textOf("saveFolder").endsWith("/Ablage"));
    EXPECT_NE(item("saveFileName"), nullptr) << "der Doppelklick speicherte auch";
    EXPECT_EQ(item("saveReplace"), nullptr);
    EXPECT_EQ(textOf("saveFileName"), name);
    std::vector<fs::path> written;
    for (const auto& e : fs::recursive_directory_iterator(documents))
      if (e.path().extension() == ".csv") written.push_back(e.path());
    EXPECT_TRUE(written.empty()) << written.front();
    EXPECT_EQ(fileBytes(documents / "Ablage" / "alt.txt"), "alt");
    shot("ordner-geoeffnet");
    click("saveConfirm");
    const fs::path file = documents / "Ablage" / name.toStdString();
    ASSERT_TRUE(waitFor([&] { return fs::exists(file); }));
    EXPECT_TRUE(waitGone("saveFileName"));
  }

  // "Rand links" and the other decimal fields take one decimal separator: a
  // further "," or a "." after it is refused, a "." without one is the
  // decimal point, and what the field shows is what is stored.
  void decimalFieldTakesOneSeparator() {
    startProgram();
    firstStart();
    go("Einstellungen");
    ASSERT_NE(waitItem("layoutEditor"), nullptr);
    reveal(item("layoutEditor"));
    QQuickItem* input = inputOf(waitItem("layout:marginLeftMm"));
    ASSERT_NE(input, nullptr);
    fill("layout:marginLeftMm", "25,00");
    press(Qt::Key_End);
    type("..,");
    EXPECT_EQ(input->property("text").toString(), "25,00");
    fill("layout:marginLeftMm", "22,5,");
    EXPECT_EQ(input->property("text").toString(), "22,5");
    type(".5");
    EXPECT_EQ(input->property("text").toString(), "22,55");
    shot("rand-links");
    press(Qt::Key_Return);
    settle();
    click("settingsSave");
    ASSERT_TRUE(waitFor([&] { return storedLayoutMeasure("marginLeftMm") == 22.55; }));
    EXPECT_EQ(input->property("text").toString(), "22,55");
    fill("layout:marginLeftMm", "18.5");
    EXPECT_EQ(input->property("text").toString(), "18.5");
    press(Qt::Key_Return);
    settle();
    click("settingsSave");
    ASSERT_TRUE(waitFor([&] { return storedLayoutMeasure("marginLeftMm") == 18.5; }));
    // A price keeps four decimals: a fifth is refused.
    newInvoice();
    QQuickItem* price = inputOf(shownNamed("linePrice").front());
    click(price);
    press(Qt::Key_A, Qt::ControlModifier);
    type("12,3456789");
    EXPECT_EQ(price->property("text").toString(), "12,3456");
    press(Qt::Key_A, Qt::ControlModifier);
    type("12.3456789");
    EXPECT_EQ(price->property("text").toString(), "12.3456");
  }

  // The German thousands point stays as typed and counts as one: "2.500,00"
  // as an article's price is 2.500 €. Without a "," the "." is the decimal
  // point: "2.500" as an asset's cost is 2,50 €.
  void thousandsPointsKeepTheAmount() {
    startProgram();
    firstStart();
    go("Artikel");
    click("newArticle");
    fill("articleName", "Fliesen verlegen");
    fill("articlePrice", "2.500,00");
    EXPECT_EQ(inputOf(item("articlePrice"))->property("text").toString(), "2.500,00");
    fill("articlePurchasePrice", "1.5");
    EXPECT_EQ(inputOf(item("articlePurchasePrice"))->property("text").toString(), "1.5");
    shot("artikelpreis");
    click("articleSave");
    ASSERT_TRUE(waitGone("articleSave"));
    // The one record of a store, once it is written.
    const auto theOne = [&](const std::string& store) {
      Json one;
      waitFor([&] {
        const Records db = database();
        if (db.count(store) && db.at(store).size() == 1) one = db.at(store).begin()->second;
        return !one.is_null();
      });
      return one;
    };
    const Json article = theOne("articles");
    ASSERT_FALSE(article.is_null());
    EXPECT_EQ(article.value("price", ""), "2500") << article.dump();
    EXPECT_EQ(article.value("purchasePrice", ""), "1.5") << article.dump();

    go("Anlagen");
    click("newAsset");
    fill("assetName", "Rüttelplatte");
    fill("assetCost", "2.500");
    EXPECT_EQ(inputOf(item("assetCost"))->property("text").toString(), "2.500");
    shot("anlagekosten");
    click("assetSave");
    ASSERT_TRUE(waitGone("assetSave"));
    const Json asset = theOne("assets");
    ASSERT_FALSE(asset.is_null());
    EXPECT_EQ(asset.value("cost", ""), "2.5") << asset.dump();
  }
};

TEST_P(DisplayGuards, Holds) { (this->*GetParam().run)(); }

const Guard kGuards[] = {
    {"SaveDialogWritesTheFile", &DisplayGuards::saveDialogWritesTheFile},
    {"MailWithoutMailProgram", &DisplayGuards::mailWithoutMailProgram},
    {"PickerPicksByKeyboard", &DisplayGuards::pickerPicksByKeyboard},
    {"CloseWithUnsavedChanges", &DisplayGuards::closeWithUnsavedChanges},
    {"AppearanceWithoutKeyring", &DisplayGuards::appearanceWithoutKeyring},
    {"DarkThemeOnAFullDisk", &DisplayGuards::darkThemeOnAFullDisk},
    {"SettingsSaveWithoutKeyring", &DisplayGuards::settingsSaveWithoutKeyring},
    {"FiguresKeepToTheirBounds", &DisplayGuards::figuresKeepToTheirBounds},
    {"DamagedLogoIsRefused", &DisplayGuards::damagedLogoIsRefused},
    {"LogoStandsUpright", &DisplayGuards::logoStandsUpright},
    {"FocusInFirstField", &DisplayGuards::focusInFirstField},
    {"DatePickerByKeyboard", &DisplayGuards::datePickerByKeyboard},
    {"KeysInTheEditor", &DisplayGuards::keysInTheEditor},
    {"TextsFitTheirPlace", &DisplayGuards::textsFitTheirPlace},
    {"SettingsHoldUnsavedChanges", &DisplayGuards::settingsHoldUnsavedChanges},
    {"ValidationAtTheField", &DisplayGuards::validationAtTheField},
    {"CreditNoteOfAPaidInvoice", &DisplayGuards::creditNoteOfAPaidInvoice},
    {"HostQuitsCleanly", &DisplayGuards::hostQuitsCleanly},
    {"OpenDialogChoosesTheFile", &DisplayGuards::openDialogChoosesTheFile},
    {"InboxFolderChosenInGerman", &DisplayGuards::inboxFolderChosenInGerman},
    {"BankConnectionWithoutKeyring", &DisplayGuards::bankConnectionWithoutKeyring},
    {"PickerPicksByClick", &DisplayGuards::pickerPicksByClick},
    {"OpenDialogDoubleClickOnAFolder", &DisplayGuards::openDialogDoubleClickOnAFolder},
    {"DateFieldKeepsTheFocus", &DisplayGuards::dateFieldKeepsTheFocus},
    {"RevenueChartAtEveryWindowSize", &DisplayGuards::revenueChartAtEveryWindowSize},
    {"CollapsedDockGivesThePageItsRoom", &DisplayGuards::collapsedDockGivesThePageItsRoom},
    {"WindowOpensOnTheScreen", &DisplayGuards::windowOpensOnTheScreen},
    {"WindowComesBackAsItWas", &DisplayGuards::windowComesBackAsItWas},
    {"PositionPickerByKeyboard", &DisplayGuards::positionPickerByKeyboard},
    {"KeysWaitForAClosingDialog", &DisplayGuards::keysWaitForAClosingDialog},
    {"MailCompletionBesideCc", &DisplayGuards::mailCompletionBesideCc},
    {"FixedWidthsHoldTheirTexts", &DisplayGuards::fixedWidthsHoldTheirTexts},
    {"FixedWidthsHoldTheirTextsInBooks", &DisplayGuards::fixedWidthsHoldTheirTextsInBooks},
    {"HelpVideoErrorOnItsOwn", &DisplayGuards::helpVideoErrorOnItsOwn},
    {"AttachmentsFromTheOpenDialog", &DisplayGuards::attachmentsFromTheOpenDialog},
    {"SaveDialogDoubleClickOnAFolder", &DisplayGuards::saveDialogDoubleClickOnAFolder},
    {"DecimalFieldTakesOneSeparator", &DisplayGuards::decimalFieldTakesOneSeparator},
    {"ThousandsPointsKeepTheAmount", &DisplayGuards::thousandsPointsKeepTheAmount},
};

// The guards that read the sample files: their names carry "Corpus", which
// gives them the ctest label corpus.
const Guard kCorpusGuards[] = {
    {"MarkColourStaysInItsDialog", &DisplayGuards::markColourStaysInItsDialog},
};

std::string guardName(const ::testing::TestParamInfo<Guard>& info) {
  return std::string(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(, DisplayGuards, ::testing::ValuesIn(kGuards), guardName);
INSTANTIATE_TEST_SUITE_P(Corpus, DisplayGuards, ::testing::ValuesIn(kCorpusGuards), guardName);

}  // namespace
}  // namespace korvane::testing
