#pragma once

// The sync client once end-to-end encryption is set up: every outgoing
// record is sealed under the firm key, every incoming one opened, so the
// server stores and forwards envelopes only. Finalising and cancelling
// prepare the document here; the server fills in number, time and status.
// Beside it the two records that set up and spread the encryption: the
// encryption record ("settings"/"e2e") and key shares (store "keyshares").

#include <memory>
#include <utility>

#include "core/src/sync/e2e.h"
#include "core/src/sync/sealed.h"
#include "core/src/sync/sync.h"

namespace korvane {

class E2eSyncApi : public SyncApi {
 public:
  E2eSyncApi(std::string serverUrl, std::optional<std::string> token,
             std::shared_ptr<HttpExchange> client, FirmKey key);
  // The encrypting client on the same server, token and HTTP client.
  static std::unique_ptr<E2eSyncApi> over(const SyncApi& api, FirmKey key);

  QCoro::Task<PushResult> push(std::string device, std::int64_t baseSeq,
                               std::vector<SyncChange> changes) override;
  // A plain record (other than the company's numbers) or an envelope that
  // does not open fails the whole pull with a SyncException naming it.
  QCoro::Task<PullResult> pull(std::int64_t since) override;
  QCoro::Task<std::vector<SyncChange>> finalize(std::string device, SalesDoc doc,
                                                CompanySettings settings) override;
  QCoro::Task<std::vector<SyncChange>> cancel(std::string device, std::string id,
                                              CompanySettings settings, SalesDoc doc) override;

  // {"enabled", "keyId", "check", "since"}
  static Json settingsRecord(const FirmKey& key);
  // The key's safety number without its blanks: 30 digits.
  static std::string keyShareId(const SealedPublicKey& publicKey);
  static SyncChange keyShareFor(const FirmKey& key, const SealedIdentity& identity,
                                const SealedPublicKey& publicKey);
  // The firm key and who sent it; the sealed file's errors pass unchanged.
  static std::pair<FirmKey, SealedPublicKey> openKeyShare(const Json& data,
                                                          const SealedIdentity& identity);

  // Records that always travel unsealed.
  static bool exempt(const std::string& entity, const std::string& id);
  SyncChange _seal(SyncChange change) const;
  SyncChange _open(SyncChange change) const;
  std::vector<SyncChange> _openAll(std::vector<SyncChange> changes) const;

 private:
  FirmKey key_;
};

}  // namespace korvane
