// The bank connections screens: the editor's fill-in and checks, the prompts,
// the section, the bank directory tile and the fetch from all banks, each
// page and dialog loaded offscreen without a QML warning.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QQuickItem>
#include <cstdlib>
#include <filesystem>

#include "bank/src/bank_fetch.h"
#include "bank/src/connector_io.h"
#include "data/src/credential_store.h"
#include "fints/src/util/serial.h"
#include "fints/tests/support/qt_loop.h"
#include "ui/common/qstr.h"
#include "ui/finance/bank_connections_ui.h"
#include "ui/tests/finance/finance_fixture.h"
#include "ui/tests/find_item.h"
#include "ui/tests/view_window.h"

namespace korvane::testing {
namespace {

using fints::testing::await;
using ui::BankConnectionEditorModel;
using ui::qstr;

const char* kPin = "Kv8mQ3zT";
const char* kTan = "48291573";
const char* kSecret = "qk-test-geheim-5521";

// Two banks with an https address, hence the count of 2 in the import notice. The code 50010517 is
// left out on purpose of the lookup that must miss.
const std::string kList =
    "BLZ;Institut;Ort;BIC;PIN/TAN-Zugang URL\n"
    "12030000;Deutsche Kreditbank Berlin;Berlin;BYLADEM1001;https://fints.example-dkb.de/fints\n"
    "37040044;Commerzbank;Köln;COBADEFFXXX;https://fints.example-cb.de/fints\n";

// A connector that answers from a table, for the screens' tests.
struct FakeBank {
  // Handed out unchanged once ask() has let the call through.
  std::vector<BankAccountInfo> accounts;
  std::vector<BankTransaction> transactions;
  std::optional<std::string> fails;  // the failure of every call
  bool asksPin = false;
  // One entry for each request, nullopt for a cancelled one, so the size also tells how often the
  // prompt was used.
  std::vector<std::optional<std::string>> pins;  // what the PIN prompt gave
};

// Both data calls pass through ask() first, so a PIN request or a failure comes before any data.
// The bank and the prompts are held by reference and must outlive the connector; the connection is
// a copy.
class FakeConnector : public BankConnector {
 public:
  FakeConnector(FakeBank& bank, BankConnection c, BankPrompts& prompts)
      : bank_(bank), c_(std::move(c)), prompts_(prompts) {}
  QCoro::Task<std::vector<BankAccountInfo>> accounts() override {
    co_await ask();
    co_return bank_.accounts;
  }
  // The start time is ignored: the whole table comes back, whatever period was asked for.
  QCoro::Task<std::vector<BankTransaction>> transactions(LocalDateTime) override {
    co_await ask();
    co_return bank_.transactions;
  }
  QCoro::Task<void> close() override { co_return; }

 private:
  // The PIN comes before the failure, so a bank with both set still records the PIN it was given.
  QCoro::Task<void> ask() {
    if (bank_.asksPin) {
      auto pin = co_await prompts_.pin(c_);
      // Recorded before it is judged, so cancelled and empty answers are listed too.
      bank_.pins.push_back(pin);
      // A cancelled prompt (nullopt) and an empty PIN end the call with the same message, which
      // the fetch then reports for this connection.
      if (!pin || pin->empty()) throw StateError("Abruf abgebrochen.");
    }
    if (bank_.fails) throw StateError(*bank_.fails);
  }
  // Refers to an element of the fixture's map. Adding further banks does not move it, since
  // std::map keeps its elements in place.
  FakeBank& bank_;
  BankConnection c_;
  BankPrompts& prompts_;
};

// Each test gets its own data folder, a keyring in memory and a replaced openBankConnector. These
// reach beyond the fixture object, so TearDown has to put them back before its members are gone.
class BankConnectionScreens : public FinanceScreens {
 protected:
  void SetUp() override {
    FinanceScreens::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id keep tests that run side by side out of each other's folder.
    data = std::filesystem::temp_directory_path() /
           ("korvane-bankui-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    // A process id can come round again, so leftovers of an earlier run are cleared before the
    // folder is made.
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    const char* before = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the pointer from getenv may not survive the qputenv below. nullopt
    // remembers that the variable was not set at all, which TearDown must tell apart from an empty
    // value.
    oldData = before ? std::optional<std::string>(before) : std::nullopt;
    qputenv("XDG_DATA_HOME", data.c_str());
    // Comes after the variable is changed, so that a bank list loaded under the old folder does
    // not answer this test's lookups.
    FintsDirectory::_unload();
    connector::setSecrets(&secrets);
    // The lambda captures the fixture, so it must not stay installed after the test. A connection
    // without an entry in banks counts as unreachable; a test makes its bank answer by adding an
    // entry under the connection's id.
    openBankConnector = [this](const BankConnection& c, BankPrompts& p) {
      // find() instead of the index operator, which would add an empty bank and let the unknown
      // connection succeed.
      auto it = banks.find(c.id);
      if (it == banks.end()) throw StateError("Bank nicht erreichbar.");
      return std::unique_ptr<BankConnector>(new FakeConnector(it->second, c, p));
    };
  }
  void TearDown() override {
    openBankConnector = connector::open;
    // Taken away while the member still exists; otherwise a pointer to a destroyed keyring would
    // stay behind.
    connector::setSecrets(nullptr);
    FintsDirectory::_unload();
    if (oldData)
      qputenv("XDG_DATA_HOME", oldData->c_str());
    else
      qunsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(data);
    FinanceScreens::TearDown();
  }
  // Saves a complete FinTS connection and returns the element in the store's list. The next
  // push_back may invalidate that reference, so finish with it, or copy its id, before storing
  // another or removing this one.
  BankConnection& stored(const std::string& name, const std::string& kind = "fints") {
    BankConnection c;
    c.kind = kind;
    c.name = name;
    c.bankCode = "12030000";
    c.url = "https://fints.example-dkb.de/fints";
    c.userId = "kunde1";
    c.productId = "9FA6681DEC0CF3046BFC2F8A6";
    store().ui.bankConnections.push_back(c);
    store().saveUi();
    return store().ui.bankConnections.back();
  }
  void importList() {
    // Goes through the real parser and the file; unloading afterwards makes the next lookup read
    // what was saved.
    FintsDirectory::save(FintsDirectory::parseCsv(kList));
    FintsDirectory::_unload();
  }

  std::filesystem::path data;
  std::optional<std::string> oldData;
  MemoryCredentialStore secrets;
  // Keyed by connection id, which an editor's new connection has before it is saved.
  std::map<std::string, FakeBank> banks;
};

// A page in a window: the place of the dialogs.
class WithWindow : public BankConnectionScreens {
 protected:
  void SetUp() override {
    BankConnectionScreens::SetUp();
    page = qobject_cast<QQuickItem*>(win.load(
        "Item { id: piece; anchors.fill: parent; property StoreContext storeContext: win.ctx }",
        context.get(), 900, 700));
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use page
    // without checking it.
    ASSERT_NE(page, nullptr);
  }
  // The dialog of that name, once it is shown (not one that is closing).
  QObject* dialog(const char* name) {
    // Dialogs appear through the event loop, so this polls, with settle() letting events run
    // between tries. The limit of 100 rounds turns a dialog that never opens into a null result
    // instead of a hang.
    for (int i = 0; i < 100; ++i) {
      QObject* d = findItem(page->window(), name);
      // A finished dialog can still be found while it closes. Skipping models that are done lets a
      // test open a second dialog of the same name and get the new one.
      if (d && d->property("opened").toBool() && d->property("model").value<ui::DialogModel*>() &&
          !d->property("model").value<ui::DialogModel*>()->done())
        return d;
      settle(20);
    }
    return nullptr;
  }
  template <typename M>
  M* modelOf(const char* name) {
    QObject* d = dialog(name);
    // Null when the dialog did not appear or its model has another type; the tests check for it
    // before use.
    return d ? d->property("model").value<M*>() : nullptr;
  }
  void finishWith(QObject* d, int result) {
    auto* m = d->property("model").value<ui::DialogModel*>();
    // A fatal assertion needs a function returning void, and it leaves just this helper: the
    // calling test runs on.
    ASSERT_NE(m, nullptr);
    m->finish(result);
    // Gives the closing dialog time before the test goes on.
    settle(50);
  }

