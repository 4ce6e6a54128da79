/*
 * Finds the database file in the user's data folder, puts an earlier file back when it is missing,
 * opens it plain or encrypted and words what a damaged file lost. openAppDatabase is the way in
 * for a start: it settles the folder, a missing file, an empty file and a foreign file, in that
 * order, before openProtectedDatabase chooses the codec. Cases the user must decide on leave as
 * exceptions of their own types. The opening notes path, key and findings in the process-wide
 * dbCryptStatus(), which dbCryptInfo and the operations on the open database read later, so an
 * opening has to come first.
 */
#include "data/src/db_location.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QString>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/src/base/errors.h"
#include "core/src/base/regex.h"
#include "core/src/sync/db_crypt.h"
#include "data/src/db_codec.h"
#include "data/src/error_log.h"
#include "mervask/src/io/database_factory_io.h"
#include "mervask/src/io/file_system.h"

namespace korvane {

namespace fs = std::filesystem;

namespace {

// On failure file_size returns the largest value of its type, which passes the > 0 test, so ec is
// tested last. A folder or a missing path gives false.
bool hasContent(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && fs::file_size(p, ec) > 0 && !ec;
}

// The newest previous file that a rewrite ("vor-…") or a restore ("unlesbar")
// of this database left beside it.
std::optional<fs::path> newestPreviousFile(const fs::path& db) {
  // Tested against the name without its prefix: for korvane.db, korvane.unlesbar-<date>.db is
  // matched as unlesbar-<date>.db. The optional last group admits the milliseconds that
  // datedSibling appends to a taken name. A tag given to _rewrite must be "vor-" and lowercase
  // letters, or its backup is not found here.
  static const Regex dated(R"(^(vor-[a-z]+|unlesbar)-\d{4}-\d{2}-\d{2}\.db(\.\d+)?$)");
  const std::string prefix = db.stem().string() + ".";
  std::optional<fs::path> best;
  fs::file_time_type bestTime;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(db.parent_path(), ec)) {
    std::string name = e.path().filename().string();
    if (!name.starts_with(prefix) || !dated.search(std::string_view(name).substr(prefix.size())) ||
        !hasContent(e.path()))
      continue;
    auto t = fs::last_write_time(e.path(), ec);
    // A file whose time cannot be read cannot be ranked and is passed over.
    if (ec) continue;
    if (!best || t > bestTime) best = e.path(), bestTime = t;
  }
  return best;
}

// Looks for names such as korvane.db.<something>-neu. The find only serves to refuse an empty
// database: the file is not put in place, since nothing here shows that its content was verified.
std::optional<fs::path> unfinishedNewFile(const fs::path& db) {
  std::string prefix = db.filename().string() + ".";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(db.parent_path(), ec)) {
    std::string name = e.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with("-neu") && hasContent(e.path())) return e.path();
  }
  return std::nullopt;
}

// Filled by openProtectedDatabase. Enabling, disabling and changing the key act on this path, the
// file the run opened, instead of working the location out again.
const std::string& openedPath() { return dbCryptStatus().dbPath; }

