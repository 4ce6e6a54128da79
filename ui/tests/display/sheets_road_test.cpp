// The measurement sheets' main road on a real display: a GAEB contract
// opened, a sheet measured from the bill of quantities (one position over
// its quantity), a photo described, a plan page marked, the sheet saved as
// PDF and D11, released and billed; the MPEL tab checks the invoice against
// the D11 file and exports its list. Only clicks, keys and typing, the
// program's own open and save dialogs answered by typing; judged by the
// files saved, the database file and a picture per step.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLineF>
#include <QPainter>
#include <QPointingDevice>
#include <QRandomGenerator>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/tests/support/full_disk.h"
#include "core/tests/support/run_tool.h"
#include "core/tests/support/test_paths.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class DisplaySheetsRoad : public DisplayTest {
 protected:
  Json project() {
    Records db = database();
    return db["projects"].empty() ? Json() : db["projects"].begin()->second;
  }
  Json sheet() {
    const Json p = project();
    return p.contains("sheets") && !p["sheets"].empty() ? p["sheets"][0] : Json();
  }
  std::size_t measurements() {
    const Json p = project();
    return p.contains("measurements") ? p["measurements"].size() : 0;
  }
  // The program's open dialog takes the file typed into its name field.
  void open(const fs::path& file) { openWithEnter(QString::fromStdString(file.string())); }
  // The save dialog takes the name it offers with Enter; the file it wrote.
  fs::path save(const std::string& expectedName, const std::string& notice = {}) {
    EXPECT_NE(waitItem("saveFileName"), nullptr);
    const fs::path file = saveWithEnter(expectedName);
    EXPECT_EQ(textOf("noticeText"),
              QString::fromStdString(notice.empty() ? "Gespeichert: " + expectedName : notice));
    return file;
  }
  // The line dialog, opened, filled field by field and taken; the warning it showed.
  QString line(const std::vector<std::pair<QString, QString>>& fields, const std::string& picture) {
    if (!waitItem("lineAccept")) return "(kein Zeilendialog)";
    for (const auto& [name, text] : fields) fill("line:" + name, text);
    settle(200);
    shot(picture);
    const QString over = item("lineOver") ? textOf("lineOver") : QString();
    const std::size_t before = measurements();
    click("lineAccept");
    EXPECT_TRUE(waitGone("lineAccept"));
    EXPECT_TRUE(waitFor([&] { return measurements() == before + 1; }));
    return over;
  }
  // The position (or "– keine –") chosen in the OZ field of that name.
  void chooseOz(const QString& field, const QString& oz) {
    click(itemIn(waitItem(field), "ozBox"));
    QQuickItem* entry = nullptr;
    waitFor([&] {
      for (QQuickItem* i : shownOf("QQuickAbstractButton")) {
        const QString text = i->property("text").toString();
        if (oz.isEmpty() ? text == "– keine –" : text.startsWith(oz + "  ")) entry = i;
      }
      return entry != nullptr;
    });
    ASSERT_NE(entry, nullptr) << "kein Eintrag " << oz.toStdString() << " in "
                              << field.toStdString();
    click(entry);
  }
  // A new project with a new, empty sheet on the screen.
  void newSheet() {
    go("LV-Projekte");
    ASSERT_NE(waitItem("projectsEmpty"), nullptr);
    click("newProject");
    ASSERT_NE(waitItem("projectTabs"), nullptr);
    click("tab:Aufmaß");
    click("newSheet");
    ASSERT_NE(waitItem("sheetTitle"), nullptr);
  }
  // The sheet's first photo opened in the viewer: its picture once shown,
  // or none.
  QQuickItem* openFirstPhoto() {
    click(itemIn(item("photoTile:0"), "photoTileImage"));
    QQuickItem* shown = waitItem("photoPicture", 20000);
    if (!shown || !waitFor([&] { return shown->property("status") == "shown"; }, 30000))
      return nullptr;
    return shown;
  }
  // The open dialog takes several files at once, each in quotes.
  void openAll(const std::vector<fs::path>& files) {
    ASSERT_NE(waitItem("openFileName"), nullptr);
    QString names;
    for (const fs::path& f : files) names += "\"" + QString::fromStdString(f.string()) + "\" ";
    type(names.trimmed(), "openFileName");
    press(Qt::Key_Return, "openFileName");
    ASSERT_TRUE(waitGone("openFileName"));
  }
  // A picture file of that size in the documents folder.
  fs::path pictureFile(const std::string& name, int width, int height, QColor color) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(color);
    const fs::path file = documents / name;
    EXPECT_TRUE(picture.save(QString::fromStdString(file.string())));
    return file;
  }
  // The stored bytes of a sheet's file, as the database file holds them.
  std::string storedFile(const std::string& attachmentId) {
    Records db = database();
    const auto at = db["files"].find("att-" + attachmentId);
    if (at == db["files"].end()) return {};
    const QByteArray data = QByteArray::fromStdString(at->second.value("data", ""));
    return QByteArray::fromBase64(data).toStdString();
  }
  // A shown text item that reads exactly so.
  bool textShown(const QString& text) {
    for (const char* kind : {"QQuickText", "QQuickLabel"})
      for (QQuickItem* i : shownOf(kind))
        if (i->property("text").toString() == text) return true;
    return false;
  }
  // "Position aus LV", the position clicked in the picker.
  void pick(const QString& oz) {
    click("addPosition");
    ASSERT_NE(waitItem("pickerSearch"), nullptr);
    click("pick:" + oz);
  }
};

