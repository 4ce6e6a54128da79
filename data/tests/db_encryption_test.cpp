#include "data/src/db_encryption.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

#include "core/src/base/errors.h"
#include "core/src/sync/db_crypt.h"
#include "core/tests/support/test_paths.h"
#include "data/src/credential_store.h"
#include "data/src/db_codec.h"
#include "data/src/db_location.h"
#include "data/src/store.h"
#include "data/tests/db_file_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;
using testing::storesOf;
using testing::writeRecords;

class DbEncryption : public testing::TempDbFolder {
 protected:
  MemoryCredentialStore keys;
  Bytes key = newDbKey();

  void storeKey(const Bytes& k) { keys.entries[SecureDbKeyStore::kEntry] = base64Encode(k); }
  std::vector<std::string> filesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with(prefix))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(DbEncryption, FirstStartAsksForSetUpUnlessSwitchedOff) {
  try {
    openProtectedDatabase(db, keys);
    FAIL();
  } catch (const DbSetupNeeded& e) {
    EXPECT_FALSE(e.hasData);
    EXPECT_STREQ(e.what(), "Die Verschlüsselung der Datenbank ist noch nicht eingerichtet.");
  }
  setupWithoutEncryption(db);
  openProtectedDatabase(db, keys)->close();
  EXPECT_EQ(isEncryptedDbFile(db), std::optional<bool>(false));
  EXPECT_TRUE(dbCryptStatus().byChoice);
  EXPECT_EQ(dbCryptStatus().reason, "Auf eigenen Wunsch ausgeschaltet.");
  EXPECT_EQ(slurp(DbCryptPrefs::fileFor(db)), R"({"modus":"aus","bestaetigt":null})");
}

TEST_F(DbEncryption, PlainDatabaseWithAStoredKeyIsConvertedOnOpening) {
  writeRecords(db, nullptr, 5);
  Json before = storesOf(db, nullptr);
  try {
    openProtectedDatabase(db, keys);
    FAIL();
  } catch (const DbSetupNeeded& e) {
    EXPECT_TRUE(e.hasData);
  }
  storeKey(key);
  openProtectedDatabase(db, keys)->close();
  EXPECT_EQ(isEncryptedDbFile(db), std::optional<bool>(true));
  EXPECT_EQ(dbFileKeyId(db), dbKeyId(key));
  EXPECT_TRUE(dbCryptStatus().encrypted);
  std::string backup = "korvane.vor-verschluesselung-" + localDateText() + ".db";
  EXPECT_EQ(fs::path(dbCryptStatus().plainBackup).filename(), backup);
  EXPECT_EQ(storesOf((dir / backup).string(), nullptr), before);
  EXPECT_EQ(storesOf(db, dbCodec(key)), before);
  EXPECT_EQ(filesStartingWith("korvane.db.vor-"), std::vector<std::string>{});
}

TEST_F(DbEncryption, MissingAndWrongKeysNeverChangeTheFile) {
  writeRecords(db, dbCodec(key), 3);
  std::string bytes = slurp(db);
  try {
    openProtectedDatabase(db, keys);
    FAIL();
  } catch (const DbKeyMissing& e) {
    EXPECT_EQ(std::string(e.what()),
              "Die Datenbank ist verschlüsselt, der Schlüssel fehlt im Schlüsselbund dieses "
              "Geräts. Benötigt wird der Wiederherstellungsschlüssel mit der Kennung " +
                  dbKeyId(key) + ".");
  }
  keys.readFailure = "kaputt";
  try {
    openProtectedDatabase(db, keys);
    FAIL();
  } catch (const DbKeyMissing& e) {
    EXPECT_EQ(e.detail, "Der Schlüsselbund dieses Geräts war nicht lesbar (kaputt).");
  }
  keys.readFailure.reset();
  storeKey(newDbKey());
  try {
    openProtectedDatabase(db, keys);
    FAIL();
  } catch (const DbKeyWrong& e) {
    EXPECT_STREQ(e.what(), "Der Schlüssel passt nicht zu dieser Datenbank.");
  }
  EXPECT_EQ(slurp(db), bytes);
}

