// The main road of the project screens, tried as a new user would on a fresh
// data folder whose firm settings are complete: a GAEB tender imported,
// priced, measured, exported as D11, PDF list and X84 bid, billed as a
// cumulative partial invoice, finalised and audited by the client.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <filesystem>
#include <fstream>

#include "core/src/base/de_format.h"
#include "core/tests/support/run_tool.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "ui/documents/documents.h"
#include "ui/documents/review.h"
#include "ui/projects/projects.h"
#include "ui/shell/shell.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/find_item.h"
#include "ui/tests/main_road.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class ProjectsMainRoad : public testing::MainRoad {
 protected:
  fs::path out = testing::testOutDir("ui-projects");

  void SetUp() override {
    MainRoad::SetUp();
    shots = "projects";
  }
  // The project's own fields save once the user leaves them.
  void type(QObject* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    QObject* input = testing::findItem(field, "textInput");
    if (!input) input = testing::findItem(field, "decimalInput");
    if (!input) return MainRoad::type(field, text);
    input->setProperty("text", text);
    QMetaObject::invokeMethod(input, "textEdited");
    QMetaObject::invokeMethod(input, "editingFinished");
  }
  QString notice() {
    return shell()->property("notice").value<QObject*>()->property("text").toString();
  }
  QObject* tab() { return top()->property("currentTab").value<QObject*>(); }
  void showTab(const QString& label) {
    QObject* tabs = top()->property("tabBar").value<QObject*>();
    QObject* button = in(tabs, "tab:" + label);
    QMetaObject::invokeMethod(button, "toggle");
    QMetaObject::invokeMethod(button, "clicked");
    settle(300);
    ASSERT_EQ(tabs->property("currentItem").value<QObject*>(), button);
  }
  // The row of a position in a tab's list, scrolled into view as the user does.
  QObject* row(const QString& prefix, const std::string& oz) {
    QObject* list = tab()->property("list").value<QObject*>();
    auto* model = qobject_cast<QAbstractListModel*>(list->property("model").value<QObject*>());
    int at = -1;
    for (int r = 0; r < model->rowCount(); ++r)
      if (model->data(model->index(r, 0), Qt::UserRole + 2).toString().toStdString() == oz) at = r;
    EXPECT_GE(at, 0) << oz;
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, at),
                              Q_ARG(int, 1 /* ListView.Beginning */));
    QObject* found = nullptr;
    waitFor([&] {
      found = testing::findItem(list, prefix + QString::fromStdString(oz));
      return found != nullptr;
    });
    EXPECT_NE(found, nullptr) << oz;
    return found;
  }
  void quickMeasurement(const std::string& oz, const QString& quantity) {
    QObject* r = row("measureRow:", oz);
    QObject* input = testing::findItem(r, "measureInput");
    if (!input || !input->property("visible").toBool()) {
      click(in(r, "measureToggle"));
      r = row("measureRow:", oz);
      input = in(r, "measureInput");
    }
    type(in(input, "measureQuantity"), quantity);
    click(in(input, "measureAdd"));
  }
  // Scrolls the list or scroll view so that the item stands at its top.
  void scrollTo(QObject* view, QObject* item) {
    QObject* flickable = view;
    if (flickable && !flickable->inherits("QQuickFlickable"))
      flickable = flickable->property("contentItem").value<QObject*>();
    if (!flickable) return;
    auto* target = qobject_cast<QQuickItem*>(item);
    auto* content = flickable->property("contentItem").value<QQuickItem*>();
    if (!target || !content) return;
    const double y = target->mapToItem(content, QPointF(0, 0)).y();
    const double end =
        flickable->property("contentHeight").toDouble() - flickable->property("height").toDouble();
    flickable->setProperty("contentY", std::max(0.0, std::min(y - 16, end)));
    settle();
  }
};

// The tender comes from the sample files.
using ProjectsMainRoadCorpus = ProjectsMainRoad;

