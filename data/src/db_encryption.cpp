#include "data/src/db_encryption.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/src/base/dates.h"
#include "core/src/base/errors.h"
#include "core/src/sync/db_crypt.h"
#include "data/src/backup.h"
#include "data/src/credential_store.h"
#include "data/src/db_codec.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/src/io/file_note.h"
#include "mervask/utils/export_import.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

std::string keyText(const Bytes& key) { return base64Encode(key); }

bool endsWithDb(const std::string& p) { return p.size() >= 3 && p.ends_with(".db"); }

std::string withoutDb(const std::string& p) {
  return endsWithDb(p) ? p.substr(0, p.size() - 3) : p;
}

std::int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

mervask::DatabaseFactoryIo& factory() { return mervask::databaseFactoryIo(); }

std::shared_ptr<mervask::MervaskDatabase> openDb(
    const std::string& path, std::shared_ptr<const mervask::MervaskCodec> codec) {
  return factory().openDatabase(path, std::nullopt, std::nullopt, std::move(codec));
}

std::string folderOf(const std::string& path) {
  auto parent = fs::absolute(fs::path(path)).parent_path();
  return parent.string();
}

// The old file keeps its content under the new name while the path stays.
void linkOrCopy(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (!ec) return;
  writeFileDurably(to, readWholeFile(from));
}

void renameDurably(const std::string& from, const std::string& to) {
  auto& io = mervask::defaultFileSystemIo();
  io.rename(from, to);
  io.syncFolder(folderOf(to));
}

}  // namespace

DbSetupNeeded::DbSetupNeeded(bool hasData)
    : std::runtime_error("Die Verschlüsselung der Datenbank ist noch nicht eingerichtet."),
      hasData(hasData) {}

namespace {

std::string keyMissingText(const std::optional<std::string>& keyId, const std::string& detail) {
  std::string s = detail.empty()
                      ? "Die Datenbank ist verschlüsselt, der Schlüssel fehlt im Schlüsselbund "
                        "dieses Geräts."
                      : detail;
  if (keyId) s += " Benötigt wird der Wiederherstellungsschlüssel mit der Kennung " + *keyId + ".";
  return s;
}

}  // namespace

DbKeyMissing::DbKeyMissing(std::optional<std::string> keyId, std::string detail)
    : std::runtime_error(keyMissingText(keyId, detail)),
      keyId(std::move(keyId)),
      detail(std::move(detail)) {}

// --- file helpers -----------------------------------------------------------

std::unique_ptr<mervask::FileLock> holdDatabaseFile(const std::string& path) {
  try {
    return mervask::defaultFileSystemIo().lock(path + ".lock", true);
  } catch (const mervask::DatabaseException& e) {
    if (e.code() == mervask::DatabaseException::errDatabaseLocked) throw DbInUse(path);
    throw;
  }
}

void writeFileDurably(const std::string& path, std::string_view bytes,
                      const std::string& tmpSuffix) {
  auto& io = mervask::defaultFileSystemIo();
  std::string tmp = path + tmpSuffix;
  io.remove(tmp, false);
  {
    auto sink = io.openAppend(tmp);
    sink->write(bytes);
    sink->sync();
    sink->close();
  }
  renameDurably(tmp, path);
}

void replaceDatabaseFile(const std::string& dbPath, std::string_view bytes,
                         const std::string& tmpSuffix) {
  mervask::noteFileToCome(mervask::defaultFileSystemIo(), dbPath, bytes);
  writeFileDurably(dbPath, bytes, tmpSuffix);
}

std::string readWholeFile(const std::string& path) {
  std::string out;
  mervask::defaultFileSystemIo().readChunks(path, [&](std::string_view chunk) {
    out.append(chunk);
    return true;
  });
  return out;
}

std::string localDateText() { return Date::today().toIso(); }

std::optional<std::int64_t> modifiedMicros(const fs::path& file) {
  std::error_code ec;
  const auto t = fs::last_write_time(file, ec);
  if (ec) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::file_clock::to_sys(t).time_since_epoch())
      .count();
}

std::string siblingName(const std::string& dbPath, const std::string& suffix) {
  return endsWithDb(dbPath) ? withoutDb(dbPath) + "." + suffix + ".db" : dbPath + "." + suffix;
}