TEST_F(DbEncryption, UnreadableCredentialStoreStillOpensAPlainDatabase) {
  writeRecords(db, nullptr, 1);
  keys.readFailure = "kein Dienst";
  openProtectedDatabase(db, keys)->close();
  EXPECT_FALSE(dbCryptStatus().encrypted);
  // The store's own words go to the error log, not to the screen.
  EXPECT_EQ(dbCryptStatus().reason,
            "Auf diesem Gerät ist kein Schlüsselbund erreichbar, der den Datenbankschlüssel "
            "aufbewahren könnte.");
}

TEST_F(DbEncryption, HeadWithoutKeyIdentifierIsMarkedOnOpening) {
  writeRecords(db, dbCodec(key), 2);
  std::string bytes = slurp(db);
  std::string mark = "K-" + dbKeyId(key) + ":";
  bytes.erase(bytes.find(mark), mark.size());
  spit(db, bytes);
  ASSERT_FALSE(dbFileKeyId(db));
  storeKey(key);
  openProtectedDatabase(db, keys)->close();
  EXPECT_EQ(dbFileKeyId(db), dbKeyId(key));
  EXPECT_TRUE(filesStartingWith("korvane.vor-kennung").empty());
  EXPECT_EQ(storesOf(db, dbCodec(key)).dump(), storesOf(db, dbCodec(key)).dump());
}

TEST_F(DbEncryption, RewriteNeverLeavesThePathWithoutAFile) {
  writeRecords(db, nullptr, 50);
  std::atomic<bool> done = false, missing = false;
  std::thread watcher([&] {
    while (!done)
      if (!fs::exists(db)) missing = true;
  });
  auto a = dbCodec(key), b = dbCodec(newDbKey());
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(_rewrite(db, i % 2 ? a : nullptr, i % 2 ? nullptr : a, "vor-test"));
  }
  done = true;
  watcher.join();
  EXPECT_FALSE(missing);
  // Same day, same tag: every previous file is kept, the later ones with milliseconds.
  auto kept = filesStartingWith("korvane.vor-test-" + localDateText() + ".db");
  EXPECT_EQ(kept.size(), 6u);
  EXPECT_EQ(storesOf(db, nullptr).size(), 1u);
}

TEST_F(DbEncryption, ChangingTheKey) {
  writeRecords(db, dbCodec(key), 4);
  Json before = storesOf(db, dbCodec(key));
  try {
    changeDbKey(db, key, key, keys);
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "Das ist schon der Schlüssel dieser Datenbank.");
  }
  EXPECT_TRUE(filesStartingWith("korvane.vor-").empty());

  Bytes next = newDbKey();
  keys.forgetWrites = true;
  EXPECT_THROW(changeDbKey(db, key, next, keys), StateError);
  EXPECT_EQ(storesOf(db, dbCodec(key)), before);  // the old file is back
  keys.forgetWrites = false;

  std::string kept = changeDbKey(db, key, next, keys);
  EXPECT_EQ(storesOf(db, dbCodec(next)), before);
  EXPECT_EQ(storesOf(kept, dbCodec(key)), before);
  EXPECT_EQ(SecureDbKeyStore::read(keys), next);
  auto prefs = DbCryptPrefs::load(db);
  EXPECT_EQ(prefs.modus, "an");
  EXPECT_EQ(prefs.bestaetigt, dbKeyId(next));
}

TEST_F(DbEncryption, SwitchingOffKeepsTheEncryptedFile) {
  writeRecords(db, dbCodec(key), 2);
  std::string kept = disableDbEncryption(db, key);
  EXPECT_EQ(isEncryptedDbFile(db), std::optional<bool>(false));
  EXPECT_EQ(isEncryptedDbFile(kept), std::optional<bool>(true));
  EXPECT_EQ(DbCryptPrefs::load(db).modus, "aus");
}