// The contract and the plan come from the sample files.
using DisplaySheetsRoadCorpus = DisplaySheetsRoad;

TEST_F(DisplaySheetsRoadCorpus, SheetMeasuredBilledAndChecked) {
  KORVANE_REQUIRE_CORPORA(corpora);
  startProgram();
  firstStart();
  ASSERT_TRUE(enterFirm());
  // The client's files, as the user keeps them in the documents folder (the
  // save dialogs start in the folder last opened from).
  const fs::path contract = documents / "nachtrag.x86";
  const fs::path planFile = documents / "Plan.pdf";
  fs::copy_file(corpora / "gaeb/synthetic-gaeb-php/nachtrag.x86", contract);
  fs::copy_file(corpora /
                    "gaeb/da-xml-3.3-pruefdateien/bauausfuehrung/"
                    "Ausdruck-Musterdatei-Bauausfuehrung-GAEB-DA-XML-3.3-06-01-2021.pdf",
                planFile);

  // "LV-Projekte" → "GAEB-LV importieren".
  go("LV-Projekte");
  click("importGaeb");
  open(contract);
  ASSERT_NE(waitItem("projectTabs"), nullptr);
  ASSERT_TRUE(waitFor([&] { return project().contains("positions"); }));
  // The import's notice on the window: the count, and no details to open without a note.
  EXPECT_TRUE(waitFor([&] { return textOf("noticeText") == "4 Positionen importiert"; }))
      << textOf("noticeText").toStdString();
  EXPECT_EQ(item("noticeDetailsToggle"), nullptr);
  shot("lv-importiert");

  // "Aufmaß" → "Neues Aufmaßblatt" → "Bezeichnung".
  click("tab:Aufmaß");
  click("newSheet");
  ASSERT_NE(waitItem("sheetTitle"), nullptr);
  EXPECT_EQ(textOf("sheetTitle"), "Aufmaßblatt AB-001");
  fill("sheetField:title", "Fundamente Achse 1–3");
  press(Qt::Key_Tab);
  ASSERT_TRUE(waitFor([&] { return sheet().value("title", "") == "Fundamente Achse 1–3"; }))
      << sheet().dump();
  shot("aufmassblatt");

  // The lines: 01.0010 by dimensions and by formula, 02.0010, 03.0010 over
  // its quantity.
  pick("01.0010");
  EXPECT_EQ(
      line({{"count", "2"}, {"length", "3,5"}, {"width", "2"}, {"height", "1,2"}}, "zeile-masse"),
      "");
  click("addLine:01.0010");
  EXPECT_EQ(line({{"formula", "4 * 2,5 * 1,2 - 0,6"}}, "zeile-formel"), "");
  pick("02.0010");
  EXPECT_EQ(line({{"formula", "3 * (2 + 1,5) * 0,8"}}, "zeile-02"), "");
  pick("03.0010");
  EXPECT_EQ(line({{"formula", "12,5"}}, "zeile-03"),
            "LV-Menge um 7,5 m überschritten. Über 110 %: Preisanpassung nach § 2 Abs. 3 VOB/B "
            "prüfen.");
  shot("positionen");

  // "Fotos hinzufügen" with a picture of 3000 × 2000, then "Beschreiben".
  QImage picture(3000, 2000, QImage::Format_RGB32);
  picture.fill(QColor(120, 144, 156));
  ASSERT_TRUE(picture.save(QString::fromStdString((documents / "Schalung.png").string()), "PNG"));
  click("addPhotos");
  open(documents / "Schalung.png");
  ASSERT_TRUE(
      waitFor([&] { return sheet().contains("photos") && sheet()["photos"].size() == 1; }, 30000));
  click("photoDescribe:0");
  ASSERT_NE(waitItem("photoCaption"), nullptr);
  fill("photoCaption", "Schalung Achse 2");
  chooseOz("photoOz", "01.0010");
  shot("foto-beschreiben");
  click("photoAccept");
  ASSERT_TRUE(waitGone("photoCaption"));
  ASSERT_TRUE(waitFor([&] {
    const Json s = sheet();
    return s["photos"][0].value("caption", "") == "Schalung Achse 2" &&
           s["photos"][0].value("oz", "") == "01.0010";
  })) << sheet().dump();

  // "Plan hinzufügen" with the plan PDF: on page 2 a pin, an area of four points,
  // a line of two and a text.
  click("addPlan");
  open(planFile);
  ASSERT_NE(waitItem("planBox", 30000), nullptr);
  click("planPages");
  click("planPage:2");
  if (item("pageConfirm")) press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return sheet()["plans"][0].value("page", 0) == 2; }, 30000))
      << sheet().dump();
  ASSERT_NE(waitItem("planBox", 30000), nullptr);
  auto at = [&](double x, double y) {
    QQuickItem* box = item("planBox");
    click(box, QPointF(x * box->width(), y * box->height()));
  };
  auto marks = [&] {
    const Json s = sheet();
    return s["plans"][0].contains("marks") ? s["plans"][0]["marks"].size() : 0;
  };
  click("tool:pin");
  chooseOz("planOz", "01.0010");
  at(0.3, 0.3);
  ASSERT_TRUE(waitFor([&] { return marks() == 1; })) << sheet().dump();
  chooseOz("planOz", "");
  click("tool:area");
  for (auto [x, y] : {std::pair{0.5, 0.5}, {0.7, 0.5}, {0.7, 0.7}, {0.5, 0.7}}) at(x, y);
  click("planFinish");
  ASSERT_TRUE(waitFor([&] { return marks() == 2; })) << sheet().dump();
  click("tool:line");
  at(0.1, 0.8);
  at(0.4, 0.8);
  click("planFinish");
  ASSERT_TRUE(waitFor([&] { return marks() == 3; })) << sheet().dump();
  click("tool:text");
  at(0.2, 0.1);
  ASSERT_NE(waitItem("planText"), nullptr);
  fill("planText", "Achse 2");
  press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return marks() == 4; })) << sheet().dump();
  shot("plan-markiert");
  const Json plan = sheet()["plans"][0];
  EXPECT_EQ(plan["marks"][0].value("oz", ""), "01.0010");
  EXPECT_EQ(plan["marks"][1]["points"].size(), 4u);
  EXPECT_EQ(plan["marks"][2]["points"].size(), 2u);
  EXPECT_EQ(plan["marks"][3].value("label", ""), "Achse 2");
  click("planBack");
  ASSERT_NE(waitItem("sheetPdf"), nullptr);

  // "Aufmaßblatt als PDF", saved.
  const std::string base = "Aufmassblatt_AB-001_Musterprojekt_Lagerhalle_Nord";
  click("sheetPdf");
  ASSERT_NE(waitItem("pdfSave", 60000), nullptr);
  click("pdfSave");
  const fs::path pdf = save(base + ".pdf");
  EXPECT_EQ(runTool("qpdf --check " + shellQuote(pdf.string())).exitCode, 0);
  const std::string text = runTool("pdftotext " + shellQuote(pdf.string()) + " -").output;
  EXPECT_NE(text.find("Fundamente Achse 1–3"), std::string::npos) << text;
  EXPECT_NE(text.find("2.705,10"), std::string::npos) << text;
  press(Qt::Key_Escape, "pdfTitle");
  ASSERT_NE(waitItem("sheetMore"), nullptr);

  // "Als D11 speichern".
  click("sheetMore");
  click("sheetD11");
  const fs::path d11 = save(base + ".d11", "4 Rechenansätze als D11 (REB-VB 23.003) gespeichert");
  EXPECT_EQ(fileBytes(d11).substr(0, 2), "00");

  // "Prüfen und freigeben", confirmed.
  click("sheetRelease");
  ASSERT_NE(waitItem("sheetConfirm"), nullptr);
  shot("freigeben");
  press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return sheet().value("status", "") == "released"; })) << sheet().dump();

  // "Rechnung erstellen" with both attachments; a new recipient; "Abschließen".
  click("sheetInvoice");
  ASSERT_NE(waitItem("invoiceCreate"), nullptr);
  shot("rechnung-aus-aufmassblatt");
  click("invoiceCreate");
  ASSERT_NE(waitItem("docFinalize", 30000), nullptr);
  click("newContact");
  fill("contactName", "Stadtwerke Musterstadt");
  fill("contactStreet", "Am Markt 1");
  fill("contactPostcode", "50667");
  fill("contactCity", "Köln");
  fill("contactEmail", "bau@stadtwerke.example");
  click("contactSave");
  ASSERT_TRUE(waitGone("contactSave"));
  click("docFinalize");
  ASSERT_NE(waitItem("docConfirm"), nullptr);
  press(Qt::Key_Return);
  ASSERT_TRUE(waitGone("docConfirm"));
  ASSERT_TRUE(waitFor([&] { return item("docFinalize") == nullptr; }));
  shot("rechnung");
  Records db = database();
  std::vector<std::string> attached;
  for (const auto& [store, records] : db)
    for (const auto& [key, r] : records)
      if (r.is_object() && r.contains("name") && r["name"].is_string())
        attached.push_back(r["name"].get<std::string>());
  EXPECT_NE(std::find(attached.begin(), attached.end(), base + ".pdf"), attached.end());
  EXPECT_NE(
      std::find(attached.begin(), attached.end(), "MPEL_1_AZ_Musterprojekt_Lagerhalle_Nord.pdf"),
      attached.end());

  // The card "Aufmaßblätter (1)" opens the sheet, now billed.
  QQuickItem* card = scrollTo("docBody", "docSheets");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->property("title").toString(), "Aufmaßblätter (1)");
  EXPECT_EQ(textOf("docSheetAmount"), "2.705,10 €");
  click("docSheet:0");
  ASSERT_TRUE(waitFor([&] { return textOf("sheetState") == "Abgerechnet"; }))
      << textOf("sheetState").toStdString();
  shot("abgerechnet");

  // Back to the project; tab "MPEL", "Geprüfte Menge" from the saved D11.
  while (!item("projectTabs") && item("sheetBack")) {
    press(Qt::Key_Escape, "sheetBack");
    settle(300);
  }
  for (int i = 0; i < 3 && !item("projectTabs"); ++i) {
    press(Qt::Key_Escape);
    settle(300);
  }
  ASSERT_NE(waitItem("projectTabs"), nullptr);
  click("tab:MPEL");
  click("mpelLoad:2");
  open(d11);
  ASSERT_TRUE(waitFor([&] {
    return textOf("mpelStatus:2").startsWith(QString::fromStdString(base));
  })) << textOf("mpelStatus:2").toStdString();
  QQuickItem* report = waitItem("mpelReport");
  ASSERT_NE(report, nullptr);
  shot("mpel");

  // The exports: Excel, CSV, JSON, the report as text, then the PDF.
  const std::string mpelBase = "MPEL_Neubau_Lagerhalle_Nord_-_Nachtragsauftrag";
  for (const auto& [kind, name] :
       std::vector<std::pair<QString, std::string>>{{"xlsx", mpelBase + ".xlsx"},
                                                    {"csv", mpelBase + ".csv"},
                                                    {"json", mpelBase + ".json"},
                                                    {"txt", mpelBase + "_Pruefbericht.txt"}}) {
    click("mpelExport");
    click("mpelExport:" + kind);
    save(name);
  }
  const std::string script =
      "import csv, json, sys, openpyxl\n"
      "base = sys.argv[1]\n"
      "rows = list(csv.DictReader(open(base + '.csv', encoding='utf-8-sig'), delimiter=';'))\n"
      "head = list(rows[0].keys())\n"
      "data = json.load(open(base + '.json', encoding='utf-8'))\n"
      "assert all(list(r.keys()) == head for r in data['zeilen']), 'json keys'\n"
      "sheet = list(openpyxl.load_workbook(base + '.xlsx')['MPEL'].iter_rows(values_only=True))\n"
      "assert list(sheet[0]) == head, 'xlsx head'\n"
      "print([r['Mehrmenge'] for r in rows if r['OZ'] == '03.0010'],\n"
      "      [float(r[11]) for r in sheet[1:] if r[0] == '03.0010'])\n";
  const auto read = runTool(debianPython() + " -c " + shellQuote(script) + " " +
                            shellQuote((documents / mpelBase).string()));
  EXPECT_EQ(read.exitCode, 0) << read.output;
  EXPECT_EQ(read.output, "['7,5'] [7.5]\n");
  EXPECT_NE(fileBytes(documents / (mpelBase + "_Pruefbericht.txt"))
                .find("03.0010: 12,500 von 5,000 m (250,0 %), Mehrmenge 7,500, 450,00 €"),
            std::string::npos);
  click("mpelExport");
  click("mpelExport:pdf");
  ASSERT_NE(waitItem("pdfSave", 60000), nullptr);
  click("pdfSave");
  const fs::path mpelPdf = save("MPEL_Mengenpreisermittlung_Musterprojekt_Lagerhalle_Nord.pdf");
  EXPECT_EQ(runTool("qpdf --check " + shellQuote(mpelPdf.string())).exitCode, 0);
  press(Qt::Key_Escape, "pdfTitle");
  EXPECT_EQ(errorsBesidesStalls(), "");

  for (const auto& entry : fs::directory_iterator(documents))
    if (entry.is_regular_file() && entry.path() != contract && entry.path() != planFile &&
        entry.path().filename() != "Schalung.png")
      fs::copy_file(entry.path(), out() / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
  fs::copy_file(databaseFile(), out() / "korvane.db", fs::copy_options::overwrite_existing);
}

