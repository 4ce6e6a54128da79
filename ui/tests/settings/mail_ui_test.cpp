#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/src/base/base64.h"
#include "core/tests/support/run_task.h"
#include "data/src/error_log.h"
#include "mail/tests/signature_fixture.h"
#include "mail/tests/smtp_peer.h"
#include "mervask/src/io/database_factory_io.h"
#include "ui/settings/mail_ui.h"
#include "ui/tests/documents/doc_fixture.h"

namespace korvane {
namespace {

using testing::runTask;
using testing::SmtpPeer;
using ui::MailDialogModel;
using ui::MailSettingsModel;

// The local server's certificate trusted and short time-outs; the password
// in memory only.
struct TestMail {
  MemoryCredentialStore secrets;
  MailService service{
      secrets,
      MailTransportSeam{.caFile = (testing::testCertificate("server") / "cert.pem").string(),
                        .sendTimeoutSeconds = 5,
                        .testTimeoutSeconds = 5}};
  TestMail() { ui::useMailService(&service); }
  ~TestMail() { ui::useMailService(nullptr); }
};

// The card's notes, in order.
struct Notes {
  explicit Notes(MailSettingsModel& card) {
    QObject::connect(&card, &MailSettingsModel::notice,
                     [this](const QString& text, bool) { list.push_back(text); });
  }
  QString takeFirst() {
    if (list.empty()) return {};
    QString t = list.front();
    list.erase(list.begin());
    return t;
  }
  std::vector<QString> list;
};

class MailUi : public testing::DocScreens {
 protected:
  void SetUp() override {
    DocScreens::SetUp();
    testing::ensureQtApp();
  }
  // SMTP set up for the local server, with the test password stored.
  void smtpTo(int port) {
    store().ui.smtpHost = "127.0.0.1";
    store().ui.smtpPort = port;
    store().ui.smtpUser = testing::kSmtpTestUser;
    store().saveUi();
    mail.service.setPassword(store().ui, testing::kSmtpTestPassword);
  }
  // A finalised invoice of 595 € with 200 € paid.
  SalesDoc& paidInPart() {
    ContactRecord& c = customer();
    SalesDoc d = draft();
    d.contactId = c.id;
    SalesDoc& saved = store().saveDoc(d);
    SalesDoc& fin = store().finalizeDoc(saved);
    store().addPayment(fin, Payment{.date = LocalDateTime::now(), .amount = Decimal(200)});
    return *store().doc(fin.id);
  }
  // The sent-mail records of a document, straight from the file.
  std::vector<Json> archiveOf(const std::string& id) {
    auto db = mervask::databaseFactoryIo().openDatabase(repo->path().string());
    std::vector<Json> out;
    for (const auto& snap : textStore("files").find(mervask::DatabaseClient(*db)))
      if (snap.key().text().rfind("mail-" + id + "-", 0) == 0) out.push_back(snap.value());
    return out;
  }
  std::vector<std::string> attachmentNames(const MailDialogModel& m) {
    std::vector<std::string> out;
    for (const auto& r : m.attachmentRows()) {
      auto map = r.toMap();
      out.push_back(map["name"].toString().toStdString() +
                    (map["checked"].toBool() ? " [x]" : " [ ]"));
    }
    return out;
  }
  TestMail mail;
};

TEST(MailUiTexts, StatusBodyParagraphs) {
  SalesDoc d{.type = DocType::invoice};
  d.number = "RE-1";
  struct Case {
    std::string body;
    std::string want;
  } cases[] = {
      {"Hallo,",
       "Hallo,\n\nanbei erhalten Sie eine Kopie der Rechnung RE-1 mit dem aktuellen "
       "Zahlungsstand. Bereits bezahlt: 200,00 €, noch offen: 395,00 €.\nBitte "
       "überweisen Sie den offenen Betrag."},
      {"A\n\nB\n\nC",
       "A\n\nanbei erhalten Sie eine Kopie der Rechnung RE-1 mit dem aktuellen "
       "Zahlungsstand. Bereits bezahlt: 200,00 €, noch offen: 395,00 €.\nBitte "
       "überweisen Sie den offenen Betrag.\n\nC"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::mailStatusBody(c.body, d, Decimal(200), Decimal(395)), c.want);
  EXPECT_EQ(MailDialogModel::clean("a@x.de; ;b@x.de,"), "a@x.de, b@x.de");
  UiPrefs p;
  p.mailSignatureCustom = Json{{"html", "  "}, {"text", "x"}};
  EXPECT_FALSE(ui::customSignature(p));
  p.mailSignatureCustom = Json{
      {"html", "<p>x</p>"},
      {"images", Json::array({Json{{"name", "a.png"}, {"mime", "image/png"}, {"data", "%%"}}})}};
  EXPECT_FALSE(ui::customSignature(p));
}

TEST_F(MailUi, DraftIsNeverSentButGivesAnEmlFile) {
  smtpTo(1);
  SalesDoc& d = draft();
  MailDialogModel m(context.get(), d);
  EXPECT_TRUE(m.draft());
  m.setTo("kunde@example.de");
  EXPECT_FALSE(m.canSend());
  EXPECT_EQ(m.title(), "Rechnung Entwurf per E-Mail");
  std::vector<std::pair<QString, QByteArray>> saved;
  QObject::connect(
      &m, &MailDialogModel::saveFile,
      [&](const QString& name, const QByteArray& bytes) { saved.emplace_back(name, bytes); });
  m.saveEml();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].first, "Rechnung_Entwurf.eml");
  const std::string eml = saved[0].second.toStdString();
  EXPECT_NE(eml.find("X-Unsent: 1"), std::string::npos);
  EXPECT_EQ(eml.find("Bcc"), std::string::npos);
  EXPECT_FALSE(store().doc(d.id)->sentAt);
}

TEST_F(MailUi, PaymentStatusSwitchBodiesAndAttachments) {
  SalesDoc& d = paidInPart();
  store().addAttachment("doc", d.id, "Aufmass.pdf", "%PDF-1.4 a");
  MailDialogModel m(context.get(), d);
  ASSERT_TRUE(m.statusPossible());
  EXPECT_TRUE(m.statusShown());
  const QString statusBody = m.body();
  EXPECT_TRUE(statusBody.contains("mit dem aktuellen Zahlungsstand")) << statusBody.toStdString();
  const std::string n = *d.number;
  EXPECT_EQ(
      attachmentNames(m),
      (std::vector<std::string>{"Rechnung_" + n + "_Zahlungsstand.pdf [x]", "Aufmass.pdf [ ]"}));
  m.switchStatus(false);
  EXPECT_FALSE(m.body().contains("Zahlungsstand"));
  EXPECT_EQ(attachmentNames(m),
            (std::vector<std::string>{"Rechnung_" + n + ".pdf [x]",
                                      "Rechnung_" + n + "_XRechnung.xml [x]", "Aufmass.pdf [ ]"}));
  // An edited text stays when the status changes.
  m.setBody("Eigener Text");
  m.switchStatus(true);
  EXPECT_EQ(m.body(), "Eigener Text");
  EXPECT_EQ(attachmentNames(m).front(), "Rechnung_" + n + "_Zahlungsstand.pdf [x]");
}

TEST_F(MailUi, StoredAttachmentNamedLikeThePdfIsNotOffered) {
  SalesDoc& d = finalised();
  const std::string pdf = "Rechnung_" + *d.number + ".pdf";
  store().addAttachment("doc", d.id, pdf, "%PDF alt");
  MailDialogModel m(context.get(), d);
  EXPECT_EQ(attachmentNames(m), (std::vector<std::string>{
                                    pdf + " [x]", "Rechnung_" + *d.number + "_XRechnung.xml [x]"}));
  EXPECT_FALSE(m.smtpHint().isEmpty());
  EXPECT_FALSE(m.canSend());
}

TEST_F(MailUi, SendRecordsTheVeryBytesTheServerGot) {
  SmtpPeer peer("dialog-send", {});
  smtpTo(peer.port());
  SalesDoc& d = finalised();
  MailDialogModel m(context.get(), d);
  m.setTo("meier@example.de;buero@example.de");
  ASSERT_TRUE(m.canSend());
  int finished = 0;
  QObject::connect(&m, &MailDialogModel::finished, [&] { ++finished; });
  runTask(m.sendTask());
  EXPECT_EQ(m.error(), "");
  EXPECT_EQ(finished, 1);
  ASSERT_TRUE(peer.received());
  auto rows = archiveOf(d.id);
  ASSERT_EQ(rows.size(), 1u);
  std::optional<Json> archive = rows[0];
  EXPECT_EQ((*archive)["to"], "meier@example.de, buero@example.de");
  EXPECT_EQ((*archive)["via"], "SMTP");
  const Bytes archived = base64Decode((*archive)["data"].get<std::string>());
  EXPECT_EQ(std::string(archived.begin(), archived.end()), peer.receivedBytes());
  testing::writeOut(testing::testOutDir("mail") / "dialog-send.archive.eml", archived);
  EXPECT_EQ(peer.parsed()["defects"], Json::array());
  EXPECT_TRUE(store().doc(d.id)->sentAt);
  EXPECT_EQ(notices->last(), "E-Mail an meier@example.de, buero@example.de gesendet");
}

// An entry that is no address is marked at its field, but only warned
// about: "Senden" stays open and the mail service refuses it there, in the
// dialog; the draft as .eml keeps the entry as typed.
TEST_F(MailUi, InvalidRecipientIsMarkedAtTheFieldAndRefusedOnSending) {
  smtpTo(1);
  SalesDoc& d = finalised();
  MailDialogModel m(context.get(), d);
  m.setTo("Kunde Müller <mueller@kunde.de>; ; buchhaltung@kunde.de");
  EXPECT_EQ(m.toError(), "");
  EXPECT_TRUE(m.canSend());
  m.setTo("mueller@kunde.de; Kunde Müller");
  EXPECT_EQ(m.toError(), "Ungültige E-Mail-Adresse: Kunde Müller");
  EXPECT_TRUE(m.canSend());
  m.setTo("mueller@kunde.de");
  m.setCc("buero@");
  EXPECT_EQ(m.toError(), "");
  EXPECT_EQ(m.ccError(), "Ungültige E-Mail-Adresse: buero@");
  EXPECT_TRUE(m.canSend());
  std::vector<QByteArray> saved;
  QObject::connect(&m, &MailDialogModel::saveFile,
                   [&](const QString&, const QByteArray& bytes) { saved.push_back(bytes); });
  m.saveEml();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(m.error(), "");
  EXPECT_NE(saved[0].toStdString().find("\r\nTo: mueller@kunde.de\r\nCc: buero@\r\n"),
            std::string::npos);
  runTask(m.sendTask());
  EXPECT_EQ(m.error(), "Ungültige E-Mail-Adresse: buero@");
  EXPECT_TRUE(archiveOf(d.id).empty());
  EXPECT_FALSE(store().doc(d.id)->sentAt);
}

TEST_F(MailUi, FailingSendKeepsTheDialogAndRecordsNothing) {
  SmtpPeer peer("dialog-refused", {});
  smtpTo(peer.port());
  mail.service.setPassword(store().ui, "falsch");
  SalesDoc& d = finalised();
  MailDialogModel m(context.get(), d);
  m.setTo("meier@example.de");
  int finished = 0;
  QObject::connect(&m, &MailDialogModel::finished, [&] { ++finished; });
  runTask(m.sendTask());
  EXPECT_TRUE(m.error().contains("Anmeldung am Mail-Server abgelehnt")) << m.error().toStdString();
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(m.canSend());
  EXPECT_TRUE(archiveOf(d.id).empty());
  EXPECT_FALSE(store().doc(d.id)->sentAt);
}

TEST_F(MailUi, SentButNotRecordedIsSaidAndNeverSentTwice) {
  SmtpPeer peer("dialog-not-recorded", {});
  smtpTo(peer.port());
  SalesDoc& d = finalised();
  MailDialogModel m(context.get(), d);
  m.setTo("meier@example.de");
  // The user's role lost the right to write documents meanwhile.
  repo->signInAs(Role::taxAdvisor);
  repo->reopen(*context);
  runTask(m.sendTask());
  EXPECT_TRUE(peer.received());
  EXPECT_TRUE(m.error().startsWith("Die E-Mail wurde gesendet, aber nicht beim Beleg vermerkt: "))
      << m.error().toStdString();
  EXPECT_FALSE(m.canSend());
}

TEST_F(MailUi, AutomaticSendingUsesTheInvoiceAddress) {
  SmtpPeer peer("automatic", {});
  smtpTo(peer.port());
  ContactRecord c;
  c.name = "Hausverwaltung Nord";
  c.invoiceEmail = "rechnung@nord.example";
  ContactRecord& saved = store().saveContact(c);
  SalesDoc d = draft();
  d.contactId = saved.id;
  d.buyerEmail = "";
  SalesDoc& fin = store().finalizeDoc(store().saveDoc(d));
  runTask(ui::sendDocumentAutomatically(store(), fin));
  EXPECT_EQ(peer.envelope()["rcpt_tos"][0], "rechnung@nord.example");
  auto rows = archiveOf(fin.id);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["via"], "SMTP, automatisch");

