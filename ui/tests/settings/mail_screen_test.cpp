// A finalised invoice goes from the editor to the local SMTP server, as the
// user sends it: "Per E-Mail senden", then "Senden" in the mail dialog.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <algorithm>

#include "core/src/base/base64.h"
#include "core/tests/support/event_loop.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "mail/tests/smtp_peer.h"
#include "ui/documents/documents.h"
#include "ui/settings/mail_ui.h"
#include "ui/shell/shell.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/find_item.h"
#include "ui/tests/temp_app_folder.h"

namespace korvane {
namespace {

class MailDocumentFromEditor : public testing::TempAppFolder {
 protected:
  void TearDown() override {
    ui::useMailService(nullptr);
    TempAppFolder::TearDown();
  }
  QQuickItem* top() { return ui::navigatorContext(window); }
  void settle(int ms = 200) {
    testing::runLoopFor(ms);
  }
  bool opened(QObject* popup) {
    return waitFor([&] { return popup && popup->property("opened").toBool(); });
  }
};

TEST_F(MailDocumentFromEditor, FinalisedInvoiceSentOverSmtp) {
  testing::SmtpPeer peer("editor-send", {});
  setupAppDatabase(std::nullopt, keys);
  std::string docId;
  {
    auto store = Store::open(keys);
    store->company() = testing::completeFirm();
    store->saveCompany();
    ContactRecord c;
    c.name = "Bauherr Meier";
    c.street = "Gartenweg 3";
    c.postcode = "50733";
    c.city = "Köln";
    c.email = "meier@example.de";
    ContactRecord& customer = store->saveContact(c);
    SalesDoc d{.type = DocType::invoice};
    d.contactId = customer.id;
    d.buyerName = "Bauherr Meier";
    d.buyerStreet = "Gartenweg 3";
    d.buyerPostcode = "50733";
    d.buyerCity = "Köln";
    d.subject = "Badsanierung";
    d.lines.push_back(DocLine{.name = "Fliesenarbeiten", .quantity = 10, .price = 50});
    SalesDoc& saved = store->saveDoc(d);
    docId = store->finalizeDoc(saved).id;
    store->ui.smtpHost = "127.0.0.1";
    store->ui.smtpPort = peer.port();
    store->ui.smtpUser = testing::kSmtpTestUser;
    store->saveUi();
    store->close();
  }
  ASSERT_NE(startApp(), nullptr);
  Store& store = *startup()->storeContext()->store();
  // The run's service, with the local server's certificate trusted.
  MailService service(
      keys, MailTransportSeam{.caFile = (testing::testCertificate("server") / "cert.pem").string(),
                              .sendTimeoutSeconds = 10,
                              .testTimeoutSeconds = 10});
  ui::useMailService(&service);
  service.setPassword(store.ui, testing::kSmtpTestPassword);

  auto* shell = window->property("shell").value<QObject*>();
  ASSERT_NE(shell, nullptr);
  QMetaObject::invokeMethod(shell, "openDoc", Q_ARG(QVariant, QString::fromStdString(docId)),
                            Q_ARG(QVariant, QVariant()));
  ASSERT_TRUE(waitFor([&] {
    QQuickItem* page = top();
    auto* editor = page ? page->property("editor").value<ui::DocPageModel*>() : nullptr;
    return editor && editor->doc().id == docId;
  }));
  settle(400);
  QObject* menu = find("docFinalMenu");
  ASSERT_NE(menu, nullptr);
  QMetaObject::invokeMethod(menu, "open");
  ASSERT_TRUE(opened(menu));
  QObject* entry = testing::findItem(menu, "action:mail");
  ASSERT_NE(entry, nullptr) << "the entry appears once the mail dialog exists";
  EXPECT_EQ(entry->property("text").toString(), "Per E-Mail senden");
  QMetaObject::invokeMethod(entry, "triggered");

  QObject* dialog = nullptr;
  ASSERT_TRUE(waitFor([&] { return (dialog = find("mailDialog")) && opened(dialog); }));
  auto* model = dialog->property("model").value<ui::MailDialogModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->to(), "meier@example.de");
  ASSERT_TRUE(model->canSend());
  std::filesystem::create_directories(testing::testOutDir("screens") / "mail");
  saveScreen("mail/01-mail-dialog.png");

  QObject* send = testing::findItem(dialog, "mailSendButton");
  ASSERT_NE(send, nullptr);
  QMetaObject::invokeMethod(send, "clicked");
  ASSERT_TRUE(waitFor([&] { return peer.received() && !find("mailDialog"); }, 30000));
  saveScreen("mail/02-gesendet.png");

  const SalesDoc* sent = store.doc(docId);
  ASSERT_NE(sent, nullptr);
  EXPECT_TRUE(sent->sentAt);
  auto audit = store.auditFor(docId);
  EXPECT_TRUE(std::any_of(audit.begin(), audit.end(), [](const AuditEntry& e) {
    return e.action.rfind("per E-Mail versendet an meier@example.de (SMTP): ", 0) == 0;
  }));
  std::optional<Json> record;
  auto db = openAppDatabase(keys);
  for (const auto& snap : textStore("files").find(mervask::DatabaseClient(*db)))
    if (snap.key().text().rfind("mail-" + docId + "-", 0) == 0) record = snap.value();
  ASSERT_TRUE(record);
  const Bytes archived = base64Decode((*record)["data"].get<std::string>());
  EXPECT_EQ(std::string(archived.begin(), archived.end()), peer.receivedBytes());
  testing::writeOut(testing::testOutDir("mail") / "editor-send.archive.eml", archived);
  EXPECT_EQ(peer.parsed()["defects"], Json::array());
  // The password reached the server only: no file the tests leave holds it.
  for (const auto& f : std::filesystem::recursive_directory_iterator(testing::testOutDir("mail"))) {
    if (!f.is_regular_file()) continue;
    EXPECT_EQ(testing::fileBytes(f.path()).find(testing::kSmtpTestPassword), std::string::npos)
        << f.path();
  }
}

}  // namespace
}  // namespace korvane
