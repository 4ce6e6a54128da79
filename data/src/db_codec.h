#pragma once

// The encrypting line codec of the database file and the file's key identifier.

#include <memory>
#include <optional>
#include <string>

#include "core/src/base/base64.h"
#include "mervask/src/api/codec.h"

namespace korvane {

inline constexpr const char* kDbCodecSignature = "korvane-aes256gcm-v1";

// The database codec for a 32-byte key.
std::shared_ptr<const mervask::MervaskCodec> dbCodec(const Bytes& key);

// The key identifier in the "codec" member of the file's first line; none
// without a file, without a text "codec" or without a "K-" mark.
std::optional<std::string> dbFileKeyId(const std::string& path);

}  // namespace korvane
