#pragma once

// Where the firm's database file lives, the take-over of an older
// installation, and opening the file for the repository.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/src/credential_store.h"
#include "data/src/db_encryption.h"
#include "mervask/src/api/database.h"

namespace korvane {

// The platform's per-user application-data folder (QStandardPaths
// AppDataLocation for organisation and application "Korvane"); created by
// openAppDatabase, not here.
std::string appDataDir();
// appDataDir() / "korvane.db".
std::string databaseLocation();

// Files of an older installation that may hold the firm's data, in the order
// they are tried; only places that exist on this platform.
std::vector<std::string> legacyDatabaseCandidates(const std::string& dbPath);
// Only without a file at dbPath: a dated previous file of this installation
// that a rewrite or restore left (the newest) is put back; otherwise the first
// legacy candidate with content is copied. A lone "-neu" file raises a
// StateError instead of letting an empty database be created. True when a
// file was put in place.
bool _uebernehmeAltdaten(const std::string& dbPath,
                         const std::vector<std::string>& legacyCandidates);

// A file of 0 bytes where the database stood: it is never taken for a new
// firm, the start-up offers the backup instead (or setting the file aside).
class DbFileEmpty : public std::runtime_error {
 public:
  explicit DbFileEmpty(std::string path)
      : std::runtime_error("Die Datenbankdatei ist leer (0 Byte)."), path(std::move(path)) {}
  std::string path;
};

// Another kind of file where the database stood (a picture, a text): its
// first line is no database head. Nothing is changed; the start names it
// and offers the backup.
class DbFileForeign : public std::runtime_error {
 public:
  explicit DbFileForeign(std::string path)
      : std::runtime_error("Die Datei " + path + " ist keine Korvane-Datenbank."),
        path(std::move(path)) {}
  std::string path;
};

// A damaged database, read as far as it goes and held open with its lock,
// but not changed: nothing is written before the user chose. Going on with
// what was read is `repair()` on `db`; closing it leaves the file as it was,
// so that the next start asks again.
class DbDamaged : public std::runtime_error {
 public:
  explicit DbDamaged(std::shared_ptr<mervask::MervaskDatabase> db)
      : std::runtime_error("Die Datenbank ist beschädigt."), db(std::move(db)) {}
  std::shared_ptr<mervask::MervaskDatabase> db;
};

// What the engine found unreadable, with German number agreement: "1 Zeile
// ließ sich nicht lesen" or "3 Zeilen ließen sich nicht lesen", with
// `removed` followed by "und wurde(n) entfernt".
std::string unreadLinesText(std::int64_t lines, bool removed = false);
// "1 Datensatz", "2 Datensätze".
std::string recordsText(std::int64_t records);
// What a damaged database lost, as far as the file and the engine's note
// beside it tell, for the log and the start's damage screen: lines that are
// no record ("1 Zeile ließ sich nicht lesen."), a file that ends inside a
// line ("Die Datei bricht mitten in einer Zeile ab: Was danach stand,
// fehlt."), or one cut at a line's end, shorter than Korvane left it or than
// the backup whose beginning it is; then what it held when left ("Zuletzt
// hielt sie 365 Datensätze.") and what is readable ("Lesbar sind noch 188
// Datensätze.").
std::string damageText(const mervask::MervaskDatabase& db);
// What going on with what was readable gave up, for the log: the lines
// removed, or the end that was missing.
std::string lossText(const mervask::MervaskDatabase& db);

// Moves the file at dbPath aside as "<db>.beschaedigt-<stamp>", so that the
// next start begins anew; gives the new path. Refused with DbInUse while
// another process holds the database open.
std::string setDatabaseFileAside(const std::string& dbPath);

// The firm's records a database holds (not the audit or device records).
std::int64_t recordsIn(const mervask::MervaskDatabase& db);
// The same of a file such as a backup, opened read-only with the key in use
// where it is encrypted; none when it does not open.
std::optional<std::int64_t> recordsInFile(const std::string& path);
// A database against such a file: the firm's records the file holds, and
// those of the database it lacks (by store and key).
struct CopyComparison {
  std::int64_t records = 0;
  std::int64_t lacking = 0;
};
std::optional<CopyComparison> compareWithCopy(const mervask::MervaskDatabase& db,
                                              const std::string& path);

// Creates the folder, takes over older data, then openProtectedDatabase;
// raises DbFileEmpty for an empty file, DbFileForeign for a file that is no
// database, DbDamaged (logged) for a damaged one and DbInUse while another
// process has it open. Nothing of the file is changed before it opened whole.
std::shared_ptr<mervask::MervaskDatabase> openAppDatabase(
    CredentialStore& store = defaultCredentialStore());
// Unencrypted, encrypted with the stored key, or converted to encrypted;
// raises DbSetupNeeded, DbKeyMissing, DbKeyWrong. A damaged file (also one
// whose head is cut) comes back unconverted with its repair pending.
std::shared_ptr<mervask::MervaskDatabase> openProtectedDatabase(
    const std::string& dbPath, CredentialStore& store = defaultCredentialStore());

// None: work without encryption; otherwise the recovery code of the key.
void setupAppDatabase(const std::optional<std::string>& recoveryCode,
                      CredentialStore& store = defaultCredentialStore());
void unlockAppDatabase(const std::string& recoveryCode,
                       CredentialStore& store = defaultCredentialStore());
std::optional<PlainCopy> findAppPlainCopy();
std::string restoreAppPlainCopy(const std::string& copy);

struct DbCryptInfo {
  bool encrypted = false;
  bool confirmed = false;
  bool byChoice = false;
  std::optional<std::string> keyId;
  std::string warning;
  std::string plainBackup;
  std::string reason;
  std::optional<std::string> recoveryCode;
};
DbCryptInfo dbCryptInfo();

void enableAppDbEncryption();
// closeStore closes the repository before the file is rewritten.
std::string disableAppDbEncryption(const std::function<void()>& closeStore);
std::string changeAppDbKey(const std::string& recoveryCode, const std::function<void()>& closeStore,
                           CredentialStore& store = defaultCredentialStore());
void confirmAppRecoveryPrinted();
void deletePlainBackup();
[[noreturn]] void quitForRestart();

}  // namespace korvane
