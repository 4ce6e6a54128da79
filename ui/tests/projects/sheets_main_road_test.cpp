// The main road of the measurement sheet screens, tried as a new user would
// on a fresh data folder whose firm settings are complete: a GAEB contract
// imported, a sheet made from the measurement tab, a line measured from the
// bill of quantities, a photo described, a plan page marked, the sheet
// saved as PDF and D11, released and billed; the MPEL tab checks the
// invoice against the D11 file and exports its list.
#include <gtest/gtest.h>

#include <QAbstractListModel>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <filesystem>

#include "core/src/base/text.h"
#include "core/tests/support/run_tool.h"
#include "data/src/db_location.h"
#include "data/src/sheet_pdf.h"
#include "data/src/store.h"
#include "ui/projects/measurement_ui.h"
#include "ui/projects/measurement_ui_photos.h"
#include "ui/projects/mpel_ui.h"
#include "ui/projects/plan_markup_ui.h"
#include "ui/projects/projects.h"
#include "ui/projects/sheet_page.h"
#include "ui/shell/shell.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/find_item.h"
#include "ui/tests/main_road.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// pdftotext's layout with every run of blanks made one.
std::string singleSpaced(const std::string& text) {
  // A blank is dropped when the text so far already ends in one, so "a   b" becomes "a b". A blank
  // at the very start is kept, and line breaks stay, so a phrase is still found only within one
  // line.
  std::string out;
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

// The helpers here drive the app through its QML items by object name and wait on properties,
// since most steps finish in the event loop after the call returns. An ASSERT in a void helper
// leaves that helper alone; the test body goes on with its next line.
class SheetsMainRoad : public testing::MainRoad {
 protected:
  // Files saved by one step are read back from here by later ones: the D11 file written from the
  // sheet is what the MPEL tab loads near the end.
  fs::path out = testing::testOutDir("ui-sheets");

  void SetUp() override {
    MainRoad::SetUp();
    shots = "sheets";
  }
  // Read afresh at each call, because the page on top and its selected tab both change during the
  // test. Null when the page on top has no such property.
  QObject* tab() { return top()->property("currentTab").value<QObject*>(); }
  void showTab(const QString& label) {
    QObject* tabs = top()->property("tabBar").value<QObject*>();
    QObject* button = in(tabs, "tab:" + label);
    // toggle() changes the checked state but does not emit clicked, so the signal is emitted by
    // hand for handlers that listen to it. The tab bar must then name this button as its current
    // item.
    QMetaObject::invokeMethod(button, "toggle");
    QMetaObject::invokeMethod(button, "clicked");
    settle(300);
    ASSERT_EQ(tabs->property("currentItem").value<QObject*>(), button);
  }
  // Searches again on each try, as a dialog may be created only after the click that asks for it,
  // and being found is not enough: it must report itself opened. Null means no object of that name
  // was there at the last try.
  QObject* dialog(const char* name) {
    QObject* found = nullptr;
    waitFor([&] {
      found = window->contentItem()->findChild<QObject*>(name);
      return found && found->property("opened").toBool();
    });
    return found;
  }
  QString overText;  // the last line dialog's warning
  // Null while another kind of page is on top, which lets it serve as a wait condition. After a
  // page is pushed, call it again: a second sheet page has its own model.
  ui::SheetPageModel* sheetPage() {
    return top() ? top()->property("sheet").value<ui::SheetPageModel*>() : nullptr;
  }
  // "Position aus LV" or "Zeile hinzufügen", then the line as typed.
  void measure(const QString& oz, const std::vector<std::pair<QString, QString>>& dimensions,
               const QString& formula = {}) {
    QObject* picker = nullptr;
    if (dimensions.empty() && formula.isEmpty()) return;
    // The button for a further line exists only once the sheet shows the position. So the first
    // line of an OZ goes through the picker and the second one, as for the first OZ of this
    // contract, through the button.
    if (!testing::findItem(top(), "addLine:" + oz)) {
      click(in(top(), "addPosition"));
      picker = dialog("positionPicker");
      ASSERT_NE(picker, nullptr);
      auto* model = picker->property("picker").value<ui::PositionPickerModel*>();
      // Stays -1 when the picker does not list the OZ, which the assertion below reports with the
      // OZ instead of choosing a wrong row.
      int row = -1;
      for (int r = 0; r < model->rowCount(); ++r)
        if (model->data(model->index(r), ui::PositionPickerModel::OzRole).toString() == oz) row = r;
      ASSERT_GE(row, 0) << oz.toStdString();
      model->choose(row);
    } else {
      click(in(top(), "addLine:" + oz));
    }
    // The dialog goes once it has closed.
    QPointer<QObject> line = dialog("lineDialog");
    ASSERT_NE(line, nullptr);
    auto* model = line->property("model").value<ui::LineDialogModel*>();
    // Callers give either dimensions or a formula. With both, the formula would come last and
    // count as written by hand, which drops the dimensions.
    for (const auto& [key, text] : dimensions) model->setDimension(key, text);
    if (!formula.isEmpty()) model->setFormula(formula);
    settle();
    shot("zeile-" + oz.toStdString());
    // Kept in the fixture because the model must be read while the dialog is still there. Each
    // call overwrites it, so a check after two lines sees the warning of the second.
    overText = model->overText();
    ASSERT_TRUE(model->accept());
    // Either end will do: the guarded pointer turns null when the dialog is deleted, or the dialog
    // is still there but hidden. Without the guard the second test could read a deleted object.
    ASSERT_TRUE(waitFor([&] { return !line || !line->property("visible").toBool(); }));
    settle(300);
  }
};

// The contract and the plan come from the sample files.
using SheetsMainRoadCorpus = SheetsMainRoad;

TEST_F(SheetsMainRoadCorpus, NewUserFromSheetToCheckedMpel) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const fs::path contract = corpora / "gaeb/synthetic-gaeb-php/nachtrag.x86";
  // The database is filled through a store of its own, closed before the app starts and opens the
  // data with its own store. Billing later relies on the firm data saved here.
  setupAppDatabase(std::nullopt, keys);
  {
    auto store = Store::open(keys);
    store->company() = testing::completeFirm();
    store->saveCompany();
    store->close();
  }
  ASSERT_NE(startApp(), nullptr);
  QObject* shell = this->shell();
  ASSERT_NE(shell, nullptr);
  auto* nav = shell->property("model").value<ui::ShellModel*>();
  // This is the store the running app works on, so the checks below see what the screens really
  // wrote and not a second copy loaded from disk.
  Store& store = *startup()->storeContext()->store();
  testing::Notices notices(*startup()->storeContext());

  // "LV-Projekte" → "GAEB-LV importieren".
  nav->navigate(ui::kProjectsIndex);
  settle(300);
  QObject* projects = shell->property("destinationPage").value<QObject*>();
  ASSERT_NE(projects, nullptr);
  click(in(projects, "importGaeb"));
  choose(projects->property("importDialog").value<QObject*>(), contract);
  ASSERT_TRUE(waitFor([&] { return top() && top()->property("project").isValid(); }));
  ASSERT_EQ(store.projects.size(), 1u);
  // Ids and OZ are copied as strings, and the project is looked up by id again after later steps,
  // so no check depends on a reference taken before a change.
  const std::string projectId = store.projects[0].id;
  const std::string firstOz = store.projects[0].positions.at(0).oz;

  // "Aufmaß" → "Neues Aufmaßblatt": the sheet page opens.
  showTab("Aufmaß");
  click(in(tab(), "newSheet"));
  ASSERT_TRUE(waitFor([&] { return sheetPage() != nullptr; }));
  ui::SheetPageModel* sheet = sheetPage();
  // Remembered to prove later that leaving the plan editor comes back to this same page, not to a
  // new one.
  QQuickItem* sheetItem0 = top();
  EXPECT_EQ(sheet->title(), "Aufmaßblatt AB-001");
  EXPECT_EQ(sheet->stateText(), "Entwurf");
  shot("neues-aufmassblatt");

  // "Bezeichnung", saved once typing stops.
  type(in(top(), "sheetField:title"), "Fundamente Achse 1–3");
  // The field does not write at each key. Reading the store before the pending edit is through
  // would still find the old title.
  ASSERT_TRUE(waitFor([&] { return !sheet->editPending(); }));
  EXPECT_EQ(store.project(projectId)->sheets.at(0).title, "Fundamente Achse 1–3");

  // "Position aus LV": Stück 2, Länge 3,5, Breite 2, Höhe 1,2; then a line by formula.
  const QString oz = QString::fromStdString(firstOz);
  measure(oz, {{"count", "2"}, {"length", "3,5"}, {"width", "2"}, {"height", "1,2"}});
  measure(oz, {}, "4 * 2,5 * 1,2 - 0,6");
  EXPECT_EQ(overText, "");
  // The change orders' positions: 02.0010 within its quantity, 03.0010 at
  // 12,5 of 5 m, which the dialog warns of before it is taken.
  measure("02.0010", {}, "3 * (2 + 1,5) * 0,8");
  EXPECT_EQ(overText, "");
  measure("03.0010", {}, "12,5");
  EXPECT_EQ(overText,
            "LV-Menge um 7,5 m überschritten. Über 110 %: Preisanpassung nach § 2 Abs. 3 VOB/B "
            "prüfen.");
  const Project* p = store.project(projectId);
  // Four lines on three positions: 2 × 3,5 × 2 × 1,2 = 16,8 and 4 × 2,5 × 1,2 - 0,6 = 11,4 on the
  // first, then 3 × 3,5 × 0,8 = 8,4 and the plain 12,5. The amounts in the PDF, on the invoice and
  // in the MPEL all follow from these.
  ASSERT_EQ(p->measurements.size(), 4u);
  EXPECT_EQ(p->measurements[0].quantity, Decimal::parse("16.8"));
  EXPECT_EQ(p->measurements[1].quantity, Decimal::parse("11.4"));
  EXPECT_EQ(p->measurements[2].oz, "02.0010");
  EXPECT_EQ(p->measurements[2].quantity, Decimal::parse("8.4"));
  EXPECT_EQ(p->measurements[3].oz, "03.0010");
  EXPECT_EQ(p->measurements[3].quantity, Decimal::parse("12.5"));
  // Lines are kept in the project, not inside the sheet; the sheet's id on the line is what ties
  // them together.
  for (const MeasurementRecord& m : p->measurements)
    EXPECT_EQ(m.sheetId, std::optional(p->sheets.at(0).id));
  shot("positionen");

  // "Fotos hinzufügen" with a picture of 3000 × 2000, then "Beschreiben".
  QImage picture(3000, 2000, QImage::Format_RGB32);
  picture.fill(QColor(120, 144, 156));
  const fs::path photoFile = out / "Schalung.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(photoFile.string()), "PNG"));
  // Fetched now for the photos, and used again after the release to add a plan directly, past the
  // buttons of the page.
  auto* files = top()->property("files").value<ui::SheetFilesModel*>();
  ASSERT_NE(files, nullptr);
  click(in(top(), "addPhotos"));
  choose(in(top(), "photoPicker"), photoFile);
  ASSERT_TRUE(waitFor([&] { return store.project(projectId)->sheets.at(0).photos.size() == 1; }));
  // A PNG went in, yet the stored name ends in .jpg: the name follows the stored picture, not the
  // chosen file.
  EXPECT_EQ(store.project(projectId)->sheets.at(0).photos[0].name, "Schalung.jpg");
  click(in(top(), "photoDescribe:0"));
  QObject* photoDialog = in(top(), "photoDialog");
  ASSERT_TRUE(opened(photoDialog));
  in(photoDialog, "photoCaption")->setProperty("text", "Schalung Achse 2");
  in(photoDialog, "photoOz")->setProperty("oz", oz);
  shot("foto-beschreiben");
  QMetaObject::invokeMethod(photoDialog, "accept");
  ASSERT_TRUE(waitFor([&] { return !photoDialog->property("visible").toBool(); }));
  // The caption and the OZ are set on the dialog's fields and reach the store through accept, so
  // they are read only after the dialog has gone.
  const SheetPhoto& described = store.project(projectId)->sheets.at(0).photos.at(0);
  EXPECT_EQ(described.caption, "Schalung Achse 2");
  EXPECT_EQ(described.oz, firstOz);

  // "Plan hinzufügen" with a PDF: the editor opens; on page 2 a pin, an
  // area of four points, a line of two and a text.
  const fs::path planFile = corpora /
                            "gaeb/da-xml-3.3-pruefdateien/bauausfuehrung/"
                            "Ausdruck-Musterdatei-Bauausfuehrung-GAEB-DA-XML-3.3-06-01-2021.pdf";
  click(in(top(), "addPlan"));
  choose(in(top(), "planPicker"), planFile);
  ui::PlanEditorModel* plan = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        // Taken anew on each try, since the page on top changes from the sheet to the editor while
        // waiting. The longer limit leaves time for reading the PDF.
        plan = top() ? top()->property("editor").value<ui::PlanEditorModel*>() : nullptr;
        return plan && plan->loaded();
      },
      30000));
  ASSERT_GE(plan->pageCount(), 2);
  ASSERT_TRUE(plan->changePage(2));
  // The new page is waited for like the first one, before the size of the box is taken and used
  // for the taps.
  ASSERT_TRUE(waitFor([&] { return plan->loaded(); }, 30000));
  auto* box = top()->property("box").value<QQuickItem*>();
  ASSERT_NE(box, nullptr);
  // Taps are given as points in the box together with the box's size, so 0.3 * w stands for the
  // same place on the plan whatever the window measures.
  const double w = box->width(), h = box->height();
  plan->setTool("pin");
  plan->setOz(oz);
  plan->tap(0.3 * w, 0.3 * h, w, h, 1);
  // The chosen OZ belongs to the editor and not to one mark, so it is cleared here to keep the
  // following marks from being drawn under the pin's position.
  plan->setOz("");
  plan->setTool("area");
  for (auto [x, y] : {std::pair{0.5, 0.5}, {0.7, 0.5}, {0.7, 0.7}, {0.5, 0.7}})
    plan->tap(x * w, y * h, w, h, 1);
  // A pin is complete with one tap. An area or a line collects taps until finish() closes it, so
  // finish() has to come before the next tool is set.
  ASSERT_TRUE(plan->finish());
  plan->setTool("line");
  plan->tap(0.1 * w, 0.8 * h, w, h, 1);
  plan->tap(0.4 * w, 0.8 * h, w, h, 1);
  ASSERT_TRUE(plan->finish());
  ASSERT_TRUE(plan->addText("Achse 2", 0.2 * w, 0.1 * h, w, h));
  settle(300);
  shot("plan-markiert");
  // Read while the editor is still open: the marks are in the store without a separate step to
  // save them. Their order is that of drawing, so marks[0] is the pin and marks[1] the area.
  const SheetPlan& marked = store.project(projectId)->sheets.at(0).plans.at(0);
  EXPECT_EQ(marked.page, 2);
  ASSERT_EQ(marked.marks.size(), 4u);
  EXPECT_EQ(marked.marks[0].oz, firstOz);
  EXPECT_EQ(marked.marks[1].points.size(), 4u);
  QMetaObject::invokeMethod(shell, "pop");
  settle(300);
  ASSERT_EQ(top(), sheetItem0);

  // "Aufmaßblatt als PDF", saved and read by pdftotext.
  p = store.project(projectId);
  // The project is looked up again because photo, caption and plan were stored since. The name
  // built here is used for the PDF, for the D11 file and to recognise the invoice's attachment.
  const std::string base = sheetFileName(*p, p->sheets.at(0));
  QQuickItem* sheetItem = top();
  click(in(top(), "sheetPdf"));
  // The page must have changed before its pdf property is asked for; the property is null on a
  // page without one, and also until the document is there.
  ASSERT_TRUE(waitFor([&] { return top() != sheetItem && !top()->property("pdf").isNull(); }));
  EXPECT_EQ(top()->property("fileName").toString().toStdString(), base + ".pdf");
  shot("aufmassblatt-pdf");
  const fs::path pdf = out / (base + ".pdf");
  click(in(top(), "pdfSave"));
  saveAs(top()->property("saveDialog").value<QObject*>(), pdf);
  const std::string text =
      testing::runTool("pdftotext -layout " + testing::shellQuote(pdf.string()) + " -").output;
  // Searches the title only up to its dash, so the check does not depend on how the extracted text
  // carries that character.
  EXPECT_NE(text.find("Fundamente Achse 1"), std::string::npos) << text;
  EXPECT_NE(text.find(firstOz), std::string::npos);
  // 28,2 m3 × 45,50 + 8,4 m3 × 80,00 + 12,5 m × 60,00
  EXPECT_NE(
      singleSpaced(text).find("Leistung dieses Aufmaßblatts netto (vor Nachlässen): 2.705,10 €"),
      std::string::npos)
      << text;
  QMetaObject::invokeMethod(shell, "pop");
  settle(300);
  ASSERT_EQ(top(), sheetItem);

  // "Als D11 speichern".
  QObject* menu = in(top(), "sheetMenu");
  QMetaObject::invokeMethod(menu, "open");
  ASSERT_TRUE(opened(menu));
  // The menu entry is fired through its signal, with the menu open as it would be for a user.
  QMetaObject::invokeMethod(in(menu, "sheetD11"), "triggered");
  const fs::path d11 = out / (base + ".d11");
  saveAs(top()->property("d11Dialog").value<QObject*>(), d11);
  // Only the first two bytes are compared here. The content gets its test further down, when the
  // MPEL tab reads this same file as the checked quantities.
  EXPECT_EQ(testing::fileBytes(d11).substr(0, 2), "00");
  EXPECT_NE(notices.last().find("Rechenansätze als D11 (REB-VB 23.003) gespeichert"),
            std::string::npos)
      << notices.last();
  shot("d11-gespeichert");

  // "Prüfen und freigeben", confirmed.
  click(in(top(), "sheetRelease"));
  QObject* confirm = in(top(), "sheetConfirm");
  ASSERT_TRUE(opened(confirm));
  EXPECT_TRUE(confirm->property("title").toString().startsWith("Aufmaßblatt AB-001 freigeben?"));
  QMetaObject::invokeMethod(confirm, "accept");
  // Accepting the dialog starts the release; the state follows later. The lock and the invoice
  // button are checked only after it.
  ASSERT_TRUE(waitFor([&] { return sheet->state() == "released"; }));
  EXPECT_TRUE(in(top(), "sheetLock")->property("visible").toBool());
  EXPECT_TRUE(in(top(), "sheetInvoice")->property("visible").toBool());
  shot("freigegeben");
  EXPECT_EQ(store.project(projectId)->sheets.at(0).status, SheetStatus::released);
  // A plan the repository refuses (the sheet is locked now) opens no editor.
  int added = -1;
  // The list and the result are parameters and not captures: the lambda is gone at the end of this
  // statement, while the coroutine may still be waiting and keeps its parameters in its own frame.
  // The -1 tells "not finished" from the 0 of "nothing added".
  [](QCoro::Task<int> adding, int& out) -> QCoro::Task<> {
    out = co_await adding;
  }(files->addPlanFiles({QString::fromStdString(planFile.string())}), added);
  ASSERT_TRUE(waitFor([&] { return added >= 0; }, 30000));
  EXPECT_EQ(added, 0);
  EXPECT_EQ(notices.last(), "Aufmaßblatt AB-001 ist freigegeben und gesperrt.");
  // Gives an editor opened by mistake the time to appear; without the pause the next check could
  // pass too early.
  settle(300);
  EXPECT_EQ(top(), sheetItem);

  // "Rechnung erstellen" with both attachments: the editor on the draft.
  click(in(top(), "sheetInvoice"));
  QObject* invoiceDialog = dialog("sheetInvoiceDialog");
  ASSERT_NE(invoiceDialog, nullptr);
  auto* choice = invoiceDialog->property("model").value<ui::SheetInvoiceDialogModel*>();
  // Both attachments are on from the start, so the test sets nothing here, and the two file names
  // further down rest on these defaults.
  ASSERT_TRUE(choice && choice->attachSheets() && choice->attachMpel());
  shot("rechnung-aus-aufmassblatt");
  choice->finish(1);
  // The draft opens only after the attached PDFs were made, hence the long limit.
  ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }, 30000));
  settle(500);
  shot("rechnungsentwurf");
  ui::DocPageModel* draft = editor();
  std::vector<std::string> names;
  for (const Attachment& a : store.attachments("doc", draft->doc().id)) names.push_back(a.name);
  // The whole list is compared, so order and number count too: the sheet first, then the MPEL,
  // whose "1. AZ" appears as 1_AZ in the name.
  EXPECT_EQ(names, (std::vector<std::string>{base + ".pdf",
                                             "MPEL_1_AZ_" + fileNamePart(p->number) + ".pdf"}));
  newRecipient({{"contactName", "Stadtwerke Musterstadt"},
                {"contactStreet", "Am Markt 1"},
                {"contactPostcode", "50667"},
                {"contactCity", "Köln"},
                {"contactEmail", "bau@stadtwerke.example"}},
               "empfaenger-neu");
  click(in(top(), "docFinalize"));
  confirmTop();
  ASSERT_TRUE(waitFor([&] { return draft->doc().isFinal(); }));
  shot("rechnung-abgeschlossen");

  // The card "Aufmaßblätter (1)" on the invoice opens the sheet, now billed.
  QQuickItem* editorItem = top();
  QObject* card = nullptr;
  // The editor's rows exist once scrolled to, as a user scrolls down.
  QObject* body = in(editorItem, "docBody");
  // Goes down in steps of 200 until the card exists. The height is read at each step, because it
  // can change as further rows are created.
  for (double y = 0; !card && y < body->property("contentHeight").toDouble(); y += 200) {
    body->setProperty("contentY", y);
    settle(50);
    card = testing::findItem(editorItem, "docSheets");
  }
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->property("title").toString(), "Aufmaßblätter (1)");
  QQuickItem* row = testing::findItem(editorItem, "docSheet:0");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(in(row, "docSheetTitle")->property("text").toString(), "AB-001 Fundamente Achse 1–3");
  EXPECT_EQ(in(row, "docSheetAmount")->property("text").toString(), "2.705,10 €");
  click(row);
  // This opens a second sheet page above the editor with a model of its own, while the earlier
  // page still lies further down. Both conditions are needed, as the click takes effect later.
  ASSERT_TRUE(waitFor([&] { return top() != editorItem && sheetPage() != nullptr; }));
  ASSERT_TRUE(waitFor([&] { return sheetPage()->state() == "billed"; }));
  EXPECT_EQ(in(top(), "sheetState")->property("text").toString(), "Abgerechnet");
  EXPECT_TRUE(in(top(), "sheetInvoiceTile")->property("visible").toBool());
  shot("abgerechnet");
  EXPECT_EQ(sheet->state(), "billed");  // the sheet page below follows too

  // Tab "MPEL": the billed quantities from the invoice, the checked ones
  // from the saved D11 file; the exports.
  while (top() && !top()->property("tabBar").isValid()) {
    QMetaObject::invokeMethod(shell, "pop");
    settle(300);
  }
  ASSERT_NE(top(), nullptr);
  showTab("MPEL");
  QObject* mpelTab = tab();
  auto* mpel = mpelTab->property("mpel").value<ui::MpelTabModel*>();
  ASSERT_NE(mpel, nullptr);
  EXPECT_EQ(mpel->columns()[0].toMap()["status"], "aus Korvane");
  click(in(mpelTab, "mpelLoad:2"));
  choose(mpelTab->property("d11Dialog").value<QObject*>(), d11);
  EXPECT_TRUE(mpel->columns()[2].toMap()["status"].toString().startsWith(
      QString::fromStdString(d11.filename().string())));
  // Checked as billed; 03.0010 is over its quantity.
  const MpelReport* checked = mpel->mpel();
  ASSERT_NE(checked, nullptr);
  std::vector<std::pair<MpelIssueKind, std::string>> issues;
  for (const MpelIssue& i : checked->issues) issues.emplace_back(i.kind, i.oz);
  // Comparing the complete list also proves what is absent: billed and checked quantities agree on
  // all positions, and 03.0010 is the one entry.
  EXPECT_EQ(
      issues,
      (std::vector<std::pair<MpelIssueKind, std::string>>{{MpelIssueKind::surplus, "03.0010"}}));
  bool listed = false;
  // The report is a list of sections, each with its own lines, so all sections are searched: 12,5
  // of 5 is 250 %, and 12,5 - 5 leaves 7,5.
  for (const QVariant& section : mpel->report())
    for (const QVariant& line : section.toMap()["lines"].toList())
      listed = listed ||
               line.toString().contains("03.0010: 12,500 von 5,000 m (250,0 %), Mehrmenge 7,500");
  EXPECT_TRUE(listed);
  shot("mpel");
  const std::string fileBase = ui::mpelFileBase(*store.project(projectId));
  EXPECT_EQ(fileBase, "MPEL_Neubau_Lagerhalle_Nord_-_Nachtragsauftrag");
  for (const char* kind : {"csv", "json", "xlsx", "txt"}) {
    // A QML function without declared types takes its arguments as QVariant; with a plain QString
    // the call would not find the method.
    QMetaObject::invokeMethod(mpelTab, "exportAs", Q_ARG(QVariant, QString(kind)));
    const std::string name = mpel->exportFile(kind)["fileName"].toString().toStdString();
    EXPECT_EQ(name, fileBase + (std::string(kind) == "txt" ? "_Pruefbericht.txt"
                                                           : "." + std::string(kind)));
    saveAs(mpelTab->property("saveDialog").value<QObject*>(), out / name);
  }
  // Python's csv, json and openpyxl read the exports: the JSON rows carry
  // the CSV's columns as keys, the workbook its header; each has 03.0010's surplus.
  const std::string script =
      "import csv, json, sys, openpyxl\n"
      "base = sys.argv[1]\n"
      "rows = list(csv.DictReader(open(base + '.csv', encoding='utf-8-sig'), delimiter=';'))\n"
      "head = list(rows[0].keys())\n"
      "data = json.load(open(base + '.json', encoding='utf-8'))\n"
      "assert all(list(r.keys()) == head for r in data['zeilen']), 'json keys'\n"
      "book = openpyxl.load_workbook(base + '.xlsx')\n"
      "sheet = list(book['MPEL'].iter_rows(values_only=True))\n"
      "assert list(sheet[0]) == head, 'xlsx head'\n"
      "print(len(rows), len(data['zeilen']), len(sheet) - 2)\n"
      "print([r['Mehrmenge'] for r in rows if r['OZ'] == '03.0010'],\n"
      "      [r['Mehrmenge'] for r in data['zeilen'] if r['OZ'] == '03.0010'],\n"
      "      [float(r[11]) for r in sheet[1:] if r[0] == '03.0010'],\n"
      "      [r[2] for r in book['Prüfbericht'].iter_rows(values_only=True) if r[1] == "
      "'03.0010'][0][:30])\n";
  const auto read =
      testing::runTool(testing::debianPython() + " -c " + testing::shellQuote(script) + " " +
                       testing::shellQuote((out / fileBase).string()));
  EXPECT_EQ(read.exitCode, 0) << read.output;
  // The report line is cut to 30 characters, which ends just after the "%), " searched for here.
  EXPECT_NE(read.output.find("3 3 3\n['7,5'] ['7.5'] [7.5] 12,500 von 5,000 m (250,0 %), "),
            std::string::npos)
      << read.output;
  const std::string reportText = testing::fileBytes(out / (fileBase + "_Pruefbericht.txt"));
  // The text report adds the value of the surplus: 7,5 m × 60,00 = 450,00 €.
  EXPECT_NE(reportText.find("03.0010: 12,500 von 5,000 m (250,0 %), Mehrmenge 7,500, 450,00 €"),
            std::string::npos)
      << reportText;
  QQuickItem* projectPage = top();
  QMetaObject::invokeMethod(mpelTab, "exportAs", Q_ARG(QVariant, QString("pdf")));
  // Unlike the other formats, pdf opens a preview page first, and the file is saved from there.
  ASSERT_TRUE(
      waitFor([&] { return top() != projectPage && !top()->property("pdf").isNull(); }, 30000));
  const std::string mpelName = top()->property("fileName").toString().toStdString();
  EXPECT_EQ(mpelName, "MPEL_Mengenpreisermittlung_" + fileNamePart(p->number) + ".pdf");
  click(in(top(), "pdfSave"));
  saveAs(top()->property("saveDialog").value<QObject*>(), out / mpelName);
  const std::string mpelText =
      testing::runTool("pdftotext -layout " + testing::shellQuote((out / mpelName).string()) + " -")
          .output;
  EXPECT_NE(mpelText.find(firstOz), std::string::npos) << mpelText.substr(0, 400);
  shot("mpel-pdf");
  QMetaObject::invokeMethod(shell, "pop");
  settle(300);
  // Keeps the finished data next to the exports. An earlier run may have left a copy there, and
  // copying without the overwrite option would then fail.
  fs::copy_file(databaseLocation(), out / "korvane.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane
