// The sync and end-to-end sections against the sync server over real TLS:
// connecting, a sync on demand, a new address, the server's users and their
// editor, the firm key set up on one device and taken over on another.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/src/credential_store.h"
#include "data/tests/support/tls_firm.h"
#include "ui/settings/e2e_ui.h"
#include "ui/settings/service_common.h"
#include "ui/settings/sync_settings.h"
#include "ui/tests/settings/wait_for.h"

namespace korvane::ui {
namespace {

using testing::Device;

// One device of the firm as the settings page sees it: its repository in a
// view context, the toasts that context showed.
struct Screen {
  Device device;
  StoreContext context;
  QStringList toasts, errors;
  Screen(const std::string& name, testing::TlsFirm& firm)
      : device(name, firm.https, firm.server.url()) {
    context.setStore(std::move(device.store));
    QObject::connect(
        &context, &StoreContext::toastRequested,
        [this](const QString& m, bool error, const QString&) { (error ? errors : toasts) << m; });
  }
  ~Screen() { context.setStore(nullptr); }
  Store& store() { return *context.store(); }
};

class SyncSettings : public ::testing::Test {
 protected:
  void SetUp() override { useServiceSecrets(&keys_); }
  void TearDown() override { useServiceSecrets(nullptr); }
  // Fills the login and connects; true once the section is idle again.
  bool connect(SyncSettingsModel& m, const std::string& email, const std::string& password) {
    m.setAddress(QString::fromStdString(firm.server.url()));
    m.setEmail(QString::fromStdString(email));
    m.setPassword(QString::fromStdString(password));
    m.connectDevice();
    return testing::waitUntil([&] { return !m.busy(); }, 30000);
  }
  testing::TlsFirm firm;
  MemoryCredentialStore keys_;
};

TEST(SyncStatusLine, NamesWhatAppliesJoined) {
  const LocalDateTime last(Date{2026, 3, 7}, 14, 5);
  const std::string lastPart = "Letzter Abgleich 07.03.2026 " + [&] {
    const LocalDateTime t = last.toLocal();
    char hm[8];
    std::snprintf(hm, sizeof hm, "%02d:%02d", t.hour(), t.minute());
    return std::string(hm);
  }();
  struct Case {
    std::optional<LocalDateTime> last;
    std::int64_t pending;
    std::optional<std::string> error;
    std::optional<std::pair<std::size_t, std::size_t>> sent;
    std::string line;
  };
  const std::vector<Case> cases{
      {std::nullopt, 0, std::nullopt, std::nullopt, ""},
      {last, 3, std::string("kaputt"), std::nullopt,
       lastPart + " · 3 Änderungen warten auf Upload · Fehler: kaputt"},
      // The first upload under way: what the server took of all.
      {std::nullopt, 123000, std::nullopt, std::pair<std::size_t, std::size_t>{2000, 125000},
       "123000 Änderungen warten auf Upload · Upload läuft: 2000 von 125000 gesendet"},
      {last, 0, std::nullopt, std::pair<std::size_t, std::size_t>{0, 10},
       lastPart + " · Upload läuft: 0 von 10 gesendet"},
      {std::nullopt, 1, std::nullopt, std::nullopt, "1 Änderung wartet auf Upload"},
  };
  for (const Case& c : cases) EXPECT_EQ(syncStatusLine(c.last, c.pending, c.error, c.sent), c.line);
}

TEST_F(SyncSettings, ConnectsSyncsAndRefusesWhatTheServerRefuses) {
  Screen a("a", firm);
  SyncSettingsModel m;
  m.setStoreContext(&a.context);

  // A wrong password: the server's message, the entries kept.
  ASSERT_TRUE(connect(m, "kim@example.de", "falsches-kennwort"));
  EXPECT_FALSE(m.connected());
  EXPECT_EQ(a.errors, QStringList{"Anmeldung fehlgeschlagen"});
  EXPECT_EQ(m.email(), "kim@example.de");
  EXPECT_EQ(m.password(), "falsches-kennwort");

  // A member of staff: connected, no user management.
  ASSERT_TRUE(connect(m, "kim@example.de", "geheim"));
  ASSERT_TRUE(m.connected()) << a.errors.join("\n").toStdString();
  EXPECT_EQ(a.toasts.last(),
            "Verbunden als " + QString::fromUtf8(label(Role::staff).data(),
                                                 static_cast<int>(label(Role::staff).size())));
  EXPECT_EQ(m.serverAddress().toStdString(), firm.server.url());
  EXPECT_FALSE(m.canManageUsers());

  // A sync on demand reaches the server over TLS.
  const std::size_t before = firm.server.rules().requests.size();
  m.syncNow();
  ASSERT_TRUE(testing::waitUntil([&] { return !m.busy(); }, 30000));
  EXPECT_GT(firm.server.rules().requests.size(), before);

  // A push under way shows in the status line.
  a.store().syncSent = Store::SyncSent{1, 4};
  EXPECT_TRUE(m.statusLine().contains("Upload läuft: 1 von 4 gesendet"))
      << m.statusLine().toStdString();
  a.store().syncSent.reset();
  EXPECT_FALSE(m.statusLine().contains("Upload läuft"));

  // A new address must be https (plain http only to this machine); the
  // refusal leaves the session where it was.
  a.errors.clear();
  m.changeAddress("http://sync.example.de");
  ASSERT_TRUE(testing::waitUntil([&] { return !m.busy(); }, 30000));
  EXPECT_EQ(a.errors.size(), 1);
  EXPECT_EQ(m.serverAddress().toStdString(), firm.server.url());

  // A line that breaks mid-answer is an error toast, not a crash, and the
  // section can be used again.
  a.errors.clear();
  firm.server.trouble(testing::SyncTestServer::Trouble::brokenAnswer, "GET /api/v1/changes");
  m.syncNow();
  ASSERT_TRUE(testing::waitUntil([&] { return !m.busy(); }, 30000));
  EXPECT_EQ(a.errors.size(), 1);
  EXPECT_TRUE(a.errors.value(0).startsWith("Server nicht erreichbar"))
      << a.errors.value(0).toStdString();
}

TEST_F(SyncSettings, UserEditorKeepsItsEntriesOnARefusal) {
  Screen a("a", firm);
  SyncSettingsModel m;
  m.setStoreContext(&a.context);
  ASSERT_TRUE(connect(m, "chefin@example.de", "geheim"));
  m.loadUsers();
  ASSERT_TRUE(testing::waitUntil([&] { return m.usersLoaded() && !m.busy(); }, 30000));
  ASSERT_EQ(m.userList().size(), 3u);
  EXPECT_EQ(m.editorFor(-1)["title"], "Benutzer anlegen");
  EXPECT_EQ(m.editorFor(1)["email"], "kim@example.de");

  int saved = 0;
  QStringList failed;
  QObject::connect(&m, &SyncSettingsModel::userSaved, [&] { ++saved; });
  QObject::connect(&m, &SyncSettingsModel::editorFailed, [&](const QString& e) { failed << e; });
  struct Case {
    int row;
    const char *name, *email, *password, *refusal;
  };
  for (const Case& c : std::vector<Case>{
           {-1, "Kim Zwei", "kim@example.de", "lang-genug-123", "E-Mail-Adresse bereits vergeben"},
           {-1, "Neu", "neu@example.de", "kurz", "Kennwort zu kurz, mindestens 10 Zeichen"},
           {1, "Kim", "chefin@example.de", "", "E-Mail-Adresse bereits vergeben"},
       }) {
    failed.clear();
    m.saveUser(c.row, c.name, c.email, 2, c.password, true);
    ASSERT_TRUE(testing::waitUntil([&] { return !failed.isEmpty(); }, 30000)) << c.email;
    EXPECT_EQ(failed.first(), c.refusal) << c.email;
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(m.userList().size(), 3u);
    EXPECT_EQ(m.userList()[1].email, "kim@example.de");
  }

  m.saveUser(-1, "Lea Neu", "lea@example.de", 2, "lang-genug-123", true);
  ASSERT_TRUE(testing::waitUntil([&] { return saved == 1; }, 30000));
  ASSERT_EQ(m.userList().size(), 4u);
  EXPECT_EQ(m.userList()[3].name, "Lea Neu");
  EXPECT_EQ(firm.server.rules().users.back().password, "lang-genug-123");
}

TEST_F(SyncSettings, E2eSectionSetUpHereAndTakenOverWithTheFirmKey) {
  Screen a("a", firm);
  SyncSettingsModel syncA;
  syncA.setStoreContext(&a.context);
  ASSERT_TRUE(connect(syncA, "chefin@example.de", "geheim"));
  E2eModel e2eA;
  e2eA.setStoreContext(&a.context);
  EXPECT_EQ(e2eA.state(), "setup");
  e2eA.setUp();
  ASSERT_TRUE(testing::waitUntil([&] { return !e2eA.busy(); }, 30000));
  ASSERT_EQ(e2eA.state(), "unlocked") << a.errors.join("\n").toStdString();
  EXPECT_EQ(a.toasts.last(), "Verschlüsselung eingerichtet");
  const QString code = e2eA.firmRecoveryCode();
  ASSERT_FALSE(code.isEmpty());
  ContactRecord secret;
  secret.name = "Geheimkunde Vogel";
  a.store().saveContact(secret);
  syncA.syncNow();
  ASSERT_TRUE(testing::waitUntil([&] { return !syncA.busy(); }, 30000));
  EXPECT_EQ(firm.server.rules().dump().find("Geheimkunde"), std::string::npos);

  // The second device: locked until the firm key is typed in; a wrong key
  // is refused and changes nothing.
  Screen b("b", firm);
  SyncSettingsModel syncB;
  syncB.setStoreContext(&b.context);
  ASSERT_TRUE(connect(syncB, "chefin@example.de", "geheim"));
  E2eModel e2eB;
  e2eB.setStoreContext(&b.context);
  ASSERT_EQ(e2eB.state(), "locked") << b.errors.join("\n").toStdString();
  b.errors.clear();
  e2eB.unlockWithCode("ABCD-EFGH");
  ASSERT_TRUE(testing::waitUntil([&] { return !e2eB.busy(); }, 30000));
  EXPECT_EQ(b.errors.size(), 1);
  EXPECT_EQ(e2eB.state(), "locked");

  e2eB.unlockWithCode(code);
  ASSERT_TRUE(testing::waitUntil([&] { return !e2eB.busy(); }, 30000));
  EXPECT_EQ(e2eB.state(), "unlocked") << b.errors.join("\n").toStdString();
  EXPECT_EQ(b.toasts.last(), "Freigeschaltet, Daten werden abgeglichen.");
  bool found = false;
  for (const auto& c : b.store().contacts) found = found || c.name == "Geheimkunde Vogel";
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace korvane::ui
