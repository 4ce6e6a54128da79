#include "core/src/sync/e2e.h"

#include <algorithm>
#include <array>

#include "core/src/base/errors.h"
#include "core/src/base/json_sorted.h"
#include "core/src/base/model.h"
#include "core/src/base/text.h"
#include "core/src/model/company_settings.h"
#include "core/src/model/sales_doc.h"
#include "core/src/sync/sync_json.h"

namespace korvane {
namespace {

namespace label = e2e_labels;

// Readable for the server. The first, third to fifth and seventh are bound
// to the sealed core; in the first format the others were the server's to
// set, in the second "v" binds them all.
constexpr std::array<const char*, 9> kDocReadable{"id",          "type",        "number",
                                                  "date",        "finalizedAt", "cancelsId",
                                                  "sourceDocId", "status",      "cancelledById"};
// What still changes after finalising, sealed apart so that "c" stays as it was.
constexpr std::array<const char*, 6> kDocMutable{"payments", "reminders",      "internalNote",
                                                 "sentAt",   "revenueAccount", "costCenter"};

bool isCompany(const std::string& entity, const std::string& id) {
  return entity == "settings" && id == "company";
}

std::string fixedAad(const std::string& key, const Json& readable) {
  Json fixed = Json::array();
  for (const char* k : {"id", "type", "date", "cancelsId", "sourceDocId"})
    fixed.push_back(field(readable, k));
  return key + std::string(label::separator) + fixed.dump();
}

std::string second(std::string_view aad) {
  return std::string(label::secondFormat) + std::string(aad);
}

// What "v" binds: every readable entry, and the other sealed entries as
// they stand, so that none of them can be swapped for another's.
std::string bindingAad(const std::string& key, const Json& readable, const Json& c, const Json& m) {
  std::string aad = second(key);
  aad += label::versionSeparator;
  jsonEncodeSortedInto(aad, Json::array({readable, c, m}));
  return aad;
}

Json docReadable(const Json& from) {
  Json readable = Json::object();
  for (const char* k : kDocReadable) readable[k] = field(from, k);
  return readable;
}

// A prepared document binds number, time and status as a draft has them:
// the server fills those in.
Json preparedBinding(Json readable) {
  readable["number"] = nullptr;
  readable["finalizedAt"] = nullptr;
  readable["status"] = "draft";
  readable["prepared"] = true;
  return readable;
}

bool flag(const Json& envelope, const char* key) { return field(envelope, key) == Json(true); }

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

// Every entry a document's JSON form may hold, in its order: the opened
// document reads as the sealing device stored it.
const Json& docKeyOrder() {
  static const Json order = [] {
    SalesDoc d;
    d.buyerContactName = d.buyerContactEmail = d.buyerContactPhone = "x";
    d.deliveryStreet = "x";
    d.sourceGross = Decimal();
    d.revenueAccount = d.costCenter = "x";
    d.language = "en";
    return d.toJson();
  }();
  return order;
}

// The changeable entries the document's form leaves out while empty: the
// envelope names them null.
Json openedDoc(Json out) {
  for (const char* k : {"revenueAccount", "costCenter"})
    if (auto it = out.find(k); it != out.end() && it->is_null()) out.erase(it);
  return inKeyOrder(out, docKeyOrder());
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

namespace {

// The sealed parts of a document: readable entries, "c" (bound to the
// fixed entries; unchanged by payments and status) and "m".
struct DocParts {
  Json readable;
  std::string c;
  std::string m;
};

DocParts sealDoc(const FirmKey& k, const std::string& key, Json doc) {
  DocParts p{docReadable(doc), {}, {}};
  Json changing = Json::object();
  for (const char* f : kDocMutable) changing[f] = field(doc, f);
  for (const char* f : kDocReadable) doc.erase(f);
  for (const char* f : kDocMutable) doc.erase(f);
  p.c = k._seal(second(fixedAad(key, p.readable)), doc);
  p.m = k._seal(second(key + std::string(label::mutableSuffix)), changing);
  return p;
}

Json envelopeOf(const Json& readable, const DocParts* doc) {
  Json out = Json::object();
  out["_e2e"] = 2;
  for (auto it = readable.begin(); it != readable.end(); ++it) out[it.key()] = it.value();
  if (doc) {
    out["c"] = doc->c;
    out["m"] = doc->m;
  }
  return out;
}

}  // namespace

Json FirmKey::seal(const std::string& entity, const std::string& id, const Json& data,
                   const SyncVersion& version) const {
  const std::string key = entity + "/" + id;
  if (entity == "documents") {
    DocParts p = sealDoc(*this, key, SalesDoc::fromJson(data).toJson());
    Json out = envelopeOf(p.readable, &p);
    out["v"] = _seal(bindingAad(key, p.readable, p.c, p.m), version.toJson());
    return out;
  }
  Json readable = isCompany(entity, id) ? companyReadable(data) : Json::object();
  Json core = data;
  for (auto it = readable.begin(); it != readable.end(); ++it) core.erase(it.key());
  Json out = envelopeOf(readable, nullptr);
  out["c"] = _seal(second(key), core);
  out["v"] = _seal(bindingAad(key, readable, out["c"], nullptr), version.toJson());
  return out;
}

Json FirmKey::sealDeletion(const std::string& entity, const std::string& id,
                           const SyncVersion& version) const {
  const Json readable{{"deleted", true}};
  Json out = envelopeOf(readable, nullptr);
  out["v"] = _seal(bindingAad(entity + "/" + id, readable, nullptr, nullptr), version.toJson());
  return out;
}

Json FirmKey::sealPrepared(const std::string& id, const Json& data) const {
  const std::string key = "documents/" + id;
  Json doc = SalesDoc::fromJson(data).toJson();
  Json fixed = Json::object();
  fixed["finalizedAt"] = field(doc, "finalizedAt");
  fixed["status"] = field(doc, "status");
  const Json bound = preparedBinding(docReadable(doc));
  doc["number"] = nullptr;
  doc["finalizedAt"] = nullptr;
  doc["status"] = "draft";
  DocParts p = sealDoc(*this, key, std::move(doc));
  Json out = envelopeOf(p.readable, &p);
  out["prepared"] = true;
  out["v"] = _seal(bindingAad(key, bound, p.c, p.m), fixed);
  return out;
}

namespace {

// The first format: no version; number, time, status and cancellation
// readable and unbound.
Json openFirst(const FirmKey& k, const std::string& entity, const std::string& id,
               const Json& data) {
  const std::string key = entity + "/" + id;
  if (entity == "documents") {
    Json readable = docReadable(data);
    Json out = asMap(k._open(fixedAad(key, readable), sealedText(data, "c")));
    const Json changing =
        asMap(k._open(key + std::string(label::mutableSuffix), sealedText(data, "m")));
    for (auto it = changing.begin(); it != changing.end(); ++it) out[it.key()] = it.value();
    for (auto it = readable.begin(); it != readable.end(); ++it) out[it.key()] = it.value();
    return openedDoc(std::move(out));
  }
  Json out = asMap(k._open(key, sealedText(data, "c")));
  if (isCompany(entity, id)) {
    for (const char* f : kCompanyReadable)
      if (auto it = data.find(f); it != data.end()) out[f] = *it;
    return inKeyOrder(out, companyKeyOrder());
  }
  return out;
}

OpenedRecord openSecond(const FirmKey& k, const std::string& entity, const std::string& id,
                        const Json& data) {
  const std::string key = entity + "/" + id;
  OpenedRecord r;
  if (flag(data, "deleted")) {
    const Json readable{{"deleted", true}};
    r.version = SyncVersion::fromJson(
        k._open(bindingAad(key, readable, nullptr, nullptr), sealedText(data, "v")));
    return r;
  }
  if (entity == "documents") {
    const Json readable = docReadable(data);
    r.prepared = flag(data, "prepared");
    const std::string& c = sealedText(data, "c");
    const std::string& m = sealedText(data, "m");
    const Json bound = r.prepared ? preparedBinding(readable) : readable;
    const Json v = asMap(k._open(bindingAad(key, bound, c, m), sealedText(data, "v")));
    Json out = asMap(k._open(second(fixedAad(key, readable)), c));
    const Json changing = asMap(k._open(second(key + std::string(label::mutableSuffix)), m));
    for (auto it = changing.begin(); it != changing.end(); ++it) out[it.key()] = it.value();
    for (auto it = readable.begin(); it != readable.end(); ++it) out[it.key()] = it.value();
    if (r.prepared) {
      // What this device fixed; the readable number stays the server's.
      out["finalizedAt"] = field(v, "finalizedAt");
      out["status"] = field(v, "status");
    } else {
      r.version = SyncVersion::fromJson(v);
    }
    r.data = openedDoc(std::move(out));
    return r;
  }
  const Json readable = isCompany(entity, id) ? companyReadable(data) : Json::object();
  const std::string& c = sealedText(data, "c");
  r.version =
      SyncVersion::fromJson(k._open(bindingAad(key, readable, c, nullptr), sealedText(data, "v")));
  Json out = asMap(k._open(second(key), c));
  for (auto it = readable.begin(); it != readable.end(); ++it) out[it.key()] = it.value();
  r.data = isCompany(entity, id) ? inKeyOrder(out, companyKeyOrder()) : std::move(out);
  return r;
}

}  // namespace

OpenedRecord FirmKey::openRecord(const std::string& entity, const std::string& id,
                                 const Json& data) const {
  if (!isEnvelope(data)) return OpenedRecord{data};
  const std::int64_t format = data["_e2e"].get<std::int64_t>();
  if (format == 1) return OpenedRecord{openFirst(*this, entity, id, data)};
  if (format == 2) return openSecond(*this, entity, id, data);
  throw FormatError("Datensatz in einem neueren Format, bitte Korvane aktualisieren.");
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
  return it != data.end() && it->is_number_integer() && it->get<std::int64_t>() >= 1;
}

}  // namespace korvane