std::string datedSibling(const std::string& dbPath, const std::string& suffix) {
  std::string name = siblingName(dbPath, suffix);
  if (fs::exists(name)) name += "." + std::to_string(nowMillis());
  return name;
}

// --- credential store and preferences --------------------------------------

std::optional<Bytes> SecureDbKeyStore::read(CredentialStore& store) {
  auto text = store.read(kEntry);
  if (!text || text->empty()) return std::nullopt;
  return base64Decode(*text);
}

void SecureDbKeyStore::write(CredentialStore& store, const Bytes& key) {
  store.write(kEntry, keyText(key));
}

std::string DbCryptPrefs::fileFor(const std::string& dbPath) {
  return withoutDb(dbPath) + ".verschluesselung.json";
}

DbCryptPrefs DbCryptPrefs::load(const std::string& dbPath) {
  DbCryptPrefs p;
  p.file = fileFor(dbPath);
  try {
    if (!fs::is_regular_file(p.file)) return p;
    Json j = Json::parse(readWholeFile(p.file));
    if (!j.is_object()) return p;
    auto text = [&](const char* k) -> std::optional<std::string> {
      if (!j.contains(k) || j[k].is_null()) return std::nullopt;
      return j[k].get<std::string>();
    };
    auto modus = text("modus");
    auto bestaetigt = text("bestaetigt");
    p.modus = modus;
    p.bestaetigt = bestaetigt;
  } catch (const std::exception&) {
    p.modus.reset();
    p.bestaetigt.reset();
  }
  return p;
}

void DbCryptPrefs::save() const {
  fs::create_directories(fs::absolute(fs::path(file)).parent_path());
  Json j{{"modus", modus ? Json(*modus) : Json(nullptr)},
         {"bestaetigt", bestaetigt ? Json(*bestaetigt) : Json(nullptr)}};
  writeFileDurably(file, j.dump(), ".neu");
}

// --- status -----------------------------------------------------------------

std::optional<std::string> DbCryptStatus::keyId() const {
  if (!key) return std::nullopt;
  return dbKeyId(*key);
}

DbCryptStatus& dbCryptStatus() {
  static DbCryptStatus status;
  return status;
}

void _status(bool encrypted, const std::string& reason, const std::optional<Bytes>& key,
             const DbCryptPrefs& prefs) {
  auto& s = dbCryptStatus();
  s.encrypted = encrypted;
  s.reason = reason;
  s.key = key;
  s.confirmed = key && prefs.bestaetigt && *prefs.bestaetigt == dbKeyId(*key);
}

// --- head -------------------------------------------------------------------

std::optional<Json> _head(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0) return std::nullopt;
  std::string first;
  mervask::defaultFileSystemIo().readChunks(path, [&](std::string_view chunk) {
    auto nl = chunk.find('\n');
    first.append(chunk.substr(0, nl));
    return nl == std::string_view::npos;
  });
  Json j;
  try {
    j = Json::parse(first);  // nlohmann rejects invalid UTF-8
  } catch (const Json::exception& e) {
    throw FormatError(std::string("Kopfzeile der Datenbank nicht lesbar: ") + e.what());
  }
  if (!j.is_object()) throw FormatError("Kopfzeile der Datenbank ist kein Objekt");
  return j;
}

std::optional<bool> isEncryptedDbFile(const std::string& path) {
  auto head = _head(path);
  if (!head) return std::nullopt;
  return head->contains("codec");
}

// --- opening and rewriting --------------------------------------------------

std::shared_ptr<mervask::MervaskDatabase> _openAsking(
    const std::string& path, std::shared_ptr<const mervask::MervaskCodec> codec) {
  mervask::DatabaseOpenOptions options;
  options.codec = std::move(codec);
  options.deferRepair = true;
  // A file without the engine's note (from an older version, or put in
  // place by hand) is measured by the newest backup.
  options.earlierCopy = [](mervask::MervaskDatabase& db) { return AutoBackup::newestCopyOf(db); };
  return factory().openDatabaseWithOptions(factory().fileSystem().absolute(path), options);
}