  // Declared before win, so it is there before the window is built and is destroyed after it.
  QmlWarnings warnings;
  ViewWindow win;
  QQuickItem* page = nullptr;
};

// ---- the editor ----

TEST_F(BankConnectionScreens, BankCodeFieldTakesCodesAndGermanIbans) {
  // In a German IBAN the bank code is the eight digits after the country and check digits: DE02
  // 1203 0000 … gives 12030000. Other input is trimmed but otherwise kept as typed, like the
  // Austrian IBAN and the seven digits, and is then listed as missing.
  struct Case {
    const char* typed;
    const char* code;
    bool valid;
  } cases[] = {
      {"12030000", "12030000", true},
      {"DE02 1203 0000 0001 2345 67", "12030000", true},
      {"DE02120300000001234567", "12030000", true},
      {"  AT61 1904 3002 3457 3201 ", "AT61 1904 3002 3457 3201", false},
      {"1203000", "1203000", false},
  };
  for (const Case& c : cases) {
    BankConnectionEditorModel m(context.get(), std::nullopt);
    m.setText("bankCode", c.typed);
    EXPECT_EQ(m.connection().bankCode, c.code) << c.typed;
    // Looks for this one entry, since the other empty fields of a new connection are listed too.
    EXPECT_EQ(!m.missing().contains("Bankleitzahl (8 Ziffern)"), c.valid) << c.typed;
  }
}

TEST_F(BankConnectionScreens, TheDirectoryFillsOnlyWhatItFilledBefore) {
  importList();
  BankConnectionEditorModel m(context.get(), std::nullopt);
  // The lookup uses the code taken from the IBAN, so a pasted IBAN fills address and name as well.
  m.setText("bankCode", "DE02 1203 0000 0001 2345 67");
  EXPECT_EQ(m.connection().url, "https://fints.example-dkb.de/fints");
  EXPECT_EQ(m.connection().name, "Deutsche Kreditbank Berlin");
  EXPECT_EQ(m.directoryLine().toStdString(),
            "Bankenliste: Deutsche Kreditbank Berlin, Berlin (BYLADEM1001), Adresse übernommen.");
  // Another bank replaces both; a name the user typed stays.
  m.setText("bankCode", "37040044");
  EXPECT_EQ(m.connection().url, "https://fints.example-cb.de/fints");
  EXPECT_EQ(m.connection().name, "Commerzbank");
  // The name now differs from what the directory put in, so it belongs to the user. The address is
  // still the directory's own and goes on changing with the bank code.
  m.setText("name", "Geschäftskonto");
  m.setText("bankCode", "12030000");
  EXPECT_EQ(m.connection().name, "Geschäftskonto");
  EXPECT_EQ(m.connection().url, "https://fints.example-dkb.de/fints");
  m.setText("bankCode", "50010517");
  EXPECT_EQ(m.directoryLine().toStdString(),
            "Diese Bankleitzahl steht nicht mit FinTS-Adresse in der Bankenliste. Adresse bitte "
            "bei der Bank erfragen.");
}

TEST_F(BankConnectionScreens, WithoutADirectoryTheLineAsksForTheAddressByHand) {
  BankConnectionEditorModel m(context.get(), std::nullopt);
  // No list is imported here either, but the hint waits until a bank code is typed.
  EXPECT_TRUE(m.directoryLine().isEmpty());
  m.setText("bankCode", "12030000");
  EXPECT_TRUE(m.directoryLine().startsWith("Keine Bankenliste importiert: "));
}

// Without a keyring the editor's box is off too: ticking it would keep nothing.
TEST_F(BankConnectionScreens, WithoutAKeyringTheEditorKeepsNoPin) {
  BankConnectionEditorModel kept(context.get(), std::nullopt);
  EXPECT_TRUE(kept.canKeepPin());
  secrets.unavailable = "kein Secret Service";
  // A second editor, built after the keyring became unavailable, is compared with the one from
  // before.
  BankConnectionEditorModel m(context.get(), std::nullopt);
  EXPECT_FALSE(m.canKeepPin());
  // The setter is ignored, so the record cannot promise a PIN that no keyring holds.
  m.setSavePin(true);
  EXPECT_FALSE(m.connection().savePin);
}

TEST_F(BankConnectionScreens, ANewFintsConnectionInheritsTheProductRegistration) {
  stored("Hausbank");
  // nullopt opens the editor for a new connection. It takes over the product registration from the
  // stored one, but must have an id of its own, since secrets are filed under the id.
  BankConnectionEditorModel m(context.get(), std::nullopt);
  EXPECT_EQ(m.connection().productId, "9FA6681DEC0CF3046BFC2F8A6");
  EXPECT_TRUE(m.isNew());
  EXPECT_NE(m.connection().id, store().ui.bankConnections[0].id);
}

TEST_F(BankConnectionScreens, SaveListsWhatIsMissing) {
  // The address must be https and carry no user part. A user name of blanks counts as empty. The
  // expected lists also fix the order, which the notice shows to the user.
  struct Case {
    const char* code;
    const char* url;
    const char* user;
    const char* product;
    QStringList missing;
  } cases[] = {
      {"12030000", "https://bank.example/fints", "kunde", "PR1", {}},
      {"12030000", "http://bank.example/fints", "kunde", "PR1", {"FinTS-Adresse (https://…)"}},
      {"12030000", "https://user@bank.example/", "kunde", "PR1", {"FinTS-Adresse (https://…)"}},
      {"1203000", "https://bank.example/fints", "kunde", "PR1", {"Bankleitzahl (8 Ziffern)"}},
      {"12030000", "https://bank.example/fints", " ", "", {"Anmeldename", "Produktregistrierung"}},
  };
  for (const Case& c : cases) {
    BankConnectionEditorModel m(context.get(), std::nullopt);
    m.setText("bankCode", c.code);
    m.setText("url", c.url);
    m.setText("userId", c.user);
    m.setText("productId", c.product);
    EXPECT_EQ(m.missing(), c.missing) << c.code << " " << c.url;
  }
  BankConnectionEditorModel m(context.get(), std::nullopt);
  m.setText("bankCode", "1203000");
  // An incomplete save names all gaps in one notice and leaves the dialog open, so nothing typed
  // is lost.
  m.save();
  EXPECT_EQ(notice(),
            "Es fehlt: Bankleitzahl (8 Ziffern), FinTS-Adresse (https://…), Anmeldename, "
            "Produktregistrierung");
  EXPECT_TRUE(notices->lastIsError());
  EXPECT_FALSE(m.done());
}

TEST_F(BankConnectionScreens, AnApiConnectionNeedsItsKeyOnlyWhileNoneIsStored) {
  BankConnectionEditorModel fresh(context.get(), std::nullopt);
  fresh.setKind("qonto");
  // Login and secret are one entry in the list; it goes away once both are typed.
  EXPECT_EQ(fresh.missing(), QStringList{"Kennung und Geheimschlüssel"});
  fresh.setSecret("login", "firma-1234");
  fresh.setSecret("secret", kSecret);
  EXPECT_TRUE(fresh.missing().isEmpty());

  BankConnection& c = stored("Qonto", "qonto");
  // The key is in the keyring before the editor opens, so its empty fields are no gap.
  connector::setApiKey(c.id, "firma-1234", std::string(kSecret));
  BankConnectionEditorModel existing(context.get(), c);
  EXPECT_TRUE(existing.keyStored());
  EXPECT_EQ(existing.secretLabel(), "Geheimschlüssel (gespeichert)");
  EXPECT_TRUE(existing.missing().isEmpty());
  // The kind of a stored connection stays.
  existing.setKind("fints");
  EXPECT_EQ(existing.connection().kind, "qonto");
}

TEST_F(BankConnectionScreens, SecretsFollowTheSavePinChoice) {
  BankConnection& c = stored("Hausbank");
  BankConnectionEditorModel m(context.get(), c);
  m.setSavePin(true);
  m.setSecret("pin", kPin);
  // Called directly instead of through save(), so just the keyring part is tested.
  m.storeSecrets();
  EXPECT_EQ(secrets.read(connector::_k(c.id, "pin")), kPin);
  EXPECT_TRUE(m.pinStored());
  // An empty field keeps the stored PIN; switching off deletes it.
  m.setSecret("pin", "");
  m.storeSecrets();
  EXPECT_TRUE(connector::hasPin(c.id));
  m.setSavePin(false);
  m.storeSecrets();
  EXPECT_FALSE(connector::hasPin(c.id));
  EXPECT_EQ(m.pinLabel(), "PIN");
  // No secret in the record or its JSON.
  m.setSecret("pin", kPin);
  EXPECT_EQ(m.connection().toJson().dump().find(kPin), std::string::npos);
}

TEST_F(BankConnectionScreens, ATestLoadsAccountsOrWordsWhyNot) {
  BankConnectionEditorModel m(context.get(), std::nullopt);
  // The unsaved connection already has its id, under which the fake bank is found.
  banks[m.connection().id].accounts = {{.iban = "DE02120300000000202051",
                                        .name = "Girokonto",
                                        .owner = "Muster Bau GmbH",
                                        .balance = "1.190,00 €"}};
  auto run = [&] {
    // The task is kept in a variable while the event loop runs. The loop ends when the model is no
    // longer busy or after 20 rounds, so a test that hangs cannot block the suite.
    auto task = m.runTest();
    for (int i = 0; i < 20 && m.busy(); ++i) settle(10);
  };
  run();
  EXPECT_TRUE(m.error().isEmpty());
  ASSERT_EQ(m.accounts().size(), 1);
  EXPECT_EQ(m.accounts()[0].toMap()["label"].toString().toStdString(),
            "Girokonto · DE02120300000000202051 · Muster Bau GmbH");
  EXPECT_EQ(m.accounts()[0].toMap()["balance"].toString().toStdString(), "Kontostand 1.190,00 €");
  // Choosing an account writes its IBAN into the record; the next run checks that the choice
  // survives an empty answer.
  m.setIban("DE02120300000000202051", true);
  EXPECT_EQ(m.connection().ibans, std::vector<std::string>{"DE02120300000000202051"});

  // Reaching the bank but getting no accounts is shown as an error too, because there is nothing
  // to choose from.
  banks[m.connection().id].accounts.clear();
  run();
  EXPECT_EQ(m.error().toStdString(), "Verbunden, aber die Bank meldet keine Konten.");
  EXPECT_EQ(m.chosenLine().toStdString(), "Gewählte Konten: DE02120300000000202051");
  // The prefix "Bad state: " is cut off; the user sees only the bank's reason.
  banks[m.connection().id].fails = "Bad state: Anmeldung abgelehnt: PIN falsch.";
  run();
  EXPECT_EQ(m.error().toStdString(), "Anmeldung abgelehnt: PIN falsch.");
  EXPECT_FALSE(m.busy());
}

TEST_F(BankConnectionScreens, TheTypedPinAnswersTheTestsFirstPromptOnly) {
  BankConnectionEditorModel m(context.get(), std::nullopt);
  FakeBank& bank = banks[m.connection().id];
  bank.asksPin = true;
  bank.accounts = {{.iban = "DE02120300000000202051", .name = "Giro"}};
  // There is no window here for a PIN dialog, so the answer can come just from this field.
  m.setSecret("pin", kPin);
  auto task = m.runTest();
  for (int i = 0; i < 20 && m.busy(); ++i) settle(10);
  ASSERT_EQ(bank.pins.size(), 1u);
  EXPECT_EQ(bank.pins[0], kPin);
  // Testing uses the PIN without storing it: the box to keep it was not ticked.
  EXPECT_FALSE(connector::hasPin(m.connection().id));
  // A second request finds no screen here: the prompt's own refusal.
  ui::DialogBankPrompts none;
  // The wrapper hands out its PIN once and passes later requests on to the prompts it wraps. A
  // wrong PIN is thus not sent again by itself; the second request reaches the real prompt, which
  // refuses without a window.
  ui::OncePinPrompts once(none, std::string(kPin));
  BankConnection c;
  auto first = once.pin(c);
  EXPECT_EQ(await(std::move(first)), kPin);
  EXPECT_THROW(await(once.pin(c)), StateError);
}

// ---- the prompts without a screen ----

TEST_F(BankConnectionScreens, WithoutAWindowPromptsRefuseAndNoticesVanish) {
  // Without an app window and without a page given to the prompts there is nothing to show a
  // dialog on.
  ui::setAppWindow(nullptr);
  ui::DialogBankPrompts prompts;
  BankConnection c;
  // Caught by hand because the wording is checked as well as the type.
  try {
    await(prompts.pin(c));
    ADD_FAILURE() << "no refusal";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), ui::kNotInForeground);
  }
  EXPECT_THROW(await(prompts.tan(c, TanRequest{})), StateError);
  EXPECT_THROW(await(prompts.choose("TAN-Verfahren wählen", {"a", "b"})), StateError);
  // A notice needs no answer, so it completes instead of throwing, and must not turn up as a toast
  // either.
  const auto before = notices->list.size();
  await(prompts.notice("Hinweis"));
  EXPECT_EQ(notices->list.size(), before);
}

TEST_F(BankConnectionScreens, TanFieldRules) {
  BankConnection c;
  c.name = "Hausbank";
  // Letters pass only if the request allows them, and the length limit is inclusive: six
  // characters of six are taken, seven are not. Without a limit, ten are accepted.
  struct Case {
    bool alphanumeric;
    std::optional<int> maxLength;
    const char* typed;
    bool accepted;
  } cases[] = {
      {false, 6, "123456", true},
      {false, 6, "1234567", false},
      {false, 6, "12a4", false},
      {true, 6, "12a4", true},
      {true, std::nullopt, "ABCDEFGH12", true},
  };
  for (const Case& k : cases) {
    ui::TanDialogModel m(
        c, TanRequest{
               .methodName = "pushTAN", .maxLength = k.maxLength, .alphanumeric = k.alphanumeric});
    EXPECT_EQ(m.accepts(k.typed), k.accepted) << k.typed;
  }
  ui::TanDialogModel m(c, TanRequest{.methodName = "chipTAN"});
  EXPECT_EQ(m.heading().toStdString(), "Hausbank · chipTAN");
  EXPECT_EQ(m.title().toStdString(), "TAN eingeben");
  // Confirming blanks gives no TAN: the result is nullopt, not the empty text that stands for an
  // approval elsewhere.
  m.confirm("   ");
  EXPECT_EQ(m.takeTan(), std::nullopt);
  ui::TanDialogModel typed(c, TanRequest{});
  // Blanks around a pasted TAN are cut off.
  typed.confirm(QString(" ") + kTan + " ");
  EXPECT_EQ(typed.takeTan(), kTan);
}

TEST_F(BankConnectionScreens, ADecoupledApprovalClosesTheDialogWithTheEmptyText) {
  BankConnection c;
  // Shared between the request and the test, which here plays the bank's side and reports the
  // approval.
  auto gate = std::make_shared<fints::Gate>();
  ui::TanDialogModel m(c, TanRequest{.decoupled = true, .canConfirm = false, .approval = gate});
  EXPECT_FALSE(m.manualConfirm());
  EXPECT_EQ(m.title().toStdString(), "Freigabe in der Banking-App");
  gate->open();
  // The dialog learns of the open gate through the event loop, so done() is checked after events
  // have run.
  settle(20);
  EXPECT_TRUE(m.done());
  // Empty text means approved without a TAN, while nullopt would mean cancelled; callers have to
  // tell the two apart.
  EXPECT_EQ(m.takeTan(), std::string());
}

// ---- dialogs over a page ----

TEST_F(WithWindow, PinDialogKeepsTheCheckboxEvenWhenCancelled) {
  ui::DialogBankPrompts prompts(page);
  BankConnection c;
  c.name = "Hausbank";
  c.userId = "kunde1";
  // Not awaited yet: the dialog must be answered from this same thread first, and waiting here
  // would leave nobody to do it.
  auto task = prompts.pin(c);
  auto* m = modelOf<ui::PinDialogModel>("pinDialog");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->title().toStdString(), "PIN für Hausbank");
  EXPECT_EQ(m->text().toStdString(), "Online-Banking-PIN für Anmeldename kunde1.");
  m->setSavePin(true);
  win.grab(testOutDir("screens/banking") / "pin-dialog.png");
  // Result 0 cancels. No PIN comes back, but the tick was written to the connection passed in.
  m->finish(0);
  EXPECT_EQ(await(std::move(task)), std::nullopt);
  EXPECT_TRUE(c.savePin);

