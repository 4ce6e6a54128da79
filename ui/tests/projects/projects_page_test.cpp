// The projects page: rows and their figures, the empty project and the GAEB
// import with its refusals.
#include <gtest/gtest.h>

#include <QUrl>
#include <filesystem>
#include <fstream>

#include "core/tests/support/test_paths.h"
#include "ui/tests/projects/project_fixture.h"

namespace korvane::ui {
namespace {

// Checks the projects list against a real store: which rows and figures the page shows, which
// notices it raises and what is saved. A test seeds projects or documents through the fixture,
// builds a model with list(), then compares rows, notices and stored records. The billing test
// calls rebuild() after its writes, while a changed project shows in the rows without that call.
// The creating and importing calls return the new project's id, and an empty id stands for a
// refusal.
class ProjectsPage : public testing::ProjectScreens {
 protected:
  // The model is made outside QML, so the calls the QML engine would make are made by hand:
  // classBegin() before the context is set, componentComplete() after it.
  std::unique_ptr<ProjectsPageModel> list() {
    auto m = std::make_unique<ProjectsPageModel>();
    m->classBegin();
    m->setStoreContext(context.get());
    m->componentComplete();
    return m;
  }
  // Finds the row by project id, so the result does not depend on the sort order. "?" cannot be
  // mistaken for a figure and shows that the row itself is missing.
  std::string billed(const ProjectsPageModel& m, const std::string& id) {
    for (const ProjectRow& r : m.rows())
      if (r.id == id) return r.billed.toStdString();
    return "?";
  }
};

// Two items whose totals differ from quantity × unit price.
constexpr const char* kTwoWrongTotals = R"(<?xml version="1.0" encoding="UTF-8"?>
<GAEB xmlns="http://www.gaeb.de/GAEB_DA_XML/DA83/3.3">
  <PrjInfo><NamePrj>P-17</NamePrj><LblPrj>Halle Nord</LblPrj></PrjInfo>
  <Award><DP>83</DP><BoQ ID="B"><BoQInfo><BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn>
  <BoQBkdn><Type>Item</Type><Length>4</Length></BoQBkdn></BoQInfo><BoQBody>
  <BoQCtgy RNoPart="01"><LblTx><p><span>Rohbau</span></p></LblTx><BoQBody><Itemlist>
    <Item RNoPart="0010"><Qty>10</Qty><QU>m2</QU><UP>5</UP><IT>60</IT><Description><CompleteText>
      <OutlineText><OutlTxt><TextOutlTxt><p><span>Wand</span></p></TextOutlTxt></OutlTxt></OutlineText>
    </CompleteText></Description></Item>
    <Item RNoPart="0020"><Qty>2</Qty><QU>St</QU><UP>7</UP><IT>15</IT><Description><CompleteText>
      <OutlineText><OutlTxt><TextOutlTxt><p><span>Tür</span></p></TextOutlTxt></OutlTxt></OutlineText>
    </CompleteText></Description></Item>
  </Itemlist></BoQBody></BoQCtgy></BoQBody></BoQ></Award>
</GAEB>)";

TEST_F(ProjectsPage, SubtitlesNamePartsThatAreThere) {
  ContactRecord& client = customer("Bauherr Meier");
  struct Case {
    std::string number;
    bool withClient;
    int positions;
    int phase;
    std::string subtitle;
  };
  // A missing number or phase drops out together with its separator, while the position count
  // stays even at 0. A missing client is spelled out instead, as the first row shows.
  const std::vector<Case> cases = {
      {"", false, 0, 0, "kein Auftraggeber · 0 Pos."},
      {"P-17", true, 2, 83, "P-17 · Bauherr Meier · 2 Pos. · X83"},
      {"", true, 1, 0, "Bauherr Meier · 1 Pos."},
  };
  for (const Case& c : cases) {
    Project p;
    p.number = c.number;
    if (c.withClient) p.contactId = client.id;
    p.positions.resize(static_cast<std::size_t>(c.positions));
    p.gaebPhase = c.phase;
    EXPECT_EQ(projectSubtitle(p, c.withClient ? &client : nullptr), c.subtitle);
  }
}

TEST_F(ProjectsPage, BilledCountsFinalisedInvoicesLessCreditsAndCancellations) {
  const std::string id = project().id;
  auto m = list();
  EXPECT_EQ(billed(*m, id), "abgerechnet 0,00 € brutto");
  SalesDoc d = draft(DocType::invoice);
  d.projectId = id;
  store().saveDoc(d);                                         // a draft does not count
  SalesDoc& invoice = projectDoc(id, DocType::invoice, 100);  // 119,00 gross
  // The id is copied before another document is added, so that nothing below relies on the
  // reference staying valid.
  const std::string invoiceId = invoice.id;
  projectDoc(id, DocType::creditNote, 10);  // 11,90 gross
  m->rebuild();
  // 100 net is 119,00 gross, less the credit note's 11,90 gives 107,10.
  EXPECT_EQ(billed(*m, id), "abgerechnet 107,10 € brutto");
  store().cancelDoc(*store().doc(invoiceId));
  m->rebuild();
  // The cancelled invoice no longer adds its 119,00, so 107,10 - 119,00 = -11,90 remains from the
  // credit note. The negative sum is shown as it is and not cut to zero.
  EXPECT_EQ(billed(*m, id), "abgerechnet -11,90 € brutto");
}

TEST_F(ProjectsPage, NewestFirstWithContractTotal) {
  Project older;
  older.name = "Zuerst";
  older.createdAt = LocalDateTime(Date{2024, 1, 1});
  older.positions = defaultPositions();
  // The older project is saved first, so the expected rows are the reverse of the order of saving.
  store().saveProject(older, "angelegt");
  Project newer;
  newer.name = "Aaa danach";
  newer.createdAt = LocalDateTime(Date{2025, 1, 1});
  store().saveProject(newer, "angelegt");
  auto m = list();
  ASSERT_EQ(m->count(), 2);
  EXPECT_EQ(m->rows()[0].title, "Aaa danach");
  EXPECT_EQ(m->rows()[1].contract, "Auftrag 9.000,00 €");  // 5.000 + 4.000, no price on 02.0010
  EXPECT_EQ(m->rows()[0].contract, "Auftrag 0,00 €");
  // A change of the project shows at the next notice.
  change(older.id, [](Project& p) { p.positions[2].unitPrice = 10; });
  // The third position had no price. At 10 a unit it adds 800,00, its quantity being 80, so
  // 9.000,00 becomes 9.800,00.
  EXPECT_EQ(m->rows()[1].contract, "Auftrag 9.800,00 €");
}

TEST_F(ProjectsPage, EmptyProjectTakesTheFirmsTaxKey) {
  // The firm's key is set before the project is created, because the project takes it over at that
  // moment.
  store().company().defaultTaxKey = TaxKey::reduced7;
  store().saveCompany();
  auto m = list();
  const std::string id = m->createEmpty().toStdString();
  const Project* p = store().project(id);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "Neues Projekt");
  EXPECT_EQ(p->taxKey, TaxKey::reduced7);
  EXPECT_TRUE(p->vob.enabled);
  EXPECT_EQ(store().auditFor(id).back().action, "angelegt");
}

