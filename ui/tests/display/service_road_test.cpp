// The main road of the service screens on a real display: the start's offer
// of a new version in the notice bar, the consultant's key typed in and
// saved, a backup made, the sealing's reason to stay off without a keyring,
// the local API switched on, the update found and put off. Only
// clicks, keys and typing; judged by the files written and a picture per step.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/src/sync/sealed.h"
#include "core/tests/support/test_paths.h"
#include "data/src/updater.h"
#include "data/tests/support/update_test_server.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

class ServiceDisplayRoad : public DisplayTest {
 protected:
  // The build's update source, pointed at the loopback feed.
  void SetUp() override {
    DisplayTest::SetUp();
    saved_ = updateConfig();
    useUpdateConfig({server.source(), testReleaseKey()});
  }
  void TearDown() override {
    DisplayTest::TearDown();
    useUpdateConfig(saved_);
  }
  UpdateTestServer server;
  UpdateConfig saved_;
};

TEST_F(ServiceDisplayRoad, FirmBackedUpSealedAndOfferedAnUpdate) {
  server.putFeed(feedFor("1.26.0", "linux/korvane-1.26.0.run", "installer"));
  const SealedIdentity consultant = SealedIdentity::generate("Kanzlei Beispiel");
  startProgram();
  firstStart();

  // The start's check: the notice bar offers the new version.
  ASSERT_NE(waitItem("noticeAction"), nullptr);
  EXPECT_EQ(textOf("noticeText"), "Korvane 1.26.0 ist verfügbar (installiert: 1.25.4+64).");
  shot("update-angeboten");
  // "Ansehen" shows what is new; "Später" for now. The bar is gone with it.
  click("noticeAction");
  ASSERT_NE(waitItem("updateLater"), nullptr);
  EXPECT_TRUE(textOf("updateIntro").startsWith("Installiert ist 1.25.4+64."));
  shot("update-ansehen");
  click("updateLater");
  ASSERT_TRUE(waitGone("updateLater"));
  ASSERT_TRUE(waitGone("noticeAction"));

  // "Einstellungen": the local API near the top switched on, on a free port.
  go("Einstellungen");
  click("apiSwitch");
  const int port = freePort();
  ASSERT_NE(port, 0);
  fill("apiPort", QString::number(port));
  press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return textOf("apiSubtitle").startsWith("Läuft auf "); }))
      << textOf("apiSubtitle").toStdString();
  shot("schnittstelle");

  // The consultant's key typed in, "Speichern". The field is clicked as a
  // whole: the page scrolls to it (its text area scrolls on its own), a
  // long way down.
  reveal(waitItem("consultantKey"));
  click("consultantKey");
  press(Qt::Key_A, Qt::ControlModifier);
  type(QString::fromStdString(consultant.publicKey().code()));
  shot("steuerberater-schluessel");
  click("settingsSave");
  ASSERT_TRUE(waitFor([&] { return textOf("noticeText") == "Einstellungen gespeichert"; }));
  EXPECT_EQ(database()["settings"]["company"].value("consultantKey", ""),
            consultant.publicKey().code());

  // "Jetzt sichern".
  click("backupNow");
  const fs::path backups = documents / "Korvane" / "Sicherungen";
  ASSERT_TRUE(waitFor([&] { return fs::exists(backups) && !fs::is_empty(backups); }, 30000));
  ASSERT_TRUE(waitFor([&] { return textOf("backupLast").startsWith("Letzte Sicherung: "); }));
  // Without a keyring the API's key cannot be stored: the copy is a success all the same.
  EXPECT_EQ(item("backupError"), nullptr) << textOf("backupError").toStdString();
  shot("gesichert");

  // "Datei versiegeln" needs the device's own key, which lives in the
  // keyring: on this display there is none, so the section says why its
  // buttons stay off.
  ASSERT_NE(waitItem("ownKeyLine"), nullptr);
  EXPECT_TRUE(textOf("ownKeyLine").contains("Schlüsselbund")) << textOf("ownKeyLine").toStdString();
  reveal(item("ownKeyLine"));
  EXPECT_FALSE(item("sealFile")->isEnabled());
  shot("ohne-schluesselbund");

  // "Nach Updates suchen" → "Version 1.26.0 installieren" → "Später".
  click("updateSearch");
  ASSERT_TRUE(waitFor([&] { return item("updateInstall") != nullptr; }, 30000));
  EXPECT_EQ(textOf("updateInstall"), "Version 1.26.0 installieren");
  click("updateInstall");
  ASSERT_NE(waitItem("updateLater"), nullptr);
  shot("update-dialog");
  click("updateLater");
  ASSERT_TRUE(waitGone("updateLater"));
  shot("spaeter");

  EXPECT_EQ(errorsBesidesStalls(), "");
}

}  // namespace
}  // namespace korvane::testing
