/*
 * Hashes and checks passwords with scrypt, draws random ids and tokens, computes time-based
 * one-time codes, and encrypts secrets under a key kept in a file. Salts, nonces, tokens and a new
 * key come from one random helper, which throws when OpenSSL has none to give. What gets stored
 * carries what reading it back needs: a hash its scrypt parameters and salt, a sealed secret its
 * prefix, nonce and tag. The one thing kept between calls is the key inside a SecretBox.
 */
#include "server/src/secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/src/base/base64.h"

namespace korvane::server {
namespace {

// scrypt at 64 MiB: about a tenth of a second a login on a small server.
constexpr std::uint64_t kN = 1u << 16;
constexpr std::uint64_t kR = 8;
constexpr std::uint64_t kP = 1;

Bytes random(std::size_t n) {
  Bytes out(n);
  if (RAND_bytes(out.data(), static_cast<int>(n)) != 1)
    throw std::runtime_error("Kein Zufall verfügbar");
  return out;
}

Bytes scrypt(const std::string& password, const Bytes& salt, std::uint64_t n, std::uint64_t r,
             std::uint64_t p) {
  Bytes out(32);
  // The memory limit is what scrypt needs, n * r * 128, plus 16 MiB of room. With the constants
  // above that is 65536 * 8 * 128 = 64 MiB, so 80 MiB in all; OpenSSL's own default limit would
  // refuse this cost.
  if (EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), n, r, p,
                     (n * r * 128) + (16u << 20), out.data(), out.size()) != 1)
    throw std::runtime_error("scrypt fehlgeschlagen");
  return out;
}

std::string hex(const unsigned char* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// An empty piece after a final separator is dropped, so a stored hash with nothing behind its last
// '$' yields five parts and is refused by verifyPassword.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

}  // namespace

// Gives "scrypt$65536$8$1$salt$hash". The fresh salt makes two hashes of one password differ, so
// they can only be compared through verifyPassword.
std::string hashPassword(const std::string& password) {
  const Bytes salt = random(16);
  return "scrypt$" + std::to_string(kN) + "$" + std::to_string(kR) + "$" + std::to_string(kP) +
         "$" + base64Encode(salt) + "$" + base64Encode(scrypt(password, salt, kN, kR, kP));
}

bool verifyPassword(const std::string& password, const std::string& stored) {
  const auto parts = split(stored, '$');
  if (parts.size() != 6 || parts[0] != "scrypt") return false;
  try {
    const Bytes salt = base64Decode(parts[4]);
    const Bytes want = base64Decode(parts[5]);
    // The cost comes from the stored text, not from the constants, so hashes made earlier still
    // verify after the constants change.
    const Bytes got = scrypt(password, salt, std::stoull(parts[1]), std::stoull(parts[2]),
                             std::stoull(parts[3]));
    // The sizes must agree first, since CRYPTO_memcmp reads the given length from both; its time
    // doesn't depend on where the bytes differ.
    return got.size() == want.size() && CRYPTO_memcmp(got.data(), want.data(), got.size()) == 0;
  } catch (const std::exception&) {
    // A number that can't be read, or parameters scrypt refuses, count as a wrong password.
    return false;
  }
}

// Raw bytes, zeros included, so the result must be handled by its size and not as a C string.
std::string randomBytes(std::size_t n) {
  const Bytes b = random(n);
  return std::string(b.begin(), b.end());
}

std::string randomToken() { return base64UrlEncode(random(32)); }

std::string randomId() {
  const Bytes b = random(16);
  return hex(b.data(), b.size());
}

std::string sha256Hex(const std::string& text) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
  return hex(d, sizeof d);
}

