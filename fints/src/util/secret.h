#pragma once

// Overwrites bytes that held a PIN or TAN before their memory is given back.

#include <openssl/crypto.h>

#include <string>

namespace korvane::fints {

inline void cleanse(std::string& bytes) {
  if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  bytes.clear();
}

}  // namespace korvane::fints
