#pragma once

// The signatures that the desktop mail program keeps in the user's roaming
// application data ("APPDATA"/Microsoft/Signatures).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/src/files/mail_signature.h"

namespace korvane {

// Names of the ".htm" files (any letter case) directly in the folder,
// sorted by character codes; empty when the folder is missing.
std::vector<std::string> outlookSignatureNames();

// None when the folder or the ".htm" file is missing. Images that cannot be
// read are left out.
std::optional<CustomSignature> loadOutlookSignature(const std::string& name);

// The signatures folder, when APPDATA is set and the folder exists.
std::optional<std::filesystem::path> _dir();

}  // namespace korvane
