// The mail settings card and the mail dialog load offscreen over a real
// repository without a QML warning, and are grabbed to PNG.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "ui/settings/mail_ui.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/qml_warnings.h"
#include "ui/tests/view_window.h"

namespace korvane::ui {
namespace {

class MailViews : public testing::DocScreens {
 protected:
  void SetUp() override {
    warnings_.emplace();
    DocScreens::SetUp();
    views_.emplace();
  }
  void TearDown() override {
    views_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList seen = testing::QmlWarnings::list();
    warnings_.reset();
    EXPECT_TRUE(seen.isEmpty()) << seen.join("\n").toStdString();
  }
  void grab(const std::string& picture) {
    views_->grab(testing::testOutDir("screens/mail") / picture);
  }
  std::optional<testing::QmlWarnings> warnings_;
  std::optional<testing::ViewWindow> views_;
};

TEST_F(MailViews, SettingsCard) {
  store().ui.smtpHost = "smtp.example.org";
  store().ui.smtpUser = "buero@example.org";
  store().ui.smtpSecurity = "none";
  store().saveUi();
  QObject* card = views_->load(
      "ScrollView { anchors.fill: parent; MailSettingsSection { id: piece; width: 960; "
      "storeContext: win.ctx } }",
      context.get(), 1000, 900);
  ASSERT_NE(card, nullptr);
  auto* warning = views_->window()->findChild<QObject*>("smtpInsecure");
  ASSERT_NE(warning, nullptr);
  EXPECT_TRUE(warning->property("visible").toBool());
  auto* combo = views_->window()->findChild<QObject*>("smtpSecurity");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->property("currentText").toString(), "Ohne Verschlüsselung");
  grab("settings-card.png");
}

TEST_F(MailViews, DialogWithPaymentStatusAndAttachments) {
  ContactRecord& c = customer();
  SalesDoc d = draft();
  d.contactId = c.id;
  SalesDoc& fin = store().finalizeDoc(store().saveDoc(d));
  store().addPayment(fin, Payment{.date = LocalDateTime::now(), .amount = Decimal(100)});
  store().addAttachment("doc", fin.id, "Aufmass.pdf", "%PDF-1.4 a");
  QObject* page = views_->load(
      "Item { id: piece; anchors.fill: parent; property StoreContext "
      "storeContext: win.ctx }",
      context.get(), 1100, 900);
  ASSERT_NE(page, nullptr);
  sendDocumentMail(qobject_cast<QQuickItem*>(page), *store().doc(fin.id));
  testing::settle(400);
  QObject* dialog = views_->window()->findChild<QObject*>("mailDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->property("opened").toBool());
  auto* status = views_->window()->findChild<QObject*>("mailStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->property("checked").toBool());
  grab("dialog-payment-status.png");
  QMetaObject::invokeMethod(dialog, "close");
  testing::settle(400);
  EXPECT_EQ(views_->window()->findChild<QObject*>("mailDialog"), nullptr);
}

}  // namespace
}  // namespace korvane::ui
