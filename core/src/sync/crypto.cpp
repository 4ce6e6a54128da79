#include "core/src/sync/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>

#include "core/src/base/errors.h"

namespace korvane {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

[[noreturn]] void failed(const char* what) {
  throw StateError(std::string("Verschlüsselung fehlgeschlagen (") + what + ")");
}

void requireSize(ByteView b, std::size_t n, const char* what) {
  if (b.size() != n)
    throw ArgumentError(std::string(what) + " muss " + std::to_string(n) + " Byte lang sein");
}

int intSize(std::size_t n) {
  if (n > static_cast<std::size_t>(INT32_MAX)) throw ArgumentError("Daten zu groß");
  return static_cast<int>(n);
}

CipherCtx gcm(bool encrypt, ByteView key, ByteView nonce) {
  requireSize(key, 32, "Schlüssel");
  requireSize(nonce, kGcmNonce, "Nonce");
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) failed("AES");
  auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
  if (init(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonce, nullptr) != 1 ||
      init(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1)
    failed("AES");
  return ctx;
}

PKey rawPrivate(int type, ByteView key) {
  requireSize(key, 32, "Schlüssel");
  PKey p(EVP_PKEY_new_raw_private_key(type, nullptr, key.data(), key.size()), &EVP_PKEY_free);
  if (!p) failed("Schlüssel");
  return p;
}

Bytes rawPublicOf(const PKey& p) {
  Bytes out(32);
  std::size_t len = out.size();
  if (EVP_PKEY_get_raw_public_key(p.get(), out.data(), &len) != 1 || len != 32) failed("Schlüssel");
  return out;
}

Bytes digest(const EVP_MD* md, ByteView data) {
  Bytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1) failed("Hash");
  return out;
}

}  // namespace

SecretBytes& SecretBytes::operator=(const SecretBytes& o) {
  if (this != &o) {
    wipe();
    bytes_ = o.bytes_;
  }
  return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& o) noexcept {
  if (this != &o) {
    wipe();
    bytes_ = std::move(o.bytes_);
    o.bytes_.clear();
  }
  return *this;
}

void SecretBytes::wipe() noexcept {
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
  bytes_.clear();
}

void wipeBytes(Bytes& b) noexcept {
  if (!b.empty()) OPENSSL_cleanse(b.data(), b.size());
}

Bytes randomBytes(std::size_t n) {
  Bytes out(n);
  if (n > 0 && RAND_bytes(out.data(), intSize(n)) != 1)
    throw StateError("Kein sicherer Zufall verfügbar");
  return out;
}

SecretBytes randomSecret(std::size_t n) {
  SecretBytes out(n);
  if (n > 0 && RAND_bytes(out.data(), intSize(n)) != 1)
    throw StateError("Kein sicherer Zufall verfügbar");
  return out;
}

Bytes sha256(ByteView data) { return digest(EVP_sha256(), data); }
Bytes sha512(ByteView data) { return digest(EVP_sha512(), data); }

Bytes hmacSha256(ByteView key, ByteView data) {
  Bytes out(32);
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), intSize(key.size()), data.data(), data.size(), out.data(),
            &len) ||
      len != 32)
    failed("HMAC");
  return out;
}

SecretBytes hkdfSha256(ByteView ikm, ByteView salt, ByteView info, std::size_t length) {
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr),
                                                        &EVP_KDF_free);
  if (!kdf) failed("HKDF");
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()),
                                                                &EVP_KDF_CTX_free);
  if (!ctx) failed("HKDF");
  char digestName[] = "SHA256";
  // OpenSSL's parameter API takes non-const pointers it only reads.
  auto octets = [](ByteView b) {
    return const_cast<void*>(static_cast<const void*>(b.empty() ? nullptr : b.data()));
  };
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, octets(ikm), ikm.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, octets(salt), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, octets(info), info.size()),
      OSSL_PARAM_construct_end()};
  SecretBytes out(length);
  if (EVP_KDF_derive(ctx.get(), out.data(), length, params) != 1) failed("HKDF");
  return out;
}

Bytes aesGcmSeal(ByteView key, ByteView nonce, ByteView aad, ByteView plain) {
  CipherCtx ctx = gcm(true, key, nonce);
  Bytes out(plain.size() + kGcmTag);
  int len = 0;
  if (!aad.empty() &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), intSize(aad.size())) != 1)
    failed("AES");
  if (EVP_EncryptUpdate(ctx.get(), out.data(), &len, plain.data(), intSize(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTag, out.data() + plain.size()) != 1)
    failed("AES");
  return out;
}

std::optional<Bytes> aesGcmOpen(ByteView key, ByteView nonce, ByteView aad, ByteView sealed) {
  if (sealed.size() < kGcmTag) throw ArgumentError("Verschlüsselte Daten zu kurz");
  const std::size_t n = sealed.size() - kGcmTag;
  CipherCtx ctx = gcm(false, key, nonce);
  Bytes out(n);
  int len = 0;
  if (!aad.empty() &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(), intSize(aad.size())) != 1)
    failed("AES");
  // The tag is only set, never written, by OpenSSL.
  void* tag = const_cast<std::uint8_t*>(sealed.data() + n);
  if (EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed.data(), intSize(n)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTag, tag) != 1)
    failed("AES");
  int tail = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &tail) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

Bytes x25519PublicKey(ByteView privateKey) {
  return rawPublicOf(rawPrivate(EVP_PKEY_X25519, privateKey));
}

SecretBytes x25519Shared(ByteView privateKey, ByteView peerPublic) {
  requireSize(peerPublic, 32, "Schlüssel");
  PKey own = rawPrivate(EVP_PKEY_X25519, privateKey);
  PKey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublic.data(), 32),
            &EVP_PKEY_free);
  if (!peer) failed("Schlüssel");
  PKeyCtx ctx(EVP_PKEY_CTX_new(own.get(), nullptr), &EVP_PKEY_CTX_free);
  SecretBytes out(32);
  std::size_t len = out.size();
  // OpenSSL refuses a peer key of small order (all-zero secret).
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
      EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &len) != 1 || len != 32)
    throw StateError("Schlüsselvereinbarung fehlgeschlagen");
  return out;
}

Bytes ed25519PublicKey(ByteView seed) { return rawPublicOf(rawPrivate(EVP_PKEY_ED25519, seed)); }

Bytes ed25519Sign(ByteView seed, ByteView message) {
  PKey key = rawPrivate(EVP_PKEY_ED25519, seed);
  MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  Bytes sig(64);
  std::size_t len = sig.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &len, message.data(), message.size()) != 1 || len != 64)
    failed("Signatur");
  return sig;
}

bool ed25519Verify(ByteView publicKey, ByteView message, ByteView signature) {
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), 32),
           &EVP_PKEY_free);
  if (!key) return false;
  MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                          message.size()) == 1;
}

bool sameBytes(ByteView a, ByteView b) {
  if (a.size() != b.size()) return false;
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace korvane
