// The dunning page over a real repository: proposals by customer, the
// letters of a run with their levels, fees and file names, the ZIP output
// read by Python's zipfile, and the mail text.
#include <gtest/gtest.h>

#include "core/src/base/de_format.h"
#include "core/src/render/render.h"
#include "core/src/sales/books.h"
#include "data/src/credential_store.h"
#include "mail/tests/smtp_peer.h"
#include "ui/books/dunning_ui.h"
#include "ui/common/dialogs.h"
#include "ui/settings/mail_ui.h"
#include "ui/tests/books/books_fixture.h"

namespace korvane::ui {
namespace {

using testing::at;

class DunningScreens : public testing::BooksScreens {
 protected:
  // Each level gets its own fee, 0, 5 and 10, so a fee in a letter tells which level it came from.
  // Saved before any invoice is made.
  void SetUp() override {
    testing::BooksScreens::SetUp();
    s().company().reminderFee1 = "0";
    s().company().reminderFee2 = "5";
    s().company().reminderFee3 = "10";
    s().saveCompany();
  }
  // A finalised invoice of 10 × 50 € net to `buyer`, overdue since `due`,
  // with reminders of the given levels recorded (each long expired).
  SalesDoc& overdue(const std::string& buyer, const char* date, const char* due,
                    std::vector<std::int64_t> levels = {}, const std::string& email = "") {
    // The invoice is finalised first, since reminders are recorded on the stored document. From
    // then on it is looked up by id: each round copies its current state, including the reminders
    // added before, and the result refers to the stored invoice and not to the draft.
    SalesDoc d = draft(DocType::invoice, buyer);
    d.buyerEmail = email;
    d.date = at(date);
    d.dueDate = at(due);
    SalesDoc& done = s().finalizeDoc(d);
    const std::string id = done.id;
    for (std::int64_t level : levels) {
      SalesDoc copy = *s().doc(id);
      s().addReminder(copy, ReminderEntry{.level = level,
                                          .date = at("2026-01-20T00:00:00"),
                                          .dueDate = at("2026-02-03T00:00:00")});
    }
    return *s().doc(id);
  }
  // Works on a copy of the stored documents and takes the context's time as today, so which
  // invoices are overdue does not depend on the day the test runs.
  std::vector<DunningGroup> groups() {
    const std::vector<SalesDoc> docs(s().docs.begin(), s().docs.end());
    return groupProposals(DunningBooks{s().books()}.dunningProposals(docs, context->now()));
  }
  // Selects each proposed invoice and leaves the collective map empty. A group without an entry
  // there gets one letter for all its invoices.
  DunningChoices all(const std::vector<DunningGroup>& gs) {
    DunningChoices c;
    for (const auto& g : gs)
      for (const auto& p : g.proposals) c.selection.insert(p.doc.id);
    return c;
  }
};

TEST_F(DunningScreens, ACollectiveLetterRecordsItsOwnLevelOnEveryInvoice) {
  // One invoice without a reminder and two with level 1 would be due for levels 1, 2 and 2. The
  // collective letter takes the highest of them for all three.
  overdue("Müller & Söhne GmbH", "2025-11-01T00:00:00", "2025-11-15T00:00:00");
  overdue("Müller & Söhne GmbH", "2025-12-01T00:00:00", "2025-12-15T00:00:00", {1});
  overdue("Müller & Söhne GmbH", "2025-12-10T00:00:00", "2025-12-24T00:00:00", {1});
  auto gs = groups();
  ASSERT_EQ(gs.size(), 1u);
  ASSERT_EQ(gs[0].proposals.size(), 3u);
  DunningChoices choices = all(gs);
  auto letters = dunningLetters(s(), gs, choices, context->now());
  ASSERT_EQ(letters.size(), 1u);
  // An umlaut becomes one underscore, and so does the whole run " & ", which gives "M_ller_S_hne".
  EXPECT_EQ(letters[0].fileName, "Mahnung_M_ller_S_hne_GmbH_Sammelmahnung.pdf");
  EXPECT_EQ(letters[0].entry.level, 2);
  EXPECT_EQ(letters[0].entry.fee, Decimal(5));
  ASSERT_EQ(letters[0].records.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(letters[0].records[i].second.level, 2) << i;  // not 1, 2, 2
    // The letter charges 5 € once, so only the first record carries the fee. On each of the three
    // it would add up to 15.
    EXPECT_EQ(letters[0].records[i].second.fee, i == 0 ? Decimal(5) : Decimal()) << i;
    // Fourteen days after the fixture's day: 16.03. becomes 30.03.2026.
    EXPECT_EQ(dateDe(*letters[0].records[i].second.dueDate), "30.03.2026");
  }
  // Switched off: a letter per invoice with its own level and fee.
  choices.collective[gs[0].key] = false;
  letters = dunningLetters(s(), gs, choices, context->now());
  ASSERT_EQ(letters.size(), 3u);
  EXPECT_EQ(letters[0].records[0].second.level, 1);
  EXPECT_EQ(letters[0].records[0].second.fee, Decimal(0));
  EXPECT_EQ(letters[1].records[0].second.level, 2);
  EXPECT_EQ(letters[1].records[0].second.fee, Decimal(5));
  // One left unselected leaves the group's letter without it.
  choices.collective.clear();
  choices.selection.erase(gs[0].proposals[0].doc.id);
  letters = dunningLetters(s(), gs, choices, context->now());
  ASSERT_EQ(letters.size(), 1u);
  EXPECT_EQ(letters[0].records.size(), 2u);
}

TEST_F(DunningScreens, FileNamesAreSafeAndDistinct) {
  // Both customers reduce to the same stem "M_ller". Müller has no reminder yet and is due for
  // level 1, Möller stands at level 2 and is due for level 3, so here only the level in front
  // keeps the names apart.
  overdue("Müller", "2025-11-01T00:00:00", "2025-11-15T00:00:00");
  overdue("Müller", "2025-11-02T00:00:00", "2025-11-16T00:00:00");
  overdue("Möller", "2025-11-03T00:00:00", "2025-11-17T00:00:00", {2});
  overdue("Möller", "2025-11-04T00:00:00", "2025-11-18T00:00:00", {2});
  auto gs = groups();
  ASSERT_EQ(gs.size(), 2u);
  auto letters = dunningLetters(s(), gs, all(gs), context->now());
  ASSERT_EQ(letters.size(), 2u);
  EXPECT_EQ(letters[0].fileName, "Zahlungserinnerung_M_ller_Sammelmahnung.pdf");
  EXPECT_EQ(letters[1].fileName, "Letzte_Mahnung_M_ller_Sammelmahnung.pdf");
  DunningChoices single = all(gs);
  single.collective[gs[0].key] = false;
  single.collective[gs[1].key] = false;
  letters = dunningLetters(s(), gs, single, context->now());
  ASSERT_EQ(letters.size(), 4u);
  // One letter per invoice now, so four names. Neither a slash nor a blank may remain, as a slash
  // would make a folder of the part before it.
  for (const auto& l : letters) {
    EXPECT_EQ(l.fileName.find('/'), std::string::npos) << l.fileName;
    EXPECT_EQ(l.fileName.find(' '), std::string::npos) << l.fileName;
  }
  // The same stem twice in a run: "_2" before ".pdf".
  std::vector<DunningGroup> twice = {gs[0], gs[0]};
  // The same group under a second key yields two letters with one name. Without the number the
  // second would overwrite the first or appear twice in the ZIP.
  twice[1].key = "other";
  DunningChoices both = all(twice);
  letters = dunningLetters(s(), twice, both, context->now());
  ASSERT_EQ(letters.size(), 2u);
  EXPECT_EQ(letters[1].fileName, "Zahlungserinnerung_M_ller_Sammelmahnung_2.pdf");
}

// A worker renders each letter from copies of its invoices and their credit
// notes; what it writes reads as the letter made over the firm's books.
TEST_F(DunningScreens, ALetterRenderedFromItsValuesReadsAsOverTheFirmsBooks) {
  // Only the id is kept; the credit note below and the checks in the loop refer to this invoice by
  // it.
  const std::string aId = overdue("Lindner", "2026-01-10T00:00:00", "2026-01-24T00:00:00").id;
  overdue("Lindner", "2026-01-20T00:00:00", "2026-02-03T00:00:00", {1});
  SalesDoc note = draft(DocType::creditNote, "Lindner");
  note.sourceDocId = aId;
  // Two of the ten units at 50 € are credited: 100 € net, 119 € with VAT, the amount looked for in
  // the collective letter.
  note.lines[0].quantity = Decimal(2);
  s().finalizeDoc(note);
  const auto gs = groups();
  ASSERT_EQ(gs.size(), 1u);
  DocumentRenderer renderer(s().books(), Resources::pdf());
  // Writes the PDF to a file and returns its text; the "-" sends the output of pdftotext to
  // standard output. The comparison is thus of what a reader sees, not of bytes.
  auto text = [&](const std::string& name, const std::string& pdf) {
    return testing::runTool("pdftotext " + testing::shellQuote(file(name, pdf).string()) + " -")
        .output;
  };
  DunningChoices choices = all(gs);
  // Collective and single letters use different render functions, so both are compared.
  for (bool collective : {true, false}) {
    choices.collective[gs[0].key] = collective;
    const auto letters = dunningLetters(s(), gs, choices, context->now());
    ASSERT_EQ(letters.size(), collective ? 1u : 2u);
    for (const DunningLetter& l : letters) {
      std::vector<SalesDoc> docs;
      for (const auto& r : l.records) docs.push_back(r.first);
      const std::string own = text("own-" + l.fileName, l.render());
      // The counterpart rendered directly over the firm's books, from the same invoices and the
      // same entry. A value that the letter failed to take along would show as a difference in the
      // text.
      const std::string full =
          text("full-" + l.fileName,
               collective ? renderer.collectiveReminderPdf(docs, l.entry, nullptr, std::nullopt)
                          : renderer.reminderPdf(docs[0], l.entry));
      EXPECT_EQ(own, full) << l.fileName;
      // In the single run only the first invoice has a credit note, so the letter of the other is
      // not searched for one. The collective letter names the credited amount, the single one a
      // deduction line.
      if (docs[0].id == aId || collective) {
        EXPECT_NE(own.find(collective ? "gutgeschrieben 119,00" : "abzgl. Gutschriften"),
                  std::string::npos)
            << own;
      }
    }
  }
}

TEST_F(DunningScreens, TheMailTextForOneAndForSeveralInvoices) {
  SalesDoc a = overdue("Lindner", "2026-01-10T00:00:00", "2026-01-24T00:00:00");
  SalesDoc b = overdue("Lindner", "2026-01-20T00:00:00", "2026-02-03T00:00:00");
  s().company().contactName = "Eva Berg";
  const ReminderEntry first{
      .level = 1, .date = at("2026-03-16T10:00:00"), .dueDate = at("2026-03-30T00:00:00")};
  // Level 1 without a fee: the text names the invoice with its open 595 € (500 € net plus 19 %)
  // and the new due date, and says nothing of a fee. The contact's name stands above the
  // company's.
  auto [body, subject] = reminderMailText(s().company(), s().books(), std::vector<SalesDoc>{a}, first);
  EXPECT_EQ(subject, "Zahlungserinnerung zu " + a.displayNumber());
  EXPECT_EQ(body,
            "Sehr geehrte Damen und Herren,\n\nzu der folgenden Rechnung konnten wir noch "
            "keinen Zahlungseingang feststellen:\n- " +
                a.displayNumber() +
                " vom 10.01.2026: offen 595,00 €\n\nDas Schreiben liegt als PDF bei. Bitte "
                "überweisen Sie den offenen Betrag bis zum 30.03.2026. Sollte sich Ihre "
                "Zahlung mit dieser Nachricht überschnitten haben, betrachten Sie sie bitte "
                "als gegenstandslos.\n\nMit freundlichen Grüßen\nEva Berg\n" +
                s().company().name);
  // No due date is set here, so the sentence ends after the fee and goes straight on to "Sollte".
  // Two invoices also bring the plural and a total line: 2 × 595 = 1190.
  const ReminderEntry second{.level = 2, .date = at("2026-03-16T10:00:00"), .fee = Decimal(5)};
  std::tie(body, subject) = reminderMailText(s().company(), s().books(), std::vector<SalesDoc>{a, b}, second);
  EXPECT_EQ(subject, "Mahnung zu 2 Rechnungen");
  EXPECT_NE(body.find("die folgenden Rechnungen sind weiterhin offen:\n- "), std::string::npos);
  EXPECT_NE(body.find("\nZusammen: 1.190,00 €\n\n"), std::string::npos);
  EXPECT_NE(body.find("den offenen Betrag zuzüglich 5,00 € Mahngebühr. Sollte"), std::string::npos);
}

TEST_F(DunningScreens, InterestOfABusinessAndOfAConsumer) {
  // The rate is the base rate plus nine points for a business and plus five for a consumer, by
  // days over 365. With -0,88 that is 8,12 % and 4,12 %: 1000 × 0,0812 × 30 / 365 = 6,67 and 1000
  // × 0,0412 × 30 / 365 = 3,39.
  EXPECT_EQ(Books::defaultInterest(Decimal(1000), Decimal::parse("-0.88"), 30, false),
            Decimal::parse("6.67"));
  EXPECT_EQ(Books::defaultInterest(Decimal(1000), Decimal::parse("-0.88"), 30, true),
            Decimal::parse("3.39"));
}

TEST_F(DunningScreens, ThePageSelectsCreatesAZipAndRecordsOnlyWhenSaved) {
  overdue("Lindner", "2026-01-10T00:00:00", "2026-01-24T00:00:00");
  // All three levels are used up, so the invoice still counts among the proposals but no further
  // letter can be made for it.
  SalesDoc& done = overdue("Krause", "2025-10-01T00:00:00", "2025-10-15T00:00:00", {1, 2, 3});
  const std::string exhaustedId = done.id;
  DunningPageModel page;
  page.setStoreContext(context.get());
  page.componentComplete();
  EXPECT_EQ(page.title(), "Mahnvorschläge (2)");
  EXPECT_EQ(page.createText(), "Mahnungen erstellen (1)");  // the exhausted one not selected
  // Selecting it by hand has no effect either; the count stays at 1.
  page.setSelected(QString::fromStdString(exhaustedId), true);
  EXPECT_EQ(page.createText(), "Mahnungen erstellen (1)");
  const QVariantList groups = page.groups();
  ASSERT_EQ(groups.size(), 2);
  const QVariantMap krause = groups[0].toMap()["rows"].toList()[0].toMap();
  EXPECT_TRUE(krause["exhausted"].toBool());
  // A group of one invoice offers no choice between collective and single letters.
  EXPECT_FALSE(groups[0].toMap()["showCollective"].toBool());
  // SMTP cannot be chosen without access on this device.
  page.setOutput(2);
  EXPECT_EQ(page.output(), 0);

  std::vector<std::pair<QString, QByteArray>> offered;
  // Stands in for the file dialog: it collects each file the page offers, and the test then
  // answers through zipSaved() as the dialog would.
  QObject::connect(
      &page, &DunningPageModel::saveFile,
      [&](const QString& name, const QByteArray& bytes) { offered.emplace_back(name, bytes); });
  page.create();  // the letters are rendered on workers
  ASSERT_TRUE(testing::waitUntil([&] { return offered.size() == 1; }, 30000));
  EXPECT_EQ(offered[0].first, "Mahnungen_16-03-2026.zip");
  // Offering the file does not end the run. The page stays busy until it hears whether the ZIP was
  // saved, since only then may reminders be recorded.
  EXPECT_TRUE(page.busy());
  page.zipSaved(false);
  EXPECT_EQ(notices->last(), "Nicht gespeichert: Es wurde keine Mahnung vermerkt.");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_FALSE(page.busy());
  EXPECT_EQ(page.createText(), "Mahnungen erstellen (1)");  // kept for a retry

  // The failed save left the selection as it was, so the same run can simply be started again and
  // offers a second file.
  page.create();
  ASSERT_TRUE(testing::waitUntil([&] { return offered.size() == 2; }, 30000));
  const QByteArray zip = offered[1].second;
  const auto where = file("Mahnungen_16-03-2026.zip", zip.toStdString());
  // Python reads the archive independently of the code that wrote it. testzip() returns None when
  // each entry matches its checksum; then each name is printed with its first five bytes, "%PDF-"
  // for a PDF.
  const std::string script =
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for n in z.namelist(): print(n, z.read(n)[:5].decode())";
  const std::string listed =
      testing::runTool(testing::debianPython() + " -c " + testing::shellQuote(script) + " " +
                       testing::shellQuote(where.string()))
          .output;
  const SalesDoc* lindner = nullptr;
  for (const SalesDoc& d : s().docs)
    if (d.buyerName == "Lindner") lindner = &d;
  ASSERT_NE(lindner, nullptr);
  // A single line of output also shows that the exhausted invoice got no letter.
  EXPECT_EQ(listed, "Zahlungserinnerung_" +
                        DocumentRenderer::safeFileStem(lindner->displayNumber()) + ".pdf %PDF-\n");
  page.zipSaved(true);  // recorded letter by letter
  // Recording goes on after zipSaved() returns, so the reminders are read only once the page is no
  // longer busy.
  ASSERT_TRUE(testing::waitUntil([&] { return !page.busy(); }, 30000));
  EXPECT_EQ(notices->last(), "1 Mahnschreiben erstellt und an den Rechnungen vermerkt");
  ASSERT_EQ(s().doc(lindner->id)->reminders.size(), 1u);
  EXPECT_EQ(s().doc(lindner->id)->reminders[0].level, 1);
  EXPECT_EQ(page.title(), "Mahnvorschläge (1)");  // its new period runs
  // Only the exhausted invoice is left. It can't be selected, so there is nothing to create.
  EXPECT_EQ(page.createText(), "Mahnungen erstellen (0)");
  EXPECT_FALSE(page.canCreate());
}

TEST_F(DunningScreens, OverSmtpLetterByLetterWhatWentOutIsRecorded) {
  // A local peer plays the mail server and keeps what it receives. The service trusts the test
  // certificate and gives up after five seconds, so that a failed connection ends well within the
  // 30 seconds waited below.
  testing::SmtpPeer peer("dunning-send", {});
  MemoryCredentialStore secrets;
  MailService service{
      secrets,
      MailTransportSeam{.caFile = (testing::testCertificate("server") / "cert.pem").string(),
                        .sendTimeoutSeconds = 5,
                        .testTimeoutSeconds = 5}};
  ui::useMailService(&service);
  s().ui.smtpHost = "127.0.0.1";
  s().ui.smtpPort = peer.port();
  s().ui.smtpUser = testing::kSmtpTestUser;
  s().saveUi();
  // Server, user and password have to be in place before the page is asked for output 2. Without
  // them it falls back to 0, as the test above shows.
  service.setPassword(s().ui, testing::kSmtpTestPassword);
  const std::string sentId =
      overdue("Lindner", "2026-01-10T00:00:00", "2026-01-24T00:00:00", {}, "lindner@example.de").id;
  // No mail address, so its letter can't go out. As the buyers differ, the run has two letters and
  // one of them must fail.
  const std::string keptId =
      overdue("Ohne Adresse", "2026-01-11T00:00:00", "2026-01-25T00:00:00").id;
  DunningPageModel page;
  page.setStoreContext(context.get());
  page.componentComplete();
  page.setOutput(2);
  EXPECT_EQ(page.output(), 2);
  page.create();
  ASSERT_TRUE(testing::waitUntil([&] { return !page.busy(); }, 30000));
  // A partial success counts both sides in one notice, which is marked as an error so that the
  // open letter is noticed. Only the sent one is recorded; otherwise the customer would move up a
  // level without having been reminded.
  EXPECT_EQ(notices->last(),
            "1 Mahnschreiben gesendet. Nicht erledigt: Ohne Adresse: keine E-Mail-Adresse");
  EXPECT_TRUE(notices->lastIsError());
  ASSERT_TRUE(peer.received());
  EXPECT_NE(peer.receivedBytes().find("Zahlungserinnerung zu"), std::string::npos);
  EXPECT_EQ(s().doc(sentId)->reminders.size(), 1u);
  EXPECT_TRUE(s().doc(keptId)->reminders.empty());
  // The letter without an address stays selected for a retry.
  EXPECT_EQ(page.createText(), "Mahnungen erstellen (1)");
  // The service lives on this test's stack, so the global pointer to it is cleared before it goes.
  ui::useMailService(nullptr);
}

class DunningPages : public testing::BooksViews {};

TEST_F(DunningPages, EmptyAndWithProposalsInterestAndAnExhaustedInvoice) {
  // Loaded before any invoice exists, for the picture of the empty page. The same page then has to
  // take up the invoices added below.
  QObject* page = load("DunningPage { id: piece; anchors.fill: parent; storeContext: win.ctx }");
  ASSERT_NE(page, nullptr);
  grabInto("books-views", "dunning-empty.png");
  for (const char* date : {"2026-01-10T00:00:00", "2026-01-20T00:00:00"}) {
    SalesDoc d = draft(DocType::invoice, "Hausverwaltung Lindner GmbH");
    d.date = testing::at(date);
    // Due on 24.01. and 03.02.2026, both past on the fixture's day, so each is proposed with level
    // 1.
    d.dueDate = LocalDateTime(d.date.date().addDays(14));
    s().finalizeDoc(d);
  }
  SalesDoc old = draft(DocType::invoice, "Krause");
  old.date = testing::at("2025-09-01T00:00:00");
  old.dueDate = testing::at("2025-09-15T00:00:00");
  SalesDoc& done = s().finalizeDoc(old);
  // Three recorded levels exhaust the invoice. It still counts as a proposal: two of Lindner and
  // this one make the three expected below.
  for (std::int64_t level : {1, 2, 3}) {
    SalesDoc copy = done;
    s().addReminder(copy, ReminderEntry{.level = level,
                                        .date = testing::at("2025-12-01T00:00:00"),
                                        .dueDate = testing::at("2025-12-15T00:00:00")});
  }
  testing::settle();
  auto* model = page->property("dunning").value<DunningPageModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->proposalCount(), 3);
  // Switched on for the picture only; the amounts are checked in the interest test above.
  model->setInterest(true);
  testing::settle();
  grabInto("books-views", "dunning.png");
}

}  // namespace
}  // namespace korvane::ui
