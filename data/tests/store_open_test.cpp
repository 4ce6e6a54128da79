// The repository opened the way the program opens it: from the data folder,
// through set-up, a restart, a lost key and the recovery code.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QByteArray>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "core/src/sync/db_crypt.h"
#include "data/src/backup.h"
#include "data/src/db_encryption.h"
#include "data/src/db_location.h"
#include "data/src/error_log.h"
#include "data/src/store.h"
#include "data/tests/db_file_support.h"

namespace korvane {
namespace {

// Points the platform's data folder into the test's temporary folder.
class StoreOpen : public testing::TempDbFolder {
 protected:
  // An empty data folder, a new process's status, the log in the folder.
  void startAfresh() {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    dbCryptStatus() = DbCryptStatus{};
    ErrorLog::usePath((dir / "fehler.log").string());
  }
  // Two starts, the first ended before a choice: each finds the database
  // damaged and held for the choice, and the file stays as it was.
  std::shared_ptr<mervask::MervaskDatabase> damagedTwice(
      MemoryCredentialStore& keys, const std::string& file,
      const std::function<void(const mervask::MervaskDatabase&)>& check) {
    std::shared_ptr<mervask::MervaskDatabase> damaged;
    for (int start = 0; start < 2; ++start) {
      try {
        Store::open(keys);
        ADD_FAILURE() << "opened without asking";
      } catch (const DbDamaged& e) {
        damaged = e.db;
      }
      if (!damaged) return nullptr;
      EXPECT_TRUE(damaged->repairPending());
      check(*damaged);
      if (start == 0) damaged->close();
      EXPECT_EQ(testing::slurp(databaseLocation()), file);
    }
    return damaged;
  }

  void SetUp() override {
    TempDbFolder::SetUp();
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) saved_ = old;
    hadOld_ = old != nullptr;
    qputenv("XDG_DATA_HOME", dir.c_str());
  }
  void TearDown() override {
    if (hadOld_) {
      qputenv("XDG_DATA_HOME", saved_.c_str());
    } else {
      qunsetenv("XDG_DATA_HOME");
    }
    TempDbFolder::TearDown();
  }

