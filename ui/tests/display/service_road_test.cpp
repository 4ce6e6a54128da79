// The main road of the service screens on a real display: the start's offer
// of a new version in the notice bar, the consultant's key typed in and
// saved, a backup made, the sealing's reason to stay off without a keyring,
// the local API switched on and moved to another port, the update found and
// put off. Only
// clicks, keys and typing; judged by the files written and a picture per step.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <filesystem>
#include <memory>

#include "core/src/base/json.h"
#include "core/src/sync/sealed.h"
#include "core/tests/support/test_paths.h"
#include "data/src/db_location.h"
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

// The API's port takes effect as the field is left, with Tab or a click
// elsewhere, as it does with Return: the API answers on the new port and
// api.json names it. A number that is no port is told and changes nothing.
TEST_F(ServiceDisplayRoad, TheApiPortTakesEffectWhenTheFieldIsLeft) {
  startProgram();
  firstStart();
  go("Einstellungen");
  click("apiSwitch");
  // Its first port may be taken on a machine that runs other tests: both
  // subtitles will do here.
  ASSERT_TRUE(waitFor([&] {
    return textOf("apiSubtitle").startsWith("Läuft auf ") ||
           textOf("apiSubtitle").startsWith("Startet nicht: ");
  })) << textOf("apiSubtitle").toStdString();
  const fs::path info = fs::path(appDataDir()) / "api.json";
  const auto address = [](int port) { return QString("http://127.0.0.1:%1/api/v1").arg(port); };
  // What GET status answers on a port with the key of api.json (0: nothing there).
  QNetworkAccessManager net;
  const auto statusOn = [&](int port) {
    QNetworkRequest request(QUrl(address(port) + "/status"));
    const Json written = Json::parse(fileBytes(info));
    request.setRawHeader("Authorization",
                         "Bearer " + QByteArray::fromStdString(written.value("token", "")));
    std::unique_ptr<QNetworkReply> reply(net.get(request));
    EXPECT_TRUE(waitFor([&] { return reply->isFinished(); }));
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  };
  const auto runsOn = [&](int port) {
    return waitFor([&] {
      return textOf("apiSubtitle").startsWith("Läuft auf " + address(port)) && fs::exists(info) &&
             Json::parse(fileBytes(info)).value("url", "") == address(port).toStdString();
    });
  };

  // Typed and left with Tab.
  const int first = freePort();
  ASSERT_NE(first, 0);
  fill("apiPort", QString::number(first));
  press(Qt::Key_Tab);
  ASSERT_TRUE(runsOn(first)) << textOf("apiSubtitle").toStdString() << "\n" << fileBytes(info);
  EXPECT_EQ(statusOn(first), 200);
  shot("port-mit-tab");

  // Typed and left with a click on the key beside it.
  const int second = freePort();
  ASSERT_NE(second, 0);
  ASSERT_NE(second, first);
  fill("apiPort", QString::number(second));
  click("apiToken");
  ASSERT_TRUE(runsOn(second)) << textOf("apiSubtitle").toStdString() << "\n" << fileBytes(info);
  EXPECT_EQ(statusOn(second), 200);
  EXPECT_EQ(statusOn(first), 0);
  shot("port-mit-klick");

  // No port: told in German as the field is left; the API stays where it is.
  fill("apiPort", "80");
  press(Qt::Key_Tab);
  ASSERT_TRUE(waitFor([&] { return textOf("noticeText") == "Port zwischen 1024 und 65535"; }))
      << textOf("noticeText").toStdString();
  EXPECT_EQ(textOf("apiPort"), "80");
  EXPECT_EQ(Json::parse(fileBytes(info)).value("url", ""), address(second).toStdString());
  EXPECT_EQ(statusOn(second), 200);
  shot("kein-port");

  EXPECT_EQ(errorsBesidesStalls(), "");
}

}  // namespace
}  // namespace korvane::testing
