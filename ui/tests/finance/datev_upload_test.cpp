// The rows the DATEV upload offers: invoices before expenses, what is left
// out, what is preselected and the notes of earlier uploads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <thread>

#include "data/src/store.h"
#include "mail/tests/smtp_peer.h"
#include "ui/finance/datev_upload_ui.h"
#include "ui/settings/mail_ui.h"
#include "ui/tests/finance/finance_fixture.h"
#include "ui/tests/staff/staff_fixture.h"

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
  EXPECT_EQ(leftOutLine(r), "1 Ausgabe ohne Belegbild ausgelassen.");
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

DatevUploadItem item(const std::string& kind, const std::string& name, std::size_t size = 10) {
  return {.kind = kind,
          .refId = name,
          .fileName = name,
          .label = "Beleg " + name,
          .bytes = std::string(size, 'x')};
}

TEST(DatevUploadMails, BatchesSubjectsNamesAndProblems) {
  std::vector<std::string> problems;
  std::vector<DatevUploadItem> many;
  for (int i = 0; i < 120; ++i) many.push_back(item("doc", "R" + std::to_string(i) + ".pdf"));
  const auto mails = uploadMails("doc", " aus@uploadmail.datev.de ", many, "03/2025", problems);
  ASSERT_EQ(mails.size(), 3u);
  EXPECT_EQ(mails[0].mail.subject, "Ausgangsrechnungen 03/2025 (1/3)");
  EXPECT_EQ(mails[2].mail.subject, "Ausgangsrechnungen 03/2025 (3/3)");
  EXPECT_EQ(mails[2].mail.body, "20 Belege aus Korvane für DATEV Unternehmen online.");
  EXPECT_EQ(mails[1].mail.attachments.size(), 50u);
  EXPECT_EQ(mails[0].mail.to, "aus@uploadmail.datev.de");
  EXPECT_TRUE(problems.empty());

  // One mail: no ending; names alike in any case get "_2"; a TIFF keeps its type.
  const auto one = uploadMails(
      "expense", "ein@uploadmail.datev.de",
      {item("expense", "Beleg.pdf"), item("expense", "BELEG.PDF"), item("expense", "Fax.tif"),
       item("expense", "Gross.pdf", DatevUpload::kMaxMailBytes + 1)},
      "03/2025", problems);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].mail.subject, "Eingangsrechnungen 03/2025");
  ASSERT_EQ(one[0].names.size(), 3u);
  EXPECT_EQ(one[0].names[1], "BELEG_2.PDF");
  EXPECT_EQ(one[0].mail.attachments[1].name, "BELEG_2.PDF");
  EXPECT_EQ(one[0].mail.attachments[1].mime, "application/pdf");
  EXPECT_EQ(one[0].mail.attachments[2].mime, "image/tiff");
  EXPECT_EQ(problems,
            std::vector<std::string>{
                "Beleg Gross.pdf: Datei größer als für eine E-Mail an DATEV zulässig (20 MB)"});

  problems.clear();
  EXPECT_TRUE(uploadMails("expense", "  ", {item("expense", "a.pdf"), item("expense", "b.pdf")},
                          "03/2025", problems)
                  .empty());
  EXPECT_EQ(problems,
            std::vector<std::string>{
                "2 Ausgaben: keine Zieladresse für Rechnungseingang in den Einstellungen"});
}

