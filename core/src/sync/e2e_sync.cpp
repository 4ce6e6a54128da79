#include "core/src/sync/e2e_sync.h"

#include "core/src/base/errors.h"
#include "core/src/base/model.h"
#include "core/src/base/parallel.h"
#include "core/src/sales/books.h"

namespace korvane {
namespace {

// A document number as a server may give it: a short line of text.
bool plausibleNumber(const Json& number) {
  if (!number.is_string()) return false;
  const std::string& text = number.get_ref<const std::string&>();
  if (text.empty() || text.size() > 64) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

constexpr const char* kPlainRefused =
    ": unverschlüsselter Datensatz vom Server abgelehnt (Ende-zu-Ende-Verschlüsselung ist "
    "eingerichtet)";
constexpr const char* kUnsealedDeletion =
    ": unversiegelte Löschung vom Server abgelehnt (Ende-zu-Ende-Verschlüsselung ist "
    "eingerichtet)";

}  // namespace

E2eSyncApi::E2eSyncApi(std::string serverUrl, std::optional<std::string> token,
                       std::shared_ptr<HttpExchange> client, FirmKey key)
    : SyncApi(std::move(serverUrl), std::move(token), std::move(client)), key_(std::move(key)) {}

std::unique_ptr<E2eSyncApi> E2eSyncApi::over(const SyncApi& api, FirmKey key) {
  return std::make_unique<E2eSyncApi>(api.serverUrl(), api.token(), api.client(), std::move(key));
}

bool E2eSyncApi::exempt(const std::string& entity, const std::string& id) {
  return (entity == "settings" && id == "e2e") || entity == "keyshares";
}

SyncChange E2eSyncApi::_seal(SyncChange change) const {
  if (exempt(change.entity, change.id)) return change;
  if (!change.version) throw ArgumentError("Änderung ohne Fassung: " + change.key());
  change.data = change.isDeletion()
                    ? key_.sealDeletion(change.entity, change.id, *change.version)
                    : key_.seal(change.entity, change.id, change.data, *change.version);
  return change;
}

std::optional<SyncChange> E2eSyncApi::_open(SyncChange change) const {
  if (exempt(change.entity, change.id)) return change;
  if (change.isDeletion()) throw SyncException(change.key() + kUnsealedDeletion, 0);
  if (!isEnvelope(change.data)) {
    // The server's own numbering record: numbers come only in the answer
    // to a finalisation, and nothing else of the firm's settings from it.
    if (change.entity == "settings" && change.id == "company") return std::nullopt;
    throw SyncException(change.key() + kPlainRefused, 0);
  }
  OpenedRecord opened;
  try {
    opened = key_.openRecord(change.entity, change.id, change.data);
  } catch (const std::exception& e) {
    // Broken envelopes of every kind, short sealed entries included.
    throw SyncException(change.key() + ": " + e.what(), 0);
  }
  change.data = std::move(opened.data);
  change.version = std::move(opened.version);
  change.prepared = opened.prepared;
  return change;
}

void E2eSyncApi::_openAll(std::vector<SyncChange>& changes, std::vector<SetAside>& setAside) const {
  const std::size_t n = changes.size();
  std::vector<std::optional<SyncChange>> opened(n);
  std::vector<std::optional<SetAside>> refused(n);
  // Envelopes open each on their own: a page on several threads.
  forBlocks(
      n, 8,
      [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          SyncChange& c = changes[i];
          SetAside aside{
              .entity = c.entity, .id = c.id, .seq = c.seq, .device = c.device, .name = c.key()};
          try {
            opened[i] = _open(std::move(c));
          } catch (const SyncException& e) {
            std::string reason = e.what();
            if (reason.starts_with(aside.name + ": ")) reason.erase(0, aside.name.size() + 2);
            aside.reason = std::move(reason);
            refused[i] = std::move(aside);
          }
        }
      },
      8);
  changes.clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (opened[i]) changes.push_back(std::move(*opened[i]));
    if (refused[i]) setAside.push_back(std::move(*refused[i]));
  }
}