  auto again = prompts.pin(c);
  auto* m2 = modelOf<ui::PinDialogModel>("pinDialog");
  ASSERT_NE(m2, nullptr);
  m2->confirm(kPin);
  EXPECT_EQ(await(std::move(again)), kPin);
  EXPECT_TRUE(warnings.list().isEmpty()) << warnings.list().join("\n").toStdString();
}

// Without a keyring the box is not offered and says why; the PIN typed
// still answers, and the connection keeps its choice for another device.
TEST_F(WithWindow, PinDialogWithoutKeyringOffersNoBox) {
  // Set before the prompt opens, so the dialog finds no keyring from the start.
  secrets.unavailable = "kein Secret Service";
  ui::DialogBankPrompts prompts(page);
  BankConnection c;
  c.savePin = true;
  auto task = prompts.pin(c);
  auto* m = modelOf<ui::PinDialogModel>("pinDialog");
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->canSave());
  // The connection asks for saving, but the dialog shows the box as off and ignores attempts to
  // tick it.
  EXPECT_FALSE(m->savePin());
  m->setSavePin(true);
  EXPECT_FALSE(m->savePin());
  // Checks the page itself too: the model's answer alone would not show that the box is hidden.
  auto* box = qobject_cast<QQuickItem*>(findItem(page->window(), "pinSave"));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isVisible());
  EXPECT_TRUE(findItem(page->window(), "pinSaveNote")
                  ->property("text")
                  .toString()
                  .startsWith("Ohne Schlüsselbund auf diesem Gerät"));
  m->confirm(kPin);
  EXPECT_EQ(await(std::move(task)), kPin);
  EXPECT_TRUE(c.savePin);
  EXPECT_TRUE(warnings.list().isEmpty()) << warnings.list().join("\n").toStdString();
}