// The photo of a sheet zooms under the wheel and moves under the mouse, and
// "Ansicht zurücksetzen" fits it again.
TEST_F(DisplaySheetsRoad, PhotoZoomsAndMoves) {
  startProgram();
  firstStart();
  newSheet();
  click("addPhotos");
  open(pictureFile("Wand.png", 1200, 800, QColor(120, 144, 156)));
  ASSERT_NE(waitItem("photoTile:0", 30000), nullptr);
  QQuickItem* shown = openFirstPhoto();
  ASSERT_NE(shown, nullptr);
  const QRectF fitted = sceneRect(shown);

  // Three turns of the wheel over the middle of the picture.
  wheel(sceneRect(item("photoView")).center(), 3);
  ASSERT_TRUE(waitFor([&] { return sceneRect(shown).width() > fitted.width() * 1.4; }))
      << sceneRect(shown).width() << " statt " << fitted.width();
  shot("foto-gezoomt");

  // A drag of 80 px to the right moves it along.
  const QRectF zoomed = sceneRect(shown);
  const QPointF from = sceneRect(item("photoView")).center();
  drag(from, from + QPointF(80, 0));
  ASSERT_TRUE(waitFor([&] { return sceneRect(shown).left() > zoomed.left() + 40; }))
      << sceneRect(shown).left() << " statt " << zoomed.left();
  shot("foto-verschoben");

  click("photoResetView");
  ASSERT_TRUE(waitFor([&] { return sceneRect(shown) == fitted; }));
}