bool settleUntil(const std::function<bool()>& done, int ms = 30000) {
  for (int waited = 0; waited < ms; waited += 10) {
    QCoreApplication::processEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class DatevUploadDialog : public testing::FinanceScreens {
 protected:
  CompanySettings firm() const override {
    CompanySettings c = testing::completeFirm();
    c.datevUploadOutgoing = "rechnungsausgang@uploadmail.datev.de";
    c.datevUploadIncoming = "rechnungseingang@uploadmail.datev.de";
    return c;
  }
  // One invoice, one expense with a PDF receipt and one with a text file.
  void receipts() {
    invoice("100", "Erster", "2025-03-03");
    Expense& pdf = expense("Baustoff Müller", "100", "2025-03-02");
    store().saveExpenseFile(pdf.id, "Beleg.pdf", "%PDF-1.4 Beleg");
    Expense& doc = expense("Schreibbüro", "50", "2025-03-04");
    store().saveExpenseFile(doc.id, "Brief.docx", "PK\x03\x04 word");
  }
};

// Without SMTP settings the drafts are the only way; "Noch nicht" records
// nothing and leaves the receipts selected, "Gesendet, vermerken" records them.
TEST_F(DatevUploadDialog, DraftsAnsweredNotYetRecordNothing) {
  testing::RecordingMailProgram program("datev-upload-drafts");
  receipts();
  DatevUploadModel m;
  m.setStoreContext(context.get());
  m.load(Date{2025, 3, 1}, Date{2025, 4, 1}, "03/2025");
  EXPECT_FALSE(m.canDirect());
  EXPECT_FALSE(m.direct());
  EXPECT_FALSE(m.canTest());
  EXPECT_EQ(m.selectedCount(), 3);
  EXPECT_EQ(m.title(), "Belege an DATEV übertragen (03/2025)");
  const QVariantList sections = m.sections();
  ASSERT_EQ(sections.size(), 2);
  EXPECT_EQ(sections[1].toMap()["header"].toString(), "Ausgaben (Rechnungseingang): 2");
  EXPECT_EQ(sections[1].toMap()["state"].toInt(), Qt::Checked);

  for (const bool sent : {false, true}) {
    m.transfer();
    ASSERT_TRUE(settleUntil([&] { return !m.draftQuestion().isEmpty() || !m.busy(); }));
    EXPECT_EQ(
        m.draftQuestion().toStdString().rfind("2 Entwürfe an DATEV liegen im Mailprogramm", 0), 0u)
        << m.status().toStdString();
    EXPECT_NE(m.draftQuestion().toStdString().find("Sollen die 2 Belege jetzt"), std::string::npos);
    EXPECT_EQ(
        m.problems(),
        QStringList{"Schreibbüro: Dateiformat von Brief.docx wird von DATEV Upload Mail nicht "
                    "angenommen (nur PDF, TIFF; Bilder und E-Rechnungen wandelt Korvane um)"});
    m.answerDrafts(sent);
    EXPECT_FALSE(m.busy());
    EXPECT_EQ(m.status(), "2 Entwürfe im Mailprogramm mit 2 Belegen angelegt.");
    EXPECT_EQ(store().datevUploads().size(), sent ? 2u : 0u);
    EXPECT_EQ(m.selectedCount(), sent ? 1 : 3);
  }
  const std::string args = program.args();
  EXPECT_NE(args.find("rechnungsausgang@uploadmail.datev.de"), std::string::npos) << args;
  EXPECT_NE(args.find("Eingangsrechnungen 03/2025"), std::string::npos) << args;
  EXPECT_EQ(store().datevUploads().begin()->second.via, "Upload Mail (Mailprogramm)");
}

// Direct sending records every mail right after it went out: a server that
// refuses the second mail stops the transfer and the first stays recorded.
TEST_F(DatevUploadDialog, RefusedMailStopsAndKeepsWhatWentOut) {
  testing::SmtpPeer peer("datev-upload-refused",
                         {.rejectAddress = "rechnungseingang@uploadmail.datev.de"});
  receipts();
  store().ui.smtpHost = "127.0.0.1";
  store().ui.smtpPort = peer.port();
  store().ui.smtpUser = testing::kSmtpTestUser;
  std::optional<std::string> entry;
  MailService service(
      [&] { return entry; }, [&](const std::optional<std::string>& e) { entry = e; },
      MailTransportSeam{.caFile = (testing::testCertificate("server") / "cert.pem").string(),
                        .sendTimeoutSeconds = 10,
                        .testTimeoutSeconds = 10});
  useMailService(&service);
  service.setPassword(store().ui, testing::kSmtpTestPassword);
  DatevUploadModel m;
  m.setStoreContext(context.get());
  m.load(Date{2025, 3, 1}, Date{2025, 4, 1}, "03/2025");
  EXPECT_TRUE(m.direct());
  EXPECT_TRUE(m.canTest());
  m.transfer();
  ASSERT_TRUE(settleUntil([&] { return !m.busy(); }));
  useMailService(nullptr);
  EXPECT_EQ(m.status().toStdString().rfind("Abgebrochen: ", 0), 0u) << m.status().toStdString();
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_EQ(notice().rfind("DATEV-Übertragung abgebrochen: ", 0), 0u) << notice();
  const auto uploads = store().datevUploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads.begin()->first.rfind("doc/", 0), 0u);
  EXPECT_EQ(uploads.begin()->second.via, "Upload Mail (SMTP)");
  EXPECT_TRUE(peer.received());
  // The sent invoice is no longer selected, the refused receipt still is.
  EXPECT_EQ(m.selectedCount(), 2);

  // The test receipt goes to the incoming address, refused too; nothing is recorded.
  useMailService(&service);
  m.sendTest();
  ASSERT_TRUE(settleUntil([&] { return !m.busy(); }));
  useMailService(nullptr);
  EXPECT_EQ(m.status().toStdString().rfind("Testbeleg nicht gesendet: ", 0), 0u)
      << m.status().toStdString();
  EXPECT_EQ(notice(), m.status().toStdString());
  EXPECT_EQ(store().datevUploads().size(), 1u);
}

}  // namespace
}  // namespace korvane::ui