TEST_F(WithWindow, TanAndChoiceDialogsAnswer) {
  ui::DialogBankPrompts prompts(page);
  BankConnection c;
  // The answer is awaited further down, after the dialog was found and confirmed.
  auto tan = prompts.tan(
      c, TanRequest{.methodName = "pushTAN", .challenge = "Bitte TAN eingeben", .maxLength = 8});
  QObject* d = dialog("tanDialog");
  ASSERT_NE(d, nullptr);
  win.grab(testOutDir("screens/banking") / "tan-dialog.png");
  d->property("model").value<ui::TanDialogModel*>()->confirm(kTan);
  EXPECT_EQ(await(std::move(tan)), kTan);

  auto choice = prompts.choose("TAN-Verfahren wählen", {"chipTAN", "pushTAN"});
  auto* cm = modelOf<ui::ChoiceDialogModel>("choiceDialog");
  ASSERT_NE(cm, nullptr);
  EXPECT_EQ(cm->options(), (QStringList{"chipTAN", "pushTAN"}));
  // The answer is the position counted from 0, so 1 stands for "pushTAN".
  cm->pick(1);
  EXPECT_EQ(await(std::move(choice)), 1);

  auto dismissed = prompts.choose("TAN-Medium wählen", {"Handy", "Tablet"});
  // Dismissing uses -1, which cannot be mistaken for the first option at 0, and arrives as
  // nullopt.
  finishWith(dialog("choiceDialog"), -1);
  EXPECT_EQ(await(std::move(dismissed)), std::nullopt);
  EXPECT_TRUE(warnings.list().isEmpty()) << warnings.list().join("\n").toStdString();
}

