// The banking road, tried as a new user would on a fresh data folder whose
// firm settings are complete: the bank list imported, a FinTS connection set
// up and tested, a fetch that loses its connection, a fetch that books the
// invoice's payment, and a fetch through the running local API, against the
// tests' FinTS bank over HTTPS.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <filesystem>
#include <fstream>

#include "api/src/local_api.h"
#include "bank/src/bank_directory.h"
#include "bank/src/bank_directory_store_io.h"
#include "bank/src/connector_io.h"
#include "core/src/base/de_format.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "fints/tests/support/scenario_bank.h"
#include "ui/finance/bank_connections_ui.h"
#include "ui/tests/documents/doc_fixture.h"
#include "ui/tests/main_road.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using fints::testing::kScenarioPin;
using fints::testing::kScenarioTan;
using fints::testing::ScenarioBank;

constexpr int kSettings = 10;

std::string yymmdd(const Date& d) {
  char out[8];
  std::snprintf(out, sizeof out, "%02d%02d%02d", d.year % 100, d.month, d.day);
  return out;
}

class BankingMainRoad : public testing::MainRoad {
 protected:
  fs::path out = testing::testOutDir("ui-banking");

  void SetUp() override {
    MainRoad::SetUp();
    shots = "banking";
    fs::create_directories(testing::testOutDir("screens") / "banking");
    fs::remove_all(out / "wire");
    fs::create_directories(out / "wire");
    FintsDirectory::_unload();
    connector::setFintsEnvironment([this] {
      fints::ProtocolEnvironment env;
      env.transport.tls = bank.clientTls();
      env.transport.timeout = std::chrono::seconds(30);
      return env;
    });
  }
  void TearDown() override {
    connector::setFintsEnvironment(nullptr);
    MainRoad::TearDown();
    connector::setSecrets(nullptr);
    ui::setAppWindow(nullptr);
    FintsDirectory::_unload();
  }
  // The dialog of that name once it is open and waiting.
  QObject* dialog(const char* name) {
    QObject* found = nullptr;
    waitFor([&] {
      found = testing::findItem(window, name);
      auto* m = found ? found->property("model").value<ui::DialogModel*>() : nullptr;
      return m && !m->done() && found->property("opened").toBool();
    });
    return found;
  }
  void enterPin() {
    QObject* d = dialog("pinDialog");
    ASSERT_NE(d, nullptr);
    in(d, "pinField")->setProperty("text", QString::fromStdString(kScenarioPin));
    shot("pin");
    click(in(d, "pinOk"));
  }
  void enterTan() {
    QObject* d = dialog("tanDialog");
    ASSERT_NE(d, nullptr);
    in(d, "tanField")->setProperty("text", QString::fromStdString(kScenarioTan));
    shot("tan");
    click(in(d, "tanOk"));
  }
  // The bank offers two TAN methods: the first time one is needed, the
  // second is picked and kept for the connection.
  void chooseMethodIfAsked() {
    if (methodChosen) return;
    QObject* methods = nullptr;
    waitFor(
        [&] {
          methods = testing::findItem(window, "choiceDialog");
          return methods && methods->property("opened").toBool();
        },
        3000);
    if (!methods || !methods->property("opened").toBool()) return;
    EXPECT_EQ(methods->property("title").toString(), "TAN-Verfahren wählen");
    shot("tan-verfahren");
    click(in(methods, "choice:1"));
    methodChosen = true;
  }
  bool methodChosen = false;
  void copyDatabase(const std::string& name) {
    fs::copy_file(databaseLocation(), out / name, fs::copy_options::overwrite_existing);
  }

  ScenarioBank bank;
};

