// The encrypted database's head and key on any bytes (the first byte
// chooses): the head line of the file and its key identifier, the file of
// encryption preferences beside it, a record line to decrypt and a typed
// recovery code. They fail only with a FormatError; a recovery code read
// gives a 32-byte key whose code reads as the same key.

#include <filesystem>
#include <fstream>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/sync/db_crypt.h"
#include "data/src/db_codec.h"
#include "data/src/db_encryption.h"
#include "fuzz/database_open.h"

using namespace korvane;
using fuzz::check;

namespace {

void readHead(std::string_view bytes) {
  fuzz::writeScratch(bytes);
  const std::string& path = fuzz::scratchPath();
  try {
    const std::optional<Json> head = _head(path);
    check(head.has_value() == !bytes.empty() && (!head || head->is_object()), "Kopfzeile");
    check(isEncryptedDbFile(path) == (head ? std::optional(head->contains("codec")) : std::nullopt),
          "verschlüsselt oder nicht");
  } catch (const FormatError&) {
  }
  try {
    if (const std::optional<std::string> id = dbFileKeyId(path)) {
      check(id->size() == 4, "Schlüsselkennung " + *id);
    }
  } catch (const FormatError&) {
  }
}

void readPrefs(std::string_view bytes) {
  const std::string& path = fuzz::scratchPath();
  const std::string file = DbCryptPrefs::fileFor(path);
  std::filesystem::remove(path);
  std::ofstream(file, std::ios::binary) << bytes;
  const DbCryptPrefs prefs = DbCryptPrefs::load(path);
  check(prefs.file == file, "Datei der Einstellungen");
}

void readLine(std::string_view line) {
  static const Bytes key(32, 7);
  try {
    (void)decryptDbLine(key, line);
  } catch (const FormatError&) {
  }
  if (const std::optional<std::string> id = dbKeyIdOfLine(line)) {
    check(id->size() == 4, "Schlüsselkennung " + *id);
  }
  // The codec encrypts JSON text only, and decrypting checks for UTF-8.
  if (!isValidUtf8(line)) return;
  const std::string sealed = encryptDbLine(key, line);
  check(decryptDbLine(key, withDbKeyId(key, sealed)) == line, "Zeile zurück");
}

void readRecoveryCode(std::string_view text) {
  Bytes key;
  try {
    key = keyFromRecoveryCode(text);
  } catch (const FormatError&) {
    return;
  }
  check(key.size() == 32, "Schlüssellänge " + std::to_string(key.size()));
  check(keyFromRecoveryCode(recoveryCodeOf(key)) == key, "Wiederherstellungscode zurück");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes = fuzz::textOf(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      readHead(bytes);
      break;
    case 1:
      readPrefs(bytes);
      break;
    case 2:
      readLine(bytes);
      break;
    default:
      readRecoveryCode(bytes);
  }
  return 0;
}
