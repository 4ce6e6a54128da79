#pragma once

// Line encryption of the database file and the printed recovery code of its key.

#include <optional>
#include <string>
#include <string_view>

#include "core/src/base/base64.h"

namespace korvane {

// 32 bytes from the secure random source.
Bytes newDbKey();
// First 20 bits of SHA-256(key) as four Crockford Base32 characters.
std::string dbKeyId(const Bytes& key);
// "K-" + dbKeyId(key) + ":" + text; only the codec's signature record carries it.
std::string withDbKeyId(const Bytes& key, std::string_view text);
// The identifier of a "K-XXXX:" prefix of the trimmed line, or none.
std::optional<std::string> dbKeyIdOfLine(std::string_view line);

// Base64 of nonce(12) | AES-256-GCM ciphertext | tag(16); a fresh nonce each call.
std::string encryptDbLine(const Bytes& key, std::string_view plainJson);
// Accepts prefixed and bare lines. Throws FormatError
// "Falscher Schlüssel oder Datensatz beschädigt." when the tag does not verify.
std::string decryptDbLine(const Bytes& key, std::string_view line);

// 14 groups of 4 characters joined by "-"; throws ArgumentError unless 32 bytes.
std::string recoveryCodeOf(const Bytes& key);
// Tolerates case, blanks, missing hyphens and O/I/L typed for 0/1.
// Throws FormatError with a German message.
Bytes keyFromRecoveryCode(std::string_view text);

}  // namespace korvane