std::optional<SalesDoc> E2eSyncApi::_numbered(const SyncChange& change) const {
  if (change.entity != "documents" || change.isDeletion() || !isEnvelope(change.data))
    return std::nullopt;
  try {
    OpenedRecord opened = key_.openRecord("documents", change.id, change.data);
    if (!opened.prepared || !plausibleNumber(field(opened.data, "number"))) return std::nullopt;
    SalesDoc doc = SalesDoc::fromJson(opened.data);
    if (doc.id != change.id || !doc.finalizedAt) return std::nullopt;
    return doc;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

PushRequest E2eSyncApi::pushRequest(const std::string& device, std::int64_t baseSeq,
                                    std::vector<SyncChange> changes) const {
  // Records seal each on their own: a first upload's batches on several threads.
  forBlocks(
      changes.size(), 64,
      [&](std::size_t, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) changes[i] = _seal(std::move(changes[i]));
      },
      64);
  return SyncApi::pushRequest(device, baseSeq, std::move(changes));
}

QCoro::Task<std::vector<SyncChange>> E2eSyncApi::finalize(std::string device, SalesDoc doc,
                                                          CompanySettings settings) {
  // Copies: the caller's document and settings stay as they are.
  Books books(std::move(settings));
  books.finalize(doc);
  const std::string id = doc.id;
  Json envelope = key_.sealPrepared(id, doc.toJson());
  std::string request = finalizeKey(id);
  std::vector<SyncChange> answer =
      co_await finalizeRaw(std::move(device), std::move(envelope), std::move(request));
  // After a lost answer the server gives its first answer again: the
  // document as this device prepared it then, with the same number.
  std::vector<SyncChange> out;
  for (const SyncChange& c : answer)
    if (c.id == id)
      if (auto numbered = _numbered(c)) {
        out.push_back(SyncChange{.entity = "documents", .id = id, .data = numbered->toJson()});
        break;
      }
  if (!out.empty() && publish) co_await publish(out);
  co_return out;
}

QCoro::Task<std::vector<SyncChange>> E2eSyncApi::cancel(std::string device, std::string id,
                                                        CompanySettings settings, SalesDoc doc) {
  Books books(std::move(settings));
  SalesDoc storno = books.cancel(doc);
  Json envelope = key_.sealPrepared(storno.id, storno.toJson());
  std::string request = cancelKey(id);
  std::vector<SyncChange> answer =
      co_await cancelRaw(std::move(device), id, std::move(envelope), std::move(request));
  // The cancellation first; the server's mark on the cancelled document is
  // not taken: this device marks it and seals it.
  std::vector<SyncChange> out;
  if (!answer.empty())
    if (auto numbered = _numbered(answer.front()); numbered && numbered->cancelsId == id) {
      doc.cancelledById = numbered->id;
      out.push_back(
          SyncChange{.entity = "documents", .id = numbered->id, .data = numbered->toJson()});
      out.push_back(SyncChange{.entity = "documents", .id = id, .data = doc.toJson()});
    }
  if (!out.empty() && publish) co_await publish(out);
  co_return out;
}

Json E2eSyncApi::settingsRecord(const FirmKey& key) {
  Json j = Json::object();
  j["enabled"] = true;
  j["keyId"] = key.keyId();
  j["check"] = key.checkValue();
  j["since"] = LocalDateTime::nowUtc().toIso();
  return j;
}

std::string E2eSyncApi::keyShareId(const SealedPublicKey& publicKey) {
  std::string digits;
  for (char c : publicKey.safetyNumber())
    if (c != ' ') digits += c;
  return digits;
}

SyncChange E2eSyncApi::keyShareFor(const FirmKey& key, const SealedIdentity& identity,
                                   const SealedPublicKey& publicKey) {
  Bytes file = seal(key.bytes(), "firmenschluessel", {publicKey}, identity);
  Json data = Json::object();
  data["sealed"] = base64Encode(file);
  data["for"] = publicKey.name;
  return SyncChange{.entity = "keyshares", .id = keyShareId(publicKey), .data = std::move(data)};
}

std::pair<FirmKey, SealedPublicKey> E2eSyncApi::openKeyShare(const Json& data,
                                                             const SealedIdentity& identity) {
  Bytes file = base64Decode(readText(data, "sealed"));
  SealedFile opened = openSealed(file, identity);
  FirmKey key = FirmKey::fromBytes(opened.bytes);
  wipeBytes(opened.bytes);
  return {std::move(key), std::move(opened.sender)};
}

}  // namespace korvane