TEST_F(WithWindow, EditorSavesANewConnectionAndACancelForgetsItsSecrets) {
  auto task = ui::editBankConnection(page, context.get(), std::nullopt);
  auto* m = modelOf<BankConnectionEditorModel>("bankConnectionDialog");
  ASSERT_NE(m, nullptr);
  win.grab(testOutDir("screens/banking") / "editor.png");
  m->setSavePin(true);
  m->setSecret("pin", kPin);
  // Puts the PIN into the keyring while the connection is still unsaved. The cancel below has to
  // delete it, or it would stay under an id that no record has.
  m->storeSecrets();
  // Copied because the model belongs to a dialog that is about to close.
  const std::string id = m->connection().id;
  EXPECT_TRUE(connector::hasPin(id));
  m->finish(0);
  await(std::move(task));
  EXPECT_FALSE(connector::hasPin(id));
  EXPECT_TRUE(store().ui.bankConnections.empty());

  auto again = ui::editBankConnection(page, context.get(), std::nullopt);
  m = modelOf<BankConnectionEditorModel>("bankConnectionDialog");
  ASSERT_NE(m, nullptr);
  m->setText("name", "Hausbank");
  m->setText("bankCode", "12030000");
  m->setText("url", "https://fints.example-dkb.de/fints");
  m->setText("userId", "kunde1");
  m->setText("productId", "PR1");
  // save() finishes the dialog itself when nothing is missing, so no finish() is needed before
  // waiting.
  m->save();
  await(std::move(again));
  ASSERT_EQ(store().ui.bankConnections.size(), 1u);
  EXPECT_EQ(store().ui.bankConnections[0].name, "Hausbank");
  EXPECT_EQ(notice(), "Bankverbindung „Hausbank“ gespeichert");
  EXPECT_TRUE(warnings.list().isEmpty()) << warnings.list().join("\n").toStdString();
}

