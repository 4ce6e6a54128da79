// The project's MPEL tab through its model.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

#include "core/src/measure/d11_export.h"
#include "ui/projects/mpel_ui.h"
#include "ui/tests/projects/project_fixture.h"

namespace korvane::ui {
namespace {

// Sets up a project with three positions and bills quantities on it through finalised invoices.
// The tests then read the columns, rows and notices of one tab model while invoices, files and
// filters change around it.
class MpelTab : public testing::ProjectScreens {
 protected:
  void SetUp() override {
    testing::ProjectScreens::SetUp();
    // The third position has a quantity of 0 in the bill, which leads to the case without a
    // percentage. Tests keep the project's id and not this reference.
    Project& p = project(
        {{.oz = "01.0010",
          .shortText = "Mauerwerk",
          .unit = "m2",
          .quantity = 100,
          .unitPrice = 50},
         {.oz = "01.0020", .shortText = "Putz", .unit = "m2", .quantity = 200, .unitPrice = 20},
         {.oz = "02.0010", .shortText = "Zulage", .unit = "St", .quantity = 0, .unitPrice = 10}},
        "Brücke Süd 2");
    projectId = p.id;
  }
  // A finalised partial invoice of the project billing these quantities.
  void invoice(const std::vector<std::pair<std::string, Decimal>>& quantities) {
    SalesDoc d = draft(DocType::partialInvoice);
    d.projectId = projectId;
    // The prepared draft's own lines would add to the billed quantities.
    d.lines.clear();
    for (const auto& [oz, q] : quantities)
      d.lines.push_back(DocLine{.oz = oz, .name = "Position " + oz, .quantity = q, .price = 1});
    // The customer's data goes in before saving, and the draft is stored before it is finalised.
    // The line price of 1 does not matter here: the values in the table come from the project's
    // unit prices.
    store().books().applyContact(d, customer());
    store().saveDoc(d);
    store().finalizeDoc(d);
  }
  // Does by hand what the QML engine does: the properties are set between classBegin() and
  // componentComplete().
  std::unique_ptr<MpelTabModel> tab() {
    auto m = std::make_unique<MpelTabModel>();
    m->classBegin();
    m->setStoreContext(context.get());
    m->setProjectId(QString::fromStdString(projectId));
    m->componentComplete();
    return m;
  }
  // Compares the formatted text, so the number of decimals and the decimal comma are tested too.
  static QString cell(const MpelTabModel& m, int row, MpelTabModel::Role role) {
    return m.data(m.index(row), role).toString();
  }
  // Column 0 is the current billing, 1 the previous one and 2 the checked quantities.
  static QString status(const MpelTabModel& m, int column) {
    return m.columns()[column].toMap()["status"].toString();
  }
  std::string projectId;
};

TEST_F(MpelTab, OwnQuantitiesStatusesAndFilters) {
  invoice({{"01.0010", 120}, {"02.0010", 5}});
  auto m = tab();
  EXPECT_EQ(status(*m, 0), "aus Korvane");
  EXPECT_EQ(status(*m, 1), "keine Daten");
  EXPECT_EQ(status(*m, 2), "keine Daten");
  EXPECT_FALSE(m->columns()[0].toMap()["off"].toBool());  // the billing column always counts
  // The project has three positions; 01.0020 has no quantity in a column and is left out by the
  // filter that is on at the start.
  ASSERT_EQ(m->rowCount(), 2);
  EXPECT_EQ(m->listTitle(), "MPEL (2 Positionen)");
  EXPECT_EQ(cell(*m, 0, MpelTabModel::BilledRole), "120,000");
  EXPECT_EQ(cell(*m, 0, MpelTabModel::IncreaseRole), "120,000");  // one invoice: all of it is new
  EXPECT_EQ(cell(*m, 0, MpelTabModel::StatusRole), "Mengenmehrung");
  // 120 billed of 100 in the bill.
  EXPECT_EQ(cell(*m, 0, MpelTabModel::PercentRole), "120,0");
  EXPECT_EQ(cell(*m, 0, MpelTabModel::CheckedRole), "–");
  EXPECT_EQ(cell(*m, 1, MpelTabModel::StatusRole), "ohne LV-Menge");
  // With a bill quantity of 0 there is no percentage, but the surplus still has a value: 5 × 10 €
  // = 50,00.
  EXPECT_EQ(cell(*m, 1, MpelTabModel::PercentRole), "–");
  EXPECT_EQ(cell(*m, 1, MpelTabModel::SurplusValueRole), "50,00");
  // The chip counts 1 although 02.0010 has a surplus value as well: a position without a bill
  // quantity has a status of its own.
  EXPECT_EQ(m->surplusChip(), "nur Mehrungen (1)");
  const QVariantMap surplus = m->sums().back().toMap();
  EXPECT_EQ(surplus["label"], "Mehrungswert");
  EXPECT_TRUE(surplus["error"].toBool());

  m->setOnlySurplus(true);
  ASSERT_EQ(m->rowCount(), 1);
  EXPECT_EQ(cell(*m, 0, MpelTabModel::OzRole), "01.0010");
  // The count on the chip is the same with the filter on.
  EXPECT_EQ(m->surplusChip(), "nur Mehrungen (1)");
  m->setOnlySurplus(false);
  m->setOnlyWithQuantity(false);
  EXPECT_EQ(m->rowCount(), 3);

  // A second invoice: the first becomes the previous billing.
  invoice({{"01.0010", 150}});
  EXPECT_EQ(status(*m, 1), "aus Korvane");
  // 150 less the 120 of the first invoice. The model was not reloaded; it follows the store.
  EXPECT_EQ(cell(*m, 0, MpelTabModel::IncreaseRole), "30,000");
}

TEST_F(MpelTab, D11FilesForAColumnAndColumnsSwitchedOff) {
  invoice({{"01.0010", 120}});
  auto m = tab();
  EXPECT_EQ(m->listTitle(), "MPEL (1 Position)");
  // A text without a single record is refused, and the column keeps its former state.
  EXPECT_FALSE(m->loadD11Bytes(2, "leer.d11", "kein Aufmaß"));
  EXPECT_EQ(notices->last(), "Keine Rechenansätze (DA 11) gefunden.");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(status(*m, 2), "keine Daten");

  // A copy: the extra measurement goes into the file and not into the stored project.
  Project measured = *store().project(projectId);
  // The local variable hides the fixture's helper of the same name, hence this->.
  measured.measurements.push_back(this->measured("01.0010", 110));
  const D11Export d11 = D11Export::build(measured, measured.name);
  ASSERT_TRUE(m->loadD11Bytes(2, "pruef.d11", d11.text));
  EXPECT_EQ(notices->last().rfind("pruef.d11: 1 Position, 1 Rechenansatz", 0), 0u)
      << notices->last();
  EXPECT_EQ(status(*m, 2), "pruef.d11 (1 OZ)");
  EXPECT_EQ(cell(*m, 0, MpelTabModel::CheckedRole), "110,000");
  EXPECT_TRUE(m->data(m->index(0), MpelTabModel::CheckedDiffersRole).toBool());
  // Once there is a checked quantity, the percentage follows it: 110 of 100, no longer the billed
  // 120.
  EXPECT_EQ(cell(*m, 0, MpelTabModel::PercentRole), "110,0");

  m->switchOff(2);
  EXPECT_EQ(status(*m, 2), "aus");
  EXPECT_EQ(cell(*m, 0, MpelTabModel::CheckedRole), "–");
  // Without the checked column the percentage falls back to the billed quantity.
  EXPECT_EQ(cell(*m, 0, MpelTabModel::PercentRole), "120,0");
  EXPECT_TRUE(m->columns()[2].toMap()["reset"].toBool());
  m->useOwn(2);
  // Going back to the project's own data does not bring the file back; the project has no checked
  // quantities of its own.
  EXPECT_EQ(status(*m, 2), "keine Daten");
  // The billing column cannot be switched off, as the other figures are measured against it.
  m->switchOff(0);
  EXPECT_EQ(status(*m, 0), "aus Korvane");

  // A file over 50 MB is refused unread.
  QTemporaryDir dir;
  QFile big(dir.filePath("gross.d11"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // One byte over the limit; resizing sets the length without the test having to write that much
  // content.
  ASSERT_TRUE(big.resize(kMaxD11Bytes + 1));
  big.close();
  EXPECT_FALSE(m->loadD11(0, QUrl::fromLocalFile(big.fileName())));
  EXPECT_EQ(notices->last(), "D11-Datei ist größer als 50 MB.");
  EXPECT_EQ(status(*m, 0), "aus Korvane");
}

TEST_F(MpelTab, ExportsNamedAfterTheProject) {
  invoice({{"01.0010", 120}});
  auto m = tab();
  // The start of the bytes tells the formats apart: a byte order mark for CSV, the ZIP signature
  // for XLSX, a brace for JSON and the heading for the report.
  struct Case {
    const char* kind;
    const char* name;
    QByteArray start;
  };
  // Both umlauts and the blanks become underscores; the report adds its own ending to the name.
  const Case cases[] = {{"csv", "MPEL_Br_cke_S_d_2.csv", "\xEF\xBB\xBF"},
                        {"xlsx", "MPEL_Br_cke_S_d_2.xlsx", "PK"},
                        {"json", "MPEL_Br_cke_S_d_2.json", "{"},
                        {"txt", "MPEL_Br_cke_S_d_2_Pruefbericht.txt", "Prüfbericht"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const QVariantMap file = m->exportFile(c.kind);
    EXPECT_EQ(file["fileName"], c.name);
    EXPECT_TRUE(file["bytes"].toByteArray().startsWith(c.start));
  }
  EXPECT_TRUE(QJsonDocument::fromJson(m->exportFile("json")["bytes"].toByteArray()).isObject());
  // Holds with and without issues, so the test does not depend on how many this project has.
  EXPECT_TRUE(m->report().isEmpty() == (m->mpel()->issues.empty()));
  EXPECT_EQ(
      m->reportTitle(),
      QString::fromStdString("Prüfbericht (" + std::to_string(m->mpel()->issues.size()) + ")"));
}

}  // namespace
}  // namespace korvane::ui
