#pragma once

// The records of the sync protocol and the reading of the server's answers:
// plain C++, so that the fuzz build takes them without the network layer.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/base/dates.h"
#include "core/src/base/json.h"
#include "core/src/base/model.h"
#include "core/src/sync/roles.h"

namespace korvane {

// The version of one record as the device that wrote it sealed it: a
// counter that only grows, and that device. Ordered by counter, then device,
// so that every device picks the same of two changes made at once.
struct SyncVersion {
  std::int64_t n = 0;
  std::string device{};
  // Sealed beside the version: how many of its changes the server had taken
  // from that device in log `log` before this one went out. A device that
  // has seen fewer of them knows the server left some out, however the
  // server numbers its log. None from devices that did not count yet.
  std::optional<std::int64_t> taken{};
  std::string log{};

  // The version alone: counter, then device.
  friend bool operator==(const SyncVersion& a, const SyncVersion& b) {
    return a.n == b.n && a.device == b.device;
  }
  friend std::strong_ordering operator<=>(const SyncVersion& a, const SyncVersion& b) {
    if (auto c = a.n <=> b.n; c != 0) return c;
    return a.device <=> b.device;
  }
  // {"n": counter, "d": device, "t": taken, "l": log}; FormatError unless
  // n ≥ 1 and d a text. "t" and "l" are read where they are well formed.
  static SyncVersion fromJson(const Json& j);
  Json toJson() const;
};

// A record the server holds in parts (core/src/sync/record_parts.h): its
// upload, how many parts, the whole's size and SHA-256 in lower-case hex.
struct RecordParts {
  std::string upload{};
  std::int64_t count = 0;
  std::int64_t bytes = 0;
  std::string sha256{};

  // {"upload", "count", "bytes", "sha256"}; FormatError unless each is there
  // and plausible.
  static RecordParts fromJson(const Json& j);
  Json toJson() const;
};

// One change of one record; data null is a deletion.
struct SyncChange {
  std::string entity{};
  std::string id{};
  Json data = nullptr;
  std::int64_t seq = 0;
  std::string device{};
  std::string user{};
  LocalDateTime at = LocalDateTime::nowUtc();
  // Outgoing: the version it is sealed with. Incoming: the version its
  // envelope was sealed with; none for a plain record or an envelope of the
  // first format, which carried none.
  std::optional<SyncVersion> version{};
  // Incoming: a document another device sent to be numbered, as the server
  // numbered it. Only the asking device takes that number, from the answer
  // to its request; in the log it is no change of the document.
  bool prepared = false;
  // Incoming: a record the server holds in parts, its data still to be
  // fetched; the pull fetches every such record before it hands it on.
  std::optional<RecordParts> parts{};

  // entity + "/" + id: the outbox key, and how the server names the change.
  std::string key() const { return entity + "/" + id; }
  // A record in parts not fetched yet is none.
  bool isDeletion() const { return data.is_null() && !parts; }

  static SyncChange fromJson(const Json& j);
  // The same, taking the data instead of copying it (only once it read).
  static SyncChange fromJson(Json&& j);
  Json toJson() const;
  // Lets the server store the change once however often it is sent:
  // key, version and device. None without a version.
  std::optional<std::string> idempotencyKey() const;
};

struct SyncUser {
  std::string id{};
  std::string email{};
  std::string name{};
  Role role = Role::taxAdvisor;
  bool active = true;
  bool totp = false;

  // A role name the program does not know reads as taxAdvisor, the one
  // without any writing right.
  static SyncUser fromJson(const Json& j);
  Json toJson() const;
};

// The login of this device at one server. The token lives in the
// credential store: toJson leaves it out, fromJson takes it when an older
// record still holds it.
struct SyncSession {
  std::string serverUrl{};
  std::string token{};
  std::string deviceId = newId();
  SyncUser user{};
  std::int64_t lastSeq = 0;
  std::optional<LocalDateTime> lastSync{};
  std::optional<std::string> logId{};