// Gives fewer than n bytes for a shorter file and an empty string when the file does not open, as
// gcount() is then 0.
std::string firstBytes(const std::string& path, std::size_t n) {
  std::string out(n, '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(out.data(), static_cast<std::streamsize>(n));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

// "89 50 4E 47 0D 0A 1A 0A": what a file is, for the log.
std::string hexBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    // char may be signed: the byte 0x89 would then be negative and b >> 4 would index before kHex.
    // As unsigned it gives "89".
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

constexpr const char* kNoKeyring =
    "Auf diesem Gerät ist kein Schlüsselbund erreichbar, der den Datenbankschlüssel aufbewahren "
    "könnte.";

Bytes requireKeyInUse() {
  auto& key = dbCryptStatus().key;
  if (!key) throw StateError("Die Datenbank ist nicht verschlüsselt.");
  return *key;
}

}  // namespace

std::string appDataDir() {
  // AppDataLocation is built from these two names, so they must be set before it is asked for.
  // Names the application has already set are kept, and then decide the folder.
  if (QCoreApplication::organizationName().isEmpty())
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
  if (QCoreApplication::applicationName().isEmpty())
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
  QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (dir.isEmpty()) throw StateError("Der Datenordner dieses Geräts ist nicht bestimmbar.");
  return fs::path(dir.toStdString()).lexically_normal().string();
}

std::string databaseLocation() { return (fs::path(appDataDir()) / "korvane.db").string(); }

std::vector<std::string> legacyDatabaseCandidates(const std::string& dbPath) {
  std::vector<std::string> out;
#ifdef _WIN32
  // An empty APPDATA would make the candidate relative to the working folder, so it counts as
  // unset.
  if (const char* appData = std::getenv("APPDATA"); appData && *appData)
    out.push_back((fs::path(appData) / "org.altbestand" / "Altbestand" / "altbestand.db").string());
#endif
  out.push_back((fs::path(dbPath).parent_path() / "altbestand.db").string());
  return out;
}

// Has to run before the engine opens dbPath, because that open would create an empty database
// where the file is missing.
bool _uebernehmeAltdaten(const std::string& dbPath,
                         const std::vector<std::string>& legacyCandidates) {
  fs::path db(dbPath);
  // A file of 0 bytes also counts as present here; openAppDatabase raises DbFileEmpty for it
  // afterwards.
  if (fs::exists(db)) return false;
  // The lock lasts as long as this variable, so it covers the writing below on each way out.
  auto held = holdDatabaseFile(dbPath);
  if (auto prev = newestPreviousFile(db)) {
    // Copied rather than renamed: the previous file stays beside the database.
    writeFileDurably(dbPath, readWholeFile(prev->string()));
    // The copy is older than the lost file: the user must check what is missing.
    ErrorLog::record("Datenbank",
                     "Die Datenbankdatei fehlte. Die neueste frühere Fassung " +
                         prev->filename().string() +
                         " wurde wiederhergestellt; sie kann einen älteren Stand enthalten. "
                         "Bitte die zuletzt erfassten Daten prüfen.");
    return true;
  }
  for (const auto& c : legacyCandidates) {
    if (!hasContent(c)) continue;
    writeFileDurably(dbPath, readWholeFile(c));
    return true;
  }
  if (auto neu = unfinishedNewFile(db))
    throw StateError("Die Datenbankdatei fehlt, im Datenordner liegt nur die unfertige Datei " +
                     neu->filename().string() +
                     ". Korvane legt keine leere Datenbank an; bitte die Datei sichern und den "
                     "Support fragen.");
  return false;
}

namespace {

// The firm's records, not the device's bookkeeping of them.
bool isFirmStore(const std::string& name) {
  // A store not listed here counts as the firm's. A new store for bookkeeping has to be added, or
  // it raises the record counts and the comparison with copies.
  static const std::set<std::string> device{"audit", "local", "outbox", "syncVersions"};
  return !device.contains(name);
}

}  // namespace

std::int64_t recordsIn(const mervask::MervaskDatabase& db) {
  std::int64_t n = 0;
  for (const mervask::MervaskStore* s : db.getCurrentStores())
    if (isFirmStore(s->name())) n += static_cast<std::int64_t>(s->currentRecords()->size());
  return n;
}

namespace {

// A file such as a backup, read only, with the key in use where it is
// encrypted; null when it does not open.
std::shared_ptr<mervask::MervaskDatabase> openCopy(const std::string& path) {
  try {
    std::shared_ptr<const mervask::MervaskCodec> codec;
    // No head (none) and a head without codec (false) both differ from true and leave codec null,
    // so the file is opened as plain. A garbled head throws and ends as null below.
    if (isEncryptedDbFile(path) == std::optional<bool>(true)) {
      const auto& key = dbCryptStatus().key;
      if (!key) return nullptr;
      codec = dbCodec(*key);
    }
    return mervask::databaseFactoryIo().openDatabase(path, std::nullopt,
                                                     mervask::DatabaseMode::readOnly, codec);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

std::optional<std::int64_t> recordsInFile(const std::string& path) {
  auto copy = openCopy(path);
  if (!copy) return std::nullopt;
  const std::int64_t n = recordsIn(*copy);
  copy->close();
  return n;
}

std::string unreadLinesText(std::int64_t lines, bool removed) {
  if (lines == 1)
    return removed ? "1 Zeile ließ sich nicht lesen und wurde entfernt"
                   : "1 Zeile ließ sich nicht lesen";
  return std::to_string(lines) + (removed ? " Zeilen ließen sich nicht lesen und wurden entfernt"
                                          : " Zeilen ließen sich nicht lesen");
}

std::string recordsText(std::int64_t records) {
  return records == 1 ? "1 Datensatz" : std::to_string(records) + " Datensätze";
}

std::string damageText(const mervask::MervaskDatabase& db) {
  const mervask::OpenReport& report = db.openReport();
  std::string text;
  auto add = [&](const std::string& sentence) { text += (text.empty() ? "" : " ") + sentence; };
  if (report.skippedLines > 0) add(unreadLinesText(report.skippedLines) + ".");
  // Only one explanation of a missing end is given, the first that applies. Skipped lines are
  // reported independently of it.
  if (report.cutShort) {
    add("Die Datei bricht mitten in einer Zeile ab: Was danach stand, fehlt.");
  } else if (report.leftLength) {
    add("Die Datei ist kürzer, als Korvane sie zuletzt hinterlassen hat, und endet nach einer "
        "ganzen Zeile: Was danach stand, fehlt.");
  } else if (!report.shorterThanCopy.empty()) {
    add("Die Datei ist kürzer als die Sicherung „" +
        fs::path(report.shorterThanCopy).filename().string() +
        "“, mit der sie bis dahin übereinstimmt: Was danach stand, fehlt.");
  }
  // What it held when left, as far as the note beside it counted.
  if (report.leftRecords) {
    std::int64_t left = 0;
    // Counted by the same rule as recordsIn, so that both figures compare: with 365 left and 188
    // readable the text ends "Zuletzt hielt sie 365 Datensätze. Lesbar sind noch 188 Datensätze."
    for (const auto& [store, n] : *report.leftRecords)
      if (isFirmStore(store)) left += n;
    add("Zuletzt hielt sie " + recordsText(left) + ".");
  }
  const std::int64_t readable = recordsIn(db);
  if (readable == 0) return text + " Kein Datensatz ist lesbar.";
  return text + (readable == 1 ? " Lesbar ist noch " : " Lesbar sind noch ") +
         recordsText(readable) + ".";
}

std::string lossText(const mervask::MervaskDatabase& db) {
  const mervask::OpenReport& report = db.openReport();
  if (report.skippedLines > 0) return unreadLinesText(report.skippedLines, true);
  if (report.leftLength) return "Die Datei war kürzer, als Korvane sie zuletzt hinterlassen hatte";
  return "Die Datei war kürzer als die Sicherung " + report.shorterThanCopy;
}

// Looks in one direction and at keys only. If a store holds a, b and c in db but a, b and d in the
// copy, records is 3 and lacking is 1, for c; a record changed under the same key is not counted.
// A store the copy does not have makes its records all lacking.
std::optional<CopyComparison> compareWithCopy(const mervask::MervaskDatabase& db,
                                              const std::string& path) {
  auto copy = openCopy(path);
  if (!copy) return std::nullopt;
  CopyComparison out;
  out.records = recordsIn(*copy);
  for (const mervask::MervaskStore* s : db.getCurrentStores()) {
    if (!isFirmStore(s->name())) continue;
    const mervask::MervaskStore* there = copy->findStore(s->name());
    for (const mervask::RecordPtr& r : *s->currentRecords())
      if (!there || !there->txnContainsKey(r->key)) ++out.lacking;
  }
  copy->close();
  return out;
}

std::string setDatabaseFileAside(const std::string& dbPath) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::string target = dbPath + ".beschaedigt-" + stamp;
  // The stamp is exact to the second, so a second file set aside within it gets "-2", the next
  // "-3".
  for (int n = 2; fs::exists(target); ++n)
    target = dbPath + ".beschaedigt-" + stamp + "-" + std::to_string(n);
  auto held = holdDatabaseFile(dbPath);
  fs::rename(dbPath, target);
  return target;
}

std::shared_ptr<mervask::MervaskDatabase> openAppDatabase(CredentialStore& store) {
  fs::path dir(appDataDir());
  std::error_code ec;
  mervask::createPrivateFolders(dir, ec);
  if (ec) throw fs::filesystem_error("Datenordner nicht angelegt", dir, ec);
  // The firm's data, the token file and the log are this user's alone, also
  // in a folder an older version left open to others.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  std::string path = (dir / "korvane.db").string();
  _uebernehmeAltdaten(path, legacyDatabaseCandidates(path));
  // The engine would take it for a new firm.
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0 && !ec) throw DbFileEmpty(path);
  try {
    // The answer is not needed here, only whether the first line can be read as a head.
    isEncryptedDbFile(path);
  } catch (const FormatError&) {
    // A head that does not even begin as one: another kind of file, named by
    // its first bytes (a parser's words about them help nobody). One that
    // does is a damaged database, read as such below.
    const std::string head = firstBytes(path, 8);
    if (head.empty() || head.front() != '{') {
      ErrorLog::record("Datenbank",
                       "Die Datei " + path +
                           " ist keine Korvane-Datenbank (erste Bytes: " + hexBytes(head) + ").");
      throw DbFileForeign(path);
    }
  }
  // On a first start there is no file yet and nothing to restrict. ec is not looked at: rights
  // that cannot be set do not stop the start.
  if (fs::exists(path, ec))
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);
  std::shared_ptr<mervask::MervaskDatabase> db;
  try {
    db = openProtectedDatabase(path, store);
  } catch (const mervask::DatabaseException& e) {
    // Only the lock error is translated, as the start has its own message for it; other engine
    // errors go on unchanged.
    if (e.code() == mervask::DatabaseException::errDatabaseLocked) throw DbInUse(path);
    throw;
  }
  if (db->repairPending()) {
    // The log text reads *db, so it must be made before db is moved into the exception. The
    // exception then keeps the database, and with it the lock, alive.
    ErrorLog::record("Datenbank", "Die Datenbank war beschädigt: " + damageText(*db) +
                                      " Die Datei bleibt unverändert, bis gewählt ist, wie es "
                                      "weitergeht.");
    throw DbDamaged(std::move(db));
  }
  return db;
}

// The order of the cases matters. The file's own head comes before the preference, so an encrypted
// file asks for its key even when modus is "aus". The preference comes before the keyring, so a
// user who declined encryption is not asked to set it up at each start.
std::shared_ptr<mervask::MervaskDatabase> openProtectedDatabase(const std::string& path,
                                                                CredentialStore& store) {
  auto prefs = DbCryptPrefs::load(path);
  auto& status = dbCryptStatus();
  // heldKey is deliberately not cleared with the others, since it is the fallback when the keyring
  // gives no key below.
  status.dbPath = path;
  status.byChoice = false;
  status.warning.clear();
  auto plain = [&] { return _openAsking(path, nullptr); };
  std::optional<bool> head;
  try {
    head = isEncryptedDbFile(path);
  } catch (const FormatError&) {
    // A head cut short or garbled asks for no key: read as it stands, the
    // file shows as damaged.
    _status(false, "", std::nullopt, prefs);
    return plain();
  }

  if (head && *head) {
    std::optional<Bytes> key;
    std::string detail;
    try {
      key = SecureDbKeyStore::read(store);
    } catch (const std::exception& e) {
      // A keyring that fails is treated like one without the key. The reason travels in
      // DbKeyMissing, unless heldKey still opens the file.
      detail = std::string("Der Schlüsselbund dieses Geräts war nicht lesbar (") + e.what() + ").";
    }
    if (!key && status.heldKey) {
      key = status.heldKey;
      status.warning =
          "Der Schlüssel liegt nicht im Schlüsselbund. Beim nächsten Start fragt Korvane wieder "
          "nach dem Wiederherstellungsschlüssel.";
    }
    if (key) return _openWith(path, *key, prefs);
    throw DbKeyMissing(dbFileKeyId(path), detail);
  }

  if (prefs.modus == "aus") {
    _status(false, "Auf eigenen Wunsch ausgeschaltet.", std::nullopt, prefs);
    status.byChoice = true;
    return plain();
  }
  std::optional<Bytes> key;
  try {
    key = SecureDbKeyStore::read(store);
  } catch (const std::exception&) {
    // A device without a keyring is no fault of the program: the start says so
    // once, and nothing goes to the error log.
    _status(false, kNoKeyring, std::nullopt, prefs);
    return plain();
  }
  // The flag tells the setup whether a database with a head already exists or the firm starts
  // anew.
  if (!key) throw DbSetupNeeded(head.has_value());
  if (head) {
    // A damaged file is converted only once the user chose what becomes of it.
    if (auto db = plain(); db->repairPending()) {
      _status(false, "", std::nullopt, prefs);
      return db;
    } else {
      // Opened only to look for damage. An open database holds the lock of its file, so it is
      // closed before _rewrite replaces that file.
      db->close();
    }
    // A null codec stands for plain text as the source. None as the result means that the new file
    // differed; the path is then untouched and is opened unencrypted for this run.
    auto kept = _rewrite(path, nullptr, dbCodec(*key), "vor-verschluesselung");
    if (!kept) {
      _status(false,
              "Umstellung abgebrochen: verschlüsselte Kopie weicht ab. Datenbank unverändert.",
              std::nullopt, prefs);
      return plain();
    }
    status.plainBackup = *kept;
  }
  // Without a head there was nothing to convert, and the path goes straight to opening with the
  // key.
  return _openWith(path, *key, prefs);
}

// Works on databaseLocation(), as do unlocking and the plain copies, and so does not depend on
// what an opening noted.
void setupAppDatabase(const std::optional<std::string>& recoveryCode, CredentialStore& store) {
  if (!recoveryCode) return setupWithoutEncryption(databaseLocation());
  setupDbKey(databaseLocation(), keyFromRecoveryCode(*recoveryCode), store);
}

void unlockAppDatabase(const std::string& recoveryCode, CredentialStore& store) {
  unlockWithRecoveryCode(databaseLocation(), recoveryCode, store);
}

std::optional<PlainCopy> findAppPlainCopy() { return findPlainCopy(databaseLocation()); }

std::string restoreAppPlainCopy(const std::string& copy) {
  return restorePlainCopy(databaseLocation(), copy);
}

DbCryptInfo dbCryptInfo() {
  const auto& s = dbCryptStatus();
  DbCryptInfo info{.encrypted = s.encrypted,
                   .confirmed = s.confirmed,
                   .byChoice = s.byChoice,
                   .keyId = s.keyId(),
                   .warning = s.warning,
                   .plainBackup = s.plainBackup,
                   .reason = s.reason,
                   .recoveryCode = std::nullopt};
  // The recovery code stands for the key itself, as unlocking with it shows, so the returned
  // struct must not reach the log.
  if (s.key) info.recoveryCode = recoveryCodeOf(*s.key);
  return info;
}

void enableAppDbEncryption() { enableDbEncryption(openedPath()); }

std::string disableAppDbEncryption(const std::function<void()>& closeStore) {
  // The key is copied out before the repository closes: without a key this throws while the
  // repository is still open, and the copy outlasts any change to the status.
  Bytes key = requireKeyInUse();
  closeStore();
  return disableDbEncryption(openedPath(), key);
}

std::string changeAppDbKey(const std::string& recoveryCode, const std::function<void()>& closeStore,
                           CredentialStore& store) {
  // Both keys are obtained before closeStore, so a failure here leaves the repository open and
  // usable.
  Bytes newKey = keyFromRecoveryCode(recoveryCode);
  Bytes oldKey = requireKeyInUse();
  closeStore();
  return changeDbKey(openedPath(), oldKey, newKey, store);
}

void confirmAppRecoveryPrinted() {
  // Without a key in use there is nothing to confirm and the call does nothing.
  if (auto& key = dbCryptStatus().key) confirmRecoveryPrinted(openedPath(), *key);
}

void deletePlainBackup() {
  auto& s = dbCryptStatus();
  if (s.plainBackup.empty()) return;
  std::error_code ec;
  // A backup that is already gone is no error for fs::remove, and its path is simply forgotten.
  fs::remove(s.plainBackup, ec);
  s.plainBackup.clear();
}

// std::exit destroys static objects but does not unwind the stack, so destructors of the callers'
// locals do not run. What needs an orderly close must be closed before.
void quitForRestart() { std::exit(0); }

}  // namespace korvane
