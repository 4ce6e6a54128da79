// The reports page and the project calculation load offscreen over a real
// repository without a QML warning, wide and narrow, and are grabbed to PNG.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "core/src/staff/bauabzug.h"
#include "data/src/store.h"
#include "ui/finance/datev_upload_ui.h"
#include "ui/finance/finance_calc.h"
#include "ui/finance/finance_reports.h"
#include "ui/tests/documents/doc_view_fixture.h"
#include "ui/tests/find_item.h"

namespace korvane::ui {
namespace {

using testing::settle;

// Fixture for the page tests: firm() fills the store through the same calls the program uses,
// page() then loads one QML page type bound to that store, and grab() writes the window to a
// picture under "reports". Tests that need data call firm() before page(); the empty-firm test
// leaves it out.
class ReportsViews : public testing::DocViewScreens {
 protected:
  void grab(const std::string& picture) { grabInto("reports", picture); }
  // Uses EXPECT, because gtest's ASSERT macros return without a value and so don't compile in a
  // function returning a pointer. A failed load therefore comes back as null, and callers must
  // check it before use.
  QObject* page(const char* type, int width = 1100, int height = 1600) {
    QObject* p =
        load(QString("%1 { id: piece; anchors.fill: parent; storeContext: win.ctx }").arg(type),
             width, height);
    EXPECT_NE(p, nullptr) << type;
    return p;
  }
  void firm() {
    context->setNow(LocalDateTime::now());
    const LocalDateTime today(LocalDateTime::now().date());
    SalesDoc d{.type = DocType::invoice};
    // The markup in the name makes the pictures show whether it appears as plain text or gets
    // rendered.
    d.buyerName = "Bauherr <b>Meier</b>";
    d.buyerStreet = "Gartenweg 3";
    d.buyerPostcode = "50733";
    d.buyerCity = "Köln";
    d.date = today;
    d.lines.push_back(DocLine{.name = "Fliesen", .quantity = 1, .price = 1000});
    store().saveDoc(d);
    // The payment has to go to the document finalizeDoc returns, not to the local d.
    SalesDoc& f = store().finalizeDoc(d);
    Payment p;
    p.date = today;
    // 178.50 is 15 % of 1190.00, which is 1000 net plus 19 % VAT. Only this withheld part is paid,
    // so the invoice still counts as the one open item.
    p.amount = Decimal::parse("178.50");
    p.method = std::string(kWithholdingMethod);
    store().addPayment(f, p);
    Expense e;
    e.supplierName = "Trockenbau; Kaya";
    e.documentNumber = "R-17";
    e.date = today;
    e.lines.push_back(ExpenseLine{.net = 6000, .category = ExpenseCategory::subcontractor});
    store().saveExpense(e);
    Project pr;
    pr.name = "Bad Meier";
    store().saveProject(pr, "angelegt");
  }
};

TEST_F(ReportsViews, ReportsPageWithEveryBlockWideAndNarrow) {
  firm();
  QObject* p = page("ReportsPage");
  ASSERT_NE(p, nullptr);
  auto* reports = p->property("reports").value<ReportsPageModel*>();
  ASSERT_NE(reports, nullptr);
  EXPECT_TRUE(reports->taxCard()->shown());
  EXPECT_EQ(reports->openItems().size(), 1);
  grab("reports.png");
  for (const char* mode : {"guv", "susa"}) {
    reports->resultCard()->setMode(mode);
    reports->resultCard()->setShowAccounts(true);
    settle();
    grab(std::string("reports-") + mode + ".png");
  }
  reports->setPeriod(1);
  reports->setPeriod(2);
  settle();
  window_->resize(460, 1600);
  settle();
  grab("reports-narrow.png");
}

// Without upload addresses the red line names both stores and nothing is
// preselected; a section's box then selects its rows.
TEST_F(ReportsViews, UploadDialogOverTheReportsPage) {
  firm();
  QObject* p = page("ReportsPage", 1100, 900);
  ASSERT_NE(p, nullptr);
  QObject* button = testing::findItem(p, "datevUpload");
  ASSERT_NE(button, nullptr);
  // Emits the button's signal directly, so no mouse position or scrolling is involved.
  QMetaObject::invokeMethod(button, "clicked");
  settle();
  auto* dialog = window_->findChild<QObject*>("datevUploadDialog");
  ASSERT_NE(dialog, nullptr);
  // A Qt Quick popup is visible as soon as it starts to open but reports opened only after its
  // enter transition, so either one will do.
  ASSERT_TRUE(dialog->property("opened").toBool() || dialog->property("visible").toBool());
  auto* upload = dialog->property("upload").value<DatevUploadModel*>();
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->selectedCount(), 0);
  EXPECT_NE(upload->missingText().indexOf("Rechnungsausgang und Rechnungseingang"), -1);
  upload->toggleSection("doc");
  // firm() finalises a single invoice, so the count goes from 0 to 1.
  EXPECT_EQ(upload->selectedCount(), 1);
  settle();
  grab("datev-upload.png");
}

TEST_F(ReportsViews, EmptyPagesForANewFirm) {
  QObject* p = page("ReportsPage");
  ASSERT_NE(p, nullptr);
  // findItem must find the card even while it is hidden; the null check keeps a missing card from
  // passing as an invisible one.
  QObject* card = testing::findItem(p, "constructionTaxCard");
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->property("visible").toBool());
  grab("empty-reports.png");
  ASSERT_NE(page("ProjectCalcPage"), nullptr);
  grab("empty-calc.png");
}

TEST_F(ReportsViews, ProjectCalcPageWithAProject) {
  firm();
  QObject* p = page("ProjectCalcPage", 1100, 700);
  ASSERT_NE(p, nullptr);
  auto* calc = p->property("calc").value<ProjectCalcPageModel*>();
  ASSERT_NE(calc, nullptr);
  // The single row is the project firm() saved.
  EXPECT_EQ(calc->rows().size(), 1);
  grab("calc.png");
}

}  // namespace
}  // namespace korvane::ui