TEST_F(BankingMainRoad, NewUserFromBankListToApiFetch) {
  // The firm, its finalised invoice of 1.190,00 € and the API on.
  setupAppDatabase(std::nullopt, keys);
  std::string number;
  {
    auto store = Store::open(keys);
    store->company() = testing::completeFirm();
    store->saveCompany();
    SalesDoc d{.type = DocType::invoice};
    d.buyerName = "Bauherr Meier";
    d.buyerStreet = "Gartenweg 3";
    d.buyerPostcode = "50733";
    d.buyerCity = "Köln";
    d.lines.push_back(DocLine{.name = "Fliesenarbeiten", .quantity = 1, .price = 1000});
    store->saveDoc(d);
    const SalesDoc& done = store->finalizeDoc(d);
    ASSERT_EQ(store->books().grossOf(done), Decimal(1190));
    number = *done.number;
    store->ui.apiEnabled = true;
    store->ui.apiPort = 0;
    store->ui.apiToken = api::LocalApi::newToken();
    store->saveUi();
    store->close();
  }
  // The bank: a global 9050 beside its first parameters, two TAN methods, a
  // TAN for the statement, whose first request is lost.
  const std::string today = yymmdd(Date::today());
  bank.anonymousErrors = 1;
  bank.tanFor = {"HKKAZ"};
  bank.statement = ":20:STARTUMS\r\n:25:12030000/1234567\r\n:28C:1\r\n:60F:C" + today +
                   "EUR0,00\r\n:61:" + today + today.substr(2) + "CR1190,00NMSCNONREF\r\n" +
                   ":86:166?00GUTSCHRIFT?20SVWZ+" + number + "?32Bauherr Meier\r\n:61:" + today +
                   today.substr(2) + "DR7,50NMSCNONREF\r\n:86:805?00ENTGELT?20Kontoführung" +
                   "?32Sparkasse\r\n:62F:C" + today + "EUR1182,50\r\n-\r\n";
  bank.rule("verloren", ScenarioBank::at("HKKAZ"),
            [](const fints::testing::ScenarioRequest&) { return ScenarioBank::dropped(); });

  ASSERT_NE(startApp(), nullptr);
  ASSERT_TRUE(waitFor([&] { return screen() == "main" && shell(); }));
  auto* nav = shell()->property("model").value<ui::ShellModel*>();
  Store& store = *startup()->storeContext()->store();

  // 1. "Einstellungen" → "Bankenliste importieren".
  nav->navigate(kSettings);
  settle(400);
  QObject* section = nullptr;
  ASSERT_TRUE(waitFor([&] { return (section = find("slot:bankConnections")) != nullptr; }));
  const fs::path list = out / "bankenliste.csv";
  std::ofstream(list, std::ios::binary)
      << "BLZ;Institut;Ort;BIC;PIN/TAN-Zugang URL\n12030000;Testbank Berlin;Berlin;BYLADEM1001;"
      << bank.url() << "\n";
  click(in(section, "fintsDirectoryImport"));
  choose(in(section, "fintsDirectoryDialog"), list);
  ASSERT_EQ(FintsDirectory::load().length(), 1u);
  shot("bankenliste");

  // 2. "Bankverbindung hinzufügen": the IBAN as bank code fills address and name.
  click(in(section, "bankConnectionAdd"));
  QObject* editor = dialog("bankConnectionDialog");
  ASSERT_NE(editor, nullptr);
  auto* em = editor->property("model").value<ui::BankConnectionEditorModel*>();
  type(in(editor, "bcBankCode"), "DE02 1203 0000 0001 2345 67");
  EXPECT_EQ(em->connection().url, bank.url());
  EXPECT_EQ(em->connection().name, "Testbank Berlin");
  type(in(editor, "bcUserId"), "kunde1");
  type(in(editor, "bcProductId"), "KORVANETEST");
  QObject* pin = in(editor, "bcPin");
  pin->setProperty("text", QString::fromStdString(kScenarioPin));
  QMetaObject::invokeMethod(pin, "textEdited");
  EXPECT_FALSE(em->connection().savePin);
  shot("verbindung");
  click(in(editor, "bcTest"));
  chooseMethodIfAsked();
  ASSERT_TRUE(waitFor([&] { return !em->busy() && !em->accounts().isEmpty(); }, 30000))
      << em->error().toStdString();
  QObject* account = nullptr;
  ASSERT_TRUE(waitFor([&] {
    return (account = testing::findItem(editor, "bcAccount:DE02120300000001234567")) != nullptr;
  }));
  account->setProperty("checked", true);
  QMetaObject::invokeMethod(account, "toggled");
  shot("konten");
  click(in(editor, "bcSave"));
  ASSERT_TRUE(waitFor([&] { return store.ui.bankConnections.size() == 1; }));
  const std::string id = store.ui.bankConnections[0].id;
  EXPECT_EQ(store.ui.bankConnections[0].ibans, std::vector<std::string>{"DE02120300000001234567"});
  EXPECT_FALSE(connector::hasPin(id));
  settle(300);
  shot("gespeichert");

  // 3. "Jetzt abrufen": PIN, the lost connection.
  QObject* row = nullptr;
  ASSERT_TRUE(waitFor([&] {
    return (row = testing::findItem(section, QString::fromStdString("bankConnection:" + id)));
  }));
  click(in(row, "bankConnectionFetch"));
  enterPin();
  chooseMethodIfAsked();
  ASSERT_TRUE(waitFor([&] { return !store.ui.bankConnections[0].lastError.empty(); }, 30000));
  EXPECT_TRUE(store.ui.bankConnections[0].lastError.starts_with("Bank nicht erreichbar"))
      << store.ui.bankConnections[0].lastError;
  EXPECT_EQ(store.bankTx.size(), 0u);
  shot("abbruch");
  copyDatabase("firma-nach-abbruch.db");

  // 4. "Jetzt abrufen": PIN and TAN; the payment is matched to its invoice.
  // The row was drawn anew with the connection's error.
  ASSERT_TRUE(waitFor([&] {
    return (row = testing::findItem(section, QString::fromStdString("bankConnection:" + id)));
  }));
  click(in(row, "bankConnectionFetch"));
  enterPin();
  chooseMethodIfAsked();
  enterTan();
  ASSERT_TRUE(waitFor([&] { return store.bankTx.size() == 2; }, 30000));
  settle(300);
  EXPECT_EQ(store.ui.bankConnections[0].lastError, "");
  EXPECT_EQ(store.ui.bankConnections[0].lastResult, "2 gelesen, 2 neu");
  QObject* bar = shell()->property("notice").value<QObject*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->property("text").toString().endsWith(
      "2 Umsätze gelesen, 2 neu, 1 automatisch zugeordnet"))
      << bar->property("text").toString().toStdString();
  shot("abgerufen");

  // 5. POST bank/abrufen to the running API: PIN and TAN over the main window.
  const auto port = startup()->localApi()->port();
  ASSERT_TRUE(port.has_value());
  QNetworkAccessManager net;
  QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1/api/v1/bank/abrufen").arg(*port)));
  request.setRawHeader("Authorization", QByteArray("Bearer ") + store.ui.apiToken.c_str());
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply = net.post(request, QByteArray("{}"));
  enterPin();
  enterTan();
  ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }, 30000));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  const QByteArray answer = reply->readAll();
  std::ofstream(out / "abrufen.json", std::ios::binary) << answer.toStdString();
  reply->deleteLater();
  shot("schnittstelle");

  // The files of the road.
  copyDatabase("firma.db");
  const fs::path directoryFile = _directoryFile();
  ASSERT_TRUE(fs::exists(directoryFile));
  fs::copy_file(directoryFile, out / "fints_banken.json", fs::copy_options::overwrite_existing);
  Json entries = Json::object();
  for (const auto& [name, value] : keys.entries) entries[name] = value;
  std::ofstream(out / "schluesselbund.json") << entries.dump(2);
  EXPECT_EQ(entries.dump().find(kScenarioPin), std::string::npos);
  int n = 0;
  for (const auto& r : bank.received()) {
    char file[16];
    std::snprintf(file, sizeof file, "%03d.msg", ++n);
    std::ofstream(out / "wire" / file, std::ios::binary) << r.bytes;
    // PIN and TAN only in the signature's closing segment.
    for (const std::string& secret : {kScenarioPin, kScenarioTan}) {
      const auto at = r.bytes.find(secret);
      if (at == std::string::npos) continue;
      EXPECT_NE(r.bytes.rfind("HNSHA", at), std::string::npos) << file;
      EXPECT_EQ(r.bytes.find(secret, at + 1), std::string::npos) << file;
    }
  }
  // The first, lost statement request went once.
  EXPECT_GE(bank.count("HKKAZ"), 3);
}

}  // namespace
}  // namespace korvane
