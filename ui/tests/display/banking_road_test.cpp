// The bank connections' main road on a real display, against the tests' FinTS
// bank over HTTPS: the bank list imported through the open dialog, a FinTS
// connection set up from the IBAN and tested, a fetch that loses its
// connection, a fetch that books the invoice's payment, and a fetch asked
// for over the running local API. PIN and TAN are typed into the program's
// own prompts. Only clicks, keys and typing; judged by the database file, the
// bank list file and what the bank received.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <filesystem>
#include <fstream>

#include "bank/src/bank_directory.h"
#include "bank/src/connector_io.h"
#include "core/src/base/de_format.h"
#include "core/tests/support/test_paths.h"
#include "fints/tests/support/scenario_bank.h"
#include "ui/tests/display/display_app.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;
using fints::testing::kScenarioPin;
using fints::testing::kScenarioTan;
using fints::testing::ScenarioBank;
using Json = nlohmann::ordered_json;

std::string yymmdd(const Date& d) {
  char out[8];
  std::snprintf(out, sizeof out, "%02d%02d%02d", d.year % 100, d.month, d.day);
  return out;
}

class DisplayBankingRoad : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    FintsDirectory::_unload();
    // The program trusts the test bank's own certificate authority; the
    // certificate is still checked.
    connector::setFintsEnvironment([this] {
      fints::ProtocolEnvironment env;
      env.transport.tls = bank.clientTls();
      env.transport.timeout = std::chrono::seconds(30);
      return env;
    });
  }
  void TearDown() override {
    DisplayTest::TearDown();
    connector::setFintsEnvironment(nullptr);
    FintsDirectory::_unload();
  }
  // The device's bank connections as the database file holds them.
  Json connections() {
    Records db = database();
    const Json ui = db["local"]["ui"];
    return ui.is_object() && ui.contains("bankConnections") ? ui["bankConnections"] : Json::array();
  }
  std::string lastError() {
    const Json c = connections();
    return c.empty() ? std::string() : c[0].value("lastError", "");
  }
  // The bank offers two TAN methods; without a keyring the choice lasts for
  // one run only, so it comes with every login. The second is picked.
  // `next` tells that the program went on without asking.
  void chooseMethodIfAsked(const std::function<bool()>& next) {
    waitFor([&] { return item("choice:1") || next(); });
    if (!item("choice:1")) return;
    EXPECT_EQ(textOf("choice:0"), "mobile TAN");
    shot("tan-verfahren");
    click("choice:1");
    EXPECT_TRUE(waitGone("choice:1"));
  }
  // The display has no keyring: "PIN … speichern" is not offered, and says
  // why. Were it offered, it is ticked as a user would; the fetch runs all
  // the same with the PIN typed.
  void enterPin() {
    ASSERT_NE(waitItem("pinField"), nullptr) << textOf("noticeText").toStdString();
    fill("pinField", QString::fromStdString(kScenarioPin));
    EXPECT_EQ(item("pinSave"), nullptr) << "PIN speichern ohne Schlüsselbund angeboten";
    if (QQuickItem* box = item("pinSave")) click(box);
    EXPECT_TRUE(textOf("pinSaveNote").startsWith("Ohne Schlüsselbund auf diesem Gerät"))
        << textOf("pinSaveNote").toStdString();
    shot("pin");
    click("pinOk");
    ASSERT_TRUE(waitGone("pinField"));
  }
  void enterTan() {
    ASSERT_NE(waitItem("tanField"), nullptr);
    fill("tanField", QString::fromStdString(kScenarioTan));
    shot("tan");
    click("tanOk");
    ASSERT_TRUE(waitGone("tanField"));
  }
  // "Jetzt abrufen" of the connection's row.
  void fetchNow(const std::string& id) {
    QQuickItem* row = waitItem(QString::fromStdString("bankConnection:" + id));
    ASSERT_NE(row, nullptr);
    click(itemIn(row, "bankConnectionFetch"));
  }
  ScenarioBank bank;
};