// The zoom buttons keep their places: two clicks where "+" stood zoom in
// twice, one where "−" stood zooms out once, and "Ansicht zurücksetzen"
// waits beside them until there is a view to reset.
TEST_F(DisplaySheetsRoad, PhotoZoomButtonsStayWhereTheyAre) {
  startProgram();
  firstStart();
  newSheet();
  click("addPhotos");
  open(pictureFile("Wand.png", 1200, 800, QColor(120, 144, 156)));
  ASSERT_NE(waitItem("photoTile:0", 30000), nullptr);
  QQuickItem* shown = openFirstPhoto();
  ASSERT_NE(shown, nullptr);
  const QRectF fitted = sceneRect(shown);
  QQuickItem* view = item("photoView");
  const QRectF plusAt = sceneRect(waitItem("photoZoomIn"));
  const QPointF plus = view->mapFromScene(plusAt.center());
  const QRectF minusAt = sceneRect(item("photoZoomOut"));
  for (int n = 1; n <= 2; ++n) {
    click(view, plus);
    const double expected = fitted.width() * std::pow(1.25, n);
    ASSERT_TRUE(waitFor([&] { return std::abs(sceneRect(shown).width() - expected) < 1; }))
        << n << ": " << sceneRect(shown).width() << " statt " << expected;
  }
  shot("zweimal-vergroessert");
  EXPECT_EQ(sceneRect(item("photoZoomIn")), plusAt);
  EXPECT_EQ(sceneRect(item("photoZoomOut")), minusAt);
  click(view, view->mapFromScene(minusAt.center()));
  ASSERT_TRUE(waitFor([&] {
    return std::abs(sceneRect(shown).width() - fitted.width() * 1.25) < 1;
  })) << sceneRect(shown).width();
  EXPECT_EQ(sceneRect(item("photoZoomIn")), plusAt);
  click("photoResetView");
  ASSERT_TRUE(waitFor([&] { return sceneRect(shown) == fitted; }));
}

