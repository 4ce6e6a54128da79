#pragma once

// The sync client once end-to-end encryption is set up: every outgoing
// record is sealed under the firm key with its version, every incoming one
// opened, so the server stores and forwards envelopes only. Finalising and
// cancelling prepare the document here; the server gives the number, which
// only the asking device takes, and that device then seals the numbered
// document for the others.
// Beside it the two records that set up and spread the encryption: the
// encryption record ("settings"/"e2e") and key shares (store "keyshares").

#include <functional>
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

  // Every change needs its version (deletions too); the encryption record
  // and key shares go unsealed.
  PushRequest pushRequest(const std::string& device, std::int64_t baseSeq,
                          std::vector<SyncChange> changes) const override;
  // `pull` gives the opened changes with their versions. A plain record,
  // an unsealed deletion or an envelope that does not open is set aside
  // with its key and reason; the server's own numbering record is left
  // out, documents prepared for numbering come marked as such.
  QCoro::Task<std::vector<SyncChange>> finalize(std::string device, SalesDoc doc,
                                                CompanySettings settings) override;
  QCoro::Task<std::vector<SyncChange>> cancel(std::string device, std::string id,
                                              CompanySettings settings, SalesDoc doc) override;

  // Sends what a finalisation or cancellation fixed (the numbered document,
  // the cancelled one) to the other devices under new versions; the
  // repository sets it. Without one the changes are only given back.
  std::function<QCoro::Task<void>(std::vector<SyncChange>)> publish;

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
  // None for a change this device leaves out; SyncException naming the
  // record for one it refuses.
  std::optional<SyncChange> _open(SyncChange change) const;
  // Opens in place; refused changes move to `setAside`.
  void _openAll(std::vector<SyncChange>& changes, std::vector<SetAside>& setAside) const;
  // The document the server numbered in answer to this device's request:
  // a prepared envelope that opens, with a number. None otherwise.
  std::optional<SalesDoc> _numbered(const SyncChange& change) const;

 protected:
  // Page by page: a long pull never holds its envelopes beside what they open to.
  void _openPage(std::vector<SyncChange>& changes, std::vector<SetAside>& setAside) const override {
    _openAll(changes, setAside);
  }
  bool _opensPages() const override { return true; }

 private:
  FirmKey key_;
};

}  // namespace korvane