 private:
  std::string saved_;
  bool hadOld_ = false;
};

TEST_F(StoreOpen, NewUserSetsUpRestartsAndUnlocksWithTheRecoveryCode) {
  MemoryCredentialStore keys;
  EXPECT_THROW(Store::open(keys), DbSetupNeeded);

  std::string code = recoveryCodeOf(newDbKey());
  setupAppDatabase(code, keys);
  {
    auto store = Store::open(keys);
    ContactRecord c;
    c.name = "Müller Bau GmbH";
    store->saveContact(c);
    store->close();
  }
  {
    auto store = Store::open(keys);  // the next start opens without asking
    ASSERT_EQ(store->contacts.size(), 1u);
    EXPECT_EQ(store->contacts[0].name, "Müller Bau GmbH");
    store->close();
  }
  keys.entries.clear();  // the key is gone from the credential store
  EXPECT_THROW(Store::open(keys), DbKeyMissing);
  EXPECT_THROW(unlockAppDatabase(recoveryCodeOf(newDbKey()), keys), std::exception);
  unlockAppDatabase(code, keys);
  auto store = Store::open(keys);
  ASSERT_EQ(store->contacts.size(), 1u);
  store->close();
}

// A fresh home without keyring: the firm works unencrypted, but is told so
// once, and its folder and files are the user's alone whatever the umask.
TEST_F(StoreOpen, WithoutKeyringTheStartSaysOnceThatTheDatabaseIsNotEncrypted) {
  MemoryCredentialStore keys;
  keys.unavailable = "org.freedesktop.secrets fehlt";
  const mode_t umaskBefore = ::umask(0);
  {
    auto store = Store::open(keys);
    ASSERT_EQ(store->syncNotes.size(), 1u);
    EXPECT_TRUE(store->syncNotes[0].starts_with(
        "Die Firmendatenbank wird auf diesem Gerät ohne Verschlüsselung gespeichert: Auf diesem "
        "Gerät ist kein Schlüsselbund erreichbar"))
        << store->syncNotes[0];
    EXPECT_EQ(store->syncNotes[0].find("freedesktop"), std::string::npos);
    ContactRecord c;
    c.name = "Müller Bau GmbH";
    store->saveContact(c);
    store->close();
  }
  ::umask(umaskBefore);
  auto store = Store::open(keys);
  EXPECT_TRUE(store->syncNotes.empty());
  EXPECT_EQ(store->contacts.size(), 1u);
  store->close();
  using std::filesystem::perms;
  const std::filesystem::path folder = appDataDir();
  EXPECT_EQ(std::filesystem::status(folder).permissions() & perms::all, perms::owner_all);
  EXPECT_EQ(std::filesystem::status(folder / "korvane.db").permissions() & perms::all,
            perms::owner_read | perms::owner_write);
}

// A damaged file at start is read, but nothing of it changes (no rewrite, no
// copy, no conversion) until the user chose to go on with what could be read:
// a start that ends before that leaves it byte for byte, and the next start
// asks again. Going on then keeps the file as it was beside the mended one.
TEST_F(StoreOpen, ADamagedFileChangesOnlyOnceTheUserGoesOn) {
  struct Case {
    const char* name;
    std::function<void(MemoryCredentialStore&)> setUp;  // before the 50 contacts
    std::function<void(std::string&)> damage;
    std::function<void(MemoryCredentialStore&)> after;  // once damaged
    bool cut;
  };
  auto plain = [](MemoryCredentialStore& keys) { setupAppDatabase(std::nullopt, keys); };
  auto half = [](std::string& f) { f.resize(f.size() / 2); };
  auto nothing = [](MemoryCredentialStore&) {};
  const Bytes key = newDbKey();
  const std::vector<Case> cases = {
      {"plain, cut in half", plain, half, nothing, true},
      {"encrypted, cut in half",
       [&](MemoryCredentialStore& keys) { setupAppDatabase(recoveryCodeOf(key), keys); }, half,
       nothing, true},
      // The key set up since: the open would convert the file.
      {"plain with a key waiting, cut in half", plain, half,
       [&](MemoryCredentialStore& keys) { setupDbKey(databaseLocation(), key, keys); }, true},
      {"first ten bytes", plain, [](std::string& f) { f.resize(10); }, nothing, true},
      {"other JSON", plain, [](std::string& f) { f = "{\"hallo\": \"welt\"}\n"; }, nothing, false},
      // A whole last line that is no record, without its line end, is no cut.
      {"other JSON without line end", plain, [](std::string& f) { f = "{\"hallo\": \"welt\"}"; },
       nothing, false},
      {"no JSON at the end", plain,
       [](std::string& f) {
         f.resize(f.rfind('\n', f.size() / 2) + 1);
         f += "{kein JSON";
       },
       nothing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh();
    MemoryCredentialStore keys;
    c.setUp(keys);
    {
      auto store = Store::open(keys);
      for (int i = 0; i < 50; ++i) {
        ContactRecord contact;
        contact.name = "Kunde " + std::to_string(i);
        store->saveContact(contact);
      }
      store->close();
    }
    const std::string db = databaseLocation();
    std::string file = testing::slurp(db);
    c.damage(file);
    testing::spit(db, file);
    c.after(keys);
    const auto folder = [&] {
      std::set<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(appDataDir()))
        names.insert(e.path().filename().string());
      return names;
    };
    const std::set<std::string> before = folder();

    const auto damaged = damagedTwice(keys, file, [&](const mervask::MervaskDatabase& db) {
      EXPECT_EQ(db.openReport().cutShort, c.cut);
      EXPECT_EQ(folder(), before);
    });
    ASSERT_NE(damaged, nullptr);
    const std::string damage = damageText(*damaged);
    EXPECT_EQ(damage.rfind(c.cut ? "1 Zeile ließ sich nicht lesen. Die Datei bricht mitten in "
                                   "einer Zeile ab: Was danach stand, fehlt. "
                                 : "1 Zeile ließ sich nicht lesen. ",
                           0),
              0u)
        << damage;
    if (!c.cut) {
      EXPECT_EQ(damage.find("mitten in einer Zeile"), std::string::npos) << damage;
    }
    ErrorLog::_flush();
    EXPECT_NE(testing::slurp(dir / "fehler.log")
                  .find("[Datenbank] Die Datenbank war beschädigt: " + damage +
                        " Die Datei bleibt unverändert, bis gewählt ist, wie es weitergeht."),
              std::string::npos);

    // Going on with what could be read.
    const std::int64_t readable = recordsIn(*damaged);
    EXPECT_LT(readable, 50);
    std::size_t contacts = 0;
    {
      auto store = Store::openRepaired(damaged, keys);
      contacts = store->contacts.size();
      EXPECT_LT(contacts, 50u);
      store->close();
    }
    std::string kept;
    for (const auto& e : std::filesystem::directory_iterator(appDataDir()))
      if (e.path().filename().string().starts_with("korvane.db.beschaedigt-"))
        kept = e.path().string();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(testing::slurp(kept), file);
    ErrorLog::_flush();
    EXPECT_NE(testing::slurp(dir / "fehler.log")
                  .find("[Datenbank] Mit den lesbaren Daten weitergearbeitet: 1 Zeile ließ sich "
                        "nicht lesen und wurde entfernt. Die beschädigte Datei liegt unter " +
                        kept + "."),
              std::string::npos);
    auto store = Store::open(keys);
    EXPECT_EQ(store->contacts.size(), contacts);
    EXPECT_EQ(recordsIn(*store->database()), readable);
    store->close();
  }
  ErrorLog::usePath(std::nullopt);
}

// The firm's file cut at the last line feed before its middle while the
// program was closed: every line left reads, so only the note the engine
// left beside it, or the newest backup whose beginning it is, tells that its
// end is gone. The start names it and changes nothing until the user chose;
// going on takes the file as it is, and later starts do not ask again.
TEST_F(StoreOpen, AFileCutAtALineEndIsNamedBeforeTheFirmIsUsed) {
  struct Case {
    const char* name;
    bool encrypted;
    bool note;  // false: a file of an older version, measured by the backup
  };
  const Case cases[] = {
      {"plain", false, true},
      {"encrypted", true, true},
      {"plain, without a note", false, false},
      {"encrypted, without a note", true, false},
  };
  const Bytes key = newDbKey();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startAfresh();
    MemoryCredentialStore keys;
    if (c.encrypted) {
      setupAppDatabase(recoveryCodeOf(key), keys);
    } else {
      setupAppDatabase(std::nullopt, keys);
    }
    const std::filesystem::path backups = dir / "Sicherungen";
    std::int64_t whole = 0;
    {
      // 345 contacts in today's backup, 20 more since.
      auto store = Store::open(keys);
      store->ui.backupDir = backups.string();
      store->saveUi();
      auto add = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
          ContactRecord contact;
          contact.name = "Kunde " + std::to_string(i);
          store->saveContact(contact);
        }
      };
      add(0, 345);
      ASSERT_TRUE(runAutoBackup(*store, true));
      add(345, 365);
      whole = recordsIn(*store->database());
      store->close();
    }
    const std::string db = databaseLocation();
    std::string file = testing::slurp(db);
    file.resize(file.rfind('\n', file.size() / 2) + 1);
    testing::spit(db, file);
    if (!c.note) std::filesystem::remove(db + ".stand");
    const std::string backup = listBackups(backups.string()).front().path;

    const auto damaged = damagedTwice(keys, file, [](const mervask::MervaskDatabase& db) {
      EXPECT_EQ(db.openReport().skippedLines, 0);
    });
    ASSERT_NE(damaged, nullptr);
    const std::int64_t readable = recordsIn(*damaged);
    EXPECT_LT(readable, 345);
    const std::string damage = damageText(*damaged);
    const std::string lost =
        c.note ? "Die Datei ist kürzer, als Korvane sie zuletzt hinterlassen hat, und endet nach "
                 "einer ganzen Zeile: Was danach stand, fehlt. Zuletzt hielt sie " +
                     recordsText(whole) + "."
               : "Die Datei ist kürzer als die Sicherung „" +
                     std::filesystem::path(backup).filename().string() +
                     "“, mit der sie bis dahin übereinstimmt: Was danach stand, fehlt.";
    EXPECT_EQ(damage, lost + " Lesbar sind noch " + recordsText(readable) + ".");
    ErrorLog::_flush();
    EXPECT_NE(testing::slurp(dir / "fehler.log")
                  .find("[Datenbank] Die Datenbank war beschädigt: " + damage),
              std::string::npos);

    // Going on with what the file holds: it stays as it is, and is the firm from now on.
    {
      auto store = Store::openRepaired(damaged, keys);
      EXPECT_EQ(recordsIn(*store->database()), readable);
      ContactRecord contact;
      contact.name = "Nach dem Schnitt";
      store->saveContact(contact);
      store->close();
    }
    EXPECT_EQ(testing::slurp(db).rfind(file, 0), 0u);
    for (const auto& e : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find("beschaedigt"), std::string::npos);
    auto store = Store::open(keys);
    EXPECT_EQ(recordsIn(*store->database()), readable + 1);
    store->close();
  }
  ErrorLog::usePath(std::nullopt);
}