// Plans chosen together open one after another: the next file is stored and
// opened only once the user has closed the editor of the one before.
TEST_F(DisplaySheetsRoad, PlansChosenTogetherOpenOneAfterAnother) {
  startProgram();
  firstStart();
  newSheet();
  std::vector<fs::path> files;
  for (const char* name : {"Keller.png", "Erdgeschoss.png", "Dach.png"})
    files.push_back(pictureFile(name, 800, 600, QColor(200, 210, 220)));
  auto stored = [&] {
    std::vector<std::string> names;
    const Json s = sheet();
    if (s.contains("plans"))
      for (const Json& p : s["plans"]) names.push_back(p.value("name", ""));
    return names;
  };
  click("addPlan");
  openAll(files);
  const std::vector<std::string> expected{"Keller.jpg", "Erdgeschoss.jpg", "Dach.jpg"};
  for (std::size_t n = 0; n < expected.size(); ++n) {
    const QString title = QString::fromStdString(expected[n]);
    ASSERT_TRUE(waitFor([&] { return item("planBox") && textOf("planTitle") == title; }))
        << n << ": " << textOf("planTitle").toStdString();
    // A pin in the middle of the plan: what a user does before closing it.
    click("tool:pin");
    QQuickItem* box = item("planBox");
    click(box, QPointF(box->width() / 2, box->height() / 2));
    ASSERT_TRUE(waitFor([&] {
      Json s = sheet();
      return s["plans"].size() > n && s["plans"][n].contains("marks") &&
             s["plans"][n]["marks"].size() == 1;
    })) << sheet().dump();
    // While this editor is open, no later file is stored yet.
    EXPECT_EQ(stored(), std::vector<std::string>(expected.begin(), expected.begin() + n + 1));
    shot("plan-" + std::to_string(n + 1));
    click("planBack");
  }
  ASSERT_TRUE(waitFor([&] { return item("sheetTitle") && !item("planBox"); }));
  EXPECT_EQ(stored(), expected);
  for (std::size_t n = 0; n < expected.size(); ++n)
    EXPECT_EQ(sheet()["plans"][n]["marks"].size(), 1u) << n;
  EXPECT_EQ(errorsBesidesStalls(), "");
}