TEST_F(DbEncryption, UnlockingWithRecoveryCodes) {
  writeRecords(db, dbCodec(key), 1);
  Bytes foreign = newDbKey();
  while (dbKeyId(foreign) == dbKeyId(key)) foreign = newDbKey();
  try {
    unlockWithRecoveryCode(db, recoveryCodeOf(foreign), keys);
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Dieser Schlüssel (Kennung " + dbKeyId(foreign) +
                  ") gehört zu einer anderen Datenbank. Diese Datenbank braucht den "
                  "Wiederherstellungsschlüssel mit der Kennung " +
                  dbKeyId(key) + " (steht auf dem Ausdruck).");
  }
  EXPECT_TRUE(keys.entries.empty());

  // A store that accepts but forgets the key: this run keeps it in memory.
  keys.forgetWrites = true;
  unlockWithRecoveryCode(db, recoveryCodeOf(key), keys);
  EXPECT_EQ(dbCryptStatus().heldKey, key);
  openProtectedDatabase(db, keys)->close();
  EXPECT_TRUE(dbCryptStatus().encrypted);
  EXPECT_TRUE(dbCryptStatus().warning.starts_with("Der Schlüssel liegt nicht im Schlüsselbund."));

  keys.forgetWrites = false;
  dbCryptStatus() = DbCryptStatus{};
  unlockWithRecoveryCode(db, recoveryCodeOf(key), keys);
  EXPECT_EQ(SecureDbKeyStore::read(keys), key);
}

TEST_F(DbEncryption, FindingAndRestoringPlainCopies) {
  writeRecords(db, dbCodec(key), 1);
  writeRecords((dir / "korvane.alt.db").string(), nullptr, 2);
  writeRecords((dir / "korvane.neuer.db").string(), nullptr, 3);
  writeRecords((dir / "korvane.db.vor-test-neu").string(), nullptr, 1);
  writeRecords((dir / "korvane.krypt.db").string(), dbCodec(key), 1);
  spit(dir / "korvane.leer.db", "");
  spit(dir / "korvane.kaputt.db", "kein json\n");
  DbCryptPrefs prefs;
  prefs.modus = "an";
  prefs.bestaetigt = dbKeyId(key);
  prefs.file = DbCryptPrefs::fileFor(db);
  prefs.save();
  fs::last_write_time(dir / "korvane.alt.db",
                      fs::file_time_type::clock::now() - std::chrono::hours(2));

  auto found = findPlainCopy(db);
  ASSERT_TRUE(found);
  EXPECT_EQ(fs::path(found->path).filename(), "korvane.neuer.db");

  std::string encrypted = slurp(db);
  EXPECT_THROW(restorePlainCopy(db, (dir / "korvane.krypt.db").string()), StateError);
  std::string unreadable = restorePlainCopy(db, found->path);
  EXPECT_EQ(fs::path(unreadable).filename(), "korvane.unlesbar-" + localDateText() + ".db");
  EXPECT_EQ(slurp(unreadable), encrypted);
  EXPECT_EQ(storesOf(db, nullptr), storesOf(found->path, nullptr));
  prefs = DbCryptPrefs::load(db);
  EXPECT_FALSE(prefs.modus);
  EXPECT_FALSE(prefs.bestaetigt);
}

TEST_F(DbEncryption, UnreadablePreferencesCountAsUndecided) {
  spit(DbCryptPrefs::fileFor(db), R"({"modus": 3, "bestaetigt": "ABCD"})");
  auto p = DbCryptPrefs::load(db);
  EXPECT_FALSE(p.modus);
  EXPECT_FALSE(p.bestaetigt);
  EXPECT_EQ(DbCryptPrefs::fileFor("/x/y"), "/x/y.verschluesselung.json");
}

// An independent AES-GCM reader (Python's cryptography): decrypts the head's
// signature and every record line of a database file with the key and prints
// them, or the exception's name with exit code 3.
std::pair<int, std::string> decryptWithPython(const fs::path& folder, const std::string& db,
                                              const Bytes& k) {
  fs::path script = folder / "read.py";
  if (!fs::exists(script))
    spit(script, R"(import base64, json, re, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key = base64.b64decode(sys.argv[2])
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
head = json.loads(lines[0])
def dec(text):
    text = re.sub(r"^K-[0-9A-Z]{4}:", "", text.strip())
    raw = base64.b64decode(text, validate=True)
    return json.loads(AESGCM(key).decrypt(raw[:12], raw[12:], None).decode("utf-8"))
try:
    sig = dec(head["codec"])
    recs = [dec(l) for l in lines[1:] if l.strip()]
except Exception as e:
    print(type(e).__name__); sys.exit(3)
print(json.dumps({"sig": sig, "lines": len([l for l in lines[1:] if l.strip()]), "recs": recs}))
)");
  std::string cmd = "python3 " + script.string() + " " + db + " " + base64Encode(k);
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  int rc = pclose(p);
  return {WEXITSTATUS(rc), out};
}

