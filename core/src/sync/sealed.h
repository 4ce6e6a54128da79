#pragma once

// Sealed files: encrypted for one or more public keys (X25519, HKDF,
// AES-256-GCM) and signed by the sender (Ed25519). Each installation has one
// identity; its public half travels as a short text code and is compared by
// people through a 30-digit safety number.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/json.h"
#include "core/src/sync/crypto.h"

namespace korvane {

namespace sealed_labels {
inline constexpr std::string_view magic = "KORVANE-VERSIEGELT-1\n";
inline constexpr std::string_view codePrefix = "KORVANE-SCHLUESSEL-1:";
inline constexpr std::string_view wrap = "korvane-versiegelt-schluessel-v1";
inline constexpr std::string_view safety = "korvane-sicherheitsnummer-v1";
}  // namespace sealed_labels

struct SealedPublicKey {
  std::string name{};
  Bytes x{};  // X25519
  Bytes e{};  // Ed25519

  // FormatError "Schlüssel unvollständig." when a key is not 32 bytes.
  static SealedPublicKey fromJson(const Json& j);
  Json toJson() const;
  // "KORVANE-SCHLUESSEL-1:" + Base64url of the JSON text.
  std::string code() const;
  // A code as pasted, white space anywhere; FormatError with a German message.
  static SealedPublicKey parse(std::string_view text);
  // Six groups of five digits, the same on every device.
  std::string safetyNumber() const;
  std::string _fingerprint() const;
  // Both keys equal, compared in constant time.
  bool sameKey(const SealedPublicKey& other) const;
};

class SealedIdentity {
 public:
  static SealedIdentity generate(const std::string& name);
  // The stored secret text; FormatError when it cannot be read.
  static SealedIdentity fromSecret(std::string_view text);
  static SealedIdentity _from(const std::string& name, ByteView x, ByteView e);

  // {"v": 1, "n", "x", "e"}: for the credential store only.
  std::string toSecret() const;
  SealedIdentity renamed(const std::string& name) const { return _from(name, x_, e_); }

  const std::string& name() const { return publicKey_.name; }
  const SealedPublicKey& publicKey() const { return publicKey_; }
  const SecretBytes& x() const { return x_; }
  const SecretBytes& e() const { return e_; }

 private:
  SealedIdentity() = default;
  SecretBytes x_;
  SecretBytes e_;
  SealedPublicKey publicKey_;
};

struct SealedFile {
  std::string name{};
  Bytes bytes{};
  SealedPublicKey sender{};
  std::optional<LocalDateTime> created{};
};

// For the own key first and every other key once; ArgumentError
// "Dateiname zu lang" beyond 65535 bytes of name.
Bytes seal(ByteView data, std::string_view name, const std::vector<SealedPublicKey>& recipients,
           const SealedIdentity& identity);
// FormatError with a German message for every file that does not open.
SealedFile openSealed(ByteView bytes, const SealedIdentity& identity);
bool isSealed(ByteView bytes);

}  // namespace korvane