namespace {

// The part `region` of the window as `picture` shows it when drawn over `at`.
QImage drawnAt(const QImage& picture, const QRectF& at, const QRect& region) {
  const double sx = picture.width() / at.width(), sy = picture.height() / at.height();
  const QRectF source((region.left() - at.left()) * sx, (region.top() - at.top()) * sy,
                      region.width() * sx, region.height() * sy);
  QImage out(region.size(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(QPointF(0, 0), QSizeF(region.size())), picture, source);
  return out;
}

// The share of pixels where one picture's grey differs from every pixel of
// the other within one pixel around it by more than a quarter of the range,
// looked at both ways.
double mismatch(const QImage& shown, const QImage& expected) {
  const QImage a = shown.convertToFormat(QImage::Format_Grayscale8);
  const QImage b = expected.convertToFormat(QImage::Format_Grayscale8);
  auto off = [](const QImage& p, const QImage& q, int x, int y) {
    int best = 255;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        best = std::min(best, std::abs(p.constScanLine(y)[x] - q.constScanLine(y + dy)[x + dx]));
    return best > 64;
  };
  int differing = 0, all = 0;
  for (int y = 1; y + 1 < a.height(); ++y)
    for (int x = 1; x + 1 < a.width(); ++x) {
      differing += off(a, b, x, y) || off(b, a, x, y);
      ++all;
    }
  return all ? static_cast<double>(differing) / all : 1;
}

}  // namespace

// A photo of 4000 × 3000 with writing 28 pixels high, zoomed eightfold under
// the mouse: the place under the mouse stays there, and the view shows the
// stored file's own pixels, sharp, not an enlargement of a small copy. The
// keys and buttons zoom as well, and the keys type nothing into the caption.
TEST_F(DisplaySheetsRoad, ZoomedPhotoShowsTheStoredPixels) {
  startProgram();
  firstStart();
  newSheet();
  QImage written(4000, 3000, QImage::Format_RGB32);
  written.fill(Qt::white);
  {
    QPainter painter(&written);
    QFont font = painter.font();
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int y = 40; y < 3000; y += 44)
      painter.drawText(
          QPointF(12, y),
          QString("Achse %1 – Bewehrung Ø 12/15, Überdeckung 3,5 cm · ").arg(y / 44).repeated(6));
  }
  const fs::path file = documents / "Bewehrung.jpg";
  ASSERT_TRUE(written.save(QString::fromStdString(file.string()), "JPG", 95));
  click("addPhotos");
  open(file);
  ASSERT_NE(waitItem("photoTile:0", 30000), nullptr);
  QImage stored;
  ASSERT_TRUE(stored.loadFromData(
      QByteArray::fromStdString(storedFile(sheet()["photos"][0].value("attachmentId", "")))));
  QQuickItem* shown = openFirstPhoto();
  ASSERT_NE(shown, nullptr);
  settle(300);
  // Where the picture stands: as large as fits into its item, in the middle.
  auto pictureRect = [&] {
    const QRectF r = sceneRect(shown);
    const double k = std::min(r.width() / stored.width(), r.height() / stored.height());
    const QSizeF size(stored.width() * k, stored.height() * k);
    return QRectF(r.center() - QPointF(size.width() / 2, size.height() / 2), size);
  };
  const double fitted = pictureRect().width();
  const QRectF view = sceneRect(item("photoView"));
  const QPointF mouse(view.left() + view.width() * 0.3, view.top() + view.height() * 0.35);
  auto placeUnder = [&] {
    const QRectF r = pictureRect();
    return QPointF((mouse.x() - r.left()) / r.width() * stored.width(),
                   (mouse.y() - r.top()) / r.height() * stored.height());
  };
  const QPointF before = placeUnder();

  // Fifteen turns of the wheel: 1.15^15, a little over 8.
  wheel(mouse, 15);
  ASSERT_TRUE(waitFor([&] { return pictureRect().width() >= fitted * 8; }))
      << pictureRect().width() / fitted;
  const QPointF after = placeUnder();
  EXPECT_LT(QLineF(before, after).length(), 3.0)
      << before.x() << "," << before.y() << " -> " << after.x() << "," << after.y();
  settle(300);
  shot("foto-achtfach");
  const QImage frame = window->grabWindow();
  ASSERT_EQ(frame.size(), window->size());
  const QRect region = QRectF(mouse - QPointF(120, 80), QSizeF(240, 160)).toRect();
  ASSERT_TRUE(view.toRect().contains(region));
  const QImage expected = drawnAt(stored, pictureRect(), region);
  frame.copy(region).save(QString::fromStdString((out() / "gezeigt.png").string()));
  expected.save(QString::fromStdString((out() / "erwartet.png").string()));
  // The place holds writing, and an enlarged copy 400 pixels wide differs from it.
  const double blurred =
      mismatch(drawnAt(stored.scaledToWidth(400, Qt::SmoothTransformation), pictureRect(), region),
               expected);
  EXPECT_GT(blurred, 0.05);
  EXPECT_LT(mismatch(frame.copy(region), expected), 0.02) << "vergrößerte Kopie: " << blurred;