TEST_F(WithWindow, SectionRowsRemoveAndDirectoryTile) {
  BankConnection& c = stored("Hausbank");
  c.ibans = {"DE02120300000000202051"};
  c.lastFetch = "2025-03-10T09:30:00";
  c.lastResult = "2 gelesen, 2 neu";
  c.lastError = "Bank nicht erreichbar.";
  store().saveUi();
  // A copy, since c refers to a list element that remove() deletes further down.
  const std::string id = c.id;
  connector::setPin(id, std::string(kPin));
  // A transaction that must outlast the connection: removing the bank takes its record and PIN,
  // not the bookings already fetched.
  imported(bankTx("100.00", "Meier", "Rechnung"));

  QObject* section =
      win.load("BankConnectionsSection { id: piece; width: 800; storeContext: win.ctx }",
               context.get(), 900, 900);
  ASSERT_NE(section, nullptr);
  auto* m = section->property("model").value<ui::BankConnectionsSectionModel*>();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->rows().size(), 1);
  // The parts are joined by a dot in a fixed order: kind, accounts, last fetch with its result,
  // error. The stored time 2025-03-10T09:30:00 appears as the plain date 10.03.2025.
  EXPECT_EQ(m->rows()[0].toMap()["subtitle"].toString().toStdString(),
            "Bank über FinTS (PIN/TAN) · DE02120300000000202051 · zuletzt 10.03.2025: 2 gelesen, "
            "2 neu · Fehler: Bank nicht erreichbar.");
  EXPECT_TRUE(m->canFetch());
  win.grab(testOutDir("screens/banking") / "section.png");
  EXPECT_TRUE(m->removeQuestion(qstr(id)).startsWith("„Hausbank“ entfernen?"));
  m->remove(qstr(id));
  EXPECT_TRUE(store().ui.bankConnections.empty());
  EXPECT_FALSE(connector::hasPin(id));
  EXPECT_EQ(store().bankTx.size(), 1u);

  // No list was imported into this test's data folder, so the tile shows its initial text.
  auto* tile = findItem(section, "fintsDirectoryText");
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->property("text").toString().startsWith("FinTS-Bankenliste: nicht importiert."));
  EXPECT_TRUE(warnings.list().isEmpty()) << warnings.list().join("\n").toStdString();
}

