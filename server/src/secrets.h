#pragma once

// The server's secrets: password hashes (scrypt), bearer tokens, the
// one-time-code secrets and their encryption under the server key.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane::server {

// "scrypt$N$r$p$salt$hash" with Base64 parts; a fresh salt every time.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& password, const std::string& stored);

// Random bytes as text.
std::string randomBytes(std::size_t n);
std::string randomToken();           // 32 bytes, Base64url
std::string randomId();              // 16 bytes, hex
std::string sha256Hex(const std::string& text);

std::string base32(const std::string& bytes);
std::optional<std::string> unbase32(const std::string& text);

// The six-digit code of the secret for the 30-second step (RFC 6238, SHA-1).
std::string totpCode(const std::string& secret, std::int64_t step);
// The step in [now-1, now+1] whose code matches, or none.
std::optional<std::int64_t> totpMatch(const std::string& secret, const std::string& code,
                                      std::int64_t now);

// AES-256-GCM under the server key; without a key the text stays as it is,
// marked "plain:".
class SecretBox {
 public:
  SecretBox() = default;
  explicit SecretBox(std::array<unsigned char, 32> key) : key_(key) {}
  // The key file holds 32 random bytes in hex; made when it does not exist.
  static SecretBox fromKeyFile(const std::string& path);

  std::string seal(const std::string& secret) const;
  std::string open(const std::string& sealed) const;
  bool hasKey() const { return key_.has_value(); }

 private:
  std::optional<std::array<unsigned char, 32>> key_;
};

}  // namespace korvane::server
