#include "core/src/sync/db_crypt.h"

#include <openssl/sha.h>

#include <memory>

#include "core/src/base/errors.h"
#include "core/src/base/text.h"
#include "core/src/sync/crypto.h"

namespace korvane {
namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::size_t kNonce = 12;
constexpr std::size_t kTag = 16;

void requireKey(const Bytes& key) {
  if (key.size() != 32) throw ArgumentError("Schlüssel muss 32 Byte lang sein");
}

std::string_view trim(std::string_view s) {
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Matches ^K-[0-9A-Z]{4}: and gives its length (7) or 0.
std::size_t prefixLength(std::string_view s) {
  if (s.size() < 7 || s[0] != 'K' || s[1] != '-' || s[6] != ':') return 0;
  for (std::size_t i = 2; i < 6; ++i) {
    char c = s[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return 0;
  }
  return 7;
}

std::string chars20(std::uint32_t v) {
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kAlphabet[v & 31];
    v >>= 5;
  }
  return out;
}

std::string _checkGroup(std::string_view body) {
  std::uint32_t a = 0, b = 0;
  for (char c : body) {
    a = (a + static_cast<std::uint32_t>(kAlphabet.find(c)) + 1) % 1021;
    b = (b + a) % 1021;
  }
  return chars20((a * 1021 + b) % (1u << 20));
}

}  // namespace

Bytes newDbKey() { return randomBytes(32); }

std::string dbKeyId(const Bytes& key) {
  unsigned char h[SHA256_DIGEST_LENGTH];
  SHA256(key.data(), key.size(), h);
  return chars20((static_cast<std::uint32_t>(h[0]) << 12) |
                 (static_cast<std::uint32_t>(h[1]) << 4) | (h[2] >> 4));
}

std::string withDbKeyId(const Bytes& key, std::string_view text) {
  return "K-" + dbKeyId(key) + ":" + std::string(text);
}

std::optional<std::string> dbKeyIdOfLine(std::string_view line) {
  line = trim(line);
  if (prefixLength(line) == 0) return std::nullopt;
  return std::string(line.substr(2, 4));
}

std::string encryptDbLine(const Bytes& key, std::string_view plain) {
  requireKey(key);
  Bytes out = randomBytes(kNonce);
  Bytes sealed = aesGcmSeal(key, out, {}, bytesOf(plain));
  out.insert(out.end(), sealed.begin(), sealed.end());
  return base64Encode(out);
}

std::string decryptDbLine(const Bytes& key, std::string_view line) {
  requireKey(key);
  line = trim(line);
  line.remove_prefix(prefixLength(line));
  Bytes raw = base64Decode(line);  // its FormatError passes unchanged
  if (raw.size() < kNonce + kTag) {
    throw FormatError("Datensatz nicht lesbar: zu kurz (" + std::to_string(raw.size()) + " Byte)");
  }
  ByteView all(raw);
  auto plain = aesGcmOpen(key, all.first(kNonce), {}, all.subspan(kNonce));
  if (!plain) throw FormatError("Falscher Schlüssel oder Datensatz beschädigt.");
  std::string text = textOf(*plain);
  if (!isValidUtf8(text)) throw FormatError("Ungültiges UTF-8");
  return text;
}

std::string recoveryCodeOf(const Bytes& key) {
  requireKey(key);
  std::string body;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint8_t b : key) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      body += kAlphabet[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) body += kAlphabet[(buffer << (5 - bits)) & 31];
  std::string code;
  for (std::size_t i = 0; i < body.size(); i += 4) {
    code += body.substr(i, 4);
    code += '-';
  }
  return code + _checkGroup(body);
}

Bytes keyFromRecoveryCode(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c == '-' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
      continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    s += c;
  }
  if (codePointCount(s) != 56) {
    throw FormatError("Der Wiederherstellungsschlüssel hat 14 Gruppen zu je 4 Zeichen.");
  }
  std::string_view body = std::string_view(s).substr(0, 52);
  for (char c : body) {
    if (kAlphabet.find(c) == std::string_view::npos) {
      throw FormatError("Ungültiges Zeichen im Wiederherstellungsschlüssel.");
    }
  }
  if (_checkGroup(body) != std::string_view(s).substr(52)) {
    throw FormatError("Tippfehler im Wiederherstellungsschlüssel (Prüfgruppe passt nicht).");
  }
  Bytes key;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : body) {
    buffer = (buffer << 5) | static_cast<std::uint32_t>(kAlphabet.find(c));
    bits += 5;
    if (bits >= 8) {
      key.push_back(static_cast<std::uint8_t>((buffer >> (bits - 8)) & 0xFF));
      bits -= 8;
    }
  }
  key.resize(32);
  return key;
}

}  // namespace korvane