TEST_F(ProjectsMainRoadCorpus, NewUserFromGaebToBilledPartialInvoice) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const fs::path tender = corpora /
                          "gaeb/da-xml-3.3-pruefdateien/bauausfuehrung/"
                          "Pruefdatei GAEB DA XML 3.3 - Bauausfuehrung - V 04 04 2024.x83";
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
  Store& store = *startup()->storeContext()->store();
  testing::Notices notices(*startup()->storeContext());

  // "LV-Projekte" → "GAEB-LV importieren" with the tender.
  nav->navigate(ui::kProjectsIndex);
  settle(300);
  QObject* projects = shell->property("destinationPage").value<QObject*>();
  ASSERT_NE(projects, nullptr);
  EXPECT_EQ(in(projects, "pageTitle")->property("text").toString(), "LV-Projekte");
  shot("lv-projekte");
  click(in(projects, "importGaeb"));
  choose(projects->property("importDialog").value<QObject*>(), tender);
  ASSERT_TRUE(waitFor([&] { return top() && top()->property("project").isValid(); }));
  // The one note the import counts is shown behind the notice's details.
  EXPECT_EQ(notices.last(), "27 Positionen importiert, 1 Hinweis");
  EXPECT_EQ(notices.lastDetails(), "Zuschlagsposition 002.001.0030 nicht übernommen");
  EXPECT_FALSE(notices.lastIsError());
  ASSERT_EQ(store.projects.size(), 1u);
  const std::string projectId = store.projects[0].id;
  EXPECT_EQ(store.projectFile(projectId), testing::fileBytes(tender));
  auto* page = top()->property("project").value<ui::ProjectPageModel*>();
  ASSERT_TRUE(page && page->found());
  shot("projekt-lv");

  // The unit prices of two positions.
  const std::string wall = "001.002.0010", floor = "001.003.0010";
  type(in(row("lvRow:", wall), "priceField"), "12,50");
  type(in(row("lvRow:", floor), "priceField"), "8,40");
  ASSERT_TRUE(waitFor([&] { return !page->editPending(); }));
  const Project* p = store.project(projectId);
  auto price = [&](const std::string& oz) {
    for (const ProjectPosition& x : p->positions)
      if (x.oz == oz) return x.unitPrice;
    return Decimal(-1);
  };
  EXPECT_EQ(price(wall), Decimal::parse("12.5"));
  EXPECT_EQ(price(floor), Decimal::parse("8.4"));
  // The provisional position may stay without a price: the header and the
  // bid's question below count alike.
  auto fact = [&](const QString& label) {
    QObject* f = testing::findItem(top(), "fact:" + label);
    return f ? f->property("value").toString().toStdString() : std::string();
  };
  ASSERT_TRUE(waitFor([&] { return fact("ohne Preis") == "24"; })) << fact("ohne Preis");
  shot("einheitspreise");

  // "Aufmaß": quick measurements on both positions.
  showTab("Aufmaß");
  quickMeasurement(wall, "12 * 2,5 * 1,5");
  quickMeasurement(wall, "10");
  quickMeasurement(floor, "2 * 3,5 * 4");
  p = store.project(projectId);
  ASSERT_EQ(p->measurements.size(), 3u);
  EXPECT_EQ(p->measurements[0].quantity, Decimal(45));
  EXPECT_EQ(p->measurements[0].formula, "12 * 2,5 * 1,5");
  EXPECT_EQ(p->measurements[2].quantity, Decimal(28));
  row("measureRow:", wall);
  shot("aufmass");

  // "Aufmaß als D11" and "Aufmaß als PDF", saved.
  QObject* measureTab = tab();
  QMetaObject::invokeMethod(measureTab->property("list").value<QObject*>(),
                            "positionViewAtBeginning");
  settle();
  // The tender's OZs (3 + 3 + 4 digits) are longer than the nine places of a
  // D11 OZ: not one record fits, so no file is offered and the notice says why.
  const fs::path d11 = out / ("Aufmass_" + fileNamePart(p->name) + ".d11");
  fs::remove(d11);  // an earlier run's file would not tell
  const std::size_t noticesBefore = notices.list.size();
  click(in(measureTab, "exportD11"));
  ASSERT_TRUE(waitFor([&] { return notices.list.size() > noticesBefore; }));
  EXPECT_TRUE(notices.last().starts_with(
      "Keine D11-Datei erstellt, kein Aufmaß ließ sich schreiben. Hinweise: "))
      << notices.last();
  EXPECT_NE(notices.last().find("OZ 001.002.0010 passt nicht zur Maske"), std::string::npos);
  EXPECT_TRUE(notices.lastIsError());
  EXPECT_FALSE(fs::exists(d11));
  shot("d11-abgelehnt");
  QQuickItem* projectPage = top();
  click(in(measureTab, "exportPdf"));
  ASSERT_TRUE(waitFor([&] { return top() != projectPage && !top()->property("pdf").isNull(); }));
  EXPECT_EQ(top()->property("fileName").toString().toStdString(),
            "MPEL_1_AZ_Stand_Aufma__" + fileNamePart(p->number) + ".pdf");
  shot("aufmass-pdf");
  const fs::path mpel = out / top()->property("fileName").toString().toStdString();
  click(in(top(), "pdfSave"));
  saveAs(top()->property("saveDialog").value<QObject*>(), mpel);
  const std::string mpelText =
      testing::runTool("pdftotext -layout " + testing::shellQuote(mpel.string()) + " -").output;
  EXPECT_NE(mpelText.find(wall), std::string::npos);
  EXPECT_NE(mpelText.find("1. AZ (Stand Aufma"), std::string::npos) << mpelText.substr(0, 600);
  QMetaObject::invokeMethod(shell, "pop");
  ASSERT_TRUE(waitFor([&] { return top() == projectPage; }));

  // "Abrechnung": the bid as X84, saved and read by another XML parser.
  showTab("Abrechnung");
  QObject* billing = tab();
  shot("abrechnung");
  click(in(billing, "bidX84"));
  // Two of the 27 positions are priced, one is provisional: said before
  // saving, as the header counts, saved anyway.
  QObject* unpriced = in(billing, "x84Unpriced");
  ASSERT_TRUE(opened(unpriced));
  EXPECT_EQ(unpriced->property("message").toString(),
            "24 von 27 Positionen ohne Preis. Die X84 trotzdem speichern?");
  QMetaObject::invokeMethod(unpriced, "accept");
  const fs::path x84 = out / (fileNamePart(p->number) + ".X84");
  saveAs(billing->property("saveDialog").value<QObject*>(), x84);
  EXPECT_TRUE(notice().startsWith("Gespeichert: ")) << notice().toStdString();
  EXPECT_EQ(testing::runTool("xmllint --noout " + testing::shellQuote(x84.string())).exitCode, 0);
  // The unit prices as another XML reader finds them, by the OZ of the item.
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "def walk(e, path):\n"
      "  for c in e:\n"
      "    tag = c.tag.split('}')[-1]\n"
      "    if tag == 'BoQCtgy': walk(c, path + [c.get('RNoPart')])\n"
      "    elif tag == 'Item':\n"
      "      up = [x.text for x in c if x.tag.endswith('}UP')]\n"
      "      print('.'.join(path + [c.get('RNoPart')]), up[0] if up else '-')\n"
      "    else: walk(c, path)\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "print('DP', [x.text for x in root.iter() if x.tag.endswith('}DP')])\n"
      "walk(root, [])\n";
  const std::string items =
      testing::runTool(testing::debianPython() + " -c " + testing::shellQuote(script) + " " +
                       testing::shellQuote(x84.string()))
          .output;
  EXPECT_NE(items.find("DP ['84']"), std::string::npos) << items;
  EXPECT_NE(items.find(wall + " 12.50\n"), std::string::npos) << items;
  EXPECT_NE(items.find(floor + " 8.40\n"), std::string::npos) << items;

  // "Abschlagsrechnung (kumuliert)": the editor on the draft.
  click(in(billing, "partialInvoice"));
  ASSERT_TRUE(waitFor([&] { return top() && top()->property("editor").isValid(); }));
  ui::DocPageModel* draft = editor();
  ASSERT_NE(draft, nullptr);
  EXPECT_EQ(draft->doc().type, DocType::partialInvoice);
  EXPECT_EQ(draft->doc().projectId, projectId);
  shot("abschlagsrechnung");
  // Recipient "Neu".
  newRecipient({{"contactName", "Stadtwerke Musterstadt"},
                {"contactStreet", "Am Markt 1"},
                {"contactPostcode", "50667"},
                {"contactCity", "Köln"},
                {"contactEmail", "bau@stadtwerke.example"}},
               "empfaenger-neu");
  EXPECT_EQ(draft->doc().buyerName, "Stadtwerke Musterstadt");
  // "Abschließen".
  click(in(top(), "docFinalize"));
  confirmTop();
  ASSERT_TRUE(waitFor([&] { return draft->doc().isFinal(); }));
  const SalesDoc invoice = draft->doc();
  ASSERT_TRUE(invoice.number);
  shot("abschlagsrechnung-abgeschlossen");
  QMetaObject::invokeMethod(shell, "pop");
  ASSERT_TRUE(waitFor([&] { return top() == projectPage; }));
  settle(300);

  // "Prüfvermerk erfassen": 50 approved of 55, cut as measured twice.
  billing = tab();
  const QString reviewButton = "review:" + QString::fromStdString(invoice.id);
  QObject* button = in(billing, reviewButton);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->property("text").toString(), "Prüfvermerk erfassen");
  scrollTo(billing->property("flick").value<QObject*>(), button);
  shot("belege-zum-projekt");
  click(button);
  ASSERT_TRUE(waitFor([&] { return top() && top()->property("review").isValid(); }));
  QQuickItem* reviewPage = top();
  type(in(reviewPage, QString::fromStdString("q-" + wall)), "50");
  type(in(reviewPage, QString::fromStdString("r-" + wall)), "Doppelt gemessen");
  auto* review = reviewPage->property("review").value<ui::ReviewPageModel*>();
  EXPECT_EQ(review->totals()["cut"].toString().toStdString(), "62,50 €");  // 5 × 12,50
  shot("pruefvermerk");
  click(in(reviewPage, "reviewSave"));
  ASSERT_TRUE(waitFor([&] { return top() == projectPage; }));
  settle(300);

  // Back on the tab: the note and the cut position.
  billing = tab();
  button = in(billing, reviewButton);
  EXPECT_EQ(button->property("text").toString(), "Geprüft: 1 Abweichung");
  QObject* cutSegment = in(billing, "segment:gekuerzt");
  EXPECT_EQ(cutSegment->property("text").toString(), "Gekürzt (1)");
  QObject* stand = in(billing, "billingState");
  scrollTo(billing->property("flick").value<QObject*>(), stand);
  shot("stand-nach-pruefung");
  Json card = Json::object();
  auto* billingModel = billing->property("billing").value<ui::BillingTabModel*>();
  for (const QVariant& f : billingModel->facts())
    card[f.toMap()["label"].toString().toStdString()] = f.toMap()["value"].toString().toStdString();
  EXPECT_EQ(card["Leistung lt. Aufmaß netto"], "922,70 €");  // 55 × 12,50 + 28 × 8,40
  EXPECT_TRUE(card.contains("gekürzt netto (1 Pos.)")) << card.dump();
  std::ofstream(out / "billing.json") << card.dump(2) << "\n";

  // "LV-Projekte": the row shows what was billed.
  QMetaObject::invokeMethod(shell, "pop");
  ASSERT_TRUE(waitFor([&] {
    return shell->property("navigator").value<QObject*>()->property("depth").toInt() == 1;
  }));
  settle(300);
  auto* list = projects->property("list").value<ui::ProjectsPageModel*>();
  ASSERT_EQ(list->count(), 1);
  const std::string billed = list->rows()[0].billed.toStdString();
  EXPECT_EQ(billed,
            "abgerechnet " + eur(store.books().payableOf(*store.doc(invoice.id))) + " brutto");
  EXPECT_NE(billed, "abgerechnet 0,00 € brutto");
  shot("lv-projekte-abgerechnet");

  // A search hit of the project opens its page again.
  nav->openRecord(ui::kProjectsIndex, 2 /* project */, QString::fromStdString(projectId));
  ASSERT_TRUE(waitFor([&] { return top() && top()->property("project").isValid(); }));
  EXPECT_EQ(top()->property("project").value<ui::ProjectPageModel*>()->projectId().toStdString(),
            projectId);
  QMetaObject::invokeMethod(shell, "pop");

  fs::copy_file(databaseLocation(), out / "korvane.db", fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace korvane