TEST_F(BankConnectionScreens, DirectoryTileImportsRefusesAndRemoves) {
  ui::FintsDirectoryTileModel tile;
  tile.setStoreContext(context.get());
  EXPECT_EQ(tile.importLabel(), "Bankenliste importieren");
  tile.importBytes(kList);
  EXPECT_EQ(notice(), "Bankenliste importiert: 2 Bankleitzahlen mit FinTS-Adresse");
  EXPECT_TRUE(tile.text().startsWith("FinTS-Bankenliste: 2 Bankleitzahlen, importiert am "));
  EXPECT_EQ(tile.importLabel(), "Neue Liste importieren");
  // Three kinds of refusal: an empty file, a table whose address column has another heading, and a
  // table whose only address is plain http.
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"", "Die Datei ist leer."},
      {"BLZ;Institut;URL\n12030000;Bank;https://a.example/\n",
       "Das ist keine FinTS-Bankenliste: Spalten „BLZ“, „Institut“ und „PIN/TAN-Zugang URL“ "
       "fehlen."},
      {"BLZ;Institut;PIN/TAN-Zugang URL\n12030000;Bank;http://a.example/\n",
       "Die Liste enthält keine Bank mit FinTS-Adresse (https://)."},
  };
  for (const Case& c : cases) {
    tile.importBytes(c.bytes);
    EXPECT_EQ(notice(), c.message);
    EXPECT_TRUE(notices->lastIsError());
    // A refused file must leave the list imported before it in place, so the count stays at 2.
    EXPECT_TRUE(tile.text().startsWith("FinTS-Bankenliste: 2 Bankleitzahlen"));
  }
  tile.remove();
  EXPECT_TRUE(tile.text().startsWith("FinTS-Bankenliste: nicht importiert."));
  EXPECT_EQ(tile.importLabel(), "Bankenliste importieren");
  EXPECT_FALSE(tile.canRemove());
}

// ---- the fetch from all banks ----

TEST_F(WithWindow, FetchAllReportsEveryConnectionInOneToast) {
  BankConnection& a = stored("Erste Bank");
  // The first bank fails on purpose, to show that the fetch still goes on to the second.
  banks[a.id].fails = "Anmeldung abgelehnt: PIN falsch.";
  BankConnection& b = stored("Zweite Bank");
  // The id is copied so that later lines do not depend on the list element.
  const std::string bId = b.id;
  auto t = bankTx("1190.00", "Bauherr Meier", "Zahlung");
  t.id = "tx-1";
  banks[bId].transactions = {t};
  await(ui::fetchAllBanks(page, context.get()));
  // Stops here with fewer than two entries, because size() - 2 on an unsigned number would wrap
  // around. The last entry is the result, the one before it the progress message.
  ASSERT_GE(notices->list.size(), 2u);
  EXPECT_EQ(notices->list[notices->list.size() - 2].first, "Rufe Umsätze ab …");
  EXPECT_EQ(notice(),
            "Erste Bank: Anmeldung abgelehnt: PIN falsch.\n"
            "Zweite Bank: 1 Umsatz gelesen, 1 neu");
  // One failing bank marks the whole toast as an error, although the other one delivered.
  EXPECT_TRUE(notices->lastIsError());
  // Each connection keeps its own outcome, which its row in the section then shows.
  EXPECT_EQ(store().ui.bankConnections[0].lastError, "Anmeldung abgelehnt: PIN falsch.");
  EXPECT_EQ(store().ui.bankConnections[1].lastResult, "1 gelesen, 1 neu");
}

TEST_F(WithWindow, FetchWithoutConnectionOffersTheEditor) {
  auto task = ui::fetchAllBanks(page, context.get());
  QObject* q = dialog("bankQuestion");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->property("title").toString().toStdString(), "Keine Bankverbindung");
  // Result 1 accepts the question, and the same task then opens the editor. Both dialogs must be
  // answered before the task can be awaited.
  finishWith(q, 1);
  QObject* editor = dialog("bankConnectionDialog");
  ASSERT_NE(editor, nullptr);
  // Cancelling the editor ends the whole fetch without leaving a connection behind.
  finishWith(editor, 0);
  await(std::move(task));
  EXPECT_TRUE(store().ui.bankConnections.empty());
  EXPECT_TRUE(warnings.list().isEmpty()) << warnings.list().join("\n").toStdString();
}

TEST_F(WithWindow, APinChoiceInAFetchIsSavedWithTheList) {
  BankConnection& c = stored("Hausbank");
  const std::string id = c.id;
  banks[id].asksPin = true;
  auto task = ui::fetchAllBanks(page, context.get());
  auto* m = modelOf<ui::PinDialogModel>("pinDialog");
  ASSERT_NE(m, nullptr);
  m->setSavePin(true);
  // The box is ticked but the prompt is cancelled: the fetch fails for this bank, yet the choice
  // has to stay.
  m->finish(0);
  await(std::move(task));
  EXPECT_TRUE(store().ui.bankConnections[0].savePin);
  EXPECT_EQ(notice(), "Hausbank: Abruf abgebrochen.");
  // Opens the store again, so the last check sees what was written and not the list still in
  // memory.
  repo->reopen(*context);
  EXPECT_TRUE(store().ui.bankConnections[0].savePin);
}

}  // namespace
}  // namespace korvane::testing
