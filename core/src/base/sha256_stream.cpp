#include "core/src/base/sha256_stream.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace korvane {

struct Sha256Stream::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) {
  if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 nicht verfügbar");
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(std::string_view block) {
  if (EVP_DigestUpdate(context_->md, block.data(), block.size()) != 1)
    throw std::runtime_error("SHA-256 fehlgeschlagen");
}

std::string Sha256Stream::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_->md, digest, &size) != 1)
    throw std::runtime_error("SHA-256 fehlgeschlagen");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

}  // namespace korvane