std::shared_ptr<mervask::MervaskDatabase> _openWith(const std::string& path, const Bytes& key,
                                                    const DbCryptPrefs& prefs) {
  try {
    bool hadKeyId = dbFileKeyId(path).has_value();
    auto db = _openAsking(path, dbCodec(key));
    _status(true, "", key, prefs);
    // A damaged file is marked once it has been mended.
    if (!hadKeyId && !db->repairPending()) {
      db->close();
      db.reset();
      if (auto kept = _rewrite(path, dbCodec(key), dbCodec(key), "vor-kennung")) fs::remove(*kept);
      db = openDb(path, dbCodec(key));
    }
    return db;
  } catch (const mervask::DatabaseException& e) {
    if (e.code() == mervask::DatabaseException::errInvalidCodec) throw DbKeyWrong();
    throw;
  } catch (const FormatError&) {
    throw DbKeyWrong();
  } catch (const mervask::FormatError&) {
    throw DbKeyWrong();
  }
}

void _storeKey(CredentialStore& store, const Bytes& key) {
  SecureDbKeyStore::write(store, key);
  auto back = store.read(SecureDbKeyStore::kEntry);
  if (!back || *back != keyText(key))
    throw StateError("Der Schlüsselbund hat den Schlüssel nicht behalten.");
}

std::optional<std::string> _rewrite(const std::string& path,
                                    std::shared_ptr<const mervask::MervaskCodec> from,
                                    std::shared_ptr<const mervask::MervaskCodec> to,
                                    const std::string& tag) {
  // Held open, with its lock, until the new file has taken its place: no
  // other process opens the old file in between and writes into it.
  auto db = openDb(path, std::move(from));
  struct Closer {
    std::shared_ptr<mervask::MervaskDatabase>& db;
    ~Closer() { db->close(); }
  } closer{db};
  Json oldExport = mervask::exportDatabase(*db);
  std::string fresh = path + "." + tag + "-neu";
  factory().deleteDatabase(fresh);
  Json newExport;
  {
    auto db = mervask::importDatabase(oldExport, factory(), fresh, std::move(to));
    newExport = mervask::exportDatabase(*db);
    db->close();
  }
  // The engine's lock file of the new database is no longer needed either way.
  auto dropLock = [&] { mervask::defaultFileSystemIo().remove(fresh + ".lock", false); };
  if (oldExport["stores"].dump() != newExport["stores"].dump()) {
    factory().deleteDatabase(fresh);
    dropLock();
    return std::nullopt;
  }
  std::string kept = datedSibling(path, tag + "-" + localDateText());
  linkOrCopy(path, kept);
  renameDurably(fresh, path);
  // The engine's note of the new file goes with it.
  mervask::moveFileNote(mervask::defaultFileSystemIo(), fresh, path);
  dropLock();
  return kept;
}

// --- operations of the settings and the start ------------------------------

void setupDbKey(const std::string& path, const Bytes& key, CredentialStore& store) {
  _storeKey(store, key);
  auto prefs = DbCryptPrefs::load(path);
  prefs.modus = "an";
  prefs.bestaetigt = dbKeyId(key);
  prefs.save();
}

void setupWithoutEncryption(const std::string& path) {
  auto prefs = DbCryptPrefs::load(path);
  prefs.modus = "aus";
  prefs.save();
}

void enableDbEncryption(const std::string& path) {
  auto prefs = DbCryptPrefs::load(path);
  prefs.modus = "an";
  prefs.save();
}

std::string disableDbEncryption(const std::string& path, const Bytes& key) {
  auto kept = _rewrite(path, dbCodec(key), nullptr, "vor-entschluesselung");
  if (!kept)
    throw StateError("Ausschalten abgebrochen: die neue Datei weicht ab. Datenbank unverändert.");
  auto prefs = DbCryptPrefs::load(path);
  prefs.modus = "aus";
  prefs.save();
  return *kept;
}