  // Ctrl+0 fits it again; Ctrl+Plus and Ctrl+Minus in the caption zoom and type nothing.
  press(Qt::Key_0, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return std::abs(pictureRect().width() - fitted) < 1; }));
  click(inputOf(item("photoCaption")));
  press(Qt::Key_Plus, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return pictureRect().width() > fitted * 1.2; }));
  press(Qt::Key_Minus, Qt::ControlModifier);
  ASSERT_TRUE(waitFor([&] { return std::abs(pictureRect().width() - fitted) < 1; }));
  EXPECT_EQ(textOf("photoCaption"), "");
  // The buttons zoom about the middle of the view.
  const QPointF middle = view.center();
  const QPointF atMiddle((middle.x() - pictureRect().left()) / pictureRect().width(),
                         (middle.y() - pictureRect().top()) / pictureRect().height());
  click("photoZoomIn");
  click("photoZoomIn");
  ASSERT_TRUE(waitFor([&] { return pictureRect().width() > fitted * 1.5; }));
  const QRectF r = pictureRect();
  EXPECT_NEAR((middle.x() - r.left()) / r.width(), atMiddle.x(), 0.002);
  EXPECT_NEAR((middle.y() - r.top()) / r.height(), atMiddle.y(), 0.002);
  click("photoZoomOut");
  ASSERT_TRUE(waitFor([&] { return pictureRect().width() < fitted * 1.3; }));

  // Two fingers spread apart at the mouse's place: larger, and the place
  // between them stays under them.
  const double pinched = pictureRect().width();
  const QPointF between = placeUnder();
  const QPoint centre = mouse.toPoint();
  QPointingDevice* fingers = QTest::createTouchDevice();
  QTest::touchEvent(window, fingers)
      .press(0, centre - QPoint(20, 0))
      .press(1, centre + QPoint(20, 0));
  for (int step = 1; step <= 20; ++step) {
    QTest::touchEvent(window, fingers)
        .move(0, centre - QPoint(20 + 4 * step, 0))
        .move(1, centre + QPoint(20 + 4 * step, 0));
    settle(20);
  }
  QTest::touchEvent(window, fingers)
      .release(0, centre - QPoint(100, 0))
      .release(1, centre + QPoint(100, 0));
  ASSERT_TRUE(waitFor([&] { return pictureRect().width() > pinched * 2; }))
      << pictureRect().width() / pinched;
  EXPECT_LT(QLineF(between, placeUnder()).length(), 3.0)
      << between.x() << "," << between.y() << " -> " << placeUnder().x() << "," << placeUnder().y();
  EXPECT_EQ(errorsBesidesStalls(), "");
}

// Three photos chosen together in the open dialog: a phone's portrait photo
// (stored on its side with EXIF orientation 6) is stored upright, a file that
// is no picture is refused, and the notice tells both.
TEST_F(DisplaySheetsRoad, PhotosChosenTogetherAreStoredUprightAndARefusalIsTold) {
  startProgram();
  firstStart();
  newSheet();
  // Stored on its side: what is meant to be the top (red) lies on the left.
  QImage onItsSide(600, 400, QImage::Format_RGB32);
  onItsSide.fill(QColor(30, 60, 200));
  QPainter(&onItsSide).fillRect(0, 0, 300, 400, QColor(200, 20, 20));
  const fs::path portrait = documents / "Hochkant.jpg";
  std::ofstream(portrait, std::ios::binary) << jpegWithOrientation(onItsSide, 6).toStdString();
  const fs::path broken = documents / "kaputt.jpg";
  std::ofstream(broken, std::ios::binary) << "kein Bild";
  click("addPhotos");
  openAll({portrait, broken, pictureFile("Quer.png", 600, 400, QColor(90, 90, 90))});
  ASSERT_TRUE(waitFor([&] { return sheet().contains("photos") && sheet()["photos"].size() == 2; }));
  ASSERT_TRUE(waitFor([&] {
    return textOf("noticeText") == "2 Fotos hinzugefügt. kaputt.jpg ist kein lesbares Bild.";
  })) << textOf("noticeText").toStdString();
  shot("drei-fotos-gewaehlt");
  const Json photos = sheet()["photos"];
  EXPECT_EQ(photos[0].value("name", ""), "Hochkant.jpg");
  EXPECT_EQ(photos[1].value("name", ""), "Quer.jpg");

  // The stored file itself stands upright, with no tag left to turn it again.
  const QByteArray stored =
      QByteArray::fromStdString(storedFile(photos[0].value("attachmentId", "")));
  QBuffer buffer;
  buffer.setData(stored);
  QImageReader reader(&buffer);
  EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone);
  const QImage upright = reader.read();
  ASSERT_EQ(upright.size(), QSize(400, 600));
  EXPECT_GT(upright.pixelColor(200, 60).red(), 150);
  EXPECT_GT(upright.pixelColor(200, 540).blue(), 150);
  EXPECT_LT(upright.pixelColor(200, 540).red(), 100);

  // So the viewer shows it upright: red above, blue below.
  QQuickItem* shown = openFirstPhoto();
  ASSERT_NE(shown, nullptr);
  settle(300);
  shot("hochkant-gezeigt");
  const QRectF box = sceneRect(shown);
  const double height = std::min(box.height(), box.width() * 1.5);
  const QImage frame = window->grabWindow();
  const QPoint above(box.center().x(), box.center().y() - height * 0.35);
  const QPoint below(box.center().x(), box.center().y() + height * 0.35);
  EXPECT_GT(frame.pixelColor(above).red(), 150) << frame.pixelColor(above).name().toStdString();
  EXPECT_GT(frame.pixelColor(below).blue(), 150) << frame.pixelColor(below).name().toStdString();
}