  static SyncSession fromJson(const Json& j);
  Json toJson() const;
};

struct PushResult {
  std::int64_t accepted = 0;
  std::vector<std::string> rejected{};   // each "<key>:" + the server's reason
  std::vector<std::string> conflicts{};  // changes that met a newer one of another device
};

// One request to the sync server failed; status 0 without a usable answer
// or when the failure arose on this device.
class SyncException : public std::runtime_error {
 public:
  SyncException(const std::string& message, int status)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// "Unerwartete Antwort des Servers: " + what is wrong, status 0.
SyncException unexpectedAnswer(const std::string& what);

// The server is busy and named when to come back (503 with Retry-After):
// nothing of the request was taken, it goes again after `retryAfter`.
class SyncBusy : public SyncException {
 public:
  SyncBusy(const std::string& message, std::chrono::seconds retryAfter)
      : SyncException(message, 503), retryAfter_(retryAfter) {}
  std::chrono::seconds retryAfter() const { return retryAfter_; }

 private:
  std::chrono::seconds retryAfter_;
};

// A typed reading of an answer; its type errors become the server's fault.
template <class F>
auto readAnswer(F&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const SyncException&) {
    throw;
  } catch (const std::exception& e) {
    throw unexpectedAnswer(e.what());
  }
}

// A change of an answer that this device does not take: kept apart, named,
// with the reason; the rest of the answer goes on.
struct SetAside {
  std::string entity{};  // empty when the change named no record readably
  std::string id{};
  std::int64_t seq = 0;  // 0 when unreadable
  std::string reason{};
  std::string device{};  // as the server names the writer; empty when unreadable

  // The record's key, else the change's place in the answer.
  std::string name{};
  // Sent by this device and refused by the server; `label` names the record
  // as the user knows it ("Anhang „plan.pdf“").
  bool refused = false;
  std::string label{};
  // Of a refused record: the digest of the outbox entry as it was refused;
  // the entry waits, unsent, until its record changes.
  std::string digest{};
  // Of a record in parts that came damaged (a part missing, of the wrong
  // size or SHA-256): its parts, fetched again at the next run.
  std::optional<RecordParts> parts{};
};

// One page of the server's log.
struct PullPage {
  std::vector<SyncChange> changes{};
  std::vector<SetAside> setAside{};
  std::int64_t last = 0;
  bool more = false;
  std::optional<std::string> logId{};
  std::optional<std::string> role{};
  // A log its server began by restoring a backup: where the backup ended.
  std::optional<std::int64_t> restoredAt{};
  // Numbering waits until this device has told the numbers it carries.
  bool reportNumbers = false;
};

// The server left changes out of what it gave: "Der Server hat Änderungen
// ausgelassen (" + detail + "). Es wird neu abgeglichen.", status 0.
class SyncGap : public SyncException {
 public:
  explicit SyncGap(const std::string& detail)
      : SyncException(
            "Der Server hat Änderungen ausgelassen (" + detail + "). Es wird neu abgeglichen.", 0) {
  }
};

// Why a page after `since` is not the whole log up to its "last": a gap
// before its first change or between two, a change at or before `since`, or
// a "last" beyond its changes; none when it is whole. A change set aside
// without a readable number may stand in any one place.
std::optional<std::string> pageGap(std::int64_t since, const PullPage& page);

// The answer's JSON object from its status and body (an empty body gives an
// empty map); every failure a SyncException with a German message.
Json answerObject(int status, std::string_view body);
// A pull page: SyncException when the page as a whole is unusable ("last"
// missing, "changes" no list); a single change that does not read is set
// aside. `position` counts the changes of the earlier pages.
PullPage readPullPage(Json answer, std::size_t position = 0);
// The answer to a push; SyncException when a field has the wrong type.
PushResult readPushResult(const Json& answer);
// The changes of a finalisation or cancellation answer; any change that
// does not read makes it a SyncException.
std::vector<SyncChange> readChanges(const Json& answer);

}  // namespace korvane