  SalesDoc& open = draft();
  EXPECT_THROW(runTask(ui::sendDocumentAutomatically(store(), open)), StateError);
  SalesDoc& nobody = finalised();
  try {
    runTask(ui::sendDocumentAutomatically(store(), nobody));
    ADD_FAILURE();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Keine E-Mail-Adresse beim Kunden hinterlegt.");
  }
}

// The desktop's mail program: a recording xdg-email first on PATH.
TEST_F(MailUi, DraftNotedOnFinalisedDocumentsOnly) {
  namespace fs = std::filesystem;
  fs::path bin = testing::testOutDir("mail") / "xdg-bin-ui";
  fs::create_directories(bin);
  const fs::path log = bin / "args";
  fs::remove(log);
  std::ofstream(bin / "xdg-email")
      << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log.string() << "'\n";
  fs::permissions(bin / "xdg-email", fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH");
  qputenv("PATH", (bin.string() + ":" + oldPath).c_str());

  SalesDoc& open = draft();
  MailDialogModel fromDraft(context.get(), open);
  fromDraft.setTo("meier@example.de");
  runTask(fromDraft.draftTask());
  EXPECT_EQ(fromDraft.error(), "");
  EXPECT_FALSE(store().doc(open.id)->sentAt);

  SalesDoc& fin = finalised();
  MailDialogModel m(context.get(), fin);
  m.setTo(" meier@example.de ");
  runTask(m.draftTask());
  qputenv("PATH", oldPath.c_str());
  EXPECT_EQ(m.error(), "");
  EXPECT_TRUE(store().doc(fin.id)->sentAt);
  auto audit = store().auditFor(fin.id);
  EXPECT_TRUE(std::any_of(audit.begin(), audit.end(), [](const AuditEntry& e) {
    return e.action == "Outlook-Entwurf erstellt an meier@example.de";
  }));
  const std::string args = testing::fileBytes(log);
  EXPECT_NE(args.find("--attach\n"), std::string::npos) << args;
  EXPECT_NE(args.find("meier@example.de\n"), std::string::npos) << args;
  EXPECT_TRUE(archiveOf(fin.id).empty());
}

TEST_F(MailUi, SettingsCardPortsPasswordAndTest) {
  SmtpPeer peer("card-test", {});
  MailSettingsModel card;
  card.setStoreContext(context.get());
  card.setSecurity("ssl");
  EXPECT_EQ(card.port(), "465");
  card.setPort("2525");
  card.setPort("25x");
  EXPECT_EQ(card.port(), "2525");
  card.setSecurity("starttls");
  EXPECT_EQ(store().ui.smtpPort, 587);
  store().ui.smtpSecurity = "none";
  EXPECT_EQ(card.security(), "none");
  EXPECT_EQ(card.securityOptions().size(), 3);
  card.setSecurity("starttls");

  EXPECT_FALSE(card.canTest());
  card.setHost(" 127.0.0.1 ");
  card.setUser(testing::kSmtpTestUser);
  card.setPort(QString::number(peer.port()));
  EXPECT_EQ(store().ui.smtpHost, "127.0.0.1");
  ASSERT_TRUE(card.canTest());
  Notes notes(card);
  EXPECT_FALSE(card.storePassword(""));
  EXPECT_TRUE(notes.list.empty());
  runTask(card.testTask());
  EXPECT_EQ(card.testMessage().toStdString(),
            "Verbindung fehlgeschlagen: Kennwort für den Mail-Server fehlt auf diesem Gerät: "
            "Einstellungen > E-Mail-Versand, Kennwort eingeben.");
  EXPECT_TRUE(card.storePassword(testing::kSmtpTestPassword));
  EXPECT_TRUE(card.passwordStored());
  EXPECT_EQ(notes.takeFirst(), "Passwort geschützt gespeichert");
  runTask(card.testTask());
  EXPECT_TRUE(card.testSuccess());
  EXPECT_EQ(card.testMessage(), "Verbindung und Anmeldung erfolgreich. Es wurde nichts gesendet.");
  // The password never enters the database file.
  EXPECT_EQ(testing::fileBytes(repo->path()).find(testing::kSmtpTestPassword), std::string::npos);
  card.removePassword();
  EXPECT_FALSE(card.passwordStored());
  EXPECT_TRUE(mail.secrets.entries.empty());
}

// Without a keyring the password is not stored, in the clear or anywhere:
// the user is told why, the card no longer claims protection, and the log
// holds one line with the keyring's own words.
TEST_F(MailUi, WithoutKeyringThePasswordSaveSaysWhyAndClaimsNoProtection) {
  const std::string log = (testing::testOutDir("mail_ui") / "keyring-fehler.log").string();
  std::filesystem::remove(log);
  ErrorLog::usePath(log);
  MailSettingsModel card;
  card.setStoreContext(context.get());
  card.setHost("smtp.example.de");
  card.setUser("info@example.de");
  Notes notes(card);
  mail.secrets.unavailable = "Unknown error";
  EXPECT_FALSE(card.storePassword("geheim"));
  mail.secrets.unavailable.reset();
  EXPECT_FALSE(card.passwordStored());
  EXPECT_EQ(notes.takeFirst(),
            "Passwort nicht gespeichert: Auf diesem Gerät ist kein Schlüsselbund erreichbar.");
  EXPECT_TRUE(card.keyringProblem().startsWith("Auf diesem Gerät ist kein Schlüsselbund"));
  EXPECT_TRUE(mail.secrets.entries.empty());
  EXPECT_EQ(testing::fileBytes(repo->path()).find("geheim"), std::string::npos);
  ErrorLog::_flush();
  const std::string logged = testing::fileBytes(log);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
  EXPECT_NE(logged.find("Unknown error"), std::string::npos) << logged;
  ErrorLog::usePath(std::nullopt);
  // With a keyring again, the card says it is protected.
  EXPECT_TRUE(card.storePassword("geheim"));
  EXPECT_TRUE(card.keyringProblem().isEmpty());
}

TEST_F(MailUi, SettingsCardTakesOverADesktopSignature) {
  MailSettingsModel card;
  card.setStoreContext(context.get());
  Notes notes(card);
  qunsetenv("APPDATA");
  EXPECT_TRUE(card.signatureNames().isEmpty());
  EXPECT_EQ(notes.takeFirst(),
            "Keine Outlook-Signatur gefunden (nur unter Windows mit klassischem Outlook)");
  testing::signatureAppData("card");
  EXPECT_EQ(card.signatureNames(), (QStringList{"Firma", "Kurz", "alt"}));
  card.takeSignature("Firma");
  EXPECT_EQ(notes.takeFirst(), "Signatur „Firma“ übernommen, 1 Bild(er) eingebettet");
  EXPECT_TRUE(card.hasCustomSignature());
  EXPECT_EQ(card.signatureSubtitle(), "Outlook: Firma");
  card.takeSignature("Fehlt");
  EXPECT_EQ(notes.takeFirst(), "Signatur „Fehlt“ ließ sich nicht lesen");
  qunsetenv("APPDATA");

  // The document mail takes it: text, HTML and its image.
  SalesDoc& d = finalised();
  MailDialogModel m(context.get(), d);
  EXPECT_EQ(m.signatureTitle(), "Eigene Signatur anhängen");
  OutgoingMail built = m.build();
  ASSERT_TRUE(built.html);
  EXPECT_NE(built.body.find("-- \n"), std::string::npos);
  ASSERT_FALSE(built.attachments.empty());
  EXPECT_TRUE(built.attachments.back().cid);
  card.removeCustomSignature();
  EXPECT_FALSE(card.hasCustomSignature());
  m.setSignatureOn(false);
  EXPECT_FALSE(m.build().html);
}

}  // namespace
}  // namespace korvane
