#pragma once

// The firm key of the end-to-end encrypted sync and the record envelope:
// a few entries stay readable for the server, the rest is sealed under the
// firm key (AES-256-GCM, nonce derived from key, place and content).

#include <string>
#include <string_view>

#include "core/src/base/json.h"
#include "core/src/sync/crypto.h"

namespace korvane {

// The fixed texts the steps mix in: the same on every device and in every
// version. Written out for peers that check envelopes independently.
namespace e2e_labels {
inline constexpr std::string_view salt = "korvane-e2e-umschlag-v1";
inline constexpr std::string_view contentInfo = "korvane-e2e-inhalt";
inline constexpr std::string_view nonceInfo = "korvane-e2e-nonce";
inline constexpr std::string_view keyId = "korvane-e2e-kennung";
inline constexpr std::string_view check = "korvane-e2e-pruefung";
inline constexpr std::string_view checkText = "korvane-firmenschluessel-ok";
// "c" of a document: K + separator + the JSON array of its fixed entries.
inline constexpr std::string_view separator = "#fest:";
// "m" of a document: K + suffix.
inline constexpr std::string_view mutableSuffix = "#veraenderlich";
}  // namespace e2e_labels

class FirmKey {
 public:
  // 32 random bytes.
  static FirmKey generate();
  // FormatError "Firmenschlüssel muss 32 Byte lang sein." for any other length.
  static FirmKey fromBytes(ByteView bytes);

  const SecretBytes& bytes() const { return bytes_; }
  // 12 characters of Base64url; the same for every key of the same bytes.
  const std::string& keyId() const { return keyId_; }

  // The envelope of a record of store `entity` under key `id`.
  Json seal(const std::string& entity, const std::string& id, const Json& data) const;
  // The plain record; a map that is no envelope comes back unchanged.
  // FormatError when a sealed entry does not open, TypeError when one is
  // missing.
  Json open(const std::string& entity, const std::string& id, const Json& data) const;
  std::string checkValue() const;
  // False for every text that does not open to the check text.
  bool matchesCheck(std::string_view check) const;

  std::string _seal(std::string_view aad, const Json& value) const;
  Json _open(std::string_view aad, std::string_view text) const;

 private:
  FirmKey() = default;
  SecretBytes bytes_;
  SecretBytes contentKey_;
  SecretBytes nonceKey_;
  std::string keyId_;
};

// A map whose "_e2e" is the integer 1.
bool isEnvelope(const Json& data);

}  // namespace korvane
