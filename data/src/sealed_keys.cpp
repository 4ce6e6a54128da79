/*
 * Keeps the device's identity in the credential store and in memory, and parses the consultant's
 * key from the settings.
 */
#include "data/src/sealed_keys.h"

#include <map>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"

namespace korvane {

namespace {
// Under a changed entry name the stored identity would not be found, and new keys would be made.
constexpr const char* kIdentityEntry = "korvane.versiegelt.identitaet";
}  // namespace

SealedIdentity ownIdentity(CredentialStore& secrets, std::string_view name) {
  // Found or made once per credential store and process.
  static std::map<const CredentialStore*, SealedIdentity> kept;
  std::string display(trimSpace(name));
  if (display.empty()) display = "Korvane";
  auto it = kept.find(&secrets);
  if (it == kept.end()) {
    std::optional<SealedIdentity> identity;
    // New keys are made just when no entry exists; an error while reading one passes on instead of
    // replacing it.
    if (auto stored = secrets.read(kIdentityEntry)) {
      identity = SealedIdentity::fromSecret(*stored);
    } else {
      identity = SealedIdentity::generate(display);
      secrets.write(kIdentityEntry, identity->toSecret());
    }
    it = kept.emplace(&secrets, std::move(*identity)).first;
  }
  if (it->second.name() != display) {
    SealedIdentity renamed = it->second.renamed(display);
    // Stored before the kept copy changes, so after a failed write the next call tries again.
    secrets.write(kIdentityEntry, renamed.toSecret());
    it->second = std::move(renamed);
  }
  return it->second;
}

std::optional<SealedPublicKey> consultantKeyOf(const CompanySettings& company) {
  if (trimSpace(company.consultantKey).empty()) return std::nullopt;
  try {
    return SealedPublicKey::parse(company.consultantKey);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

}  // namespace korvane