TEST_F(ProjectsPage, RefusedWritesAreShownAndStoreNothing) {
  // Without the right to write, both ways to a new project must fail: the empty one and the
  // import.
  store().session = SyncSession{.user = {.email = "kim@example.de", .role = Role::taxAdvisor}};
  auto m = list();
  EXPECT_EQ(m->createEmpty(), "");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_TRUE(notices->last().starts_with("Keine Berechtigung: ")) << notices->last();
  // Another test imports these same bytes with success, so the refusal here comes from the role
  // and not from the file.
  EXPECT_EQ(m->importGaebBytes(kTwoWrongTotals, "a.x83"), "");
  EXPECT_TRUE(store().projects.empty());
}

TEST_F(ProjectsPage, GaebFilesThatAreNoBillOfQuantitiesStoreNothing) {
  auto m = list();
  // In order: plain text, XML with a foreign root, GAEB without a bill of quantities, and XML that
  // breaks off.
  const std::vector<std::string> files = {
      "Hallo, das ist kein LV", "<?xml version=\"1.0\"?><Rechnung/>",
      "<GAEB xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.3\"><Award><DP>83</DP></Award></GAEB>",
      "<GAEB><Award><BoQ>",  // cut off
  };
  for (const std::string& bytes : files) {
    // Cleared for each file, so that the size of 1 below counts this file's notice alone.
    notices->list.clear();
    EXPECT_EQ(m->importGaebBytes(bytes, "x.x83"), "") << bytes;
    ASSERT_EQ(notices->list.size(), 1u) << bytes;
    EXPECT_TRUE(notices->lastIsError());
    EXPECT_FALSE(notices->last().empty());
  }
  // An empty file is named as such; no XML reader gets it.
  notices->list.clear();
  EXPECT_EQ(m->importGaebBytes("", "leer.x83"), "");
  EXPECT_EQ(notices->last(), "Die GAEB-Datei leer.x83 ist leer.");
  EXPECT_TRUE(store().projects.empty());
}

