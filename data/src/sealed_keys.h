#pragma once

// The device's own key pairs for sealed files and key shares, kept in the
// credential store, and the tax consultant's public key of the settings.

#include <optional>
#include <string_view>

#include "core/src/model/company_settings.h"
#include "core/src/sync/sealed.h"
#include "data/src/credential_store.h"

namespace korvane {

// Made once per device and then only renamed: the keys never change. The
// name is trimmed, "Korvane" when empty. Failures of the credential store
// pass to the caller.
SealedIdentity ownIdentity(CredentialStore& secrets, std::string_view name);

// None for an empty or damaged key code.
std::optional<SealedPublicKey> consultantKeyOf(const CompanySettings& company);

}  // namespace korvane
