#pragma once

// Encryption at rest of the database file: the device's encryption
// preferences, the key in the credential store, the file's head, opening with
// a key, the verified rewrite with another codec and the plain copies.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/src/base/base64.h"
#include "core/src/base/json.h"
#include "mervask/src/api/database.h"
#include "mervask/src/io/file_system.h"

namespace korvane {

class CredentialStore;

class DbSetupNeeded : public std::runtime_error {
 public:
  explicit DbSetupNeeded(bool hasData);
  bool hasData;
};

class DbKeyMissing : public std::runtime_error {
 public:
  DbKeyMissing(std::optional<std::string> keyId, std::string detail);
  std::optional<std::string> keyId;
  std::string detail;
};

// What a start says when another program holds the firm's database open.
inline constexpr const char* kAlreadyRunning = "Korvane läuft bereits mit diesen Daten.";

// The database file is open in another process (the engine's lock is held).
class DbInUse : public std::runtime_error {
 public:
  explicit DbInUse(std::string path) : std::runtime_error(kAlreadyRunning), path(std::move(path)) {}
  std::string path;
};

// The engine's lock of the database file, taken as an open takes it, for as
// long as the file is replaced or moved: nothing replaces a file another
// process has open. Raises DbInUse while it is held elsewhere.
std::unique_ptr<mervask::FileLock> holdDatabaseFile(const std::string& path);

class DbKeyWrong : public std::runtime_error {
 public:
  DbKeyWrong() : std::runtime_error("Der Schlüssel passt nicht zu dieser Datenbank.") {}
};

// The database key in the credential store, as Base64 text.
struct SecureDbKeyStore {
  static constexpr const char* kEntry = "korvane.datenbank.schluessel";
  static std::optional<Bytes> read(CredentialStore& store);
  static void write(CredentialStore& store, const Bytes& key);
};

// "modus" ("an", "aus" or none) and "bestaetigt" (confirmed key identifier).
struct DbCryptPrefs {
  std::optional<std::string> modus;
  std::optional<std::string> bestaetigt;
  std::string file;

  // The database path without a final ".db", then ".verschluesselung.json".
  static std::string fileFor(const std::string& dbPath);
  // Defaults when the file is missing or unreadable.
  static DbCryptPrefs load(const std::string& dbPath);
  // Through "<file>.neu" and one rename.
  void save() const;
};

// One per process: what the opening of this run found.
struct DbCryptStatus {
  std::string dbPath;
  bool encrypted = false;
  std::string reason;
  bool byChoice = false;
  std::optional<Bytes> key;
  bool confirmed = false;
  std::string warning;
  std::string plainBackup;
  std::optional<Bytes> heldKey;

  std::optional<std::string> keyId() const;
};
DbCryptStatus& dbCryptStatus();

// The first line as a JSON object; none without a file or for an empty file.
// A first line that is no JSON object raises a FormatError.
std::optional<Json> _head(const std::string& path);
// None without a head; otherwise whether the head has a member "codec".
std::optional<bool> isEncryptedDbFile(const std::string& path);

void _status(bool encrypted, const std::string& reason, const std::optional<Bytes>& key,
             const DbCryptPrefs& prefs);

// The firm's file opened as a start opens it: damaged lines are skipped as
// always, but a damaged file is only read, its repair left to the user.
std::shared_ptr<mervask::MervaskDatabase> _openAsking(
    const std::string& path, std::shared_ptr<const mervask::MervaskCodec> codec);

// Opens with the key's codec (as _openAsking); a whole file without key
// identifier in its head is rewritten once to carry it. A codec signature that does not match and
// any format error become DbKeyWrong.
std::shared_ptr<mervask::MervaskDatabase> _openWith(const std::string& path, const Bytes& key,
                                                    const DbCryptPrefs& prefs);

// Writes the key and reads it back; a StateError when the store did not keep it.
void _storeKey(CredentialStore& store, const Bytes& key);

// Rewrites the file with another codec and verifies the new file against the
// old one before it replaces it. The old file is linked (or copied) to its
// dated backup name first and the new file then renamed over the path, so the
// path never lacks a database. Gives the backup's path, or none when the new
// file differed (the path is untouched).
std::optional<std::string> _rewrite(const std::string& path,
                                    std::shared_ptr<const mervask::MervaskCodec> from,
                                    std::shared_ptr<const mervask::MervaskCodec> to,
                                    const std::string& tag);

void setupDbKey(const std::string& path, const Bytes& key, CredentialStore& store);
void setupWithoutEncryption(const std::string& path);
void enableDbEncryption(const std::string& path);
std::string disableDbEncryption(const std::string& path, const Bytes& key);
std::string changeDbKey(const std::string& path, const Bytes& oldKey, const Bytes& newKey,
                        CredentialStore& store);
void confirmRecoveryPrinted(const std::string& path, const Bytes& key);
void unlockWithRecoveryCode(const std::string& path, const std::string& code,
                            CredentialStore& store);

struct PlainCopy {
  std::int64_t modifiedMicros = 0;  // since the epoch
  std::string path;
};
// The newest unencrypted database beside the path.
std::optional<PlainCopy> findPlainCopy(const std::string& path);
// Puts the copy in place of the path; gives where the unreadable file was kept.
std::string restorePlainCopy(const std::string& path, const std::string& copy);

// File helpers shared by the database files, the backup and the error log.
// Writes through path + tmpSuffix (synced) and one atomic rename.
void writeFileDurably(const std::string& path, std::string_view bytes,
                      const std::string& tmpSuffix = ".tmp");
std::string readWholeFile(const std::string& path);
// The bytes in place of the database file, as writeFileDurably puts them,
// with the engine's note of them written first: a file put back on purpose
// (a backup, a copy) is the file the engine last left, never taken for the
// beginning of a longer one.
void replaceDatabaseFile(const std::string& dbPath, std::string_view bytes,
                         const std::string& tmpSuffix);
// "<stem>.<suffix>.db" for "<stem>.db", else "<path>.<suffix>".
std::string siblingName(const std::string& dbPath, const std::string& suffix);
// The same, with ".<milliseconds>" appended when that name exists.
std::string datedSibling(const std::string& dbPath, const std::string& suffix);
// Year-month-day of the local date.
std::string localDateText();
// When the file was last written, in microseconds since the epoch; none
// where that cannot be read.
std::optional<std::int64_t> modifiedMicros(const std::filesystem::path& file);

}  // namespace korvane