// What the program itself puts in the file's place, or rewrites, is never
// taken for a cut: an earlier copy put back, the switch to encryption and
// back, the unencrypted copy put back.
TEST_F(StoreOpen, AFileReplacedOnPurposeIsNoCut) {
  MemoryCredentialStore keys;
  setupAppDatabase(std::nullopt, keys);
  const std::string db = databaseLocation();
  auto addContacts = [&](int n) {
    auto store = Store::open(keys);
    for (int i = 0; i < n; ++i) {
      ContactRecord contact;
      contact.name = "Kunde " + std::to_string(i);
      store->saveContact(contact);
    }
    const std::size_t count = store->contacts.size();
    store->close();
    return count;
  };
  addContacts(30);
  const std::string early = testing::slurp(db);
  EXPECT_EQ(addContacts(20), 50u);
  auto opens = [&](std::size_t contacts) {
    try {
      auto store = Store::open(keys);
      EXPECT_EQ(store->contacts.size(), contacts);
      store->close();
    } catch (const DbDamaged& e) {
      ADD_FAILURE() << damageText(*e.db);
      e.db->close();
    }
  };

  // The beginning of the file as it was left, put back as a restore puts it.
  replaceDatabaseFile(db, early, ".wiederherstellen-neu");
  opens(30);

  const Bytes key = newDbKey();
  setupDbKey(db, key, keys);
  opens(30);  // converted on the way
  EXPECT_EQ(addContacts(5), 35u);
  disableDbEncryption(db, key);
  opens(35);

  enableDbEncryption(db);
  opens(35);
  const auto copy = findPlainCopy(db);
  ASSERT_TRUE(copy);
  restorePlainCopy(db, copy->path);
  opens(35);
}

}  // namespace
}  // namespace korvane
