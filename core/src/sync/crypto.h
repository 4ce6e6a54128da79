#pragma once

// The standard primitives of the encryption, all from OpenSSL 3: AES-256-GCM,
// HKDF and HMAC with SHA-256, SHA-256/512, X25519, Ed25519 from a seed and
// the secure random source. Nothing here keeps state.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/base64.h"

namespace korvane {

using ByteView = std::span<const std::uint8_t>;

inline ByteView bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string textOf(ByteView b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Key material: wiped when it goes, so that no copy outlives its use.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t n) : bytes_(n) {}
  explicit SecretBytes(ByteView b) : bytes_(b.begin(), b.end()) {}
  SecretBytes(const SecretBytes& o) : bytes_(o.bytes_) {}
  SecretBytes(SecretBytes&& o) noexcept : bytes_(std::move(o.bytes_)) { o.bytes_.clear(); }
  SecretBytes& operator=(const SecretBytes& o);
  SecretBytes& operator=(SecretBytes&& o) noexcept;
  ~SecretBytes() { wipe(); }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  ByteView view() const { return {bytes_.data(), bytes_.size()}; }
  operator ByteView() const { return view(); }

 private:
  void wipe() noexcept;
  std::vector<std::uint8_t> bytes_;
};

// Overwrites plain key material or plaintext before it is freed.
void wipeBytes(Bytes& b) noexcept;

inline constexpr std::size_t kGcmNonce = 12;
inline constexpr std::size_t kGcmTag = 16;

Bytes randomBytes(std::size_t n);
SecretBytes randomSecret(std::size_t n);

Bytes sha256(ByteView data);
Bytes sha512(ByteView data);
Bytes hmacSha256(ByteView key, ByteView data);
// RFC 5869 with HMAC-SHA-256.
SecretBytes hkdfSha256(ByteView ikm, ByteView salt, ByteView info, std::size_t length);

// Ciphertext followed by the 16-byte tag.
Bytes aesGcmSeal(ByteView key, ByteView nonce, ByteView aad, ByteView plain);
// None when the tag does not verify; `sealed` holds ciphertext and tag and
// is at least 16 bytes long (ArgumentError otherwise).
std::optional<Bytes> aesGcmOpen(ByteView key, ByteView nonce, ByteView aad, ByteView sealed);

// RFC 7748 from a 32-byte private key.
Bytes x25519PublicKey(ByteView privateKey);
// StateError when the peer's key gives the all-zero secret.
SecretBytes x25519Shared(ByteView privateKey, ByteView peerPublic);

// RFC 8032 from a 32-byte seed.
Bytes ed25519PublicKey(ByteView seed);
Bytes ed25519Sign(ByteView seed, ByteView message);
bool ed25519Verify(ByteView publicKey, ByteView message, ByteView signature);

// Length first, then every byte, in constant time.
bool sameBytes(ByteView a, ByteView b);

}  // namespace korvane
