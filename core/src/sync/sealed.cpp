/*
 * Encrypts a byte block and its file name for several public keys, signs the result and opens it
 * again. seal() encrypts the content once under a random file key and wraps that key separately
 * for each recipient; openSealed() checks layout, header, version and signature before it looks
 * for its own entry and decrypts. The layout is magic, header length, JSON header, AES-GCM output,
 * signature, and both functions must agree on every byte of it. Public keys and identities are
 * also read from and written to JSON text here, and key pairs are built from their secret halves.
 */
#include "core/src/sync/sealed.h"

#include <cstring>

#include "core/src/base/errors.h"
#include "core/src/base/model.h"
#include "core/src/base/text.h"
#include "core/src/sync/sync_json.h"

namespace korvane {
namespace {

namespace seal = sealed_labels;

// The length of seal::magic with its line break. The header's length takes the next four bytes, so
// the header itself starts at 21 + 4 = 25.
constexpr std::size_t kMagic = 21;
constexpr std::size_t kHeaderAt = 25;
constexpr std::size_t kSignature = 64;
// Magic, header length, tag and signature: the least a file can hold.
constexpr std::uint64_t kFrame = kHeaderAt + kGcmTag + kSignature;

[[noreturn]] void fail(const char* message) { throw FormatError(message); }

Bytes key32(const Json& j, const char* key) {
  Bytes b = base64Decode(readText(j, key));
  if (b.size() != 32) fail("Schlüssel unvollständig.");
  return b;
}

void append(Bytes& out, ByteView b) { out.insert(out.end(), b.begin(), b.end()); }

// Both public keys go into the salt, ephemeral first, which ties the wrapping key to this one
// pair. Sealing and opening must keep the same order or they derive different keys.
Bytes wrappingKeyInput(ByteView ephemeralPublic, ByteView recipientPublic) {
  Bytes salt(ephemeralPublic.begin(), ephemeralPublic.end());
  append(salt, recipientPublic);
  return salt;
}

// Both sides arrive at the same key: seal() computes `shared` from the ephemeral secret and the
// recipient's public key, unwrap() from the recipient's secret and the ephemeral public key.
SecretBytes wrappingKey(ByteView shared, ByteView ephemeralPublic, ByteView recipientPublic) {
  return hkdfSha256(shared, wrappingKeyInput(ephemeralPublic, recipientPublic),
                    bytesOf(seal::wrap), 32);
}

// A `size` of 0 accepts any length. Whatever is missing, of the wrong type or undecodable gives
// none instead of an exception, so one malformed entry does not stop openSealed() from trying the
// next.
std::optional<Bytes> decodedField(const Json& entry, const char* key, std::size_t size) {
  if (!entry.is_object()) return std::nullopt;
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  try {
    Bytes b = base64Decode(it->get_ref<const std::string&>());
    if (size && b.size() != size) return std::nullopt;
    return b;
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

// The file key of one recipient entry, none when it is not ours.
std::optional<SecretBytes> unwrap(const Json& entry, const SealedIdentity& identity) {
  auto eph = decodedField(entry, "eph", 32);
  auto nonce = decodedField(entry, "nonce", kGcmNonce);
  auto wrapped = decodedField(entry, "key", 0);
  if (!eph || !nonce || !wrapped || wrapped->size() < kGcmTag) return std::nullopt;
  try {
    SecretBytes shared = x25519Shared(identity.x(), *eph);
    SecretBytes key = wrappingKey(shared, *eph, identity.publicKey().x);
    auto fileKey = aesGcmOpen(key, *nonce, bytesOf(seal::magic), *wrapped);
    if (!fileKey || fileKey->size() != 32) return std::nullopt;
    SecretBytes out(*fileKey);
    // `out` keeps its own copy of the file key; the plain one is overwritten before it is freed.
    wipeBytes(*fileKey);
    return out;
  } catch (const std::exception&) {
    return std::nullopt;  // a key of small order, for instance
  }
}

}  // namespace

// ---- Public keys ----

SealedPublicKey SealedPublicKey::fromJson(const Json& j) {
  SealedPublicKey k;
  k.name = readText(j, "n");
  k.x = key32(j, "x");
  k.e = key32(j, "e");
  return k;
}

Json SealedPublicKey::toJson() const {
  Json j = Json::object();
  j["n"] = name;
  j["x"] = base64Encode(x);
  j["e"] = base64Encode(e);
  return j;
}

std::string SealedPublicKey::code() const {
  const std::string text = toJson().dump();
  return std::string(seal::codePrefix) + base64UrlEncode(Bytes(text.begin(), text.end()));
}

SealedPublicKey SealedPublicKey::parse(std::string_view text) {
  std::string compact;
  for (std::size_t i = 0; i < text.size();) {
    // spaceAt gives the length in bytes of the white space at `i`, or 0, so a space of several
    // bytes is skipped whole.
    if (std::size_t n = spaceAt(text, i)) {
      i += n;
      continue;
    }
    compact += text[i++];
  }
  if (!compact.starts_with(seal::codePrefix))
    fail("Das ist kein Korvane-Schlüssel (beginnt mit KORVANE-SCHLUESSEL-1:).");
  const char* damaged = "Der Schlüssel ist beschädigt oder unvollständig kopiert.";
  Bytes raw = base64UrlDecode(std::string_view(compact).substr(seal::codePrefix.size()));
  const std::string json = textOf(raw);
  if (!isValidUtf8(json)) fail(damaged);
  auto value = parseAnswerJson(json);
  if (!value || !value->is_object()) fail(damaged);
  try {
    return fromJson(*value);
  } catch (const FormatError&) {
    // The message about an incomplete key passes as it is; other failures become the general one
    // about a damaged code.
    throw;
  } catch (const std::exception&) {
    fail(damaged);
  }
}

// Hashes the label and both keys, then runs 5200 rounds of SHA-512 that each take in the keys
// again, and turns the first 30 bytes of the digest into digits. The name is not part of it, so
// renaming keeps the number. Any change to the label, the order of the keys or the number of
// rounds would change every safety number.
std::string SealedPublicKey::safetyNumber() const {
  Bytes k = e;
  append(k, x);
  Bytes d{0, 0};
  append(d, bytesOf(seal::safety));
  append(d, k);
  for (int i = 0; i < 5200; ++i) {
    append(d, k);
    d = sha512(d);
  }
  std::string out;
  for (std::size_t g = 0; g < 6; ++g) {
    std::uint64_t v = 0;
    for (std::size_t b = 0; b < 5; ++b) v = (v << 8) | d[5 * g + b];
    // Five bytes make one group, padded on the left: a remainder of 42 becomes "00042".
    std::string digits = std::to_string(v % 100000);
    if (g > 0) out += ' ';
    out += std::string(5 - digits.size(), '0') + digits;
  }
  return out;
}

// A short hint for finding one's own entry in a header, not a proof: whether the entry fits is
// decided by unwrap().
std::string SealedPublicKey::_fingerprint() const {
  Bytes h = sha256(x);
  return base64Encode(Bytes(h.begin(), h.begin() + 8));
}

bool SealedPublicKey::sameKey(const SealedPublicKey& other) const {
  // Both comparisons run whole; `e` only counts when the `x` keys agree.
  const bool sameX = sameBytes(x, other.x);
  const bool sameE = sameBytes(e, other.e);
  return sameX && sameE;
}

// ---- Identities ----

SealedIdentity SealedIdentity::generate(const std::string& name) {
  return _from(name, randomSecret(32), randomSecret(32));
}

// The public halves are computed from the secret ones, so a stored or renamed identity cannot
// carry a public key that does not match.
SealedIdentity SealedIdentity::_from(const std::string& name, ByteView x, ByteView e) {
  if (x.size() != 32 || e.size() != 32) fail("Schlüssel unvollständig.");
  SealedIdentity id;
  id.x_ = SecretBytes(x);
  id.e_ = SecretBytes(e);
  id.publicKey_.name = name;
  id.publicKey_.x = x25519PublicKey(x);
  id.publicKey_.e = ed25519PublicKey(e);
  return id;
}

SealedIdentity SealedIdentity::fromSecret(std::string_view text) {
  auto value = parseAnswerJson(text);
  if (!value || !value->is_object()) fail("Die gespeicherte Identität ist nicht lesbar.");
  try {
    Bytes x = base64Decode(readText(*value, "x"));
    Bytes e = base64Decode(readText(*value, "e"));
    SealedIdentity id = _from(readText(*value, "n"), x, e);
    // The identity holds its own copies by now, so the decoded bytes are overwritten.
    wipeBytes(x);
    wipeBytes(e);
    return id;
  } catch (const std::exception&) {
    fail("Die gespeicherte Identität ist nicht lesbar.");
  }
}

std::string SealedIdentity::toSecret() const {
  Json j = Json::object();
  j["v"] = 1;
  j["n"] = name();
  j["x"] = base64Encode(x_.data(), x_.size());
  j["e"] = base64Encode(e_.data(), e_.size());
  return j.dump();
}

// ---- Files ----

bool isSealed(ByteView bytes) {
  // The size is tested first so that memcmp never reads past the end. The magic alone, with
  // nothing after it, does not count as sealed.
  return bytes.size() >= kMagic + 1 && std::memcmp(bytes.data(), seal::magic.data(), kMagic) == 0;
}

Bytes seal(ByteView data, std::string_view name, const std::vector<SealedPublicKey>& recipients,
           const SealedIdentity& identity) {
  // The name's length is stored in two bytes below, which hold at most 65535.
  if (name.size() > 65535) throw ArgumentError("Dateiname zu lang");
  // The sender's own key comes first, so the sender can open the file later. The loop then drops
  // repeated keys, whatever names they carry.
  std::vector<const SealedPublicKey*> to{&identity.publicKey()};
  for (const SealedPublicKey& r : recipients) {
    bool known = false;
    for (const SealedPublicKey* t : to) known = known || t->sameKey(r);
    if (!known) to.push_back(&r);
  }
  SecretBytes fileKey = randomSecret(32);
  Json entries = Json::array();
  for (const SealedPublicKey* r : to) {
    // A fresh ephemeral key for each recipient makes each wrapping key different, even though all
    // of them wrap the same file key.
    SecretBytes eph = randomSecret(32);
    Bytes ephPublic = x25519PublicKey(eph);
    SecretBytes key = wrappingKey(x25519Shared(eph, r->x), ephPublic, r->x);
    Bytes nonce = randomBytes(kGcmNonce);
    Json entry = Json::object();
    entry["fp"] = r->_fingerprint();
    entry["eph"] = base64Encode(ephPublic);
    entry["nonce"] = base64Encode(nonce);
    entry["key"] = base64Encode(aesGcmSeal(key, nonce, bytesOf(seal::magic), fileKey));
    entries.push_back(std::move(entry));
  }
  Bytes contentNonce = randomBytes(kGcmNonce);
  Json header = Json::object();
  header["v"] = 1;
  header["created"] = LocalDateTime::nowUtc().toIso();
  header["sender"] = identity.publicKey().toJson();
  header["nonce"] = base64Encode(contentNonce);
  header["recipients"] = std::move(entries);
  const std::string headerText = header.dump();

  Bytes out(seal::magic.begin(), seal::magic.end());
  const auto h = static_cast<std::uint32_t>(headerText.size());
  // Four bytes, highest first: a header of 300 bytes is written as 0, 0, 1, 44.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(h >> shift));
  append(out, bytesOf(headerText));

  Bytes plain;
  plain.reserve(2 + name.size() + data.size());
  // The name travels inside the encrypted part, after its length in two bytes, highest first; the
  // data follows without a length of its own.
  plain.push_back(static_cast<std::uint8_t>(name.size() >> 8));
  plain.push_back(static_cast<std::uint8_t>(name.size() & 0xFF));
  append(plain, bytesOf(name));
  append(plain, data);
  // `out` holds magic, length and header at this point and is authenticated along with the
  // content. A content moved under another header does not open.
  Bytes sealed = aesGcmSeal(fileKey, contentNonce, out, plain);
  wipeBytes(plain);
  append(out, sealed);
  // Signed last, because the signature covers all bytes before it.
  Bytes signature = ed25519Sign(identity.e(), out);
  append(out, signature);
  return out;
}

SealedFile openSealed(ByteView bytes, const SealedIdentity& identity) {
  if (!isSealed(bytes)) fail("Keine versiegelte Korvane-Datei.");
  const std::uint64_t size = bytes.size();
  if (size < kFrame) fail("Datei unvollständig.");
  std::uint64_t h = 0;
  for (std::size_t i = kMagic; i < kHeaderAt; ++i) h = (h << 8) | bytes[i];
  // Computed in 64 bits: a length of up to four bytes plus the frame cannot wrap around, so a huge
  // value fails here instead of passing as a small one.
  if (size < h + kFrame) fail("Datei unvollständig.");
  const std::size_t headerEnd = kHeaderAt + static_cast<std::size_t>(h);

  Json header;
  SealedPublicKey sender;
  Bytes contentNonce;
  try {
    const std::string text = textOf(bytes.subspan(kHeaderAt, static_cast<std::size_t>(h)));
    auto value = isValidUtf8(text) ? parseAnswerJson(text) : std::nullopt;
    if (!value || !value->is_object()) throw FormatError("kein Objekt");
    header = std::move(*value);
    sender = SealedPublicKey::fromJson(field(header, "sender"));
    contentNonce = base64Decode(readText(header, "nonce"));
    if (contentNonce.size() != kGcmNonce) throw FormatError("Nonce");
  } catch (const std::exception&) {
    fail("Kopf der Datei beschädigt.");
  }
  // Sender and nonce were read before this, so a header of another version that lacks them is
  // reported as damaged, not as unknown.
  const Json& version = field(header, "v");
  if (!version.is_number_integer() || version.get<std::int64_t>() != 1)
    fail("Unbekannte Version, bitte Korvane aktualisieren.");
  // The key comes from the file's own header. A valid signature shows that the holder of that key
  // signed these bytes; whose key it is must be judged from the `sender` handed back.
  if (!ed25519Verify(sender.e, bytes.first(bytes.size() - kSignature), bytes.last(kSignature)))
    fail("Signatur ungültig: Die Datei wurde verändert oder ist beschädigt.");

  const std::string own = identity.publicKey()._fingerprint();
  std::optional<SecretBytes> fileKey;
  const Json& recipients = field(header, "recipients");
  if (recipients.is_array())
    for (const Json& entry : recipients) {
      // Eight bytes of fingerprint may coincide, so the search goes on past an entry that matches
      // but does not unwrap.
      if (!entry.is_object() || field(entry, "fp") != Json(own)) continue;
      if ((fileKey = unwrap(entry, identity))) break;
    }
  if (!fileKey) fail("Diese Datei ist nicht an diesen Schlüssel gerichtet.");

  auto plain = aesGcmOpen(*fileKey, contentNonce, bytes.first(headerEnd),
                          bytes.subspan(headerEnd, bytes.size() - kSignature - headerEnd));
  if (!plain || plain->size() < 2) fail("Inhalt beschädigt oder verändert.");
  // The check for two bytes above keeps the subtraction below from wrapping around. Bytes 1 and 44
  // mean a name of 300 bytes, so at least 302 must be there.
  const std::size_t n = (std::size_t((*plain)[0]) << 8) | (*plain)[1];
  if (n > plain->size() - 2) fail("Inhalt beschädigt oder verändert.");
  SealedFile file;
  file.name = lenientUtf8(textOf(ByteView(*plain).subspan(2, n)));
  file.bytes.assign(plain->begin() + 2 + static_cast<std::ptrdiff_t>(n), plain->end());
  wipeBytes(*plain);
  file.sender = std::move(sender);
  try {
    // The time is extra information: if it is missing or unreadable, the file still opens, just
    // without one.
    if (auto created = field(header, "created"); created.is_string())
      file.created = LocalDateTime::parse(created.get_ref<const std::string&>());
  } catch (const std::exception&) {
    file.created.reset();
  }
  return file;
}

}  // namespace korvane