std::string base32(const std::string& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    // Fewer than 5 bits stay behind after this loop, so older bits shifted out of the top of
    // `buffer` were already written.
    while (bits >= 5) {
      out += abc[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  // The rest is filled with zero bits on the right, without '=' padding. The byte 0xFF gives 31
  // and then 111 filled to 11100 = 28, so "74".
  if (bits > 0) out += abc[(buffer << (5 - bits)) & 31];
  return out;
}

// Takes either case and skips '='; any other character outside the alphabet, a space too, gives
// nullopt. Fewer than 8 bits left at the end are dropped: "74" holds 10 bits and gives back the
// one byte 0xFF.
std::optional<std::string> unbase32(const std::string& text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a';
    else if (ch >= '2' && ch <= '7') v = ch - '2' + 26;
    else if (ch == '=') continue;
    else return std::nullopt;
    buffer = (buffer << 5) | static_cast<unsigned>(v);
    bits += 5;
    if (bits >= 8) {
      out += static_cast<char>((buffer >> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  return out;
}

std::string totpCode(const std::string& secret, std::int64_t step) {
  unsigned char msg[8];
  // The step goes in as 8 bytes, highest first, as the HMAC input of the standard requires.
  for (int i = 7; i >= 0; --i) {
    msg[i] = static_cast<unsigned char>(step & 0xff);
    step >>= 8;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), msg, sizeof msg, mac, &len);
  // The offset is 0 to 15, so the four bytes read end at index 18 at most, within SHA-1's 20. The
  // mask 0x7f clears the top bit, keeping the number within 31 bits.
  const int off = mac[len - 1] & 0x0f;
  const std::uint32_t bin = ((mac[off] & 0x7fu) << 24) | (mac[off + 1] << 16) |
                            (mac[off + 2] << 8) | mac[off + 3];
  char code[8];
  // Leading zeros are kept: 1234 becomes "001234".
  std::snprintf(code, sizeof code, "%06u", bin % 1000000u);
  return code;
}

// `now` is a step number as totpCode takes it, not seconds. The step before and the one after are
// accepted too, and the one that matched is returned.
std::optional<std::int64_t> totpMatch(const std::string& secret, const std::string& code,
                                      std::int64_t now) {
  std::string digits;
  for (char c : code)
    if (c != ' ') digits += c;
  if (digits.size() != 6) return std::nullopt;
  for (std::int64_t step : {now - 1, now, now + 1}) {
    const std::string want = totpCode(secret, step);
    if (CRYPTO_memcmp(want.data(), digits.data(), 6) == 0) return step;
  }
  return std::nullopt;
}

SecretBox SecretBox::fromKeyFile(const std::string& path) {
  std::array<unsigned char, 32> key{};
  std::ifstream in(path);
  std::string text;
  if (in) {
    std::getline(in, text);
  } else {
    const Bytes fresh = random(32);
    text = hex(fresh.data(), fresh.size());
    // The umask makes the new file readable by its owner only. It belongs to the whole process, so
    // it is put back right after.
    const mode_t old = ::umask(077);
    std::ofstream out(path);
    out << text << "\n";
    out.close();
    ::umask(old);
    // Tested after close(), because a failed write may only show when the buffer is flushed.
    if (!out) throw std::runtime_error("Schlüsseldatei " + path + " lässt sich nicht anlegen");
  }
  if (text.size() != 64) throw std::runtime_error("Schlüsseldatei " + path + " ist beschädigt");
  for (std::size_t i = 0; i < 32; ++i)
    key[i] = static_cast<unsigned char>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
  return SecretBox(key);
}

std::string SecretBox::seal(const std::string& secret) const {
  if (!key_) return "plain:" + base64Encode(secret);
  // GCM must never use a nonce twice under one key, so each call draws a new one.
  const Bytes nonce = random(12);
  std::string out(secret.size(), '\0');
  unsigned char tag[16];
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key_->data(), nonce.data()) == 1 &&
            EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                              reinterpret_cast<const unsigned char*>(secret.data()),
                              static_cast<int>(secret.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx, nullptr, &len) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) throw std::runtime_error("Verschlüsselung fehlgeschlagen");
  // Layout: 12 bytes nonce, the ciphertext as long as the secret, 16 bytes tag. open() relies on
  // these places; a 5-byte secret makes 33 bytes before base64.
  std::string all(nonce.begin(), nonce.end());
  all += out;
  all.append(reinterpret_cast<const char*>(tag), 16);
  return "gcm:" + base64Encode(all);
}

std::string SecretBox::open(const std::string& sealed) const {
  // Values sealed without a key stay readable once a key is set; the reverse throws.
  if (sealed.starts_with("plain:")) {
    const Bytes b = base64Decode(sealed.substr(6));
    return std::string(b.begin(), b.end());
  }
  if (!sealed.starts_with("gcm:") || !key_)
    throw std::runtime_error("Geheimnis ohne den Serverschlüssel nicht lesbar");
  const Bytes all = base64Decode(sealed.substr(4));
  // 28 is nonce plus tag, the size an empty secret has.
  if (all.size() < 28) throw std::runtime_error("Geheimnis beschädigt");
  std::string out(all.size() - 28, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  Bytes tag(all.end() - 16, all.end());
  // The tag must be set before the final call, which checks it. Until that succeeds `out` is
  // unverified, so a failure throws instead of returning it.
  bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key_->data(), all.data()) == 1 &&
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                              all.data() + 12, static_cast<int>(out.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx, nullptr, &len) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) throw std::runtime_error("Geheimnis passt nicht zum Serverschlüssel");
  return out;
}

}  // namespace korvane::server
