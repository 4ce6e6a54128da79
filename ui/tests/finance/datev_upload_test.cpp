// The rows the DATEV upload offers: invoices before expenses, what is left
// out, what is preselected and the notes of earlier uploads.
#include <gtest/gtest.h>

#include "data/src/store.h"
#include "ui/finance/datev_upload_ui.h"
#include "ui/tests/finance/finance_fixture.h"

namespace korvane::ui {
namespace {

class DatevUploadRows : public testing::FinanceScreens {
 protected:
  CompanySettings firm() const override {
    CompanySettings c = testing::completeFirm();
    c.datevUploadOutgoing = "rechnungsausgang@uploadmail.datev.de";
    c.datevUploadIncoming = " ";
    return c;
  }
};

TEST_F(DatevUploadRows, OrderLeftOutPreselectionAndNotes) {
  Expense& withFile = expense("Baustoff Müller", "100", "2025-03-02");
  store().saveExpenseFile(withFile.id, "Beleg.pdf", "%PDF-1.4");
  expense("Ohne Beleg", "10", "2025-03-01");
  SalesDoc& late = invoice("200", "Zweiter", "2025-03-20");
  SalesDoc& early = invoice("100", "Erster", "2025-03-03");
  invoice("100", "April", "2025-04-01");
  const UploadRows r = datevUploadRows(store(), Date{2025, 3, 1}, Date{2025, 4, 1});
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0].id, early.id);
  EXPECT_EQ(r.rows[1].id, late.id);
  EXPECT_EQ(r.rows[2].kind, "expense");
  EXPECT_EQ(r.rows[0].text, "Rechnung " + *store().doc(early.id)->number + " · Erster");
  EXPECT_EQ(r.rows[0].amount, "119,00");
  EXPECT_EQ(r.expensesLeftOut, 1);
  EXPECT_EQ(leftOutLine(r), "1 Ausgaben ohne Belegbild ausgelassen.");
  CompanySettings company = store().company();
  EXPECT_EQ(missingAddressLine(company),
            "Zieladresse fehlt für Rechnungseingang: Einstellungen › Steuerberater (DATEV).");
  std::map<std::string, Store::DatevUpload> uploads{
      {"doc/" + late.id,
       {LocalDateTime(Date{2025, 3, 25}), "rechnungsausgang@uploadmail.datev.de",
        "Upload Mail (SMTP)"}}};
  company.datevUploadFrom = LocalDateTime(Date{2025, 3, 10});
  // The early invoice went another way, the late one was sent, the expense has no address.
  EXPECT_TRUE(uploadPreselection(r.rows, uploads, company).empty());
  company.datevUploadFrom.reset();
  EXPECT_EQ(uploadPreselection(r.rows, uploads, company), std::set<std::string>{"doc/" + early.id});
  company.datevUploadFrom = LocalDateTime(Date{2025, 3, 10});
  EXPECT_EQ(uploadRowNote(r.rows[1], uploads, company),
            "übertragen am 25.03.2025 (rechnungsausgang@uploadmail.datev.de)");
  EXPECT_EQ(uploadRowNote(r.rows[0], uploads, company),
            "vor 10.03.2025, ging auf anderem Weg an DATEV");
  company.datevUploadOutgoing.clear();
  company.datevUploadIncoming.clear();
  EXPECT_EQ(missingAddressLine(company),
            "Zieladresse fehlt für Rechnungsausgang und Rechnungseingang: Einstellungen › "
            "Steuerberater (DATEV).");
}

}  // namespace
}  // namespace korvane::ui