// Three photos chosen together while the disk fills up: the large one in the
// middle does not fit and is left out, the one after it is still tried and
// stored, and one notice tells how many were added and why the other was not.
TEST_F(DisplaySheetsRoad, PhotosAfterOneTheDiskRefusedAreStillAdded) {
  startProgram();
  firstStart();
  newSheet();
  // Noise, so that its JPEG takes more room than the disk has left.
  QImage noise(1600, 1200, QImage::Format_RGB32);
  QRandomGenerator random(11);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate() | 0xFF000000u);
  const fs::path large = documents / "Baustelle gross.png";
  ASSERT_TRUE(noise.save(QString::fromStdString(large.string())));
  const fs::path first = pictureFile("Vorher.png", 600, 400, QColor(90, 90, 90));
  const fs::path last = pictureFile("Nachher.png", 600, 400, QColor(30, 120, 60));
  const std::string told =
      "2 Fotos hinzugefügt. Baustelle gross.jpg: Die Änderung konnte nicht in die "
      "Datenbankdatei geschrieben werden (Fehler des Datenträgers). Sie wurde nicht gespeichert.";
  {
    FullDisk full(databaseFile(), 512 * 1024);
    click("addPhotos");
    openAll({first, large, last});
    ASSERT_TRUE(waitFor([&] { return textOf("noticeText").toStdString() == told; }, 60000))
        << textOf("noticeText").toStdString();
    shot("platte-voll");
  }
  const Json photos = sheet()["photos"];
  ASSERT_EQ(photos.size(), 2u) << photos.dump();
  EXPECT_EQ(photos[0].value("name", ""), "Vorher.jpg");
  EXPECT_EQ(photos[1].value("name", ""), "Nachher.jpg");
  for (const Json& p : photos) EXPECT_FALSE(storedFile(p.value("attachmentId", "")).empty());
  ASSERT_NE(waitItem("photoTile:1"), nullptr);
  EXPECT_EQ(item("photoTile:2"), nullptr);
}

// A stored photo file whose bytes are no picture shows "Bild nicht
// darstellbar" and is still saved as it is with "Speichern unter"; a photo
// whose file went missing shows neither a picture nor "Speichern unter".
TEST_F(DisplaySheetsRoad, PhotoFilesThatCannotBeShown) {
  startProgram();
  firstStart();
  newSheet();
  click("addPhotos");
  openAll({pictureFile("Riss.png", 600, 400, QColor(90, 90, 90)),
           pictureFile("Fuge.png", 600, 400, QColor(160, 120, 90))});
  ASSERT_TRUE(waitFor([&] { return sheet().contains("photos") && sheet()["photos"].size() == 2; }));
  const Json before = sheet();
  const std::string damaged = before["photos"][0].value("attachmentId", "");
  const std::string lost = before["photos"][1].value("attachmentId", "");
  const QString projectId = QString::fromStdString(database()["projects"].begin()->first);
  ASSERT_TRUE(closeByWindowManager());

  // While the program was closed, one file's bytes were damaged, the other file lost.
  const std::string bytes = "Kein Bild, nur Text.";
  {
    Records db = database();
    Json value = db["files"]["att-" + damaged];
    ASSERT_TRUE(value.is_object());
    value["data"] = QByteArray::fromStdString(bytes).toBase64().toStdString();
    const std::string text = fileBytes(databaseFile());
    std::ofstream out(databaseFile(), std::ios::app | std::ios::binary);
    if (!text.empty() && text.back() != '\n') out << '\n';
    out << Json{{"key", "att-" + damaged}, {"store", "files"}, {"value", value}}.dump() << '\n'
        << Json{{"key", "att-" + lost}, {"store", "files"}, {"deleted", true}}.dump() << '\n';
  }

  startProgram();
  ASSERT_NE(waitItem("sideDock"), nullptr);
  go("LV-Projekte");
  click("project:" + projectId);
  ASSERT_NE(waitItem("projectTabs"), nullptr);
  click("tab:Aufmaß");
  click("sheet:" + QString::fromStdString(before.value("id", "")));
  ASSERT_NE(waitItem("photoTile:1", 30000), nullptr);

  click(itemIn(item("photoTile:0"), "photoTileImage"));
  QQuickItem* picture = waitItem("photoPicture", 20000);
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(waitFor([&] { return picture->property("status") == "broken"; }));
  EXPECT_TRUE(textShown("Bild nicht darstellbar"));
  shot("foto-nicht-darstellbar");
  click("photoSaveAs");
  EXPECT_NE(waitItem("saveFileName"), nullptr);
  const fs::path copy = saveWithEnter("Riss.jpg");
  EXPECT_EQ(fileBytes(copy), bytes);
  EXPECT_EQ(textOf("noticeText"), "Gespeichert: Riss.jpg");
  clickText("Abbrechen");
  ASSERT_TRUE(waitGone("photoCaption"));

  click(itemIn(item("photoTile:1"), "photoTileImage"));
  ASSERT_NE(waitItem("photoCaption"), nullptr);
  settle(500);
  shot("foto-fehlt");
  EXPECT_EQ(item("photoView"), nullptr);
  EXPECT_EQ(item("photoSaveAs"), nullptr);
  EXPECT_FALSE(textShown("Bild nicht darstellbar"));
  clickText("Abbrechen");
  ASSERT_TRUE(waitGone("photoCaption"));
  // The second start notes once more that this display has no keyring.
  std::string unexpected;
  std::istringstream lines(errorsBesidesStalls());
  for (std::string line; std::getline(lines, line);)
    if (line.find("Schlüsselbund") == std::string::npos) unexpected += line + '\n';
  EXPECT_EQ(unexpected, "");
}

}  // namespace
}  // namespace korvane::testing
