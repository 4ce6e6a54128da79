// The last steps of the start: the update check offers a newer version in
// the notice bar, whose button opens the update dialog; within 20 hours the
// next start does not ask the source again.
#include <gtest/gtest.h>

#include <QMetaObject>
#include <QQuickWindow>

#include "data/src/updater.h"
#include "data/tests/support/update_test_server.h"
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

}  // namespace
}  // namespace korvane::testing
