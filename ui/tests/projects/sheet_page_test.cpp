// The measurement sheet page through its model, and its view offscreen.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>

#include "core/src/base/de_format.h"
#include "core/tests/support/event_loop.h"
#include "data/src/sheet_pdf.h"
#include "ui/projects/plan_markup_ui.h"
#include "ui/projects/sheet_page.h"
#include "ui/tests/find_item.h"
#include "ui/tests/projects/project_fixture.h"

namespace korvane::ui {
namespace {

// Checks the measurement sheet page from both sides: its model's states, edits, figures and
// exports, and its QML views loaded offscreen. Model tests seed a project and sheet, open a
// SheetPageModel on their ids and compare what it offers with what the store holds. Several tests
// change the store behind an open model, which must then follow the stored state or refuse its own
// write. The view tests build a line of QML around the same ids and look up items in the loaded
// page.
class SheetPage : public testing::ProjectScreens {
 protected:
  // Both ids are set before componentComplete(), so the model has its project and sheet when it
  // finishes setting up. The order is the one the QML engine would keep.
  std::unique_ptr<SheetPageModel> open(const std::string& projectId, const std::string& sheetId) {
    auto m = std::make_unique<SheetPageModel>();
    m->classBegin();
    m->setStoreContext(context.get());
    m->setProjectId(QString::fromStdString(projectId));
    m->setSheetId(QString::fromStdString(sheetId));
    m->componentComplete();
    return m;
  }
  // Reads from the store and not from the model, so a test sees what was really saved. Project and
  // sheet must exist, as both pointers are followed unchecked.
  const MeasurementSheet& stored(const std::string& projectId, const std::string& sheetId) {
    return *store().project(projectId)->sheetOf(sheetId);
  }
  void signIn(Role role) {
    store().session = SyncSession{.user = {.email = "kim@example.de", .role = role}};
  }
  // Returns "-" for a label that is not listed, which keeps a missing fact apart from one with an
  // empty value.
  static std::string factOf(const SheetPageModel& m, const char* label) {
    for (const QVariant& f : m.facts())
      if (f.toMap()["label"].toString() == label)
        return f.toMap()["value"].toString().toStdString();
    return "-";
  }
};

TEST_F(SheetPage, StatesOfferWhatTheRoleMay) {
  const std::string id = project().id;
  const std::string draftId = sheet(id, "AB-001", false);
  const std::string releasedId = sheet(id, "AB-002", true);
  struct Case {
    std::optional<Role> role;
    bool released;
    bool editable, release, invoice, reopen;
    const char* hint;
  };
  // No session at all carries full rights. Staff may edit a draft but not release it, and are told
  // who may; the tax adviser may do neither and gets no hint. A released sheet is not editable in
  // any row, and staff may invoice it but not reopen it.
  const Case cases[] = {
      {std::nullopt, false, true, true, false, false, ""},
      {Role::staff, false, true, false, false, false, "Freigeben dürfen Inhaber und Buchhaltung."},
      {Role::taxAdvisor, false, false, false, false, false, ""},
      {Role::accounting, false, true, true, false, false, ""},
      {std::nullopt, true, false, false, true, true, ""},
      {Role::staff, true, false, false, true, false, ""},
      {Role::taxAdvisor, true, false, false, false, false, ""},
  };
  for (const Case& c : cases) {
    // Cleared on each pass, since a row without a role may follow one that signed in.
    store().session.reset();
    if (c.role) signIn(*c.role);
    auto m = open(id, c.released ? releasedId : draftId);
    SCOPED_TRACE(std::string(c.role ? name(*c.role) : "none") + (c.released ? " released" : ""));
    EXPECT_EQ(m->editable(), c.editable);
    EXPECT_EQ(m->showRelease(), c.release);
    EXPECT_EQ(m->showInvoice(), c.invoice);
    EXPECT_EQ(m->showReopen(), c.reopen);
    EXPECT_EQ(m->releaseHint().toStdString(), c.hint);
    EXPECT_EQ(m->state(), c.released ? "released" : "draft");
    // The lock text follows the sheet's state alone and is the same for all roles.
    EXPECT_EQ(m->lockText().toStdString(),
              c.released ? "Freigegeben und gesperrt. Zum Ändern die Freigabe zurücknehmen." : "");
  }
}

TEST_F(SheetPage, InvoicedAndBilledLockTexts) {
  const std::string id = project().id;
  const std::string sheetId = sheet(id, "AB-001", true);
  ContactRecord& c = customer();
  change(id, [&](Project& p) { p.contactId = c.id; });
  Project copy = *store().project(id);
  SalesDoc& draft = store().createSheetInvoice(copy, {sheetId}, false);
  // The id is copied out, and the document is fetched anew by it further down, so the reference
  // returned above is not needed again.
  const std::string docId = draft.id;
  auto m = open(id, sheetId);
  EXPECT_EQ(m->state(), "invoiced");
  EXPECT_EQ(factOf(*m, "Rechnung"), "Entwurf");
  EXPECT_EQ(m->lockText(), "Steht in einem Rechnungsentwurf. Zum Ändern erst den Entwurf löschen.");
  // While the draft exists, neither a second invoice nor the way back to a draft sheet is offered,
  // although the sheet has been released.
  EXPECT_FALSE(m->showInvoice());
  EXPECT_FALSE(m->showReopen());
  EXPECT_EQ(m->invoiceTile()["docId"].toString().toStdString(), docId);
  EXPECT_EQ(m->invoiceTile()["status"], "draft");
  SalesDoc d = *store().doc(docId);
  store().books().applyContact(d, c);
  // The contact is put into a copy of the document, so it has to be saved before the document is
  // finalised.
  store().saveDoc(d);
  store().finalizeDoc(d);
  // The model was opened while the invoice was still a draft, so it has to pick up the new state
  // by itself.
  EXPECT_EQ(m->state(), "billed");
  EXPECT_EQ(m->stateText(), "Abgerechnet");
  EXPECT_EQ(m->lockText(),
            "Abgerechnet und festgeschrieben. Änderungen nur über ein Storno der Rechnung.");
  // Just the change is checked; what the fact reads after finalising is left open.
  EXPECT_NE(factOf(*m, "Rechnung"), "Entwurf");
}

TEST_F(SheetPage, HeaderEditsSaveOnceTypingStopsAndNumbersAreChecked) {
  const std::string id = project().id;
  const std::string sheetId = sheet(id, "AB-001", false);
  // This second sheet holds the number that one of the cases below tries to take.
  sheet(id, "AB-002", false);
  auto m = open(id, sheetId);
  m->setText("title", "Fundamente");
  m->setText("title", "Fundamente Achse 1–3");
  // Typing leaves the edit pending in the model; the store still has the empty title until it is
  // committed.
  EXPECT_TRUE(m->editPending());
  EXPECT_EQ(stored(id, sheetId).title, "");
  // Commits at once, so the test need not wait for the pause in typing.
  m->commitEdits();
  EXPECT_EQ(stored(id, sheetId).title, "Fundamente Achse 1–3");
  EXPECT_EQ(m->title(), "Aufmaßblatt AB-001 Fundamente Achse 1–3");

  struct Case {
    const char* typed;
    const char* storedNumber;
    const char* notice;
  };
  // The typed text is trimmed first: blanks alone count as empty, and "  AB-007 " is stored as
  // AB-007. The rows share one model, so the third also shows that two refusals do not block a
  // later valid number.
  const Case cases[] = {
      {"  ", "AB-001", "Die Nummer darf nicht leer sein."},
      {"AB-002", "AB-001", "Die Nummer AB-002 hat schon ein anderes Aufmaßblatt."},
      {"  AB-007 ", "AB-007", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    notices->list.clear();
    m->setText("number", c.typed);
    m->commitEdits();
    EXPECT_EQ(stored(id, sheetId).number, c.storedNumber);
    // The accepted number expects an empty text, because the list was cleared and nothing was
    // added to it.
    EXPECT_EQ(notices->last(), c.notice);
  }
}

TEST_F(SheetPage, ARefusedChangeLeavesNothingBehind) {
  const std::string id = project().id;
  const std::string sheetId = sheet(id, "AB-001", false);
  auto m = open(id, sheetId);
  // The sheet comes with one line; its id is kept to show later that the refused deletion left it
  // in place.
  const std::string lineId = store().project(id)->measurements.back().id;
  // Another user releases the sheet meanwhile.
  Project copy = *store().project(id);
  // The release goes past the open model, so each of the four writes below has to be refused
  // according to the stored state, not the one the model was opened with.
  store().releaseSheet(copy, *copy.sheetOf(sheetId));
  const std::string locked = "Aufmaßblatt AB-001 ist freigegeben und gesperrt.";

  // Typing itself is not refused; the lock is met when the edit is committed.
  m->setText("title", "Neu");
  m->commitEdits();
  EXPECT_EQ(notices->last(), locked);
  EXPECT_TRUE(notices->lastIsError());
  // Cleared between the attempts, so that last() cannot return the notice of the one before.
  notices->list.clear();
  EXPECT_FALSE(m->deleteLine(QString::fromStdString(lineId)));
  EXPECT_EQ(notices->last(), locked);
  notices->list.clear();
  EXPECT_FALSE(
      m->applyLine("01.0010", {}, {.oz = "01.0010", .quantity = 7, .date = LocalDateTime::now()}));
  EXPECT_EQ(notices->last(), locked);
  notices->list.clear();
  EXPECT_FALSE(m->setGeo(QVariantMap{{"lat", 50.1}, {"lon", 8.6}, {"source", "manuell"}}));
  EXPECT_EQ(notices->last(), locked);

  // A quick measurement allowed afterwards stores none of them.
  auto page = this->page(id);
  // Had a refused edit stayed in a working copy of the project, this permitted save would write it
  // along with the new measurement.
  ASSERT_TRUE(
      page->save([](Project& p) { p.measurements.push_back(measured("01.0020", 2)); }, "Aufmaß"));
  const Project& p = *store().project(id);
  EXPECT_EQ(p.sheetOf(sheetId)->title, "");
  EXPECT_FALSE(p.sheetOf(sheetId)->geo);
  // Two lines: the original one, whose deletion was refused, and the quick measurement. The
  // refused line with quantity 7 is not among them.
  ASSERT_EQ(p.measurements.size(), 2u);
  EXPECT_EQ(p.measurements[0].id, lineId);
  EXPECT_EQ(p.measurements[1].oz, "01.0020");
  // The model drops the typed title too and shows the stored one again.
  EXPECT_EQ(m->header()["title"].toString(), "");
}

TEST_F(SheetPage, PositionFiguresAndAlerts) {
  const std::string id = project().id;
  const std::string sheetId = sheet(id, "AB-001", false, "01.0010", 60);
  change(id, [&](Project& p) {
    p.measurements.push_back(measured("01.0010", 50));          // counts, no sheet
    p.measurements.push_back(measured("09.9999", 3, sheetId));  // not in the LV
  });
  auto m = open(id, sheetId);
  // Lines are grouped by OZ, and only those of this sheet make a position. The 50 without a sheet
  // enter the cumulated figure but get no entry of their own.
  ASSERT_EQ(m->positions().size(), 2);
  // Collects a position's figures by label, so the checks do not depend on their order. A label
  // that is missing reads as an empty text without alert.
  auto figures = [&](int i) {
    std::map<std::string, std::pair<std::string, bool>> out;
    for (const QVariant& f : m->positions()[i].toMap()["figures"].toList())
      out[f.toMap()["label"].toString().toStdString()] = {
          f.toMap()["value"].toString().toStdString(), f.toMap()["alert"].toBool()};
    return out;
  };
  auto lv = figures(0);
  EXPECT_EQ(m->positions()[0].toMap()["heading"], "01.0010  Mauerwerk KS 24 cm");
  // 60 on this sheet and 50 before it make 110 of the 100 m2 in the bill of quantities. Going over
  // raises the alert here and on the remainder, 100 - 110 = -10.
  EXPECT_EQ(lv["kumuliert"], std::make_pair(std::string("110 m2 (110,0 %)"), true));
  EXPECT_EQ(lv["Rest zum LV"], std::make_pair(std::string("-10 m2"), true));
  // Earlier quantities leave out this sheet's own 60.
  EXPECT_EQ(lv["bisher aufgemessen"].first, "50 m2");
  // 60 m2 at a unit price of 50 make 3000; the earlier 50 m2 do not count towards this sheet's
  // amount.
  EXPECT_EQ(lv["Betrag dieses Blatts"].first, eur(3000));
  auto out = figures(1);
  EXPECT_EQ(m->positions()[1].toMap()["heading"], "09.9999  nicht im LV");
  // Without an entry in the bill of quantities there is no unit, hence the trailing blank, and no
  // percentage. The negative remainder raises no alert; a warning on the position tells the reason
  // instead.
  EXPECT_EQ(out["kumuliert"], std::make_pair(std::string("3 "), false));
  EXPECT_EQ(out["Rest zum LV"], std::make_pair(std::string("-3 "), false));
  const QVariantList warnings = m->positions()[1].toMap()["warnings"].toList();
  ASSERT_FALSE(warnings.isEmpty());
  EXPECT_EQ(warnings[0].toMap()["text"], "OZ 09.9999 steht nicht im Leistungsverzeichnis.");
  EXPECT_TRUE(warnings[0].toMap()["warning"].toBool());
  // Both lines of the sheet count, including the one outside the bill of quantities, but not the
  // one without a sheet.
  EXPECT_EQ(factOf(*m, "Zeilen"), "2");

  // Deleting a line takes effect at once and is logged with its quantity.
  const QString lineId = m->positions()[1].toMap()["lines"].toList()[0].toMap()["id"].toString();
  EXPECT_TRUE(m->deleteLine(lineId));
  // That was the only line of 09.9999, so its position goes with it.
  EXPECT_EQ(m->positions().size(), 1);
}

TEST_F(SheetPage, ReleaseQuestionReopenHistoryAndDelete) {
  const std::string id = project().id;
  const std::string empty = sheet(id, "AB-001", false);
  // The helper gives the sheet a line, so the lines are erased to get an empty sheet.
  change(id, [&](Project& p) { std::erase_if(p.measurements, [](auto&) { return true; }); });
  auto m = open(id, empty);
  // With no lines there is nothing to export, so D11 is not offered.
  EXPECT_FALSE(m->canD11());
  EXPECT_EQ(factOf(*m, "Zeilen"), "0");
  QVariantMap q = m->releaseQuestion();
  EXPECT_EQ(q["problems"].toStringList(), QStringList{"Das Blatt hat keine Aufmaßzeilen."});
  ASSERT_EQ(m->history().size(), 1);
  EXPECT_TRUE(m->history()[0].startsWith("Angelegt "));

  ASSERT_TRUE(
      m->applyLine("01.0010", {}, {.oz = "01.0010", .quantity = 4, .date = LocalDateTime::now()}));
  // The question is a snapshot and has to be asked again once the line exists.
  q = m->releaseQuestion();
  EXPECT_EQ(q["title"], "Aufmaßblatt AB-001 freigeben?");
  EXPECT_TRUE(q["message"].toString().startsWith("1 Zeile, Leistung "));
  // The part about notes is left out when there are none, not shown with a zero.
  EXPECT_FALSE(q["message"].toString().contains("Hinweise"));
  ASSERT_TRUE(m->release());
  EXPECT_EQ(m->state(), "released");
  // The reason is trimmed and then appears in the history next to the withdrawn release.
  ASSERT_TRUE(m->reopen("  Maß falsch "));
  EXPECT_EQ(m->state(), "draft");
  ASSERT_GE(m->history().size(), 2);
  // The newest entry stands first, so index 0 is the reopening.
  EXPECT_TRUE(m->history()[0].contains(" · Freigabe zurückgenommen · Maß falsch"));
  // The counts take their own grammatical number: 1 Zeile, but 0 Fotos and 0 Plänen.
  EXPECT_EQ(m->deleteQuestion()["message"], "AB-001 mit 1 Zeile, 0 Fotos und 0 Plänen löschen?");
  bool closed = false;
  // Connected directly, the lambda runs while the signal is emitted, so the flag can be checked
  // right after deleteSheet() without turning the event loop.
  QObject::connect(m.get(), &SheetPageModel::closed, [&] { closed = true; });
  ASSERT_TRUE(m->deleteSheet());
  EXPECT_TRUE(closed);
  EXPECT_FALSE(m->found());
}

TEST_F(SheetPage, LocationAndD11File) {
  const std::string id = project().id;
  const std::string sheetId = sheet(id, "AB-001", false);
  auto m = open(id, sheetId);
  // A null value stands for "no location", both when read and, further down, when set.
  EXPECT_TRUE(m->geo().isNull());
  ASSERT_TRUE(m->setGeo(QVariantMap{{"lat", 50.1109}, {"lon", 8.682127}, {"source", "gps"}}));
  ASSERT_TRUE(stored(id, sheetId).geo);
  EXPECT_DOUBLE_EQ(stored(id, sheetId).geo->lat, 50.1109);
  EXPECT_EQ(m->geo().toMap()["source"], "gps");
  // The log writes coordinates with six decimals, so 50.1109 appears as 50.110900.
  EXPECT_EQ(store().auditFor(id).back().action,
            "Aufmaßblatt AB-001 Standort 50.110900, 8.682127 (gps)");
  ASSERT_TRUE(m->setGeo(QVariant()));
  EXPECT_FALSE(stored(id, sheetId).geo);
  EXPECT_EQ(store().auditFor(id).back().action, "Aufmaßblatt AB-001 Standort entfernt");

  ASSERT_TRUE(m->canD11());
  const QVariantMap file = m->d11();
  EXPECT_EQ(file["fileName"].toString().toStdString(),
            sheetFileName(*store().project(id), stored(id, sheetId)) + ".d11");
  // The file name writes ss where the page title has ß.
  EXPECT_TRUE(file["fileName"].toString().startsWith("Aufmassblatt_AB-001_"));
  const QByteArray bytes = file["bytes"].toByteArray();
  EXPECT_TRUE(bytes.contains("\r\n"));
  // A remainder of 0 also shows that the last line has its line end: one line is 82 bytes, two are
  // 164.
  EXPECT_EQ(bytes.size() % 82, 0);  // 80 columns and CR LF per line
  // A file that was not saved gets no notice; the success message waits for true.
  m->d11Saved(false);
  EXPECT_TRUE(notices->list.empty());
  m->d11Saved(true);
  EXPECT_EQ(notices->last(), "1 Rechenansatz als D11 (REB-VB 23.003) gespeichert");
  EXPECT_FALSE(notices->lastIsError());
}

// Loads the real QML pages in place of bare models, with the same helpers to seed the store.
class SheetPageView : public testing::ProjectFirm<testing::DocViewScreens> {
 protected:
  // Turns the event loop until the condition holds, as the pictures checked below become ready
  // some time after load() has returned.
  static bool waitFor(const std::function<bool()>& done) {
    return testing::runLoopUntil(done, 30000);
  }
};

TEST_F(SheetPageView, LoadsFoundAndMissing) {
  Project& p = project();
  const std::string id = p.id;
  const std::string sheetId = sheet(id, "AB-001", false);
  QObject* page =
      load(QString("SheetPage { id: piece; anchors.fill: parent; storeContext: win.ctx; "
                   "projectId: \"%1\"; sheetId: \"%2\" }")
               .arg(QString::fromStdString(id), QString::fromStdString(sheetId)),
           1100, 900);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(testing::findItem(page, "sheetTitle")->property("text").toString(),
            "Aufmaßblatt AB-001");
  EXPECT_FALSE(testing::findItem(page, "sheetMissing")->property("visible").toBool());
  grabInto("sheets", "sheet-page.png");
  // Ids that match nothing must still give a loaded page, which then shows its own text for the
  // missing sheet.
  QObject* gone = load(
      "SheetPage { id: piece; anchors.fill: parent; storeContext: win.ctx; "
      "projectId: \"weg\"; sheetId: \"weg\" }");
  ASSERT_NE(gone, nullptr);
  EXPECT_TRUE(testing::findItem(gone, "sheetMissing")->property("visible").toBool());
}

TEST_F(SheetPageView, PhotosPlansPlanEditorAndMpelLoad) {
  const std::string id = project().id;
  const std::string sheetId = sheet(id, "AB-001", false);
  QImage image(300, 200, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  Project copy = *store().project(id);
  const MeasurementSheet sh = *copy.sheetOf(sheetId);
  const SheetPhoto photo = store().addSheetPhoto(copy, sh, "Achse.jpg", png.toStdString());
  // Read again, so that the plan is added to the project as stored with the photo, not to a copy
  // taken before.
  copy = *store().project(id);
  const SheetPlan plan =
      store().addSheetPlan(copy, *copy.sheetOf(sheetId), "Grundriss.png", png.toStdString());
  // Builds the QML for one component with the project already set. All three placeholders are
  // filled in one pass, so a percent sign inside an inserted text is not taken for another
  // placeholder. The extra part may be empty, as for the last page.
  auto body = [&](const char* type, const QString& more) {
    return QString(
               "%1 { id: piece; anchors.fill: parent; storeContext: win.ctx; projectId: \"%2\"; %3 "
               "}")
        .arg(type, QString::fromStdString(id), more);
  };
  QObject* page =
      load(body("SheetPage", QString("sheetId: \"%1\"").arg(sheetId.c_str())), 1100, 1400);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(testing::findItem(page, "sheetPhotos")->property("title").toString(), "Fotos (1)");
  QObject* dialog = testing::findItem(page, "photoDialog");
  ASSERT_NE(dialog, nullptr);
  // Functions written in QML take their arguments as QVariant, so the index and the flag have to
  // be passed as that type.
  QMetaObject::invokeMethod(dialog, "show", Q_ARG(QVariant, 0), Q_ARG(QVariant, true));
  QObject* picture = testing::findItem(dialog, "photoPicture");
  // The picture must be on screen before the image is grabbed, or the grab would show an
  // unfinished dialog.
  ASSERT_TRUE(waitFor([&] { return picture->property("status") == "shown"; }));
  grabInto("sheets", "photo-dialog.png");
  // An OZ no longer in the bill of quantities stays visible as its own option.
  QObject* oz = testing::findItem(dialog, "photoOz");
  // Reads the property on each call, because the list changes when another OZ is set.
  auto options = [&] { return oz->property("options").toList(); };
  EXPECT_EQ(options().size(), 4);  // none and the three positions
  EXPECT_EQ(options()[0].toMap()["text"], "– keine –");
  EXPECT_EQ(options()[1].toMap()["text"], "01.0010  Mauerwerk KS 24 cm");
  oz->setProperty("oz", "09.9999");
  // The four options grow by one, and the foreign OZ stands right after the empty choice.
  ASSERT_EQ(options().size(), 5);
  EXPECT_EQ(options()[1].toMap()["value"], "09.9999");
  QMetaObject::invokeMethod(dialog, "close");

  QObject* editor =
      load(body("PlanEditorPage", QString("sheetId: \"%1\"; attachmentId: \"%2\"; planPage: 1")
                                      .arg(sheetId.c_str(), plan.attachmentId.c_str())));
  ASSERT_NE(editor, nullptr);
  auto* model = editor->property("editor").value<PlanEditorModel*>();
  // The size is known once the plan has loaded, so the width must not be read earlier.
  ASSERT_TRUE(waitFor([&] { return model->loaded(); }));
  // The plan keeps the 300 pixels of width of the picture it was made from.
  EXPECT_EQ(model->imageWidth(), 300);
  EXPECT_EQ(testing::findItem(editor, "planTitle")->property("text").toString(), "Grundriss.png");
  grabInto("sheets", "plan-editor.png");

  QObject* mpel = load(body("MpelTab", ""));
  ASSERT_NE(mpel, nullptr);
  EXPECT_EQ(testing::findItem(mpel, "mpelStatus:0")->property("text").toString(), "keine Daten");
  grabInto("sheets", "mpel-tab.png");
  (void)photo;
}

}  // namespace
}  // namespace korvane::ui
