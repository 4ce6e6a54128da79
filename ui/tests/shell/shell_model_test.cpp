/*
 * Tests the shell's logic without a window: the free functions that derive visible destinations,
 * dock layout and bands from a role, and ShellModel, which applies them to the repository it is
 * given. A model without a repository behaves like the owner's window; handing it a context brings
 * in the role, the notes, the dock preference and the first sync run. The sync test replaces the
 * server with one in memory and needs a running event loop, while the other tests call the model
 * directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "core/tests/support/event_loop.h"
#include "data/tests/support/memory_sync_server.h"
#include "ui/shell/search.h"
#include "ui/shell/shell.h"
#include "ui/tests/support_store.h"

namespace korvane::ui {
namespace {

TEST(ShellModel, DestinationsFollowTheRole) {
  EXPECT_EQ(visibleDestinations(Role::owner).size(), 15u);
  EXPECT_EQ(visibleDestinations(Role::taxAdvisor).size(), 15u);
  // The entries are destination numbers, not positions: staff sees nine, yet the last one is
  // number 12.
  EXPECT_EQ(visibleDestinations(Role::staff), (std::vector<int>{0, 1, 2, 3, 4, 5, 10, 11, 12}));
  // 7 is missing from the staff's list and falls back to 0; 12 is in it and stays.
  EXPECT_EQ(effectiveIndex(7, visibleDestinations(Role::staff)), 0);
  EXPECT_EQ(effectiveIndex(12, visibleDestinations(Role::staff)), 12);
}

TEST(ShellModel, DockSlotsAndOverflow) {
  std::vector<int> items = dockItems(visibleDestinations(Role::owner));
  ASSERT_EQ(items.size(), 14u);
  // 400 / 56 gives 7 whole slots for 14 items. As they don't all fit, one slot is kept for the
  // overflow button: 6 buttons, and 14 − 6 = 8 items in the overflow.
  DockLayout l = dockLayout(items, 400);  // 7 slots
  EXPECT_EQ(l.buttons.size(), 6u);
  EXPECT_EQ(l.overflow.size(), 8u);
  // Exactly 14 slots: everything fits, so no slot is given up for an overflow button.
  DockLayout exact = dockLayout(items, 14 * 56);
  EXPECT_EQ(exact.buttons.size(), 14u);
  EXPECT_TRUE(exact.overflow.empty());
  EXPECT_TRUE(dockLayout(items, 0).buttons.empty());
}

TEST(ShellModel, FloatingDockAndBands) {
  EXPECT_EQ(floatDockItems(visibleDestinations(Role::owner)), (std::vector<int>{0, 3, 7}));
  // Staff cannot see 7, so 5 takes the third place and the dock keeps its three items.
  EXPECT_EQ(floatDockItems(visibleDestinations(Role::staff)), (std::vector<int>{0, 3, 5}));
  EXPECT_EQ(accessBand(Role::owner, std::nullopt), "");
  EXPECT_EQ(accessBand(Role::taxAdvisor, std::nullopt),
            "Nur-Lese-Zugang (Steuerberater (nur lesen))");
  // A read-only role and a failed sync can occur together; the band then joins both texts, the
  // access first.
  EXPECT_EQ(accessBand(Role::taxAdvisor, std::string("Zeitüberschreitung")),
            "Nur-Lese-Zugang (Steuerberater (nur lesen)) · Abgleich fehlgeschlagen: "
            "Zeitüberschreitung");
  EXPECT_EQ(accessBand(Role::owner, std::string("x")), "Abgleich fehlgeschlagen: x");
  EXPECT_EQ(docDestination(DocType::offer), 1);
  EXPECT_EQ(docDestination(DocType::deliveryNote), 2);
  EXPECT_EQ(docDestination(DocType::creditNote), 3);
}

// Destinations without a screen of their own open the empty titled page.
TEST(ShellModel, PageOfEachDestination) {
  ShellModel m;
  EXPECT_EQ(m.pageOf(0), "DashboardPage.qml");
  EXPECT_EQ(m.pageOf(kSettingsIndex), "SettingsPage.qml");
  for (int i : {1, 2, 3}) EXPECT_EQ(m.pageOf(i), "DocListPage.qml") << i;
  // One below and one above the valid range 0 to 14: both get the default page instead of an
  // out-of-range lookup.
  for (int i : {-1, 15}) EXPECT_EQ(m.pageOf(i), kDefaultPage) << i;
  EXPECT_EQ(m.pageOf(12), "RecurringPage.qml");
  EXPECT_EQ(m.pageOf(9), "ReportsPage.qml");
  EXPECT_EQ(m.pageOf(13), "AssetsPage.qml");
  EXPECT_EQ(m.pageOf(kExpensesIndex), "ExpensesPage.qml");
  EXPECT_EQ(m.pageOf(14), "StaffPage.qml");
  EXPECT_EQ(m.pageOf(kContactsIndex), "ContactsPage.qml");
  EXPECT_EQ(m.pageOf(kArticlesIndex), "ArticlesPage.qml");
}

std::vector<int> ints(const QVariantList& l) {
  std::vector<int> out;
  for (const QVariant& v : l) out.push_back(v.toInt());
  return out;
}

// The role comes from the sync login of the repository the shell is given.
TEST(ShellModel, RoleBandAndFallbackFromTheRepository) {
  // One row for each role, with nullopt for a repository that has no sync login; that row expects
  // the same as a full-access role.
  struct Case {
    std::optional<Role> role;
    std::size_t visible;
    bool readOnly;
    const char* band;
    int indexAfterBank;  // after the user stood on "Bank"
  };
  for (const Case& c : {
           Case{std::nullopt, 15, false, "", 7},
           Case{Role::accounting, 15, false, "", 7},
           Case{Role::staff, 9, false, "", 0},
           Case{Role::taxAdvisor, 15, true, "Nur-Lese-Zugang (Steuerberater (nur lesen))", 7},
       }) {
    // The local variable hides the function of the same name even in its own initialiser, hence
    // the qualified call.
    std::string name = c.role ? std::string(korvane::name(*c.role)) : "none";
    testing::TestRepository repo("shell-role-" + name);
    if (c.role) repo.signInAs(*c.role);
    auto context = repo.context();
    ShellModel m;
    // Done before the repository is known, when 7 is still allowed. Setting the context then has
    // to correct the index: staff lands on 0, the others stay on 7.
    m.navigate(7);
    m.setStoreContext(context.get());
    EXPECT_EQ(ints(m.visible()).size(), c.visible) << name;
    EXPECT_EQ(m.readOnly(), c.readOnly) << name;
    EXPECT_EQ(m.band().toStdString(), c.band) << name;
    EXPECT_EQ(m.index(), c.indexAfterBank) << name;
    EXPECT_EQ(m.title(), m.labelOf(c.indexAfterBank)) << name;
    m.navigate(14);  // "Mitarbeiter", as a dashboard tile would ask
    // Asking for a destination the role lacks must not open it: staff, with 9 visible, ends on 0.
    EXPECT_EQ(m.index(), c.visible == 15 ? 14 : 0) << name;
  }
  EXPECT_EQ(ints(ShellModel().visible()).size(), 15u);  // no repository: the owner's window
}

TEST(ShellModel, NotesBandAndDockLabelsFollowTheRepository) {
  testing::TestRepository repo("shell-notes");
  auto context = repo.context();
  ShellModel m;
  m.setStoreContext(context.get());
  EXPECT_EQ(m.notes(), "");
  EXPECT_TRUE(m.dockLabels());

  Store& s = *context->store();
  s.syncNotes = {"Abgleich: 3 Änderungen übernommen", "Anmeldung abgelaufen, bitte neu anmelden."};
  // The notes were assigned straight to the field, so the listeners have to be told by hand before
  // the model can show them.
  s._notify();
  EXPECT_EQ(m.notes().toStdString(),
            "Abgleich: 3 Änderungen übernommen\nAnmeldung abgelaufen, bitte neu anmelden.");
  m.clearNotes();
  // Clearing through the model empties the store's own list, so the notes don't come back with the
  // next notification.
  EXPECT_TRUE(s.syncNotes.empty());
  EXPECT_EQ(m.notes(), "");

  m.toggleDockLabels();
  EXPECT_FALSE(m.dockLabels());
  repo.reopen(*context);  // stored as a device preference
  // Read through the context again and not through `s`, which was taken from the store before the
  // reopening.
  EXPECT_FALSE(context->store()->ui.dockLabels);
  EXPECT_FALSE(m.dockLabels());
  context->setStore(nullptr);
  m.toggleDockLabels();  // without a repository the shell still toggles
  // True here means the model still held false when the store went away and the toggle turned it
  // round.
  EXPECT_TRUE(m.dockLabels());
}

TEST(ShellModel, FirstFrameStartsOneSyncRun) {
  testing::TestRepository repo("shell-first-sync");
  // A stored login is what gives the store something to sync with.
  repo.put("settings", "sync",
           Json{{"serverUrl", "https://sync.example"},
                {"token", "tok-u1"},
                {"user", {{"id", "u1"}, {"email", "chefin@example.de"}, {"role", "owner"}}}});
  auto server = std::make_shared<testing::MemorySyncServer>();
  server->addUser("chefin@example.de", "owner");
  server->delay = std::chrono::milliseconds(10);  // a run takes a while
  auto context = repo.context();
  // In place before the model gets the context, so that the first run already talks to the server
  // in memory. The lambda holds a shared pointer and keeps the server alive as long as the
  // factory.
  context->store()->apiFactory = [server](const std::string& url,
                                          std::optional<std::string> token) {
    return std::make_unique<SyncApi>(url, std::move(token), server);
  };
  ShellModel m;
  m.setStoreContext(context.get());
  EXPECT_TRUE(server->requests.empty());  // nothing before the first frame
  // `syncing` is false before the run starts as well, so waiting for that alone would return at
  // once. A recorded request proves that the run began.
  ASSERT_TRUE(testing::runLoopUntil(
      [&] { return !server->requests.empty() && !context->store()->syncing; }, 30000));
  const std::size_t firstRun = server->requests.size();
  EXPECT_FALSE(context->store()->syncing);
  EXPECT_FALSE(context->store()->syncError) << *context->store()->syncError;

  // A tick during a run starts none of its own.
  m.autoSync();
  // The flag is up as soon as autoSync() returns, and the server's delay keeps it up while the
  // second call is made.
  EXPECT_TRUE(context->store()->syncing);
  m.autoSync();
  ASSERT_TRUE(testing::runLoopUntil([&] { return !context->store()->syncing; }, 30000));
  QCoreApplication::processEvents();  // a run queued behind it would start now
  EXPECT_FALSE(context->store()->syncing);
  // The total after two runs: if the first took 3 requests, 6 are expected here, and a third run
  // would push the count higher.
  EXPECT_EQ(server->requests.size(), 2 * firstRun) << ::testing::PrintToString(server->requests);
}

TEST(ShellModel, OpeningARecordShowsItsDestination) {
  ShellModel m;
  QStringList requested;
  // The list collects one id per signal, so the comparison below also fails if the request is sent
  // twice.
  QObject::connect(&m, &ShellModel::recordRequested,
                   [&](int, const QString& id) { requested << id; });
  m.openRecord(kContactsIndex, static_cast<int>(HitKind::contact), "c-1");
  EXPECT_EQ(m.index(), kContactsIndex);
  EXPECT_EQ(m.selection()["id"].toString(), "c-1");
  EXPECT_EQ(requested, QStringList{"c-1"});
}

}  // namespace
}  // namespace korvane::ui