TEST_F(ProjectsPage, AFileOverAHundredMegabytesIsNotRead) {
  const auto file = testing::testOutDir("ui-projects-input") / "gross.x83";
  { std::ofstream(file) << ""; }
  // Growing the empty file sets its length to one byte over the limit without the test writing the
  // content. The added bytes read as zeros, which is no GAEB either, so the size message proves
  // that the length was checked first.
  std::filesystem::resize_file(file, ProjectsPageModel::kMaxGaebBytes + 1);
  auto m = list();
  EXPECT_EQ(m->importGaeb(QUrl::fromLocalFile(QString::fromStdString(file.string()))), "");
  EXPECT_EQ(notices->last(), "GAEB-Datei ist größer als 100 MB.");
  EXPECT_TRUE(store().projects.empty());
  // The expectations above do not end the test when they fail, so the large file is removed in
  // that case too.
  std::filesystem::remove(file);
}

TEST_F(ProjectsPage, ImportKeepsTheFileAndCountsTheWarnings) {
  store().company().defaultTaxKey = TaxKey::reduced7;
  store().saveCompany();
  auto m = list();
  const std::string id = m->importGaebBytes(kTwoWrongTotals, "halle.x83").toStdString();
  ASSERT_FALSE(id.empty());
  // The file claims 60 where 10 × 5 = 50, and 15 where 2 × 7 = 14. Each item yields one note, and
  // both are imported all the same.
  EXPECT_EQ(notices->last(), "2 Positionen importiert, 2 Hinweise");
  // The notes themselves, one a line, behind the notice's details.
  const std::string details = notices->lastDetails();
  // Two notes are joined by a single line break, with none after the last.
  EXPECT_EQ(std::count(details.begin(), details.end(), '\n'), 1) << details;
  EXPECT_TRUE(details.starts_with("Position ")) << details;
  EXPECT_NE(details.find("\nPosition "), std::string::npos) << details;
  EXPECT_NE(details.find("Gesamtbetrag laut Datei"), std::string::npos) << details;
  const Project* p = store().project(id);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->name, "Halle Nord");
  EXPECT_EQ(p->sourceFile, "halle.x83");
  EXPECT_EQ(p->taxKey, TaxKey::reduced7);
  // The project keeps the imported bytes unchanged, not a version written anew from the positions.
  EXPECT_EQ(store().projectFile(id), std::optional<std::string>(kTwoWrongTotals));
  EXPECT_EQ(store().auditFor(id).back().action, "aus GAEB importiert (halle.x83)");
}

using ProjectsPageCorpus = ProjectsPage;

TEST_F(ProjectsPageCorpus, TenderFileIsImported) {
  KORVANE_REQUIRE_CORPORA(corpora);
  const auto file = corpora /
                    "gaeb/da-xml-3.3-pruefdateien/bauausfuehrung/"
                    "Pruefdatei GAEB DA XML 3.3 - Bauausfuehrung - V 04 04 2024.x83";
  auto m = list();
  const std::string id =
      m->importGaeb(QUrl::fromLocalFile(QString::fromStdString(file.string()))).toStdString();
  ASSERT_FALSE(id.empty()) << notices->last();
  // Only the start is compared, so the number of notes that may follow is left open.
  EXPECT_TRUE(notices->last().starts_with("27 Positionen importiert")) << notices->last();
  EXPECT_EQ(store().projectFile(id), testing::fileBytes(file));
  EXPECT_EQ(m->count(), 1);
}

}  // namespace
}  // namespace korvane::ui
