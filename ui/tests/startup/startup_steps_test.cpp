// The last steps of the start: the update check offers a newer version in
// the notice bar, whose button opens the update dialog; within 20 hours the
// next start does not ask the source again.
#include <gtest/gtest.h>

#include <QMetaObject>
#include <QQuickWindow>

#include "data/src/db_encryption.h"
#include "data/src/db_location.h"
#include "data/src/updater.h"
#include "data/tests/support/update_test_server.h"
#include "ui/settings/recovery.h"
#include "ui/tests/find_item.h"
#include "ui/tests/temp_app_folder.h"

namespace korvane::testing {
namespace {

class StartupSteps : public TempAppFolder {
 protected:
  void SetUp() override {
    TempAppFolder::SetUp();
    saved_ = updateConfig();
    useUpdateConfig({server.source(), testReleaseKey()});
  }
  void TearDown() override {
    TempAppFolder::TearDown();
    useUpdateConfig(saved_);
  }
  // The set-up without encryption, as a new user chooses it.
  void setUpPlain() {
    ASSERT_NE(startApp(), nullptr);
    ASSERT_EQ(screen(), "setup");
    QObject* setup = window->findChild<QObject*>("setupApp");
    ASSERT_NE(setup, nullptr);
    QMetaObject::invokeMethod(setup, "plain");
    QObject* box = find("plainCheck");
    ASSERT_NE(box, nullptr);
    box->setProperty("checked", true);
    QMetaObject::invokeMethod(find("plainConfirm"), "clicked");
    ASSERT_TRUE(waitFor([&] { return screen() == "main"; }));
  }
  QObject* notice() const {
    QObject* shell = window ? window->property("shell").value<QObject*>() : nullptr;
    return shell ? shell->property("notice").value<QObject*>() : nullptr;
  }
  int feedRequests() {
    int n = 0;
    for (const auto& r : server.requests()) n += r.target.ends_with("/update.json");
    return n;
  }

  UpdateTestServer server;
  UpdateConfig saved_;
};

TEST_F(StartupSteps, TheCheckAtStartOffersTheNewVersionOnceIn20Hours) {
  server.putFeed(feedFor("1.26.0", "linux/korvane-1.26.0.run", "installer"));
  setUpPlain();
  ASSERT_TRUE(waitFor([&] {
    QObject* n = notice();
    return n && n->property("actionText").toString() == "Ansehen";
  }));
  QObject* bar = notice();
  EXPECT_EQ(bar->property("text").toString().toStdString(),
            "Korvane 1.26.0 ist verfügbar (installiert: 1.25.4+64).");
  EXPECT_EQ(bar->property("duration").toInt(), 20'000);
  EXPECT_EQ(feedRequests(), 1);
  // No recovery code to print for a plain database.
  EXPECT_EQ(find("recoveryReminder"), nullptr);
  saveScreen("startup-update-offer.png");

  QMetaObject::invokeMethod(bar, "actionTriggered");
  QObject* later = nullptr;
  ASSERT_TRUE(waitFor([&] { return (later = find("updateLater")) != nullptr; }));
  QObject* intro = find("updateIntro");
  ASSERT_NE(intro, nullptr);
  EXPECT_TRUE(intro->property("text").toString().startsWith("Installiert ist 1.25.4+64."));
  saveScreen("startup-update-dialog.png");
  QMetaObject::invokeMethod(later, "clicked");

  // The next start within 20 hours leaves the source alone.
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "main");
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(feedRequests(), 1);
}

TEST_F(StartupSteps, AFailedCheckAtStartStaysSilent) {
  // The feed without a signature: refused, and the user hears nothing of it.
  server.put("/korvane/download/update.json",
             {.body = feedFor("1.26.0", "linux/korvane-1.26.0.run", "installer")});
  setUpPlain();
  ASSERT_TRUE(waitFor([&] { return feedRequests() == 1; }));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QObject* bar = notice();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->property("actionText").toString(), "");
  EXPECT_FALSE(bar->property("text").toString().contains("1.26.0"));
}

// An encrypted database whose recovery printout was never confirmed: the
// main window's first frame comes before the reminder, every start asks
// again until the printout is confirmed, and then never.
TEST_F(StartupSteps, TheRecoveryReminderFollowsTheFirstFrameUntilThePrintIsConfirmed) {
  ASSERT_NE(startApp(), nullptr);
  QMetaObject::invokeMethod(window->findChild<QObject*>("setupApp"), "newKey");
  QObject* confirm = find("recoveryConfirm");
  ASSERT_TRUE(waitFor([&] { return confirm && confirm->property("opened").toBool(); }));
  const std::string code = confirm->property("code").toString().toStdString();
  find("lastGroup")->setProperty("text", QString::fromStdString(ui::lastGroupOf(code)));
  QMetaObject::invokeMethod(confirm, "confirm");
  ASSERT_TRUE(waitFor([&] { return screen() == "main"; }));
  closeApp();
  DbCryptPrefs prefs = DbCryptPrefs::load(databaseLocation());
  prefs.bestaetigt.reset();
  prefs.save();

  auto reminderOpen = [&] {
    QObject* r = find("recoveryReminder");
    return r && r->property("opened").toBool();
  };
  for (int start = 0; start < 2; ++start) {
    ASSERT_NE(startApp(), nullptr);
    ASSERT_EQ(screen(), "main");
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    EXPECT_EQ(find("recoveryReminder"), nullptr) << "not before the window is drawn";
    ASSERT_TRUE(waitFor(reminderOpen)) << start;
    EXPECT_GT(frames, 0);
    if (start == 0) {
      saveScreen("startup-recovery-reminder.png");
      // "Später": asked again at the next start.
      QMetaObject::invokeMethod(find("recoveryReminder"), "reject");
      ASSERT_TRUE(waitFor([&] { return find("recoveryReminder") == nullptr; }));
      continue;
    }
    // "Jetzt ausdrucken", the last group typed from the printout.
    QMetaObject::invokeMethod(find("recoveryReminder"), "accept");
    QObject* print = nullptr;
    ASSERT_TRUE(waitFor([&] {
      print = find("recoveryReminderPrint");
      return print && print->property("opened").toBool();
    }));
    for (QObject* field : print->findChildren<QObject*>("lastGroup"))
      field->setProperty("text", QString::fromStdString(ui::lastGroupOf(code)));
    QMetaObject::invokeMethod(print, "confirm");
    ASSERT_TRUE(waitFor([&] { return dbCryptInfo().confirmed; }));
  }

  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "main");
  for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(find("recoveryReminder"), nullptr);
}

}  // namespace
}  // namespace korvane::testing