const Json kSignature = Json::parse(R"({"signature":"korvane-aes256gcm-v1"})");

TEST_F(DbEncryption, PythonCryptographyDecryptsTheFileLineByLine) {
  writeRecords(db, dbCodec(key), 7);
  auto [rc, out] = decryptWithPython(dir, db, key);
  ASSERT_EQ(rc, 0) << out;
  Json read = Json::parse(out);
  EXPECT_EQ(read["sig"], kSignature);
  std::vector<int> n;
  for (const auto& r : read["recs"])
    if (r.contains("value")) n.push_back(r["value"]["n"].get<int>());
  std::sort(n.begin(), n.end());
  EXPECT_EQ(n, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

  Bytes wrong = newDbKey();
  auto [rc2, out2] = decryptWithPython(dir, db, wrong);
  EXPECT_EQ(rc2, 3);
  EXPECT_EQ(out2, "InvalidTag\n");
  std::string second = slurp(db).substr(slurp(db).find('\n') + 1);
  second = second.substr(0, second.find('\n'));
  try {
    dbCodec(wrong)->codec->decode(second);
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "Falscher Schlüssel oder Datensatz beschädigt.");
  }
}

// Files left for a look from outside: one plain and one encrypted firm
// database written by the repository, the recovery code beside the second.
TEST_F(DbEncryption, LeavesAPlainAndAnEncryptedDatabaseInTestOut) {
  fs::path out = korvane::testing::testOutDir("db");
  auto write = [&](const std::string& name, std::shared_ptr<const mervask::MervaskCodec> codec) {
    std::string path = (out / name).string();
    mervask::databaseFactoryIo().deleteDatabase(path);
    {
      auto store = Store::_load(
          mervask::databaseFactoryIo().openDatabase(path, std::nullopt, std::nullopt, codec));
      ContactRecord contact;
      contact.name = "Muster Bau GmbH";
      store->saveContact(contact);
      Article article;
      article.name = "Fliesen verlegen";
      store->saveArticle(article);
      store->close();
    }
    fs::remove(path + ".lock");
    return path;
  };
  write("firma-klartext.db", nullptr);
  std::string encrypted = write("firma-verschluesselt.db", dbCodec(key));
  spit(out / "firma-verschluesselt.wiederherstellungsschluessel.txt",
       "Kennung " + dbKeyId(key) + "\nWiederherstellungsschlüssel " + recoveryCodeOf(key) +
           "\nSchlüssel (Base64) " + base64Encode(key) + "\n");
  EXPECT_EQ(keyFromRecoveryCode(recoveryCodeOf(key)), key);
  EXPECT_EQ(dbFileKeyId(encrypted), dbKeyId(key));
  EXPECT_EQ(slurp(encrypted).find("Muster Bau"), std::string::npos);
  EXPECT_NE(slurp(out / "firma-klartext.db").find("Muster Bau"), std::string::npos);
  EXPECT_NE(storesOf(encrypted, dbCodec(key)).dump().find("Muster Bau GmbH"), std::string::npos);
  fs::remove(encrypted + ".lock");

  // The repository's own file, read line by line from outside.
  auto [code, text] = decryptWithPython(dir, encrypted, key);
  ASSERT_EQ(code, 0) << text;
  Json read = Json::parse(text);
  EXPECT_EQ(read["sig"], kSignature);
  EXPECT_EQ(read["recs"].size(), read["lines"].get<std::size_t>());
  std::multiset<std::string> seen;
  for (const auto& r : read["recs"]) {
    std::string what = r["store"].get<std::string>();
    if (r["value"].contains("name")) what += ": " + r["value"]["name"].get<std::string>();
    if (r["store"] == "audit") what += ": " + r["value"]["action"].get<std::string>();
    seen.insert(what);
  }
  EXPECT_EQ(seen,
            (std::multiset<std::string>{"contacts: Muster Bau GmbH", "articles: Fliesen verlegen",
                                        "audit: angelegt", "audit: angelegt"}));
  EXPECT_EQ(decryptWithPython(dir, encrypted, newDbKey()).second, "InvalidTag\n");
}

}  // namespace
}  // namespace korvane
