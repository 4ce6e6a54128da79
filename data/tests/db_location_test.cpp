#include "data/src/db_location.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdlib>

#include "core/src/base/errors.h"
#include "core/src/sync/db_crypt.h"
#include "data/src/db_codec.h"
#include "data/src/error_log.h"
#include "data/tests/db_file_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;
using testing::storesOf;
using testing::writeRecords;

using DbLocation = testing::TempDbFolder;

TEST_F(DbLocation, DataFolderIsThePlatformsApplicationDataFolder) {
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  qputenv("XDG_DATA_HOME", dir.c_str());
  EXPECT_EQ(appDataDir(), (dir / "Korvane" / "Korvane").string());
  EXPECT_EQ(databaseLocation(), (dir / "Korvane" / "Korvane" / "korvane.db").string());
  if (old)
    qputenv("XDG_DATA_HOME", saved.c_str());
  else
    qunsetenv("XDG_DATA_HOME");
#ifndef _WIN32
  EXPECT_EQ(legacyDatabaseCandidates(db),
            std::vector<std::string>{(dir / "altbestand.db").string()});
#endif
}

TEST_F(DbLocation, AppDatabaseFromFirstStartToEncryption) {
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  qputenv("XDG_DATA_HOME", dir.c_str());
  MemoryCredentialStore keys;
  EXPECT_THROW(openAppDatabase(keys), DbSetupNeeded);
  EXPECT_TRUE(fs::is_directory(dir / "Korvane" / "Korvane"));
  setupAppDatabase(std::nullopt, keys);
  openAppDatabase(keys)->close();
  EXPECT_EQ(isEncryptedDbFile(databaseLocation()), std::optional<bool>(false));

  Bytes key = newDbKey();
  setupAppDatabase(recoveryCodeOf(key), keys);
  EXPECT_EQ(SecureDbKeyStore::read(keys), key);
  openAppDatabase(keys)->close();
  EXPECT_EQ(dbFileKeyId(databaseLocation()), dbKeyId(key));
  EXPECT_TRUE(dbCryptInfo().confirmed);
  if (old)
    qputenv("XDG_DATA_HOME", saved.c_str());
  else
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(DbLocation, OlderInstallationIsTakenOverOnceAndOnlyWithContent) {
  fs::create_directories(dir / "appdata");
  std::string empty = (dir / "appdata" / "altbestand.db").string();
  spit(empty, "");
  writeRecords((dir / "altbestand.db").string(), nullptr, 2);
  EXPECT_TRUE(_uebernehmeAltdaten(db, {empty, (dir / "altbestand.db").string()}));
  EXPECT_EQ(slurp(db), slurp(dir / "altbestand.db"));
  EXPECT_TRUE(fs::exists(dir / "altbestand.db"));
  spit(dir / "altbestand.db", "{\"version\":9}\n");
  EXPECT_FALSE(_uebernehmeAltdaten(db, {(dir / "altbestand.db").string()}));
  EXPECT_NE(slurp(db), slurp(dir / "altbestand.db"));
}

TEST_F(DbLocation, LeftOverFilesNeverLeadToAnEmptyDatabase) {
  // Only an unfinished new file: refused, nothing created.
  writeRecords(db + ".vor-verschluesselung-neu", nullptr, 3);
  EXPECT_THROW(_uebernehmeAltdaten(db, {}), StateError);
  EXPECT_FALSE(fs::exists(db));

  // A dated previous file of an interrupted rewrite is put back, the newest first.
  std::string older = (dir / "korvane.vor-entschluesselung-2026-01-01.db").string();
  std::string newer = (dir / "korvane.vor-verschluesselung-2026-02-01.db.1767225600000").string();
  writeRecords(older, nullptr, 1);
  writeRecords(newer, nullptr, 4);
  fs::last_write_time(older, fs::file_time_type::clock::now() - std::chrono::hours(5));
  const std::string log = (dir / "fehler.log").string();
  ErrorLog::usePath(log);
  EXPECT_TRUE(_uebernehmeAltdaten(db, {}));
  ErrorLog::usePath(std::nullopt);
  EXPECT_EQ(storesOf(db, nullptr), storesOf(newer, nullptr));
  EXPECT_TRUE(fs::exists(newer));
  // The user is told that the restored copy may be older.
  EXPECT_NE(slurp(log).find("[Datenbank] Die Datenbankdatei fehlte. Die neueste frühere Fassung "
                            "korvane.vor-verschluesselung-2026-02-01.db.1767225600000 wurde "
                            "wiederhergestellt; sie kann einen älteren Stand enthalten."),
            std::string::npos)
      << slurp(log);
}

TEST_F(DbLocation, StatusInfoCarriesTheRecoveryCodeOfTheKeyInUse) {
  MemoryCredentialStore keys;
  Bytes key = newDbKey();
  keys.entries[SecureDbKeyStore::kEntry] = base64Encode(key);
  writeRecords(db, dbCodec(key), 1);
  confirmRecoveryPrinted(db, key);
  openProtectedDatabase(db, keys)->close();
  auto info = dbCryptInfo();
  EXPECT_TRUE(info.encrypted);
  EXPECT_TRUE(info.confirmed);
  EXPECT_EQ(info.keyId, dbKeyId(key));
  EXPECT_EQ(info.recoveryCode, recoveryCodeOf(key));
  EXPECT_THROW(changeAppDbKey(
                   "kein code", [] {}, keys),
               FormatError);
  dbCryptStatus().key.reset();
  try {
    disableAppDbEncryption([] { FAIL() << "closes nothing without a key"; });
    FAIL();
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Die Datenbank ist nicht verschlüsselt.");
  }
}

}  // namespace
}  // namespace korvane
