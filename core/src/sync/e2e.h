#pragma once

// The firm key of the end-to-end encrypted sync and the record envelope:
// a few entries stay readable for the server, the rest is sealed under the
// firm key (AES-256-GCM, nonce derived from key, place and content).
// Envelopes are written in the second format ("_e2e": 2): a sealed entry
// "v" carries the record's version and binds every readable entry and the
// other sealed entries to it, so the server can neither change what it may
// read nor hand back an older state unseen. The first format ("_e2e": 1,
// no version, number, status and times unbound) is still read.

#include <string>
#include <string_view>

#include "core/src/base/json.h"
#include "core/src/sync/crypto.h"
#include "core/src/sync/sync_records.h"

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
// Before every associated data of the second format, so that none of its
// sealed entries opens as one of the first.
inline constexpr std::string_view secondFormat = "korvane-e2e-2|";
// "v": K + this + the JSON array [readable entries, "c", "m"], keys sorted.
inline constexpr std::string_view versionSeparator = "#fassung:";
}  // namespace e2e_labels

// What an envelope opened to.
struct OpenedRecord {
  Json data = nullptr;                   // the record; null for a sealed deletion
  std::optional<SyncVersion> version{};  // none in the first format
  // A finalised document sent to the server to be numbered; its readable
  // number is the server's, for the device that asked only.
  bool prepared = false;
};

class FirmKey {
 public:
  // 32 random bytes.
  static FirmKey generate();
  // FormatError "Firmenschlüssel muss 32 Byte lang sein." for any other length.
  static FirmKey fromBytes(ByteView bytes);

  const SecretBytes& bytes() const { return bytes_; }
  // 12 characters of Base64url; the same for every key of the same bytes.
  const std::string& keyId() const { return keyId_; }

  // The envelope of a record of store `entity` under key `id`, at this version.
  Json seal(const std::string& entity, const std::string& id, const Json& data,
            const SyncVersion& version) const;
  // A deletion: no content, the version sealed.
  Json sealDeletion(const std::string& entity, const std::string& id,
                    const SyncVersion& version) const;
  // A finalised document for the server to number: readable as a draft
  // (number, time and status are the server's to fill in), the time and
  // status this device fixed sealed in "v".
  Json sealPrepared(const std::string& id, const Json& doc) const;
  // The plain record; a map that is no envelope comes back unchanged.
  // FormatError when a sealed entry does not open, TypeError when one is
  // missing.
  OpenedRecord openRecord(const std::string& entity, const std::string& id, const Json& data) const;
  Json open(const std::string& entity, const std::string& id, const Json& data) const {
    return openRecord(entity, id, data).data;
  }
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

// A map whose "_e2e" is a positive integer (the format).
bool isEnvelope(const Json& data);

}  // namespace korvane
