#include "core/src/sync/e2e_sync.h"

#include "core/src/base/model.h"
#include "core/src/sales/books.h"

namespace korvane {
namespace {

// The document as the server is to number it: number, time and status are
// the server's to set in the readable entries.
Json prepared(const SalesDoc& doc) {
  Json j = doc.toJson();
  j["number"] = nullptr;
  j["finalizedAt"] = nullptr;
  j["status"] = "draft";
  return j;
}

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
  if (change.isDeletion() || exempt(change.entity, change.id)) return change;
  change.data = key_.seal(change.entity, change.id, change.data);
  return change;
}

SyncChange E2eSyncApi::_open(SyncChange change) const {
  if (change.isDeletion() || exempt(change.entity, change.id)) return change;
  if (!isEnvelope(change.data)) {
    if (change.entity == "settings" && change.id == "company") {
      // The server's own numbering record: its numbers and nothing else.
      Json numbers = Json::object();
      for (const char* k : {"numberFormats", "nextNumbers"})
        if (auto it = change.data.find(k); it != change.data.end()) numbers[k] = *it;
      change.data = std::move(numbers);
      return change;
    }
    throw SyncException(change.key() +
                            ": unverschlüsselter Datensatz vom Server abgelehnt "
                            "(Ende-zu-Ende-Verschlüsselung ist eingerichtet)",
                        0);
  }
  try {
    change.data = key_.open(change.entity, change.id, change.data);
  } catch (const std::exception& e) {
    // Broken envelopes of every kind, short sealed entries included.
    throw SyncException(change.key() + ": " + e.what(), 0);
  }
  return change;
}

std::vector<SyncChange> E2eSyncApi::_openAll(std::vector<SyncChange> changes) const {
  for (SyncChange& c : changes) c = _open(std::move(c));
  return changes;
}

QCoro::Task<PushResult> E2eSyncApi::push(std::string device, std::int64_t baseSeq,
                                         std::vector<SyncChange> changes) {
  for (SyncChange& c : changes) c = _seal(std::move(c));
  co_return co_await SyncApi::push(std::move(device), baseSeq, std::move(changes));
}

QCoro::Task<PullResult> E2eSyncApi::pull(std::int64_t since) {
  PullResult r = co_await SyncApi::pull(since);
  r.changes = _openAll(std::move(r.changes));
  co_return r;
}

QCoro::Task<std::vector<SyncChange>> E2eSyncApi::finalize(std::string device, SalesDoc doc,
                                                          CompanySettings settings) {
  // Copies: the caller's document and settings stay as they are.
  Books books(std::move(settings));
  books.finalize(doc);
  Json envelope = key_.seal("documents", doc.id, prepared(doc));
  std::vector<SyncChange> changes = co_await finalizeRaw(std::move(device), std::move(envelope));
  co_return _openAll(std::move(changes));
}

QCoro::Task<std::vector<SyncChange>> E2eSyncApi::cancel(std::string device, std::string id,
                                                        CompanySettings settings, SalesDoc doc) {
  Books books(std::move(settings));
  SalesDoc storno = books.cancel(doc);
  Json envelope = key_.seal("documents", storno.id, prepared(storno));
  std::vector<SyncChange> changes =
      co_await cancelRaw(std::move(device), std::move(id), std::move(envelope));
  co_return _openAll(std::move(changes));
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
