#include "core/src/sync/e2e.h"

#include <algorithm>
#include <array>

#include "core/src/base/errors.h"
#include "core/src/base/model.h"
#include "core/src/base/text.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sync/sync_json.h"

namespace korvane {
namespace {

namespace label = e2e_labels;

// Readable for the server; the first, third to fifth and seventh are bound
// to the sealed core, the others the server sets when it numbers.
constexpr std::array<const char*, 9> kDocReadable{"id",          "type",        "number",
                                                  "date",        "finalizedAt", "cancelsId",
                                                  "sourceDocId", "status",      "cancelledById"};
// What still changes after finalising, sealed apart so that "c" stays as it was.
constexpr std::array<const char*, 6> kDocMutable{"payments", "reminders",      "internalNote",
                                                 "sentAt",   "revenueAccount", "costCenter"};
constexpr std::array<const char*, 2> kCompanyReadable{"numberFormats", "nextNumbers"};

bool isCompany(const std::string& entity, const std::string& id) {
  return entity == "settings" && id == "company";
}

std::string fixedAad(const std::string& key, const Json& readable) {
  Json fixed = Json::array();
  for (const char* k : {"id", "type", "date", "cancelsId", "sourceDocId"})
    fixed.push_back(field(readable, k));
  return key + std::string(label::separator) + fixed.dump();
}

const std::string& sealedText(const Json& envelope, const char* key) {
  const Json& v = field(envelope, key);
  if (!v.is_string())
    throw TypeError("Umschlag ohne verschlüsselten Teil \"" + std::string(key) + "\"");
  return v.get_ref<const std::string&>();
}

const Json& asMap(const Json& v) {
  if (!v.is_object()) throw FormatError("Entschlüsselter Datensatz ist keine Map");
  return v;
}

// The keys in the order the record type writes them; keys it does not know
// (from a newer version) follow in their own order.
Json inKeyOrder(const Json& map, const Json& order) {
  Json out = Json::object();
  for (auto it = order.begin(); it != order.end(); ++it)
    if (auto found = map.find(it.key()); found != map.end()) out[it.key()] = *found;
  for (auto it = map.begin(); it != map.end(); ++it)
    if (!out.contains(it.key())) out[it.key()] = it.value();
  return out;
}

const Json& docKeyOrder() {
  static const Json order = SalesDoc{}.toJson();
  return order;
}

const Json& companyKeyOrder() {
  static const Json order = CompanySettings{}.toJson();
  return order;
}

}  // namespace

FirmKey FirmKey::generate() { return fromBytes(randomSecret(32)); }

FirmKey FirmKey::fromBytes(ByteView bytes) {
  if (bytes.size() != 32) throw FormatError("Firmenschlüssel muss 32 Byte lang sein.");
  FirmKey k;
  k.bytes_ = SecretBytes(bytes);
  k.contentKey_ = hkdfSha256(bytes, bytesOf(label::salt), bytesOf(label::contentInfo), 32);
  k.nonceKey_ = hkdfSha256(bytes, bytesOf(label::salt), bytesOf(label::nonceInfo), 32);
  // Sized up front: g++ 12 at -O2 misreads a growing insert here.
  Bytes labelled(label::keyId.size() + bytes.size());
  std::copy(label::keyId.begin(), label::keyId.end(), labelled.begin());
  std::copy(bytes.begin(), bytes.end(),
            labelled.begin() + static_cast<std::ptrdiff_t>(label::keyId.size()));
  Bytes h = sha256(labelled);
  wipeBytes(labelled);
  k.keyId_ = base64UrlEncode(Bytes(h.begin(), h.begin() + 9));
  return k;
}

std::string FirmKey::_seal(std::string_view aad, const Json& value) const {
  const std::string plain = value.dump();
  Bytes input(aad.begin(), aad.end());
  input.push_back(0);
  input.insert(input.end(), plain.begin(), plain.end());
  Bytes mac = hmacSha256(nonceKey_, input);
  wipeBytes(input);
  Bytes out(mac.begin(), mac.begin() + kGcmNonce);
  Bytes sealed = aesGcmSeal(contentKey_, out, bytesOf(aad), bytesOf(plain));
  out.insert(out.end(), sealed.begin(), sealed.end());
  return base64Encode(out);
}

Json FirmKey::_open(std::string_view aad, std::string_view text) const {
  Bytes raw = base64Decode(text);
  if (raw.size() < kGcmNonce + kGcmTag) throw FormatError("Verschlüsselter Text ist zu kurz.");
  ByteView all(raw);
  auto plain = aesGcmOpen(contentKey_, all.first(kGcmNonce), bytesOf(aad), all.subspan(kGcmNonce));
  if (!plain)
    throw FormatError(
        "Datensatz lässt sich nicht entschlüsseln: falscher Firmenschlüssel oder verändert.");
  const std::string json = textOf(*plain);
  wipeBytes(*plain);
  if (!isValidUtf8(json)) throw FormatError("Entschlüsselter Datensatz ist kein UTF-8.");
  auto value = parseAnswerJson(json);
  if (!value) throw FormatError("Entschlüsselter Datensatz ist kein JSON.");
  return std::move(*value);
}

Json FirmKey::seal(const std::string& entity, const std::string& id, const Json& data) const {
  const std::string key = entity + "/" + id;
  Json out = Json::object();
  out["_e2e"] = 1;
  if (entity == "documents") {
    Json doc = SalesDoc::fromJson(data).toJson();
    Json readable = Json::object();
    for (const char* k : kDocReadable) readable[k] = field(doc, k);
    Json changing = Json::object();
    for (const char* k : kDocMutable) changing[k] = field(doc, k);
    for (const char* k : kDocReadable) doc.erase(k);
    for (const char* k : kDocMutable) doc.erase(k);
    for (auto it = readable.begin(); it != readable.end(); ++it) out[it.key()] = it.value();
    out["c"] = _seal(fixedAad(key, readable), doc);
    out["m"] = _seal(key + std::string(label::mutableSuffix), changing);
    return out;
  }
  if (isCompany(entity, id)) {
    Json core = data;
    for (const char* k : kCompanyReadable)
      if (auto it = data.find(k); it != data.end()) {
        out[k] = *it;
        core.erase(k);
      }
    out["c"] = _seal(key, core);
    return out;
  }
  out["c"] = _seal(key, data);
  return out;
}

Json FirmKey::open(const std::string& entity, const std::string& id, const Json& data) const {
  if (!isEnvelope(data)) return data;
  const std::string key = entity + "/" + id;
  if (entity == "documents") {
    Json readable = Json::object();
    for (const char* k : kDocReadable) readable[k] = field(data, k);
    Json out = asMap(_open(fixedAad(key, readable), sealedText(data, "c")));
    const Json changing =
        asMap(_open(key + std::string(label::mutableSuffix), sealedText(data, "m")));
    for (auto it = changing.begin(); it != changing.end(); ++it) out[it.key()] = it.value();
    for (auto it = readable.begin(); it != readable.end(); ++it) out[it.key()] = it.value();
    return inKeyOrder(out, docKeyOrder());
  }
  Json out = asMap(_open(key, sealedText(data, "c")));
  if (isCompany(entity, id)) {
    for (const char* k : kCompanyReadable)
      if (auto it = data.find(k); it != data.end()) out[k] = *it;
    return inKeyOrder(out, companyKeyOrder());
  }
  return out;
}

std::string FirmKey::checkValue() const {
  return _seal(label::check, Json(std::string(label::checkText)));
}

bool FirmKey::matchesCheck(std::string_view text) const {
  try {
    Json v = _open(label::check, text);
    return v.is_string() && v.get_ref<const std::string&>() == label::checkText;
  } catch (const std::exception&) {
    return false;
  }
}

bool isEnvelope(const Json& data) {
  if (!data.is_object()) return false;
  auto it = data.find("_e2e");
  return it != data.end() && it->is_number_integer() && it->get<std::int64_t>() == 1;
}

}  // namespace korvane
