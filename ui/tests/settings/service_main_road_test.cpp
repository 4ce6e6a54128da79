// The main road of the service screens, tried as a new user would on a fresh
// data folder with the update source at a loopback feed of version 1.26.0:
// the set-up without encryption, the start's offer of the new version, the
// consultant's key saved, a backup made, a file sealed for the consultant,
// the local API switched on and asked, the update found and put off.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickItem>
#include <QTcpServer>
#include <filesystem>
#include <fstream>

#include "api/src/local_api.h"
#include "core/src/base/json.h"
#include "core/src/sync/sealed.h"
#include "core/tests/support/test_paths.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "data/src/updater.h"
#include "data/tests/support/update_test_server.h"
#include "ui/tests/main_road.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class ServiceMainRoad : public testing::MainRoad {
 protected:
  void SetUp() override {
    MainRoad::SetUp();
    saved_ = updateConfig();
    useUpdateConfig({server.source(), testing::testReleaseKey()});
  }
  void TearDown() override {
    MainRoad::TearDown();
    useUpdateConfig(saved_);
  }
  void scrollTo(QObject* page, const char* name) {
    auto* flick = qobject_cast<QQuickItem*>(in(page, "pageFlick"));
    auto* item = qobject_cast<QQuickItem*>(in(page, name));
    ASSERT_TRUE(flick && item);
    auto* content = flick->property("contentItem").value<QQuickItem*>();
    const double y = item->mapToItem(content, QPointF(0, 0)).y() - 40;
    const double most = flick->property("contentHeight").toDouble() - flick->height();
    flick->setProperty("contentY", std::max(0.0, std::min(y, most)));
    settle();
  }
  QObject* notice() { return shell() ? shell()->property("notice").value<QObject*>() : nullptr; }
  QString noticeText() {
    QObject* n = notice();
    return n && n->property("opened").toBool() ? n->property("text").toString() : QString();
  }
  // A switch turned as a click turns it.
  void turnOn(QObject* toggle) {
    ASSERT_NE(toggle, nullptr);
    ASSERT_FALSE(toggle->property("checked").toBool());
    QMetaObject::invokeMethod(toggle, "toggle");
    QMetaObject::invokeMethod(toggle, "toggled");
    settle();
  }

  testing::UpdateTestServer server;
  UpdateConfig saved_;
};

int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