std::string changeDbKey(const std::string& path, const Bytes& oldKey, const Bytes& newKey,
                        CredentialStore& store) {
  if (keyText(oldKey) == keyText(newKey))
    throw FormatError("Das ist schon der Schlüssel dieser Datenbank.");
  auto kept = _rewrite(path, dbCodec(oldKey), dbCodec(newKey), "vor-schluesselwechsel");
  if (!kept)
    throw StateError(
        "Schlüsselwechsel abgebrochen: die neue Datei weicht ab. Datenbank unverändert.");
  try {
    _storeKey(store, newKey);
  } catch (...) {
    // One rename puts the old file back over the new one; the path never lacks a file.
    renameDurably(*kept, path);
    throw;
  }
  auto prefs = DbCryptPrefs::load(path);
  prefs.modus = "an";
  prefs.bestaetigt = dbKeyId(newKey);
  prefs.save();
  return *kept;
}

void confirmRecoveryPrinted(const std::string& path, const Bytes& key) {
  auto prefs = DbCryptPrefs::load(path);
  prefs.bestaetigt = dbKeyId(key);
  prefs.save();
  dbCryptStatus().confirmed = true;
}

void unlockWithRecoveryCode(const std::string& path, const std::string& code,
                            CredentialStore& store) {
  Bytes key = keyFromRecoveryCode(code);
  std::string k = dbKeyId(key);
  if (auto f = dbFileKeyId(path); f && *f != k)
    throw FormatError("Dieser Schlüssel (Kennung " + k +
                      ") gehört zu einer anderen Datenbank. Diese Datenbank braucht den "
                      "Wiederherstellungsschlüssel mit der Kennung " +
                      *f + " (steht auf dem Ausdruck).");
  auto prefs = DbCryptPrefs::load(path);
  try {
    _openWith(path, key, prefs)->close();
  } catch (const DbKeyWrong&) {
    throw FormatError("Dieser Schlüssel (Kennung " + k +
                      ") passt nicht zu dieser Datenbank. Vor Version 1.14 hatte jedes Gerät "
                      "einen eigenen Schlüssel, vermutlich stammt der Ausdruck von einem "
                      "anderen Gerät.");
  }
  try {
    _storeKey(store, key);
  } catch (...) {
    dbCryptStatus().heldKey = key;
  }
}

// --- plain copies -----------------------------------------------------------

std::optional<PlainCopy> findPlainCopy(const std::string& path) {
  fs::path p = fs::absolute(fs::path(path));
  std::error_code ec;
  if (!fs::is_directory(p.parent_path(), ec)) return std::nullopt;
  std::string base = withoutDb(p.filename().string()) + ".";
  std::optional<PlainCopy> best;
  for (const auto& entry : fs::directory_iterator(p.parent_path(), ec)) {
    std::error_code e2;
    if (!entry.is_regular_file(e2) || entry.path() == p) continue;
    std::string name = entry.path().filename().string();
    if (!name.starts_with(base) || name.ends_with(".json") ||
        name.find("-neu") != std::string::npos)
      continue;
    try {
      auto state = isEncryptedDbFile(entry.path().string());
      if (!state || *state) continue;
    } catch (const std::exception&) {
      continue;
    }
    const auto micros = modifiedMicros(entry.path());
    if (!micros) continue;
    if (!best || *micros > best->modifiedMicros) best = PlainCopy{*micros, entry.path().string()};
  }
  return best;
}

std::string restorePlainCopy(const std::string& path, const std::string& copy) {
  std::optional<bool> state;
  try {
    state = isEncryptedDbFile(copy);
  } catch (const std::exception&) {
  }
  if (!state || *state) throw StateError("Die Kopie ist keine unverschlüsselte Datenbank: " + copy);
  auto held = holdDatabaseFile(path);
  std::string unreadable = datedSibling(path, "unlesbar-" + localDateText());
  std::string staged = path + ".wiederherstellen-neu";
  const std::string bytes = readWholeFile(copy);
  writeFileDurably(staged, bytes);
  if (fs::exists(path)) linkOrCopy(path, unreadable);
  mervask::noteFileToCome(mervask::defaultFileSystemIo(), path, bytes);
  renameDurably(staged, path);
  auto prefs = DbCryptPrefs::load(path);
  prefs.modus.reset();
  prefs.bestaetigt.reset();
  prefs.save();
  dbCryptStatus().heldKey.reset();
  return unreadable;
}

}  // namespace korvane
