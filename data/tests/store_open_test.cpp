// The repository opened the way the program opens it: from the data folder,
// through set-up, a restart, a lost key and the recovery code.
#include <gtest/gtest.h>

#include <QByteArray>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/src/sync/db_crypt.h"
#include "data/src/db_encryption.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "data/tests/db_file_support.h"

namespace korvane {
namespace {

// Points the platform's data folder into the test's temporary folder.
class StoreOpen : public testing::TempDbFolder {
 protected:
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

}  // namespace
}  // namespace korvane