TEST_F(ServiceMainRoad, FirmBackedUpSealedAndOfferedAnUpdate) {
  shots = "service";
  fs::create_directories(testing::testOutDir("screens") / shots);
  const fs::path out = testing::testOutDir("ui-service");
  fs::create_directories(out);
  const std::string feed = testing::feedFor(
      "1.26.0", "linux/korvane-1.26.0.run", "installer",
      R"([{"version":"1.26.0","titel":"Frühjahr","neu":["Versiegelte Übergabe"]}])");
  server.putFeed(feed);
  const SealedIdentity consultant = SealedIdentity::generate("Kanzlei Beispiel");

  // Set-up: "Ohne Verschlüsselung".
  ASSERT_NE(startApp(), nullptr);
  ASSERT_EQ(screen(), "setup");
  shot("einrichtung");
  click(find("plain"));
  ASSERT_TRUE(opened(find("plainDialog")));
  find("plainCheck")->setProperty("checked", true);
  click(find("plainConfirm"));
  ASSERT_TRUE(waitFor([&] { return screen() == "main" && shell() != nullptr; }));

  // The start's check offers the new version in the notice bar.
  ASSERT_TRUE(waitFor([&] {
    QObject* n = notice();
    return n && n->property("actionText").toString() == "Ansehen";
  }));
  EXPECT_EQ(notice()->property("text").toString(),
            "Korvane 1.26.0 ist verfügbar (installiert: 1.25.4+64).");
  shot("update-angeboten");

  // "Einstellungen" → "Steuerberater (DATEV)": the consultant's key pasted and saved.
  click(find("dock:Einstellungen"));
  QObject* page = nullptr;
  ASSERT_TRUE(waitFor([&] {
    page = shell()->property("destinationPage").value<QObject*>();
    return page && page->property("title").toString() == "Einstellungen";
  }));
  scrollTo(page, "consultantKey");
  type(in(page, "consultantKey"), QString::fromStdString(consultant.publicKey().code()));
  settle();
  EXPECT_EQ(in(page, "consultantKey")->property("error").toString(), "");
  shot("steuerberater-schluessel");
  click(in(page, "settingsSave"));
  ASSERT_TRUE(waitFor([&] { return noticeText() == "Einstellungen gespeichert"; }));
  Store& store = *startup()->storeContext()->store();
  EXPECT_EQ(store.company().consultantKey, consultant.publicKey().code());
  shot("gespeichert");

  // "Jetzt sichern": a copy in the documents folder's backups.
  scrollTo(page, "backupNow");
  click(in(page, "backupNow"));
  ASSERT_TRUE(waitFor([&] { return noticeText().startsWith("Gesichert: "); }, 30000))
      << noticeText().toStdString();
  const fs::path backup = noticeText().mid(11).toStdString();
  EXPECT_TRUE(fs::exists(backup)) << backup;
  EXPECT_EQ(backup.parent_path(), dir / "docs" / "Korvane" / "Sicherungen");
  EXPECT_GT(fs::file_size(backup), 0u);
  EXPECT_TRUE(in(page, "backupLast")->property("text").toString().startsWith("Letzte Sicherung: "));
  shot("gesichert");

  // "Datei versiegeln": the consultant's key stands in the dialog; the file
  // chosen, sealed, saved.
  const fs::path plain = dir / "pruefdatei.txt";
  std::ofstream(plain) << "Versiegelt-Prüftext-4711";
  scrollTo(page, "sealFile");
  click(in(page, "sealFile"));
  QObject* sealDialog = find("sealFileDialog");
  ASSERT_TRUE(opened(sealDialog));
  EXPECT_EQ(in(sealDialog, "recipientKey")->property("text").toString().toStdString(),
            consultant.publicKey().code());
  shot("versiegeln");
  click(in(sealDialog, "chooseFileButton"));
  choose(find("chooseToSeal"), plain);
  const fs::path sealed = out / "pruefdatei.txt.korvane-versiegelt";
  QObject* saveDialog = find("sealedSaveDialog");
  ASSERT_TRUE(opened(saveDialog));
  EXPECT_EQ(in(saveDialog, "saveFileName")->property("text").toString(),
            "pruefdatei.txt.korvane-versiegelt");
  shot("versiegelt-speichern");
  saveAs(saveDialog, sealed);
  {
    const std::string text = testing::fileBytes(sealed);
    EXPECT_EQ(text.find("Prüftext"), std::string::npos);
    const SealedFile opened = openSealed(bytesOf(text), consultant);
    EXPECT_EQ(opened.name, "pruefdatei.txt");
    EXPECT_EQ(textOf(opened.bytes), "Versiegelt-Prüftext-4711");
  }

  // The local API on at a free port; its status answers with the key from api.json.
  scrollTo(page, "apiSwitch");
  turnOn(in(page, "apiSwitch"));
  const int port = freePort();
  QObject* portField = in(page, "apiPort");
  portField->setProperty("text", QString::number(port));
  QMetaObject::invokeMethod(portField, "accepted");
  settle();
  ASSERT_TRUE(startup()->localApi() && startup()->localApi()->running());
  EXPECT_EQ(startup()->localApi()->port(), port);
  shot("schnittstelle");
  const Json info = Json::parse(testing::fileBytes(fs::path(appDataDir()) / "api.json"));
  const std::string url = info.value("url", "");
  EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(port) + "/api/v1");
  QNetworkAccessManager net;
  QNetworkRequest request(QUrl(QString::fromStdString(url + "/status")));
  request.setRawHeader("Authorization",
                       QByteArray::fromStdString("Bearer " + info.value("token", "")));
  QNetworkReply* reply = net.get(request);
  ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }, 30000));
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const std::string body = reply->readAll().toStdString();
  reply->deleteLater();
  EXPECT_EQ(status, 200) << body;
  std::ofstream(out / "api-status.json")
      << Json{{"port", port}, {"status", status}, {"body", Json::parse(body, nullptr, false)}}.dump(
             2)
      << "\n";

  // "Nach Updates suchen" → "Version 1.26.0 installieren" opens the dialog → "Später".
  scrollTo(page, "updateSearch");
  click(in(page, "updateSearch"));
  QObject* install = in(page, "updateInstall");
  ASSERT_TRUE(waitFor([&] { return install->property("visible").toBool(); }, 30000));
  const QString installText = install->property("text").toString();
  EXPECT_EQ(installText, "Version 1.26.0 installieren");
  shot("update-gefunden");
  click(install);
  QPointer<QObject> later;  // the dialog goes once it is closed
  ASSERT_TRUE(waitFor([&] {
    later = find("updateLater");
    return later && later->property("visible").toBool();
  }));
  EXPECT_TRUE(
      find("updateIntro")->property("text").toString().startsWith("Installiert ist 1.25.4+64."));
  shot("update-dialog");
  click(later);
  ASSERT_TRUE(waitFor([&] { return !later || !later->property("visible").toBool(); }));
  shot("spaeter");

  // What a reader of the road finds in testout/ui-service/.
  fs::copy_file(databaseLocation(), out / "korvane.db", fs::copy_options::overwrite_existing);
  fs::copy_file(backup, out / backup.filename(), fs::copy_options::overwrite_existing);
  std::ofstream(out / "update.json") << feed;
  std::ofstream(out / "update-card.txt") << installText.toStdString() << "\n";
}

}  // namespace
}  // namespace korvane