TEST_F(DisplayBankingRoad, BankListConnectionFetchesAndApiFetch) {
  // The bank: a global 9050 beside its first parameters, two TAN methods, a
  // TAN for the statement, whose first request is lost.
  bank.anonymousErrors = 1;
  bank.tanFor = {"HKKAZ"};
  bank.rule("verloren", ScenarioBank::at("HKKAZ"),
            [](const fints::testing::ScenarioRequest&) { return ScenarioBank::dropped(); });

  startProgram();
  firstStart();
  ASSERT_TRUE(enterFirm());
  newCustomer("Bauherr Meier");
  const std::string number = finalInvoice("Meier", "Fliesenarbeiten", "1000");
  ASSERT_FALSE(number.empty());
  const std::string today = yymmdd(Date::today());
  bank.statement = ":20:STARTUMS\r\n:25:12030000/1234567\r\n:28C:1\r\n:60F:C" + today +
                   "EUR0,00\r\n:61:" + today + today.substr(2) + "CR1190,00NMSCNONREF\r\n" +
                   ":86:166?00GUTSCHRIFT?20SVWZ+" + number + "?32Bauherr Meier\r\n:61:" + today +
                   today.substr(2) + "DR7,50NMSCNONREF\r\n:86:805?00ENTGELT?20Kontoführung" +
                   "?32Sparkasse\r\n:62F:C" + today + "EUR1182,50\r\n-\r\n";

  // "Einstellungen": the local API on, on a free port, its key shown.
  go("Einstellungen");
  click("apiSwitch");
  const int port = freePort();
  ASSERT_NE(port, 0);
  fill("apiPort", QString::number(port));
  press(Qt::Key_Return);
  click("apiTokenToggle");
  const QString token = textOf("apiToken");
  ASSERT_GE(token.size(), 20) << token.toStdString();
  shot("schnittstelle-an");

  // 1. "Bankenliste importieren": the list the test wrote, chosen in the open dialog.
  std::ofstream(documents / "bankenliste.csv", std::ios::binary)
      << "BLZ;Institut;Ort;BIC;PIN/TAN-Zugang URL\n12030000;Testbank Berlin;Berlin;BYLADEM1001;"
      << bank.url() << "\n";
  click("fintsDirectoryImport");
  ASSERT_NE(waitItem("openFileName"), nullptr);
  EXPECT_TRUE(waitFocus("openFileName")) << focusName().toStdString();
  ASSERT_NE(waitItem("openEntry:bankenliste.csv"), nullptr);
  type("bankenliste.csv", "openFileName");
  press(Qt::Key_Return, "openFileName");
  ASSERT_TRUE(waitGone("openFileName"));
  ASSERT_TRUE(waitFor([&] {
    return textOf("fintsDirectoryText")
        .startsWith("FinTS-Bankenliste: 1 Bankleitzahl, importiert am ");
  })) << textOf("fintsDirectoryText").toStdString();
  shot("bankenliste");

  // 2. "Bankverbindung hinzufügen": the IBAN as bank code fills address and name.
  click("bankConnectionAdd");
  ASSERT_NE(waitItem("bcSave"), nullptr);
  fill("bcBankCode", "DE02 1203 0000 0001 2345 67");
  ASSERT_TRUE(waitFor([&] {
    return textOf("bcUrl", "value") == QString::fromStdString(bank.url());
  })) << textOf("bcUrl", "value").toStdString();
  EXPECT_EQ(textOf("bcName", "value"), "Testbank Berlin");
  fill("bcUserId", "kunde1");
  fill("bcProductId", "KORVANETEST");
  fill("bcPin", QString::fromStdString(kScenarioPin));
  // No keyring on this display: the box to keep the PIN is not offered, and says why.
  EXPECT_EQ(item("bcSavePin"), nullptr);
  EXPECT_NE(item("bcSavePinOff"), nullptr);
  shot("verbindung");
  click("bcTest");
  chooseMethodIfAsked([&] {
    QQuickItem* error = item("bcError");
    return item("bcAccount:DE02120300000001234567") ||
           (error && !error->property("text").toString().isEmpty());
  });
  ASSERT_NE(waitItem("bcAccount:DE02120300000001234567"), nullptr)
      << textOf("bcError").toStdString();
  click("bcAccount:DE02120300000001234567");
  shot("konten");
  click("bcSave");
  ASSERT_TRUE(waitGone("bcSave"));
  ASSERT_TRUE(waitFor([&] { return connections().size() == 1; }));
  const std::string id = connections()[0].value("id", "");
  EXPECT_EQ(connections()[0]["ibans"].dump(), "[\"DE02120300000001234567\"]");
  shot("gespeichert");

  // 3. "Jetzt abrufen": PIN, the lost connection.
  fetchNow(id);
  enterPin();
  chooseMethodIfAsked([&] { return !lastError().empty(); });
  ASSERT_TRUE(waitFor([&] { return !lastError().empty(); }, 30000)) << errorLog();
  EXPECT_TRUE(lastError().starts_with("Bank nicht erreichbar")) << lastError();
  EXPECT_EQ(database()["bank"].size(), 0u);
  shot("abbruch");
  fs::copy_file(databaseFile(), out() / "firma-nach-abbruch.db",
                fs::copy_options::overwrite_existing);

  // 4. "Jetzt abrufen": PIN and TAN; the payment is matched to its invoice.
  fetchNow(id);
  enterPin();
  chooseMethodIfAsked([&] { return item("tanField") != nullptr; });
  enterTan();
  ASSERT_TRUE(waitFor([&] { return database()["bank"].size() == 2; }, 30000));
  ASSERT_TRUE(waitFor([&] {
    return textOf("noticeText").endsWith("2 Umsätze gelesen, 2 neu, 1 automatisch zugeordnet");
  })) << textOf("noticeText").toStdString();
  EXPECT_EQ(lastError(), "");
  EXPECT_EQ(connections()[0].value("lastResult", ""), "2 gelesen, 2 neu");
  shot("abgerufen");
  {
    Records db = database();
    for (const auto& [key, d] : db["documents"])
      if (d.value("number", "") == number) {
        EXPECT_EQ(d.value("status", ""), "paid") << d.dump();
      }
  }

  // 5. POST bank/abrufen to the running API: PIN and TAN over the main window.
  QNetworkAccessManager net;
  QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1/api/v1/bank/abrufen").arg(port)));
  request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply = net.post(request, QByteArray("{}"));
  enterPin();
  chooseMethodIfAsked([&] { return item("tanField") != nullptr; });
  enterTan();
  ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }, 30000));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  const QByteArray answer = reply->readAll();
  std::ofstream(out() / "abrufen.json", std::ios::binary) << answer.toStdString();
  reply->deleteLater();
  shot("schnittstelle");
  EXPECT_EQ(database()["bank"].size(), 2u);
  EXPECT_FALSE(connections()[0].value("savePin", false));
  EXPECT_EQ(errorsBesidesStalls(), "");

  // The files of the road; PIN and TAN only in the signature's closing segment.
  fs::copy_file(databaseFile(), out() / "firma.db", fs::copy_options::overwrite_existing);
  for (const auto& e : fs::recursive_directory_iterator(home))
    if (e.path().filename() == "fints_banken.json")
      fs::copy_file(e.path(), out() / "fints_banken.json", fs::copy_options::overwrite_existing);
  EXPECT_TRUE(fs::exists(out() / "fints_banken.json"));
  EXPECT_EQ(fileBytes(databaseFile()).find(kScenarioPin), std::string::npos);
  fs::create_directories(out() / "wire");
  int n = 0;
  for (const auto& r : bank.received()) {
    char file[16];
    std::snprintf(file, sizeof file, "%03d.msg", ++n);
    std::ofstream(out() / "wire" / file, std::ios::binary) << r.bytes;
    for (const std::string& secret : {kScenarioPin, kScenarioTan}) {
      const auto at = r.bytes.find(secret);
      if (at == std::string::npos) continue;
      EXPECT_NE(r.bytes.rfind("HNSHA", at), std::string::npos) << file;
      EXPECT_EQ(r.bytes.find(secret, at + 1), std::string::npos) << file;
    }
  }
  EXPECT_GE(bank.count("HKKAZ"), 3);
}

}  // namespace
}  // namespace korvane::testing
